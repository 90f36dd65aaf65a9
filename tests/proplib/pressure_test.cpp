// The property library at pressure: water and steam answered by the IAPWS
// formulations with the phase asked checked against the state, gases
// corrected by the real-gas methods on their low-pressure values, water's
// own value in a liquid mixing rule, and what each call records.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "host/qnprop.h"
#include "hostlib/iapws.h"
#include "hostlib/property_data.h"
#include "hostlib/property_eval.h"
#include "hostlib/property_pressure.h"
#include "hostlib/qnstore.h"
#include "proplib/pr_hand.h"
#include "proplib/proplib_support.h"

namespace {

using namespace proplib_test;
namespace iapws = qnhost::iapws;
namespace prop = qnhost::prop;

using ByPhase = double (*)(const char*, double, double, const char*);

constexpr double kPaPerAtm = 101325.0;

const qnhost::PropertyCall& last_call() { return qnhost::property_calls().back(); }

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Water and Steam answer the formulations' values in the library's units.
TEST_F(LibraryTest, WaterAndSteamByTheIapwsFormulations) {
  const struct {
    ByPhase fn;
    const char* component;
    double t_k, p_atm;
    const char* phase;
    double si;  // the formulation's value in SI units
    double to_library;
    const char* method;
  } cases[] = {
      {lib_cp_for_phase, "Water", 350, 10, "liquid", iapws::region1(350, 10 * kPaPerAtm).cp,
       1 / kJPerKgKPerCalPerGK, "IAPWS-IF97"},
      {lib_cp_for_phase, "Steam", 600, 40, "gas", iapws::region2(600, 40 * kPaPerAtm).cp,
       1 / kJPerKgKPerCalPerGK, "IAPWS-IF97"},
      {lib_cp_for_phase, "Steam", 1500, 5, "gas", iapws::region5(1500, 5 * kPaPerAtm).cp,
       1 / kJPerKgKPerCalPerGK, "IAPWS-IF97"},
      {lib_vis_for_phase, "Water", 300, 1, "liquid",
       *iapws::viscosity(iapws::region1(300, kPaPerAtm).rho, 300), 1 / kPaSPerPoise, "IAPWS 2008"},
      {lib_cond_for_phase, "Steam", 500, 20, "gas",
       *iapws::conductivity(iapws::region2(500, 20 * kPaPerAtm), 500), 1 / kWPerMKPerCalPerCmSK,
       "IAPWS 2011"},
      {lib_st_for_phase, "Water", 320, 1, "liquid", *iapws::surface_tension(320),
       1 / kNPerMPerDynePerCm, "IAPWS 1994"},
  };
  for (const auto& c : cases) {
    const double v = c.fn(c.component, c.t_k, c.p_atm, c.phase);
    const std::string where = std::string(c.component) + " " + std::to_string(c.t_k);
    EXPECT_NEAR(v / (c.si * c.to_library), 1.0, 1e-12) << where;
    EXPECT_TRUE(has(last_call().method, c.method)) << where << ": " << last_call().method;
    EXPECT_EQ(last_call().source, "IAPWS") << where;
  }
  // Steam at 40 atm is far from the ideal gas its low-pressure row gives.
  EXPECT_GT(lib_cp_for_phase("Steam", 600, 40, "gas") / lib_cp_for_phase("Steam", 600, 0, "gas"),
            1.25);
}

// The phase asked for against the state: liquid above its saturation
// temperature is refused, vapour below it answers the metastable-vapour
// equation near the saturation line and is refused far from it; with no
// pressure, liquid water is the saturated liquid.
TEST_F(LibraryTest, WaterPhaseAskedAgainstState) {
  EXPECT_LT(lib_cp_for_phase("Water", 400, 1, "liquid"), 0.0);
  EXPECT_TRUE(has(last_call().reason, "no metastable liquid")) << last_call().reason;
  EXPECT_EQ(last_call().method, "");

  const double meta = lib_cp_for_phase("Steam", 450, 10, "gas");
  EXPECT_NEAR(meta, iapws::region2_metastable(450, 10 * kPaPerAtm).cp / kJPerKgKPerCalPerGK, 1e-12);
  EXPECT_TRUE(has(last_call().method, "metastable vapour")) << last_call().method;

  EXPECT_LT(lib_vis_for_phase("Steam", 300, 1, "gas"), 0.0);
  EXPECT_TRUE(has(last_call().reason, "moisture")) << last_call().reason;

  const double saturated = lib_cp_for_phase("Water", 330, 0, "liquid");
  EXPECT_NEAR(saturated,
              iapws::region1(330, *iapws::saturation_pressure(330)).cp / kJPerKgKPerCalPerGK,
              1e-12);
}

// The lean gas: at 1 atm within 0.5 % of its low-pressure value for every
// gas quantity; at 50 bar its heat capacity rises by the residual of a hand
// calculation with the library's constants.
TEST_F(LibraryTest, LeanGasAtPressure) {
  for (ByPhase fn : {lib_cp_for_phase, lib_vis_for_phase, lib_cond_for_phase}) {
    const double low = fn("Hydrocarbon Gas", 300, 0, "gas");
    const double atm = fn("Hydrocarbon Gas", 300, 1, "gas");
    ASSERT_GT(low, 0.0);
    EXPECT_NEAR(atm / low, 1.0, 0.005);
  }
  const double p_atm = 50e5 / kPaPerAtm;
  const double base = lib_cp_for_phase("Hydrocarbon Gas", 300, 0, "gas");
  const double at_50 = lib_cp_for_phase("Hydrocarbon Gas", 300, p_atm, "gas");
  EXPECT_TRUE(has(last_call().method, "Peng-Robinson residual")) << last_call().method;

  auto parsed = prop::parse_property_data(data_file_text(), "qnprop.json");
  const auto& data = std::get<prop::PropertyData>(parsed);
  const prop::Component* lean = data.find("Hydrocarbon Gas");
  ASSERT_NE(lean, nullptr);
  std::vector<qnhost::realgas::Constants> cs;
  std::vector<double> y;
  double mw = 0.0;
  for (const auto& [name, x] : lean->mole_fractions) {
    const auto c = prop::realgas_constants(*data.find(name));
    ASSERT_TRUE(c) << name;
    cs.push_back(*c);
    y.push_back(x);
    mw += x * c->mw;
  }
  const double residual = residual_cp_by_hand(cs, y, 300, 50e5);  // J/mol/K
  const double rise = residual / mw * 1000.0 / kJPerKgKPerCalPerGK;
  // Within 0.1 %: the library's loaded data may give a component's
  // constants from its other database than the data file alone does; a
  // wrong basis or unit would be off by far more.
  EXPECT_NEAR((at_50 - base) / rise, 1.0, 1e-3);
  EXPECT_GT((at_50 - base) / base, 0.15);
}

// Gases at pressure: viscosity and conductivity rise by Chung's ratio; a
// state the equation of state calls liquid-like says so; surface tension
// and liquids other than water keep their correlations.
TEST_F(LibraryTest, GasCorrectionsAndTheirProvenance) {
  const double mu1 = lib_vis_for_phase("Nitrogen", 300, 1, "gas");
  const double mu0 = lib_vis_for_phase("Nitrogen", 300, 0, "gas");
  const double mu120 = lib_vis_for_phase("Nitrogen", 300, 120, "gas");
  EXPECT_TRUE(has(last_call().method, "Chung")) << last_call().method;
  EXPECT_NEAR(mu1 / mu0, 1.0, 0.005);
  EXPECT_GT(mu120 / mu0, 1.08);
  const double k120 = lib_cond_for_phase("Nitrogen", 300, 120, "gas");
  EXPECT_GT(k120 / lib_cond_for_phase("Nitrogen", 300, 0, "gas"), 1.2);

  EXPECT_GT(lib_cp_for_phase("Propane", 300, 20, "gas"), 0.0);
  EXPECT_TRUE(has(last_call().method, "liquid-like")) << last_call().method;
  EXPECT_GT(lib_cp_for_phase("Propane", 300, 3, "gas"), 0.0);
  EXPECT_FALSE(has(last_call().method, "liquid-like")) << last_call().method;

  EXPECT_DOUBLE_EQ(lib_st_for_phase("n-Hexane", 300, 50, "liquid"),
                   lib_st_for_phase("n-Hexane", 300, 1, "liquid"));
}

// Water in a liquid mixture takes the formulation's value in the mixing
// rule in place of its correlation's.
TEST(PressureMixture, WaterInALiquidMixingRule) {
  auto parsed = prop::parse_property_data(data_file_text(), "qnprop.json");
  const auto& data = std::get<prop::PropertyData>(parsed);
  const prop::Component& water = *data.find("Water");
  const std::vector<prop::Share> shares{{"Water", 0.5}, {"Methanol", 0.5}};
  const double t = 320, p_atm = 5;
  const iapws::State s = iapws::region1(t, p_atm * kPaPerAtm);

  using prop::Quantity;
  const auto base_cp = prop::mixture_estimate(
      data, shares, prop::Basis::Mass, Quantity::HeatCapacity, prop::Phase::Liquid, t, p_atm);
  const auto cp = prop::at_pressure(data, shares, prop::Basis::Mass, Quantity::HeatCapacity,
                                    prop::Phase::Liquid, t, p_atm, base_cp);
  const double water_corr =
      *prop::component_estimate(data, water, Quantity::HeatCapacity, prop::Phase::Liquid, t, p_atm)
           .value;
  ASSERT_TRUE(cp.value && base_cp.value);
  // Heat capacity by mass fractions: half of the difference.
  EXPECT_NEAR(*cp.value, *base_cp.value + 0.5 * (s.cp / kJPerKgKPerCalPerGK - water_corr), 1e-12);
  EXPECT_TRUE(has(cp.method, "water by IAPWS-IF97")) << cp.method;

  // Viscosity by ln mu = sum x ln mu: water's mole fraction of the mixture.
  const auto base_mu = prop::mixture_estimate(data, shares, prop::Basis::Mass, Quantity::Viscosity,
                                              prop::Phase::Liquid, t, p_atm);
  const auto mu = prop::at_pressure(data, shares, prop::Basis::Mass, Quantity::Viscosity,
                                    prop::Phase::Liquid, t, p_atm, base_mu);
  const double mu_corr =
      *prop::component_estimate(data, water, Quantity::Viscosity, prop::Phase::Liquid, t, p_atm)
           .value;
  const double mu_iapws = *iapws::viscosity(s.rho, t) / kPaSPerPoise;
  const double n_w = 0.5 / water.mw, n_m = 0.5 / data.find("Methanol")->mw;
  const double x_w = n_w / (n_w + n_m);
  ASSERT_TRUE(mu.value && base_mu.value);
  EXPECT_NEAR(std::log(*mu.value),
              std::log(*base_mu.value) + x_w * (std::log(mu_iapws) - std::log(mu_corr)), 1e-12);
}

// An estimate is the same whatever was asked before it: the states kept
// from one call to the next (the equation of state's, the formulation's)
// answer only the very inputs that gave them.
TEST(PressureMixture, AnEstimateDoesNotDependOnTheCallsBeforeIt) {
  auto parsed = prop::parse_property_data(data_file_text(), "qnprop.json");
  const auto& data = std::get<prop::PropertyData>(parsed);
  using prop::Phase;
  using prop::Quantity;
  const std::vector<prop::Share> gas{{"Methane", 0.9}, {"Ethane", 0.06}, {"Nitrogen", 0.04}};
  const std::vector<prop::Share> richer{{"Methane", 0.8}, {"Ethane", 0.16}, {"Nitrogen", 0.04}};
  const std::vector<prop::Share> water{{"Water", 1.0}};
  const std::vector<prop::Share> wet{{"Water", 0.6}, {"Methanol", 0.4}};
  const struct Case {
    const std::vector<prop::Share>* shares;
    Quantity q;
    Phase phase;
    double t_k, p_atm;
  } cases[] = {
      {&gas, Quantity::HeatCapacity, Phase::Gas, 300, 50},
      {&gas, Quantity::Viscosity, Phase::Gas, 300, 50},
      {&gas, Quantity::Conductivity, Phase::Gas, 300, 50},
      {&gas, Quantity::Conductivity, Phase::Gas, 300, 51},
      {&gas, Quantity::Viscosity, Phase::Gas, 301, 50},
      {&gas, Quantity::Conductivity, Phase::Gas, 301, 50},
      {&richer, Quantity::Viscosity, Phase::Gas, 300, 50},
      {&richer, Quantity::Conductivity, Phase::Gas, 300, 50},
      {&water, Quantity::HeatCapacity, Phase::Liquid, 350, 10},
      {&water, Quantity::Viscosity, Phase::Liquid, 350, 10},
      {&water, Quantity::Viscosity, Phase::Liquid, 350, 11},
      {&water, Quantity::Conductivity, Phase::Gas, 600, 10},
      {&water, Quantity::Conductivity, Phase::Liquid, 351, 10},
      {&wet, Quantity::HeatCapacity, Phase::Liquid, 320, 5},
      {&wet, Quantity::Viscosity, Phase::Liquid, 320, 5},
  };
  auto estimate = [&](const Case& c) {
    const prop::Estimate base =
        prop::mixture_estimate(data, *c.shares, prop::Basis::Mole, c.q, c.phase, c.t_k, c.p_atm);
    return prop::at_pressure(data, *c.shares, prop::Basis::Mole, c.q, c.phase, c.t_k, c.p_atm,
                             base);
  };
  std::vector<prop::Estimate> alone;
  for (const Case& c : cases) {
    alone.push_back(estimate(c));
    ASSERT_TRUE(alone.back().value) << alone.back().reason;
  }
  // The neighbouring states differ, so a state kept too long would show.
  EXPECT_NE(*alone[2].value, *alone[3].value);
  EXPECT_NE(*alone[1].value, *alone[4].value);
  EXPECT_NE(*alone[1].value, *alone[5].value);
  EXPECT_NE(*alone[8].value, *alone[9].value);
  const std::size_t n = std::size(cases);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t before = 0; before < n; ++before) {
      estimate(cases[before]);
      const prop::Estimate again = estimate(cases[i]);
      ASSERT_TRUE(again.value);
      EXPECT_EQ(*again.value, *alone[i].value) << i << " after " << before;
      EXPECT_EQ(again.method, alone[i].method) << i << " after " << before;
    }
  }
  // The same through one resolution of each composition kept for all its
  // estimates, as the library keeps a stream's: a kept resolution answers
  // as a fresh one, whatever was asked of it before.
  struct Resolved {
    prop::ResolvedMixture mixture;
    prop::PressureParts pressure;
  };
  std::map<const std::vector<prop::Share>*, Resolved> resolved;
  for (const auto* shares : {&gas, &richer, &water, &wet}) {
    prop::resolve_mixture(data, *shares, prop::Basis::Mole, nullptr, resolved[shares].mixture);
    prop::resolve_pressure_parts(data, *shares, prop::Basis::Mole, nullptr,
                                 resolved[shares].pressure);
  }
  auto estimate_kept = [&](const Case& c) {
    Resolved& r = resolved.at(c.shares);
    return prop::at_pressure(
        data, r.pressure, c.q, c.phase, c.t_k, c.p_atm,
        prop::mixture_estimate(data, r.mixture, prop::Basis::Mole, c.q, c.phase, c.t_k));
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t before = 0; before < n; ++before) {
      estimate_kept(cases[before]);
      const prop::Estimate again = estimate_kept(cases[i]);
      ASSERT_TRUE(again.value);
      EXPECT_EQ(*again.value, *alone[i].value) << i << " after " << before << ", kept";
      EXPECT_EQ(again.method, alone[i].method) << i << " after " << before << ", kept";
      EXPECT_EQ(again.covered, alone[i].covered) << i << " after " << before << ", kept";
      EXPECT_EQ(again.source, alone[i].source) << i << " after " << before << ", kept";
    }
  }
  // And with the component values kept from estimate to estimate, water
  // alone left to its formulations: a value kept for one temperature,
  // quantity or phase never answers another.
  prop::PartValues values;
  auto estimate_values = [&](const Case& c) {
    Resolved& r = resolved.at(c.shares);
    return prop::at_pressure(data, r.pressure, c.q, c.phase, c.t_k, c.p_atm,
                             prop::water_alone(r.pressure)
                                 ? prop::Estimate{}
                                 : prop::mixture_estimate(data, r.mixture, prop::Basis::Mole, c.q,
                                                          c.phase, c.t_k, &values),
                             &values);
  };
  EXPECT_TRUE(prop::water_alone(resolved.at(&water).pressure));
  EXPECT_FALSE(prop::water_alone(resolved.at(&wet).pressure));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t before = 0; before < n; ++before) {
      estimate_values(cases[before]);
      const prop::Estimate again = estimate_values(cases[i]);
      ASSERT_TRUE(again.value);
      EXPECT_EQ(*again.value, *alone[i].value) << i << " after " << before << ", values kept";
      EXPECT_EQ(again.method, alone[i].method) << i << " after " << before << ", values kept";
      EXPECT_EQ(again.covered, alone[i].covered) << i << " after " << before << ", values kept";
      EXPECT_EQ(again.source, alone[i].source) << i << " after " << before << ", values kept";
    }
  }
}

}  // namespace

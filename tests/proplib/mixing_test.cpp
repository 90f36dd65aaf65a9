// The mixing rules against values computed here from the pure components,
// and mixtures that are not fully covered: what is left out, how the rest
// is renormalised, and what the estimate says about it; the aqueous rules
// against published mixture data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "hostlib/chemsep.h"
#include "hostlib/property_data.h"
#include "hostlib/property_eval.h"
#include "proplib_support.h"

namespace {

using namespace qnhost::prop;

class MixingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto parsed = parse_property_data(proplib_test::data_file_text(), "qnprop.json");
    ASSERT_TRUE(std::holds_alternative<PropertyData>(parsed));
    data_ = new PropertyData(std::move(std::get<PropertyData>(parsed)));
  }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  static const Component& c(const char* name) {
    const Component* found = data_->find(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
  static double pure(const char* name, Quantity q, Phase phase, double t_k) {
    const auto v = component_value(*data_, c(name), q, phase, t_k, 1.0);
    EXPECT_TRUE(v.has_value()) << name;
    return v.value_or(NAN);
  }
  static Estimate mixture(const std::vector<Share>& shares, Basis basis, Quantity q, Phase phase,
                          double t_k) {
    return mixture_estimate(*data_, shares, basis, q, phase, t_k, 1.0);
  }
  static PropertyData* data_;
};
PropertyData* MixingTest::data_ = nullptr;

// Wilke's Phi_ij, written out as Poling, Prausnitz and O'Connell give it.
double wilke_phi(double mu_i, double mu_j, double m_i, double m_j) {
  const double num = std::pow(1.0 + std::sqrt(mu_i / mu_j) * std::pow(m_j / m_i, 0.25), 2.0);
  return num / std::sqrt(8.0 * (1.0 + m_i / m_j));
}

// Wassiljewa with Mason-Saxena coefficients, two components.
TEST_F(MixingTest, GasConductivityTakesItsCoefficientsFromTheViscosities) {
  const double t = 300.0;
  const double l1 = pure("Hydrogen", Quantity::Conductivity, Phase::Gas, t);
  const double l2 = pure("Nitrogen", Quantity::Conductivity, Phase::Gas, t);
  const double m1 = pure("Hydrogen", Quantity::Viscosity, Phase::Gas, t);
  const double m2 = pure("Nitrogen", Quantity::Viscosity, Phase::Gas, t);
  const double w1 = c("Hydrogen").mw, w2 = c("Nitrogen").mw;
  const double y = 0.5;
  const double expected =
      y * l1 / (y + y * wilke_phi(m1, m2, w1, w2)) + y * l2 / (y * wilke_phi(m2, m1, w2, w1) + y);
  const Estimate e = mixture({{"Hydrogen", 0.5}, {"Nitrogen", 0.5}}, Basis::Mole,
                             Quantity::Conductivity, Phase::Gas, t);
  ASSERT_TRUE(e.value.has_value()) << e.reason;
  EXPECT_NEAR(*e.value, expected, 0.03 * expected);
  // About 0.082 W/m/K: far above nitrogen alone, where coefficients built
  // on the conductivities put it (0.036).
  EXPECT_NEAR(*e.value * proplib_test::kWPerMKPerCalPerCmSK, 0.082, 0.004);
  EXPECT_EQ(e.method, "Wassiljewa with Mason-Saxena coefficients");
  EXPECT_EQ(e.source, "curated");
  EXPECT_DOUBLE_EQ(e.covered, 1.0);
}

// ---------------------------------------------------------------------------
// Coverage

struct Coverage {
  const char* what;
  std::vector<Share> shares;
  Basis basis;
  Quantity q;
  double t_k;
  double covered;                   // 0 = refused
  std::vector<Share> covered_part;  // what the estimate must equal
};

const Coverage kCoverage[] = {
    {"hexane with 0.1 % methane, viscosity by mole fractions",
     {{"n-Hexane", 0.999}, {"Methane", 0.001}},
     Basis::Mole,
     Quantity::Viscosity,
     300,
     0.999,
     {{"n-Hexane", 1.0}}},
    {"hexane with 10 % methane is refused",
     {{"n-Hexane", 0.9}, {"Methane", 0.1}},
     Basis::Mole,
     Quantity::Viscosity,
     300,
     0.0,
     {}},
    {"water with 1e-9 methane",
     {{"Water", 1.0}, {"Methane", 1e-9}},
     Basis::Mole,
     Quantity::SurfaceTension,
     300,
     1.0 - 1e-9,
     {{"Water", 1.0}}},
    {"water with 1 % carbon dioxide by mass, heat capacity by mass",
     {{"Water", 0.99}, {"Carbon dioxide", 0.01}},
     Basis::Mass,
     Quantity::HeatCapacity,
     300,
     0.99,
     {{"Water", 1.0}}},
    {"exactly 5 % left out is accepted",
     {{"Water", 0.60}, {"Methanol", 0.35}, {"Methane", 0.05}},
     Basis::Mass,
     Quantity::Conductivity,
     300,
     0.95,
     {{"Water", 0.60}, {"Methanol", 0.35}}},
    {"5.1 % left out is refused",
     {{"Water", 0.60}, {"Methanol", 0.349}, {"Methane", 0.051}},
     Basis::Mass,
     Quantity::Conductivity,
     300,
     0.0,
     {}},
    {"an unknown component on the rule's basis",
     {{"Water", 0.97}, {"Unobtainium", 0.03}},
     Basis::Mass,
     Quantity::HeatCapacity,
     300,
     0.97,
     {{"Water", 1.0}}},
    {"an unknown component on another basis than the rule's",
     {{"Water", 0.97}, {"Unobtainium", 0.03}},
     Basis::Mass,
     Quantity::Viscosity,
     300,
     0.0,
     {}},
    {"unknown and uncovered together above 5 %",
     {{"Water", 0.93}, {"Unobtainium", 0.03}, {"Methane", 0.04}},
     Basis::Mass,
     Quantity::HeatCapacity,
     300,
     0.0,
     {}},
};

class CoverageTest : public MixingTest, public ::testing::WithParamInterface<Coverage> {};

TEST_P(CoverageTest, LeavesOutAtMostFivePercent) {
  const Coverage& c = GetParam();
  const Estimate e = mixture(c.shares, c.basis, c.q, Phase::Liquid, c.t_k);
  if (c.covered == 0.0) {
    EXPECT_FALSE(e.value.has_value()) << *e.value;
    EXPECT_FALSE(e.reason.empty());
    return;
  }
  ASSERT_TRUE(e.value.has_value()) << e.reason;
  EXPECT_NEAR(e.covered, c.covered, 1e-12);
  const Estimate rest = mixture(c.covered_part, c.basis, c.q, Phase::Liquid, c.t_k);
  ASSERT_TRUE(rest.value.has_value());
  EXPECT_NEAR(*e.value, *rest.value, 1e-12 * *rest.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoverageTest, ::testing::ValuesIn(kCoverage),
                         proplib_test::NameByWhat());

// The uncovered share is counted on the rule's basis: 0.1 % methane by mole
// in hexane is far less by mass.
TEST_F(MixingTest, CoverageIsOnTheRulesBasis) {
  const std::vector<Share> shares{{"n-Hexane", 0.999}, {"Methane", 0.001}};
  const Estimate cp = mixture(shares, Basis::Mole, Quantity::HeatCapacity, Phase::Liquid, 300);
  ASSERT_TRUE(cp.value.has_value()) << cp.reason;
  const double mass_methane =
      0.001 * c("Methane").mw / (0.001 * c("Methane").mw + 0.999 * c("n-Hexane").mw);
  EXPECT_NEAR(cp.covered, 1.0 - mass_methane, 1e-12);
  EXPECT_EQ(cp.method, "mass-fraction mean");
  const Estimate refused = mixture({{"n-Hexane", 0.9}, {"Methane", 0.1}}, Basis::Mole,
                                   Quantity::Viscosity, Phase::Liquid, 300);
  EXPECT_NE(refused.reason.find("Methane"), std::string::npos) << refused.reason;
}

// A mixture with too much left out says how much and what, in the rule's
// basis; the same share asked again reads the same.
TEST_F(MixingTest, TheReasonNamesTheShareLeftOutAndWhat) {
  const std::string tail =
      " of the mixture has no estimate at this phase and temperature, more than the 5 % that "
      "may be left out: ";
  const struct {
    std::vector<Share> shares;
    Basis basis;
    Quantity q;
    std::string reason;
  } cases[] = {
      {{{"n-Hexane", 0.9}, {"Methane", 0.1}},
       Basis::Mole,
       Quantity::Viscosity,
       "10 %" + tail + "Methane"},
      {{{"Water", 0.93}, {"Unobtainium", 0.03}, {"Methane", 0.04}},
       Basis::Mass,
       Quantity::HeatCapacity,
       "7 %" + tail + "Methane, \"Unobtainium\" (unknown)"},
      {{{"Water", 0.9}, {"Unobtainium", 0.1}, {"Unknownium", 0.025}},
       Basis::Mass,
       Quantity::HeatCapacity,
       "12.2 %" + tail + "\"Unobtainium\" (unknown), \"Unknownium\" (unknown)"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      const Estimate e = mixture(c.shares, c.basis, c.q, Phase::Liquid, 300);
      EXPECT_FALSE(e.value.has_value());
      EXPECT_EQ(e.reason, c.reason) << round;
    }
  }
}

// A share's percent reads as printf's "%.3g" writes it: exact halves, the
// edges of each decade (where three digits round up into four), and many
// shares between.
TEST(PercentTextTest, ReadsAsPrintfWritesIt) {
  std::vector<double> shares;
  for (int k = 0; k <= 50000; ++k) shares.push_back(k / 4096.0);  // halves among them
  for (const double v : {0.01, 0.1, 1.0, 9.995, 9.9949999, 10.0, 99.95, 99.949999, 100.0, 100.5,
                         101.5, 999.5, 1000.0}) {
    double share = v / 100.0;
    for (int step = 0; step < 8; ++step) share = std::nextafter(share, 0.0);
    for (int step = 0; step < 16; ++step, share = std::nextafter(share, 20.0))
      shares.push_back(share);
  }
  std::mt19937_64 rng(20261224);
  std::uniform_real_distribution<double> any(0.0, 12.0);
  for (int i = 0; i < 100000; ++i) shares.push_back(any(rng));
  for (const double share : shares) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.3g %%", 100.0 * share);
    ASSERT_EQ(percent_text(share), expected) << std::hexfloat << share;
  }
}

// Component values kept from call to call answer as fresh ones: every
// component, quantity and phase at two temperatures, asked twice over in
// two orders, so that the kept places are shared and overwritten.
TEST_F(MixingTest, KeptComponentValuesAnswerAsFreshOnes) {
  PartValues kept;
  const Quantity quantities[] = {Quantity::HeatCapacity, Quantity::Viscosity,
                                 Quantity::Conductivity, Quantity::SurfaceTension};
  std::size_t answered = 0;
  for (int round = 0; round < 2; ++round) {
    for (const double t_k : {300.0, 300.0 + 1e-9}) {
      for (std::size_t k = 0; k < data_->components.size(); ++k) {
        const Component& comp =
            data_->components[round == 0 ? k : data_->components.size() - 1 - k];
        for (const Quantity q : quantities) {
          for (const Phase phase : {Phase::Liquid, Phase::Gas}) {
            const auto fresh = component_value(*data_, comp, q, phase, t_k, 1.0);
            const auto again = component_value(*data_, comp, q, phase, t_k, 1.0, &kept);
            ASSERT_EQ(again.has_value(), fresh.has_value()) << comp.name << " at " << t_k;
            if (!fresh) continue;
            EXPECT_EQ(*again, *fresh) << comp.name << " at " << t_k;
            ++answered;
          }
        }
      }
    }
  }
  EXPECT_GT(answered, 100u);
  // Forgotten, they are worked out again.
  kept.clear();
  const Component& water = c("Water");
  EXPECT_EQ(component_value(*data_, water, Quantity::HeatCapacity, Phase::Liquid, 330, 1.0, &kept),
            component_value(*data_, water, Quantity::HeatCapacity, Phase::Liquid, 330, 1.0));
}

// ---------------------------------------------------------------------------
// Liquids that are mostly water

// The Rackett volume [cm3/mol] with Yamada-Gunn's Z_RA, from the constants.
double rackett_cm3(const Component& c, double t) {
  const double zra = 0.29056 - 0.08775 * c.acentric;
  return 8.314462618 * c.tc_k / c.pc_pa *
         std::pow(zra, 1.0 + std::pow(1.0 - t / c.tc_k, 2.0 / 7.0)) * 1e6;
}

// Tamura-Kurata-Odani for water and one alcohol with q = 1 or 2, where the
// surface fraction equation (psi^q / (1 - psi) = 10^C) has a closed form.
double tamura_closed_form(double xw, double sw, double so, double vw, double vo, int q, double t) {
  const double psi_w = xw * vw / (xw * vw + (1 - xw) * vo);
  const double c = std::log10(std::pow(psi_w, q) / (1 - psi_w)) +
                   0.441 * (q / t) * (so * std::cbrt(vo * vo) / q - sw * std::cbrt(vw * vw));
  const double k = std::pow(10.0, c);
  const double ps = q == 1 ? k / (1 + k) : (-k + std::sqrt(k * k + 4 * k)) / 2;
  return std::pow(ps * std::pow(sw, 0.25) + (1 - ps) * std::pow(so, 0.25), 4.0);
}

// Jamieson et al., alpha = 1, component 2 the better conductor.
double jamieson_binary(double w1, double l1, double w2, double l2) {
  if (l2 < l1) std::swap(w1, w2), std::swap(l1, l2);
  return w1 * l1 + w2 * l2 - (l2 - l1) * (1 - std::sqrt(w2)) * w2;
}

struct Aqueous {
  const char* what;
  const char* solute;
  int carbons;
  double w_water;  // mass fraction
  bool aqueous;    // at or above the threshold
};

const Aqueous kAqueous[] = {
    {"methanol 30 % by mass", "Methanol", 1, 0.70, true},
    {"ethanol 10 % by mass", "Ethanol", 2, 0.90, true},
    {"ethanol, water exactly half by mass", "Ethanol", 2, 0.50, true},
    {"ethanol, water just under half by mass", "Ethanol", 2, 0.499, false},
    {"ethanol 80 % by mass", "Ethanol", 2, 0.20, false},
};

class AqueousTest : public MixingTest, public ::testing::WithParamInterface<Aqueous> {};

// Each rule against its formula written out here from the pure components,
// and the threshold at half water by mass: below it the non-aqueous rules.
TEST_P(AqueousTest, MostlyWaterTakesTheAqueousRules) {
  const Aqueous& a = GetParam();
  const double t = 298.15;
  const Component& w = c("Water");
  const Component& o = c(a.solute);
  const std::vector<Share> shares{{"Water", a.w_water}, {a.solute, 1 - a.w_water}};
  const double ww = a.w_water, wo = 1 - a.w_water;
  const double xw = (ww / w.mw) / (ww / w.mw + wo / o.mw);

  const double lw = pure("Water", Quantity::Conductivity, Phase::Liquid, t);
  const double lo = pure(a.solute, Quantity::Conductivity, Phase::Liquid, t);
  const Estimate l = mixture(shares, Basis::Mass, Quantity::Conductivity, Phase::Liquid, t);
  ASSERT_TRUE(l.value.has_value()) << l.reason;
  const double l_expected =
      a.aqueous ? jamieson_binary(ww, lw, wo, lo) : 1 / std::sqrt(ww / (lw * lw) + wo / (lo * lo));
  EXPECT_NEAR(*l.value, l_expected, 1e-12 * l_expected);
  EXPECT_EQ(l.method, a.aqueous ? "Jamieson, aqueous" : "Vredeveld (DIPPR 9H)");

  const double sw = pure("Water", Quantity::SurfaceTension, Phase::Liquid, t);
  const double so = pure(a.solute, Quantity::SurfaceTension, Phase::Liquid, t);
  const Estimate s = mixture(shares, Basis::Mass, Quantity::SurfaceTension, Phase::Liquid, t);
  ASSERT_TRUE(s.value.has_value()) << s.reason;
  const double s_expected =
      a.aqueous ? tamura_closed_form(xw, sw, so, rackett_cm3(w, t), rackett_cm3(o, t), a.carbons, t)
                : xw * sw + (1 - xw) * so;
  EXPECT_NEAR(*s.value, s_expected, 1e-9 * s_expected);
  EXPECT_EQ(s.method, a.aqueous ? "Tamura-Kurata-Odani, aqueous" : "mole-fraction mean");
  EXPECT_DOUBLE_EQ(s.covered, 1.0);
  if (a.aqueous) {
    // An alcohol gathers at the surface: the aqueous rule lies well below
    // the linear mean, and above the alcohol alone.
    EXPECT_LT(*s.value, xw * sw + (1 - xw) * so);
    EXPECT_GT(*s.value, so);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AqueousTest, ::testing::ValuesIn(kAqueous),
                         proplib_test::NameByWhat());

// The aqueous rules with components left out, a solute the surface tension
// rule cannot take (no carbon atoms), and water known under another name.
TEST_F(MixingTest, AqueousRulesKeepCoverageAndFallBackWhereTheyHaveNoValue) {
  const double t = 300.0;
  // 0.1 % methane (no liquid rows at 300 K) is left out; the rest is water
  // and ethanol, mixed by the aqueous rules.
  const std::vector<Share> with_methane{{"Water", 0.799}, {"Ethanol", 0.2}, {"Methane", 0.001}};
  const std::vector<Share> without{{"Water", 0.799}, {"Ethanol", 0.2}};
  for (const Quantity q : {Quantity::Conductivity, Quantity::SurfaceTension}) {
    const Estimate e = mixture(with_methane, Basis::Mass, q, Phase::Liquid, t);
    const Estimate rest = mixture(without, Basis::Mass, q, Phase::Liquid, t);
    ASSERT_TRUE(e.value.has_value()) << e.reason;
    ASSERT_TRUE(rest.value.has_value()) << rest.reason;
    EXPECT_NEAR(*e.value, *rest.value, 1e-12 * *rest.value);
    EXPECT_EQ(e.method, rest.method);
    EXPECT_NE(e.method.find("aqueous"), std::string::npos) << e.method;
    EXPECT_LT(e.covered, 1.0);
    EXPECT_GT(e.covered, 0.99);
  }
  // Ammonia has no carbon atoms, so no q: the surface tension is the linear
  // mean and says so; the conductivity rule needs no q.
  const std::vector<Share> ammonia{{"Water", 0.9}, {"Ammonia", 0.1}};
  const Estimate st = mixture(ammonia, Basis::Mass, Quantity::SurfaceTension, Phase::Liquid, t);
  ASSERT_TRUE(st.value.has_value()) << st.reason;
  EXPECT_EQ(st.method, "mole-fraction mean");
  const Estimate k = mixture(ammonia, Basis::Mass, Quantity::Conductivity, Phase::Liquid, t);
  ASSERT_TRUE(k.value.has_value()) << k.reason;
  EXPECT_EQ(k.method, "Jamieson, aqueous");
  // Steam is water: a steam-ethanol liquid is aqueous as water-ethanol is.
  const Estimate steam = mixture({{"Steam", 0.8}, {"Ethanol", 0.2}}, Basis::Mass,
                                 Quantity::SurfaceTension, Phase::Liquid, t);
  const Estimate water = mixture({{"Water", 0.8}, {"Ethanol", 0.2}}, Basis::Mass,
                                 Quantity::SurfaceTension, Phase::Liquid, t);
  ASSERT_TRUE(steam.value.has_value()) << steam.reason;
  ASSERT_TRUE(water.value.has_value()) << water.reason;
  EXPECT_DOUBLE_EQ(*steam.value, *water.value);
  EXPECT_EQ(steam.method, "Tamura-Kurata-Odani, aqueous");
  // Two organic liquids without water keep the non-aqueous rules.
  const Estimate organic = mixture({{"Methanol", 0.5}, {"Ethanol", 0.5}}, Basis::Mass,
                                   Quantity::Conductivity, Phase::Liquid, t);
  ASSERT_TRUE(organic.value.has_value()) << organic.reason;
  EXPECT_EQ(organic.method, "Vredeveld (DIPPR 9H)");
}

// Methanol (1) + water (2) at 25 C: Vazquez, Alvarez and Navaza, "Surface
// Tension of Alcohol + Water from 20 to 50 C", J. Chem. Eng. Data 40 (1995)
// 611-614, Table 1 (mass % methanol, sigma in mN/m). Each row's tolerance
// is on the library's answer: the aqueous rule up to half methanol, the
// linear mean above. The linear mean is shown beside it for every row.
struct SurfaceTensionPoint {
  double methanol_mass_percent;
  double sigma_mn_m;
  double tolerance;  // |library - measured| / measured
};

const SurfaceTensionPoint kMethanolWater25C[] = {
    {5, 62.77, 0.025}, {10, 56.18, 0.05}, {15, 51.17, 0.07},  {20, 47.21, 0.085},
    {25, 43.78, 0.09}, {30, 41.09, 0.10}, {40, 36.51, 0.105}, {50, 32.86, 0.10},
    {60, 29.83, 0.67}, {70, 27.48, 0.61}, {80, 25.54, 0.49},  {90, 23.93, 0.29},
};

TEST_F(MixingTest, MethanolWaterSurfaceTensionAgainstPublishedData) {
  const double t = 298.15;
  const double sw = pure("Water", Quantity::SurfaceTension, Phase::Liquid, t);
  const double sm = pure("Methanol", Quantity::SurfaceTension, Phase::Liquid, t);
  const double mw_w = c("Water").mw, mw_m = c("Methanol").mw;
  double aq_sum = 0, aq_max = 0, lin_sum = 0, lin_max = 0;
  int aq_n = 0;
  for (const SurfaceTensionPoint& p : kMethanolWater25C) {
    const double wm = p.methanol_mass_percent / 100, ww = 1 - wm;
    const Estimate e = mixture({{"Water", ww}, {"Methanol", wm}}, Basis::Mass,
                               Quantity::SurfaceTension, Phase::Liquid, t);
    ASSERT_TRUE(e.value.has_value()) << e.reason;
    const double xw = (ww / mw_w) / (ww / mw_w + wm / mw_m);
    const double linear = xw * sw + (1 - xw) * sm;
    const double dev = std::abs(*e.value - p.sigma_mn_m) / p.sigma_mn_m;
    const double dev_linear = std::abs(linear - p.sigma_mn_m) / p.sigma_mn_m;
    // The aqueous rule where the library does not take it, for comparison.
    const double tko = tamura_closed_form(xw, sw, sm, rackett_cm3(c("Water"), t),
                                          rackett_cm3(c("Methanol"), t), 1, t);
    std::printf(
        "%4.0f %% methanol: measured %6.2f, library %6.2f (%s, %5.2f %%), linear mean %6.2f "
        "(%5.2f %%), Tamura-Kurata-Odani %6.2f (%5.2f %%)\n",
        p.methanol_mass_percent, p.sigma_mn_m, *e.value, e.method.c_str(), 100 * dev, linear,
        100 * dev_linear, tko, 100 * std::abs(tko - p.sigma_mn_m) / p.sigma_mn_m);
    EXPECT_LE(dev, p.tolerance) << p.methanol_mass_percent << " % methanol";
    EXPECT_EQ(e.method, ww >= kMostlyWater ? "Tamura-Kurata-Odani, aqueous" : "mole-fraction mean");
    if (ww >= kMostlyWater) {
      ++aq_n;
      aq_sum += dev, lin_sum += dev_linear;
      aq_max = std::max(aq_max, dev), lin_max = std::max(lin_max, dev_linear);
    }
  }
  std::printf(
      "mostly water (%d points): aqueous rule mean %.2f %% max %.2f %%; linear mean mean %.2f %% "
      "max %.2f %%\n",
      aq_n, 100 * aq_sum / aq_n, 100 * aq_max, 100 * lin_sum / aq_n, 100 * lin_max);
  EXPECT_LT(aq_sum, lin_sum);
}

// Aqueous liquids at 20 C, two sources:
// - "Melinder": A. Melinder, Properties of Secondary Working Fluids for
//   Indirect Systems, 2nd ed., International Institute of Refrigeration
//   (2010): his fitted polynomials in mass % and temperature, as evaluated at
//   these points in the test table of the public SecondaryCoolantProps
//   package (NREL). A fit to selected measurements, not the measurements.
// - "Modelica": the glycol-water media of the Modelica Standard Library
//   (Modelica.Thermal.FluidHeatFlow.Media, Glycol20_20degC "glycol:water
//   20:80", Glycol50_20degC "50:50"). They name neither the glycol nor the
//   basis of the ratio; their densities (1028 and 1078 kg/m3) are those of
//   ethylene glycol by mass, so they are read so.
// Each row's tolerance is on the library's answer (the aqueous rule);
// Vredeveld's rule is shown beside it.
struct ConductivityPoint {
  const char* source;
  const char* solute;
  double water_mass_fraction;
  double t_k;
  double lambda_w_m_k;
  double tolerance;  // |library - published| / published
};

const ConductivityPoint kAqueousConductivity20C[] = {
    {"Melinder", "Methanol", 0.80, 293.15, 0.48339, 0.02},
    {"Melinder", "Methanol", 0.60, 293.15, 0.38571, 0.02},
    {"Melinder", "Ethanol", 0.80, 293.15, 0.46631, 0.035},
    {"Melinder", "Ethanol", 0.60, 293.15, 0.3612, 0.035},
    {"Melinder", "Ethylene glycol", 0.80, 293.15, 0.50766, 0.035},
    {"Melinder", "Ethylene glycol", 0.60, 293.15, 0.4253, 0.035},
    {"Modelica", "Ethylene glycol", 0.80, 293.15, 0.523, 0.06},
    {"Modelica", "Ethylene glycol", 0.50, 293.15, 0.405, 0.09},
};

// Both databases joined as the library joins them: ethylene glycol is the
// ChemSep file's.
class JoinedLibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto parsed = parse_property_data(proplib_test::data_file_text(), "qnprop.json");
    ASSERT_TRUE(std::holds_alternative<PropertyData>(parsed));
    auto read = read_chemsep(proplib_test::data_path("chemsep/chemsep1.xml"));
    ASSERT_TRUE(std::holds_alternative<ChemsepData>(read));
    data_ = new PropertyData(std::move(std::get<PropertyData>(parsed)));
    data_->add_database(std::get<ChemsepData>(std::move(read)).compounds);
  }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  static double pure(const char* name, Quantity q, Phase phase, double t_k) {
    const Component* c = data_->find(name);
    EXPECT_NE(c, nullptr) << name;
    if (!c) return NAN;
    const auto v = component_value(*data_, *c, q, phase, t_k, 1.0);
    EXPECT_TRUE(v.has_value()) << name;
    return v.value_or(NAN);
  }
  static PropertyData* data_;
};
PropertyData* JoinedLibraryTest::data_ = nullptr;

TEST_F(JoinedLibraryTest, AqueousConductivityAgainstPublishedData) {
  constexpr double kUnit = proplib_test::kWPerMKPerCalPerCmSK;
  struct Deviations {
    int n = 0;
    double aq_sum = 0, aq_max = 0, v_sum = 0, v_max = 0;
  };
  std::map<std::string, Deviations> by_source;
  for (const ConductivityPoint& p : kAqueousConductivity20C) {
    const double ww = p.water_mass_fraction, wo = 1 - ww;
    const Estimate e = mixture_estimate(*data_, {{"Water", ww}, {p.solute, wo}}, Basis::Mass,
                                        Quantity::Conductivity, Phase::Liquid, p.t_k, 1.0);
    ASSERT_TRUE(e.value.has_value()) << e.reason;
    EXPECT_EQ(e.method, "Jamieson, aqueous");
    const double lw = kUnit * pure("Water", Quantity::Conductivity, Phase::Liquid, p.t_k);
    const double lo = kUnit * pure(p.solute, Quantity::Conductivity, Phase::Liquid, p.t_k);
    const double library = kUnit * *e.value;
    const double vredeveld = 1 / std::sqrt(ww / (lw * lw) + wo / (lo * lo));
    const double dev = std::abs(library - p.lambda_w_m_k) / p.lambda_w_m_k;
    const double dev_v = std::abs(vredeveld - p.lambda_w_m_k) / p.lambda_w_m_k;
    std::printf(
        "%-8s water %.2f + %s at %.2f K: published %.4f, pure %.4f / %.4f, library %.4f (%5.2f "
        "%%), "
        "Vredeveld %.4f (%5.2f %%)\n",
        p.source, ww, p.solute, p.t_k, p.lambda_w_m_k, lw, lo, library, 100 * dev, vredeveld,
        100 * dev_v);
    EXPECT_LE(dev, p.tolerance) << p.source << ": " << ww << " water, " << p.solute;
    // Vredeveld's rule, made for organic liquids, lies far below every point.
    EXPECT_LT(dev, dev_v) << p.source << ": " << ww << " water, " << p.solute;
    for (Deviations* d : {&by_source[p.source], &by_source["all"]}) {
      ++d->n;
      d->aq_sum += dev, d->v_sum += dev_v;
      d->aq_max = std::max(d->aq_max, dev), d->v_max = std::max(d->v_max, dev_v);
    }
  }
  for (const auto& [source, d] : by_source)
    std::printf(
        "%-8s (%d points): aqueous rule mean %.2f %% max %.2f %%; Vredeveld mean %.2f %% max "
        "%.2f %%\n",
        source.c_str(), d.n, 100 * d.aq_sum / d.n, 100 * d.aq_max, 100 * d.v_sum / d.n,
        100 * d.v_max);
}

}  // namespace

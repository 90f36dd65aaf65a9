// Real-gas corrections: the Peng-Robinson residual heat capacity against a
// hand calculation of the same equation by another route, the low-pressure
// limit, published data for methane and nitrogen at pressure, the phase of
// the root, and Chung's dense-gas transport ratios.
#include "hostlib/realgas.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "hostlib/property_data.h"
#include "hostlib/property_eval.h"
#include "proplib/pr_hand.h"
#include "proplib/proplib_support.h"

namespace rg = qnhost::realgas;
namespace prop = qnhost::prop;

namespace {

constexpr double kDebye = 3.33564e-30;  // C m

// Constants of the open ChemSep database (Tc K, Pc Pa, Vc m3/kmol, omega,
// dipole C m, M kg/kmol).
rg::Constants chemsep(double tc, double pc, double vc_m3_kmol, double omega, double dipole_cm,
                      double mw) {
  return rg::Constants{tc, pc, vc_m3_kmol * 1e-3, omega, dipole_cm / kDebye, mw, 0.0};
}
const rg::Constants kMethane = chemsep(190.56, 4599000, 0.0986, 0.011, 0, 16.043);
const rg::Constants kEthane = chemsep(305.32, 4872000, 0.1455, 0.099, 0, 30.07);
const rg::Constants kPropane = chemsep(369.83, 4248000, 0.2, 0.152, 0, 44.097);
const rg::Constants kButane = chemsep(425.12, 3796000, 0.255, 0.199, 0, 58.123);
const rg::Constants kIsobutane = chemsep(407.85, 3640000, 0.2627, 0.186, 4.4e-31, 58.123);
const rg::Constants kNitrogen = chemsep(126.2, 3398000, 0.0901, 0.037, 0, 28.014);
const rg::Constants kCo2 = chemsep(304.21, 7383000, 0.094, 0.223621, 0, 44.0095);

// The lean gas of the data README, by mole fractions.
const std::array<rg::Constants, 7> kLean{kMethane,   kEthane,   kPropane, kButane,
                                         kIsobutane, kNitrogen, kCo2};
const std::array<double, 7> kLeanY{0.900, 0.050, 0.020, 0.005, 0.005, 0.010, 0.010};

// The library's own ideal-gas heat capacity (J/mol/K) and low-pressure gas
// viscosity (Pa s) and conductivity (W/m/K) of a component.
class LibraryData {
 public:
  LibraryData() {
    auto parsed = prop::parse_property_data(proplib_test::data_file_text(), "qnprop.json");
    data_ = std::get<prop::PropertyData>(std::move(parsed));
  }
  double value(const char* name, prop::Property p, double t_k) const {
    const prop::Component* c = data_.find(name);
    EXPECT_NE(c, nullptr) << name;
    const auto v = prop::evaluate(c->correlation(p), t_k);
    EXPECT_TRUE(v) << name << " at " << t_k;
    return p == prop::Property::IdealGasCp ? *v / 1000.0 : *v;
  }

 private:
  prop::PropertyData data_;
};

double residual_cp(const std::vector<rg::Constants>& cs, const std::vector<double>& y, double t,
                   double p) {
  const auto s = rg::peng_robinson({cs, y}, t, p);
  EXPECT_TRUE(s);
  return s ? s->cp_residual : NAN;
}

}  // namespace

// The lean gas at 300 K and 50 bar: the analytic residual against the
// temperature derivative of the departure enthalpy, and the rise it gives
// over the ideal-gas heat capacity.
TEST(PengRobinson, LeanGasResidualMatchesHandCalculation) {
  const std::vector<rg::Constants> cs(kLean.begin(), kLean.end());
  const std::vector<double> y(kLeanY.begin(), kLeanY.end());
  const double t = 300.0, p = 50e5;
  const double by_hand = proplib_test::residual_cp_by_hand(cs, y, t, p);
  const double analytic = residual_cp(cs, y, t, p);
  EXPECT_NEAR(analytic / by_hand, 1.0, 1e-5) << analytic << " vs " << by_hand;

  // Over the ideal gas's 2093 J/kg/K (the data README's value), M = 18.12:
  // the equation of state puts the rise near a fifth at 50 bar.
  const double rise = analytic / (2093.0 * 18.12e-3);
  std::printf("lean gas 300 K 50 bar: cp residual %.3f J/mol/K, +%.1f %%\n", analytic, rise * 100);
  EXPECT_GT(rise, 0.10);
  EXPECT_LT(rise, 0.30);
}

// At 1 atm the corrections stay within 0.5 % of the ideal-gas base.
TEST(PengRobinson, LowPressureLimit) {
  const std::vector<double> y(kLeanY.begin(), kLeanY.end());
  const rg::Gas gas{kLean, y};
  const auto s = rg::peng_robinson(gas, 300.0, 101325.0);
  ASSERT_TRUE(s);
  EXPECT_LT(s->cp_residual / (2093.0 * 18.12e-3), 0.005);
  EXPECT_GT(s->cp_residual, 0.0);
  EXPECT_NEAR(s->z, 1.0, 0.005);
  EXPECT_FALSE(s->liquid_like);
  const auto r = rg::transport_ratios(gas, *s, 300.0, 29.6);
  EXPECT_NEAR(r.viscosity, 1.0, 0.005);
  EXPECT_NEAR(r.conductivity, 1.0, 0.005);
  // And the residual vanishes with the pressure.
  const auto dilute = rg::peng_robinson(gas, 300.0, 1.0);
  ASSERT_TRUE(dilute);
  EXPECT_NEAR(dilute->cp_residual, 0.0, 1e-4);
}

// Published data at pressure against the library's ideal-gas base plus the
// residual, and Chung's ratio times the library's low-pressure value.
// Sources: methane 300 K and 350 K, 10 MPa: Setzmann and Wagner, J. Phys.
// Chem. Ref. Data 20 (1991) 1061 (the 300 K point as the NIST Chemistry
// WebBook gives that equation); nitrogen 500 K, 10 MPa: Span et al., J. Phys.
// Chem. Ref. Data 29 (2000) 1361; nitrogen 300 K, 0.1 MPa: CRC Handbook,
// "Thermophysical properties of fluids" (Younglove 1982); nitrogen 300 K at
// 5 mol/L: Lemmon and Jacobsen, Int. J. Thermophys. 25 (2004) 21.
TEST(PengRobinson, PublishedDataAtPressure) {
  const LibraryData lib;
  const struct {
    const char* name;
    rg::Constants c;
    double t_k, p_pa;
    double rho_mol_m3;  // published density
    double cp;          // published cp, J/mol/K
    double rho_tol, cp_tol;
  } rows[] = {
      {"Methane", kMethane, 300, 10e6, 75.175 / 16.043e-3, 3.0023 * 16.043, 0.03, 0.03},
      {"Methane", kMethane, 350, 10e6, 59.261 / 16.043e-3, 2.8021 * 16.043, 0.03, 0.03},
      {"Nitrogen", kNitrogen, 500, 10e6, 2302.4, 30.82, 0.01, 0.01},
      {"Nitrogen", kNitrogen, 300, 0.1e6, 0.040e3, 29.2, 0.02, 0.005},
  };
  for (const auto& r : rows) {
    const std::vector<rg::Constants> cs{r.c};
    const std::vector<double> y{1.0};
    const auto s = rg::peng_robinson({cs, y}, r.t_k, r.p_pa);
    ASSERT_TRUE(s) << r.name;
    const double cp = lib.value(r.name, prop::Property::IdealGasCp, r.t_k) + s->cp_residual;
    const double rho = 1.0 / s->v_m3_mol;
    std::printf("%s %.0f K %.1f MPa: rho %+.2f %%, cp %+.2f %%\n", r.name, r.t_k, r.p_pa / 1e6,
                (rho / r.rho_mol_m3 - 1) * 100, (cp / r.cp - 1) * 100);
    EXPECT_NEAR(rho / r.rho_mol_m3, 1.0, r.rho_tol) << r.name << " " << r.t_k;
    EXPECT_NEAR(cp / r.cp, 1.0, r.cp_tol) << r.name << " " << r.t_k;
    EXPECT_FALSE(s->liquid_like) << r.name;
  }
}

// Chung's dense-gas viscosity and conductivity: nitrogen at 300 K and
// 5 mol/L (about 120 bar): 20.7430 uPa s, and 32.7694 mW/m/K over 25.9361 at
// zero density (Lemmon and Jacobsen, as above). Chung et al. report average
// deviations of 5 to 10 % for dense gases.
TEST(Chung, DenseGasAgainstPublishedData) {
  const LibraryData lib;
  {
    const std::vector<rg::Constants> cs{kNitrogen};
    const std::vector<double> y{1.0};
    const rg::ChungFluid f = rg::chung_fluid({cs, y});
    const double cv = lib.value("Nitrogen", prop::Property::IdealGasCp, 300) - rg::kR;
    const double k_ratio =
        rg::chung_conductivity(f, 300, 5000, cv) / rg::chung_conductivity(f, 300, 0, cv);
    const double mu_ratio =
        rg::chung_viscosity_dense(f, 300, 5000) / rg::chung_viscosity_dilute(f, 300);
    const double mu = lib.value("Nitrogen", prop::Property::GasViscosity, 300) * mu_ratio;
    std::printf("nitrogen 300 K 5 mol/L: mu %+.2f %%, k rise %+.2f %% (published %+.2f %%)\n",
                (mu / 20.7430e-6 - 1) * 100, (k_ratio - 1) * 100, (32.7694 / 25.9361 - 1) * 100);
    EXPECT_NEAR(mu / 20.7430e-6, 1.0, 0.05);
    EXPECT_NEAR(k_ratio / (32.7694 / 25.9361), 1.0, 0.05);
  }
}

// Chung's dense-gas conductivity on the propylene example (473 K, 150 bar)
// of Poling, Prausnitz and O'Connell, 5th ed., ch. 10, with the inputs as
// the open ChEDL "chemicals" library documents them for its Chung_dense
// (Tc 364.9 K, Vc 184.6 cm3/mol, omega 0.142, dipole 0.4 D, M 42.081,
// ideal-gas Cv 82.67 J/mol/K, molar volume 172.1 cm3/mol, low-pressure
// viscosity 134 uP). That 134 uP is Chung's dilute viscosity, so ours must
// match it; the conductivity is checked against that library's 0.06161 W/m/K,
// an independent coding of the same equations. The example's experimental
// value was not at hand, so this checks the equations and their constants,
// not the method's accuracy.
TEST(Chung, TextbookConductivityExample) {
  const std::vector<rg::Constants> cs{
      rg::Constants{364.9, 46.0e5, 184.6e-6, 0.142, 0.4, 42.081, 0}};
  const std::vector<double> y{1.0};
  const rg::ChungFluid f = rg::chung_fluid({cs, y});
  const double mu0 = rg::chung_viscosity_dilute(f, 473.0);
  const double k = rg::chung_conductivity(f, 473.0, 1.0 / 172.1e-6, 82.67);
  std::printf("propylene 473 K 150 bar: mu0 %.4g uPa s (example 13.4), k %.5f W/m/K (0.06161)\n",
              mu0 * 1e6, k);
  EXPECT_NEAR(mu0 / 13.4e-6, 1.0, 0.005);  // 134 uP to three figures
  EXPECT_NEAR(k / 0.06161, 1.0, 0.005);
  // The dense term is what the example is about: without it the answer is
  // the dilute gas's, about 0.038 W/m/K.
  EXPECT_GT(k / rg::chung_conductivity(f, 473.0, 0.0, 82.67), 1.5);
}

// Nitrogen at 300 K and 1 bar, the library's low-pressure correlations times
// Chung's ratio at the Peng-Robinson density, against the CRC Handbook table
// "Thermophysical properties of fluids" (Younglove, J. Phys. Chem. Ref. Data
// 11 Suppl. 1, 1982): 18.0 uPa s and 25.8 mW/m/K. The table gives three
// figures; the correlations are good to a few per cent.
TEST(Chung, NitrogenOneBarTransport) {
  const LibraryData lib;
  const std::vector<rg::Constants> cs{kNitrogen};
  const std::vector<double> y{1.0};
  const auto s = rg::peng_robinson({cs, y}, 300.0, 1e5);
  ASSERT_TRUE(s);
  const double cv = lib.value("Nitrogen", prop::Property::IdealGasCp, 300) - rg::kR;
  const auto r = rg::transport_ratios({cs, y}, *s, 300.0, cv);
  const struct {
    const char* what;
    double estimate, published, tol;
  } rows[] = {
      {"viscosity", lib.value("Nitrogen", prop::Property::GasViscosity, 300) * r.viscosity, 18.0e-6,
       0.03},
      {"conductivity", lib.value("Nitrogen", prop::Property::GasConductivity, 300) * r.conductivity,
       25.8e-3, 0.03},
  };
  for (const auto& row : rows) {
    std::printf("nitrogen 300 K 1 bar %s: %+.2f %%\n", row.what,
                (row.estimate / row.published - 1) * 100);
    EXPECT_NEAR(row.estimate / row.published, 1.0, row.tol) << row.what;
  }
}

// A mixture's Chung constants reduce to the component's own for one
// component, and lie between the components' for two.
TEST(Chung, MixingRules) {
  const std::vector<rg::Constants> one{kEthane};
  const std::vector<double> y1{1.0};
  const rg::ChungFluid f = rg::chung_fluid({one, y1});
  EXPECT_NEAR(f.tc_k, kEthane.tc_k, 1e-9);
  EXPECT_NEAR(f.vc_cm3_mol, kEthane.vc_m3_mol * 1e6, 1e-9);
  EXPECT_NEAR(f.omega, kEthane.omega, 1e-12);
  EXPECT_NEAR(f.mw, kEthane.mw, 1e-9);
  const std::vector<rg::Constants> two{kMethane, kButane};
  const std::vector<double> y2{0.5, 0.5};
  const rg::ChungFluid m = rg::chung_fluid({two, y2});
  EXPECT_GT(m.tc_k, kMethane.tc_k);
  EXPECT_LT(m.tc_k, kButane.tc_k);
  EXPECT_GT(m.mw, kMethane.mw);
  EXPECT_LT(m.mw, kButane.mw);
  // The same mixture written as many equal parts (more than a mixture
  // usually has) is the same fluid.
  for (const std::size_t parts : {std::size_t{4}, std::size_t{40}}) {
    std::vector<rg::Constants> split;
    std::vector<double> ys(parts, 1.0 / static_cast<double>(parts));
    for (std::size_t i = 0; i < parts; ++i) split.push_back(i % 2 ? kButane : kMethane);
    const rg::ChungFluid s = rg::chung_fluid({split, ys});
    EXPECT_NEAR(s.tc_k, m.tc_k, 1e-9 * m.tc_k) << parts;
    EXPECT_NEAR(s.vc_cm3_mol, m.vc_cm3_mol, 1e-9 * m.vc_cm3_mol) << parts;
    EXPECT_NEAR(s.omega, m.omega, 1e-9) << parts;
    EXPECT_NEAR(s.mw, m.mw, 1e-9 * m.mw) << parts;
    EXPECT_NEAR(s.dipole_reduced, m.dipole_reduced, 1e-9) << parts;
  }
}

// The phase of the root: a state the equation of state calls liquid-like is
// said so, whether the root is the only one or the vapour root is
// metastable.
TEST(PengRobinson, LiquidLikeStates) {
  const struct {
    const char* what;
    rg::Constants c;
    double t_k, p_pa;
    bool liquid_like;
  } cases[] = {
      {"propane vapour below its vapour pressure", kPropane, 300, 5e5, false},
      {"propane above its vapour pressure", kPropane, 300, 20e5, true},
      {"compressed liquid propane", kPropane, 300, 100e5, true},
      {"liquid carbon dioxide", kCo2, 300, 100e5, true},
      {"carbon dioxide vapour", kCo2, 300, 40e5, false},
      // Above the (pseudo-)critical temperature a fluid is not called
      // liquid-like however dense: the gas methods cover it.
      {"dense supercritical carbon dioxide", kCo2, 310, 300e5, false},
      {"methane at 100 bar", kMethane, 300, 100e5, false},
      {"nitrogen at 300 bar", kNitrogen, 300, 300e5, false},
  };
  for (const auto& c : cases) {
    const std::vector<rg::Constants> cs{c.c};
    const std::vector<double> y{1.0};
    const auto s = rg::peng_robinson({cs, y}, c.t_k, c.p_pa);
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(s->liquid_like, c.liquid_like) << c.what << " (Z = " << s->z << ")";
  }
}

TEST(PengRobinson, RefusesUnusableInputs) {
  const std::vector<rg::Constants> cs{kMethane};
  const std::vector<double> y{1.0};
  EXPECT_FALSE(rg::peng_robinson({cs, y}, 0.0, 1e5));
  EXPECT_FALSE(rg::peng_robinson({cs, y}, 300.0, 0.0));
  EXPECT_FALSE(rg::peng_robinson({cs, y}, NAN, 1e5));
  rg::Constants no_pc = kMethane;
  no_pc.pc_pa = 0.0;
  const std::vector<rg::Constants> bad{no_pc};
  EXPECT_FALSE(rg::peng_robinson({bad, y}, 300.0, 1e5));
  const std::vector<double> negative{-1.0};
  EXPECT_FALSE(rg::peng_robinson({cs, negative}, 300.0, 1e5));
  const std::vector<double> two{0.5, 0.5};
  EXPECT_FALSE(rg::peng_robinson({cs, two}, 300.0, 1e5));
}

// The mixing rules against values computed here from the pure components,
// and mixtures that are not fully covered: what is left out, how the rest
// is renormalised, and what the estimate says about it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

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

}  // namespace

// The property library's numbers: published check points, the equation
// forms, the ranges of the correlations, and the answers that have none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "host/qnprop.h"
#include "hostlib/property_data.h"
#include "hostlib/property_eval.h"
#include "proplib_support.h"

namespace {

using namespace proplib_test;
using qnhost::prop::Correlation;
using qnhost::prop::Equation;
using qnhost::prop::evaluate;

using ByPhase = double (*)(const char*, double, double, const char*);

// ---------------------------------------------------------------------------
// Check points: independent reference values, one row per point.

struct CheckPoint {
  const char* what;
  const char* source;
  ByPhase fn;
  const char* component;
  const char* phase;
  double t_k;
  double expected_si;
  double si_per_library_unit;
  double tolerance;  // relative
};

constexpr double kRefWater = 0.02, kRefNitrogen = 0.02, kRefMixture = 0.005;
constexpr const char* kWaterRef = "components-README.md check point: saturated water, 298.15 K";
constexpr const char* kNitrogenRef = "components-README.md check point: nitrogen, 300 K, 1 bar";
constexpr const char* kMixtureRef = "components-README.md: Hydrocarbon Gas at 300 K by its rules";

const CheckPoint kCheckPoints[] = {
    {"water liquid cp", kWaterRef, lib_cp_for_phase, "Water", "liquid", 298.15, 4181.6,
     kJPerKgKPerCalPerGK, kRefWater},
    {"water liquid viscosity", kWaterRef, lib_vis_for_phase, "Water", "liquid", 298.15, 0.890e-3,
     kPaSPerPoise, kRefWater},
    {"water liquid conductivity", kWaterRef, lib_cond_for_phase, "Water", "liquid", 298.15, 0.607,
     kWPerMKPerCalPerCmSK, kRefWater},
    {"water surface tension", kWaterRef, lib_st_for_phase, "Water", "liquid", 298.15, 71.97e-3,
     kNPerMPerDynePerCm, kRefWater},
    {"nitrogen gas cp", kNitrogenRef, lib_cp_for_phase, "Nitrogen", "gas", 300.0, 1041.0,
     kJPerKgKPerCalPerGK, kRefNitrogen},
    {"nitrogen gas viscosity", kNitrogenRef, lib_vis_for_phase, "Nitrogen", "gas", 300.0, 17.9e-6,
     kPaSPerPoise, kRefNitrogen},
    {"nitrogen gas conductivity", kNitrogenRef, lib_cond_for_phase, "Nitrogen", "gas", 300.0,
     0.0259, kWPerMKPerCalPerCmSK, kRefNitrogen},
    {"hydrocarbon gas cp", kMixtureRef, lib_cp_for_phase, "Hydrocarbon Gas", "gas", 300.0, 2093.0,
     kJPerKgKPerCalPerGK, kRefMixture},
    {"hydrocarbon gas viscosity", kMixtureRef, lib_vis_for_phase, "Hydrocarbon Gas", "gas", 300.0,
     11.1e-6, kPaSPerPoise, kRefMixture},
    {"hydrocarbon gas conductivity", kMixtureRef, lib_cond_for_phase, "Hydrocarbon Gas", "gas",
     300.0, 0.0324, kWPerMKPerCalPerCmSK, kRefMixture},
};

class CheckPointTest : public LibraryTest, public ::testing::WithParamInterface<CheckPoint> {};

TEST_P(CheckPointTest, MatchesReferenceInLibraryUnits) {
  const CheckPoint& c = GetParam();
  const double value = c.fn(c.component, c.t_k, 1.0, c.phase);
  const double expected = c.expected_si / c.si_per_library_unit;
  EXPECT_NEAR(value, expected, c.tolerance * expected) << c.what << " (" << c.source << ")";
}

INSTANTIATE_TEST_SUITE_P(Published, CheckPointTest, ::testing::ValuesIn(kCheckPoints),
                         NameByWhat());

// ---------------------------------------------------------------------------
// Equation forms, with made-up coefficients; expected values worked out by
// hand from the forms at T = 300 K.

Correlation row(Equation eq, std::vector<double> c, double eq_tc = 0.0) {
  Correlation k;
  k.present = true;
  k.equation = eq;
  for (std::size_t i = 0; i < c.size(); ++i) k.c[i] = c[i];
  k.eq_tc_k = eq_tc;
  k.tmin_k = 100.0;
  k.tmax_k = 500.0;
  return k;
}

struct FormCase {
  const char* what;
  Correlation k;
  double t_k;
  double expected;  // NAN: no value
};

const FormCase kForms[] = {
    {"DIPPR100", row(Equation::Dippr100, {1, 2e-2, 3e-5, 4e-8, 5e-11}), 300, 11.185},
    {"DIPPR101", row(Equation::Dippr101, {-10, 500, 1.5, -2e-6, 2}), 300, 1.0432495181870363},
    {"DIPPR102", row(Equation::Dippr102, {1e-6, 0.7, 50, 1000}), 300, 4.6017341219319825e-05},
    {"DIPPR106", row(Equation::Dippr106, {0.08, 1.2, 0.3, -0.2, 0.1}, 500), 300,
     0.023658595087815208},
    {"DIPPR107", row(Equation::Dippr107, {30000, 80000, 2000, 40000, 1000}), 300,
     32279.746839197236},
    {"DIPPR114", row(Equation::Dippr114, {60, 90000, 900, -1900}, 400), 300, 82941.015625},
    {"MULERO", row(Equation::Mulero, {0.06, 1.25, -0.01, 2.0, 0.002, 0.5}, 450), 300,
     0.015240303140299994},
    {"PPDS9", row(Equation::Ppds9, {2.8, 0.37, 420, 28, 1.5e-5}), 300, 0.00014314609415765113},
    // The ChemSep file's own forms, by its equation numbers.
    {"ChemSep 1", row(Equation::Chemsep1, {7.5, 99, 99}), 300, 7.5},
    {"ChemSep 2", row(Equation::Chemsep2, {2, 0.01, 99}), 300, 5.0},
    {"ChemSep 3", row(Equation::Chemsep3, {0.1, 5e-4, -1.2e-6, 99}), 300, 0.142},
    {"ChemSep 4", row(Equation::Chemsep4, {7.8e4, 311.4, -0.0607, -2.7e-6, 99}), 300, 165884.1},
    {"ChemSep 10", row(Equation::Chemsep10, {-9.7, -444.6, -129.1}), 300, 8.263611581938207e-4},
    {"ChemSep 16", row(Equation::Chemsep16, {2e4, -300, 10, 1e-3, -2e-6}), 300, 29136.201616424696},
    // Edges of the forms.
    {"MULERO at its critical temperature", row(Equation::Mulero, {0.06, 1.25}, 450), 450, 0.0},
    {"MULERO above its critical temperature", row(Equation::Mulero, {0.06, 1.25}, 450), 480, 0.0},
    {"DIPPR114 at its critical temperature", row(Equation::Dippr114, {60, 90000}, 400), 400, NAN},
    {"PPDS9 at C3", row(Equation::Ppds9, {2.8, 0.37, 420, 28, 1.5e-5}), 420, NAN},
    {"PPDS9 above C3", row(Equation::Ppds9, {2.8, 0.37, 420, 28, 1.5e-5}), 450, NAN},
    {"DIPPR107 with C3 = 0", row(Equation::Dippr107, {10, 5, 0, 0, 0}), 300, 15.0},
    // The range: both ends belong to it, nothing beyond them.
    {"at tmin", row(Equation::Dippr100, {7}), 100, 7.0},
    {"at tmax", row(Equation::Dippr100, {7}), 500, 7.0},
    {"below tmin", row(Equation::Dippr100, {7}), 99.99, NAN},
    {"above tmax", row(Equation::Dippr100, {7}), 500.01, NAN},
    {"temperature not a number", row(Equation::Dippr100, {7}), NAN, NAN},
};

class FormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormTest, Evaluates) {
  const FormCase& f = GetParam();
  const auto v = evaluate(f.k, f.t_k);
  if (std::isnan(f.expected)) {
    EXPECT_FALSE(v.has_value()) << f.what;
  } else {
    ASSERT_TRUE(v.has_value()) << f.what;
    EXPECT_NEAR(*v, f.expected, 1e-12 * std::fabs(f.expected) + 1e-15) << f.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FormTest, ::testing::ValuesIn(kForms), NameByWhat());

// ---------------------------------------------------------------------------
// The data against itself and its sources.

qnhost::prop::PropertyData parsed_data() {
  auto parsed = qnhost::prop::parse_property_data(data_file_text(), "qnprop.json");
  if (auto* e = std::get_if<qnhost::LoadError>(&parsed)) {
    ADD_FAILURE() << e->place << ": " << e->message;
    return {};
  }
  return std::get<qnhost::prop::PropertyData>(std::move(parsed));
}

// The ideal-gas rows carry the source table's own values at both ends of
// the range (four significant digits) in their notes.
TEST(IdealGasCp, ReproducesTheSourceTableAtBothEnds) {
  const auto data = parsed_data();
  const std::string csv = read_text(data_path("components.csv"));
  std::istringstream lines(csv);
  std::string line;
  int rows = 0;
  // The number after marker in line, or NAN.
  auto number_after = [](const std::string& line, const char* marker) {
    const auto at = line.find(marker);
    return at == std::string::npos ? NAN : std::stod(line.substr(at + std::strlen(marker)));
  };
  while (std::getline(lines, line)) {
    if (line.find(",ideal_gas_cp,") == std::string::npos) continue;
    const double at_tmin = number_after(line, "Cp(Tmin)="),
                 at_tmax = number_after(line, "Cp(Tmax)=");
    if (std::isnan(at_tmin) || std::isnan(at_tmax)) continue;
    const std::string name = line.substr(0, line.find(','));
    const auto* c = data.find(name);
    ASSERT_NE(c, nullptr) << name;
    const Correlation& k = c->correlation(qnhost::prop::Property::IdealGasCp);
    const auto lo = evaluate(k, k.tmin_k), hi = evaluate(k, k.tmax_k);
    ASSERT_TRUE(lo && hi) << name;
    EXPECT_NEAR(*lo, at_tmin, 5e-4 * at_tmin) << name << " at tmin";
    EXPECT_NEAR(*hi, at_tmax, 5e-4 * at_tmax) << name << " at tmax";
    ++rows;
  }
  EXPECT_EQ(rows, 30);
}

// Every row is finite and positive over its whole range (surface tension
// may reach 0 at a range that ends at the critical temperature).
TEST(Correlations, PositiveAcrossTheirRanges) {
  const auto data = parsed_data();
  int rows = 0;
  for (const auto& c : data.components) {
    for (std::size_t p = 0; p < qnhost::prop::kPropertyCount; ++p) {
      const Correlation& k = c.correlations[p];
      if (!k.present) continue;
      ++rows;
      for (int i = 0; i <= 20; ++i) {
        const double t = i == 20 ? k.tmax_k : k.tmin_k + (k.tmax_k - k.tmin_k) * i / 20.0;
        const auto v = evaluate(k, t);
        ASSERT_TRUE(v.has_value())
            << c.name << " " << qnhost::prop::property_key(qnhost::prop::Property(p)) << " at "
            << t;
        if (k.equation == Equation::Mulero || k.equation == Equation::Dippr106)
          EXPECT_GE(*v, 0.0) << c.name << " at " << t;
        else
          EXPECT_GT(*v, 0.0) << c.name << " at " << t;
      }
    }
  }
  EXPECT_EQ(rows, 210);
}

// ---------------------------------------------------------------------------
// Answers without an estimate, and the pseudo-components.

struct NoEstimate {
  const char* what;
  ByPhase fn;
  const char* component;
  double t_k;
  const char* phase;
};

const NoEstimate kNoEstimate[] = {
    {"unknown component", lib_cp_for_phase, "Unobtainium", 300, "liquid"},
    {"an ambiguous formula", lib_cp_for_phase, "C4H10", 300, "liquid"},
    {"empty name", lib_cond_for_phase, "", 300, "liquid"},
    {"null name", lib_st_for_phase, nullptr, 300, "liquid"},
    {"liquid water below its range", lib_cp_for_phase, "Water", 250, "liquid"},
    {"liquid water above its range", lib_vis_for_phase, "Water", 700, "liquid"},
    {"gas nitrogen below its range", lib_cond_for_phase, "Nitrogen", 20, "gas"},
    {"surface tension of a gas", lib_st_for_phase, "Water", 300, "gas"},
    {"unknown phase", lib_cp_for_phase, "Water", 300, "vapour"},
    {"null phase", lib_cp_for_phase, "Water", 300, nullptr},
    {"temperature not a number", lib_cp_for_phase, "Water", NAN, "liquid"},
    {"infinite temperature", lib_cp_for_phase, "Water", INFINITY, "gas"},
    {"hydrocarbon gas as a liquid", lib_cp_for_phase, "Hydrocarbon Gas", 300, "liquid"},
};

class NoEstimateTest : public LibraryTest, public ::testing::WithParamInterface<NoEstimate> {};

TEST_P(NoEstimateTest, AnswersNegative) {
  const NoEstimate& c = GetParam();
  EXPECT_LT(c.fn(c.component, c.t_k, 1.0, c.phase), 0.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoEstimateTest, ::testing::ValuesIn(kNoEstimate), NameByWhat());

TEST_F(LibraryTest, NoDataLoadedMeansNoEstimate) {
  qnhost::reset();
  EXPECT_LT(lib_cp_for_phase("Water", 300, 1, "liquid"), 0.0);
}

TEST_F(LibraryTest, SteamIsWaterInBothPhases) {
  const struct {
    ByPhase fn;
    double t_k;
    const char* phase;
  } cases[] = {
      {lib_cp_for_phase, 400, "gas"},     {lib_vis_for_phase, 400, "gas"},
      {lib_cond_for_phase, 400, "gas"},   {lib_cp_for_phase, 350, "liquid"},
      {lib_vis_for_phase, 350, "liquid"}, {lib_st_for_phase, 350, "liquid"},
  };
  for (const auto& c : cases) {
    const double water = c.fn("Water", c.t_k, 1, c.phase);
    EXPECT_GT(water, 0.0);
    EXPECT_DOUBLE_EQ(c.fn("Steam", c.t_k, 1, c.phase), water) << c.phase << " " << c.t_k;
  }
}

// Liquids other than water keep their saturated-liquid correlations at
// any pressure.
TEST_F(LibraryTest, LiquidCorrelationsDoNotDependOnPressure) {
  EXPECT_DOUBLE_EQ(lib_vis_for_phase("n-Hexane", 300, 1, "liquid"),
                   lib_vis_for_phase("n-Hexane", 300, 50, "liquid"));
  EXPECT_DOUBLE_EQ(lib_cp_for_phase("Toluene", 300, 1, "liquid"),
                   lib_cp_for_phase("Toluene", 300, 80, "liquid"));
}

}  // namespace

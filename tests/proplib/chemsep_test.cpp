// The ChemSep database: every compound loads, every row behaves across and
// beyond its range, its forms against published values, the two databases
// joined into one library, and which database answers, measured against
// reference data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "host/qnprop.h"
#include "hostlib/chemsep.h"
#include "hostlib/property_data.h"
#include "hostlib/property_eval.h"
#include "hostlib/qnstore.h"
#include "proplib_support.h"

namespace {

using namespace qnhost::prop;
using proplib_test::data_path;

ChemsepData chemsep() {
  auto read = read_chemsep(data_path("chemsep/chemsep1.xml"));
  if (auto* e = std::get_if<qnhost::LoadError>(&read)) {
    ADD_FAILURE() << e->place << ": " << e->message;
    return {};
  }
  return std::get<ChemsepData>(std::move(read));
}

// Both databases, joined as the library joins them.
PropertyData library() {
  auto parsed = parse_property_data(proplib_test::data_file_text(), "qnprop.json");
  if (!std::holds_alternative<PropertyData>(parsed)) {
    ADD_FAILURE() << std::get<qnhost::LoadError>(parsed).message;
    return {};
  }
  PropertyData d = std::get<PropertyData>(std::move(parsed));
  d.add_database(chemsep().compounds);
  return d;
}

const Component* compound(const ChemsepData& d, const std::string& name) {
  for (const Component& c : d.compounds)
    if (c.name == name) return &c;
  ADD_FAILURE() << "no compound " << name;
  return nullptr;
}

TEST(Chemsep, EveryCompoundLoadsWithItsRows) {
  const ChemsepData d = chemsep();
  ASSERT_EQ(d.compounds.size(), 431u);
  // The correlation counts the file's notice gives, less the one row in a
  // form the library does not evaluate.
  const std::map<Property, std::size_t> expected = {
      {Property::LiquidCp, 422},           {Property::IdealGasCp, 430},
      {Property::LiquidViscosity, 417},    {Property::GasViscosity, 430},
      {Property::LiquidConductivity, 422}, {Property::GasConductivity, 423},
      {Property::SurfaceTension, 420},
  };
  for (const auto& [p, n] : expected) {
    std::size_t have = 0;
    for (const Component& c : d.compounds) have += c.correlation(p).present;
    EXPECT_EQ(have, n) << property_key(p);
  }
  ASSERT_EQ(d.skipped.size(), 1u);
  EXPECT_EQ(d.skipped[0].compound, "Squalane");
  EXPECT_EQ(d.skipped[0].property, "LiquidViscosity");
  EXPECT_NE(d.skipped[0].why.find("118"), std::string::npos) << d.skipped[0].why;
  for (const Component& c : d.compounds) {
    EXPECT_GT(c.mw, 0.0) << c.name;
    EXPECT_FALSE(c.cas.empty()) << c.name;
  }
  const Component* water = compound(d, "Water");
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->formula, "H2O");  // written "HOH" in the file
  EXPECT_DOUBLE_EQ(water->tc_k, 647.14);
  EXPECT_NEAR(water->acentric, 0.344, 1e-3);
}

// Finite and positive in the middle of its range; a value at both ends
// (zero allowed where a surface tension meets its critical point); none
// beyond them: nothing is extrapolated.
TEST(Chemsep, EveryRowHasAValueAcrossItsRangeAndNoneBeyond) {
  const ChemsepData d = chemsep();
  std::size_t rows = 0, below_zero = 0;
  for (const Component& c : d.compounds) {
    for (std::size_t p = 0; p < kPropertyCount; ++p) {
      const Correlation& k = c.correlations[p];
      if (!k.present) continue;
      ++rows;
      const std::string what = c.name + " " + std::string(property_key(Property(p)));
      const auto mid = evaluate(k, 0.5 * (k.tmin_k + k.tmax_k));
      ASSERT_TRUE(mid.has_value()) << what;
      EXPECT_GT(*mid, 0.0) << what;
      for (double t : {k.tmin_k, k.tmax_k}) {
        if (!(t > 0.0)) continue;
        const auto v = evaluate(k, t);
        ASSERT_TRUE(v.has_value()) << what << " at " << t;
        if (Property(p) != Property::SurfaceTension || t == k.tmin_k) {
          EXPECT_GT(*v, 0.0) << what << " at " << t;
        } else if (*v < 0.0) {
          // Fits of the surface tension end a little below zero at the
          // critical point: no estimate there rather than a made-up zero.
          EXPECT_GT(*v, -1e-3) << what;
          ++below_zero;
          EXPECT_FALSE(
              component_value(PropertyData{}, c, Quantity::SurfaceTension, Phase::Liquid, t, 1.0)
                  .has_value())
              << what;
        }
      }
      EXPECT_FALSE(evaluate(k, k.tmin_k - 0.01).has_value()) << what;
      EXPECT_FALSE(evaluate(k, k.tmax_k + 0.01).has_value()) << what;
    }
  }
  EXPECT_EQ(rows, 2964u);
  EXPECT_EQ(below_zero, 190u);
}

// Each form the file uses, on one of its own rows, against a value found
// independently of the file.
TEST(Chemsep, FormsAgainstPublishedValues) {
  const ChemsepData d = chemsep();
  constexpr double kR = 8314.462618;  // J/kmol/K
  const struct {
    const char* compound;
    Property property;
    Equation form;
    double t_k;
    double expected;  // in the row's units
    double tolerance;
    const char* source;
  } cases[] = {
      {"Helium-4", Property::IdealGasCp, Equation::Chemsep1, 300, 2.5 * kR, 1e-4,
       "monatomic ideal gas, 5/2 R"},
      {"Water", Property::LiquidCp, Equation::Chemsep16, 300, 4180.9 * 18.015, 0.01,
       "IAPWS-95, saturated liquid"},
      {"Water", Property::LiquidConductivity, Equation::Chemsep16, 300, 0.6094, 0.01,
       "IAPWS 2011, saturated liquid"},
      {"Water", Property::SurfaceTension, Equation::Chemsep16, 300, 0.07169, 0.01,
       "IAPWS 2014 surface tension"},
      {"Water", Property::LiquidViscosity, Equation::Dippr101, 300, 8.5375e-4, 0.02,
       "IAPWS 2008, saturated liquid"},
      {"Water", Property::GasViscosity, Equation::Dippr102, 500, 1.7326e-5, 0.01,
       "IAPWS 2008, 1 kPa"},
      {"Nitrogen", Property::GasViscosity, Equation::Dippr102, 300, 17.9e-6, 0.01,
       "data README check point, 1 bar"},
      {"Nitrogen", Property::GasConductivity, Equation::Dippr102, 300, 0.0259, 0.02,
       "data README check point, 1 bar"},
      {"Nitrogen", Property::IdealGasCp, Equation::Chemsep16, 300, 1041.0 * 28.014, 0.01,
       "data README check point"},
      {"Air", Property::IdealGasCp, Equation::Dippr100, 300, 1.005 * 28.96 * 1000, 0.01,
       "ideal-gas air, 1.005 kJ/kg/K at 300 K"},
  };
  for (const auto& c : cases) {
    const Component* k = compound(d, c.compound);
    ASSERT_NE(k, nullptr);
    const Correlation& row = k->correlation(c.property);
    ASSERT_TRUE(row.present) << c.compound;
    EXPECT_EQ(row.equation, c.form) << c.compound << " " << property_key(c.property);
    const auto v = evaluate(row, c.t_k);
    ASSERT_TRUE(v.has_value()) << c.compound;
    EXPECT_NEAR(*v, c.expected, c.tolerance * c.expected)
        << c.compound << " " << property_key(c.property) << " (" << c.source << ")";
  }
}

TEST(Chemsep, BrokenFilesAreRefusedNamingThePlace) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"no XML", "not xml <"},
      {"no compounds element", "<other/>"},
      {"no compound", "<compounds></compounds>"},
      {"a compound without a molecular weight",
       "<compounds><compound><CompoundID value=\"X\"/><CAS value=\"1-1-1\"/></compound>"
       "</compounds>"},
      {"a compound without a name",
       "<compounds><compound><CAS value=\"1-1-1\"/></compound>"
       "</compounds>"},
  };
  for (const auto& c : cases) {
    auto r = parse_chemsep(c.text, "x.xml");
    ASSERT_TRUE(std::holds_alternative<qnhost::LoadError>(r)) << c.what;
    EXPECT_EQ(std::get<qnhost::LoadError>(r).place.rfind("x.xml", 0), 0u) << c.what;
  }
  // A row in a form the library does not know is left out, and said so;
  // the compound stays.
  auto r = parse_chemsep(
      "<compounds><compound><CompoundID value=\"X\"/><CAS value=\"1-1-1\"/>"
      "<MolecularWeight value=\"10\"/><LiquidViscosity units=\"Pa.s\"><eqno value=\"999\"/>"
      "<A value=\"1\"/><Tmin value=\"100\"/><Tmax value=\"200\"/></LiquidViscosity>"
      "<SurfaceTension units=\"dyn/cm\"><eqno value=\"2\"/><A value=\"1\"/>"
      "<Tmin value=\"100\"/><Tmax value=\"200\"/></SurfaceTension></compound></compounds>",
      "x.xml");
  ASSERT_TRUE(std::holds_alternative<ChemsepData>(r));
  const ChemsepData& d = std::get<ChemsepData>(r);
  ASSERT_EQ(d.compounds.size(), 1u);
  EXPECT_FALSE(d.compounds[0].correlation(Property::LiquidViscosity).present);
  EXPECT_FALSE(d.compounds[0].correlation(Property::SurfaceTension).present);
  EXPECT_EQ(d.skipped.size(), 2u);
}

// ---------------------------------------------------------------------------
// The joined library

TEST(JoinedLibrary, OneComponentPerCompoundWithTheDatabasesConstants) {
  const PropertyData d = library();
  // 431 compounds, the curated 30 among them, and the two pseudo-components.
  EXPECT_EQ(d.components.size(), 433u);
  const Component* butane = d.find("n-Butane");
  ASSERT_NE(butane, nullptr);
  EXPECT_EQ(d.find("N-butane"), nullptr);  // the curated name stays the name
  EXPECT_EQ(d.names().match(d, "N-butane").component, butane);
  EXPECT_EQ(butane->correlation(Property::LiquidCp).database, "curated");
  EXPECT_EQ(butane->fallback(Property::LiquidCp).database, "ChemSep");
  const Component* nonane = d.find("N-nonane");
  ASSERT_NE(nonane, nullptr);
  EXPECT_EQ(nonane->correlation(Property::LiquidViscosity).database, "ChemSep");
  // Every compound's constants are the file's.
  const ChemsepData file = chemsep();
  for (const Component& c : file.compounds) {
    const Component* joined = d.names().match(d, c.cas).component;
    ASSERT_NE(joined, nullptr) << c.name;
    EXPECT_EQ(joined->mw, c.mw) << c.name;
    EXPECT_EQ(joined->tc_k, c.tc_k) << c.name;
    EXPECT_EQ(joined->tb_k, c.tb_k) << c.name;
  }
}

// The curated row answers inside its range, the ChemSep row beyond it, and
// the estimate says which.
TEST(JoinedLibrary, TheEstimateNamesTheDatabaseAndTheEquation) {
  const PropertyData d = library();
  const Component& decane = *d.find("n-Decane");
  const struct {
    double t_k;
    const char* source;
    const char* method;
  } cases[] = {
      {300, "curated", "Mulero-Cachadina"},
      {500, "ChemSep", "ChemSep 16"},  // the curated row ends at 443.15 K
  };
  for (const auto& c : cases) {
    const Estimate e =
        component_estimate(d, decane, Quantity::SurfaceTension, Phase::Liquid, c.t_k, 1);
    ASSERT_TRUE(e.value.has_value()) << e.reason;
    EXPECT_EQ(e.source, c.source) << c.t_k;
    EXPECT_EQ(e.method, c.method) << c.t_k;
  }
  const Estimate mix = mixture_estimate(d, {{"Water", 0.5}, {"Isopentane", 0.5}}, Basis::Mass,
                                        Quantity::HeatCapacity, Phase::Gas, 400, 1);
  ASSERT_TRUE(mix.value.has_value()) << mix.reason;
  EXPECT_EQ(mix.source, "curated and ChemSep");
}

// Which database serves each compound and property better, measured on
// the reference points: the curated row answers unless the data file's
// "prefer" names ChemSep for it. Each choice must be the one measured
// closer (mean |deviation| over that compound's and property's points),
// and within 2.5 % at every point.
TEST(JoinedLibrary, EachSourceChoiceIsTheOneMeasuredCloser) {
  const PropertyData d = library();
  struct Point {
    const char* component;
    Property property;
    double t_k;
    double expected_si;  // J/kg/K, Pa s, W/m/K, N/m
  };
  const Point points[] = {
      // IAPWS-95 / IAPWS 2008 / 2011 / 2014, saturated liquid (python3-iapws).
      {"Water", Property::LiquidCp, 280, 4201.4},
      {"Water", Property::LiquidCp, 350, 4194.6},
      {"Water", Property::LiquidCp, 450, 4392.7},
      {"Water", Property::LiquidViscosity, 280, 1.4337e-3},
      {"Water", Property::LiquidViscosity, 350, 3.6845e-4},
      {"Water", Property::LiquidViscosity, 450, 1.5322e-4},
      {"Water", Property::LiquidConductivity, 300, 0.6094},
      {"Water", Property::LiquidConductivity, 400, 0.6829},
      {"Water", Property::LiquidConductivity, 500, 0.6394},
      {"Water", Property::SurfaceTension, 300, 0.07169},
      {"Water", Property::SurfaceTension, 400, 0.05358},
      {"Water", Property::SurfaceTension, 500, 0.03147},
      // Steam at 1 kPa (near the ideal gas).
      {"Water", Property::IdealGasCp, 500, 1955.6},
      {"Water", Property::IdealGasCp, 800, 2149.4},
      {"Water", Property::GasViscosity, 400, 1.3354e-5},
      {"Water", Property::GasViscosity, 600, 2.1433e-5},
      {"Water", Property::GasConductivity, 500, 0.03578},
      {"Water", Property::GasConductivity, 800, 0.06983},
      // The data README's check points.
      {"Water", Property::LiquidCp, 298.15, 4181.6},
      {"Water", Property::LiquidViscosity, 298.15, 0.890e-3},
      {"Water", Property::LiquidConductivity, 298.15, 0.607},
      {"Water", Property::SurfaceTension, 298.15, 71.97e-3},
      {"Nitrogen", Property::IdealGasCp, 300, 1041.0},
      {"Nitrogen", Property::GasViscosity, 300, 17.9e-6},
      {"Nitrogen", Property::GasConductivity, 300, 0.0259},
  };
  struct Sums {
    double chosen = 0.0, other = 0.0;
    int n = 0;
  };
  std::map<std::pair<std::string, Property>, Sums> groups;
  double all_chosen = 0.0, all_curated = 0.0;
  for (const Point& p : points) {
    const Component& c = *d.find(p.component);
    auto deviation = [&](const Correlation& k) -> double {
      const auto y = evaluate(k, p.t_k);
      if (!y) return NAN;
      const bool cp = p.property == Property::LiquidCp || p.property == Property::IdealGasCp;
      return (cp ? *y / c.mw : *y) / p.expected_si - 1.0;
    };
    const Correlation& chosen = c.correlation(p.property);
    const Correlation& other = c.fallback(p.property);
    const double dc = deviation(chosen), dother = deviation(other);
    const std::string what = std::string(p.component) + " " + std::string(property_key(p.property));
    ASSERT_TRUE(std::isfinite(dc) && std::isfinite(dother)) << what << " " << p.t_k;
    EXPECT_LT(std::fabs(dc), 0.025) << what << " " << p.t_k;
    std::printf("%-30s %6.1f K  %s %+6.2f %%  %s %+6.2f %%\n", what.c_str(), p.t_k,
                chosen.database.c_str(), 100.0 * dc, other.database.c_str(), 100.0 * dother);
    Sums& g = groups[{p.component, p.property}];
    g.chosen += std::fabs(dc);
    g.other += std::fabs(dother);
    ++g.n;
    all_chosen += std::fabs(dc);
    all_curated += std::fabs(chosen.database == "curated" ? dc : dother);
  }
  for (const auto& [key, g] : groups)
    EXPECT_LE(g.chosen, g.other) << key.first << " " << property_key(key.second);
  const double n = static_cast<double>(std::size(points));
  std::printf("mean |deviation| over %.0f points: as chosen %.2f %%, curated alone %.2f %%\n", n,
              100.0 * all_chosen / n, 100.0 * all_curated / n);
}

// Through the library's start: the ChemSep compounds are there by name,
// and the store holds an object for each.
TEST(JoinedLibrary, InitialiseLoadsBothDatabases) {
  qnhost::reset();
  Prop32_Initialize();
  EXPECT_EQ(qnhost::find_component("Isopentane").name, "Isopentane");
  EXPECT_GT(lib_vis_for_phase("N-nonane", 300, 1, "liquid"), 0.0);
  EXPECT_EQ(qnhost::property_calls().back().source, "ChemSep");
  EXPECT_TRUE(qnhost::object_exists({"qnprop.pxp", 100, "Isopentane"}));
  Prop32_Terminate();
  qnhost::reset();
}

}  // namespace

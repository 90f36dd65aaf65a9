// Component names as engineers write them: one table of texts and what
// the library finds for each, the same answers through the exports that
// take a component name, and compositions written in those spellings.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/qnobject.h"
#include "host/qnprop.h"
#include "hostlib/property_names.h"
#include "hostlib/qnstore.h"
#include "proplib_support.h"
#include "support/fixture.h"

namespace {

using qnhost::SlotValue;
using stprop_test::kProjectFile;
using stprop_test::kProjectName;
using stprop_test::kUserInstance;

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stprop_test::build_demo_project(QN_SIM_TAMREL);
    Prop32_Initialize();
    // The report's own names.
    const auto own = qnhost::add_object(kProjectFile, QN_CLASS_GENERIC, "_component_synonyms_");
    qnhost::set_slot(own, "Agua", SlotValue::Text("Water"));
    qnhost::set_slot(own, "Methane", SlotValue::Text("Ethane"));  // a library name stays its own
    qnhost::set_slot(own, "Gasoil", SlotValue::Text("No such component"));
  }
  void TearDown() override { qnhost::reset(); }
};

struct NameCase {
  const char* text;
  const char* name;  // "" = no unique match
  const char* how;
  std::vector<std::string> candidates;  // all of them, or (no match) some that must be there
};

const NameCase kNames[] = {
    {"Water", "Water", "name", {}},
    {"Steam", "Steam", "name", {}},
    {"WATER", "Water", "name in any case", {}},
    {"N-butane", "n-Butane", "name", {}},
    {"n-nonane", "N-nonane", "name in any case", {}},
    {"Isopentane", "Isopentane", "name", {}},
    {"iC5", "Isopentane", "synonym", {}},
    {"Xylene", "", "ambiguous", {"M-xylene", "P-xylene", "o-Xylene"}},
    {"C2H6O", "", "ambiguous", {"Dimethyl ether", "Ethanol"}},
    {"  n-hexane ", "n-Hexane", "name in any case", {}},
    {"n butane", "n-Butane", "name spelt apart", {}},
    {"ACETIC-ACID", "Acetic acid", "name spelt apart", {}},
    {"74-82-8", "Methane", "CAS number", {}},
    {"Agua", "Water", "report synonym", {}},
    {"Methane", "Methane", "name", {}},
    {"nC4", "n-Butane", "synonym", {}},
    {"iC4", "Isobutane", "synonym", {}},
    {"i-Butane", "Isobutane", "synonym", {}},
    {"2-Methylpropane", "Isobutane", "synonym", {}},
    {"iButano", "Isobutane", "synonym", {}},
    {"CO2", "Carbon dioxide", "formula", {}},
    {"H2S", "Hydrogen sulfide", "formula", {}},
    {"N2", "Nitrogen", "formula", {}},
    {"H2O", "Water", "formula", {}},
    {"NH3", "Ammonia", "formula", {}},
    {"SO2", "Sulfur dioxide", "formula", {}},
    {"C4H10", "", "ambiguous", {"Isobutane", "n-Butane"}},
    {"Gasoil", "", "", {}},
    {"Unobtainium", "", "", {}},
    {"Tolune", "", "", {"Toluene"}},
    {"Methanl", "", "", {"Methanol"}},
    {"", "", "", {}},
    {"_paraffin_", "", "", {}},
    {"_comp_map_", "", "", {}},
};

TEST_F(NamesTest, FindsComponentsAsTheyAreWritten) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    const qnhost::ComponentMatch m = qnhost::find_component(c.text);
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.how, c.how);
    if (*c.name || std::string(c.how) == "ambiguous") {
      EXPECT_EQ(m.candidates, c.candidates);
    } else {
      for (const std::string& want : c.candidates)
        EXPECT_NE(std::find(m.candidates.begin(), m.candidates.end(), want), m.candidates.end())
            << want;
    }
    // The exports that take a name answer by the same lookup.
    const bool known = *c.name != '\0';
    EXPECT_EQ(lib_comp_is_qnd_fluid(c.text) != 0, known);
    EXPECT_EQ(lib_comp_is_qnd_map(c.text) != 0, known);
    if (known) {
      EXPECT_DOUBLE_EQ(lib_cp_for_phase(c.text, 300, 1, "gas"),
                       lib_cp_for_phase(c.name, 300, 1, "gas"));
    } else {
      EXPECT_LT(lib_cp_for_phase(c.text, 300, 1, "gas"), 0.0);
    }
  }
  EXPECT_EQ(lib_comp_is_qnd_fluid(nullptr), 0);
  EXPECT_EQ(qnhost::find_component("nC4").name, "n-Butane");
}

// The library keeps what its own data answer for a text, but a report's
// own names are the store's: a synonym added, changed or removed between
// calls counts from the next call, by name and in a stream's composition.
TEST_F(NamesTest, ReportSynonymsChangedBetweenCallsCountAtOnce) {
  const qnhost::ObjectRef own{kProjectFile, QN_CLASS_GENERIC, "_component_synonyms_"};
  const auto comp = qnhost::add_object(kProjectFile, QN_CLASS_GENERIC, "oil comp");
  qnhost::set_slot(comp, "fraction basis", SlotValue::Text("mole"));
  qnhost::set_slot(comp, "Aceite", SlotValue::Number(1.0));
  qnhost::set_slot(qnhost::add_object(kProjectFile, 3005, "oil"), "composition object",
                   SlotValue::Text("oil comp"));
  CqnProject project(kUserInstance, kProjectFile, kProjectName, 0, nullptr, nullptr, 0);
  std::unique_ptr<CqnStream> stream(new CqnStream("oil", 3005, &project, 0));
  const double decane = lib_cp_for_phase("n-Decane", 300, 1, "liquid");
  const double hexane = lib_cp_for_phase("n-Hexane", 300, 1, "liquid");
  ASSERT_GT(decane, 0.0);
  auto expect = [&](double want) {
    for (int repeat = 0; repeat < 2; ++repeat) {
      EXPECT_EQ(lib_comp_is_qnd_fluid("Aceite") != 0, want > 0.0);
      EXPECT_EQ(lib_cp_for_phase("Aceite", 300, 1, "liquid"), want);
      EXPECT_EQ(lib_cp_for_stream(stream.get(), 300, 1, "liquid"), want);
    }
  };
  expect(-1.0);
  qnhost::set_slot(own, "Aceite", SlotValue::Text("n-Decane"));
  expect(decane);
  qnhost::set_slot(own, "Aceite", SlotValue::Text("nhexane"));
  expect(hexane);
  qnhost::erase_slot(own, "Aceite");
  expect(-1.0);
  qnhost::set_slot(own, "Aceite", SlotValue::Text("n-Decane"));
  expect(decane);
  qnhost::remove_object(own);
  expect(-1.0);
  EXPECT_EQ(lib_comp_is_qnd_fluid("Agua"), 0);
}

// However many names a report writes, each gets the answer of the name
// levels (the texts kept are bounded and dropped now and then).
TEST_F(NamesTest, ManyDifferentNamesKeepTheirAnswers) {
  for (int i = 0; i < 40000; ++i) {
    const std::string unknown = "Component " + std::to_string(i);
    ASSERT_EQ(lib_comp_is_qnd_fluid(unknown.c_str()), 0) << unknown;
    if (i % 997 == 0) {
      for (const NameCase& c : kNames)
        ASSERT_EQ(lib_comp_is_qnd_fluid(c.text) != 0, *c.name != '\0') << c.text;
    }
  }
}

TEST(Formulas, AreComparedInHillOrder) {
  const struct {
    const char* text;
    const char* hill;
  } cases[] = {
      {"OCO", "CO2"},
      {"CO2", "CO2"},
      {"HOH", "H2O"},
      {"NH3", "H3N"},
      {"(CH3)2CHCH3", "C4H10"},
      {"CH3COOH", "C2H4O2"},
      {"Cl2", "Cl2"},
      {"CCl4", "CCl4"},
      {"Water", ""},
      {"nC4", ""},
      {"C(H", ""},
      {"Xx2", ""},
      {"C0", ""},
      {"", ""},
      {"(N2)0.781 (O2)0.209", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(qnhost::prop::hill_formula(c.text), c.hill) << c.text;
}

// A composition written in an engineer's spellings is estimated as the
// components they name; two spellings of one component add up.
TEST_F(NamesTest, CompositionsUseTheSameNames) {
  auto estimate = [](const std::string& name,
                     const std::vector<std::pair<std::string, double>>& f) {
    const auto comp = qnhost::add_object(kProjectFile, QN_CLASS_GENERIC, name + " comp");
    qnhost::set_slot(comp, "fraction basis", SlotValue::Text("mass"));
    for (const auto& [component, x] : f) qnhost::set_slot(comp, component, SlotValue::Number(x));
    const auto s = qnhost::add_object(kProjectFile, 3005, name);
    qnhost::set_slot(s, "composition object", SlotValue::Text(name + " comp"));
    CqnProject project(kUserInstance, kProjectFile, kProjectName, 0, nullptr, nullptr, 0);
    std::unique_ptr<CqnStream> stream(new CqnStream(name.c_str(), 3005, &project, 0));
    return lib_vis_for_stream(stream.get(), 300, 1, "liquid");
  };
  const double library = estimate("A", {{"n-Hexane", 0.8}, {"n-Decane", 0.2}});
  ASSERT_GT(library, 0.0);
  EXPECT_NEAR(estimate("B", {{"N-HEXANE", 0.8}, {"N-decane", 0.2}}), library, 1e-12 * library);
  EXPECT_NEAR(estimate("C", {{"nC6", 0.5}, {"n-Hexane", 0.3}, {"124-18-5", 0.2}}), library,
              1e-12 * library);
  const double decane = lib_vis_for_phase("n-Decane", 300, 1, "liquid");
  EXPECT_LT(library, decane);
}

}  // namespace

// Composition objects: fractions, the names they are stored under, the
// location lists, the refusals, the vokel utility step and the
// value-object variant; and, over generated streams, fractions that sum to
// one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "components/property_file.h"
#include "core/vocabulary.h"
#include "host/qnunits.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

using stprop_test::list;
using stprop_test::num;
using stprop_test::text;
namespace slot = stprop::slot;

using Fractions = std::map<std::string, double>;
using Strings = std::vector<std::string>;

// The suffix is 26 characters long and is joined to the stream's name.
// RefusesNameBeyond255Characters derives its limits from that length, so a change here moves them
// too.
constexpr const char* kCompositionSuffix = " - Composition Temp Object";

// A component slot pair by number: the name (null: no name slot) and the
// flow (absent: no flow slot).
struct Comp {
  const char* name;
  std::optional<double> flow;
};

// The defaults describe a stream that can be built as it stands: 100 KG/H in total, flows in KG/H,
// remainder to Water. Test cases initialise the fields by position, so reordering them would
// silently give strings a new meaning: total units, flow units and primary all have the same type.
struct Stream {
  std::vector<Comp> components;  // by number, from "Component 1"
  // An absent total leaves the slot out, while 0 or a negative number is written as such. The
  // cases test both, because a missing slot can be looked up elsewhere and a written one is the
  // stream's own value.
  std::optional<double> total = 100;
  const char* total_units = "KG/H";
  const char* flow_units = "KG/H";
  const char* primary = "Water";  // null: no slot
};

// The fractions stored in a composition object (every number slot).
Fractions stored_fractions(const qnhost::ObjectRef& object) {
  // The object also holds text, such as the fraction basis. Filtering on the number kind keeps
  // that out, so the size of the map can be compared with the number of expected components.
  Fractions out;
  for (const auto& [name, value] : qnhost::slots(object))
    if (value.kind == qnhost::SlotValue::Kind::Number) out[name] = value.number;
  return out;
}

// Shared steps of the tests: make_stream writes the slots, create runs the build on a freshly
// opened stream, and the results are read from three places, namely the caller's arrays, the
// stream's slots and the composition object.
class CompositionTest : public stprop_test::ModuleTest {
 protected:
  explicit CompositionTest(int sim_type = QN_SIM_QUESNA, int unit_type = 0)
      : ModuleTest(sim_type, unit_type) {}
  void SetUp() override {
    ModuleTest::SetUp();
    // quesna names: one maps to a library component, one to a name the
    // library does not know.
    stprop_test::set_map_entry(stprop::object::kCompMapQuesna, "Q-ETH", "Ethane");
    // Both keys are found in the map, but they end differently: the share of Q-ETH is stored as
    // Ethane, while that of Q-BAD falls to the primary fluid component like any unknown name.
    stprop_test::set_map_entry(stprop::object::kCompMapQuesna, "Q-BAD", "Unobtainium");
  }

  qnhost::ObjectRef make_stream(const std::string& name, const Stream& s,
                                unsigned long class_id = 3005) {
    auto ref = add_stream(name, class_id);
    fill(ref, s);
    return ref;
  }
  // Takes any object, not just a stream, so ValueObjectVariant can put the same data on a generic
  // object. Slots without a value are skipped, not erased: filling an object that already has them
  // leaves the old values in place.
  static void fill(const qnhost::ObjectRef& ref, const Stream& s) {
    for (std::size_t n = 0; n < s.components.size(); ++n) {
      // The index starts at 0 while the slots are numbered from 1, so components[0] goes to
      // Component 1.
      if (s.components[n].name) set(ref, slot::kComponentName_[n], text(s.components[n].name));
      if (s.components[n].flow) set(ref, slot::kComponentFlow_[n], num(*s.components[n].flow));
    }
    // The total carries its own units, but the component flows are written as bare numbers whose
    // unit stands in a separate slot. That is why only the total may need conversion.
    if (s.total) set(ref, slot::kTotalMassFlow, num(*s.total, s.total_units));
    if (s.flow_units) set(ref, slot::kComponentFlowUnits, text(s.flow_units));
    if (s.primary) set(ref, slot::kPrimaryFluidComponent, text(s.primary));
  }
  static qnhost::ObjectRef composition_of(const std::string& name,
                                          const char* file = stprop_test::kProjectFile) {
    // This only puts the reference together and creates nothing, so it can also be used to check
    // that the object does not exist.
    return {file, QN_CLASS_GENERIC, name + kCompositionSuffix};
  }
  int create(const std::string& name, unsigned long class_id = 3005,
             BasisType basis = BASIS_DIRECT) {
    // The caller arrays are not reset here. A second call within one test starts with whatever the
    // first one left in them.
    auto stream = open_stream(name, class_id);
    return st_prop_create_comp(stream.get(), names_, locations_, basis);
  }
  Strings list_of(const qnhost::ObjectRef& ref, const char* slot_name) {
    // A missing slot or one of another kind gives an empty list, so a comparison fails with a
    // readable message instead of reading an empty optional.
    auto v = get(ref, slot_name);
    return v && v->kind == qnhost::SlotValue::Kind::List ? v->list : Strings{};
  }
  // Codes become decimal text because the stream stores them as a list of texts. One expected list
  // can then check both the caller's array and the slot.
  Strings codes() const {
    Strings out;
    for (std::uint32_t code : locations_) out.push_back(std::to_string(code));
    return out;
  }

  CqnString names_[4];
  // No test here expects the code 1, so an entry the call failed to write shows up in the
  // comparison.
  std::uint32_t locations_[4] = {1, 1, 1, 1};
};

void expect_fractions(const Fractions& actual, const Fractions& expected) {
  // Comparing sizes first catches names that were stored but not expected, which the loop below
  // would never look at.
  EXPECT_EQ(actual.size(), expected.size());
  for (const auto& [name, fraction] : expected) {
    auto it = actual.find(name);
    // The assertion leaves only this helper, before the missing entry is read. The calling test
    // goes on with its next check.
    ASSERT_NE(it, actual.end()) << name;
    EXPECT_NEAR(it->second, fraction, 1e-9) << name;
  }
}

// One row of the build table. When fractions is empty the test takes its refusal branch and never
// reads names; otherwise names must have four entries, since the test indexes all of them.
struct BuildCase {
  const char* what;
  Stream stream;
  int result;
  Fractions fractions;  // empty: no composition object
  Strings codes;        // the caller's location entries afterwards
  // A single blank marks a position with no stored name. The same position in the caller's array
  // is expected to be an empty string.
  Strings names;        // "__COMP_LOC_NAME_DATA__"
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// struct. Failures then show the description instead of the raw bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.what; }

class CompositionBuildTest : public CompositionTest,
                             public ::testing::WithParamInterface<BuildCase> {};

TEST_P(CompositionBuildTest, StoresFractionsAndLocationLists) {
  const BuildCase& c = GetParam();
  auto stream = make_stream("S", c.stream);
  EXPECT_EQ(create("S"), c.result);
  // The codes are checked before the branch because the caller gets them on a refusal as well: at
  // 40 percent the result is 0, yet the first entry is 2001.
  EXPECT_EQ(codes(), c.codes);
  auto object = composition_of("S");
  if (c.fractions.empty()) {
    // A refused build must leave no trace: neither the object nor any of the three slots that
    // would point to it or describe it.
    EXPECT_FALSE(qnhost::object_exists(object));
    EXPECT_FALSE(get(stream, slot::kCompositionObject).has_value());
    EXPECT_FALSE(get(stream, slot::kCompLocData).has_value());
    EXPECT_FALSE(get(stream, slot::kCompLocNameData).has_value());
    return;
  }
  EXPECT_EQ(get(stream, slot::kCompositionObject)->text, object.name);
  expect_fractions(stored_fractions(object), c.fractions);
  // The list on the stream must equal what the caller received, since a later validity check reads
  // it back in place of the components.
  EXPECT_EQ(list_of(stream, slot::kCompLocData), c.codes);
  EXPECT_EQ(list_of(stream, slot::kCompLocNameData), c.names);
  for (int n = 0; n < 4; ++n) {
    // The stored list writes a blank for a position without a name, while the array filled by the
    // build holds an empty string, so the expected value is translated.
    const std::string expected = c.names[n] == " " ? "" : c.names[n];
    EXPECT_EQ(std::string(names_[n].Text()), expected) << "name entry " << n + 1;
  }
}

// In the build cases 2001 stands where a component name was read from the stream, and 2004 where
// none was found. The code does not say that a share was stored: an unknown name without a primary
// still gives 2001.
const Strings kThreeFound{"2001", "2001", "2001", "2004"};
// One character over the limit of 127. The table keeps only the c_str() pointer, so the string
// must outlive the tests and be defined before the table in this file.
const std::string kLongComponent(128, 'c');

// Each share is flow divided by total, and what is left goes to the primary. With Methane 50, ZZ1
// 20 and ZZ2 20 of 100, the unknown names bring 0.2 each and the remainder 0.1, so Water gets 0.5.
// With Methane as primary, 0.5 plus the remainder 0.05 gives 0.55. Four components at 40, 30, 10
// and 10 leave 0.1 that is stored nowhere, and the result is still 1. For 19.995 the remainder is
// 0.00005, below the limit. A share of 0.6 is enough to build, 0.4 is not.
const BuildCase kBuildCases[] = {
    {"three known fluids and the remainder",
     {{{"Methane", 50}, {"Ethane", 30}, {"Propane", 15}}},
     1,
     {{"Methane", 0.5}, {"Ethane", 0.3}, {"Propane", 0.15}, {"Water", 0.05}},
     kThreeFound,
     {"Methane", "Ethane", "Propane", " "}},
    {"the primary fluid component is a component",
     {{{"Methane", 50}, {"Ethane", 30}, {"Propane", 15}}, 100, "KG/H", "KG/H", "Methane"},
     1,
     {{"Methane", 0.55}, {"Ethane", 0.3}, {"Propane", 0.15}},
     kThreeFound,
     {"Methane", "Ethane", "Propane", " "}},
    {"four components: no slot for the remainder",
     {{{"Methane", 40}, {"Ethane", 30}, {"Propane", 10}, {"n-Butane", 10}}},
     1,
     {{"Methane", 0.4}, {"Ethane", 0.3}, {"Propane", 0.1}, {"n-Butane", 0.1}},
     {"2001", "2001", "2001", "2001"},
     {"Methane", "Ethane", "Propane", "n-Butane"}},
    {"a remainder below 0.0001 is not stored",
     {{{"Methane", 50}, {"Ethane", 30}, {"Propane", 19.995}}},
     1,
     {{"Methane", 0.5}, {"Ethane", 0.3}, {"Propane", 0.19995}},
     kThreeFound,
     {"Methane", "Ethane", "Propane", " "}},
    {"a flow above the total counts as the whole",
     {{{"Methane", 150}}},
     1,
     {{"Methane", 1.0}},
     {"2001", "2004", "2004", "2004"},
     {"Methane", " ", " ", " "}},
    {"a negative flow counts as none",
     {{{"Methane", 80}, {"Ethane", -10}}},
     1,
     {{"Methane", 0.8}, {"Ethane", 0.0}, {"Water", 0.2}},
     {"2001", "2001", "2004", "2004"},
     {"Methane", "Ethane", " ", " "}},
    {"40 percent is too little", {{{"Methane", 40}}}, 0, {}, {"2001", "2004", "2004", "2004"}, {}},
    {"unknown names go to the primary and add up",
     {{{"Methane", 50}, {"ZZ1", 20}, {"ZZ2", 20}}},
     1,
     {{"Methane", 0.5}, {"Water", 0.5}},
     kThreeFound,
     {"Methane", "Water", "Water", " "}},
    {"a mapped name, and a map target the library does not know",
     {{{"Q-ETH", 30}, {"Q-BAD", 20}, {"Methane", 40}}},
     1,
     {{"Ethane", 0.3}, {"Water", 0.3}, {"Methane", 0.4}},
     kThreeFound,
     {"Ethane", "Water", "Methane", " "}},
    {"shares landing on one name add up",
     {{{"Q-ETH", 30}, {"Ethane", 20}, {"Methane", 40}}},
     1,
     {{"Ethane", 0.5}, {"Methane", 0.4}, {"Water", 0.1}},
     kThreeFound,
     {"Ethane", "Ethane", "Methane", " "}},
    {"an unknown name before the primary itself",
     {{{"ZZ1", 20}, {"Water", 30}, {"Methane", 50}}},
     1,
     {{"Water", 0.5}, {"Methane", 0.5}},
     kThreeFound,
     {"Water", "Water", "Methane", " "}},
    {"components 1 and 3: position 2 stores nothing, component 3 is unused",
     {{{"Methane", 50}, {nullptr, 10}, {"Propane", 40}}},
     1,
     {{"Methane", 0.5}, {"Water", 0.4}},
     {"2001", "2004", "2001", "2004"},
     {"Methane", " ", " ", " "}},
    {"a total in LB/H is converted to the flow units",
     {{{"Methane", 50}, {"Ethane", 30}, {"Propane", 15}}, 100 / 0.45359237, "LB/H"},
     1,
     {{"Methane", 0.5}, {"Ethane", 0.3}, {"Propane", 0.15}, {"Water", 0.05}},
     kThreeFound,
     {"Methane", "Ethane", "Propane", " "}},
    {"a primary with a trailing line feed",
     {{{"Methane", 60}}, 100, "KG/H", "KG/H", "Water\n"},
     1,
     {{"Methane", 0.6}, {"Water", 0.4}},
     {"2001", "2004", "2004", "2004"},
     {"Methane", " ", " ", " "}},
    {"no primary: the object is built, the result is 0",
     {{{"Methane", 60}, {"ZZ1", 20}}, 100, "KG/H", "KG/H", nullptr},
     0,
     {{"Methane", 0.6}},
     {"2001", "2001", "2004", "2004"},
     {"Methane", " ", " ", " "}},
    {"no component", {}, 0, {}, {"2004", "2004", "2004", "2004"}, {}},
    {"a component name beyond 127 characters is not found",
     {{{"Methane", 60}, {kLongComponent.c_str(), 40}}},
     1,
     {{"Methane", 0.6}, {"Water", 0.4}},
     {"2001", "2004", "2004", "2004"},
     {"Methane", " ", " ", " "}},
    {"no total", {{{"Methane", 60}}, std::nullopt}, 0, {}, {"2001", "2004", "2004", "2004"}, {}},
    {"zero total", {{{"Methane", 60}}, 0.0}, 0, {}, {"2001", "2004", "2004", "2004"}, {}},
    {"negative total", {{{"Methane", 60}}, -5.0}, 0, {}, {"2001", "2004", "2004", "2004"}, {}},
};

// A parameterised test runs only once it is instantiated. Each row becomes a separate test
// numbered by its place in the table, so inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, CompositionBuildTest, ::testing::ValuesIn(kBuildCases));

TEST_F(CompositionTest, FractionBasisFollowsFlowUnits) {
  struct Case {
    const char* flow_units;
    const char* basis;
  };
  for (const Case& c : {Case{"KG/H", "mass"}, Case{"KMOL/H", "mole"}, Case{"LBMOL/H", "mole"}}) {
    // Total and flows share one unit, so no case asks for a conversion between mass and mole. The
    // name S is used again each time, so a basis of mass left over from the first round would fail
    // the second.
    make_stream("S", {{{"Methane", 60}}, 100, c.flow_units, c.flow_units});
    EXPECT_EQ(create("S"), 1) << c.flow_units;
    EXPECT_EQ(get(composition_of("S"), slot::kFractionBasis)->text, c.basis) << c.flow_units;
  }
}

TEST_F(CompositionTest, RebuildStartsFromAnEmptyObject) {
  // Water receives 0.3 for ZZ1 and 0.2 as remainder. If the second build added to the old object,
  // Water would reach 1.0 instead of 0.5.
  make_stream("S", {{{"Methane", 50}, {"ZZ1", 30}}});
  ASSERT_EQ(create("S"), 1);
  set(composition_of("S"), "Stale", num(0.25));
  // The stale number has to go as well: had it survived, the map would hold three entries where
  // two are expected.
  ASSERT_EQ(create("S"), 1);
  expect_fractions(stored_fractions(composition_of("S")), {{"Methane", 0.5}, {"Water", 0.5}});
}

TEST_F(CompositionTest, RefusesWithoutWritingAnything) {
  make_stream("S", {{{"Methane", 60}}, 100, "KG/H", nullptr});  // no flow units
  // Counting starts after the stream has been filled, so the checks below see just what the call
  // itself does.
  qnhost::reset_counters();
  EXPECT_EQ(create("S"), 0);
  EXPECT_EQ(qnhost::counters().writes(), 0u);
  EXPECT_EQ(qnhost::counters().create_object, 0u);

  CqnString names[4];
  std::uint32_t locations[4] = {};
  EXPECT_EQ(st_prop_create_comp(nullptr, names, locations, BASIS_DIRECT), 0);
  auto missing = open_stream("missing");
  // The output arrays are left out here, which the declaration allows. The result must be 0 for a
  // stream that was never added.
  EXPECT_EQ(st_prop_create_comp(missing.get()), 0);
}

TEST_F(CompositionTest, RefusesNameBeyond255Characters) {
  struct Case {
    std::size_t name_length;
    int result;
  };
  // With a suffix of 26 characters, a stream name of 229 gives exactly 255 and is accepted, while
  // 230 gives 256 and is refused.
  const std::size_t suffix = std::string(kCompositionSuffix).size();
  for (const Case& c : {Case{255 - suffix, 1}, Case{256 - suffix, 0}}) {
    const std::string name(c.name_length, 'S');
    auto stream = make_stream(name, {{{"Methane", 60}}});
    EXPECT_EQ(create(name), c.result) << c.name_length;
    // Both the slot and the object are checked, so a refusal that had already written one of them
    // would be noticed.
    EXPECT_EQ(get(stream, slot::kCompositionObject).has_value(), c.result == 1);
    EXPECT_EQ(qnhost::object_exists(composition_of(name)), c.result == 1);
  }
}

TEST_F(CompositionTest, OpensUnitsLibraryOnlyToConvertTheTotal) {
  struct Case {
    const char* total_units;
    bool open_before;
    std::uint64_t opens;
    std::uint64_t closes;
  };
  // Equal units need no library. A total in LB/H against flows in KG/H opens and closes it once,
  // unless the caller already has it open; then the call must neither open nor close it. In the
  // LB/H rows 100 LB/H is about 45.36 KG/H, so the flow of 60 counts as the whole and the build
  // still succeeds.
  const Case cases[] = {{"KG/H", false, 0, 0}, {"LB/H", false, 1, 1}, {"LB/H", true, 0, 0}};
  for (const Case& c : cases) {
    make_stream("S", {{{"Methane", 60}}, 100, c.total_units});
    // The library is opened before the counters are reset, so the test's own opening is not
    // counted.
    if (c.open_before) units_open();
    qnhost::reset_counters();
    EXPECT_EQ(create("S"), 1);
    EXPECT_EQ(qnhost::counters().units_opens, c.opens) << c.total_units;
    EXPECT_EQ(qnhost::counters().units_closes, c.closes) << c.total_units;
    // The call must leave the library in the state it found, whether that was open or closed.
    EXPECT_EQ(units_is_open() != 0, c.open_before);
    // Balances the opening made by the test, so that the next row or test starts with the library
    // closed.
    if (c.open_before) units_close();
  }
}

TEST_F(CompositionTest, ComponentsThroughSimulatorCaseObjectAndBaseStreams) {
  struct Case {
    BasisType basis;
    Strings codes;
  };
  // Component 1 is named on the stream, 2 on the simulator-case object and 3 on the base stream.
  // The basis changes only the code of the third, 2001 or 2003; the fractions are the same either
  // way.
  const Case cases[] = {{BASIS_DIRECT, {"2001", "2000", "2001", "2004"}},
                        {BASIS_AT_REFERENCE, {"2001", "2000", "2003", "2004"}}};
  for (const Case& c : cases) {
    // Null names leave slots 2 and 3 out, which sends the lookup on to the other objects. All the
    // flows stay on the stream itself.
    auto stream = make_stream("S", {{{"Methane", 50}, {nullptr, 30}, {nullptr, 15}}});
    set(stream, slot::kBaseStream, text("$B"));
    set(stream, slot::kType, text("B"));
    set(add_sim_object("S", 705), slot::kComponentName_[1], text("Ethane"));
    set(add_stream("B", 3005), slot::kComponentName_[2], text("Propane"));
    EXPECT_EQ(create("S", 3005, c.basis), 1);
    EXPECT_EQ(codes(), c.codes);
    EXPECT_EQ(list_of(stream, slot::kCompLocData), c.codes);
    expect_fractions(stored_fractions(composition_of("S")),
                     {{"Methane", 0.5}, {"Ethane", 0.3}, {"Propane", 0.15}, {"Water", 0.05}});
  }
}

TEST_F(CompositionTest, ValueObjectVariant) {
  auto object = add_generic("V");
  // The object has no primary of its own, so Water must come from the stream of the same name. ZZ1
  // brings 0.2 and the remainder 0.3, which makes 0.5.
  fill(object, {{{"Methane", 50}, {"ZZ1", 20}}, 100, "KG/H", "KG/H", nullptr});
  auto stream = add_stream("V", 3005);
  set(stream, slot::kPrimaryFluidComponent, text("Water"));
  auto handle = open_generic("V");
  EXPECT_EQ(st_prop_create_comp(handle.get(), names_, locations_), 1);
  // Names read from the value object itself give 2000 here, where the stream variant reports 2001
  // for its own slots.
  EXPECT_EQ(codes(), (Strings{"2000", "2000", "2004", "2004"}));
  EXPECT_EQ(get(object, slot::kCompositionObject)->text, "V - Composition Temp Object");
  expect_fractions(stored_fractions(composition_of("V")), {{"Methane", 0.5}, {"Water", 0.5}});
  // The lists go to the stream of the same name, while the reference to the composition object
  // stays on the value object.
  EXPECT_EQ(list_of(stream, slot::kCompLocData), (Strings{"2000", "2000", "2004", "2004"}));
  // Unused positions are empty texts in this variant's list, not the single blanks that the stream
  // variant writes.
  EXPECT_EQ(list_of(stream, slot::kCompLocNameData), (Strings{"Methane", "Water", "", ""}));
  EXPECT_FALSE(get(object, slot::kCompLocData).has_value());

  // Without its stream the object is still built, but the result is 0.
  qnhost::remove_object(stream);
  // The stream supplied the primary and received the lists, so its removal turns the result to 0.
  EXPECT_EQ(st_prop_create_comp(handle.get(), names_, locations_), 0);
  EXPECT_TRUE(qnhost::object_exists(composition_of("V")));
}

// The vokel utility step: a utility stream takes its total mass flow and
// duty from its simulator-case object, in the project's units.
struct UtilityCase {
  const char* what;
  int unit_type;
  unsigned long class_id;
  const char* utility_id;  // null: no slot
  // When false, the four expected values after it are not read.
  bool copied;
  const char* mass_units;
  double mass;
  const char* duty_units;
  double duty;
};

void PrintTo(const UtilityCase& c, std::ostream* os) { *os << c.what; }

class UtilityStepTest : public CompositionTest, public ::testing::WithParamInterface<UtilityCase> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam can be used here.
  // The unit type has to be known this early because the base class takes it in its constructor.
  UtilityStepTest() : CompositionTest(QN_SIM_VOKEL, GetParam().unit_type) {}
};

TEST_P(UtilityStepTest, CopiesTotalAndDuty) {
  const UtilityCase& c = GetParam();
  // 40 percent: no composition object, the step still runs.
  auto stream = make_stream("U", {{{"Methane", 40}}, 100, "KG/H"}, c.class_id);
  // A 3205 stream is paired with class 905, the others with 705. The 3105 row therefore also has a
  // 705 object of the same name, and the step must not use it.
  auto sim_object = add_sim_object("U", c.class_id == 3205 ? 905 : 705);
  if (c.utility_id) set(sim_object, slot::kUtilityId, text(c.utility_id));
  set(sim_object, slot::kTotalMassFlow, num(100, "KG/H"));
  set(sim_object, slot::kDutySim, num(3600, "KJ/H"));
  // The result reports on the composition alone: it is 0 because 40 percent is too little, even in
  // the rows where total and duty are copied.
  EXPECT_EQ(create("U", c.class_id), 0);
  if (!c.copied) {
    // The rows without a copy all use US units, where a copy would have turned the total into
    // about 220.46 LB/H. An unchanged 100 therefore shows that the step did not run.
    EXPECT_DOUBLE_EQ(number(stream, slot::kTotalMassFlow), 100);
    EXPECT_FALSE(get(stream, slot::kDuty).has_value());
    return;
  }
  // The tolerance is relative, one part in a million, because the expected values differ in size.
  EXPECT_NEAR(number(stream, slot::kTotalMassFlow), c.mass, 1e-6 * c.mass);
  EXPECT_EQ(units(stream, slot::kTotalMassFlow), c.mass_units);
  EXPECT_NEAR(number(stream, slot::kDuty), c.duty, 1e-6 * c.duty);
  EXPECT_EQ(units(stream, slot::kDuty), c.duty_units);
}

// In US units 100 KG/H becomes about 220.46 LB/H and 3600 KJ/H about 3412.14 BTU/H. In the metric
// row the total is 100 before and after, so the duty is what proves the copy.
const UtilityCase kUtilityCases[] = {
    {"US units", 0, 3005, "U1", true, "LB/H", 100 / 0.45359237, "BTU/H", 3600 / 1.05505585262},
    {"metric units", 1, 3205, "U1", true, "KG/H", 100, "KJ/H", 3600},
    {"not a utility", 0, 3005, nullptr, false, "", 0, "", 0},
    {"empty utility id", 0, 3005, "", false, "", 0, "", 0},
    {"3105 has no simulator-case object", 0, 3105, "U1", false, "", 0, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, UtilityStepTest, ::testing::ValuesIn(kUtilityCases));

class VokelCompositionTest : public CompositionTest {
 protected:
  // The unit type stays at its default of 0, which is why the test below expects the copied total
  // in LB/H.
  VokelCompositionTest() : CompositionTest(QN_SIM_VOKEL) {}
};

// (A total missing on the stream would be inherited from the simulator-case
// object, which carries the utility's total here; zero and negative totals
// are the stream's own.)
TEST_F(VokelCompositionTest, StepRunsWhenTotalIsZeroOrNegative) {
  for (std::optional<double> total : {std::optional<double>(0.0), std::optional<double>(-5.0)}) {
    auto stream = make_stream("U", {{{"Methane", 60}}, total});
    auto sim_object = add_sim_object("U", 705);
    set(sim_object, slot::kUtilityId, text("U1"));
    set(sim_object, slot::kTotalMassFlow, num(100, "KG/H"));
    EXPECT_EQ(create("U"), 0);
    EXPECT_FALSE(qnhost::object_exists(composition_of("U")));
    // The component name is looked up even though the total is unusable, so the first code is 2001
    // although nothing was built.
    EXPECT_EQ(codes(), (Strings{"2001", "2004", "2004", "2004"}));
    EXPECT_NEAR(number(stream, slot::kTotalMassFlow), 100 / 0.45359237, 1e-6);
  }
}

TEST_F(CompositionTest, NoUtilityStepOutsideVokel) {
  auto stream = make_stream("U", {{{"Methane", 40}}});
  auto sim_object = add_sim_object("U", 705);
  set(sim_object, slot::kUtilityId, text("U1"));
  set(sim_object, slot::kDutySim, num(3600, "KJ/H"));
  // The result is ignored on purpose: the check is that a simulator-case object with a utility id
  // and a duty has no effect under the default simulator type.
  create("U");
  EXPECT_FALSE(get(stream, slot::kDuty).has_value());
}

// Over generated streams whose named components' flows add up to the total
// (each at most the total) with a known primary fluid component: the
// fractions stored sum to one and each lies in [0, 1].
TEST_F(CompositionTest, GeneratedFractionsSumToOne) {
  // The pool mixes library names, a mapped name, a map entry with an unknown target and names
  // found nowhere. Names may be drawn twice, so shares that add up under one name are covered too.
  const char* const pool[] = {"Methane", "Ethane", "Propane", "Water", "Benzene",
                              "Q-ETH",   "Q-BAD",  "ZZ1",     "ZZ2"};
  // All three are known to the library, as the sum requires: without a usable primary the shares
  // of unknown names would be lost. Nitrogen is not in the pool, so it can appear only as the
  // primary.
  const char* const primaries[] = {"Water", "Methane", "Nitrogen"};
  // The fixed seed makes a failure repeatable with the same standard library; the distributions
  // may give other values with another one.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> count(1, 4);
  std::uniform_int_distribution<int> pick(0, std::size(pool) - 1);
  std::uniform_int_distribution<int> pick_primary(0, std::size(primaries) - 1);
  // The lower bound keeps every weight positive, so the sum used as divisor below cannot be zero.
  std::uniform_real_distribution<double> weight(0.01, 1.0);
  std::uniform_real_distribution<double> magnitude(1.0, 1e5);
  for (int i = 0; i < 300; ++i) {
    std::string name = "G";
    name += std::to_string(i);
    const int k = count(rng);
    const double total = magnitude(rng);
    std::vector<double> weights(k);
    for (double& w : weights) w = weight(rng);
    double weight_sum = 0;
    for (double w : weights) weight_sum += w;
    Stream s;
    s.total = total;
    s.primary = primaries[pick_primary(rng)];
    const bool in_pounds = i % 3 == 0;
    if (in_pounds) {
      // Only the total changes units, the flows remain in KG/H. Converted back it equals the sum
      // of the flows again, apart from rounding.
      s.total = total / 0.45359237;
      s.total_units = "LB/H";
    }
    // Scales the weights so that the flows add up to the total: weights 0.5 and 0.3 with a total
    // of 800 give 500 and 300. This matters most with four components, where a remainder would not
    // be stored.
    for (int n = 0; n < k; ++n)
      s.components.push_back({pool[pick(rng)], total * weights[n] / weight_sum});
    make_stream(name, s);
    // Each round uses its own stream name, so no composition object is shared and the name in a
    // message identifies the failing stream.
    ASSERT_EQ(create(name), 1) << name;
    Fractions fractions = stored_fractions(composition_of(name));
    double sum = 0;
    for (const auto& [component, fraction] : fractions) {
      EXPECT_GE(fraction, 0.0) << name << " " << component;
      EXPECT_LE(fraction, 1.0) << name << " " << component;
      sum += fraction;
    }
    EXPECT_NEAR(sum, 1.0, 1e-9) << name;
  }
}

}  // namespace

// Component information import: ranking the component flow object's flows
// into "Component 1".."Component 4", the vokel import from mass fractions,
// and the dalvor and morkin imports that leave molar flows alone.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "components/comp_internal.h"
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

using stprop_test::list;
using stprop_test::num;
using stprop_test::text;
namespace slot = stprop::slot;

// Sets up a simulator-case object that points by name to a separate flow object, runs an import on
// it and reads back the ranked name and flow slots. The first fixture writes the flow object
// directly, which tests the ranking and the imports that read it. The derived fixture supplies
// names, mass fractions and a total instead, so the import has to build the flow object before
// ranking it. Ranks that are not reached keep their old contents, which is why loops over several
// cases erase them between passes.
constexpr const char* kFlows = "S flows";

// A written component: its name and flow, or absent.
struct Ranked {
  // The position in the expected list gives the rank: entry 0 belongs to "Component 1".
  const char* name;
  double flow;
};

// Holds one simulator-case object of class 705 for the whole test, while imports work on a handle
// opened for the call.
class CompInfoTest : public stprop_test::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    sim_ = add_sim_object("S", 705);
  }
  // A simulator-case object whose component flow object holds these slots.
  void flows(const std::vector<std::pair<const char*, qnhost::SlotValue>>& slots,
             const char* units = "KG/H") {
    set(sim_, slot::kComponentFlowRates, text(kFlows));
    set(sim_, slot::kComponentFlowUnits, text(units));
    // Must run before the loop that fills the slots, and it keeps the reference so a test can
    // later remove or change the object. The simulator-case object knows it by name only.
    flow_object_ = add_generic(kFlows, stprop_test::kSimCaseFile);
    for (const auto& [name, value] : slots) set(flow_object_, name, value);
  }
  // Checks all four ranks, not just the expected ones, so a component written beyond the list
  // fails the test. The units are compared too, since a ranked flow carries them with its number.
  void expect_ranks(const std::vector<Ranked>& expected, const char* units = "KG/H") {
    for (int rank = 0; rank < 4; ++rank) {
      auto name = get(sim_, slot::kComponentName_[rank]);
      auto flow = get(sim_, slot::kComponentFlow_[rank]);
      // Past the end of the expected list, neither slot may exist; one of the two left behind
      // would also be an error.
      if (rank >= static_cast<int>(expected.size())) {
        EXPECT_FALSE(name.has_value()) << "rank " << rank + 1;
        EXPECT_FALSE(flow.has_value()) << "rank " << rank + 1;
        continue;
      }
      // Leaves this helper before an empty optional is dereferenced; the calling test goes on.
      ASSERT_TRUE(name && flow) << "rank " << rank + 1;
      EXPECT_EQ(name->text, expected[rank].name);
      EXPECT_DOUBLE_EQ(flow->number, expected[rank].flow);
      EXPECT_EQ(flow->text, units);
    }
  }
  // Returns the writer's own result, which the tests expect to be 1 after ranks were written and 0
  // when an input is missing.
  int write_slots() {
    auto object = open_sim_object("S", 705);
    return stprop::st_prop_write_comp_slots(object.get());
  }

  qnhost::ObjectRef sim_;
  // Set by flows(); until then it refers to no object made by this fixture.
  qnhost::ObjectRef flow_object_;
};

// Ranking is by size, not by slot order. In "six flows" the values 5, 1, 9, 0, 3, 7 give 9, 7, 5,
// 3: the 1 is fifth and drops out, and the 0 would not count anyway. In the zero case C still
// ranks although it comes after B, because the walk runs over sorted flows.
TEST_F(CompInfoTest, RanksLargestPositiveFlows) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, qnhost::SlotValue>> slots;
    std::vector<Ranked> expected;
  };
  const Case cases[] = {
      {"six flows",
       {{"A", num(5)}, {"B", num(1)}, {"C", num(9)}, {"D", num(0)}, {"E", num(3)}, {"F", num(7)}},
       {{"C", 9}, {"F", 7}, {"A", 5}, {"E", 3}}},
      {"a zero flow ends the walk",
       {{"A", num(5)}, {"B", num(0)}, {"C", num(2)}},
       {{"A", 5}, {"C", 2}}},
      {"a negative flow ends the walk", {{"A", num(-4)}, {"B", num(6)}}, {{"B", 6}}},
      {"a text that looks like a number ranks after every flow",
       {{"A", num(9)}, {"B", text("8")}, {"C", num(7)}, {"D", num(5)}, {"E", num(3)}},
       {{"A", 9}, {"C", 7}, {"D", 5}, {"E", 3}}},
      {"a flow that is no number never ranks",
       {{"A", text("lots")}, {"B", num(4)}, {"C", num(1)}},
       {{"B", 4}, {"C", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, components of the previous case would stay in the flow object and be ranked
    // along with the new ones.
    qnhost::remove_object(flow_object_);
    // The writer does not clear ranks it doesn't reach, so the four names from "six flows" would
    // otherwise make the next case, which fills two, fail.
    for (const char* rank : slot::kComponentName_) qnhost::erase_slot(sim_, rank);
    for (const char* rank : slot::kComponentFlow_) qnhost::erase_slot(sim_, rank);
    flows(c.slots);
    EXPECT_EQ(write_slots(), 1);
    expect_ranks(c.expected);
  }
}

// Two flows fill ranks 1 and 2. The old name at index 2 and the old flow at index 3 belong to
// ranks 3 and 4 and must survive.
TEST_F(CompInfoTest, LeavesRanksItDoesNotReach) {
  set(sim_, slot::kComponentName_[2], text("old3"));
  set(sim_, slot::kComponentFlow_[3], num(99, "KG/H"));
  flows({{"A", num(5)}, {"B", num(2)}});
  EXPECT_EQ(write_slots(), 1);
  EXPECT_EQ(get(sim_, slot::kComponentName_[0])->text, "A");
  EXPECT_EQ(get(sim_, slot::kComponentName_[1])->text, "B");
  EXPECT_EQ(get(sim_, slot::kComponentName_[2])->text, "old3");
  EXPECT_DOUBLE_EQ(number(sim_, slot::kComponentFlow_[3]), 99);
}

TEST_F(CompInfoTest, StopsEarlyWithoutItsInputs) {
  struct Case {
    const char* what;
    // Breaks one input after flows() has written a complete set, so each case lacks a single
    // thing.
    void (*spoil)(const qnhost::ObjectRef& sim, const qnhost::ObjectRef& flow_object);
  };
  const Case cases[] = {
      {"no flow rates slot",
       [](auto& s, auto&) { qnhost::erase_slot(s, slot::kComponentFlowRates); }},
      {"no flow object", [](auto&, auto& f) { qnhost::remove_object(f); }},
      {"no flow units", [](auto& s, auto&) { qnhost::erase_slot(s, slot::kComponentFlowUnits); }},
      {"empty flow object", [](auto&, auto& f) { qnhost::erase_slot(f, "A"); }},
  };
  for (const Case& c : cases) {
    // Restores whatever the previous case removed. The ranks need no clearing, because no case
    // here is expected to write one.
    flows({{"A", num(5)}});
    c.spoil(sim_, flow_object_);
    EXPECT_EQ(write_slots(), 0) << c.what;
    EXPECT_FALSE(get(sim_, slot::kComponentName_[0]).has_value()) << c.what;
  }
}

TEST_F(CompInfoTest, TamrelAndQuesnaWriteRanks) {
  for (auto import : {st_prop_get_comp_info_tamrel, st_prop_get_comp_info_quesna}) {
    // Removes the name left by the first import, so the second has to write it itself.
    qnhost::erase_slot(sim_, slot::kComponentName_[0]);
    flows({{"A", num(5)}});
    auto object = open_sim_object("S", 705);
    import(object.get());
    expect_ranks({{"A", 5}});
  }
  st_prop_get_comp_info_tamrel(nullptr);  // quiet
}

// The units text decides. Molar units stop the import, while a text that is no known unit does
// not, so "NOT A UNIT" still gets its ranks.
TEST_F(CompInfoTest, DalvorAndMorkinSkipMolarFlows) {
  struct Case {
    const char* units;
    bool written;
  };
  const Case cases[] = {
      {"KG/H", true}, {"LB/H", true}, {"KMOL/H", false}, {"LBMOL/H", false}, {"NOT A UNIT", true}};
  for (auto import : {st_prop_get_comp_info_dalvor, st_prop_get_comp_info_morkin}) {
    for (const Case& c : cases) {
      // Clears the first rank, so a skipped import can't pass or fail on what an earlier case
      // wrote.
      qnhost::erase_slot(sim_, slot::kComponentName_[0]);
      qnhost::erase_slot(sim_, slot::kComponentFlow_[0]);
      flows({{"A", num(5)}}, c.units);
      auto object = open_sim_object("S", 705);
      import(object.get());
      EXPECT_EQ(get(sim_, slot::kComponentName_[0]).has_value(), c.written) << c.units;
    }
  }
}

// Reuses the rank checks of the base fixture but not flows(), since here the flow object has to
// come from the import.
class VokelInfoTest : public CompInfoTest {
 protected:
  // Fractions are passed as texts, as the list slot holds them. With the default total of 1000
  // KG/H, a fraction of 0.6 becomes a flow of 600. The name list goes into kComponentName, a
  // different slot from the ranked kComponentName_ entries.
  void fractions(std::vector<std::string> names, std::vector<std::string> fractions,
                 qnhost::SlotValue total = num(1000, "KG/H")) {
    set(sim_, slot::kComponentName, list(std::move(names)));
    set(sim_, slot::kComponentMassFrac, list(std::move(fractions)));
    set(sim_, slot::kTotalMassFlow, total);
  }
  void import() {
    auto object = open_sim_object("S", 705);
    st_prop_get_comp_info_vokel(object.get());
  }
  // Only a reference: nothing is created here, so object_exists(made_) shows whether the import
  // built the object. The name is the simulator-case object's "S" plus a fixed suffix.
  const qnhost::ObjectRef made_{stprop_test::kSimCaseFile, QN_CLASS_GENERIC,
                                "S - COMPONENT MASS FLOWS"};
};

TEST_F(VokelInfoTest, BuildsFlowsFromFractions) {
  fractions({"A", "B"}, {"0.6", "0.4"});
  import();
  EXPECT_EQ(get(sim_, slot::kComponentFlowRates)->text, "S - COMPONENT MASS FLOWS");
  EXPECT_EQ(get(sim_, slot::kComponentFlowUnits)->text, "KG/H");
  EXPECT_DOUBLE_EQ(number(made_, "A"), 600);
  EXPECT_DOUBLE_EQ(number(made_, "B"), 400);
  // The flows in the built object carry no units; these sit once on the simulator-case object,
  // from where the ranked flows get them.
  EXPECT_EQ(units(made_, "A"), "");
  expect_ranks({{"A", 600}, {"B", 400}});
}

// An existing flow object is added to, not replaced. OLD at 500 therefore lands between the new
// 600 and 400.
TEST_F(VokelInfoTest, EarlierComponentsOfTheFlowObjectStillRank) {
  set(qnhost::add_object(stprop_test::kSimCaseFile, QN_CLASS_GENERIC, made_.name), "OLD", num(500));
  fractions({"A", "B"}, {"0.6", "0.4"});
  import();
  expect_ranks({{"A", 600}, {"OLD", 500}, {"B", 400}});
}

// The component is still stored, with flow 0, but a zero never ranks. The others keep their own
// share of the total: 0.2 of 1000 is 200.
TEST_F(VokelInfoTest, FractionThatIsNoNumberCountsZero) {
  fractions({"A", "B", "C"}, {"0.5", "half", "0.2"});
  import();
  EXPECT_DOUBLE_EQ(number(made_, "B"), 0);
  expect_ranks({{"A", 500}, {"C", 200}});
}

// Checks both the slot that names the flow object and the object itself, so no half-finished
// import may remain.
TEST_F(VokelInfoTest, WritesNothingWithoutConsistentInputs) {
  struct Case {
    const char* what;
    void (*spoil)(const qnhost::ObjectRef& sim);
  };
  const Case cases[] = {
      {"three names, two fractions",
       [](auto& s) {
         qnhost::set_slot(s, slot::kComponentName, list({"A", "B", "C"}));
       }},
      {"no names", [](auto& s) { qnhost::erase_slot(s, slot::kComponentName); }},
      {"no fractions", [](auto& s) { qnhost::erase_slot(s, slot::kComponentMassFrac); }},
      {"no total", [](auto& s) { qnhost::erase_slot(s, slot::kTotalMassFlow); }},
  };
  for (const Case& c : cases) {
    fractions({"A", "B"}, {"0.6", "0.4"});
    c.spoil(sim_);
    import();
    EXPECT_FALSE(get(sim_, slot::kComponentFlowRates).has_value()) << c.what;
    EXPECT_FALSE(qnhost::object_exists(made_)) << c.what;
  }
}

// The suffix has 23 characters, so the two names have 104 and 105 and the full texts 127 and 128.
// The first is built and the second refused as a whole, with no shortened name and no slot
// pointing to one.
TEST_F(VokelInfoTest, FlowObjectNameFitsTheWidthOfANameOrNothingIsBuilt) {
  const std::string suffix = " - COMPONENT MASS FLOWS";
  for (const std::size_t length : {127 - suffix.size(), 128 - suffix.size()}) {
    const std::string name(length, 'V');
    auto sim = add_sim_object(name, 705);
    set(sim, slot::kComponentName, list({"A"}));
    set(sim, slot::kComponentMassFrac, list({"1"}));
    set(sim, slot::kTotalMassFlow, num(10, "KG/H"));
    auto object = open_sim_object(name, 705);
    st_prop_get_comp_info_vokel(object.get());
    const bool fits = name.size() + suffix.size() <= 127;
    const qnhost::ObjectRef made{stprop_test::kSimCaseFile, QN_CLASS_GENERIC, name + suffix};
    EXPECT_EQ(qnhost::object_exists(made), fits) << length;
    auto rates = get(sim, slot::kComponentFlowRates);
    // Ends the test if the slot is missing or unexpected, which makes the access to rates below
    // valid.
    ASSERT_EQ(rates.has_value(), fits) << length;
    if (fits) {
      EXPECT_EQ(rates->text, name + suffix);
      EXPECT_DOUBLE_EQ(number(made, "A"), 10);
    }
  }
}

// A component name of 128 characters can't be stored. The import reports it once, skips it and
// goes on, so B after it still gets 0.2 of 1000.
TEST_F(VokelInfoTest, ReportsComponentItCannotStoreAndGoesOn) {
  const std::string too_long(128, 'n');
  fractions({"A", too_long, "B"}, {"0.5", "0.3", "0.2"});
  import();
  // Must hold before element 0 is read.
  ASSERT_EQ(qnhost::printed_messages().size(), 1u);
  EXPECT_EQ(qnhost::printed_messages()[0], "Could not write value to object");
  expect_ranks({{"A", 500}, {"B", 200}});
}

}  // namespace

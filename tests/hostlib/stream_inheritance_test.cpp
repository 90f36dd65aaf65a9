// A project stream inherits, after its own slots and its parents, from its
// simulator-case object in the project's "proc" simulator case: 3005 from
// 705, 3205 from 905, 3305 from 805, paired by the stream's line name.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "support/fixture.h"

namespace {
using qnhost::SlotValue;
using stprop_test::kProjectFile;
using stprop_test::kSimCaseFile;

class StreamInheritance : public ::testing::Test {
 protected:
  void SetUp() override { stprop_test::build_demo_project(1); }
  void TearDown() override { qnhost::reset(); }
  double inherited(const char* stream, unsigned long cls, const char* slot, bool* found) {
    CqnProject project(1, kProjectFile, "DEMO", 0, nullptr, nullptr, 0);
    CqnStream s(stream, cls, &project, 0);
    double v = -1;
    char units[128];
    *found = s.GetValueWithInheritance(slot, v, units, nullptr) != 0;
    return v;
  }
};

TEST_F(StreamInheritance, ReachesThePairedSimulatorCaseObjectLast) {
  struct Case {
    const char* what;
    unsigned long stream_class;
    unsigned long sim_class;
    const char* line_name;  // null: the object name
    bool own, parent, sim;  // where the slot is set
    double expected;        // -1: not found
  } cases[] = {
      {"own slot first", 3005, 705, nullptr, true, true, true, 1},
      {"then the parents", 3005, 705, nullptr, false, true, true, 2},
      {"then the simulator-case object", 3005, 705, nullptr, false, false, true, 3},
      {"3205 pairs with 905", 3205, 905, nullptr, false, false, true, 3},
      {"3305 pairs with 805", 3305, 805, nullptr, false, false, true, 3},
      {"3105 has none", 3105, 705, nullptr, false, false, true, -1},
      {"not the other class's object", 3005, 905, nullptr, false, false, true, -1},
      {"paired by line name", 3005, 705, "LINE-7", false, false, true, 3},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "S" + std::to_string(n++);
    const std::string sim_name = c.line_name ? c.line_name : name;
    auto stream = qnhost::add_object(kProjectFile, c.stream_class, name);
    if (c.line_name) qnhost::set_line_name(stream, c.line_name);
    auto parent = qnhost::add_object(kProjectFile, QN_CLASS_GENERIC, name + " base");
    qnhost::set_parents(stream, {name + " base"});
    auto sim = qnhost::add_object(kSimCaseFile, c.sim_class, sim_name);
    if (c.own) qnhost::set_slot(stream, "X", SlotValue::Number(1));
    if (c.parent) qnhost::set_slot(parent, "X", SlotValue::Number(2));
    if (c.sim) qnhost::set_slot(sim, "X", SlotValue::Number(3));
    bool found = false;
    double v = inherited(name.c_str(), c.stream_class, "X", &found);
    EXPECT_EQ(found, c.expected >= 0);
    if (found) {
      EXPECT_EQ(v, c.expected);
    }
  }
}

// A stream read again and again reaches the pair the store holds now,
// whatever changed between two reads: its line name, the pair removed and
// made again, another stream's pair, the simulator case moved to another
// file and back, a second project of the same file.
TEST_F(StreamInheritance, EveryReadReachesThePairTheStoreHoldsNow) {
  auto stream = qnhost::add_object(kProjectFile, 3005, "F");
  auto other = qnhost::add_object(kProjectFile, 3005, "G");
  qnhost::set_slot(qnhost::add_object(kSimCaseFile, 705, "F"), "X", SlotValue::Number(1));
  qnhost::set_slot(qnhost::add_object(kSimCaseFile, 705, "LINE"), "X", SlotValue::Number(2));
  qnhost::set_slot(qnhost::add_object(kSimCaseFile, 705, "G"), "X", SlotValue::Number(9));
  CqnProject project(1, kProjectFile, "DEMO", 0, nullptr, nullptr, 0);
  CqnStream f("F", 3005, &project, 0);
  CqnStream g("G", 3005, &project, 0);
  const auto read = [](CqnStream& s) {
    double v = -1;
    char units[128];
    return s.GetValueWithInheritance("X", v, units, nullptr) != 0 ? v : -1;
  };
  const char* moved = "moved/demo.sim";
  struct Step {
    const char* what;
    std::function<void()> change;
    double expected;
  };
  const Step steps[] = {
      {"paired by its name", [] {}, 1},
      {"the line name changed", [&] { qnhost::set_line_name(stream, "LINE"); }, 2},
      {"the line name back", [&] { qnhost::set_line_name(stream, ""); }, 1},
      {"another stream read between", [&] { EXPECT_EQ(read(g), 9); }, 1},
      {"the pair removed",
       [] {
         qnhost::remove_object({kSimCaseFile, 705, "F"});
       },
       -1},
      {"the pair made again",
       [] {
         qnhost::set_slot(qnhost::add_object(kSimCaseFile, 705, "F"), "X", SlotValue::Number(3));
       },
       3},
      {"the case moved to another file",
       [&] {
         qnhost::add_file(moved, 1);
         qnhost::set_slot(qnhost::add_object(moved, 705, "F"), "X", SlotValue::Number(4));
         qnhost::add_sim_case(kProjectFile, "proc", moved, 1);
       },
       4},
      {"the case moved back", [&] { qnhost::add_sim_case(kProjectFile, "proc", kSimCaseFile, 1); },
       3},
      {"a second project of the file, after the first",
       [&] { qnhost::add_project(kProjectFile, "SECOND"); }, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    for (int again = 0; again < 2; ++again) EXPECT_EQ(read(f), step.expected);
  }
  (void)other;
}

TEST_F(StreamInheritance, PlainReadsAndSimulatorCaseObjectsDoNotReachTheOtherSide) {
  auto stream = qnhost::add_object(kProjectFile, 3005, "F");
  auto sim = qnhost::add_object(kSimCaseFile, 705, "F");
  qnhost::set_slot(sim, "ON SIM", SlotValue::Number(5));
  qnhost::set_slot(stream, "ON STREAM", SlotValue::Number(6));
  CqnProject project(1, kProjectFile, "DEMO", 0, nullptr, nullptr, 0);
  CqnStream s("F", 3005, &project, 0);
  double v = 0;
  char units[128];
  EXPECT_EQ(s.GetValue("ON SIM", v, units), 0);
  CqnSimCase sim_case(1, "proc", kProjectFile, "DEMO", 0, 1);
  CqnSimCaseObject o("F", 705, &sim_case, 0);
  EXPECT_EQ(o.GetValueWithInheritance("ON STREAM", v, units, nullptr), 0);
}

}  // namespace

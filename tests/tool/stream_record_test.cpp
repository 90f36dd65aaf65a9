// What a stream's record makes of its road, driven as a road drives it: a
// fallback counts only while the slot the batch wrote is still on its
// object, whether the result is counted or made with its detail; a required
// group is met by any of its slots on either object, whether the record
// reads the objects or is told by the input checks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hostlib/qnstore.h"
#include "tools/check.h"
#include "tools/provenance.h"

namespace {
using namespace stprop_tool;
using qnhost::SlotValue;

TEST(StreamRecord, AFallbackCountsOnlyWhileItsWrittenSlotIsThere) {
  enum Step { Write, Delete };
  const struct {
    const char* name;
    std::vector<Step> batch;  // what the batch does to the project stream's slot
    bool fallback;
  } cases[] = {
      {"written", {Write}, true},
      {"written, then deleted", {Write, Delete}, false},
      {"deleted, then written again", {Write, Delete, Write}, true},
  };
  for (const auto rows : {StreamRecord::Rows::Fallbacks, StreamRecord::Rows::FallbacksCounted})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (rows == StreamRecord::Rows::Fallbacks ? ", made" : ", counted"));
      qnhost::reset();
      qnhost::add_file("p.sim");
      qnhost::add_file("p.prj");
      const qnhost::ObjectRef sim = qnhost::add_object("p.sim", 705, "S1");
      const qnhost::ObjectRef stream = qnhost::add_object("p.prj", 3005, "S1");
      StreamRecord record("tamrel", rows);
      record.begin(sim, stream);
      for (Step step : c.batch) {
        if (step == Write)
          qnhost::set_slot(stream, "LIQUID VISCOSITY", SlotValue::Number(0.5, "CPOISE"));
        else
          qnhost::erase_slot(stream, "LIQUID VISCOSITY");
        record.wrote(RoadStep::PropertyBatch, false, "LIQUID VISCOSITY", step == Delete);
      }
      qnhost::PropertyCall call;
      call.function = "lib_vis_for_phase";
      call.component = "Water";
      call.phase = "liquid";
      call.answer = -1.0;
      call.reason = "outside range";
      record.batch_calls(&call, &call + 1);
      StreamOutcome outcome;
      outcome.name = "S1";
      outcome.class_id = 705;
      const StreamResult result = record.result(outcome, rows);
      ASSERT_EQ(result.values.size(), c.fallback ? 1u : 0u);
      if (!c.fallback) continue;
      EXPECT_EQ(result.values[0].slot.str(), "LIQUID VISCOSITY");
      EXPECT_EQ(result.values[0].source, Source::Fallback);
    }
}

TEST(StreamRecord, ARequiredGroupIsMetByAnyOfItsSlotsOnEitherObject) {
  using Slots = std::vector<std::pair<const char*, SlotValue>>;
  const SlotValue flow = SlotValue::Number(100, "LB/H");
  const SlotValue temperature = SlotValue::Number(150, "DEG F");
  const struct {
    const char* name;
    Slots sim, stream;
    bool flows_met;  // vokel's first group: any of four mass flows
  } cases[] = {
      {"its third slot on the simulator-case object", {{"VAPOR MASS FLOW", flow}}, {}, true},
      {"its second slot on the project stream", {}, {{"Heavy liquid mass flow", flow}}, true},
      {"an empty text only", {{"Light liquid mass flow", SlotValue::Text("")}}, {}, false},
      {"none of its slots", {{"PRESSURE", SlotValue::Number(50, "PSIA")}}, {}, false},
  };
  enum class Mode { Values, Held, Told };
  for (const Mode mode : {Mode::Values, Mode::Held, Mode::Told})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == Mode::Values ? ", values kept"
                                          : mode == Mode::Held ? ", read"
                                                               : ", told by the input checks"));
      qnhost::reset();
      qnhost::add_file("p.prj");
      qnhost::add_file("p.sim");
      qnhost::add_project("p.prj", "P");
      qnhost::add_sim_case("p.prj", "proc", "p.sim", 1);
      const qnhost::ObjectRef sim = qnhost::add_object("p.sim", 705, "S1");
      const qnhost::ObjectRef stream = qnhost::add_object("p.prj", 3005, "S1");
      qnhost::set_slot(sim, "TEMPERATURE", temperature);
      for (const auto& [slot, value] : c.sim) qnhost::set_slot(sim, slot, value);
      for (const auto& [slot, value] : c.stream) qnhost::set_slot(stream, slot, value);
      StreamRecord record(
          "vokel", mode == Mode::Values ? StreamRecord::Rows::All : StreamRecord::Rows::Fallbacks);
      if (mode == Mode::Told) {
        std::vector<std::uint32_t> held;
        input_findings("r.json", qnhost::projects().front(), "vokel", &held);
        ASSERT_EQ(held.size(), 1u);
        record.held_inputs(held[0]);
      }
      record.begin(sim, stream);
      EXPECT_EQ(record.met(0), c.flows_met);
      EXPECT_TRUE(record.met(1));  // TEMPERATURE
    }
}

}  // namespace

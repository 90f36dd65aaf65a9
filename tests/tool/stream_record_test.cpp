// What a stream's record makes of its property batch, driven as a road
// drives it: a fallback counts only while the slot the batch wrote is still
// on its object, whether the result is counted or made with its detail.
#include <gtest/gtest.h>

#include <string>

#include "hostlib/qnstore.h"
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

}  // namespace

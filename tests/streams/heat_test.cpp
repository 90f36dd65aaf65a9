// The heat stream checks: each simulator's rule for telling an energy
// stream from a material stream, over letter case, slot kinds and missing
// slots. They only read.
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "streams/stream_expect.h"

namespace stprop_test {
namespace {

namespace s = stprop::slot;

using HeatCheck = int (*)(CqnValueObject*);

// Selects the argument the loop builds: Stream creates a record from the row's inputs, Missing
// opens a handle on a name that was given no record, and Null passes a null pointer.
enum class Object { Stream, Missing, Null };

// The name serves both as the stream's name and as the trace label of a failure. The inputs are
// applied only for Object::Stream; the other kinds ignore them.
struct Case {
  const char* name;
  HeatCheck check;
  Object object;
  Inputs inputs;
  // Compared exactly, so an energy stream must give 1 and not just a nonzero value; null and
  // missing objects must give 0.
  int expected;
};

class HeatStreamTest : public StreamCheckTest {
 protected:
  // One simulator setting serves every row: the check that runs comes from the row's function
  // pointer, not from this argument.
  HeatStreamTest() : StreamCheckTest(QN_SIM_VOKEL) {}
};

TEST_F(HeatStreamTest, TellsEnergyStreamsFromMaterialStreams) {
  const HeatCheck tamrel = st_prop_check_heat_stream_tamrel;
  const HeatCheck vokel = st_prop_check_heat_stream_vokel;
  const HeatCheck dalvor = st_prop_check_heat_stream_dalvor;
  const HeatCheck quesna = st_prop_check_heat_stream_quesna;
  // The units matter: the same 1.0e6 without units is expected to give 0 in
  // "vokel-duty-without-units".
  const SlotInit duty = {s::kDutySim, num(1.0e6, "BTU/H")};
  // Either numeric reading, this or the pressure, turns a vokel stream with a duty into a material
  // stream.
  const SlotInit temperature = {s::kTemperature, num(100, "DEG F")};
  const SlotInit pressure = {s::kPressure, num(30, "PSI")};
  const Object St = Object::Stream;
  const Case cases[] = {
      {"tamrel-heat", tamrel, St, {{s::kClassSim, text("HEAT")}}, 1},
      {"tamrel-work-mixed-case", tamrel, St, {{s::kClassSim, text("Work")}}, 1},
      {"tamrel-heat-lower-case", tamrel, St, {{s::kClassSim, text("heat")}}, 1},
      {"tamrel-trailing-blank", tamrel, St, {{s::kClassSim, text("HEAT ")}}, 0},
      {"tamrel-longer-word", tamrel, St, {{s::kClassSim, text("HEATER")}}, 0},
      {"tamrel-material", tamrel, St, {{s::kClassSim, text("MATERIAL")}}, 0},
      {"tamrel-empty", tamrel, St, {{s::kClassSim, text("")}}, 0},
      {"tamrel-number", tamrel, St, {{s::kClassSim, num(1)}}, 0},
      {"tamrel-no-slot", tamrel, St, {}, 0},
      {"tamrel-missing-object", tamrel, Object::Missing, {}, 0},
      {"tamrel-null", tamrel, Object::Null, {}, 0},

      {"vokel-duty-only", vokel, St, {duty}, 1},
      {"vokel-duty-and-temperature", vokel, St, {duty, temperature}, 0},
      {"vokel-duty-and-pressure", vokel, St, {duty, pressure}, 0},
      // A temperature that is not a number hides the pressure.
      {"vokel-text-temperature", vokel, St, {duty, {s::kTemperature, text("n/a")}, pressure}, 1},
      {"vokel-text-pressure", vokel, St, {duty, {s::kPressure, text("n/a")}}, 1},
      {"vokel-duty-without-units", vokel, St, {{s::kDutySim, num(1.0e6)}}, 0},
      {"vokel-duty-text", vokel, St, {{s::kDutySim, text("1e6 BTU/H")}}, 0},
      {"vokel-duty-list", vokel, St, {{s::kDutySim, list({"?", "BTU/H"})}}, 0},
      {"vokel-no-duty", vokel, St, {}, 0},
      {"vokel-missing-object", vokel, Object::Missing, {}, 0},
      {"vokel-null", vokel, Object::Null, {}, 0},

      // dalvor and quesna streams are never energy streams.
      {"dalvor-duty", dalvor, St, {duty, {s::kClassSim, text("HEAT")}}, 0},
      {"dalvor-null", dalvor, Object::Null, {}, 0},
      {"quesna-duty", quesna, St, {duty, {s::kClassSim, text("HEAT")}}, 0},
      {"quesna-null", quesna, Object::Null, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays null for Object::Null, so that stream.get() below hands the check a null pointer.
    std::unique_ptr<CqnStream> stream;
    if (c.object == Object::Stream) stream = stream_with(c.name, c.inputs);
    if (c.object == Object::Missing) stream = open_stream(c.name);
    // Comes after the stream is set up, so the write count below covers the check alone.
    qnhost::reset_counters();
    EXPECT_EQ(c.check(stream.get()), c.expected);
    EXPECT_EQ(qnhost::counters().writes(), 0u);
    // The empty write list requires the slots to match the inputs still; Missing and Null rows
    // have no record to compare.
    if (c.object == Object::Stream) expect_exactly(stream_ref(c.name), c.inputs, {});
  }
}

}  // namespace
}  // namespace stprop_test

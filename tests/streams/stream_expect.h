// Helpers of the stream check tests: a record's slots before a check, the
// writes a check must make, and one assertion that the record holds exactly
// those writes and nothing else changed.
#ifndef STPROP_TESTS_STREAMS_STREAM_EXPECT_H
#define STPROP_TESTS_STREAMS_STREAM_EXPECT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/cache.h"
#include "hostlib/qnstore.h"
#include "support/fixture.h"

namespace stprop_test {

struct SlotInit {
  std::string slot;
  qnhost::SlotValue value;
};
using Inputs = std::vector<SlotInit>;

// A number the check must have written, with the units it must carry.
struct Written {
  std::string slot;
  double value;
  std::string units;
};
using Writes = std::vector<Written>;

inline void put(const qnhost::ObjectRef& ref, const Inputs& inputs) {
  for (const SlotInit& in : inputs) qnhost::set_slot(ref, in.slot, in.value);
}

inline bool close_to(double actual, double expected, double rel) {
  return std::fabs(actual - expected) <= rel * std::max(1.0, std::fabs(expected));
}

// Every write is on the record with its value (relative tolerance rel) and
// units; every other slot of the record is exactly as `before` put it, and
// no slot appeared that neither names.
inline void expect_exactly(const qnhost::ObjectRef& ref, const Inputs& before, const Writes& writes,
                           double rel = 1e-9) {
  for (const Written& w : writes) {
    const auto got = qnhost::get_slot(ref, w.slot);
    if (!got) {
      ADD_FAILURE() << ref.name << ": \"" << w.slot << "\" was not written";
      continue;
    }
    EXPECT_EQ(got->kind, qnhost::SlotValue::Kind::Number) << ref.name << ": \"" << w.slot << "\"";
    EXPECT_TRUE(close_to(got->number, w.value, rel))
        << ref.name << ": \"" << w.slot << "\" is " << got->number << ", expected " << w.value;
    EXPECT_EQ(got->text, w.units) << ref.name << ": units of \"" << w.slot << "\"";
  }
  for (const auto& entry : qnhost::slots(ref)) {
    // Named copies rather than a structured binding: lambdas capture them
    // with every compiler the project builds with.
    const auto& name = entry.first;
    const auto& value = entry.second;
    const bool written =
        std::any_of(writes.begin(), writes.end(), [&](const Written& w) { return w.slot == name; });
    if (written) continue;
    const auto in = std::find_if(before.begin(), before.end(),
                                 [&](const SlotInit& s) { return s.slot == name; });
    if (in == before.end())
      ADD_FAILURE() << ref.name << ": \"" << name << "\" must not be written, holds "
                    << value.ValueText();
    else
      EXPECT_TRUE(in->value == value) << ref.name << ": \"" << name << "\" must keep "
                                      << in->value.ValueText() << ", holds " << value.ValueText();
  }
}

// A ModuleTest whose slot-value cache starts empty, so that a record built
// anew under an earlier test's stream name cannot answer from that test's
// values.
class StreamCheckTest : public ModuleTest {
 protected:
  explicit StreamCheckTest(int sim_type, int unit_type = 0) : ModuleTest(sim_type, unit_type) {}
  void SetUp() override {
    ModuleTest::SetUp();
    stprop::st_prop_cache_clear();
  }
  // The stream record with its slots, and a handle on it.
  std::unique_ptr<CqnStream> stream_with(const std::string& name, const Inputs& inputs) {
    put(add_stream(name), inputs);
    return open_stream(name);
  }
  qnhost::ObjectRef stream_ref(const std::string& name) {
    return {kProjectFile, QN_CLASS_STREAM_3005, name};
  }
};

}  // namespace stprop_test

#endif

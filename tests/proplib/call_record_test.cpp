// The property library's call record over a long run: it keeps the latest
// calls and stays bounded, while the call counter counts every call.
#include <gtest/gtest.h>

#include "host/qnprop.h"
#include "hostlib/qnstore.h"

namespace {

TEST(PropertyCallRecordTest, LongRunKeepsTheLatestCallsWithinABound) {
  qnhost::reset();
  constexpr int kCalls = 300000;
  constexpr std::size_t kAtLeast = 65536;
  // The four functions in turn: a record made after a trim, in room a
  // trimmed record had, names its own function.
  using ByPhase = double (*)(const char*, double, double, const char*);
  const ByPhase functions[] = {lib_cp_for_phase, lib_vis_for_phase, lib_cond_for_phase,
                               lib_st_for_phase};
  const char* const names[] = {"lib_cp_for_phase", "lib_vis_for_phase", "lib_cond_for_phase",
                               "lib_st_for_phase"};
  for (int i = 0; i < kCalls; ++i) functions[i % 4]("Water", i, 1.0, "liquid");

  const auto& calls = qnhost::property_calls();
  EXPECT_EQ(qnhost::counters().lib_calls, static_cast<std::uint64_t>(kCalls));
  ASSERT_GE(calls.size(), kAtLeast);
  EXPECT_LE(calls.size(), 2 * kAtLeast);
  // The kept calls are the latest ones, in order.
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const std::size_t i = kCalls - calls.size() + k;
    ASSERT_EQ(calls[k].t_k, static_cast<double>(i)) << k;
    ASSERT_EQ(calls[k].function, names[i % 4]) << k;
    ASSERT_EQ(calls[k].component, "Water") << k;
  }

  qnhost::reset();
  EXPECT_TRUE(qnhost::property_calls().empty());
}

// Each recorded call carries its answer and where it came from, or why
// there was none.
TEST(PropertyCallRecordTest, RecordsTheAnswerAndWhyThereWasNone) {
  qnhost::reset();
  Prop32_Initialize();
  struct Case {
    const char* component;
    double t_k;
    bool answered;
    const char* reason;
  } cases[] = {
      {"Water", 300.0, true, ""},
      {"Unobtainium", 300.0, false, "unknown component"},
      {"Toluene", 5000.0, false, "temperature outside the correlation's range"},
      {"Water", 5000.0, false, "temperature outside 273.15..2273.15 K"},
  };
  for (const auto& c : cases) {
    const double v = lib_cp_for_phase(c.component, c.t_k, 1.0, "liquid");
    const auto& call = qnhost::property_calls().back();
    EXPECT_EQ(call.answer, v) << c.component;
    EXPECT_EQ(v > 0, c.answered) << c.component;
    EXPECT_EQ(call.reason, c.reason) << c.component;
    EXPECT_EQ(call.source.empty(), !c.answered) << c.component;
  }
  Prop32_Terminate();
  qnhost::reset();
  // Without its data the library says so.
  lib_cp_for_phase("Water", 300.0, 1.0, "liquid");
  EXPECT_EQ(qnhost::property_calls().back().reason, "no data file");
}

}  // namespace

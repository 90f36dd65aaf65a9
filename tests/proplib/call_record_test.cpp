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
  for (int i = 0; i < kCalls; ++i) lib_cp_for_phase("Water", i, 1.0, "liquid");

  const auto& calls = qnhost::property_calls();
  EXPECT_EQ(qnhost::counters().lib_calls, static_cast<std::uint64_t>(kCalls));
  ASSERT_GE(calls.size(), kAtLeast);
  EXPECT_LE(calls.size(), 2 * kAtLeast);
  // The kept calls are the latest ones, in order.
  for (std::size_t k = 0; k < calls.size(); ++k)
    ASSERT_EQ(calls[k].t_k, static_cast<double>(kCalls - calls.size() + k)) << k;

  qnhost::reset();
  EXPECT_TRUE(qnhost::property_calls().empty());
}

}  // namespace

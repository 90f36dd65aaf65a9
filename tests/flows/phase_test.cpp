// Phase classification over its full table, with every way a quantity can
// be present (positive, however small or large) or absent (0, negative,
// not a number).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "include/stprop.h"

namespace {

// Runs the classifier over the sixteen combinations of four present or absent quantities, each
// with every pairing of a present and an absent value. This shows that only the sign test matters,
// not magnitude: 16 * 5 * 6 = 480 calls.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Row {
  int first, second, third, fourth;  // 1 = present
  int code;
};

// The second and third columns act alike, except that together and alone they give 5 instead of 1.
constexpr Row kTable[] = {
    {0, 0, 0, 0, -1}, {0, 0, 0, 1, 2}, {0, 0, 1, 0, 1}, {0, 0, 1, 1, 3},
    {0, 1, 0, 0, 1},  {0, 1, 0, 1, 3}, {0, 1, 1, 0, 5}, {0, 1, 1, 1, 3},
    {1, 0, 0, 0, 0},  {1, 0, 0, 1, 6}, {1, 0, 1, 0, 4}, {1, 0, 1, 1, 7},
    {1, 1, 0, 0, 4},  {1, 1, 0, 1, 7}, {1, 1, 1, 0, 4}, {1, 1, 1, 1, 7},
};

constexpr double kPresent[] = {1.0, 1e-300, std::numeric_limits<double>::denorm_min(), 5e300, kInf};
// NaN belongs here because it does not compare greater than 0; a test for "not <= 0" would wrongly
// take it as present.
constexpr double kAbsent[] = {0.0, -0.0, -1.0, -1e-300, -kInf, kNaN};

TEST(Phase, ClassifiesEveryRowWhateverThePresentAndAbsentValues) {
  for (const Row& r : kTable) {
    for (double yes : kPresent) {
      for (double no : kAbsent) {
        SCOPED_TRACE(std::to_string(r.first) + std::to_string(r.second) + std::to_string(r.third) +
                     std::to_string(r.fourth) + " present " + std::to_string(yes) + " absent " +
                     std::to_string(no));
        auto pick = [&](int bit) { return bit ? yes : no; };
        EXPECT_EQ(st_prop_get_phase(pick(r.first), pick(r.second), pick(r.third), pick(r.fourth)),
                  r.code);
      }
    }
  }
}

TEST(Phase, NamedEdgeCases) {
  EXPECT_EQ(st_prop_get_phase(0, 0, 0, 0), -1);
  EXPECT_EQ(st_prop_get_phase(1, 1, 1, 1), 7);
  // The NaN is passed over and the second quantity alone decides, giving 1.
  EXPECT_EQ(st_prop_get_phase(kNaN, 1, 0, 0), 1);
  EXPECT_EQ(st_prop_get_phase(1e-300, 0, 0, 0), 0);
  EXPECT_EQ(st_prop_get_phase(kNaN, kNaN, kNaN, kNaN), -1);
}

}  // namespace

// The tool's conversions kept by unit-text pair answer exactly what the
// units library answers, on the first ask and on every one after it: a
// plain scale, a conversion with a shift, a refused pair, a result that
// is not a finite number, and pairs past those it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/qnunits.h"
#include "tools/unit_scales.h"

namespace {

using stprop_tool::UnitScales;

struct Answer {
  bool converts;
  double value;
};

Answer library(const std::string& from, const std::string& to, double v) {
  double in = v, out = 0.0;
  const bool ok = units_adjust(from.c_str(), to.c_str(), &in, &out, nullptr, "", "") != 0;
  return {ok, ok ? out : 0.0};
}

Answer scales(UnitScales& s, const std::string& from, const std::string& to, double v) {
  double out = 0.0;
  const bool ok = s.convert(from, to, v, &out);
  return {ok, ok ? out : 0.0};
}

void expect_same(UnitScales& s, const std::string& from, const std::string& to, double v) {
  const Answer want = library(from, to, v);
  const Answer got = scales(s, from, to, v);
  EXPECT_EQ(got.converts, want.converts) << from << " -> " << to << " of " << v;
  if (want.converts && got.converts) {
    EXPECT_EQ(got.value, want.value) << from << " -> " << to << " of " << v;
  }
}

TEST(UnitScales, AnswersAsTheUnitsLibraryOnEveryAsk) {
  struct Pair {
    const char* from;
    const char* to;
  };
  const Pair pairs[] = {
      {"CAL/G/DEG K", "BTU/LB/DEG F"},  // a plain scale
      {"POISE", "CPOISE"},
      {"LB/H", "KG/H"},
      {"LB/H", "LB/H"},
      {"DEG F", "DEG K"},  // a shift
      {"DEG C", "DEG F"},
      {"LB/H", "DEG K"},    // another dimension
      {"NO SUCH", "LB/H"},  // unknown units
      {"LB/H", "NO SUCH"},
  };
  const double max = std::numeric_limits<double>::max();
  const double values[] = {0.0,
                           1.0,
                           -2.5,
                           3.7e-3,
                           1e-300,
                           451.0,
                           max,
                           -max,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  UnitScales s;
  for (int round = 0; round < 2; ++round)
    for (const Pair& p : pairs)
      for (double v : values) expect_same(s, p.from, p.to, v);
}

TEST(UnitScales, ScaledResultThatIsNotFiniteIsRefused) {
  // Grams to pounds divides; pounds to grams multiplies past the largest
  // double.
  UnitScales s;
  double out = 0.0;
  ASSERT_TRUE(s.convert("LB/H", "KG/H", 1.0, &out));
  EXPECT_FALSE(s.convert("LB/H", "G/H", std::numeric_limits<double>::max(), &out));
  EXPECT_FALSE(library("LB/H", "G/H", std::numeric_limits<double>::max()).converts);
}

TEST(UnitScales, PairsPastThoseKeptAreStillAnsweredRight) {
  UnitScales s;
  double out = 0.0;
  for (int i = 0; i < 100; ++i)
    EXPECT_FALSE(s.convert("UNKNOWN " + std::to_string(i), "LB/H", 1.0, &out));
  expect_same(s, "CAL/G/DEG K", "BTU/LB/DEG F", 0.42);
  expect_same(s, "DEG F", "DEG K", 100.0);
  expect_same(s, "LB/H", "DEG K", 1.0);
}

}  // namespace

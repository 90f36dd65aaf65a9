// The units library as a library: its open/closed state and counters, the
// conversion cache (hits parse nothing, misses and evictions stay correct,
// nothing is allocated), the call trace, the unit type, the US customary
// equivalents and the invariants of its vocabulary.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/qnunits.h"
#include "hostlib/internal.h"
#include "hostlib/qnstore.h"
#include "hostlib/units_table.h"

// Heap allocations made while counting is on (this executable's operator
// new serves the libraries it loads as well).
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Kept out of line: inlined into a caller, the pairing of the replaced
// operators with malloc and free confuses the compiler's mismatch check.
__attribute__((noinline)) void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using qnhost::detail::Dimension;

constexpr double kLb = 0.45359237;
constexpr Dimension kMolarFlow{0, 0, -1, 0, 1};

class UnitsLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { qnhost::reset(); }
  void TearDown() override {
    g_counting = false;
    qnhost::reset();
  }
  static const qnhost::Counters& counters() { return qnhost::counters(); }
  static double convert(const char* from, const char* to, double value) {
    EXPECT_EQ(units_adjust(from, to, &value, &value, nullptr, "", "b"), 1) << from << " " << to;
    return value;
  }
};

TEST_F(UnitsLibraryTest, OpenAndCloseKeepAState) {
  EXPECT_EQ(units_is_open(), 0);
  EXPECT_EQ(units_open(), 1);
  EXPECT_EQ(units_is_open(), 1);
  EXPECT_EQ(units_open(), 1);  // opening an open library changes nothing
  EXPECT_EQ(units_is_open(), 1);
  EXPECT_EQ(units_close(), 1);
  EXPECT_EQ(units_is_open(), 0);
  EXPECT_EQ(units_close(), 0);  // nothing was open
  EXPECT_EQ(counters().units_opens, 2u);
  EXPECT_EQ(counters().units_closes, 2u);
}

TEST_F(UnitsLibraryTest, ConversionsWorkInEitherStateAndAreCounted) {
  const double closed = convert("LB/H", "KG/H", 100.0);
  EXPECT_EQ(counters().conversions, 1u);
  EXPECT_EQ(counters().conversions_while_closed, 1u);
  units_open();
  const double open = convert("LB/H", "KG/H", 100.0);
  double refused = 1.0;
  units_adjust("LB/H", "PSI", &refused, &refused, nullptr, "", "b");
  units_close();
  EXPECT_EQ(closed, open);
  EXPECT_EQ(counters().conversions, 3u);
  EXPECT_EQ(counters().conversions_while_closed, 1u);
}

TEST_F(UnitsLibraryTest, ResetClosesTheLibraryAndEmptiesTheCache) {
  units_open();
  convert("LB/H", "KG/H", 1.0);
  qnhost::reset();
  EXPECT_EQ(units_is_open(), 0);
  EXPECT_EQ(counters().conversion_cache_misses, 0u);
  convert("LB/H", "KG/H", 1.0);
  EXPECT_EQ(counters().conversion_cache_misses, 1u);  // resolved afresh
}

TEST_F(UnitsLibraryTest, RepeatedConversionsParseNothing) {
  convert("LB/H", "KG/H", 1.0);
  EXPECT_EQ(counters().conversion_cache_misses, 1u);
  for (int i = 0; i < 100; ++i) convert("LB/H", "KG/H", i);
  EXPECT_EQ(counters().conversion_cache_misses, 1u);

  // The key is the texts as given: another spelling is resolved once more,
  // to the same result.
  EXPECT_EQ(convert("lb/h", "KG/H", 3.0), convert("LB/H", "KG/H", 3.0));
  EXPECT_EQ(counters().conversion_cache_misses, 2u);

  // The direction is part of the key.
  convert("KG/H", "LB/H", 1.0);
  EXPECT_EQ(counters().conversion_cache_misses, 3u);

  // Refusals are remembered too.
  double value = 1.0;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(units_adjust("LB/H", "NOPE", &value, &value, nullptr, "", ""), 0);
  EXPECT_EQ(counters().conversion_cache_misses, 4u);

  // The object database's conversions share the cache.
  double read = 10.0;
  EXPECT_TRUE(qnhost::detail::convert_units("LB/H", "KG/H", read));
  EXPECT_DOUBLE_EQ(read, 10.0 * kLb);
  EXPECT_EQ(counters().conversion_cache_misses, 4u);
  read = 10.0;
  EXPECT_FALSE(qnhost::detail::convert_units("LB/H", "DEG F", read));
  EXPECT_EQ(read, 10.0);
}

// More pairs than the cache holds: every answer stays right while entries
// are replaced.
TEST_F(UnitsLibraryTest, EvictionKeepsAnswersRight) {
  struct Pair {
    std::string from;
    const char* to;
    double factor;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < 600; ++i) {
    // distinct texts of one unit, each converted to two targets
    const std::string from = std::string(i % 60, ' ') + "LB/H" + std::string(i / 60, ' ');
    pairs.push_back({from, "KG/H", kLb});
    pairs.push_back({from, "G/H", kLb * 1e3});
  }
  for (int round = 0; round < 2; ++round) {
    for (const Pair& p : pairs) {
      double value = 2.0;
      ASSERT_EQ(units_adjust(p.from.c_str(), p.to, &value, &value, nullptr, "", ""), 1);
      ASSERT_DOUBLE_EQ(value, 2.0 * p.factor) << "\"" << p.from << "\" -> " << p.to;
    }
  }
  const auto misses = counters().conversion_cache_misses;
  EXPECT_GE(misses, pairs.size());  // the first round resolved each pair once
  double value = 1.0;
  units_adjust(pairs.back().from.c_str(), pairs.back().to, &value, &value, nullptr, "", "");
  EXPECT_EQ(counters().conversion_cache_misses, misses);  // the latest pair is kept
}

// The key must hold every byte of both texts, where one ends and the other
// begins, and what is asked for: texts that differ in one place, or split
// the same bytes differently, are other conversions, asked alternately so
// that a key missing the difference would answer from the other's entry.
TEST_F(UnitsLibraryTest, TheCacheKeyMissesNoDifference) {
  // "KG" and "LB" at every place of blank-padded texts of 2 to 40 bytes:
  // the same unit to the parser, a different factor to the cache.
  for (std::size_t length = 2; length <= 40; ++length) {
    for (std::size_t at = 0; at + 2 <= length; ++at) {
      std::string kg(length, ' ');
      std::string lb(length, ' ');
      kg.replace(at, 2, "KG");
      lb.replace(at, 2, "LB");
      for (int round = 0; round < 2; ++round) {
        ASSERT_DOUBLE_EQ(convert(kg.c_str(), "G", 1.0), 1000.0) << "\"" << kg << "\"";
        ASSERT_DOUBLE_EQ(convert(lb.c_str(), "G", 1.0), kLb * 1000.0) << "\"" << lb << "\"";
        ASSERT_DOUBLE_EQ(convert("G", kg.c_str(), 1000.0), 1.0) << "\"" << kg << "\"";
        ASSERT_DOUBLE_EQ(convert("G", lb.c_str(), 1000.0), 1.0 / kLb) << "\"" << lb << "\"";
      }
    }
  }

  // The same bytes split differently between the two texts, and long texts
  // that differ only in their last byte.
  struct Case {
    const char* from;
    const char* to;
    double factor;
  };
  const Case pairs[] = {
      {"M", "MM", 1e3},
      {"MM", "M", 1e-3},
      {"KG/H", "G/H", 1e3},
      {"KG/HG", "/H", 0.0},  // refused: "/H" is no unit
      {"LBMOL/H/FT2", "KMOL/H/M2", kLb / (0.3048 * 0.3048)},
      {"LBMOL/H/FT3", "KMOL/H/M3", kLb / (0.3048 * 0.3048 * 0.3048)},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : pairs) {
      double value = 1.0;
      const int converted = units_adjust(c.from, c.to, &value, &value, nullptr, "", "");
      EXPECT_EQ(converted, c.factor != 0.0 ? 1 : 0) << c.from << " -> " << c.to;
      if (converted) {
        EXPECT_DOUBLE_EQ(value, c.factor) << c.from << " -> " << c.to;
      }
    }
  }

  // A text with a NUL inside is not the text before the NUL.
  double value = 1.0;
  EXPECT_EQ(units_adjust("LB/H", "KG/H", &value, &value, nullptr, "", ""), 1);
  value = 1.0;
  EXPECT_FALSE(qnhost::detail::convert_units(std::string_view("LB/H\0", 5), "KG/H", value));
  EXPECT_EQ(value, 1.0);

  // What is asked for is part of the key: the US equivalent of a unit is
  // not a conversion to the empty text.
  char eq[QN_NAME_LEN];
  for (int round = 0; round < 2; ++round) {
    value = 1.0;
    EXPECT_EQ(units_get_eq_2("KG/H", eq, &value, &value, "", "b"), 1);
    EXPECT_STREQ(eq, "LB/H");
    EXPECT_DOUBLE_EQ(value, 1.0 / kLb);
    value = 1.0;
    EXPECT_EQ(units_adjust("KG/H", "", &value, &value, nullptr, "", ""), 0);
    EXPECT_EQ(value, 1.0);
  }
}

// Callers convert from and to their own buffers, whose texts change
// between calls: every conversion is of the texts the buffers hold now.
TEST_F(UnitsLibraryTest, ConversionsTakeTheTextsTheBuffersHoldNow) {
  char from[QN_NAME_LEN + 40] = "LB/H";
  char to[QN_NAME_LEN] = "KG/H";
  struct Step {
    const char* from;
    const char* to;
    double factor;  // 0: refused
  };
  const std::string too_long = std::string(QN_NAME_LEN + 20, ' ') + "LB/H";
  const Step steps[] = {
      {"LB/H", "KG/H", kLb},
      {"LB/H", "KG/H", kLb},
      {"LB/S", "KG/H", kLb * 3600},  // the same length, one byte changed
      {"LB/H", "KG/S", kLb / 3600},
      {"LB/HR", "KG/H", kLb},           // longer
      {"LB", "KG/H", 0.0},              // shorter, another dimension
      {"LB/H", "KG", 0.0},              // the target shorter, another dimension
      {"LB/H", "KG/HR", kLb},           // the target longer
      {"KG/H", "LB/H", 1 / kLb},        // the texts swapped between the buffers
      {too_long.c_str(), "KG/H", kLb},  // longer than the cache keeps
      {"LB/H", "KG/H", kLb},
  };
  for (const Step& step : steps) {
    std::snprintf(from, sizeof from, "%s", step.from);
    std::snprintf(to, sizeof to, "%s", step.to);
    double value = 1.0;
    const int converted = units_adjust(from, to, &value, &value, nullptr, "", "");
    EXPECT_EQ(converted, step.factor != 0.0 ? 1 : 0) << step.from << " -> " << step.to;
    if (converted) {
      EXPECT_DOUBLE_EQ(value, step.factor) << step.from << " -> " << step.to;
    }
  }
  // Forgotten with the library's reset, then made again from the same places.
  qnhost::reset();
  std::snprintf(from, sizeof from, "%s", "LB/H");
  std::snprintf(to, sizeof to, "%s", "KG/H");
  const std::uint64_t misses = counters().conversion_cache_misses;
  EXPECT_DOUBLE_EQ(convert(from, to, 1.0), kLb);
  EXPECT_EQ(counters().conversion_cache_misses, misses + 1);
}

TEST_F(UnitsLibraryTest, ConversionsAllocateNothing) {
  char message[QN_NAME_LEN];
  char eq[QN_NAME_LEN];
  g_counting = true;
  g_allocations = 0;
  for (int i = 0; i < 1000; ++i) {
    double value = i;
    units_adjust("BTU/H/FT/DEG F", "W/M/DEG K", &value, &value, message, "", "b");  // hits
    units_adjust("KG/H", i % 2 ? "LB/H" : "BLAH", &value, &value, message, "", "b");
    units_get_eq_2("KGMOL/H", eq, &value, &value, "", "b");
  }
  double fresh = 1.0;
  units_adjust("CAL/CM/S/DEG K", "BTU/H/FT/DEG F", &fresh, &fresh, message, "", "");  // a miss
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
}

TEST_F(UnitsLibraryTest, EveryCallIsTraced) {
  qnhost::set_trace(true);
  qnhost::clear_trace();
  units_is_open();
  units_open();
  double value = 1.0;
  units_adjust("LB/H", "KG/H", &value, &value, nullptr, "", "b");
  char eq[QN_NAME_LEN];
  units_get_eq_2("KG/H", eq, &value, &value, "", "b");
  units_get_unit_type();
  units_close();
  qnhost::set_trace(false);
  const std::vector<std::string> expected = {
      "units_is_open()",      "units_open()",          "units_adjust(LB/H, KG/H)",
      "units_get_eq_2(KG/H)", "units_get_unit_type()", "units_close()",
  };
  EXPECT_EQ(qnhost::trace(), expected);
}

TEST_F(UnitsLibraryTest, UnitTypeIsTheStores) {
  for (int type : {0, 1, 2, -1}) {
    qnhost::set_unit_type(type);
    EXPECT_EQ(units_get_unit_type(), type);
  }
}

// US customary equivalents: the text and the value converted to it.
struct EquivalentCase {
  const char* units;
  const char* equivalent;
  double in;
  double expected;
};

const EquivalentCase kEquivalents[] = {
    {"KG/H", "LB/H", 100.0, 100.0 / kLb},
    {"LB/H", "LB/H", 100.0, 100.0},
    {"KGMOL/H", "LBMOL/H", 100.0, 100.0 / kLb},
    {"MOL/S", "LBMOL/H", 1.0, 3600.0 / (kLb * 1e3)},
    {"KG/M3", "PCF", 16.018463373960138, 1.0},
    {"L/S", "CFH", 1.0, 1e-3 * 3600.0 / (0.3048 * 0.3048 * 0.3048)},
    {"KG", "LB", 1.0, 1.0 / kLb},
    {"M", "FT", 0.3048, 1.0},
    {"DEG C", "DEG F", 100.0, 212.0},  // absolute
    {"ATM", "PSI", 1.0, 101325.0 / 6894.757293168361},
    {"KJ", "BTU", 1.05505585262, 1.0},
    {"KJ/H", "BTU/H", 1.05505585262, 1.0},
    {"CAL/G/DEG K", "BTU/LB/DEG F", 1.0, 1.0},
    {"CAL/GMOL/DEG K", "BTU/LBMOL/DEG F", 1.0, 1.0},
    {"MPA-S", "CPOISE", 2.5, 2.5},
    {"W/M/DEG K", "BTU/H/FT/DEG F", 1.0, 1.0 / 1.7307346663713912},
    {"N/M", "DYNES/CM", 1.0, 1000.0},
};

TEST_F(UnitsLibraryTest, EquivalentsAreUsCustomary) {
  for (const EquivalentCase& c : kEquivalents) {
    SCOPED_TRACE(c.units);
    char eq[QN_NAME_LEN] = "garbage";
    double in = c.in;
    double out = 0.0;
    ASSERT_EQ(units_get_eq_2(c.units, eq, &in, &out, "", "b"), 1);
    EXPECT_STREQ(eq, c.equivalent);
    EXPECT_NEAR(out, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)));
    EXPECT_EQ(in, c.in);
  }
}

TEST_F(UnitsLibraryTest, EquivalentRefusals) {
  struct Case {
    const char* units;
    const char* why;
  };
  const Case cases[] = {
      {"XYZ", "unknown text"},
      {"", "empty text"},
      {"MOL", "an amount has no equivalent"},
      {"KG-M", "no equivalent for this dimension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    char eq[QN_NAME_LEN] = "garbage";
    double value = 7.0;
    EXPECT_EQ(units_get_eq_2(c.units, eq, &value, &value, "", "b"), 0);
    EXPECT_STREQ(eq, "");
    EXPECT_EQ(value, 7.0);
  }
  char eq[QN_NAME_LEN] = "garbage";
  double value = 7.0;
  EXPECT_EQ(units_get_eq_2(nullptr, eq, &value, &value, "", "b"), 0);
  EXPECT_STREQ(eq, "");
  EXPECT_EQ(units_get_eq_2("KG/H", eq, &value, &value, "", "b", 0), 0);  // no room at all
}

TEST_F(UnitsLibraryTest, EquivalentIsTruncatedToTheBuffer) {
  char eq[8];
  std::memset(eq, '#', sizeof eq);
  double value = 1.0;
  ASSERT_EQ(units_get_eq_2("KGMOL/H", eq, &value, &value, "", "b", 4), 1);
  EXPECT_STREQ(eq, "LBM");
  EXPECT_EQ(eq[4], '#');
}

// The third character of an equivalent is 'M' or 'm' for molar flows and
// for nothing else, whatever tokens a flow is made of.
TEST_F(UnitsLibraryTest, OnlyMolarFlowsHaveAnMThirdCharacter) {
  auto molar_mark = [](const char* eq) {
    return std::strlen(eq) >= 3 && (eq[2] == 'M' || eq[2] == 'm');
  };
  for (const auto& equivalent : qnhost::detail::us_equivalents()) {
    const std::string text(equivalent.text);
    SCOPED_TRACE(text);
    EXPECT_EQ(molar_mark(text.c_str()), equivalent.dim == kMolarFlow);
  }
  std::vector<std::string> texts;
  for (const auto& a : qnhost::detail::unit_tokens()) {
    texts.emplace_back(a.text);
    for (const auto& b : qnhost::detail::unit_tokens())
      texts.push_back(std::string(a.text) + "/" + std::string(b.text));
  }
  for (const auto& whole : qnhost::detail::whole_unit_texts()) texts.emplace_back(whole.text);
  int molar_flows = 0;
  for (const std::string& text : texts) {
    const auto parsed = qnhost::detail::parse_units(text);
    ASSERT_TRUE(parsed) << text;
    char eq[QN_NAME_LEN];
    double value = 100.0;
    if (units_get_eq_2(text.c_str(), eq, &value, &value, "", "b") == 0) continue;
    const bool molar_flow = parsed->dim == kMolarFlow;
    molar_flows += molar_flow;
    EXPECT_EQ(molar_mark(eq), molar_flow) << text << " -> " << eq;
  }
  EXPECT_GE(molar_flows, 25);  // five amount tokens over seven time tokens
}

// Every equivalent is a text of the vocabulary with the dimension it stands
// for, and is its own equivalent.
TEST_F(UnitsLibraryTest, EquivalentsAreTextsOfTheVocabulary) {
  std::vector<Dimension> seen;
  for (const auto& equivalent : qnhost::detail::us_equivalents()) {
    const std::string text(equivalent.text);
    SCOPED_TRACE(text);
    const auto parsed = qnhost::detail::parse_units(text);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->dim == equivalent.dim);
    for (const Dimension& d : seen) EXPECT_FALSE(d == equivalent.dim) << "dimension twice";
    seen.push_back(equivalent.dim);
    char eq[QN_NAME_LEN];
    double value = 12.5;
    ASSERT_EQ(units_get_eq_2(text.c_str(), eq, &value, &value, "", "b"), 1);
    EXPECT_EQ(eq, text);
    EXPECT_EQ(value, 12.5);
  }
}

TEST_F(UnitsLibraryTest, VocabularyIsUnambiguous) {
  std::set<std::string_view> texts;
  for (const auto& token : qnhost::detail::unit_tokens()) {
    SCOPED_TRACE(std::string(token.text));
    EXPECT_TRUE(texts.insert(token.text).second) << "token twice";
    EXPECT_EQ(token.text.find_first_of("/-"), std::string_view::npos);
    EXPECT_EQ(qnhost::detail::NormalisedUnits(token.text).view(), token.text);
    EXPECT_GT(token.factor, 0.0);
  }
  for (const auto& whole : qnhost::detail::whole_unit_texts()) {
    SCOPED_TRACE(std::string(whole.text));
    EXPECT_TRUE(texts.insert(whole.text).second) << "whole text is also a token or twice";
    EXPECT_EQ(qnhost::detail::NormalisedUnits(whole.text).view(), whole.text);
    EXPECT_GT(whole.factor, 0.0);
  }
}

}  // namespace

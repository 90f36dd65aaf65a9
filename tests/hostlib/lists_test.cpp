// The host's list text form (written by LoadAllSlots, read back by
// list_pop_first), the numeric sort of two parallel lists, number parsing
// and the host's text class.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/qnobject.h"
#include "host/qnutil.h"
#include "hostlib/qnstore.h"
#include "hostlib/text_form.h"

namespace {

using qnhost::SlotValue;

// Runs the host library's list, number and text functions over tables of cases whose expected
// results are mostly literals. The ListsTest fixture keeps one object in the global store:
// value_text sends a value through its slot and LoadAllSlots into text, and pop_all takes such a
// text apart again, so writer and reader are held to the same literal. The sort tests pair each
// value with a name that carries its input position, which shows where every pair went. Number
// texts are also compared with std::to_chars, without using the store.
constexpr const char* kFile = "lists.prj";

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is shared by all tests in the process, so it is emptied first. The file must be
    // added before the object, because add_object refuses a file the store does not hold.
    qnhost::reset();
    qnhost::add_file(kFile, 1);
    ref_ = qnhost::add_object(kFile, QN_CLASS_GENERIC, "O");
  }
  void TearDown() override { qnhost::reset(); }

  // The value text LoadAllSlots gives for a slot holding v.
  std::string value_text(const SlotValue& v) {
    // Each call overwrites the same slot of the same object, so a test can call this in a loop and
    // no value of an earlier call is left to be found.
    qnhost::set_slot(ref_, "slot", v);
    CqnGenericObject o(1, kFile, "O", 0, nullptr, 0);
    CStrList names, values;
    EXPECT_EQ(o.LoadAllSlots(names, values, 0, 0), 1);
    // The answer becomes a std::string while both lists still exist. The marker "<absent>" keeps a
    // null answer apart from an empty text, which is a valid value text.
    const char* text = list2_get_slot_value(&names, &values, "slot", nullptr);
    return text ? text : "<absent>";
  }

  // Every item list_pop_first takes from text, until it answers 0.
  static std::vector<std::string> pop_all(const std::string& text, std::size_t cap = 64) {
    // list_pop_first shortens the list text in place, so it gets a writable copy, with the closing
    // zero that the string's range leaves out.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<std::string> items;
    std::vector<char> item(cap);
    while (list_pop_first(buffer.data(), item.data(), cap)) {
      items.emplace_back(item.data());
      // Even an empty item takes two quote characters, so a text of n bytes cannot hold more than
      // n items. For "a b" (3 bytes) the loop gives up at the fifth item instead of running
      // forever.
      if (items.size() > text.size() + 1) break;  // no progress: a fault
    }
    EXPECT_STREQ(buffer.data(), "") << "the list text was not used up";
    return items;
  }

  qnhost::ObjectRef ref_;
};

// ---------------------------------------------------------------------------
// List text form

TEST_F(ListsTest, ListItemsRoundTripThroughTheTextForm) {
  struct Case {
    std::vector<std::string> items;
    const char* text;
  };
  // An item is quoted when it is empty or holds a blank, a tab, a quote or a backslash, and only
  // quotes and backslashes get a backslash before them. A list of one empty item gives two quotes
  // while an empty list gives no text at all, so the two stay distinct.
  const Case cases[] = {
      {{"a", "b"}, "a b"},
      {{"one item"}, "\"one item\""},
      {{""}, "\"\""},
      {{"", "x", ""}, "\"\" x \"\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"back\\slash"}, "\"back\\\\slash\""},
      {{"tab\there", "end"}, "\"tab\there\" end"},
      {{"?", "PCF"}, "? PCF"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // Both directions are compared with the literal and not with each other, so a mistake shared
    // by writer and reader would still show.
    EXPECT_EQ(value_text(SlotValue::List(c.items)), c.text);
    EXPECT_EQ(pop_all(c.text), c.items) << c.text;
  }
}

TEST_F(ListsTest, ValueTextsOfNumbersAndTexts) {
  struct Case {
    SlotValue value;
    const char* text;
  };
  // Units follow the list rule and are quoted when they hold a blank, as in 0.5 "mm Hg", whereas a
  // text value is given unquoted and unescaped even if it holds quotes. A number without units has
  // no trailing blank.
  const Case cases[] = {
      {SlotValue::Number(1000, "LB/H"), "1000 LB/H"},
      {SlotValue::Number(1000), "1000"},
      {SlotValue::Number(0.1, "ATM"), "0.1 ATM"},
      {SlotValue::Number(1.0 / 3.0), "0.3333333333333333"},
      {SlotValue::Number(1e20), "1e+20"},
      {SlotValue::Number(-2.5e-7, "KG/H"), "-2.5e-07 KG/H"},
      {SlotValue::Number(0.5, "mm Hg"), "0.5 \"mm Hg\""},
      {SlotValue::Text("as it is, \"quotes\" too"), "as it is, \"quotes\" too"},
      {SlotValue::Text(""), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(value_text(c.value), c.text) << c.text;
  // Every number's value text reads back as exactly that number.
  for (double v : {0.1, 1.0 / 3.0, 123456789.123456789, 5e-324, 1.7976931348623157e308}) {
    double back = 0;
    // The comparison below is exact. The loop includes the smallest positive double and the
    // largest finite one, so a text with too few digits or a reader that rounds tiny values to
    // zero fails here.
    ASSERT_EQ(convert_todouble(SlotValue::Number(v).ValueText().c_str(), &back), 0) << v;
    EXPECT_EQ(back, v);
  }
}

// A number's text is std::to_chars's shortest form, fixed or scientific
// by length; the short decimals a report holds are written without the
// general conversion, and must give the same bytes.
TEST(NumberText, IsTheStandardShortestFormOnHardCasesAndARandomSample) {
  // Called without a format or precision, to_chars picks the shortest text that reads back as the
  // same double. It writes no closing zero, so the string is built from the two ends.
  const auto standard = [](double v) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  };
  // The shorter form wins and a tie goes to fixed: 100000 takes six characters against five for
  // 1e+05, so it turns scientific, while 1200000 and 1.2e+06 both take seven and it stays fixed.
  struct Case {
    double value;
    const char* text;
  };
  // Where fixed and scientific forms meet, signs, and the edges of the
  // decimals written without the general conversion.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {10000, "10000"},
      {100000, "1e+05"},
      {120000, "120000"},
      {1200000, "1200000"},
      {12000000, "1.2e+07"},
      {0.001, "0.001"},
      {0.0001, "1e-04"},
      {0.00012, "0.00012"},
      {0.0012, "0.0012"},
      {-11571.26, "-11571.26"},
      {0.30000000000000004, "0.30000000000000004"},
      {1099511627775.5, "1099511627775.5"},
      {1099511627776.0, "1099511627776"},
      {123456789012.34, "123456789012.34"},
      {9007199254740993.0, "9007199254740992"},
      {1e15, "1e+15"},
      {1e22, "1e+22"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qnhost::detail::number_text(c.value), c.text) << c.text;
    // The table itself is checked against the standard library, so a failure tells a wrong
    // expectation from a wrong host text.
    EXPECT_EQ(standard(c.value), c.text) << c.text << ": the table is wrong";
  }

  // Decimals of up to sixteen digits as a report writes them and their
  // neighbours, uniform numbers, and any bit pattern; the first ten
  // disagreements are printed.
  std::mt19937_64 random(20261224);
  // The generator's seed is fixed, so a disagreement comes back on the next run with the same
  // standard library. Each round adds six values, 600000 in all.
  std::vector<double> sample;
  for (int i = 0; i < 100000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 16);
    // With 3 digits m lies in 0 to 999; 125 with exponent 2 gives the text "125e-2", which is read
    // as 1.25.
    const std::uint64_t m = random() % static_cast<std::uint64_t>(std::pow(10.0, digits));
    const std::string text = std::to_string(m) + "e-" + std::to_string(random() % 19);
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    // The neighbours are one step away from a short decimal but need far more digits, so they
    // catch a short path that accepts a value merely close to a decimal.
    for (const double w : {v, -v, std::nextafter(v, 0.0), std::nextafter(v, HUGE_VAL)})
      sample.push_back(w);
    sample.push_back(std::uniform_real_distribution<double>(1e-3, 1e6)(random));
    sample.push_back(std::bit_cast<double>(random()));
  }
  int wrong = 0;
  // Texts are compared, not values, so a NaN among the random bit patterns can still match. Every
  // mismatch is counted, though only ten are printed.
  for (const double v : sample)
    if (qnhost::detail::number_text(v) != standard(v) && ++wrong <= 10)
      ADD_FAILURE() << std::hexfloat << v << ": " << qnhost::detail::number_text(v)
                    << " instead of " << standard(v);
  EXPECT_EQ(wrong, 0);
}

TEST_F(ListsTest, LoadAllSlotsGivesNamesInOrderWithTheirValues) {
  qnhost::set_slot(ref_, "b", SlotValue::Text("two"));
  qnhost::set_slot(ref_, "a", SlotValue::Number(1, "KG"));
  qnhost::set_slot(ref_, "C", SlotValue::List({"x y"}));
  CqnGenericObject o(1, kFile, "O", 0, nullptr, 0);
  CStrList names, values;
  // The old entry must be gone afterwards: LoadAllSlots replaces what the lists held and does not
  // append to it.
  names.Append("stale");
  ASSERT_EQ(o.LoadAllSlots(names, values, 0, 0), 1);
  // Names come in byte order, so the capital C stands before a, and not in the order b, a, C in
  // which they were written.
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_EQ(values.Items(), (std::vector<std::string>{"\"x y\"", "1 KG", "two"}));
  // A handle without a record answers 0 and still empties the names, so a caller cannot mistake
  // the previous object's slots for this one's.
  CqnGenericObject missing(1, kFile, "NONE", 0, nullptr, 0);
  EXPECT_EQ(missing.LoadAllSlots(names, values, 0, 0), 0);
  EXPECT_EQ(names.GetLength(), 0);
}

TEST_F(ListsTest, PopFirstEdges) {
  struct Case {
    const char* list;
    std::size_t cap;
    int taken;
    const char* item;
    const char* rest;
  };
  // Blanks before an item and right after it are used up, but later ones stay. A closing quote
  // ends the item even with no blank behind it. What does not fit is dropped, not left for the
  // next pop: cap 4 turns abcdef into abc and the rest is ghi. With cap 1 an item is still taken,
  // as an empty text.
  const Case cases[] = {
      {"  first   second ", 64, 1, "first", "second "},
      {"\"a b\"c d", 64, 1, "a b", "c d"},
      {"abcdef ghi", 4, 1, "abc", "ghi"},  // an over-long item is cut to cap-1
      {"\"abcdef\" ghi", 4, 1, "abc", "ghi"},
      {"\"unterminated item", 64, 1, "unterminated item", ""},
      {"\"ends in a backslash\\", 64, 1, "ends in a backslash\\", ""},
      {"   ", 64, 0, "", ""},
      {"", 64, 0, "", ""},
      {"x", 1, 1, "", ""},
  };
  for (const Case& c : cases) {
    char list[64];
    std::strcpy(list, c.list);
    char item[65];  // one byte past the largest cap, to see overruns
    // Filling the buffer gives unwritten bytes a known value: with cap 4 the item and its zero may
    // use item[0] to item[3], and item[4] must still be '#'.
    std::memset(item, '#', sizeof item);
    EXPECT_EQ(list_pop_first(list, item, c.cap), c.taken) << c.list;
    EXPECT_STREQ(item, c.item) << c.list;
    EXPECT_STREQ(list, c.rest) << c.list;
    EXPECT_EQ(item[c.cap], '#') << c.list << ": wrote past the item buffer";
  }
  char item[8] = "kept";
  EXPECT_EQ(list_pop_first(nullptr, item, sizeof item), 0);
}

// ---------------------------------------------------------------------------
// Sorting two parallel lists

TEST_F(ListsTest, SortNumericLargestFirstNonNumbersLastTiesStable) {
  struct Case {
    const char* what;
    std::vector<std::string> values;
    std::vector<std::string> sorted_names;  // names are "n0", "n1", ... in input order
  };
  // Only the first item of a value counts: "1e3 LB/H" sorts as 1000, and a quoted 1 followed
  // directly by 0 sorts as 1, not 10. A value such as 12abc is no number and goes last, in input
  // order with the others.
  const Case cases[] = {
      {"flows", {"5", "1", "9", "0", "3", "7"}, {"n2", "n5", "n0", "n4", "n1", "n3"}},
      {"negatives and zero", {"-1", "0", "2.5", "-3"}, {"n2", "n1", "n0", "n3"}},
      {"non-numbers after every number",
       {"x", "-100", "", "10", "1e3 LB/H", "12abc"},
       {"n4", "n3", "n1", "n0", "n2", "n5"}},
      {"ties keep their order",
       {"1", "2", "1", "2", "x", "y"},
       {"n1", "n3", "n0", "n2", "n4", "n5"}},
      {"quoted first items", {"\"2\" KG", "\"1\"0", "\"x\" 5", "3"}, {"n3", "n0", "n1", "n2"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    CStrList values, names;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      values.Append(c.values[i].c_str());
      names.Append(("n" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(list2_sort_slots_numeric(&values, &names, 0), 1) << c.what;
    EXPECT_EQ(names.Items(), c.sorted_names) << c.what;
    // The values went with their names.
    for (int i = 0; i < names.GetLength(); ++i) {
      // The digits after the n give the input position, so n4 must now stand beside the value that
      // was fifth.
      const int from = std::stoi(std::string(names.GetTextAt(i)).substr(1));
      EXPECT_EQ(values.GetTextAt(i), c.values[static_cast<std::size_t>(from)]) << c.what;
    }
  }
}

// Longer lists than the short ones components come in: each number twice,
// ties in their order.
TEST_F(ListsTest, SortNumericOfALongListIsStable) {
  CStrList values, names;
  const int n = 100;
  for (int i = 0; i < n; ++i) {
    // 7 and 50 have no common factor, so i from 0 to 49 gives each value once and i + 50 gives the
    // same value again.
    values.Append(std::to_string(i * 7 % 50).c_str());
    names.Append(("n" + std::to_string(i)).c_str());
  }
  ASSERT_EQ(list2_sort_slots_numeric(&values, &names, 0), 1);
  std::vector<std::string> expected_names, expected_values;
  // The expected order comes from scanning values downwards and positions upwards, without any
  // sort. For 49 it finds i = 7 and i = 57, so n7 and n57 lead.
  for (int v = 49; v >= 0; --v)
    for (int i = 0; i < n; ++i)
      if (i * 7 % 50 == v) {
        expected_names.push_back("n" + std::to_string(i));
        expected_values.push_back(std::to_string(v));
      }
  EXPECT_EQ(names.Items(), expected_names);
  EXPECT_EQ(values.Items(), expected_values);
}

TEST_F(ListsTest, SortOfListsOfDifferentLengthsKeepsTheTail) {
  CStrList values, names;
  for (const char* v : {"1", "3", "2", "9"}) values.Append(v);
  for (const char* n : {"a", "b", "c"}) names.Append(n);
  ASSERT_EQ(list2_sort_slots_numeric(&values, &names, 0), 1);
  // Only the three pairs both lists have are sorted; the fourth value, 9, stays at the end
  // although it is the largest.
  EXPECT_EQ(values.Items(), (std::vector<std::string>{"3", "2", "1", "9"}));
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(list2_sort_slots_numeric(nullptr, &names, 0), 0);
}

TEST_F(ListsTest, SlotValueFromParallelLists) {
  CStrList names, values;
  names.Append("A");
  values.Append("1 KG");
  names.Append("B");
  values.Append("2");
  EXPECT_STREQ(list2_get_slot_value(&names, &values, "B", nullptr), "2");
  EXPECT_EQ(list2_get_slot_value(&names, &values, "b", nullptr), nullptr) << "names match exactly";
  // The names are now longer than the values, and the lookup must answer null instead of reading
  // beyond the last value.
  names.Append("C");  // a name without a value
  EXPECT_EQ(list2_get_slot_value(&names, &values, "C", nullptr), nullptr);
  EXPECT_EQ(list2_get_slot_value(nullptr, &values, "A", nullptr), nullptr);
  EXPECT_EQ(list2_get_slot_value(&names, &values, nullptr, nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Numbers and texts

TEST_F(ListsTest, ConvertToDoubleTakesWholeNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Blanks around a number are accepted, but the rest must be one finite decimal number: 1e999
  // overflows and is refused, not turned into infinity.
  const Case cases[] = {
      {"12", true, 12},   {"  -0.5 ", true, -0.5}, {"+3", true, 3},   {"1e3", true, 1000},
      {".5", true, 0.5},  {"12abc", false, 0},     {"", false, 0},    {"   ", false, 0},
      {"abc", false, 0},  {"nan", false, 0},       {"inf", false, 0}, {"1e999", false, 0},
      {"0x10", false, 0}, {"1 2", false, 0},       {"--1", false, 0},
  };
  for (const Case& c : cases) {
    // 42 shows whether the output was touched: a failed convert_todouble leaves it alone, while
    // APIConvertToDouble sets its output to 0 and also returns 0.
    double v = 42;
    EXPECT_EQ(convert_todouble(c.text, &v) == 0, c.ok) << "\"" << c.text << "\"";
    EXPECT_EQ(v, c.ok ? c.value : 42) << "\"" << c.text << "\"";
    double api = 42;
    EXPECT_EQ(CqnStringLib::APIConvertToDouble(c.text, api), c.ok ? c.value : 0) << c.text;
    EXPECT_EQ(api, c.ok ? c.value : 0) << c.text;
  }
  double v = 1;
  EXPECT_NE(convert_todouble(nullptr, &v), 0);
  EXPECT_NE(convert_todouble("1", nullptr), 0);
}

TEST_F(ListsTest, HostText) {
  CqnString s("VAPOR MASS FLOW (sim)");
  EXPECT_EQ(s.Find("(sim)"), 16);
  EXPECT_EQ(s.Find("(SIM)"), -1);
  EXPECT_EQ(s.Find(nullptr), -1);
  EXPECT_EQ(s.Find('M'), 6);
  EXPECT_EQ(s.GetLength(), 21);
  EXPECT_EQ(s[0], 'V');
  // An index equal to the length, or a negative one, answers the zero character. Left is just as
  // lenient: a negative count gives an empty text and one too large gives the whole text.
  EXPECT_EQ(s.GetAt(21), '\0');
  EXPECT_EQ(s.GetAt(-1), '\0');
  EXPECT_STREQ(s.Left(5).Text(), "VAPOR");
  EXPECT_STREQ(s.Left(-2).Text(), "");
  EXPECT_STREQ(s.Left(99).Text(), s.Text());
  EXPECT_FALSE(s.IsEmpty());
  EXPECT_FALSE(s.IsBlank());
  EXPECT_TRUE(CqnString(" \t ").IsBlank());
  EXPECT_TRUE(CqnString(nullptr).IsEmpty());
  CqnString t;
  t = "x";
  EXPECT_STREQ(t.Text(), "x");
}

}  // namespace

// Readers of the host's slot lists, the warning slot names, the blank
// filler and the "cannot be sized" message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"

namespace {

// The two parallel lists the host's list library takes: names and values.
class SlotLists {
 public:
  SlotLists(std::initializer_list<std::pair<const char*, std::string>> slots) {
    for (const auto& [name, value] : slots) {
      names_.Append(name);
      values_.Append(value.c_str());
    }
  }
  void* a() { return &names_; }
  void* b() { return &values_; }

 private:
  CStrList names_;
  CStrList values_;
};

class ListReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { qnhost::reset(); }
  void TearDown() override { qnhost::reset(); }
};

struct ValueUnitsCase {
  const char* value_text;  // null: slot absent
  double value;
  const char* units;
};

TEST_F(ListReaderTest, ValueAndUnits) {
  const ValueUnitsCase cases[] = {
      {"1000 LB/H", 1000.0, "LB/H"},
      {"0.5 \"mm Hg\"", 0.5, "mm Hg"},
      {"42", 42.0, ""},
      {"abc LB/H", 0.0, "LB/H"},  // not a number
      {"", 0.0, ""},
      {nullptr, 0.0, ""},
  };
  for (const ValueUnitsCase& c : cases) {
    SlotLists lists = c.value_text ? SlotLists{{"OTHER", "1 X"}, {"FLOW", c.value_text}}
                                   : SlotLists{{"OTHER", "1 X"}};
    double value = -1.0;
    char units[QN_NAME_LEN] = "untouched";
    st_prop_get_value_and_units_from_list2(lists.a(), lists.b(), "FLOW", &value, units);
    EXPECT_DOUBLE_EQ(value, c.value) << (c.value_text ? c.value_text : "absent");
    EXPECT_STREQ(units, c.units) << (c.value_text ? c.value_text : "absent");
  }
}

TEST_F(ListReaderTest, ValueAndUnitsOfAnOverlongTextStayInTheirBuffers) {
  const std::string long_units(300, 'U');
  SlotLists lists{{"FLOW", "7 " + long_units + " " + std::string(600, 'x')}};
  double value = 0.0;
  char units[QN_NAME_LEN + 8];
  std::memset(units, 'z', sizeof units);
  st_prop_get_value_and_units_from_list2(lists.a(), lists.b(), "FLOW", &value, units);
  EXPECT_DOUBLE_EQ(value, 7.0);
  EXPECT_EQ(std::string(units), long_units.substr(0, QN_NAME_LEN - 1));
  EXPECT_EQ(units[QN_NAME_LEN], 'z');
}

TEST_F(ListReaderTest, AddSlotValues) {
  SlotLists lists{{"A", "1"}, {"B", "2.5"}, {"C", "x"}, {"D", "-4"}};
  EXPECT_DOUBLE_EQ(st_prop_add_slot_values(lists.a(), lists.b(), "A", "B", "D"), -0.5);
  EXPECT_DOUBLE_EQ(st_prop_add_slot_values(lists.a(), lists.b(), "A", "C", "ABSENT"), 1.0);
  EXPECT_DOUBLE_EQ(st_prop_add_slot_values(lists.a(), lists.b(), "ABSENT", "C", nullptr), 0.0);
}

struct VolumeCase {
  const char* numerator;  // null: absent
  const char* denominator;
  double volume;
};

TEST_F(ListReaderTest, VolumeOnlyWhenBothArePositive) {
  const VolumeCase cases[] = {
      {"10", "4", 2.5},   {"0", "4", 0.0},     {"10", "0", 0.0},
      {"-10", "-4", 0.0}, {"10", "-4", 0.0},   {"abc", "4", 0.0},
      {"10", "abc", 0.0}, {nullptr, "4", 0.0}, {"10", nullptr, 0.0},
  };
  for (const VolumeCase& c : cases) {
    SlotLists full{{"M", c.numerator ? c.numerator : ""},
                   {"D", c.denominator ? c.denominator : ""}};
    const char* m = c.numerator ? "M" : "ABSENT";
    const char* d = c.denominator ? "D" : "ABSENT";
    EXPECT_DOUBLE_EQ(st_prop_get_volume(full.a(), full.b(), m, d), c.volume)
        << (c.numerator ? c.numerator : "absent") << " / "
        << (c.denominator ? c.denominator : "absent");
  }
}

struct FirstItemCase {
  const char* value_text;  // null: absent
  const char* first_item;
  double value;
};

TEST_F(ListReaderTest, FirstItemOfAList) {
  const FirstItemCase cases[] = {
      {"12.5 KG/H", "12.5", 12.5},
      {"abc def ghi", "abc", 0.0},
      {"\"two words\" 3", "two words", 0.0},
      {"", "", 0.0},
      {nullptr, "kept", 0.0},  // absent: first item left as it was
  };
  for (const FirstItemCase& c : cases) {
    SlotLists lists = c.value_text ? SlotLists{{"S", c.value_text}} : SlotLists{{"T", "1"}};
    char slot[] = "S";
    char first[QN_TEXT_LEN] = "kept";
    double value = -1.0;
    const auto live = qnhost::counters().heap_blocks_live;
    EXPECT_EQ(st_prop_get_value_from_list2(lists.a(), lists.b(), slot, first, value), 1);
    EXPECT_STREQ(first, c.first_item);
    EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_EQ(qnhost::counters().heap_blocks_live, live);  // working buffer released
  }
}

TEST_F(ListReaderTest, FirstItemWithoutMemoryTellsTheUser) {
  SlotLists lists{{"S", "1 2"}};
  char slot[] = "S";
  char first[QN_TEXT_LEN] = "kept";
  double value = -1.0;
  qnhost::fail_allocation_after(1);
  EXPECT_EQ(st_prop_get_value_from_list2(lists.a(), lists.b(), slot, first, value), 0);
  ASSERT_EQ(qnhost::printed_messages().size(), 1u);
  EXPECT_EQ(qnhost::printed_messages()[0], "Out of memory. OES -101");
  EXPECT_STREQ(first, "kept");
  EXPECT_DOUBLE_EQ(value, -1.0);
}

TEST(WarningSlotName, ZeroPaddedBelowTen) {
  const std::pair<int, const char*> cases[] = {
      {3, "Warning 03"},  {9, "Warning 09"}, {10, "Warning 10"},
      {12, "Warning 12"}, {0, "Warning 00"}, {-5, "Warning 0-5"},
  };
  for (const auto& [number, name] : cases) {
    char out[QN_NAME_LEN] = "";
    EXPECT_EQ(st_prop_setup_get_warning_slot_name(number, out), 1);
    EXPECT_STREQ(out, name) << number;
  }
}

TEST(BlanksAtEnd, EveryZeroByteInRangeBecomesBlank) {
  char buffer[8] = {'a', 'b', '\0', 'c', '\0', '\0', '\0', '\0'};
  str_add_blanks_at_end(buffer, 6);
  EXPECT_EQ(std::string(buffer, 8), std::string("ab c  \0\0", 8));
  char untouched[4] = {'\0', 'x', '\0', 'y'};
  str_add_blanks_at_end(untouched, 0);
  str_add_blanks_at_end(untouched, -3);
  EXPECT_EQ(std::string(untouched, 4), std::string("\0x\0y", 4));
}

class ErrorMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qnhost::reset();
    qnhost::set_message_sink(nullptr);
  }
  void TearDown() override { qnhost::reset(); }
};

constexpr const char* kPrefix = "This item cannot be sized because of incomplete information.\n ";

TEST_F(ErrorMessageTest, ToTheUserInCaseModesElseWithTheItem) {
  const std::pair<const char*, bool> modes[] = {
      {"-cas", true}, {"-CAS", true}, {"-Cas", true}, {"-c", true},  {"-C", true},
      {"-ca", false}, {"cas", false}, {"", false},    {"-x", false}, {nullptr, false},
  };
  int item_a = 0, item_b = 0, item_c = 0;
  const std::string detail = "Stream FEED has no flow (100% of %s missing)";
  for (const auto& [mode, to_user] : modes) {
    qnhost::clear_messages();
    st_prop_write_error_message(&item_a, &item_b, &item_c, detail.c_str(), mode);
    const char* label = mode ? mode : "null";
    if (to_user) {
      ASSERT_EQ(qnhost::printed_messages().size(), 1u) << label;
      EXPECT_EQ(qnhost::printed_messages()[0], kPrefix + detail) << label;
      EXPECT_TRUE(qnhost::item_messages().empty()) << label;
    } else {
      ASSERT_EQ(qnhost::item_messages().size(), 1u) << label;
      const qnhost::ItemMessage& m = qnhost::item_messages()[0];
      EXPECT_EQ(m.text, kPrefix + detail) << label;
      EXPECT_EQ(m.item_a, &item_a);
      EXPECT_EQ(m.item_b, &item_b);
      EXPECT_EQ(m.item_c, &item_c);
      EXPECT_TRUE(qnhost::printed_messages().empty()) << label;
    }
  }
}

TEST_F(ErrorMessageTest, LongDetailIsTruncatedToTheMessageBuffer) {
  const std::string detail(1000, 'd');
  st_prop_write_error_message(nullptr, nullptr, nullptr, detail.c_str(), "-c");
  ASSERT_EQ(qnhost::printed_messages().size(), 1u);
  const std::string& shown = qnhost::printed_messages()[0];
  EXPECT_EQ(shown.size(), QN_MESSAGE_LEN - 1);
  EXPECT_EQ(shown.rfind(kPrefix, 0), 0u);
}

}  // namespace

// The unit-aware write and the units probe: which units a number is stored
// in, for every unit type and every shape of the slot it lands on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/slot_access.h"
#include "core/vocabulary.h"
#include "host/qnunits.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

using stprop_test::list;
using stprop_test::num;
using stprop_test::text;

// Checks which number and units end up in a slot, and how often the units library is opened on the
// way. The fixture adds one stream, S1; tests seed its slot through the store reference, call the
// code through the opened stream or a handle pair, and read the result back from the store. Table
// tests erase the slot before each row, so rows do not depend on each other. The units counters
// run on through a test, so expected counts are totals up to that point.
constexpr double kLbPerKg = 2.20462262185;
// About 45.359, the number expected wherever 100 LB/H ends up stored as KG/H.
constexpr double k100LbInKg = 100.0 / kLbPerKg;
constexpr const char* kSlot = "LIQUID MASS FLOW";

class SlotWriteTest : public stprop_test::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ref_ = add_stream("S1");
    stream_ = open_stream("S1");
  }
  void TearDown() override {
    // The stream goes before the base fixture is torn down, the reverse of the order in SetUp.
    stream_.reset();
    ModuleTest::TearDown();
  }
  qnhost::ObjectRef ref_;
  std::unique_ptr<CqnStream> stream_;
};

// Slot shapes the write meets, and whether the probe finds units in them.
struct ProbeCase {
  const char* name;
  std::optional<qnhost::SlotValue> slot;
  const char* units;  // null: no units of its own
};

// A list counts as a number placeholder when it has two or three entries and its first is a single
// blank or contains a question mark; the second entry is then its units. An empty text, two blanks
// or a digit in front does not qualify, nor does a list of four. A plain text is not taken for
// units even when it spells KG/H.
const ProbeCase kProbeCases[] = {
    {"absent", std::nullopt, nullptr},
    {"number with units", num(5.0, "KG/H"), "KG/H"},
    {"number without units", num(5.0), nullptr},
    {"text", text("KG/H"), nullptr},
    {"placeholder ?", list({"?", "KG/H"}), "KG/H"},
    {"placeholder containing ?", list({"x?y", "KG/H"}), "KG/H"},
    {"placeholder blank, three entries", list({" ", "KG/H", "extra"}), "KG/H"},
    {"empty first entry", list({"", "KG/H"}), nullptr},
    {"number first entry", list({"3", "KG/H"}), nullptr},
    {"two blanks first entry", list({"  ", "KG/H"}), nullptr},
    {"four entries", list({"?", "KG/H", "a", "b"}), nullptr},
    {"one entry", list({"?"}), nullptr},
};

TEST_F(SlotWriteTest, ProbeFindsOwnUnits) {
  for (const ProbeCase& c : kProbeCases) {
    qnhost::erase_slot(ref_, kSlot);
    if (c.slot) set(ref_, kSlot, *c.slot);
    // A fresh buffer per row, so units found for an earlier row cannot satisfy the comparison
    // below.
    char units[QN_NAME_LEN] = "untouched";
    const int found = CheckSlotForUnits(stream_.get(), kSlot, units);
    EXPECT_EQ(found, c.units ? 1 : 0) << c.name;
    if (c.units) {
      EXPECT_STREQ(units, c.units) << c.name;
    }
  }
  char units[QN_NAME_LEN];
  EXPECT_EQ(CheckSlotForUnits(nullptr, kSlot, units), 0);
  EXPECT_EQ(CheckSlotForUnits(stream_.get(), nullptr, units), 0);
  EXPECT_EQ(CheckSlotForUnits(stream_.get(), kSlot, nullptr), 0);
  auto absent = open_stream("NOT THERE");
  EXPECT_EQ(CheckSlotForUnits(absent.get(), kSlot, units), 0);
}

TEST_F(SlotWriteTest, ProbeTruncatesLongUnitsToItsBuffer) {
  const std::string long_units(300, 'U');
  set(ref_, kSlot, list({"?", long_units}));
  // Eight guard bytes follow the size the probe may fill. Of the 300 letters, 127 and a terminator
  // fill the first 128 bytes, and the guard keeps its x.
  char units[QN_NAME_LEN + 8];
  std::memset(units, 'x', sizeof units);
  ASSERT_EQ(CheckSlotForUnits(stream_.get(), kSlot, units), 1);
  EXPECT_EQ(std::string(units), long_units.substr(0, QN_NAME_LEN - 1));
  EXPECT_EQ(units[QN_NAME_LEN], 'x');  // nothing past the 128 bytes
}

struct WriteCase {
  const char* name;
  std::optional<qnhost::SlotValue> slot;
  // In these rows type 1 selects KG/H and types 0, 2 and -1 select LB/H, unless the slot has units
  // of its own that can take the value.
  int unit_type;
  double value;  // stored number
  const char* units;
};

// 100 LB/H written with the mass-flow triple.
const WriteCase kWriteCases[] = {
    {"no slot, type 0", std::nullopt, 0, 100.0, "LB/H"},
    {"no slot, type 1", std::nullopt, 1, k100LbInKg, "KG/H"},
    {"no slot, type 2", std::nullopt, 2, 100.0, "LB/H"},
    {"no slot, type -1", std::nullopt, -1, 100.0, "LB/H"},
    {"LB/H slot, type 1", num(5.0, "LB/H"), 1, 100.0, "LB/H"},
    {"KG/H slot, type 0", num(5.0, "KG/H"), 0, k100LbInKg, "KG/H"},
    {"KG/H slot, type 2", num(5.0, "KG/H"), 2, k100LbInKg, "KG/H"},
    {"number without units, type 1", num(5.0), 1, k100LbInKg, "KG/H"},
    {"number without units, type 2", num(5.0), 2, 100.0, "LB/H"},
    {"text slot, type 1", text("abc"), 1, k100LbInKg, "KG/H"},
    {"placeholder ?, type 0", list({"?", "KG/H"}), 0, k100LbInKg, "KG/H"},
    {"placeholder blank, type 2", list({" ", "KG/H"}), 2, k100LbInKg, "KG/H"},
    {"placeholder three entries, type 1", list({"a?", "LB/H", "z"}), 1, 100.0, "LB/H"},
    {"empty first entry, type 1", list({"", "LB/H"}), 1, k100LbInKg, "KG/H"},
    {"number first entry, type 0", list({"7", "KG/H"}), 0, 100.0, "LB/H"},
    {"four entries, type 2", list({"?", "KG/H", "a", "b"}), 2, 100.0, "LB/H"},
    // Own units of another dimension cannot take a mass flow: the number is
    // stored in the units it is really in, never relabelled.
    {"own units of a density, type 1", list({"?", "PCF"}), 1, k100LbInKg, "KG/H"},
    {"own units of a density, type 2", num(3.0, "PCF"), 2, 100.0, "LB/H"},
};

TEST_F(SlotWriteTest, StoresInProjectUnitsUnlessSlotHasItsOwn) {
  for (const WriteCase& c : kWriteCases) {
    qnhost::erase_slot(ref_, kSlot);
    if (c.slot) set(ref_, kSlot, *c.slot);
    // For the KG/H slot with type 0, the type alone would give 100 LB/H, but the slot's units win
    // and 100 / 2.20462262185 = 45.359 is stored.
    EXPECT_EQ(ob_adjust_and_add_in_correct_base_type_api(stream_.get(), kSlot, 100.0, "LB/H",
                                                         "LB/H", "KG/H", c.unit_type),
              1)
        << c.name;
    // The tolerance is relative and absorbs the rounding of kLbPerKg, which is given to twelve
    // digits.
    EXPECT_NEAR(number(ref_, kSlot), c.value, 1e-9 * c.value) << c.name;
    EXPECT_EQ(units(ref_, kSlot), c.units) << c.name;
  }
}

TEST_F(SlotWriteTest, UnconvertibleValueKeepsItsOwnUnits) {
  // A first conversion that fails leaves the number in the units it came in.
  ob_adjust_and_add_in_correct_base_type_api(stream_.get(), kSlot, 7.0, "NO SUCH UNIT", "LB/H",
                                             "KG/H", 1);
  // With no slot present type 1 aims at KG/H, but 7.0 cannot be converted from an unknown unit, so
  // number and label must both stay as passed.
  EXPECT_DOUBLE_EQ(number(ref_, kSlot), 7.0);
  EXPECT_EQ(units(ref_, kSlot), "NO SUCH UNIT");
}

TEST_F(SlotWriteTest, WriteInUnitsSpellsTheTriple) {
  stprop::write_in_units(stream_.get(), stprop::slot::kTotalMassDensity, 62.428,
                         stprop::units::kMassDensity, 1);
  // 62.428 lb/ft3 is about 1000 kg/m3; the wide tolerance covers the rounded input.
  EXPECT_NEAR(number(ref_, stprop::slot::kTotalMassDensity), 1000.0, 0.01);
  EXPECT_EQ(units(ref_, stprop::slot::kTotalMassDensity), "KG/M3");
}

TEST_F(SlotWriteTest, ReadInUnitsLeavesValueOnFailedRead) {
  set(ref_, kSlot, num(1.0, "KG/H"));
  double value = -1.0;
  EXPECT_EQ(stprop::read_in_units(stream_.get(), kSlot, "LB/H", &value), 1);
  EXPECT_NEAR(value, kLbPerKg, 1e-9);
  // Reset, so that the exact -1.0 below shows the failed read wrote nothing.
  value = -1.0;
  EXPECT_EQ(stprop::read_in_units(stream_.get(), "ABSENT", "LB/H", &value), 0);
  EXPECT_EQ(value, -1.0);
}

TEST_F(SlotWriteTest, WriteBracketsTheUnitsLibrary) {
  ASSERT_FALSE(units_is_open());
  ob_adjust_and_add_in_correct_base_type_api(stream_.get(), kSlot, 1.0, "LB/H", "LB/H", "KG/H", 1);
  EXPECT_FALSE(units_is_open());  // closed again: it opened it
  EXPECT_EQ(qnhost::counters().units_opens, 1u);
  EXPECT_EQ(qnhost::counters().units_closes, 1u);
  EXPECT_EQ(qnhost::counters().conversions_while_closed, 0u);

  units_open();
  ob_adjust_and_add_in_correct_base_type_api(stream_.get(), kSlot, 1.0, "LB/H", "LB/H", "KG/H", 1);
  EXPECT_TRUE(units_is_open());  // left open: it was open before
  // One open from the first write plus the test's own; the second write added neither an open nor
  // a close.
  EXPECT_EQ(qnhost::counters().units_opens, 2u);
  EXPECT_EQ(qnhost::counters().units_closes, 1u);
  units_close();
}

TEST_F(SlotWriteTest, LazyBracketOpensOnlyWhenAsked) {
  { stprop::LazyUnitsBracket lazy; }
  EXPECT_EQ(qnhost::counters().units_opens, 0u);
  {
    stprop::LazyUnitsBracket lazy;
    lazy.open();
    // Opening twice must count once, and leaving the scope must close once.
    lazy.open();
    EXPECT_TRUE(units_is_open());
  }
  EXPECT_FALSE(units_is_open());
  EXPECT_EQ(qnhost::counters().units_opens, 1u);
  EXPECT_EQ(qnhost::counters().units_closes, 1u);
}

struct HandleCase {
  const char* name;
  std::optional<qnhost::SlotValue> slot;
  int unit_type;
  double value;
  const char* units;
};

// Unlike the stream version, this one goes by the unit type alone: over a slot already in KG/H,
// type 0 stores 100 LB/H, where the stream version stores 45.359 KG/H.
TEST_F(SlotWriteTest, HandleTwinWritesTargetUnitsWithoutLookingAtTheSlot) {
  const HandleCase cases[] = {
      {"type 0", std::nullopt, 0, 100.0, "LB/H"},
      {"type 1", std::nullopt, 1, k100LbInKg, "KG/H"},
      {"type 2", std::nullopt, 2, 100.0, "LB/H"},
      {"own KG/H, type 0", num(1.0, "KG/H"), 0, 100.0, "LB/H"},
  };
  void* a = nullptr;
  void* b = nullptr;
  qnhost::object_handles(ref_, &a, &b);
  ASSERT_NE(a, nullptr);
  for (const HandleCase& c : cases) {
    qnhost::erase_slot(ref_, kSlot);
    if (c.slot) set(ref_, kSlot, *c.slot);
    EXPECT_EQ(ob_adjust_and_add_in_correct_base_type(a, b, kSlot, 100.0, "LB/H", "LB/H", "KG/H",
                                                     c.unit_type),
              1)
        << c.name;
    EXPECT_NEAR(number(ref_, kSlot), c.value, 1e-9 * c.value) << c.name;
    EXPECT_EQ(units(ref_, kSlot), c.units) << c.name;
  }
  EXPECT_FALSE(units_is_open());
}

}  // namespace

// The slot-value cache seen through the host's read counters: what hits,
// what misses, what re-keys the record and what a failed read leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "core/cache.h"
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

namespace cached = stprop::cached;
namespace slot = stprop::slot;
using stprop_test::num;
using stprop_test::text;

constexpr double kLbPerKg = 2.20462262185;

class CacheTest : public stprop_test::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    stprop::st_prop_cache_clear();
  }
  // A stream with a total mass flow of 1000 LB/H and a few more slots.
  qnhost::ObjectRef stream_with_flows(const std::string& name, double total = 1000.0) {
    auto ref = add_stream(name);
    set(ref, slot::kTotalMassFlow, num(total, "LB/H"));
    set(ref, slot::kLiquidMassFlow, num(total / 4, "LB/H"));
    set(ref, slot::kVaporFraction, num(0.75));
    set(ref, slot::kTemperature, num(300.0, "DEG K"));
    set(ref, slot::kPrimaryFluidComponent, text("WATER"));
    return ref;
  }
  static std::uint64_t in_units() { return qnhost::counters().read_in_units; }
  static std::uint64_t numbers() { return qnhost::counters().read_number; }
  static std::uint64_t texts() { return qnhost::counters().read_text; }
  static const stprop::SlotValueCache& record() { return stprop::slot_value_cache(); }
};

TEST_F(CacheTest, ValueInUnitsHitsOnSameUnitsIgnoringCase) {
  stream_with_flows("S1");
  auto s1 = open_stream("S1");
  struct Step {
    const char* units;
    double value;
    std::uint64_t reads;  // database reads in units so far
  };
  const Step steps[] = {
      {"LB/H", 1000.0, 1},
      {"LB/H", 1000.0, 1},             // hit
      {"lb/h", 1000.0, 1},             // still a hit
      {"KG/H", 1000.0 / kLbPerKg, 2},  // read, replaces value and units
      {"kg/h", 1000.0 / kLbPerKg, 2},
      {"LB/H", 1000.0, 3},
  };
  for (const Step& step : steps) {
    double value = -1.0;
    EXPECT_EQ(cached::total_mass_flow(s1.get(), step.units, &value), 1) << step.units;
    EXPECT_NEAR(value, step.value, 1e-9 * step.value) << step.units;
    EXPECT_EQ(in_units(), step.reads) << step.units;
  }
  EXPECT_STREQ(record().key, "S1");
  EXPECT_EQ(record().key_valid, 1);
  EXPECT_STREQ(record().units_total_mass_flow, "LB/H");
}

TEST_F(CacheTest, AnotherObjectEmptiesTheRecord) {
  stream_with_flows("A", 1000.0);
  stream_with_flows("B", 2000.0);
  auto a = open_stream("A");
  auto b = open_stream("B");
  double value = 0.0;
  char component[QN_NAME_LEN];
  cached::total_mass_flow(a.get(), "LB/H", &value);
  cached::primary_fluid_component(a.get(), component);
  EXPECT_EQ(in_units(), 1u);
  cached::liquid_mass_flow(b.get(), "LB/H", &value);  // any entry of B
  EXPECT_DOUBLE_EQ(value, 500.0);
  EXPECT_EQ(record().have_total_mass_flow, 0);
  EXPECT_EQ(record().have_primary_fluid_component, 0);
  cached::total_mass_flow(a.get(), "LB/H", &value);
  EXPECT_DOUBLE_EQ(value, 1000.0);
  EXPECT_EQ(in_units(), 3u);
}

TEST_F(CacheTest, ModulesOwnWritesLeaveTheOldValueCached) {
  auto ref = stream_with_flows("S1");
  auto s1 = open_stream("S1");
  double value = 0.0;
  ASSERT_EQ(cached::liquid_mass_flow(s1.get(), "LB/H", &value), 1);
  ob_adjust_and_add_in_correct_base_type_api(s1.get(), slot::kLiquidMassFlow, 900.0, "LB/H", "LB/H",
                                             "KG/H", 0);
  EXPECT_DOUBLE_EQ(number(ref, slot::kLiquidMassFlow), 900.0);
  ASSERT_EQ(cached::liquid_mass_flow(s1.get(), "LB/H", &value), 1);
  EXPECT_DOUBLE_EQ(value, 250.0);  // documented staleness
  EXPECT_EQ(in_units(), 1u);
}

TEST_F(CacheTest, FailedReadKeepsEntryEmptyAndAsksAgain) {
  add_stream("S1");
  auto s1 = open_stream("S1");
  for (std::uint64_t call = 1; call <= 2; ++call) {
    double value = -1.0;
    EXPECT_EQ(cached::total_mass_flow(s1.get(), "LB/H", &value), 0);
    EXPECT_EQ(value, -1.0);  // the caller's default survives
    EXPECT_EQ(record().have_total_mass_flow, 0);
    EXPECT_EQ(in_units(), call);
  }
  char component[QN_NAME_LEN] = "kept";
  EXPECT_EQ(cached::primary_fluid_component(s1.get(), component), 0);
  EXPECT_EQ(record().have_primary_fluid_component, 0);
}

TEST_F(CacheTest, MissingObjectOrSlotLeavesRecordAlone) {
  stream_with_flows("S1");
  auto s1 = open_stream("S1");
  double value = 0.0;
  cached::total_mass_flow(s1.get(), "LB/H", &value);
  auto& r = stprop::slot_value_cache();
  EXPECT_EQ(stprop::st_prop_cached_value_in_units(nullptr, slot::kTotalMassFlow, &value, "LB/H",
                                                  &r.total_mass_flow, r.units_total_mass_flow,
                                                  &r.have_total_mass_flow),
            0);
  EXPECT_EQ(
      stprop::st_prop_cached_value_in_units(s1.get(), nullptr, &value, "LB/H", &r.total_mass_flow,
                                            r.units_total_mass_flow, &r.have_total_mass_flow),
      0);
  EXPECT_EQ(cached::line_vapor_fraction(nullptr, &value), 0);
  EXPECT_EQ(record().have_total_mass_flow, 1);
  EXPECT_STREQ(record().key, "S1");
}

TEST_F(CacheTest, NumberAndTextReadersHitWhileKeyHolds) {
  stream_with_flows("S1");
  auto s1 = open_stream("S1");
  double fraction = 0.0;
  char component[QN_NAME_LEN] = "";
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(cached::vapor_fraction(s1.get(), &fraction), 1);
    EXPECT_EQ(cached::primary_fluid_component(s1.get(), component), 1);
  }
  EXPECT_DOUBLE_EQ(fraction, 0.75);
  EXPECT_STREQ(component, "WATER");
  EXPECT_EQ(numbers(), 1u);
  EXPECT_EQ(texts(), 1u);
  EXPECT_EQ(cached::solid_fraction(s1.get(), &fraction), 0);  // absent: a miss, not a hit
}

TEST_F(CacheTest, NumberReadsThroughInheritance) {
  auto parent = add_generic("BASE");
  set(parent, slot::kSolidFraction, num(0.125));
  auto ref = stream_with_flows("S1");
  qnhost::set_parents(ref, {"BASE"});
  auto s1 = open_stream("S1");
  double fraction = 0.0;
  EXPECT_EQ(cached::solid_fraction(s1.get(), &fraction), 1);
  EXPECT_DOUBLE_EQ(fraction, 0.125);
}

TEST_F(CacheTest, LineNumberIsKeyedByLineName) {
  auto ref = stream_with_flows("S1");
  qnhost::set_line_name(ref, "LINE-7");
  auto s1 = open_stream("S1");
  double value = 0.0;
  EXPECT_EQ(cached::line_vapor_fraction(s1.get(), &value), 1);
  EXPECT_EQ(cached::line_vapor_fraction(s1.get(), &value), 1);
  EXPECT_DOUBLE_EQ(value, 0.75);
  EXPECT_EQ(numbers(), 1u);
  EXPECT_STREQ(record().key, "LINE-7");
  // The object readers compare the object name with that key: a miss that
  // re-keys the record to the object name and empties the line entry.
  cached::total_mass_flow(s1.get(), "LB/H", &value);
  EXPECT_STREQ(record().key, "S1");
  EXPECT_EQ(record().have_vapor_fraction, 0);
  cached::line_vapor_fraction(s1.get(), &value);
  EXPECT_EQ(numbers(), 2u);
}

struct LineCase {
  const char* name;
  const char* line_name;  // null: the object name
  std::uint64_t text_reads;
  std::uint64_t pair_reads;
};

// Readers 5 and 6 test the line name but key the record by the object name:
// a stream whose line name differs never hits and empties the record on
// every call.
TEST_F(CacheTest, LineTextAndPairHitOnlyWhenLineNameIsObjectName) {
  const LineCase cases[] = {
      {"same names", nullptr, 1, 1},
      {"different line name", "LINE-7", 3, 3},
  };
  for (const LineCase& c : cases) {
    stprop::st_prop_cache_clear();
    qnhost::reset_counters();
    auto ref = stream_with_flows("S1");
    qnhost::set_line_name(ref, c.line_name ? c.line_name : "");
    auto s1 = open_stream("S1");
    char component[QN_NAME_LEN] = "";
    double t = 0.0;
    for (int call = 0; call < 3; ++call) {
      EXPECT_EQ(cached::line_primary_fluid_component(s1.get(), component), 1) << c.name;
      EXPECT_STREQ(component, "WATER") << c.name;
    }
    EXPECT_EQ(texts(), c.text_reads) << c.name;
    for (int call = 0; call < 3; ++call) {
      EXPECT_EQ(cached::pair_temperature(s1.get(), s1.get(), "DEG K", &t), 1) << c.name;
      EXPECT_DOUBLE_EQ(t, 300.0) << c.name;
    }
    EXPECT_EQ(in_units(), c.pair_reads) << c.name;
    EXPECT_STREQ(record().key, "S1") << c.name;
  }
}

TEST_F(CacheTest, PairHitNeedsBothNames) {
  stream_with_flows("S1");
  stream_with_flows("S2");
  auto s1 = open_stream("S1");
  auto s2 = open_stream("S2");
  double t = 0.0;
  cached::pair_temperature(s1.get(), s1.get(), "DEG K", &t);
  cached::pair_temperature(s1.get(), s2.get(), "DEG K", &t);  // stream's line name differs
  EXPECT_EQ(in_units(), 2u);
  // The object reader of the same entry hits on what the pair read left.
  cached::temperature(s1.get(), "deg k", &t);
  EXPECT_EQ(in_units(), 2u);
  cached::pair_pressure(s1.get(), s1.get(), "ATM", &t);
  EXPECT_EQ(cached::pair_pressure(s1.get(), s1.get(), "ATM", &t), 0);  // no pressure
}

// Names and texts that do not fit the record's fields are never cached, so
// no cached value is ever taken for a longer name or text by its prefix.
TEST_F(CacheTest, LongNamesNeverKeyTheRecord) {
  const std::string prefix(QN_NAME_LEN - 1, 'P');
  const std::string longer = prefix + "-LONGER";
  stream_with_flows(prefix, 1000.0);
  stream_with_flows(longer, 3000.0);
  auto short_name = open_stream(prefix);
  auto long_name = open_stream(longer);
  double value = 0.0;
  EXPECT_EQ(cached::total_mass_flow(short_name.get(), "LB/H", &value), 1);
  EXPECT_EQ(cached::total_mass_flow(short_name.get(), "LB/H", &value), 1);
  EXPECT_EQ(in_units(), 1u);  // 127 characters fit and key the record
  for (std::uint64_t call = 1; call <= 2; ++call) {
    EXPECT_EQ(cached::total_mass_flow(long_name.get(), "LB/H", &value), 1);
    EXPECT_DOUBLE_EQ(value, 3000.0);
    EXPECT_EQ(in_units(), 1u + call);
    EXPECT_EQ(record().key_valid, 0);
  }
  EXPECT_EQ(cached::total_mass_flow(short_name.get(), "LB/H", &value), 1);
  EXPECT_DOUBLE_EQ(value, 1000.0);
}

TEST_F(CacheTest, LongTextIsDeliveredBoundedButNotKept) {
  auto ref = stream_with_flows("S1");
  const std::string long_text(200, 'C');
  set(ref, slot::kPrimaryFluidComponent, text(long_text.c_str()));
  auto s1 = open_stream("S1");
  char component[QN_NAME_LEN + 8];
  for (std::uint64_t call = 1; call <= 2; ++call) {
    std::memset(component, 'z', sizeof component);
    EXPECT_EQ(cached::primary_fluid_component(s1.get(), component), 1);
    EXPECT_EQ(std::string(component), long_text.substr(0, QN_NAME_LEN - 1));
    EXPECT_EQ(component[QN_NAME_LEN], 'z');
    EXPECT_EQ(texts(), call);
  }
}

TEST_F(CacheTest, LongUnitsAreReadButLeaveTheEntry) {
  stream_with_flows("S1");
  auto s1 = open_stream("S1");
  double value = 0.0;
  cached::total_mass_flow(s1.get(), "LB/H", &value);
  const std::string long_units(QN_NAME_LEN + 10, 'U');
  cached::total_mass_flow(s1.get(), long_units.c_str(), &value);
  EXPECT_EQ(in_units(), 2u);
  EXPECT_STREQ(record().units_total_mass_flow, "LB/H");
  EXPECT_EQ(cached::total_mass_flow(s1.get(), "LB/H", &value), 1);
  EXPECT_DOUBLE_EQ(value, 1000.0);
  EXPECT_EQ(in_units(), 2u);
}

TEST_F(CacheTest, EntriesAreSeparate) {
  auto ref = stream_with_flows("S1");
  set(ref, slot::kVaporMassFlow, num(600.0, "LB/H"));
  set(ref, slot::kSolidMassFlow, num(150.0, "LB/H"));
  set(ref, slot::kPressure, num(2.0, "ATM"));
  auto s1 = open_stream("S1");
  struct Read {
    int (*reader)(CqnValueObject*, const char*, double*);
    const char* units;
    double value;
  };
  const Read reads[] = {
      {cached::total_mass_flow, "LB/H", 1000.0}, {cached::liquid_mass_flow, "LB/H", 250.0},
      {cached::vapor_mass_flow, "LB/H", 600.0},  {cached::solid_mass_flow, "LB/H", 150.0},
      {cached::temperature, "DEG K", 300.0},     {cached::pressure, "ATM", 2.0},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Read& r : reads) {
      double value = 0.0;
      EXPECT_EQ(r.reader(s1.get(), r.units, &value), 1);
      EXPECT_DOUBLE_EQ(value, r.value);
    }
  }
  EXPECT_EQ(in_units(), std::size(reads));
}

}  // namespace

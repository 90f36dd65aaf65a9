// The seven property estimators: the phase tests, retaining a supplied
// value against estimating one, the library calls, the bounds and
// fallbacks, the class pairing, unit systems and the units library's state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/qnunits.h"
#include "properties/estimate_members.h"
#include "properties/estimate_support.h"

namespace {

using estimate_test::ExpectedMember;
using estimate_test::kMembers;
using estimate_test::kPlausible;
using estimate_test::member;
using stprop_test::num;
using stprop_test::text;
namespace slot = stprop::slot;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 1 cal/(cm s K) in BTU/(h ft F); calorie definitions differ in the fourth
// digit, hence the tolerance of the conductivity checks.
constexpr double kCondFactor = 241.9;
constexpr double kCondTolerance = 2e-3;

// ---------------------------------------------------------------------------
// The millionfold of the phase tests, including where a plain conversion
// would be undefined.

TEST(TruncatedMillionfold, TruncatesTowardZeroAndSaturates) {
  struct Case {
    double fraction;
    std::int32_t expected;
  };
  const Case cases[] = {
      {1.0, 1'000'000},
      {1.0 + 1e-7, 1'000'000},
      {1.0 - 5e-7, 999'999},
      {5e-7, 0},
      {1e-6, 1},
      {-5e-7, 0},
      {-1e-6, -1},
      {1.5, 1'500'000},
      {2147.483647, 2'147'483'647},
      {1e300, std::numeric_limits<std::int32_t>::max()},
      {kInf, std::numeric_limits<std::int32_t>::max()},
      {-1e300, std::numeric_limits<std::int32_t>::min()},
      {-kInf, std::numeric_limits<std::int32_t>::min()},
      {kNaN, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stprop::estimate::truncated_millionfold(c.fraction), c.expected)
        << "fraction " << c.fraction;
}

// ---------------------------------------------------------------------------
// Phase tests: liquid members skip an all-vapour stream, vapour members a
// stream without vapour.

struct FractionCase {
  const char* label;
  std::optional<double> on_stream;
  std::optional<double> on_object;
  bool liquid_goes_on;
  bool vapour_goes_on;
};

const FractionCase kFractionCases[] = {
    {"exactly_one", 1.0, {}, false, true},
    {"one_plus_1e-7", 1.0 + 1e-7, {}, false, true},
    {"one_minus_half_millionth", 1.0 - 5e-7, {}, true, true},
    {"one_and_a_half", 1.5, {}, true, true},
    {"zero", 0.0, {}, true, false},
    {"half_millionth", 5e-7, {}, true, false},
    {"millionth", 1e-6, {}, true, true},
    {"minus_half_millionth", -5e-7, {}, true, false},
    {"minus_millionth", -1e-6, {}, true, true},
    {"missing_everywhere", {}, {}, true, false},
    {"nan", kNaN, {}, true, false},
    {"huge", 1e300, {}, true, true},
    {"minus_huge", -1e300, {}, true, true},
    // the simulator-case object is read only when the stream has none
    {"object_only_one", {}, 1.0, false, true},
    {"object_only_half", {}, 0.5, true, true},
    {"stream_half_object_one", 0.5, 1.0, true, true},
    {"stream_one_object_half", 1.0, 0.5, false, true},
    {"stream_zero_object_half", 0.0, 0.5, true, false},
};

class PhaseTest : public estimate_test::EstimateFixture,
                  public ::testing::WithParamInterface<FractionCase> {};

TEST_P(PhaseTest, MemberRunsOnlyWithItsPhase) {
  const FractionCase& c = GetParam();
  make_pair();
  if (c.on_stream) set(stream_, slot::kVaporFraction, num(*c.on_stream));
  if (c.on_object) set(sim_, slot::kVaporFraction, num(*c.on_object));
  for (const ExpectedMember& m : kMembers) {
    const bool goes_on = m.liquid ? c.liquid_goes_on : c.vapour_goes_on;
    const std::uint64_t writes_before = qnhost::counters().writes();
    const auto calls = run(m, object_.get());
    EXPECT_EQ(get(stream_, m.main_slot).has_value(), goes_on) << m.label;
    EXPECT_FALSE(get(sim_, m.main_slot).has_value()) << m.label;
    EXPECT_EQ(calls.empty(), !goes_on) << m.label;
    if (!goes_on) {
      EXPECT_EQ(qnhost::counters().writes(), writes_before) << m.label;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fractions, PhaseTest, ::testing::ValuesIn(kFractionCases),
                         [](const auto& info) {
                           std::string name = info.param.label;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// ---------------------------------------------------------------------------
// A supplied value is retained on the simulator-case object; otherwise an
// estimate goes to the project stream.

struct SupplyCase {
  const char* label;
  std::optional<double> main;
  std::optional<double> sim;
  bool retained;
  double retained_value;
  int reads_in_units;  // supplied-value reads when retained
};

const SupplyCase kSupplyCases[] = {
    {"main_set", 3.0, 7.0, true, 3.0, 1},
    {"main_zero_sim_set", 0.0, 2.5, true, 2.5, 2},
    {"main_missing_sim_set", {}, 2.5, true, 2.5, 2},
    {"main_negative", -2.0, {}, true, -2.0, 1},
    {"main_nan", kNaN, {}, true, kNaN, 1},
    {"both_zero", 0.0, 0.0, false, 0.0, 0},
    {"neither", {}, {}, false, 0.0, 0},
};

class SupplyTest : public estimate_test::EstimateFixture,
                   public ::testing::WithParamInterface<SupplyCase> {};

TEST_P(SupplyTest, RetainedOrEstimated) {
  const SupplyCase& c = GetParam();
  make_pair();
  set(stream_, slot::kVaporFraction, num(0.5));
  for (const ExpectedMember& m : kMembers) {
    if (c.main) set(sim_, m.main_slot, num(*c.main, m.units));
    if (c.sim) set(sim_, m.sim_slot, num(*c.sim, m.units));
    const std::uint64_t in_units_before = qnhost::counters().read_in_units;
    const auto calls = run(m, object_.get());
    if (c.retained) {
      const double stored = number(sim_, m.main_slot);
      if (std::isnan(c.retained_value))
        EXPECT_TRUE(std::isnan(stored)) << m.label;
      else
        EXPECT_DOUBLE_EQ(stored, c.retained_value) << m.label;
      EXPECT_EQ(units(sim_, m.main_slot), m.units) << m.label;
      EXPECT_FALSE(get(stream_, m.main_slot).has_value()) << m.label;
      EXPECT_TRUE(calls.empty()) << m.label;
      EXPECT_EQ(qnhost::counters().read_in_units - in_units_before,
                static_cast<std::uint64_t>(c.reads_in_units))
          << m.label;
      // only the liquid viscosity drops its " (sim)" slot, whichever slot
      // gave the value
      EXPECT_EQ(get(sim_, m.sim_slot).has_value(), c.sim.has_value() && !m.deletes_sim_slot)
          << m.label;
    } else {
      EXPECT_TRUE(get(stream_, m.main_slot).has_value()) << m.label;
      EXPECT_EQ(calls.size(), 1u) << m.label;
      // the simulator-case object keeps what it had
      EXPECT_EQ(get(sim_, m.main_slot).has_value(), c.main.has_value()) << m.label;
      EXPECT_EQ(get(sim_, m.sim_slot).has_value(), c.sim.has_value()) << m.label;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Supplied, SupplyTest, ::testing::ValuesIn(kSupplyCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The library calls: by stream when the composition is valid, by phase
// otherwise, and a by-phase retry after a negative answer; the inputs and
// their defaults.

enum class Component { Default, FromObject, FromStream };

struct CallCase {
  const char* label;
  bool composition;
  std::vector<double> answers;
  bool component_on_object;
  bool component_on_stream;
  bool state_on_object;         // TEMPERATURE 300 DEG K, PRESSURE 2 ATM
  std::vector<bool> by_stream;  // per call: by stream (else by phase)
};

const CallCase kCallCases[] = {
    {"by_phase_defaults", false, {kPlausible}, false, false, false, {false}},
    {"by_phase_component_on_object", false, {kPlausible}, true, false, true, {false}},
    {"by_phase_component_on_stream", false, {kPlausible}, false, true, true, {false}},
    {"by_phase_retry", false, {-1.0, kPlausible}, true, true, true, {false, false}},
    {"by_phase_negative_twice", false, {-1.0, -1.0}, false, false, false, {false, false}},
    {"by_stream", true, {kPlausible}, true, true, true, {true}},
    {"by_stream_then_phase", true, {-0.5, kPlausible}, false, true, true, {true, false}},
    {"by_stream_zero_kept", true, {0.0}, false, false, false, {true}},
};

class CallTest : public estimate_test::EstimateFixture,
                 public ::testing::WithParamInterface<CallCase> {};

TEST_P(CallTest, LibraryCallsAndInputs) {
  const CallCase& c = GetParam();
  make_pair();
  set(stream_, slot::kVaporFraction, num(0.5));
  if (c.composition) give_valid_composition();
  if (c.component_on_object) set(sim_, slot::kPrimaryFluidComponent, text("FromObject"));
  if (c.component_on_stream) set(stream_, slot::kPrimaryFluidComponent, text("FromStream"));
  if (c.state_on_object) {
    set(sim_, slot::kTemperature, num(300.0, "DEG K"));
    set(sim_, slot::kPressure, num(2.0, "ATM"));
  }
  for (const ExpectedMember& m : kMembers) {
    answer(c.answers);
    const auto calls = run(m, object_.get());
    ASSERT_EQ(calls.size(), c.by_stream.size()) << m.label;
    std::string component = m.default_component;
    if (m.component_from_sim_object && c.component_on_object) component = "FromObject";
    if (!m.component_from_sim_object) {
      // The project stream's own text, else what the stream inherits from
      // its simulator-case object.
      if (c.component_on_stream)
        component = "FromStream";
      else if (c.component_on_object)
        component = "FromObject";
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const qnhost::PropertyCall& call = calls[i];
      SCOPED_TRACE(std::string(m.label) + " call " + std::to_string(i));
      EXPECT_EQ(call.function, c.by_stream[i] ? m.by_stream : m.by_phase);
      EXPECT_EQ(call.component, c.by_stream[i] ? std::string("S") : component);
      EXPECT_EQ(call.phase, m.liquid ? "liquid" : "gas");
      EXPECT_DOUBLE_EQ(call.t_k, c.state_on_object ? 300.0 : m.default_t_k);
      EXPECT_DOUBLE_EQ(call.p_atm, c.state_on_object ? 2.0 : m.default_p_atm);
    }
    EXPECT_TRUE(get(stream_, m.main_slot).has_value()) << m.label;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, CallTest, ::testing::ValuesIn(kCallCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Bounds and fallbacks, before or after the conversion by member.

struct BoundsCase {
  const char* member;
  std::vector<double> answers;
  double expected;  // in the member's working units
  double rel_tolerance;
};

const BoundsCase kBoundsCases[] = {
    // liquid heat capacity: after conversion, below 0 becomes 1
    {"liq_Cp", {0.5}, 0.5, 1e-9},
    {"liq_Cp", {-1.0, -1.0}, 1.0, 1e-9},
    {"liq_Cp", {-1.0, 0.7}, 0.7, 1e-9},
    // liquid viscosity: after conversion, non-finite or outside 0..10 is 0.5
    {"liq_vis", {0.01}, 1.0, 1e-9},
    {"liq_vis", {0.099}, 9.9, 1e-9},
    {"liq_vis", {0.12}, 0.5, 1e-9},
    {"liq_vis", {kNaN}, 0.5, 1e-9},
    {"liq_vis", {kInf}, 0.5, 1e-9},
    {"liq_vis", {-1.0, -1.0}, 0.5, 1e-9},
    // liquid conductivity: before conversion, outside 0..5 is 0.343
    {"liq_cond", {0.001}, 0.001 * kCondFactor, kCondTolerance},
    {"liq_cond", {5.0}, 5.0 * kCondFactor, kCondTolerance},
    {"liq_cond", {6.0}, 0.343 * kCondFactor, kCondTolerance},
    {"liq_cond", {-1.0, -1.0}, 0.343 * kCondFactor, kCondTolerance},
    // surface tension: no conversion, below 0 becomes 25, no upper bound
    {"liq_st", {80.0}, 80.0, 1e-9},
    {"liq_st", {-1.0, -1.0}, 25.0, 1e-9},
    // vapour heat capacity: after conversion, below 0 becomes 0.25
    {"vap_Cp", {0.3}, 0.3, 1e-9},
    {"vap_Cp", {-1.0, -1.0}, 0.25, 1e-9},
    // vapour viscosity: before conversion, non-finite or outside 0..5 is 0.02
    {"vap_vis", {0.0001}, 0.01, 1e-9},
    {"vap_vis", {5.0}, 500.0, 1e-9},
    {"vap_vis", {6.0}, 2.0, 1e-9},
    {"vap_vis", {kNaN}, 2.0, 1e-9},
    {"vap_vis", {kInf}, 2.0, 1e-9},
    {"vap_vis", {-1.0, -1.0}, 2.0, 1e-9},
    // vapour conductivity: after conversion, outside 0..5 is 0.00005
    {"vap_cond", {0.0001}, 0.0001 * kCondFactor, kCondTolerance},
    {"vap_cond", {0.03}, 0.00005, 1e-9},
    {"vap_cond", {-1.0, 0.0001}, 0.0001 * kCondFactor, kCondTolerance},
    {"vap_cond", {-1.0, -1.0}, 0.00005, 1e-9},
    // the members without a finiteness check pass a NaN on
    {"liq_Cp", {kNaN}, kNaN, 0},
    {"liq_cond", {kNaN}, kNaN, 0},
    {"liq_st", {kNaN}, kNaN, 0},
    {"vap_Cp", {kNaN}, kNaN, 0},
    {"vap_cond", {kNaN}, kNaN, 0},
};

class BoundsTest : public estimate_test::EstimateFixture,
                   public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(BoundsTest, EstimateWritten) {
  const BoundsCase& c = GetParam();
  const ExpectedMember& m = member(c.member);
  make_pair();
  set(stream_, slot::kVaporFraction, num(0.5));
  answer(c.answers);
  run(m, object_.get());
  const double written = number(stream_, m.main_slot);
  if (std::isnan(c.expected))
    EXPECT_TRUE(std::isnan(written)) << written;
  else
    EXPECT_NEAR(written, c.expected, std::abs(c.expected) * c.rel_tolerance);
  EXPECT_EQ(units(stream_, m.main_slot), m.units);
}

INSTANTIATE_TEST_SUITE_P(Bounds, BoundsTest, ::testing::ValuesIn(kBoundsCases),
                         [](const auto& info) {
                           return std::string(info.param.member) + "_" + std::to_string(info.index);
                         });

// ---------------------------------------------------------------------------
// The project stream's class follows the simulator-case object's class.

struct PairingCase {
  const char* label;
  unsigned long object_class;  // 100: a generic object of the simulator case file
  std::vector<unsigned long> streams;
  unsigned long written_class;  // 0: nothing happens
};

const PairingCase kPairingCases[] = {
    {"c705", 705, {3005}, 3005},
    {"c805", 805, {3305}, 3305},
    {"c905", 905, {3205}, 3205},
    {"c805_with_3005_only", 805, {3005}, 0},
    {"c905_with_3005_only", 905, {3005, 3305}, 0},
    {"c705_with_3305_only", 705, {3305, 3205, 3105}, 0},
    {"c805_among_all", 805, {3005, 3105, 3205, 3305}, 3305},
    {"other_class", 100, {3005}, 3005},
    {"no_stream", 705, {}, 0},
};

class PairingTest : public estimate_test::EstimateFixture,
                    public ::testing::WithParamInterface<PairingCase> {};

TEST_P(PairingTest, WritesToThePairedStreamOnly) {
  const PairingCase& c = GetParam();
  std::unique_ptr<CqnValueObject> object;
  qnhost::ObjectRef ref;
  if (c.object_class == 100) {
    ref = add_generic("S", stprop_test::kSimCaseFile);
    object = open_generic("S", stprop_test::kSimCaseFile);
  } else {
    ref = add_sim_object("S", c.object_class);
    object = open_sim_object("S", c.object_class);
  }
  set(ref, slot::kVaporFraction, num(0.5));
  set(ref, slot::kVaporHeatCapacitySim, num(0.4, "BTU/LB/DEG F"));
  std::vector<qnhost::ObjectRef> streams;
  for (unsigned long class_id : c.streams) streams.push_back(add_stream("S", class_id));
  qnhost::reset_counters();
  for (const ExpectedMember& m : {member("liq_st"), member("vap_Cp")}) run(m, object.get());

  for (const qnhost::ObjectRef& s : streams)
    EXPECT_EQ(get(s, slot::kSurfaceTension).has_value(), s.class_id == c.written_class)
        << "stream class " << s.class_id;
  if (c.written_class == 0) {
    // not even the supplied vapour heat capacity is rewritten
    EXPECT_EQ(qnhost::counters().writes(), 0u);
    EXPECT_EQ(qnhost::counters().lib_calls, 0u);
    EXPECT_FALSE(get(ref, slot::kVaporHeatCapacity).has_value());
  } else {
    EXPECT_DOUBLE_EQ(number(ref, slot::kVaporHeatCapacity), 0.4);
  }
  object.reset();
}

INSTANTIATE_TEST_SUITE_P(Classes, PairingTest, ::testing::ValuesIn(kPairingCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Unit type 1 stores in the metric units of each triple.

class MetricEstimateTest : public estimate_test::EstimateFixture {
 protected:
  MetricEstimateTest() : EstimateFixture(1) {}
};

TEST_F(MetricEstimateTest, EstimateAndRetainedValueStoredInMetricUnits) {
  make_pair();
  set(stream_, slot::kVaporFraction, num(0.5));
  set(sim_, slot::kLiquidViscositySim, num(2.0, "CPOISE"));
  answer({30.0});
  run(member("liq_st"), object_.get());
  run(member("liq_vis"), object_.get());
  EXPECT_NEAR(number(stream_, slot::kSurfaceTension), 0.03, 1e-12);
  EXPECT_EQ(units(stream_, slot::kSurfaceTension), "N/M");
  EXPECT_NEAR(number(sim_, slot::kLiquidViscosity), 2.0, 1e-12);
  EXPECT_EQ(units(sim_, slot::kLiquidViscosity), "MPA-S");
  EXPECT_FALSE(get(sim_, slot::kLiquidViscositySim).has_value());
}

// ---------------------------------------------------------------------------
// The units library is left as it was found, and the estimate's conversion
// never runs while it is closed.

class UnitsStateTest : public estimate_test::EstimateFixture,
                       public ::testing::WithParamInterface<bool> {};

TEST_P(UnitsStateTest, LeftAsFound) {
  const bool open_at_start = GetParam();
  make_pair();
  set(stream_, slot::kVaporFraction, num(0.5));
  if (open_at_start) units_open();
  ASSERT_EQ(units_is_open() != 0, open_at_start);
  for (const ExpectedMember& m : kMembers) {
    qnhost::reset_counters();
    run(m, object_.get());
    const qnhost::Counters& n = qnhost::counters();
    EXPECT_EQ(units_is_open() != 0, open_at_start) << m.label;
    EXPECT_EQ(n.conversions_while_closed, 0u) << m.label;
    EXPECT_EQ(n.units_opens, n.units_closes) << m.label;
    if (open_at_start) {
      EXPECT_EQ(n.units_opens, 0u) << m.label;
    }
    EXPECT_TRUE(get(stream_, m.main_slot).has_value()) << m.label;
  }
}

INSTANTIATE_TEST_SUITE_P(Start, UnitsStateTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "open" : "closed"; });

// ---------------------------------------------------------------------------
// Every path releases the handles it opened; null objects, a failed
// allocation and a failing read end quietly.

struct PathCase {
  const char* label;
  bool stream;
  std::optional<double> fraction;
  bool supplied;
  bool written;  // the property reaches one of the objects
};

const PathCase kPathCases[] = {
    {"no_stream", false, 0.5, false, false},
    {"all_vapour", true, 1.0, false, false},
    {"retained", true, 0.5, true, true},
    {"estimated", true, 0.5, false, true},
};

class PathTest : public estimate_test::EstimateFixture,
                 public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTest, HandlesReleased) {
  const PathCase& c = GetParam();
  make_pair(705, c.stream ? 3005 : 0);
  if (c.stream) set(stream_, slot::kVaporFraction, num(*c.fraction));
  set(sim_, slot::kVaporFraction, num(*c.fraction));
  const ExpectedMember& m = member("liq_vis");
  if (c.supplied) set(sim_, m.main_slot, num(1.5, "CPOISE"));
  const std::int64_t live = qnhost::counters().heap_blocks_live;
  const std::uint64_t writes = qnhost::counters().writes();
  run(m, object_.get());
  EXPECT_EQ(qnhost::counters().heap_blocks_live, live);
  EXPECT_EQ(qnhost::counters().writes() > writes, c.written);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.label); });

using EstimateFailureTest = estimate_test::EstimateFixture;

TEST_F(EstimateFailureTest, NullObjectDoesNothing) {
  for (const ExpectedMember& m : kMembers) m.run(nullptr);
  EXPECT_EQ(qnhost::counters().writes(), 0u);
  EXPECT_EQ(qnhost::counters().lib_calls, 0u);
}

TEST_F(EstimateFailureTest, FailedStreamAllocationDoesNothing) {
  make_pair();
  set(stream_, slot::kVaporFraction, num(0.5));
  const std::int64_t live = qnhost::counters().heap_blocks_live;
  for (const ExpectedMember& m : kMembers) {
    qnhost::fail_allocation_after(1);
    run(m, object_.get());
    EXPECT_FALSE(get(stream_, m.main_slot).has_value()) << m.label;
  }
  qnhost::fail_allocation_after(0);
  EXPECT_EQ(qnhost::counters().heap_blocks_live, live);
  EXPECT_EQ(qnhost::counters().writes(), 0u);
}

TEST_F(EstimateFailureTest, FailingReadReleasesTheStream) {
  make_pair();
  set(stream_, slot::kVaporFraction, num(0.5));
  const std::int64_t live = qnhost::counters().heap_blocks_live;
  for (int n = 1; n <= 4; ++n) {
    qnhost::fail_read_after(n);
    run(member("liq_cond"), object_.get());
    qnhost::fail_read_after(0);
    EXPECT_EQ(qnhost::counters().heap_blocks_live, live) << "read " << n;
  }
}

}  // namespace

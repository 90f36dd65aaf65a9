// The property batch and the corresponding-phase component lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "properties/estimate_support.h"

namespace {

using estimate_test::ExpectedMember;
using estimate_test::kMembers;
using stprop_test::num;
using stprop_test::text;
namespace slot = stprop::slot;

// ---------------------------------------------------------------------------
// The batch

// The slots the eleven operations write, in the order they run: the seven
// estimates on the project stream, then the four volumetric flows on the
// simulator-case object.
const char* const kBatchWrites[] = {
    slot::kLiquidHeatCapacity,  slot::kLiquidViscosity,     slot::kLiquidConductivity,
    slot::kSurfaceTension,      slot::kVaporHeatCapacity,   slot::kVaporViscosity,
    slot::kVaporConductivity,   slot::kVaporVolumetricFlow, slot::kLiquidVolumetricFlow,
    slot::kSolidVolumetricFlow, slot::kTotalVolumetricFlow,
};

class BatchTest : public estimate_test::EstimateFixture {
 protected:
  // A stream with both phases and everything the volumetric flows need.
  void make_two_phase_stream() {
    make_pair();
    set(stream_, slot::kVaporFraction, num(0.5));
    const std::pair<const char*, const char*> flows[] = {
        {slot::kVaporMassFlow, slot::kVaporMassDensity},
        {slot::kLiquidMassFlow, slot::kLiquidMassDensity},
        {slot::kSolidMassFlow, slot::kSolidMassDensity},
        {slot::kTotalMassFlow, slot::kTotalMassDensity},
    };
    for (const auto& [flow, density] : flows) {
      set(sim_, flow, num(100.0, "LB/H"));
      set(sim_, density, num(10.0, "PCF"));
    }
  }

  bool everything_written() {
    for (int i = 0; i < 7; ++i)
      if (!get(stream_, kBatchWrites[i])) return false;
    for (int i = 7; i < 11; ++i)
      if (!get(sim_, kBatchWrites[i])) return false;
    return true;
  }
};

// Which of the batch's slots a trace entry of a number write names.
std::optional<std::size_t> written_batch_slot(const std::string& entry) {
  if (entry.rfind("SetValue", 0) != 0) return std::nullopt;
  for (std::size_t i = 0; i < std::size(kBatchWrites); ++i)
    if (entry.find(std::string("\"") + kBatchWrites[i] + "\"") != std::string::npos) return i;
  return std::nullopt;
}

TEST_F(BatchTest, ElevenOperationsInOrder) {
  make_two_phase_stream();
  qnhost::clear_trace();
  qnhost::set_trace(true);
  st_prop_get_all_prop_api(object_.get(), "Liquid");
  qnhost::set_trace(false);

  std::vector<std::size_t> order;
  for (const std::string& entry : qnhost::trace())
    if (auto i = written_batch_slot(entry)) order.push_back(*i);
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < std::size(kBatchWrites); ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);

  // the seven library calls, liquid members first
  const auto& calls = qnhost::property_calls();
  ASSERT_EQ(calls.size(), std::size(kMembers));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].function, kMembers[i].by_phase) << i;
    EXPECT_EQ(calls[i].phase, kMembers[i].liquid ? "liquid" : "gas") << i;
  }
  EXPECT_TRUE(everything_written());
  // the batch leaves the total mass density alone
  EXPECT_DOUBLE_EQ(number(sim_, slot::kTotalMassDensity), 10.0);
}

// The inputs every estimator reads come from the cache after the first
// estimator has read them: the batch reads each no more often than one
// estimator alone does.
TEST_F(BatchTest, SharedInputsReadOnce) {
  make_two_phase_stream();
  set(sim_, slot::kPrimaryFluidComponent, text("Water"));
  set(stream_, slot::kPrimaryFluidComponent, text("Water"));
  set(sim_, slot::kTemperature, num(300.0, "DEG K"));
  set(sim_, slot::kPressure, num(2.0, "ATM"));
  const char* const inputs[] = {slot::kVaporFraction, slot::kPrimaryFluidComponent,
                                slot::kTemperature, slot::kPressure};
  auto reads_of = [](const char* input) {
    std::size_t n = 0;
    for (const std::string& entry : qnhost::trace())
      if (entry.find(std::string("\"") + input + "\"") != std::string::npos) ++n;
    return n;
  };
  auto traced = [](auto&& call) {
    stprop::st_prop_cache_clear();
    qnhost::clear_trace();
    qnhost::set_trace(true);
    call();
    qnhost::set_trace(false);
  };
  traced([&] { st_prop_estimate_liq_Cp_api(object_.get()); });
  std::vector<std::size_t> alone;
  for (const char* input : inputs) alone.push_back(reads_of(input));
  traced([&] { st_prop_get_all_prop_api(object_.get(), "Liquid"); });
  for (std::size_t i = 0; i < std::size(inputs); ++i) {
    EXPECT_GE(alone[i], 1u) << inputs[i];
    EXPECT_EQ(reads_of(inputs[i]), alone[i]) << inputs[i];
  }
}

struct PhaseTextCase {
  const char* phase;
  bool runs;
};

const PhaseTextCase kPhaseTexts[] = {
    {"solid", false}, {"SOLID", false}, {"Solid phase", false}, {"solids", false},
    {"sOlId", false}, {"Sol", true},    {"Soli", true},         {"", true},
    {"Liquid", true}, {"Vapor", true},  {" Solid", true},       {"Solvent", true},
};

class BatchPhaseTest : public BatchTest, public ::testing::WithParamInterface<PhaseTextCase> {};

TEST_P(BatchPhaseTest, SolidPhaseSkipsEverything) {
  const PhaseTextCase& c = GetParam();
  make_two_phase_stream();
  qnhost::reset_counters();
  st_prop_get_all_prop_api(object_.get(), c.phase);
  const qnhost::Counters& n = qnhost::counters();
  if (c.runs) {
    EXPECT_TRUE(everything_written());
  } else {
    EXPECT_EQ(n.reads(), 0u);
    EXPECT_EQ(n.writes(), 0u);
    EXPECT_EQ(n.lib_calls, 0u);
    EXPECT_EQ(n.handles_opened, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Phases, BatchPhaseTest, ::testing::ValuesIn(kPhaseTexts),
                         [](const auto& info) { return "p" + std::to_string(info.index); });

TEST_F(BatchTest, NullPhaseOrObjectDoesNothing) {
  make_two_phase_stream();
  qnhost::reset_counters();
  st_prop_get_all_prop_api(object_.get(), nullptr);
  st_prop_get_all_prop_api(nullptr, "Liquid");
  EXPECT_EQ(qnhost::counters().writes(), 0u);
  EXPECT_EQ(qnhost::counters().lib_calls, 0u);
}

// ---------------------------------------------------------------------------
// Corresponding-phase components. The library's data file knows "Water"
// with the corresponding gas "Steam", and "Steam" with the corresponding
// liquid "Water".

constexpr std::size_t kComponentBuffer = 128;

std::string call_library_form(void (*lookup)(char*), const std::string& name) {
  std::vector<char> buffer(std::max(kComponentBuffer, name.size() + 1), '\0');
  std::memcpy(buffer.data(), name.c_str(), name.size() + 1);
  lookup(buffer.data());
  return buffer.data();
}

TEST(CorrespondingByLibrary, NamesThroughTheLibrary) {
  struct Case {
    void (*lookup)(char*);
    std::string name;
    std::string expected;
  };
  const std::string long_name(200, 'W');
  const Case cases[] = {
      {st_prop_obtain_corresponding_gas, "Water", "Steam"},
      {st_prop_obtain_corresponding_liquid, "Steam", "Water"},
      {st_prop_obtain_corresponding_gas, "Steam", "Steam"},  // none: unchanged
      {st_prop_obtain_corresponding_liquid, "Water", "Water"},
      {st_prop_obtain_corresponding_gas, "Unobtainium", "Unobtainium"},
      {st_prop_obtain_corresponding_gas, "", ""},
      // a name that does not fit the work buffer is left as it is
      {st_prop_obtain_corresponding_gas, long_name, long_name},
      {st_prop_obtain_corresponding_liquid, std::string(128, 'S'), std::string(128, 'S')},
  };
  stprop_test::build_demo_project(1);
  ASSERT_EQ(st_prop_Initialize_api_init(stprop_test::kUserInstance, stprop_test::kProjectFile,
                                        stprop_test::kProjectName),
            1);
  for (const Case& c : cases)
    EXPECT_EQ(call_library_form(c.lookup, c.name), c.expected) << "name of " << c.name.size();
  st_prop_obtain_corresponding_gas(nullptr);
  st_prop_obtain_corresponding_liquid(nullptr);
  st_prop_terminate_init();
  qnhost::reset();
}

struct StreamSetup {
  unsigned long class_id;
  std::optional<std::string> answer;  // the phase fluid component slot
};

struct LookupCase {
  const char* label;
  std::vector<StreamSetup> streams;
  const char* name;  // the component passed in
  std::string expected_gas;
  std::string expected_liquid;
};

const std::string kLongAnswer(128, 'L');
const std::string kLongestAnswer(127, 'L');

const LookupCase kLookupCases[] = {
    {"slot_on_3005", {{3005, "Kept"}}, "Water", "Kept", "Kept"},
    {"slot_missing_library_decides", {{3005, {}}}, "Water", "Steam", "Water"},
    {"slot_missing_library_knows_steam", {{3005, {}}}, "Steam", "Steam", "Water"},
    {"only_3105", {{3105, "Kept 3105"}}, "Water", "Kept 3105", "Kept 3105"},
    {"only_3105_no_slot", {{3105, {}}}, "Water", "Steam", "Water"},
    {"3005_before_3105", {{3005, {}}, {3105, "Kept 3105"}}, "Water", "Steam", "Water"},
    {"only_3305", {{3305, "Kept"}}, "Water", "Water", "Water"},
    {"only_3205", {{3205, "Kept"}}, "Water", "Water", "Water"},
    {"no_stream", {}, "Water", "Water", "Water"},
    {"empty_slot_text", {{3005, ""}}, "Water", "", ""},
    {"longest_slot_text", {{3005, kLongestAnswer}}, "Water", kLongestAnswer, kLongestAnswer},
    // a slot text that does not fit the work buffer is refused
    {"slot_text_too_long", {{3005, kLongAnswer}}, "Water", "Water", "Water"},
};

class LookupTest : public stprop_test::ModuleTest,
                   public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, ProjectStreamAnswerFirst) {
  const LookupCase& c = GetParam();
  qnhost::ObjectRef sim = add_sim_object("S", 705);
  for (const StreamSetup& s : c.streams) {
    qnhost::ObjectRef stream = add_stream("S", s.class_id);
    if (s.answer) {
      set(stream, slot::kVaporPhaseFluidComponent, text(s.answer->c_str()));
      set(stream, slot::kLiquidPhaseFluidComponent, text(s.answer->c_str()));
    }
  }
  std::unique_ptr<CqnSimCaseObject> object = open_sim_object("S", 705);
  const std::int64_t live = qnhost::counters().heap_blocks_live;
  struct Direction {
    void (*lookup)(CqnBaseObject*, char*);
    const std::string& expected;
  };
  for (const Direction& d :
       {Direction{st_prop_obtain_corresponding_gas_api, c.expected_gas},
        Direction{st_prop_obtain_corresponding_liquid_api, c.expected_liquid}}) {
    char buffer[kComponentBuffer] = {};
    std::strcpy(buffer, c.name);
    d.lookup(object.get(), buffer);
    EXPECT_EQ(std::string(buffer), d.expected);
    EXPECT_EQ(qnhost::counters().heap_blocks_live, live);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, LookupTest, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.label); });

using LookupFailureTest = stprop_test::ModuleTest;

TEST_F(LookupFailureTest, RefusedInputsLeaveTheNameAlone) {
  add_sim_object("S", 705);
  add_stream("S", 3005);
  std::unique_ptr<CqnSimCaseObject> object = open_sim_object("S", 705);
  // null object
  char buffer[kComponentBuffer] = "Water";
  st_prop_obtain_corresponding_gas_api(nullptr, buffer);
  EXPECT_STREQ(buffer, "Water");
  // null component
  st_prop_obtain_corresponding_gas_api(object.get(), nullptr);
  st_prop_obtain_corresponding_liquid_api(object.get(), nullptr);
  // a name that does not fit the work buffer goes to no library
  std::string long_name(200, 'W');
  std::vector<char> wide(long_name.begin(), long_name.end());
  wide.push_back('\0');
  st_prop_obtain_corresponding_gas_api(object.get(), wide.data());
  EXPECT_EQ(std::string(wide.data()), long_name);
  // the stream handle cannot be allocated
  qnhost::fail_allocation_after(1);
  st_prop_obtain_corresponding_gas_api(object.get(), buffer);
  qnhost::fail_allocation_after(0);
  EXPECT_STREQ(buffer, "Water");
}

}  // namespace

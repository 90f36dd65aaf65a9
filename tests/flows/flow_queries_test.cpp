// The phase flow queries: every (code, query) pair against a fixture stream
// of each simulator, the fenwik vapour-stream test, and the units library's
// state around the conversions.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/vocabulary.h"
#include "host/qnunits.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

namespace slot = stprop::slot;
using stprop_test::list;
using stprop_test::num;
using stprop_test::text;

// Runs the six phase flow queries, three by mass and three by volume, through the code dispatcher
// and through the variant of each simulator. SetUp fills the store with one stream per simulator,
// a vapour twin for fenwik and an empty stream; tests turn a stream name into a handle pair and
// pass that to the queries. Expected values are kept in LB/H and CFH and scaled to the units asked
// for. The tables are tied together by position: simulator order and query order index the
// variants, the expected values and the conversion flags alike.
constexpr double kKgPerLb = 0.45359237;
// Litres per cubic foot over seconds per hour: 1 CFH is about 0.00787 L/S.
constexpr double kLpsPerCfh = 28.316846592 / 3600.0;

using Dispatcher = double (*)(int, void*, void*, const char*);
using Variant = double (*)(void*, void*, const char*);

// The values index QueryFns::variant and ConversionCase::converts, so a new simulator needs its
// column in both at the same position; kSims is the count and must stay last.
enum Sim { kTamrel, kVokel, kQuesna, kFenwik, kSims };

// The six queries, the units they are asked in, and their variants.
struct QueryFns {
  const char* name;
  Dispatcher dispatcher;
  const char* units;
  double per_working;  // asked units per LB/H or per CFH
  Variant variant[kSims];
};

// The row order is also the column order of CodeCase::expected and of ConversionCase::converts, so
// rows cannot be moved alone.
const QueryFns kQueries[] = {
    {"gas_mfr",
     st_prop_get_gas_mfr,
     "KG/H",
     kKgPerLb,
     {st_prop_get_gas_mfr_for_tamrel, st_prop_get_gas_mfr_for_vokel, st_prop_get_gas_mfr_for_quesna,
      st_prop_get_gas_mfr_for_fenwik}},
    {"liq_mfr",
     st_prop_get_liq_mfr,
     "KG/H",
     kKgPerLb,
     {st_prop_get_liq_mfr_for_tamrel, st_prop_get_liq_mfr_for_vokel, st_prop_get_liq_mfr_for_quesna,
      st_prop_get_liq_mfr_for_fenwik}},
    {"solid_mfr",
     st_prop_get_solid_mfr,
     "KG/H",
     kKgPerLb,
     {st_prop_get_solid_mfr_for_tamrel, st_prop_get_solid_mfr_for_vokel,
      st_prop_get_solid_mfr_for_quesna, st_prop_get_solid_mfr_for_fenwik}},
    {"gas_vfr",
     st_prop_get_gas_vfr,
     "L/S",
     kLpsPerCfh,
     {st_prop_get_gas_vfr_for_tamrel, st_prop_get_gas_vfr_for_vokel, st_prop_get_gas_vfr_for_quesna,
      st_prop_get_gas_vfr_for_fenwik}},
    {"liq_vfr",
     st_prop_get_liq_vfr,
     "L/S",
     kLpsPerCfh,
     {st_prop_get_liq_vfr_for_tamrel, st_prop_get_liq_vfr_for_vokel, st_prop_get_liq_vfr_for_quesna,
      st_prop_get_liq_vfr_for_fenwik}},
    {"solid_vfr",
     st_prop_get_solid_vfr,
     "L/S",
     kLpsPerCfh,
     {st_prop_get_solid_vfr_for_tamrel, st_prop_get_solid_vfr_for_vokel,
      st_prop_get_solid_vfr_for_quesna, st_prop_get_solid_vfr_for_fenwik}},
};

struct SlotInit {
  const char* slot;
  qnhost::SlotValue value;
};

// Every stream carries every slot any variant reads, each with its own
// number, so a variant that reads the wrong slot shows.
std::vector<SlotInit> phase_stream(double vapor, double liquid, double solid, double rho_v,
                                   double rho_l, double rho_s, double heavy, double heavy_vol) {
  // The order matters: fixture_streams replaces entry 1, the liquid mass flow, by its index.
  return {
      {slot::kVaporMassFlow, num(vapor, "LB/H")},
      {slot::kLiquidMassFlow, num(liquid, "LB/H")},
      {slot::kSolidMassFlow, num(solid, "LB/H")},
      {slot::kVaporMassDensity, num(rho_v, "PCF")},
      {slot::kLiquidMassDensity, num(rho_l, "PCF")},
      {slot::kSolidMassDensity, num(rho_s, "PCF")},
      {slot::kHeavyLiquidMassFlow, num(heavy, "LB/H")},
      {slot::kHeavyLiquidVolumetricFlow, num(heavy_vol, "CFH")},
  };
}

struct FixtureStream {
  const char* name;
  std::vector<SlotInit> slots;
};

const std::vector<FixtureStream>& fixture_streams() {
  // Built once and shared by the tests; the indices 3 and 4 below are the FENWIK and FENWIK-VAP
  // rows.
  static const std::vector<FixtureStream> kStreams = [] {
    std::vector<FixtureStream> s = {
        {"TAMREL", phase_stream(200, 500, 930, 0.5, 50, 93, 77, 7)},
        {"VOKEL", phase_stream(300, 600, 111, 1.5, 60, 37, 240, 40)},
        {"QUESNA", phase_stream(100, 250, 186, 0.25, 25, 93, 99, 9)},
        {"FENWIK", phase_stream(5, 624, 7, 1, 1, 1, 11, 13)},
        {"FENWIK-VAP", phase_stream(5, 0, 7, 1, 1, 1, 11, 13)},
    };
    // Units other than mm Hg keep this a liquid stream, and the ratio gives its solids: 624 * 0.25
    // = 156 LB/H.
    s[3].slots.push_back({slot::kSuspendedSolidToLiquorRatio, num(0.25, "LB/LB")});
    // The same 624 LB/H stored as about 283.04 KG/H, so a query that ignored the slot's units
    // would be off by the factor kKgPerLb.
    s[4].slots[1].value = num(624 * kKgPerLb, "KG/H");  // read in its own units
    // The mm Hg units mark the stream as vapour, yet the number is still used as the ratio: 624 *
    // 0.5 = 312 LB/H of solids.
    s[4].slots.push_back({slot::kSuspendedSolidToLiquorRatio, num(0.5, "mm Hg")});
    return s;
  }();
  return kStreams;
}

struct CodeCase {
  int code;
  const char* stream;
  int sim;  // -1: the code names no simulator
  // Expected, in working units (LB/H for mfr, CFH for vfr), in query order.
  double expected[6];
};

// Volumes are mass over density: for TAMREL 200 / 0.5 = 400, 500 / 50 = 10 and 930 / 93 = 10.
// VOKEL takes its solids from the heavy liquid slots, 240 and 40, not from 111 / 37 = 3. FENWIK
// ignores the density slots and uses fixed ones: 62.4 for liquid (624 / 62.4 = 10), 0.05 for
// vapour and 93.6 for solids. It also ignores the vapour flow slot, so gas is 0 on its liquid
// stream and the whole liquid flow on the vapour one.
const CodeCase kCodeCases[] = {
    {1, "TAMREL", kTamrel, {200, 500, 930, 400, 10, 10}},
    {3, "TAMREL", kTamrel, {200, 500, 930, 400, 10, 10}},
    {4, "VOKEL", kVokel, {300, 600, 240, 200, 10, 40}},
    {6, "QUESNA", kQuesna, {100, 250, 186, 400, 10, 2}},
    {8, "FENWIK", kFenwik, {0, 624, 156, 0, 10, 156 / 93.6}},
    {8, "FENWIK-VAP", kFenwik, {624, 0, 312, 624 / 0.05, 0, 312 / 93.6}},
    {0, "TAMREL", -1, {0, 0, 0, 0, 0, 0}},
    {2, "TAMREL", -1, {0, 0, 0, 0, 0, 0}},
    {5, "TAMREL", -1, {0, 0, 0, 0, 0, 0}},
    {7, "TAMREL", -1, {0, 0, 0, 0, 0, 0}},
    {9, "FENWIK", -1, {0, 0, 0, 0, 0, 0}},
};

class FlowQueries : public stprop_test::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    for (const FixtureStream& s : fixture_streams()) {
      const qnhost::ObjectRef ref = add_stream(s.name);
      for (const SlotInit& init : s.slots) set(ref, init.slot, init.value);
    }
    add_stream("EMPTY");
  }

  struct HandlePair {
    void* a = nullptr;
    void* b = nullptr;
  };
  HandlePair handles(const char* name) {
    HandlePair h;
    qnhost::object_handles(qnhost::ObjectRef{stprop_test::kProjectFile, 3005, name}, &h.a, &h.b);
    return h;
  }

  static void close_units_library() {
    if (units_is_open()) units_close();
  }
};

void expect_near_rel(double actual, double expected) {
  // The floor of 1 keeps the tolerance at 1e-9 when the expected value is 0, where a purely
  // relative one would shrink to nothing.
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected)));
}

TEST_F(FlowQueries, AnswersEveryCodeAndQuery) {
  for (const CodeCase& c : kCodeCases) {
    const HandlePair h = handles(c.stream);
    ASSERT_NE(h.a, nullptr);
    for (std::size_t q = 0; q < 6; ++q) {
      const QueryFns& query = kQueries[q];
      SCOPED_TRACE(std::string(query.name) + " code " + std::to_string(c.code) + " on " + c.stream);
      // Cleared before each query, so the zero reads and conversions asserted below belong to this
      // call alone.
      qnhost::reset_counters();
      const double got = query.dispatcher(c.code, h.a, h.b, query.units);
      // These codes have no variant, so the row must leave the loop body before c.sim is used as
      // an index.
      if (c.sim < 0) {
        EXPECT_EQ(got, 0.0);
        EXPECT_EQ(qnhost::counters().reads(), 0u) << "an unknown code read the database";
        EXPECT_EQ(qnhost::counters().conversions, 0u);
        continue;
      }
      expect_near_rel(got, c.expected[q] * query.per_working);
      // Compared exactly, not within a tolerance: the dispatcher must return the very number its
      // variant does.
      EXPECT_EQ(query.variant[c.sim](h.a, h.b, query.units), got) << "variant and dispatcher";
    }
  }
}

TEST_F(FlowQueries, TamrelSolidVolumetricFlowBeforeConversionAndWithZeroDensity) {
  const qnhost::ObjectRef ref = add_stream("SOLIDS");
  set(ref, slot::kSolidMassFlow, num(930, "LB/H"));
  set(ref, slot::kSolidMassDensity, num(93, "PCF"));
  const HandlePair h = handles("SOLIDS");
  EXPECT_DOUBLE_EQ(st_prop_get_solid_vfr_for_tamrel(h.a, h.b, "CFH"), 10.0);
  set(ref, slot::kSolidMassDensity, num(0, "PCF"));
  // The handles date from before the density changed, so this also needs the slot to be read
  // again. Zero density must give 0, not the infinity of 930 / 0.
  EXPECT_EQ(st_prop_get_solid_vfr_for_tamrel(h.a, h.b, "CFH"), 0.0);
}

struct RatioCase {
  const char* name;
  std::optional<qnhost::SlotValue> ratio;
  bool on_parent;
  bool vapour;
};

// The marker is the second item of the ratio slot, a number's units or a list's second entry. It
// must match mm Hg as a whole but in any letter case, so "mm Hg abs" fails, and so does a slot
// whose only item is the marker. A ratio inherited from a parent counts like the stream's own.
TEST_F(FlowQueries, FenwikVapourStreamIsMarkedByTheRatioUnits) {
  const std::vector<RatioCase> cases = {
      {"mm Hg", num(0.5, "mm Hg"), false, true},
      {"capitals", num(0.5, "MM HG"), false, true},
      {"mixed case", num(0.5, "Mm hG"), false, true},
      {"inherited", num(0.5, "mm Hg"), true, true},
      {"list with mm Hg second", list({"0.5", "mm Hg", "x"}), false, true},
      {"other second item", num(0.5, "LB/LB"), false, false},
      {"longer second item", num(0.5, "mm Hg abs"), false, false},
      {"no second item", num(0.5), false, false},
      {"marker as the only item", text("mm Hg"), false, false},
      {"no ratio slot", std::nullopt, false, false},
  };
  int index = 0;
  for (const RatioCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "F";
    // A new stream for each case, so a ratio left by one case cannot mark the next.
    name += std::to_string(index++);
    const qnhost::ObjectRef ref = add_stream(name);
    set(ref, slot::kLiquidMassFlow, num(624, "LB/H"));
    if (c.ratio) {
      if (c.on_parent) {
        const qnhost::ObjectRef parent = add_generic(name + "-BASE");
        set(parent, slot::kSuspendedSolidToLiquorRatio, *c.ratio);
        qnhost::set_parents(ref, {name + "-BASE"});
      } else {
        set(ref, slot::kSuspendedSolidToLiquorRatio, *c.ratio);
      }
    }
    const HandlePair h = handles(name.c_str());
    const double gas = st_prop_get_gas_mfr(FLOW_QUERY_FENWIK, h.a, h.b, "LB/H");
    const double liquid = st_prop_get_liq_mfr(FLOW_QUERY_FENWIK, h.a, h.b, "LB/H");
    const double gas_vol = st_prop_get_gas_vfr(FLOW_QUERY_FENWIK, h.a, h.b, "CFH");
    const double liquid_vol = st_prop_get_liq_vfr(FLOW_QUERY_FENWIK, h.a, h.b, "CFH");
    // The one liquid flow of 624 moves entirely to one phase: as vapour it fills 624 / 0.05 =
    // 12480 CFH, as liquid 624 / 62.4 = 10 CFH, and the other phase reads 0.
    EXPECT_DOUBLE_EQ(gas, c.vapour ? 624.0 : 0.0);
    EXPECT_DOUBLE_EQ(liquid, c.vapour ? 0.0 : 624.0);
    EXPECT_DOUBLE_EQ(gas_vol, c.vapour ? 624.0 / 0.05 : 0.0);
    EXPECT_DOUBLE_EQ(liquid_vol, c.vapour ? 0.0 : 10.0);
  }
}

TEST_F(FlowQueries, FenwikSolidsAreZeroWithoutRatioOrLiquid) {
  struct Case {
    const char* name;
    double ratio, liquid;
  };
  // A negative ratio counts as none: -1 on 624 LB/H must give 0, not -624.
  const Case cases[] = {{"ratio 0", 0.0, 624.0}, {"liquid 0", 0.25, 0.0}, {"negative", -1, 624}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "Z";
    name += std::to_string(index++);
    const qnhost::ObjectRef ref = add_stream(name);
    set(ref, slot::kSuspendedSolidToLiquorRatio, num(c.ratio));
    set(ref, slot::kLiquidMassFlow, num(c.liquid, "LB/H"));
    const HandlePair h = handles(name.c_str());
    EXPECT_EQ(st_prop_get_solid_mfr_for_fenwik(h.a, h.b, "KG/H"), 0.0);
    EXPECT_EQ(st_prop_get_solid_vfr_for_fenwik(h.a, h.b, "L/S"), 0.0);
  }
}

// Whether the variant of (sim, query) converts units on a stream: always
// for the fenwik solids, when the phase has mass (and density) otherwise;
// never for plain reads.
struct ConversionCase {
  const char* stream;
  bool converts[kSims][6];
};

// Rows are simulators, columns queries. The vokel solid volume is false throughout because it is
// read straight from a slot. The fenwik gas and liquid volumes swap between the first two streams:
// TAMREL has no ratio slot, so only its liquid has mass, while FENWIK-VAP has only gas. On EMPTY
// just the two fenwik solid queries still convert.
const ConversionCase kConversionCases[] = {
    {"TAMREL",
     {{false, false, false, true, true, true},
      {false, false, false, true, true, false},
      {false, false, false, true, true, true},
      {false, false, true, false, true, true}}},
    {"FENWIK-VAP",
     {{false, false, false, true, true, true},
      {false, false, false, true, true, false},
      {false, false, false, true, true, true},
      {false, false, true, true, false, true}}},
    {"EMPTY",
     {{false, false, false, false, false, false},
      {false, false, false, false, false, false},
      {false, false, false, false, false, false},
      {false, false, true, false, false, true}}},
};

TEST_F(FlowQueries, LeaveTheUnitsLibraryAsFound) {
  for (const ConversionCase& c : kConversionCases) {
    const HandlePair h = handles(c.stream);
    for (int sim = 0; sim < kSims; ++sim) {
      for (std::size_t q = 0; q < 6; ++q) {
        for (const bool open_before : {false, true}) {
          SCOPED_TRACE(std::string(kQueries[q].name) + " sim " + std::to_string(sim) + " on " +
                       c.stream + (open_before ? ", library open" : ", library closed"));
          // The previous pass may have left the library open, so each pass starts from closed.
          close_units_library();
          if (open_before) units_open();
          // Reset after the test's own open, which would otherwise be counted against the query.
          qnhost::reset_counters();
          kQueries[q].variant[sim](h.a, h.b, kQueries[q].units);
          const qnhost::Counters& n = qnhost::counters();
          EXPECT_EQ(units_is_open() != 0, open_before);
          EXPECT_EQ(n.conversions_while_closed, 0u);
          if (open_before) {
            EXPECT_EQ(n.units_opens, 0u);
            EXPECT_EQ(n.units_closes, 0u);
          } else {
            EXPECT_EQ(n.units_opens, c.converts[sim][q] ? 1u : 0u);
            EXPECT_EQ(n.units_closes, n.units_opens);
          }
        }
      }
    }
  }
  // The last pass runs with the library open and the query leaves it so.
  close_units_library();
}

}  // namespace

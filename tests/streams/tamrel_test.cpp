// The tamrel stream check: the phase split, the solid density blend, the
// derived densities, and the seven writes in the project's units; then the
// physical identities over generated streams, with the volumetric flows the
// property batch derives afterwards.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/cache.h"
#include "core/vocabulary.h"
#include "host/qnunits.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

namespace slot = stprop::slot;
using stprop_test::num;

// Serves both directions: the KG/H case stores 1000 LB/H as 453.59237 KG/H, and expected flows are
// multiplied by it when a result is stored in KG/H.
constexpr double kKgPerLb = 0.45359237;
// Divides on the way into the table and multiplies on the way out: 800 KG/M3 is listed as about
// 49.94 PCF and scaled back to 800 before the comparison.
constexpr double kKgM3PerPcf = 16.018463373960138;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One slot preset before the check runs. Units of "" mean the number is stored without units, and
// stored_units then falls back to the project's units for that slot.
struct Input {
  const char* slot;
  double value;
  const char* units;
};

// Expected results in working units (LB/H, PCF).
struct Expected {
  // Every case lists all seven results, with 0 for a quantity that has no usable value, because
  // the check writes all seven slots each time. factor_from_working scales these numbers before
  // they are compared.
  double liquid_flow, vapor_flow, solid_flow;
  double liquid_density, vapor_density, solid_density, total_density;
};

// The inputs are all that the stream record holds before the check, so a slot missing from the
// list is a missing input, not a 0.
struct Case {
  const char* name;
  std::vector<Input> inputs;
  Expected expected;
};

// Shorthands for the inputs.
Input tmf(double v, const char* u = "LB/H") { return {slot::kTotalMassFlow, v, u}; }
// The fraction carries no units, and a value outside 0 to 1 is passed on as it is; the cases use
// -0.2, 1e300 and a NaN.
Input vf(double v) { return {slot::kVaporFraction, v, ""}; }
Input sf(double v) { return {slot::kSolidFraction, v, ""}; }

// The table is built once, on the first call, and shared by the runs for both unit types. Expected
// values therefore stay in working units and must not depend on the unit type.
const std::vector<Case>& cases() {
  // In the two-solid blend, 100 LB/H at 200 PCF and 100 LB/H at 100 PCF fill 0.5 + 1 cubic feet
  // per hour, so the density is 200 / 1.5 = 133.3. The 200 LB/H of solids displaces the fraction
  // 0.5, leaving 1000 - 250 - 200 = 550 of liquid. Solids without a known density get 90 PCF. A
  // missing vapour volume is total minus liquid, 110 - 10 = 100 CFH, which gives 500 / 100 = 5
  // PCF.
  static const std::vector<Case> kCases = {
      {"empty stream", {}, {0, 0, 0, 0, 0, 0, 0}},
      {"1000 LB/H split, no solid densities",
       {tmf(1000), vf(0.25), sf(0.1)},
       {650, 250, 100, 0, 0, 90, 0}},
      {"total read converted from KG/H",
       {tmf(1000 * kKgPerLb, "KG/H"), vf(0.25), sf(0.1)},
       {650, 250, 100, 0, 0, 90, 0}},
      {"two-solid blend replaces the solid fraction",
       {tmf(1000),
        vf(0.25),
        sf(0.5),
        {slot::kConventionalSolidMassFlow, 100, "LB/H"},
        {slot::kConventionalSolidMassDensity, 200, "PCF"},
        {slot::kNonConventionalSolidMassFlow, 100, "LB/H"},
        {slot::kNonConventionalSolidMassDensity, 100, "PCF"}},
       {550, 250, 200, 0, 0, 400.0 / 3.0, 0}},
      {"only the conventional density known, mixed flows",
       {tmf(1000),
        {slot::kConventionalSolidMassFlow, 30, "LB/H"},
        {slot::kNonConventionalSolidMassFlow, 70, "LB/H"},
        {slot::kConventionalSolidMassDensity, 150, "PCF"}},
       {900, 0, 100, 0, 0, 150, 0}},
      {"only the conventional density known, non-conventional flow",
       {tmf(1000),
        {slot::kNonConventionalSolidMassFlow, 100, "LB/H"},
        {slot::kConventionalSolidMassDensity, 150, "PCF"}},
       {900, 0, 100, 0, 0, 150, 0}},
      {"over-full fractions clamp the liquid",
       {tmf(1000), vf(0.6), sf(0.5)},
       {0, 600, 500, 0, 0, 90, 0}},
      {"negative vapour fraction: liquid from the unclamped split",
       {tmf(1000), vf(-0.2)},
       {1200, 0, 0, 0, 0, 0, 0}},
      {"vapour volumetric flow derived from total minus liquid",
       {tmf(1000),
        vf(0.5),
        {slot::kLiquidVolumetricFlow, 10, "CFH"},
        {slot::kTotalVolumetricFlow, 110, "CFH"}},
       {500, 500, 0, 50, 5, 0, 1000.0 / 110.0}},
      {"vapour volumetric flow as read",
       {tmf(1000),
        vf(0.5),
        {slot::kLiquidVolumetricFlow, 10, "CFH"},
        {slot::kTotalVolumetricFlow, 110, "CFH"},
        {slot::kVaporVolumetricFlow, 250, "CFH"}},
       {500, 500, 0, 50, 2, 0, 1000.0 / 110.0}},
      {"derived vapour volumetric flow not positive",
       {tmf(1000),
        vf(0.5),
        sf(0.1),
        {slot::kLiquidVolumetricFlow, 60, "CFH"},
        {slot::kTotalVolumetricFlow, 60, "CFH"}},
       {400, 500, 100, 400.0 / 60.0, 0, 90, 1000.0 / 60.0}},
      {"total density present is kept",
       {tmf(1000), {slot::kTotalMassDensity, 42, "PCF"}, {slot::kTotalVolumetricFlow, 10, "CFH"}},
       {1000, 0, 0, 0, 0, 0, 42}},
      {"total density present in KG/M3 stays in its units",
       {tmf(1000), {slot::kTotalMassDensity, 800, "KG/M3"}},
       {1000, 0, 0, 0, 0, 0, 800 / kKgM3PerPcf}},
      {"zero total with two solid flows",
       {{slot::kConventionalSolidMassFlow, 100, "LB/H"},
        {slot::kConventionalSolidMassDensity, 200, "PCF"},
        {slot::kNonConventionalSolidMassFlow, 100, "LB/H"},
        {slot::kNonConventionalSolidMassDensity, 100, "PCF"}},
       {0, 0, 200, 0, 0, 400.0 / 3.0, 0}},
      {"zero total with a solid flow and no density",
       {{slot::kNonConventionalSolidMassFlow, 50, "LB/H"}},
       {0, 0, 50, 0, 0, 90, 0}},
      {"both densities known, no solid flows: the larger density",
       {tmf(1000),
        sf(0.1),
        {slot::kConventionalSolidMassDensity, 200, "PCF"},
        {slot::kNonConventionalSolidMassDensity, 100, "PCF"}},
       {900, 0, 100, 0, 0, 200, 0}},
      {"both densities known, no solids at all: density 0",
       {tmf(1000),
        {slot::kConventionalSolidMassDensity, 200, "PCF"},
        {slot::kNonConventionalSolidMassDensity, 100, "PCF"}},
       {1000, 0, 0, 0, 0, 0, 0}},
      // Finite inputs whose arithmetic overflows, and a corrupted input:
      // nothing that is not a finite number is written.
      {"vapour flow overflows", {tmf(1e10), vf(1e300)}, {0, 0, 0, 0, 0, 0, 0}},
      {"liquid density overflows",
       {tmf(1000), {slot::kLiquidVolumetricFlow, 1e-310, "CFH"}},
       {1000, 0, 0, 0, 0, 0, 0}},
      {"vapour fraction not a number", {tmf(1000), vf(kNaN), sf(0.1)}, {900, 0, 100, 0, 0, 90, 0}},
  };
  return kCases;
}

// Ties a result slot to its field in Expected through a pointer to member, so one loop can compare
// all seven. The density flag chooses between density and mass flow units.
struct Written {
  const char* slot;
  double Expected::*value;
  bool density;
};

// A result missing from this table would still count towards the seven writes, but its value and
// units would go unchecked.
constexpr Written kWritten[] = {
    {slot::kLiquidMassFlow, &Expected::liquid_flow, false},
    {slot::kVaporMassFlow, &Expected::vapor_flow, false},
    {slot::kSolidMassFlow, &Expected::solid_flow, false},
    {slot::kLiquidMassDensity, &Expected::liquid_density, true},
    {slot::kVaporMassDensity, &Expected::vapor_density, true},
    {slot::kSolidMassDensity, &Expected::solid_density, true},
    {slot::kTotalMassDensity, &Expected::total_density, true},
};

// The units a written slot ends up in: its own when the case gave it some,
// else those of the project's unit system.
std::string stored_units(const Case& c, const Written& w, int unit_type) {
  // Units given by the case win over the project's: a total density entered in KG/M3 stays in
  // KG/M3 under unit type 0 as well. The slot names are compared as std::string because comparing
  // the bare pointers would test addresses, not text.
  for (const Input& in : c.inputs)
    if (std::string(in.slot) == w.slot && in.units[0] != '\0') return in.units;
  // Type 0 stands for the LB/H and PCF project, and any other value takes the metric pair; the
  // suite runs with 0 and 1.
  if (w.density) return unit_type == 0 ? "PCF" : "KG/M3";
  return unit_type == 0 ? "LB/H" : "KG/H";
}

// Multiplier from working units to the given ones. A unit text it does not know gets 1, so a case
// using other units for a result slot needs a new branch here.
double factor_from_working(const std::string& units) {
  if (units == "KG/H") return kKgPerLb;
  if (units == "KG/M3") return kKgM3PerPcf;
  return 1.0;  // LB/H, PCF
}

// The tolerance is relative above 1 and absolute below it: 1e-6 for an expected 1000, 1e-9 for an
// expected 0, where a purely relative bound would demand an exact match.
void expect_near_rel(double actual, double expected, const char* what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// The parameter is the project's unit type, so each test in the suite checks the same physics
// against both sets of output units.
class TamrelCheck : public stprop_test::ModuleTest, public ::testing::WithParamInterface<int> {
 protected:
  // The unit type is set after the base set-up so that the parameter is the value in force. The
  // cache is emptied because both runs reuse the stream names S0, G0 and FEED, and values cached
  // by one run could otherwise answer in the next.
  void SetUp() override {
    ModuleTest::SetUp();
    qnhost::set_unit_type(GetParam());
    stprop::st_prop_cache_clear();
  }
};

// Each case goes onto a record of its own, the check runs once, and then the number of host calls,
// the units and the values are compared with the table.
TEST_P(TamrelCheck, WritesTheSevenResultsInTheProjectUnits) {
  const int unit_type = GetParam();
  int index = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A fresh name for each case keeps values cached for one stream from answering for another.
    const std::string name = "S" + std::to_string(index++);
    const qnhost::ObjectRef ref = add_stream(name);
    for (const Input& in : c.inputs) set(ref, in.slot, num(in.value, in.units));
    auto stream = open_stream(name);
    // A failed assertion here leaves the whole test, so the remaining cases are not run.
    ASSERT_TRUE(stream->IsValid());

    // Reset only now, after the inputs are stored, so that the set-up's own slot writes are not
    // counted.
    qnhost::reset_counters();
    qnhost::clear_trace();
    // Tracing covers just the check itself; the slot reads made by the assertions below stay out
    // of the trace.
    qnhost::set_trace(true);
    st_prop_check_tamrel_stream_api(stream.get());
    qnhost::set_trace(false);

    // The count is 7 for the empty stream, for overflowing results and for a total density that is
    // kept, so no case may skip a write.
    EXPECT_EQ(qnhost::counters().write_number, 7u) << "exactly the seven results are written";
    EXPECT_EQ(qnhost::counters().wait_cursor, 1u);
    EXPECT_EQ(std::count_if(qnhost::trace().begin(), qnhost::trace().end(),
                            [](const std::string& call) {
                              // Finding the text at position 0 makes this a prefix test, and the
                              // opening parenthesis keeps longer function names from matching.
                              return call.rfind("units_get_unit_type(", 0) == 0;
                            }),
              1)
        << "the unit type is asked once";
    for (const Written& w : kWritten) {
      SCOPED_TRACE(w.slot);
      const std::string want_units = stored_units(c, w, unit_type);
      // The units and the number are read next, so a missing slot has to stop the test first.
      ASSERT_TRUE(get(ref, w.slot).has_value());
      EXPECT_EQ(units(ref, w.slot), want_units);
      const double got = number(ref, w.slot);
      EXPECT_TRUE(std::isfinite(got));
      // The pointer to member binds tighter than the multiplication: the field is picked first and
      // then scaled. An expected 650 LB/H becomes about 294.835 KG/H.
      expect_near_rel(got, c.expected.*w.value * factor_from_working(want_units), w.slot);
    }
  }
}

// Proves the caching by changing the record behind the cache: the later reads must return the old
// values without touching the host.
TEST_P(TamrelCheck, FillsTheCacheWithItsThreeCachedReads) {
  const qnhost::ObjectRef ref = add_stream("FEED");
  set(ref, slot::kTotalMassFlow, num(1000, "LB/H"));
  set(ref, slot::kVaporFraction, num(0.25));
  set(ref, slot::kSolidFraction, num(0.1));
  auto stream = open_stream("FEED");
  st_prop_check_tamrel_stream_api(stream.get());

  // A changed total is not seen by a later cached read of the same stream.
  set(ref, slot::kTotalMassFlow, num(5, "LB/H"));
  // Clears the reads made by the check, so the zero asserted below covers only the three cached
  // calls.
  qnhost::reset_counters();
  double total = 0.0, vapor_fraction = 0.0, solid_fraction = 0.0;
  ASSERT_EQ(stprop::cached::total_mass_flow(stream.get(), "LB/H", &total), 1);
  ASSERT_EQ(stprop::cached::vapor_fraction(stream.get(), &vapor_fraction), 1);
  ASSERT_EQ(stprop::cached::solid_fraction(stream.get(), &solid_fraction), 1);
  EXPECT_EQ(qnhost::counters().reads(), 0u);
  // The old 1000, not the 5 now on the record, shows that the check's own read filled the cache.
  EXPECT_DOUBLE_EQ(total, 1000.0);
  EXPECT_DOUBLE_EQ(vapor_fraction, 0.25);
  EXPECT_DOUBLE_EQ(solid_fraction, 0.1);
}

// Runs each test of the suite twice, including the one defined further down, since the order of
// definition does not matter to the instantiation.
INSTANTIATE_TEST_SUITE_P(UnitTypes, TamrelCheck, ::testing::Values(0, 1));

// ---------------------------------------------------------------------------
// Identities over generated streams

struct Generated {
  // Keeps the drawn values that the sum check needs later. A 0 also stands for a slot that was
  // never set.
  double total = 0, vapor_fraction = 0, solid_fraction = 0;
  double conv_flow = 0, nonconv_flow = 0;
};

// Volumetric flow in CFH. A missing slot gives 0, and a number without units is taken to be in CFH
// already.
double cfh_of(const qnhost::ObjectRef& ref, const char* name) {
  auto v = qnhost::get_slot(ref, name);
  if (!v) return 0.0;
  double x = v->number;
  // The same variable is source and target, so the value is converted in place.
  if (!v->text.empty()) units_adjust(v->text.c_str(), "CFH", &x, &x, nullptr, "", "b");
  return x;
}

// Brings a stored result back to working units, which lets the identities hold unchanged when the
// project stores KG/H and KG/M3. Unlike cfh_of, it always converts, so the slot is expected to
// carry units.
double working_of(const qnhost::ObjectRef& ref, const char* name, const char* working) {
  auto v = qnhost::get_slot(ref, name);
  if (!v) return 0.0;
  double x = v->number;
  units_adjust(v->text.c_str(), working, &x, &x, nullptr, "", "b");
  return x;
}

TEST_P(TamrelCheck, PhaseFlowsAndDensitiesAreConsistentOverGeneratedStreams) {
  // The fixed seed repeats the same streams on a given standard library. Every draw comes from
  // this one generator, so adding or moving a draw changes all the streams after it.
  std::mt19937 rng(20240601u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto chance = [&](double p) { return unit(rng) < p; };
  auto between = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };

  // Both identities are skipped for some streams; these counts keep the test from passing when
  // hardly any were compared.
  int sums_checked = 0;
  int products_checked = 0;
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE("generated stream " + std::to_string(i));
    const std::string name = "G" + std::to_string(i);
    const qnhost::ObjectRef ref = add_stream(name);
    Generated g;
    if (chance(0.9)) {
      // One stream in ten has no total at all and a tenth of the others an explicit 0, so about 81
      // in 100 have a positive total.
      g.total = chance(0.1) ? 0.0 : between(1.0, 1e5);
      set(ref, slot::kTotalMassFlow, num(g.total, "LB/H"));
    }
    g.vapor_fraction = between(0.0, 1.0);
    // Four in five solid fractions fit beside the vapour. The rest come from the whole range and
    // may push the sum above 1, which exercises the clamped liquid.
    g.solid_fraction = chance(0.2) ? between(0.0, 1.0) : between(0.0, 1.0 - g.vapor_fraction);
    set(ref, slot::kVaporFraction, num(g.vapor_fraction));
    set(ref, slot::kSolidFraction, num(g.solid_fraction));
    // The flows come as a pair and replace the solid fraction in the check, so they are remembered
    // for the sum below.
    if (chance(0.3)) {
      g.conv_flow = between(0.0, 500.0);
      g.nonconv_flow = between(0.0, 500.0);
      set(ref, slot::kConventionalSolidMassFlow, num(g.conv_flow, "LB/H"));
      set(ref, slot::kNonConventionalSolidMassFlow, num(g.nonconv_flow, "LB/H"));
    }
    if (chance(0.5)) set(ref, slot::kConventionalSolidMassDensity, num(between(50, 300), "PCF"));
    if (chance(0.5)) set(ref, slot::kNonConventionalSolidMassDensity, num(between(50, 300), "PCF"));
    double liquid_vol = 0.0;
    if (chance(0.6)) {
      liquid_vol = between(1.0, 1000.0);
      set(ref, slot::kLiquidVolumetricFlow, num(liquid_vol, "CFH"));
    }
    // The total volume is never below the liquid volume, so total minus liquid cannot come out
    // negative.
    if (chance(0.6))
      set(ref, slot::kTotalVolumetricFlow, num(liquid_vol + between(0.0, 5000.0), "CFH"));
    // Drawn independently of the total volume, so the two may disagree; the vapour density then
    // follows from this value.
    if (chance(0.3)) set(ref, slot::kVaporVolumetricFlow, num(between(1.0, 1000.0), "CFH"));

    auto stream = open_stream(name);
    // The check has to come first: the volumetric flows derived next rest on the mass flows and
    // densities it writes.
    st_prop_check_tamrel_stream_api(stream.get());
    st_prop_calc_vap_vol_flow(stream.get());
    st_prop_calc_liq_vol_flow(stream.get());
    st_prop_calc_sol_vol_flow(stream.get());

    const double liquid = working_of(ref, slot::kLiquidMassFlow, "LB/H");
    const double vapor = working_of(ref, slot::kVaporMassFlow, "LB/H");
    const double solid = working_of(ref, slot::kSolidMassFlow, "LB/H");

    // The phases add up to the total whenever the fractions allow it.
    const double solids = g.conv_flow + g.nonconv_flow;
    // Solid flows override the fraction, as in the check: 300 LB/H in a total of 1000 counts as
    // 0.3, whatever fraction was drawn. The test for a positive total also avoids a division by 0.
    const double solid_fraction =
        solids > 0.0 && g.total > 0.0 ? solids / g.total : g.solid_fraction;
    // Over-full streams are left out because the liquid stops at 0 while the other phases keep
    // their flows: fractions 0.6 and 0.5 of 1000 give 1100.
    if (g.total > 0.0 && g.vapor_fraction + solid_fraction <= 1.0) {
      EXPECT_NEAR(liquid + vapor + solid, g.total, 1e-9 * g.total);
      ++sums_checked;
    }

    // Every written density is a finite number, positive or 0.
    for (const char* d : {slot::kLiquidMassDensity, slot::kVaporMassDensity,
                          slot::kSolidMassDensity, slot::kTotalMassDensity}) {
      const double rho = working_of(ref, d, "PCF");
      EXPECT_TRUE(std::isfinite(rho)) << d;
      EXPECT_GE(rho, 0.0) << d;
    }

    // Mass flow = density x volumetric flow for each phase whose density
    // was derived.
    struct PhaseSlots {
      const char* volumetric;
      const char* density;
      double mass;
    };
    for (const PhaseSlots& p :
         {PhaseSlots{slot::kLiquidVolumetricFlow, slot::kLiquidMassDensity, liquid},
          PhaseSlots{slot::kVaporVolumetricFlow, slot::kVaporMassDensity, vapor},
          PhaseSlots{slot::kSolidVolumetricFlow, slot::kSolidMassDensity, solid}}) {
      const double rho = working_of(ref, p.density, "PCF");
      // A density of 0 means none could be derived, and the product would then be 0 even for a
      // phase that has mass.
      if (rho <= 0.0) continue;
      ++products_checked;
      // The floor of 1 keeps the tolerance usable for phases with little or no mass.
      EXPECT_NEAR(rho * cfh_of(ref, p.volumetric), p.mass, 1e-9 * std::max(1.0, p.mass))
          << p.volumetric;
    }
  }
  // The generator reaches both identities often enough to mean something.
  EXPECT_GT(sums_checked, 50);
  EXPECT_GT(products_checked, 100);
}

}  // namespace

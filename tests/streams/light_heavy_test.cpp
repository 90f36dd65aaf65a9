// The light/heavy liquid stream checks: the rules both twins share, the
// points where they differ (side by side), the metric unit system, and the
// merge identities over generated streams.
#include <random>

#include "core/vocabulary.h"
#include "include/stprop.h"
#include "streams/stream_expect.h"

namespace stprop_test {
namespace {

namespace s = stprop::slot;

constexpr const char* kLbH = "LB/H";
constexpr const char* kPcf = "PCF";
constexpr const char* kCfh = "CFH";
constexpr const char* kCp = "BTU/LB/DEG F";
constexpr const char* kCond = "BTU/H/FT/DEG F";
constexpr const char* kVis = "CPOISE";
constexpr const char* kSt = "DYNES/CM";
constexpr double kLbPerKg = 1.0 / 0.45359237;

using Check = void (*)(CqnValueObject*);

// The six slots of the one liquid phase, in the check's write order.
Writes liquid(double flow, double density, double cp, double cond, double vis, double st) {
  return {{s::kLiquidMassFlow, flow, kLbH},  {s::kLiquidMassDensity, density, kPcf},
          {s::kLiquidHeatCapacity, cp, kCp}, {s::kLiquidConductivity, cond, kCond},
          {s::kLiquidViscosity, vis, kVis},  {s::kSurfaceTension, st, kSt}};
}

Writes operator+(Writes a, const Writes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A light phase of 500 LB/H over 10 CFH (50 PCF) with its four properties.
Inputs light_500(bool with_surface_tension = true) {
  Inputs in = {{s::kLightLiquidMassFlow, num(500, kLbH)},
               {s::kLightLiquidVolumetricFlow, num(10, kCfh)},
               {s::kLightLiquidHeatCapacitySim, num(0.5, kCp)},
               {s::kLightLiquidViscositySim, num(1.2, kVis)},
               {s::kLightLiquidConductivitySim, num(0.08, kCond)}};
  if (with_surface_tension) in.push_back({s::kLightLiquidSurfaceTensionSim, num(20, kSt)});
  return in;
}

Inputs operator+(Inputs a, const Inputs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class LightHeavyTest : public StreamCheckTest {
 protected:
  LightHeavyTest() : StreamCheckTest(QN_SIM_VOKEL) {}

  void run_and_expect(Check check, const std::string& name, const Inputs& inputs,
                      const Writes& writes) {
    auto stream = stream_with(name, inputs);
    qnhost::reset_counters();
    check(stream.get());
    expect_exactly(stream_ref(name), inputs, writes);
    EXPECT_EQ(qnhost::counters().write_number, writes.size()) << name << ": number writes";
  }
};

// Streams on which both twins agree.
struct SharedCase {
  const char* name;
  Inputs inputs;
  Writes writes;
};

TEST_F(LightHeavyTest, BothTwinsApplyTheSharedRules) {
  const SharedCase cases[] = {
      {"only-light-liquid", light_500(),
       liquid(500, 50, 0.5, 0.08, 1.2, 20) +
           Writes{{s::kLightLiquidMassDensity, 50, kPcf}, {s::kTotalMassFlow, 500, kLbH}}},
      {"two-liquids-merge",
       {{s::kLightLiquidMassFlow, num(300, kLbH)},
        {s::kLightLiquidMassDensitySim, num(40, kPcf)},
        {s::kLightLiquidSurfaceTensionSim, num(20, kSt)},
        {s::kLightLiquidHeatCapacitySim, num(0.4, kCp)},
        {s::kLightLiquidViscositySim, num(1, kVis)},
        {s::kLightLiquidConductivitySim, num(0.1, kCond)},
        {s::kHeavyLiquidMassFlow, num(100, kLbH)},
        {s::kHeavyLiquidMassDensitySim, num(80, kPcf)},
        {s::kHeavyLiquidSurfaceTensionSim, num(30, kSt)},
        {s::kHeavyLiquidHeatCapacitySim, num(0.6, kCp)},
        {s::kHeavyLiquidViscositySim, num(3, kVis)},
        {s::kHeavyLiquidConductivitySim, num(0.2, kCond)}},
       // Mass-weighted arithmetic mean density, plain means of the properties.
       liquid(400, 50, 0.5, 0.15, 2, 25) + Writes{{s::kLightLiquidMassDensity, 40, kPcf},
                                                  {s::kHeavyLiquidMassDensity, 80, kPcf},
                                                  {s::kTotalMassFlow, 400, kLbH}}},
      {"flowing-phase-without-density-or-volume",
       {{s::kHeavyLiquidMassFlow, num(100, kLbH)},
        {s::kHeavyLiquidSurfaceTensionSim, num(10, kSt)}},
       liquid(100, 62.4, 0, 0, 0, 10) +
           Writes{{s::kHeavyLiquidMassDensity, 62.4, kPcf}, {s::kTotalMassFlow, 100, kLbH}}},
      {"metric-phase-flow-read-in-lb-per-hour",
       {{s::kLightLiquidMassFlow, num(1000, "KG/H")},
        {s::kLightLiquidMassDensitySim, num(50, kPcf)},
        {s::kLightLiquidSurfaceTensionSim, num(20, kSt)}},
       liquid(1000 * kLbPerKg, 50, 0, 0, 0, 20) +
           Writes{{s::kLightLiquidMassDensity, 50, kPcf},
                  {s::kTotalMassFlow, 1000 * kLbPerKg, kLbH}}},
      {"empty-stream-writes-nothing", {}, {}},
      // No phase flows: only the total is written, from the stream's own
      // phase flows; slots of quantities not written keep their values.
      {"no-phases-total-from-stream-flows",
       {{s::kLiquidMassFlow, num(50, kLbH)},
        {s::kVaporMassFlow, num(200, kLbH)},
        {s::kLiquidViscosity, num(5, kVis)},
        {s::kLiquidMassDensity, num(61, kPcf)}},
       {{s::kTotalMassFlow, 250, kLbH}}},
      // The total is the sum of the stream's flows read after the writes:
      // the old 999 LB/H liquid flow is replaced first, vapour is added.
      {"total-from-flows-after-the-writes",
       {{s::kLightLiquidMassFlow, num(300, kLbH)},
        {s::kLightLiquidMassDensitySim, num(40, kPcf)},
        {s::kLightLiquidSurfaceTensionSim, num(20, kSt)},
        {s::kLiquidMassFlow, num(999, kLbH)},
        {s::kVaporMassFlow, num(200, kLbH)},
        {s::kTotalMassFlow, num(1, kLbH)}},
       liquid(300, 40, 0, 0, 0, 20) +
           Writes{{s::kLightLiquidMassDensity, 40, kPcf}, {s::kTotalMassFlow, 500, kLbH}}},
      // 1e300 LB/H over 1e-300 CFH overflows: no density is written, the
      // rest of the liquid is.
      {"overflowing-density-is-not-written",
       {{s::kLightLiquidMassFlow, num(1e300, kLbH)},
        {s::kLightLiquidVolumetricFlow, num(1e-300, kCfh)},
        {s::kLightLiquidSurfaceTensionSim, num(20, kSt)}},
       {{s::kLiquidMassFlow, 1e300, kLbH},
        {s::kLiquidHeatCapacity, 0, kCp},
        {s::kLiquidConductivity, 0, kCond},
        {s::kLiquidViscosity, 0, kVis},
        {s::kSurfaceTension, 20, kSt},
        {s::kTotalMassFlow, 1e300, kLbH}}},
  };
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    run_and_expect(st_prop_check_vokel_stream_api, std::string("vokel-") + c.name, c.inputs,
                   c.writes);
    run_and_expect(st_prop_check_vokex_stream_api, std::string("vokex-") + c.name, c.inputs,
                   c.writes);
  }
}

// Streams on which the twins differ, one row per point of difference.
struct TwinCase {
  const char* name;
  Inputs inputs;
  Writes vokel;
  Writes vokex;
};

TEST_F(LightHeavyTest, TwinsDifferSideBySide) {
  const Inputs heavy_reported = {{s::kHeavyLiquidMassFlow, num(100, kLbH)},
                                 {s::kHeavyLiquidMassDensitySim, num(80, kPcf)},
                                 {s::kHeavyLiquidSurfaceTensionSim, num(30, kSt)},
                                 {s::kHeavyLiquidHeatCapacitySim, num(0.6, kCp)},
                                 {s::kHeavyLiquidViscositySim, num(3, kVis)},
                                 {s::kHeavyLiquidConductivitySim, num(0.2, kCond)}};
  const TwinCase cases[] = {
      // Unreported density: vokel also needs a surface tension for a liquid;
      // its flowing non-liquid phase becomes the solid phase.
      {"unreported-density-without-surface-tension",
       light_500(false),
       {{s::kSolidMassFlow, 500, kLbH},
        {s::kSolidMassDensity, 50, kPcf},
        {s::kLightLiquidMassDensity, 50, kPcf},
        {s::kTotalMassFlow, 500, kLbH}},
       liquid(500, 50, 0.5, 0.08, 1.2, 0) +
           Writes{{s::kLightLiquidMassDensity, 50, kPcf}, {s::kTotalMassFlow, 500, kLbH}}},
      // A reported density without a flow: a liquid for vokel (the means
      // take half the heavy values), nothing for vokex.
      {"reported-density-without-flow",
       Inputs{{s::kLightLiquidMassDensitySim, num(40, kPcf)}} + heavy_reported,
       liquid(100, 80, 0.3, 0.1, 1.5, 15) +
           Writes{{s::kHeavyLiquidMassDensity, 80, kPcf}, {s::kTotalMassFlow, 100, kLbH}},
       liquid(100, 80, 0.6, 0.2, 3, 30) +
           Writes{{s::kHeavyLiquidMassDensity, 80, kPcf}, {s::kTotalMassFlow, 100, kLbH}}},
      // Solids: vokel's from the non-liquid heavy phase (62.4 PCF, no
      // volumetric flow), vokex's from the stream's (SIM) pair.
      {"solids-source",
       Inputs{{s::kLightLiquidMassFlow, num(300, kLbH)},
              {s::kLightLiquidMassDensitySim, num(40, kPcf)},
              {s::kLightLiquidSurfaceTensionSim, num(20, kSt)},
              {s::kLightLiquidHeatCapacitySim, num(0.4, kCp)},
              {s::kLightLiquidViscositySim, num(1, kVis)},
              {s::kLightLiquidConductivitySim, num(0.1, kCond)},
              {s::kHeavyLiquidMassFlow, num(100, kLbH)},
              {s::kSolidMassFlowSim, num(50, kLbH)},
              {s::kSolidMassDensitySim, num(150, kPcf)}},
       Writes{{s::kSolidMassFlow, 100, kLbH}, {s::kSolidMassDensity, 62.4, kPcf}} +
           liquid(300, 40, 0.4, 0.1, 1, 20) +
           Writes{{s::kLightLiquidMassDensity, 40, kPcf},
                  {s::kHeavyLiquidMassDensity, 62.4, kPcf},
                  {s::kTotalMassFlow, 400, kLbH}},
       Writes{{s::kSolidMassFlow, 50, kLbH}, {s::kSolidMassDensity, 150, kPcf}} +
           liquid(400, (300 * 40 + 100 * 62.4) / 400, 0.2, 0.05, 0.5, 10) +
           Writes{{s::kLightLiquidMassDensity, 40, kPcf},
                  {s::kHeavyLiquidMassDensity, 62.4, kPcf},
                  {s::kTotalMassFlow, 450, kLbH}}},
      // Neither phase a liquid for vokel: both become the solid with their
      // mass-weighted density; vokex without a (SIM) solid writes none.
      {"both-phases-solid-for-vokel",
       {{s::kLightLiquidMassFlow, num(200, kLbH)},
        {s::kLightLiquidVolumetricFlow, num(4, kCfh)},
        {s::kHeavyLiquidMassFlow, num(100, kLbH)}},
       {{s::kSolidMassFlow, 300, kLbH},
        {s::kSolidMassDensity, (200 * 50 + 100 * 62.4) / 300, kPcf},
        {s::kLightLiquidMassDensity, 50, kPcf},
        {s::kHeavyLiquidMassDensity, 62.4, kPcf},
        {s::kTotalMassFlow, 300, kLbH}},
       liquid(300, (200 * 50 + 100 * 62.4) / 300, 0, 0, 0, 0) +
           Writes{{s::kLightLiquidMassDensity, 50, kPcf},
                  {s::kHeavyLiquidMassDensity, 62.4, kPcf},
                  {s::kTotalMassFlow, 300, kLbH}}},
      // The stream's liquid viscosity wins in vokex only.
      {"stream-viscosity", light_500() + Inputs{{s::kLiquidViscositySim, num(4, kVis)}},
       liquid(500, 50, 0.5, 0.08, 1.2, 20) +
           Writes{{s::kLightLiquidMassDensity, 50, kPcf}, {s::kTotalMassFlow, 500, kLbH}},
       liquid(500, 50, 0.5, 0.08, 4, 20) +
           Writes{{s::kLightLiquidMassDensity, 50, kPcf}, {s::kTotalMassFlow, 500, kLbH}}},
  };
  for (const TwinCase& c : cases) {
    SCOPED_TRACE(c.name);
    run_and_expect(st_prop_check_vokel_stream_api, std::string("vokel-") + c.name, c.inputs,
                   c.vokel);
    run_and_expect(st_prop_check_vokex_stream_api, std::string("vokex-") + c.name, c.inputs,
                   c.vokex);
  }
}

class LightHeavyMetricTest : public StreamCheckTest {
 protected:
  LightHeavyMetricTest() : StreamCheckTest(QN_SIM_VOKEL, 1) {}
};

// Under the metric unit system every slot without units of its own is
// written in the second units of its triple.
TEST_F(LightHeavyMetricTest, WritesInTheSecondUnitsOfEachTriple) {
  const Inputs inputs = light_500();
  for (Check check : {st_prop_check_vokel_stream_api, st_prop_check_vokex_stream_api}) {
    const std::string name = check == st_prop_check_vokel_stream_api ? "vokel" : "vokex";
    auto stream = stream_with(name, inputs);
    check(stream.get());
    const Writes metric = {{s::kLiquidMassFlow, 500 * 0.45359237, "KG/H"},
                           {s::kLiquidMassDensity, 50 * 16.018463, "KG/M3"},
                           {s::kLiquidHeatCapacity, 0.5, "CAL/G/DEG K"},
                           {s::kLiquidConductivity, 0.08 * 1.730735, "W/M/DEG K"},
                           {s::kLiquidViscosity, 1.2, "MPA-S"},
                           {s::kSurfaceTension, 20 * 0.001, "N/M"},
                           {s::kLightLiquidMassDensity, 50 * 16.018463, "KG/M3"},
                           {s::kTotalMassFlow, 500 * 0.45359237, "KG/H"}};
    SCOPED_TRACE(name);
    expect_exactly(stream_ref(name), inputs, metric, 1e-3);
  }
}

// Over generated two-liquid streams: the merged liquid mass flow is the sum
// of the phase flows, and merged density x merged flow is the sum of phase
// density x phase flow (a mass-weighted arithmetic mean), lying between the
// two phase densities. Each phase's density is reported or derived from its
// volumetric flow.
TEST_F(LightHeavyTest, MergeIdentitiesOverGeneratedStreams) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> flow(0.5, 5000.0);
  std::uniform_real_distribution<double> density(0.5, 90.0);
  std::bernoulli_distribution reported(0.5);
  for (int i = 0; i < 200; ++i) {
    Inputs inputs;
    double flows[2];
    double densities[2];
    const char* flow_slots[2] = {s::kLightLiquidMassFlow, s::kHeavyLiquidMassFlow};
    const char* density_slots[2] = {s::kLightLiquidMassDensitySim, s::kHeavyLiquidMassDensitySim};
    const char* volume_slots[2] = {s::kLightLiquidVolumetricFlow, s::kHeavyLiquidVolumetricFlow};
    const char* st_slots[2] = {s::kLightLiquidSurfaceTensionSim, s::kHeavyLiquidSurfaceTensionSim};
    for (int p = 0; p < 2; ++p) {
      flows[p] = flow(rng);
      inputs.push_back({flow_slots[p], num(flows[p], kLbH)});
      inputs.push_back({st_slots[p], num(25, kSt)});
      if (reported(rng)) {
        densities[p] = density(rng);
        inputs.push_back({density_slots[p], num(densities[p], kPcf)});
      } else {
        const double volume = flows[p] / density(rng);
        densities[p] = flows[p] / volume;
        inputs.push_back({volume_slots[p], num(volume, kCfh)});
      }
    }
    for (Check check : {st_prop_check_vokel_stream_api, st_prop_check_vokex_stream_api}) {
      const std::string name = "gen-" + std::to_string(i) +
                               (check == st_prop_check_vokel_stream_api ? "-vokel" : "-vokex");
      auto stream = stream_with(name, inputs);
      check(stream.get());
      const auto ref = stream_ref(name);
      const double merged_flow = number(ref, s::kLiquidMassFlow);
      const double merged_density = number(ref, s::kLiquidMassDensity);
      EXPECT_TRUE(close_to(merged_flow, flows[0] + flows[1], 1e-12)) << name;
      EXPECT_TRUE(close_to(merged_density * merged_flow,
                           flows[0] * densities[0] + flows[1] * densities[1], 1e-9))
          << name;
      EXPECT_GE(merged_density, std::min(densities[0], densities[1]) * (1 - 1e-12)) << name;
      EXPECT_LE(merged_density, std::max(densities[0], densities[1]) * (1 + 1e-12)) << name;
      EXPECT_TRUE(close_to(number(ref, s::kTotalMassFlow), merged_flow, 1e-12)) << name;
    }
  }
}

}  // namespace
}  // namespace stprop_test

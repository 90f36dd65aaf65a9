// The quesna stream check: vapour fraction, total mass density and the
// solid slots written back, over its edge cases and over generated streams.
#include <random>

#include "core/vocabulary.h"
#include "include/stprop.h"
#include "streams/stream_expect.h"

namespace stprop_test {
namespace {

namespace s = stprop::slot;

constexpr const char* kLbH = "LB/H";
constexpr const char* kPcf = "PCF";

class QuesnaTest : public StreamCheckTest {
 protected:
  QuesnaTest() : StreamCheckTest(QN_SIM_QUESNA) {}
};

// The four writes of every run: solid flow, total density, solid density,
// vapour fraction (no units).
Writes quesna_writes(double solid_flow, double total_density, double solid_density,
                     double fraction) {
  return {{s::kSolidMassFlow, solid_flow, kLbH},
          {s::kTotalMassDensity, total_density, kPcf},
          {s::kSolidMassDensity, solid_density, kPcf},
          {s::kVaporFraction, fraction, ""}};
}

struct Case {
  const char* name;
  Inputs inputs;
  Writes writes;
};

TEST_F(QuesnaTest, WritesFractionDensityAndSolids) {
  const Inputs three_phases = {
      {s::kVaporMassFlow, num(400, kLbH)},    {s::kLiquidMassFlow, num(500, kLbH)},
      {s::kSolidMassFlow, num(100, kLbH)},    {s::kVaporMassDensity, num(1, kPcf)},
      {s::kLiquidMassDensity, num(50, kPcf)}, {s::kSolidMassDensity, num(150, kPcf)}};
  auto with = [](Inputs a, const Inputs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      // An existing fraction is replaced.
      {"three-phases",
       with(three_phases, {{s::kTotalMassFlow, num(1000, kLbH)}, {s::kVaporFraction, num(0.9)}}),
       quesna_writes(100, (100 * 150 + 500 * 50 + 400 * 1) / 1000.0, 150, 0.4)},
      // No total: fraction and density 0, the solids re-written as read.
      {"no-total", three_phases, quesna_writes(100, 0, 150, 0)},
      // The fraction is not capped at 1.
      {"vapour-above-total",
       {{s::kTotalMassFlow, num(100, kLbH)},
        {s::kVaporMassFlow, num(150, kLbH)},
        {s::kVaporMassDensity, num(2, kPcf)}},
       quesna_writes(0, 3, 0, 1.5)},
      // A negative vapour flow gives fraction 0 and no share of the density.
      {"negative-vapour",
       {{s::kTotalMassFlow, num(1000, kLbH)},
        {s::kVaporMassFlow, num(-50, kLbH)},
        {s::kVaporMassDensity, num(3, kPcf)},
        {s::kLiquidMassFlow, num(1000, kLbH)},
        {s::kLiquidMassDensity, num(50, kPcf)}},
       quesna_writes(0, 50, 0, 0)},
      // The mean is over the total mass flow, not over the phase flows.
      {"mean-over-total",
       {{s::kTotalMassFlow, num(2000, kLbH)},
        {s::kLiquidMassFlow, num(1000, kLbH)},
        {s::kLiquidMassDensity, num(50, kPcf)}},
       quesna_writes(0, 25, 0, 0)},
      {"empty-stream", {}, quesna_writes(0, 0, 0, 0)},
      // Flows read in working units.
      {"metric-flows",
       {{s::kTotalMassFlow, num(1000, "KG/H")},
        {s::kVaporMassFlow, num(250, "KG/H")},
        {s::kVaporMassDensity, num(4, kPcf)}},
       quesna_writes(0, 1, 0, 0.25)},
      // 1e300 over 1e-300 overflows: neither the fraction nor the density
      // is written; the solids are.
      {"overflowing-fraction-is-not-written",
       {{s::kTotalMassFlow, num(1e-300, kLbH)},
        {s::kVaporMassFlow, num(1e300, kLbH)},
        {s::kVaporMassDensity, num(1, kPcf)}},
       {{s::kSolidMassFlow, 0, kLbH}, {s::kSolidMassDensity, 0, kPcf}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = stream_with(c.name, c.inputs);
    qnhost::reset_counters();
    st_prop_check_quesna_stream_api(stream.get());
    expect_exactly(stream_ref(c.name), c.inputs, c.writes);
    EXPECT_EQ(qnhost::counters().write_number, c.writes.size());
  }
}

// Over generated streams (some phases absent or empty, totals equal to or
// larger than the phase sum): total density x total flow is the sum of
// density x flow of the flowing phases, and fraction x total is the vapour
// flow.
TEST_F(QuesnaTest, TotalDensityIsMassWeightedMeanOverTotalFlow) {
  std::mt19937 rng(7051);
  std::uniform_real_distribution<double> flow(0.0, 4000.0);
  std::uniform_real_distribution<double> density(0.05, 200.0);
  std::uniform_real_distribution<double> excess(1.0, 1.5);
  std::bernoulli_distribution absent(0.2);
  const char* flow_slots[3] = {s::kVaporMassFlow, s::kLiquidMassFlow, s::kSolidMassFlow};
  const char* density_slots[3] = {s::kVaporMassDensity, s::kLiquidMassDensity,
                                  s::kSolidMassDensity};
  for (int i = 0; i < 300; ++i) {
    Inputs inputs;
    double flows[3] = {};
    double weighted = 0.0;
    for (int p = 0; p < 3; ++p) {
      if (absent(rng)) continue;
      flows[p] = flow(rng);
      const double d = density(rng);
      inputs.push_back({flow_slots[p], num(flows[p], kLbH)});
      inputs.push_back({density_slots[p], num(d, kPcf)});
      weighted += flows[p] * d;
    }
    const double total = (flows[0] + flows[1] + flows[2]) * (i % 2 ? excess(rng) : 1.0);
    if (!(total > 0.0)) continue;
    inputs.push_back({s::kTotalMassFlow, num(total, kLbH)});
    const std::string name = "gen-" + std::to_string(i);
    auto stream = stream_with(name, inputs);
    st_prop_check_quesna_stream_api(stream.get());
    const auto ref = stream_ref(name);
    EXPECT_TRUE(close_to(number(ref, s::kTotalMassDensity) * total, weighted, 1e-9)) << name;
    EXPECT_TRUE(close_to(number(ref, s::kVaporFraction) * total, flows[0], 1e-9)) << name;
  }
}

}  // namespace
}  // namespace stprop_test

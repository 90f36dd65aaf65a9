// The morkin stream check: liquid/vapour split without solids, the
// simulator densities copied and summed, molar heat capacities per mass.
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "streams/stream_expect.h"

namespace stprop_test {
namespace {

namespace s = stprop::slot;

constexpr const char* kLbH = "LB/H";
constexpr const char* kPcf = "PCF";
constexpr const char* kCp = "BTU/LB/DEG F";
constexpr const char* kMolarCp = "BTU/LBMOL/DEG F";

class MorkinTest : public StreamCheckTest {
 protected:
  MorkinTest() : StreamCheckTest(QN_SIM_MORKIN) {}
};

// The seven writes every run makes.
Writes seven(double liquid, double vapor, double liquid_density, double vapor_density) {
  return {{s::kLiquidMassFlow, liquid, kLbH},
          {s::kVaporMassFlow, vapor, kLbH},
          {s::kSolidMassFlow, 0, kLbH},
          {s::kLiquidMassDensity, liquid_density, kPcf},
          {s::kVaporMassDensity, vapor_density, kPcf},
          {s::kSolidMassDensity, 0, kPcf},
          {s::kTotalMassDensity, liquid_density + vapor_density, kPcf}};
}

Writes heat_capacities(double liquid, double vapor) {
  return {{s::kLiquidHeatCapacitySim, liquid, kCp}, {s::kVaporHeatCapacitySim, vapor, kCp}};
}

Writes operator+(Writes a, const Writes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  Inputs inputs;
  Inputs parent;  // slots of a parent the stream inherits from
  Writes writes;
};

TEST_F(MorkinTest, SplitsFlowCopiesDensitiesConvertsHeatCapacities) {
  const Inputs split = {{s::kVaporFraction, num(0.3)}, {s::kTotalMassFlow, num(1000, kLbH)}};
  const Inputs liquid_cp = {{s::kLiquidMolarHeatCapacitySim, num(18, kMolarCp)}};
  auto with = [](Inputs a, const Inputs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"split", split, {}, seven(700, 300, 0, 0)},
      {"fraction-above-one",
       {{s::kVaporFraction, num(1.2)}, {s::kTotalMassFlow, num(1000, kLbH)}},
       {},
       seven(0, 1200, 0, 0)},
      {"no-total", {{s::kVaporFraction, num(0.3)}}, {}, seven(0, 0, 0, 0)},
      {"negative-total",
       {{s::kVaporFraction, num(0.3)}, {s::kTotalMassFlow, num(-100, kLbH)}},
       {},
       seven(0, 0, 0, 0)},
      {"fraction-inherited",
       {{s::kTotalMassFlow, num(1000, kLbH)}},
       {{s::kVaporFraction, num(0.5)}},
       seven(500, 500, 0, 0)},
      {"densities-summed",
       with(split,
            {{s::kVaporMassDensitySim, num(2, kPcf)}, {s::kLiquidMassDensitySim, num(50, kPcf)}}),
       {},
       seven(700, 300, 50, 2)},
      // Existing solids are overwritten with 0.
      {"solids-forced-to-zero",
       with(split, {{s::kSolidMassFlow, num(50, kLbH)}, {s::kSolidMassDensity, num(100, kPcf)}}),
       {},
       seven(700, 300, 0, 0)},
      // Molecular weight 18: 18 BTU/LBMOL/DEG F is 1 BTU/LB/DEG F; a missing
      // vapour heat capacity is written as 0.
      {"heat-capacity-per-mass",
       with(with(split, liquid_cp), {{s::kMolecularWeight, num(18)}}),
       {},
       heat_capacities(1, 0) + seven(700, 300, 0, 0)},
      {"molecular-weight-inherited",
       with(split, {{s::kVaporMolarHeatCapacitySim, num(18, kMolarCp)}}),
       {{s::kMolecularWeight, num(36)}},
       heat_capacities(0, 0.5) + seven(700, 300, 0, 0)},
      // Its units are ignored: the number as stored.
      {"molecular-weight-units-ignored",
       with(with(split, liquid_cp), {{s::kMolecularWeight, num(9, "LB/LBMOL")}}),
       {},
       heat_capacities(2, 0) + seven(700, 300, 0, 0)},
      // No weight, or one of 0 or below: neither heat capacity is written.
      {"no-molecular-weight", with(split, liquid_cp), {}, seven(700, 300, 0, 0)},
      {"zero-molecular-weight",
       with(with(split, liquid_cp), {{s::kMolecularWeight, num(0)}}),
       {},
       seven(700, 300, 0, 0)},
      {"negative-molecular-weight",
       with(with(split, liquid_cp), {{s::kMolecularWeight, num(-18)}}),
       {},
       seven(700, 300, 0, 0)},
      // 1e300 over a weight of 1e-300 overflows: that heat capacity is not
      // written, the other one is.
      {"overflowing-heat-capacity",
       with(split, {{s::kLiquidMolarHeatCapacitySim, num(1e300, kMolarCp)},
                    {s::kMolecularWeight, num(1e-300)}}),
       {},
       Writes{{s::kVaporHeatCapacitySim, 0, kCp}} + seven(700, 300, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ref = add_stream(c.name);
    put(ref, c.inputs);
    if (!c.parent.empty()) {
      const std::string parent = std::string(c.name) + "-parent";
      put(add_generic(parent), c.parent);
      qnhost::set_parents(ref, {parent});
    }
    auto stream = open_stream(c.name);
    qnhost::reset_counters();
    st_prop_check_morkin_stream_api(stream.get());
    expect_exactly(ref, c.inputs, c.writes);
    EXPECT_EQ(qnhost::counters().write_number, c.writes.size());
  }
}

}  // namespace
}  // namespace stprop_test

// Volumetric flows (kept or derived) of the four phases, and the total mass
// density from the phase volumetric flows.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/cache.h"
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

namespace slot = stprop::slot;
using stprop_test::num;

constexpr double kGpmPerCfh = 1728.0 / 231.0 / 60.0;
constexpr double kLpsPerCfh = 28.316846592 / 3600.0;
constexpr double kKgM3PerPcf = 16.018463373960138;

struct PhaseOperation {
  const char* name;
  void (*run)(CqnValueObject*);
  const char* volumetric;
  const char* mass;
  const char* density;
};

const PhaseOperation kOperations[] = {
    {"vapour", st_prop_calc_vap_vol_flow, slot::kVaporVolumetricFlow, slot::kVaporMassFlow,
     slot::kVaporMassDensity},
    {"liquid", st_prop_calc_liq_vol_flow, slot::kLiquidVolumetricFlow, slot::kLiquidMassFlow,
     slot::kLiquidMassDensity},
    {"solid", st_prop_calc_sol_vol_flow, slot::kSolidVolumetricFlow, slot::kSolidMassFlow,
     slot::kSolidMassDensity},
    {"total", st_prop_calc_tot_vol_flow, slot::kTotalVolumetricFlow, slot::kTotalMassFlow,
     slot::kTotalMassDensity},
};

struct Stored {
  double value;
  const char* units;  // "" = none
};

struct PhaseCase {
  const char* name;
  std::optional<Stored> volumetric, mass, density;
  // What the volumetric slot holds afterwards: kept in its own units, or a
  // value in CFH stored in the project's units, or not written at all.
  std::optional<Stored> kept;
  std::optional<double> written_cfh;
};

const std::vector<PhaseCase>& phase_cases() {
  static const std::vector<PhaseCase> kCases = {
      {"retained in GPM, mass and density not read", Stored{100, "GPM"}, Stored{1000, "LB/H"},
       Stored{2, "PCF"}, Stored{100, "GPM"}, std::nullopt},
      {"retained negative value", Stored{-5, "CFH"}, std::nullopt, std::nullopt, Stored{-5, "CFH"},
       std::nullopt},
      {"retained without units stays without units", Stored{100, ""}, std::nullopt, std::nullopt,
       Stored{100, ""}, std::nullopt},
      {"derived from mass over density", std::nullopt, Stored{1000, "LB/H"}, Stored{2, "PCF"},
       std::nullopt, 500.0},
      {"derived from a mass flow in KG/H", std::nullopt, Stored{453.59237, "KG/H"},
       Stored{2, "PCF"}, std::nullopt, 500.0},
      {"density 0 writes 0", std::nullopt, Stored{1000, "LB/H"}, Stored{0, "PCF"}, std::nullopt,
       0.0},
      {"density missing writes nothing", std::nullopt, Stored{1000, "LB/H"}, std::nullopt,
       std::nullopt, std::nullopt},
      {"mass flow missing writes nothing", std::nullopt, std::nullopt, Stored{2, "PCF"},
       std::nullopt, std::nullopt},
      {"overflowing quotient writes 0", std::nullopt, Stored{1e300, "LB/H"}, Stored{1e-300, "PCF"},
       std::nullopt, 0.0},
  };
  return kCases;
}

class Volumetric : public stprop_test::ModuleTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    qnhost::set_unit_type(GetParam());
    stprop::st_prop_cache_clear();
  }

  const char* volumetric_units() const { return GetParam() == 0 ? "GPM" : "L/S"; }
  double from_cfh() const { return GetParam() == 0 ? kGpmPerCfh : kLpsPerCfh; }

  qnhost::ObjectRef fresh_stream(const std::string& prefix) {
    const std::string name = prefix + std::to_string(next_++);
    return add_stream(name);
  }

  int next_ = 0;
};

void expect_near_rel(double actual, double expected) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected)));
}

TEST_P(Volumetric, KeepsOrDerivesTheVolumetricFlowOfEachPhase) {
  for (const PhaseOperation& op : kOperations) {
    for (const PhaseCase& c : phase_cases()) {
      SCOPED_TRACE(std::string(op.name) + ": " + c.name);
      const qnhost::ObjectRef ref = fresh_stream("P");
      if (c.volumetric) set(ref, op.volumetric, num(c.volumetric->value, c.volumetric->units));
      if (c.mass) set(ref, op.mass, num(c.mass->value, c.mass->units));
      if (c.density) set(ref, op.density, num(c.density->value, c.density->units));
      auto stream = open_stream(ref.name);

      qnhost::reset_counters();
      op.run(stream.get());

      if (c.kept) {
        EXPECT_EQ(qnhost::counters().read_in_units, 0u) << "mass flow or density was read";
        EXPECT_EQ(qnhost::counters().write_number, 1u);
        EXPECT_EQ(units(ref, op.volumetric), c.kept->units);
        expect_near_rel(number(ref, op.volumetric), c.kept->value);
      } else if (c.written_cfh) {
        EXPECT_EQ(qnhost::counters().write_number, 1u);
        EXPECT_EQ(units(ref, op.volumetric), volumetric_units());
        expect_near_rel(number(ref, op.volumetric), *c.written_cfh * from_cfh());
      } else {
        EXPECT_EQ(qnhost::counters().writes(), 0u);
        EXPECT_FALSE(get(ref, op.volumetric).has_value());
      }
    }
  }
}

TEST_P(Volumetric, IgnoresMissingAndInvalidObjects) {
  const qnhost::ObjectRef ref = add_stream("GONE");
  set(ref, slot::kLiquidMassFlow, num(1000, "LB/H"));
  set(ref, slot::kLiquidMassDensity, num(2, "PCF"));
  auto stream = open_stream("GONE");
  qnhost::remove_object(ref);
  ASSERT_FALSE(stream->IsValid());
  qnhost::reset_counters();
  for (const PhaseOperation& op : kOperations) {
    op.run(nullptr);
    op.run(stream.get());
  }
  st_prop_calc_tot_mass_density(nullptr);
  st_prop_calc_tot_mass_density(stream.get());
  EXPECT_EQ(qnhost::counters().writes(), 0u);
  EXPECT_EQ(qnhost::counters().reads(), 0u);
}

struct DensityCase {
  const char* name;
  std::vector<std::pair<const char*, Stored>> slots;
  std::vector<std::pair<const char*, Stored>> parent_slots;
  std::optional<double> density_pcf;  // nullopt: nothing is written at all
};

const std::vector<DensityCase>& density_cases() {
  static const std::vector<DensityCase> kCases = {
      {"total density present: nothing is written",
       {{slot::kTotalMassDensity, {3, "PCF"}},
        {slot::kVaporMassFlow, {1000, "LB/H"}},
        {slot::kVaporMassDensity, {2, "PCF"}}},
       {},
       std::nullopt},
      {"10, 5 and 0 CFH carry 150 LB/H; the total volumetric flow is not used",
       {{slot::kVaporVolumetricFlow, {10, "CFH"}},
        {slot::kLiquidVolumetricFlow, {5, "CFH"}},
        {slot::kSolidVolumetricFlow, {0, "CFH"}},
        {slot::kTotalVolumetricFlow, {1, "CFH"}},
        {slot::kTotalMassFlow, {150, "LB/H"}}},
       {},
       10.0},
      {"a phase volumetric flow without units counts as CFH",
       {{slot::kVaporVolumetricFlow, {10, ""}},
        {slot::kLiquidVolumetricFlow, {5, "CFH"}},
        {slot::kTotalMassFlow, {150, "LB/H"}}},
       {},
       10.0},
      {"phase volumetric flows in other units",
       {{slot::kVaporVolumetricFlow, {10 * kGpmPerCfh, "GPM"}},
        {slot::kLiquidVolumetricFlow, {5 * kLpsPerCfh, "L/S"}},
        {slot::kTotalMassFlow, {150 * 0.45359237, "KG/H"}}},
       {},
       10.0},
      {"phase volumetric flows derived first",
       {{slot::kVaporMassFlow, {1000, "LB/H"}},
        {slot::kVaporMassDensity, {2, "PCF"}},
        {slot::kLiquidMassFlow, {500, "LB/H"}},
        {slot::kLiquidMassDensity, {50, "PCF"}},
        {slot::kTotalMassFlow, {1500, "LB/H"}}},
       {},
       1500.0 / 510.0},
      {"volumetric flows and total mass flow read with inheritance",
       {},
       {{slot::kVaporVolumetricFlow, {20, "CFH"}}, {slot::kTotalMassFlow, {100, "LB/H"}}},
       5.0},
      {"no volumetric flow at all: 0 is written", {{slot::kTotalMassFlow, {150, "LB/H"}}}, {}, 0.0},
  };
  return kCases;
}

TEST_P(Volumetric, DerivesAMissingTotalMassDensity) {
  for (const DensityCase& c : density_cases()) {
    SCOPED_TRACE(c.name);
    const qnhost::ObjectRef ref = fresh_stream("D");
    for (const auto& [name, v] : c.slots) set(ref, name, num(v.value, v.units));
    if (!c.parent_slots.empty()) {
      const std::string parent_name = ref.name + "-BASE";
      const qnhost::ObjectRef parent = add_generic(parent_name);
      for (const auto& [name, v] : c.parent_slots) set(parent, name, num(v.value, v.units));
      qnhost::set_parents(ref, {parent_name});
    }
    auto stream = open_stream(ref.name);

    qnhost::reset_counters();
    st_prop_calc_tot_mass_density(stream.get());

    if (!c.density_pcf) {
      EXPECT_EQ(qnhost::counters().writes(), 0u);
      EXPECT_FALSE(get(ref, slot::kVaporVolumetricFlow).has_value());
      continue;
    }
    EXPECT_EQ(units(ref, slot::kTotalMassDensity), GetParam() == 0 ? "PCF" : "KG/M3");
    expect_near_rel(number(ref, slot::kTotalMassDensity),
                    *c.density_pcf * (GetParam() == 0 ? 1.0 : kKgM3PerPcf));
  }
}

INSTANTIATE_TEST_SUITE_P(UnitTypes, Volumetric, ::testing::Values(0, 1));

}  // namespace

// Stream checks of the two simulators that report a light and a heavy
// liquid phase. Both turn the two reported phases into the one liquid phase
// the sizing code knows (mass flow, density and four properties), decide
// where the solids come from, keep each reported phase's density in a slot
// of its own and recompute the total mass flow from the stream's phase mass
// flows. The twins share one body; TwinPolicy holds the points where their
// conventions differ.
#include "core/boundary.h"
#include "core/cache.h"
#include "core/slot_access.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "host/qnunits.h"
#include "include/stprop.h"
#include "streams/finite_write.h"

namespace stprop {
namespace {

// The density of a flowing liquid phase whose density is neither reported
// nor derivable from its volumetric flow.
constexpr double kDefaultPhaseDensityPcf = 62.4;

// Where the two simulators' conventions differ.
struct TwinPolicy {
  // A phase without a reported density needs a positive surface tension,
  // besides a positive mass flow, to count as liquid.
  bool derived_density_needs_surface_tension;
  // A phase counts as liquid only while its mass flow is positive, whether
  // its density is reported or not.
  bool liquid_needs_mass_flow;
  // Solids come from "SOLID MASS FLOW (SIM)" / "SOLID MASS DENSITY (SIM)";
  // otherwise the phases that are not liquid become the solid phase.
  bool solids_from_stream_slots;
  // A positive "LIQUID VISCOSITY (sim)" is the liquid viscosity.
  bool stream_viscosity_overrides;
};

constexpr TwinPolicy kVokelPolicy{true, false, false, false};
constexpr TwinPolicy kVokexPolicy{false, true, true, true};

// The slots of one reported liquid phase.
struct PhaseSlots {
  const char* mass_flow;
  const char* volumetric_flow;
  const char* surface_tension;
  const char* heat_capacity;
  const char* viscosity;
  const char* conductivity;
  const char* density;
  const char* density_out;  // where the phase's density is kept
};

constexpr PhaseSlots kLightSlots{
    slot::kLightLiquidMassFlow,          slot::kLightLiquidVolumetricFlow,
    slot::kLightLiquidSurfaceTensionSim, slot::kLightLiquidHeatCapacitySim,
    slot::kLightLiquidViscositySim,      slot::kLightLiquidConductivitySim,
    slot::kLightLiquidMassDensitySim,    slot::kLightLiquidMassDensity};

constexpr PhaseSlots kHeavySlots{
    slot::kHeavyLiquidMassFlow,          slot::kHeavyLiquidVolumetricFlow,
    slot::kHeavyLiquidSurfaceTensionSim, slot::kHeavyLiquidHeatCapacitySim,
    slot::kHeavyLiquidViscositySim,      slot::kHeavyLiquidConductivitySim,
    slot::kHeavyLiquidMassDensitySim,    slot::kHeavyLiquidMassDensity};

// One liquid phase in working units. It doubles as the merged liquid.
struct Phase {
  double mass_flow = 0.0;
  double volumetric_flow = 0.0;
  double surface_tension = 0.0;
  double heat_capacity = 0.0;
  double viscosity = 0.0;
  double conductivity = 0.0;
  double density = kDefaultPhaseDensityPcf;
  bool is_liquid = true;
};

struct Solids {
  double mass_flow = 0.0;
  double density = 0.0;
};

Phase read_phase(CqnValueObject* stream, const PhaseSlots& slots, const TwinPolicy& policy) {
  Phase phase;
  read_in_units(stream, slots.mass_flow, units::kLbPerHour, &phase.mass_flow);
  read_in_units(stream, slots.volumetric_flow, units::kCfh, &phase.volumetric_flow);
  read_in_units(stream, slots.surface_tension, units::kSurfaceTension.working,
                &phase.surface_tension);
  read_in_units(stream, slots.heat_capacity, units::kHeatCapacity.working, &phase.heat_capacity);
  read_in_units(stream, slots.viscosity, units::kViscosity.working, &phase.viscosity);
  read_in_units(stream, slots.conductivity, units::kConductivity.working, &phase.conductivity);
  if (read_in_units(stream, slots.density, units::kPcf, &phase.density)) {
    // A reported density keeps the phase liquid.
  } else if (phase.mass_flow > 0.0) {
    if (phase.volumetric_flow > 0.0) phase.density = phase.mass_flow / phase.volumetric_flow;
    if (policy.derived_density_needs_surface_tension && !(phase.surface_tension > 0.0))
      phase.is_liquid = false;
  } else {
    phase.is_liquid = false;
  }
  if (policy.liquid_needs_mass_flow && !(phase.mass_flow > 0.0)) phase.is_liquid = false;
  return phase;
}

// The one liquid phase: a single liquid phase as it is, two liquid phases
// with the mass-weighted mean density and the plain means of the four
// properties (a missing property counts as 0), none with no mass flow.
Phase merge_liquids(const Phase& light, const Phase& heavy) {
  if (light.is_liquid && heavy.is_liquid) {
    Phase merged;
    merged.mass_flow = light.mass_flow + heavy.mass_flow;
    merged.density =
        merged.mass_flow > 0.0
            ? (light.mass_flow * light.density + heavy.mass_flow * heavy.density) / merged.mass_flow
            : 0.0;
    merged.surface_tension = (light.surface_tension + heavy.surface_tension) / 2.0;
    merged.conductivity = (light.conductivity + heavy.conductivity) / 2.0;
    merged.viscosity = (light.viscosity + heavy.viscosity) / 2.0;
    merged.heat_capacity = (light.heat_capacity + heavy.heat_capacity) / 2.0;
    return merged;
  }
  if (light.is_liquid) return light;
  if (heavy.is_liquid) return heavy;
  Phase none;
  none.density = 0.0;
  return none;
}

// The solid phase made of the phases that are not liquid.
Solids solids_from_phases(const Phase& light, const Phase& heavy) {
  if (!light.is_liquid && !heavy.is_liquid) {
    const double flow = light.mass_flow + heavy.mass_flow;
    if (!(flow > 0.0)) return {flow, 0.0};
    return {flow, (light.mass_flow * light.density + heavy.mass_flow * heavy.density) / flow};
  }
  if (!light.is_liquid) return {light.mass_flow, light.density};
  if (!heavy.is_liquid) return {heavy.mass_flow, heavy.density};
  return {};
}

void write_solids(CqnValueObject* stream, const Solids& solids, int unit_type) {
  if (!(solids.mass_flow > 0.0)) return;
  write_finite(stream, slot::kSolidMassFlow, solids.mass_flow, units::kMassFlow, unit_type);
  write_finite(stream, slot::kSolidMassDensity, solids.density, units::kMassDensity, unit_type);
}

void write_liquid(CqnValueObject* stream, const Phase& liquid, int unit_type) {
  if (!(liquid.mass_flow > 0.0)) return;
  struct Row {
    const char* slot;
    double value;
    const UnitTriple& triple;
  };
  const Row rows[] = {
      {slot::kLiquidMassFlow, liquid.mass_flow, units::kMassFlow},
      {slot::kLiquidMassDensity, liquid.density, units::kMassDensity},
      {slot::kLiquidHeatCapacity, liquid.heat_capacity, units::kHeatCapacity},
      {slot::kLiquidConductivity, liquid.conductivity, units::kConductivity},
      {slot::kLiquidViscosity, liquid.viscosity, units::kViscosity},
      {slot::kSurfaceTension, liquid.surface_tension, units::kSurfaceTension},
  };
  for (const Row& row : rows) write_finite(stream, row.slot, row.value, row.triple, unit_type);
}

// The reported (or derived) density of each flowing phase.
void write_phase_density(CqnValueObject* stream, const Phase& phase, const PhaseSlots& slots,
                         int unit_type) {
  if (phase.mass_flow > 0.0)
    write_finite(stream, slots.density_out, phase.density, units::kMassDensity, unit_type);
}

// "TOTAL MASS FLOW" from the stream's phase mass flows as they read now (or
// as the slot-value cache holds them).
void write_total_mass_flow(CqnValueObject* stream, int unit_type) {
  double liquid = 0.0;
  double solid = 0.0;
  double vapor = 0.0;
  cached::liquid_mass_flow(stream, units::kLbPerHour, &liquid);
  cached::solid_mass_flow(stream, units::kLbPerHour, &solid);
  cached::vapor_mass_flow(stream, units::kLbPerHour, &vapor);
  const double total = liquid + solid + vapor;
  if (total > 0.0) write_finite(stream, slot::kTotalMassFlow, total, units::kMassFlow, unit_type);
}

void check_light_heavy_stream(CqnValueObject* stream, const TwinPolicy& policy) {
  const int unit_type = units_get_unit_type();
  const Phase light = read_phase(stream, kLightSlots, policy);
  const Phase heavy = read_phase(stream, kHeavySlots, policy);

  Solids solids;
  double stream_viscosity = 0.0;
  if (policy.solids_from_stream_slots) {
    read_in_units(stream, slot::kSolidMassFlowSim, units::kLbPerHour, &solids.mass_flow);
    read_in_units(stream, slot::kSolidMassDensitySim, units::kPcf, &solids.density);
  } else {
    solids = solids_from_phases(light, heavy);
  }
  if (policy.stream_viscosity_overrides)
    read_in_units(stream, slot::kLiquidViscositySim, units::kViscosity.working, &stream_viscosity);

  Phase liquid = merge_liquids(light, heavy);
  if (stream_viscosity > 0.0 && (light.is_liquid || heavy.is_liquid))
    liquid.viscosity = stream_viscosity;

  write_solids(stream, solids, unit_type);
  write_liquid(stream, liquid, unit_type);
  write_phase_density(stream, light, kLightSlots, unit_type);
  write_phase_density(stream, heavy, kHeavySlots, unit_type);
  write_total_mass_flow(stream, unit_type);
}

}  // namespace
}  // namespace stprop

void st_prop_check_vokel_stream_api(CqnValueObject* stream) {
  stprop::guarded_void([&] { stprop::check_light_heavy_stream(stream, stprop::kVokelPolicy); });
}

void st_prop_check_vokex_stream_api(CqnValueObject* stream) {
  stprop::guarded_void([&] { stprop::check_light_heavy_stream(stream, stprop::kVokexPolicy); });
}

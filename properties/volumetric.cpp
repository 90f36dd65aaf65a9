// Volumetric flows and the total mass density of a stream.
//
// One procedure serves the four volumetric flows (vapour, liquid, solid,
// total), driven by the table of their slots: a volumetric flow the object
// already holds is kept and rewritten in the project's unit system; a
// missing one is the mass flow divided by the mass density. The total mass
// density, when missing, is the total mass flow over the sum of the three
// phase volumetric flows (after those have been filled).
//
// A phase volumetric flow stored as a bare number (no units) is summed as if
// it were in "CFH". A quotient that is not a finite number is written as 0.
#include <cmath>

#include "core/boundary.h"
#include "core/cache.h"
#include "core/slot_access.h"
#include "core/text.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "host/qnunits.h"
#include "include/stprop.h"

namespace {

using stprop::UnitTriple;
namespace slot = stprop::slot;
namespace units = stprop::units;

using CachedMassFlow = int (*)(CqnValueObject*, const char*, double*);

struct VolumetricFlowSlots {
  const char* volumetric_flow;
  const char* mass_flow;
  CachedMassFlow cached_mass_flow;
  const char* mass_density;
};

enum Phase { kVapour, kLiquid, kSolid, kTotal };

constexpr VolumetricFlowSlots kPhases[] = {
    {slot::kVaporVolumetricFlow, slot::kVaporMassFlow, &stprop::cached::vapor_mass_flow,
     slot::kVaporMassDensity},
    {slot::kLiquidVolumetricFlow, slot::kLiquidMassFlow, &stprop::cached::liquid_mass_flow,
     slot::kLiquidMassDensity},
    {slot::kSolidVolumetricFlow, slot::kSolidMassFlow, &stprop::cached::solid_mass_flow,
     slot::kSolidMassDensity},
    {slot::kTotalVolumetricFlow, slot::kTotalMassFlow, &stprop::cached::total_mass_flow,
     slot::kTotalMassDensity},
};

bool usable(CqnValueObject* object) { return object != nullptr && object->IsValid() != 0; }

void calc_volumetric_flow(CqnValueObject* object, const VolumetricFlowSlots& phase) {
  if (!usable(object)) return;
  const int unit_type = units_get_unit_type();

  double flow = 0.0;
  stprop::NameText stored_units;
  if (object->GetValue(phase.volumetric_flow, flow, stored_units.buffer(),
                       stored_units.capacity()) != 0) {
    const UnitTriple kept{stored_units.c_str(), units::kVolumetricFlow.type0,
                          units::kVolumetricFlow.type1};
    stprop::write_in_units(object, phase.volumetric_flow, flow, kept, unit_type);
    return;
  }

  double mass_flow = 0.0;
  if (phase.cached_mass_flow(object, units::kLbPerHour, &mass_flow) == 0) return;
  double density = 0.0;
  if (stprop::read_in_units(object, phase.mass_density, units::kPcf, &density) == 0) return;

  const double computed = density > 0.0 ? mass_flow / density : 0.0;
  stprop::write_in_units(object, phase.volumetric_flow, std::isfinite(computed) ? computed : 0.0,
                         units::kVolumetricFlow, unit_type);
}

// A number read with inheritance, converted from its own units to `to` when
// it has any (a failed conversion leaves it as stored); 0 when unreadable.
double inherited_in(CqnValueObject* object, const char* name, const char* to) {
  double value = 0.0;
  stprop::NameText stored_units;
  if (object->GetValueWithInheritance(name, value, stored_units.buffer(), nullptr,
                                      stored_units.capacity()) == 0)
    return 0.0;
  if (!stored_units.empty()) {
    stprop::SlotText scratch;
    units_adjust(stored_units.c_str(), to, &value, &value, scratch.buffer(), "", "b");
  }
  return std::isfinite(value) ? value : 0.0;
}

void calc_total_mass_density(CqnValueObject* object) {
  if (!usable(object)) return;
  const int unit_type = units_get_unit_type();

  double existing = 0.0;
  if (stprop::read_in_units(object, slot::kTotalMassDensity, units::kPcf, &existing) != 0) return;

  for (Phase p : {kVapour, kLiquid, kSolid}) calc_volumetric_flow(object, kPhases[p]);

  double volume_flow = 0.0;
  for (Phase p : {kVapour, kLiquid, kSolid})
    volume_flow += inherited_in(object, kPhases[p].volumetric_flow, units::kCfh);
  const double mass_flow = inherited_in(object, slot::kTotalMassFlow, units::kLbPerHour);

  const double density = volume_flow > 0.0 ? mass_flow / volume_flow : 0.0;
  stprop::write_in_units(object, slot::kTotalMassDensity, std::isfinite(density) ? density : 0.0,
                         units::kMassDensity, unit_type);
}

void guarded_phase(CqnValueObject* object, Phase phase) {
  stprop::guarded_void([&] { calc_volumetric_flow(object, kPhases[phase]); });
}

}  // namespace

void st_prop_calc_vap_vol_flow(CqnValueObject* object) { guarded_phase(object, kVapour); }
void st_prop_calc_liq_vol_flow(CqnValueObject* object) { guarded_phase(object, kLiquid); }
void st_prop_calc_sol_vol_flow(CqnValueObject* object) { guarded_phase(object, kSolid); }
void st_prop_calc_tot_vol_flow(CqnValueObject* object) { guarded_phase(object, kTotal); }

void st_prop_calc_tot_mass_density(CqnValueObject* object) {
  stprop::guarded_void([&] { calc_total_mass_density(object); });
}

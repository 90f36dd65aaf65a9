// Stream check of the morkin simulator. Its report gives a vapour fraction,
// a total mass flow, simulator phase densities and molar heat capacities;
// the check splits the flow into liquid and vapour (a morkin stream carries
// no solids), copies the densities into the plain density slots, forms the
// total density as their sum and turns the molar heat capacities into mass
// heat capacities with the stream's molecular weight.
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

// "MOLECULAR WEIGHT" as stored (its units ignored), with inheritance. A
// weight of 0 or below cannot turn a molar heat capacity into a mass one and
// counts as no weight.
bool read_molecular_weight(CqnValueObject* stream, double* weight) {
  double value = 0.0;
  char units[QN_NAME_LEN] = {};
  if (!stream->GetValueWithInheritance(slot::kMolecularWeight, value, units, nullptr, sizeof units))
    return false;
  if (!(value > 0.0)) return false;
  *weight = value;
  return true;
}

// A molar heat capacity of the report, per unit mass.
void write_mass_heat_capacity(CqnValueObject* stream, const char* molar_slot, const char* mass_slot,
                              double weight, int unit_type) {
  double molar = 0.0;
  const double mass =
      read_in_units(stream, molar_slot, units::kBtuPerLbmolDegF, &molar) ? molar / weight : 0.0;
  write_finite(stream, mass_slot, mass, units::kHeatCapacity, unit_type);
}

void check_morkin_stream(CqnValueObject* stream) {
  if (stream == nullptr) return;
  const int unit_type = units_get_unit_type();

  double fraction = 0.0;
  double total = 0.0;
  cached::vapor_fraction(stream, &fraction);
  cached::total_mass_flow(stream, units::kLbPerHour, &total);
  double vapor = 0.0;
  double liquid = 0.0;
  if (total > 0.0) {
    vapor = fraction * total;
    liquid = total - vapor;
  }
  if (liquid < 0.0) liquid = 0.0;
  if (vapor < 0.0) vapor = 0.0;

  double vapor_density = 0.0;
  double liquid_density = 0.0;
  read_in_units(stream, slot::kVaporMassDensitySim, units::kPcf, &vapor_density);
  read_in_units(stream, slot::kLiquidMassDensitySim, units::kPcf, &liquid_density);

  double weight = 0.0;
  if (read_molecular_weight(stream, &weight)) {
    write_mass_heat_capacity(stream, slot::kLiquidMolarHeatCapacitySim,
                             slot::kLiquidHeatCapacitySim, weight, unit_type);
    write_mass_heat_capacity(stream, slot::kVaporMolarHeatCapacitySim, slot::kVaporHeatCapacitySim,
                             weight, unit_type);
  }

  struct Row {
    const char* slot;
    double value;
    const UnitTriple& triple;
  };
  const Row rows[] = {
      {slot::kLiquidMassFlow, liquid, units::kMassFlow},
      {slot::kVaporMassFlow, vapor, units::kMassFlow},
      {slot::kSolidMassFlow, 0.0, units::kMassFlow},
      {slot::kLiquidMassDensity, liquid_density, units::kMassDensity},
      {slot::kVaporMassDensity, vapor_density, units::kMassDensity},
      {slot::kSolidMassDensity, 0.0, units::kMassDensity},
      {slot::kTotalMassDensity, vapor_density + liquid_density, units::kMassDensity},
  };
  for (const Row& row : rows) write_finite(stream, row.slot, row.value, row.triple, unit_type);
}

}  // namespace
}  // namespace stprop

void st_prop_check_morkin_stream_api(CqnValueObject* stream) {
  stprop::guarded_void([&] { stprop::check_morkin_stream(stream); });
}

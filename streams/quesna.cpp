// Stream check of the quesna simulator. Its report gives phase mass flows
// and phase densities; the check derives the vapour fraction and the total
// mass density and writes the solid flow and density back as read, so that
// a stream without solids carries explicit zeros.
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

struct PhaseFlow {
  double mass_flow = 0.0;
  double density = 0.0;
};

// Vapour mass flow over the total, never below 0 (nor capped at 1: a report
// whose vapour flow exceeds its total shows as a fraction above 1).
double vapour_fraction(double vapor_mass_flow, double total_mass_flow) {
  if (!(total_mass_flow > 0.0)) return 0.0;
  const double fraction = vapor_mass_flow / total_mass_flow;
  return fraction < 0.0 ? 0.0 : fraction;
}

// Mass-weighted mean of the flowing phases' densities over the stream's
// total mass flow (not over the sum of the phase flows).
double total_mass_density(const PhaseFlow (&phases)[3], double total_mass_flow) {
  if (!(total_mass_flow > 0.0)) return 0.0;
  double weighted = 0.0;
  for (const PhaseFlow& phase : phases)
    if (phase.mass_flow > 0.0) weighted += phase.mass_flow * phase.density;
  return weighted / total_mass_flow;
}

void check_quesna_stream(CqnValueObject* stream) {
  if (stream == nullptr) return;
  const int unit_type = units_get_unit_type();

  double total = 0.0;
  PhaseFlow solid, liquid, vapor;
  cached::total_mass_flow(stream, units::kLbPerHour, &total);
  cached::vapor_mass_flow(stream, units::kLbPerHour, &vapor.mass_flow);
  cached::liquid_mass_flow(stream, units::kLbPerHour, &liquid.mass_flow);
  cached::solid_mass_flow(stream, units::kLbPerHour, &solid.mass_flow);
  const double fraction = vapour_fraction(vapor.mass_flow, total);

  read_in_units(stream, slot::kLiquidMassDensity, units::kPcf, &liquid.density);
  read_in_units(stream, slot::kVaporMassDensity, units::kPcf, &vapor.density);
  read_in_units(stream, slot::kSolidMassDensity, units::kPcf, &solid.density);
  const PhaseFlow phases[3] = {solid, liquid, vapor};
  const double density = total_mass_density(phases, total);

  write_finite(stream, slot::kSolidMassFlow, solid.mass_flow, units::kMassFlow, unit_type);
  write_finite(stream, slot::kTotalMassDensity, density, units::kMassDensity, unit_type);
  write_finite(stream, slot::kSolidMassDensity, solid.density, units::kMassDensity, unit_type);
  set_number_finite(stream, slot::kVaporFraction, fraction, nullptr);
}

}  // namespace
}  // namespace stprop

void st_prop_check_quesna_stream_api(CqnValueObject* stream) {
  stprop::guarded_void([&] { stprop::check_quesna_stream(stream); });
}

// Completion of a material stream imported from a tamrel simulator report.
//
// The report gives a stream its total mass flow, its vapour and solid
// fractions, the flows and densities of two kinds of solid (conventional and
// non-conventional) and some volumetric flows. The check splits the total
// into liquid, vapour and solid mass flows, blends one solid density from the
// two kinds of solid, derives the liquid, vapour and total mass densities,
// and writes the seven results in the project's unit system. It writes
// neither the fractions nor the volumetric flows back.
//
// Shape shared by the material-stream checks: the unit type is asked once at
// the start and passed to every write; every input is read converted to a
// fixed working unit; a failed read counts 0; a division is made only when
// its divisor is positive; every result goes through the unit-aware write.
//
// A number that is not finite (a corrupted slot, or arithmetic that
// overflows on extreme but finite inputs) is never written: a read that
// gives one counts as failed, and a derived quantity that comes out as one
// counts as 0, as a missing one does.
#include <algorithm>
#include <cmath>

#include "core/boundary.h"
#include "core/cache.h"
#include "core/slot_access.h"
#include "core/vocabulary.h"
#include "host/qnunits.h"
#include "host/qnutil.h"
#include "include/stprop.h"

namespace {

using stprop::UnitTriple;
namespace slot = stprop::slot;
namespace units = stprop::units;

// Used when solids flow but no positive solid density is known.
constexpr double kDefaultSolidDensityPcf = 90.0;

double finite_or_zero(double x) { return std::isfinite(x) ? x : 0.0; }

// numerator / divisor when the divisor is positive and the quotient finite.
double quotient(double numerator, double divisor) {
  return divisor > 0.0 ? finite_or_zero(numerator / divisor) : 0.0;
}

// A flow that is negative (or not a number) becomes 0.
double clamped(double flow) { return std::isfinite(flow) && flow > 0.0 ? flow : 0.0; }

// A read through the property library; false (and 0) when it fails or gives
// no finite number.
bool read(CqnValueObject* stream, const char* name, const char* in_units, double* value) {
  double v = 0.0;
  const bool ok = stprop::read_in_units(stream, name, in_units, &v) != 0 && std::isfinite(v);
  *value = ok ? v : 0.0;
  return ok;
}

// A cached read: the read's value, or 0 when it failed or gave no finite
// number.
template <typename Read>
double cached_or_zero(Read&& cached_read) {
  double v = 0.0;
  const int ok = cached_read(&v);
  return ok != 0 && std::isfinite(v) ? v : 0.0;
}

struct Inputs {
  double vapor_fraction = 0.0;
  double solid_fraction = 0.0;
  double total_mass_flow = 0.0;
  double nonconv_solid_density = 0.0;
  double conv_solid_density = 0.0;
  double nonconv_solid_flow = 0.0;
  double conv_solid_flow = 0.0;
};

struct Results {
  double liquid_mass_flow = 0.0;
  double vapor_mass_flow = 0.0;
  double solid_mass_flow = 0.0;
  double liquid_density = 0.0;
  double vapor_density = 0.0;
  double solid_density = 0.0;
  double total_density = 0.0;
};

Inputs read_inputs(CqnValueObject* stream) {
  Inputs in;
  in.vapor_fraction =
      cached_or_zero([&](double* v) { return stprop::cached::vapor_fraction(stream, v); });
  in.solid_fraction =
      cached_or_zero([&](double* v) { return stprop::cached::solid_fraction(stream, v); });
  in.total_mass_flow = cached_or_zero(
      [&](double* v) { return stprop::cached::total_mass_flow(stream, units::kLbPerHour, v); });
  read(stream, slot::kNonConventionalSolidMassDensity, units::kPcf, &in.nonconv_solid_density);
  read(stream, slot::kConventionalSolidMassDensity, units::kPcf, &in.conv_solid_density);
  read(stream, slot::kNonConventionalSolidMassFlow, units::kLbPerHour, &in.nonconv_solid_flow);
  read(stream, slot::kConventionalSolidMassFlow, units::kLbPerHour, &in.conv_solid_flow);
  return in;
}

// The mass-weighted harmonic mean of the two solid densities when both are
// known and the solids have a positive volume; otherwise the larger density
// (also when both densities are known but neither kind of solid flows).
double blended_solid_density(const Inputs& in) {
  if (in.nonconv_solid_density > 0.0 && in.conv_solid_density > 0.0) {
    const double volume = in.nonconv_solid_flow / in.nonconv_solid_density +
                          in.conv_solid_flow / in.conv_solid_density;
    if (volume > 0.0) return quotient(in.nonconv_solid_flow + in.conv_solid_flow, volume);
  }
  return std::max(in.nonconv_solid_density, in.conv_solid_density);
}

// Splits the total mass flow; the two kinds of solid, when either flows,
// override the solid fraction.
void split_mass_flow(const Inputs& in, Results* out) {
  double solid_fraction = in.solid_fraction;
  double solid = 0.0;
  if (in.conv_solid_flow > 0.0 || in.nonconv_solid_flow > 0.0) {
    solid = in.conv_solid_flow + in.nonconv_solid_flow;
    solid_fraction = quotient(solid, in.total_mass_flow);
  }
  double vapor = 0.0;
  double liquid = 0.0;
  const double total = in.total_mass_flow;
  if (total > 0.0) {
    solid = solid_fraction * total;
    vapor = in.vapor_fraction * total;
    liquid = total - vapor - solid;
  }
  out->liquid_mass_flow = clamped(liquid);
  out->vapor_mass_flow = clamped(vapor);
  out->solid_mass_flow = clamped(solid);
}

// The vapour volumetric flow as read, or what the total leaves after the
// liquid and the solids.
double vapor_volumetric_flow(CqnValueObject* stream, double total_vol, double liquid_vol,
                             double solid_vol) {
  double vapor_vol = 0.0;
  if (read(stream, slot::kVaporVolumetricFlow, units::kCfh, &vapor_vol)) return vapor_vol;
  return clamped(total_vol - liquid_vol - solid_vol);
}

Results complete(CqnValueObject* stream) {
  const Inputs in = read_inputs(stream);
  Results out;
  const double blend = blended_solid_density(in);
  split_mass_flow(in, &out);

  if (out.solid_mass_flow > 0.0) out.solid_density = blend > 0.0 ? blend : kDefaultSolidDensityPcf;
  const double solid_vol = quotient(out.solid_mass_flow, out.solid_density);

  double liquid_vol = 0.0;
  double total_vol = 0.0;
  read(stream, slot::kLiquidVolumetricFlow, units::kCfh, &liquid_vol);
  read(stream, slot::kTotalVolumetricFlow, units::kCfh, &total_vol);

  double vapor_vol = 0.0;
  if (out.vapor_mass_flow > 0.0)
    vapor_vol = vapor_volumetric_flow(stream, total_vol, liquid_vol, solid_vol);

  if (!read(stream, slot::kTotalMassDensity, units::kPcf, &out.total_density))
    out.total_density = in.total_mass_flow > 0.0 ? quotient(in.total_mass_flow, total_vol) : 0.0;

  out.vapor_density = quotient(out.vapor_mass_flow, vapor_vol);
  out.liquid_density = quotient(out.liquid_mass_flow, liquid_vol);
  return out;
}

struct ResultSlot {
  const char* name;
  double Results::*value;
  const UnitTriple* triple;
};

// The seven writes, in their order.
constexpr ResultSlot kWrites[] = {
    {slot::kLiquidMassFlow, &Results::liquid_mass_flow, &units::kMassFlow},
    {slot::kVaporMassFlow, &Results::vapor_mass_flow, &units::kMassFlow},
    {slot::kSolidMassFlow, &Results::solid_mass_flow, &units::kMassFlow},
    {slot::kLiquidMassDensity, &Results::liquid_density, &units::kMassDensity},
    {slot::kVaporMassDensity, &Results::vapor_density, &units::kMassDensity},
    {slot::kSolidMassDensity, &Results::solid_density, &units::kMassDensity},
    {slot::kTotalMassDensity, &Results::total_density, &units::kMassDensity},
};

}  // namespace

void st_prop_check_tamrel_stream_api(CqnValueObject* stream) {
  stprop::guarded_void([&] {
    qn_show_wait_cursor();
    const int unit_type = units_get_unit_type();
    const Results results = complete(stream);
    for (const ResultSlot& w : kWrites)
      stprop::write_in_units(stream, w.name, results.*w.value, *w.triple, unit_type);
  });
}

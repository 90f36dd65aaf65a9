// Phase mass and volumetric flows of a stream, per simulator, for the host's
// sizing code.
//
// Each simulator leaves its phase flows in different slots, so every
// (simulator, query) pair has one rule in the table below; the six
// dispatchers pick the simulator by the caller's flow-query code and the
// twenty-four variants name one cell each. All of them read through the
// procedural layer's object handles and answer in the caller's units.
//
// A rule that converts units asks whether the units library is open on
// entry, opens it just before its first conversion when it was closed, and
// closes only what it opened.
#include <cstddef>

#include "core/boundary.h"
#include "core/slot_access.h"
#include "core/text.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "host/qnunits.h"
#include "host/qnutil.h"
#include "include/stprop.h"

namespace {

namespace slot = stprop::slot;
namespace units = stprop::units;

// Fixed phase densities of a fenwik stream, in PCF.
constexpr double kFenwikGasDensity = 0.05;
constexpr double kFenwikLiquidDensity = 62.4;
constexpr double kFenwikSolidDensity = 93.6;
// The second item of the ratio text that marks a fenwik vapour stream.
constexpr const char* kVapourMarker = "mm Hg";

enum class Simulator { tamrel, vokel, quesna, fenwik };
enum class Query { gas_mfr, liq_mfr, solid_mfr, gas_vfr, liq_vfr, solid_vfr };

enum class Rule {
  none,
  read_in_units,        // the slot read in the caller's units
  mass_over_density,    // mass flow (LB/H) / density (PCF), in CFH, converted
  fenwik_phase_mass,    // the liquid mass flow when the phase matches the stream
  fenwik_phase_volume,  // that mass flow over a fixed density, converted
  fenwik_solid_mass,    // liquid mass flow x liquor ratio, converted
  fenwik_solid_volume,  // that in LB/H over a fixed density, converted
};

struct Cell {
  Rule rule = Rule::none;
  const char* flow_slot = nullptr;     // the slot read (mass or volumetric flow)
  const char* density_slot = nullptr;  // mass_over_density only
  bool vapour = false;                 // fenwik phase rules: the phase asked for
  double density = 0.0;                // fenwik volume rules: the fixed density
};

struct Handles {
  void* a;
  void* b;
};

constexpr Cell read_slot(const char* s) { return {Rule::read_in_units, s}; }
constexpr Cell volume_of(const char* mass, const char* density) {
  return {Rule::mass_over_density, mass, density};
}

// The rows of the tamrel simulator; quesna answers the same, and vokel too
// except that its heavy liquid stands in for the solid phase.
constexpr Cell kTamrelRow[] = {
    read_slot(slot::kVaporMassFlow),
    read_slot(slot::kLiquidMassFlow),
    read_slot(slot::kSolidMassFlow),
    volume_of(slot::kVaporMassFlow, slot::kVaporMassDensity),
    volume_of(slot::kLiquidMassFlow, slot::kLiquidMassDensity),
    volume_of(slot::kSolidMassFlow, slot::kSolidMassDensity),
};

constexpr std::size_t kQueries = 6;
constexpr std::size_t kSimulators = 4;

constexpr Cell kRules[kSimulators][kQueries] = {
    // tamrel
    {kTamrelRow[0], kTamrelRow[1], kTamrelRow[2], kTamrelRow[3], kTamrelRow[4], kTamrelRow[5]},
    // vokel
    {kTamrelRow[0], kTamrelRow[1], read_slot(slot::kHeavyLiquidMassFlow), kTamrelRow[3],
     kTamrelRow[4], read_slot(slot::kHeavyLiquidVolumetricFlow)},
    // quesna
    {kTamrelRow[0], kTamrelRow[1], kTamrelRow[2], kTamrelRow[3], kTamrelRow[4], kTamrelRow[5]},
    // fenwik
    {
        {Rule::fenwik_phase_mass, slot::kLiquidMassFlow, nullptr, true},
        {Rule::fenwik_phase_mass, slot::kLiquidMassFlow, nullptr, false},
        {Rule::fenwik_solid_mass},
        {Rule::fenwik_phase_volume, slot::kLiquidMassFlow, nullptr, true, kFenwikGasDensity},
        {Rule::fenwik_phase_volume, slot::kLiquidMassFlow, nullptr, false, kFenwikLiquidDensity},
        {Rule::fenwik_solid_volume, nullptr, nullptr, false, kFenwikSolidDensity},
    },
};

// The flow-query code names the simulator; any other code names none.
struct CodeEntry {
  int code;
  Simulator simulator;
};
constexpr CodeEntry kCodes[] = {
    {FLOW_QUERY_TAMREL, Simulator::tamrel}, {FLOW_QUERY_TAMREL_ALT, Simulator::tamrel},
    {FLOW_QUERY_VOKEL, Simulator::vokel},   {FLOW_QUERY_QUESNA, Simulator::quesna},
    {FLOW_QUERY_FENWIK, Simulator::fenwik},
};

// ---------------------------------------------------------------------------
// Reads and conversions

double read_in(Handles h, const char* name, const char* in_units) {
  double x = 0.0;
  ob_get_and_adjust(h.a, h.b, name, &x, in_units);
  return x;
}

// The number and its own units (into the caller's buffer); 0 when unreadable.
double read_with_units(Handles h, const char* name, stprop::NameText* own_units) {
  double x = 0.0;
  if (ob_get_number_and_units(h.a, h.b, name, &x, own_units->buffer(), own_units->capacity()) == 0)
    return 0.0;
  return x;
}

double converted(stprop::LazyUnitsBracket& bracket, const char* from, const char* to, double x) {
  bracket.open();
  stprop::NameText message;
  units_adjust(from, to, &x, &x, message.buffer(), "", "b");
  return x;
}

// Whether the ratio text of a fenwik stream marks it as a vapour stream: its
// second item is "mm Hg" in any case.
bool is_vapour_stream(Handles h) {
  stprop::SlotText text;
  if (_qn_ld_10(h.a, h.b, slot::kSuspendedSolidToLiquorRatio, text.buffer(), "inherit",
                text.capacity()) == 0)
    return false;
  stprop::SlotText item;
  list_pop_first(text.buffer(), item.buffer(), item.capacity());
  if (text.empty()) return false;
  if (list_pop_first(text.buffer(), item.buffer(), item.capacity()) == 0) return false;
  return stprop::equals_nocase(item.c_str(), kVapourMarker);
}

// Solids of a fenwik stream: the liquid mass flow times the liquor ratio,
// in the liquid mass flow's own units (left in own_units).
double fenwik_solids(Handles h, stprop::NameText* own_units) {
  const double ratio = read_with_units(h, slot::kSuspendedSolidToLiquorRatio, own_units);
  const double liquid = read_with_units(h, slot::kLiquidMassFlow, own_units);
  return ratio > 0.0 && liquid > 0.0 ? liquid * ratio : 0.0;
}

// ---------------------------------------------------------------------------
// The rules

double mass_over_density(const Cell& c, Handles h, const char* to) {
  stprop::LazyUnitsBracket bracket;
  const double mass = read_in(h, c.flow_slot, units::kLbPerHour);
  const double density = read_in(h, c.density_slot, units::kPcf);
  if (!(mass > 0.0 && density > 0.0)) return 0.0;
  return converted(bracket, units::kCfh, to, mass / density);
}

double fenwik_phase_mass(const Cell& c, Handles h, const char* to) {
  const double mass = read_in(h, c.flow_slot, to);
  return is_vapour_stream(h) == c.vapour ? mass : 0.0;
}

double fenwik_phase_volume(const Cell& c, Handles h, const char* to) {
  stprop::LazyUnitsBracket bracket;
  const double read = read_in(h, c.flow_slot, units::kLbPerHour);
  const double mass = is_vapour_stream(h) == c.vapour ? read : 0.0;
  if (!(mass > 0.0)) return 0.0;
  return converted(bracket, units::kCfh, to, mass / c.density);
}

double fenwik_solid_mass(Handles h, const char* to) {
  stprop::LazyUnitsBracket bracket;
  stprop::NameText own_units;
  const double solids = fenwik_solids(h, &own_units);
  return converted(bracket, own_units.c_str(), to, solids);
}

double fenwik_solid_volume(const Cell& c, Handles h, const char* to) {
  stprop::LazyUnitsBracket bracket;
  stprop::NameText own_units;
  const double solids = fenwik_solids(h, &own_units);
  const double solids_lb_h = converted(bracket, own_units.c_str(), units::kLbPerHour, solids);
  const double volume = solids_lb_h / c.density;
  if (!(volume > 0.0)) return 0.0;
  return converted(bracket, units::kCfh, to, volume);
}

double apply(const Cell& c, Handles h, const char* to) {
  switch (c.rule) {
    case Rule::read_in_units:
      return read_in(h, c.flow_slot, to);
    case Rule::mass_over_density:
      return mass_over_density(c, h, to);
    case Rule::fenwik_phase_mass:
      return fenwik_phase_mass(c, h, to);
    case Rule::fenwik_phase_volume:
      return fenwik_phase_volume(c, h, to);
    case Rule::fenwik_solid_mass:
      return fenwik_solid_mass(h, to);
    case Rule::fenwik_solid_volume:
      return fenwik_solid_volume(c, h, to);
    case Rule::none:
      break;
  }
  return 0.0;
}

double answer(Simulator s, Query q, void* handle_a, void* handle_b, const char* to) {
  return apply(kRules[static_cast<std::size_t>(s)][static_cast<std::size_t>(q)],
               Handles{handle_a, handle_b}, to);
}

double dispatch(int code, Query q, void* handle_a, void* handle_b, const char* to) {
  for (const CodeEntry& e : kCodes)
    if (e.code == code) return answer(e.simulator, q, handle_a, handle_b, to);
  return 0.0;
}

}  // namespace

#define STPROP_DISPATCHER(query)                                                            \
  double st_prop_get_##query(int code, void* handle_a, void* handle_b, const char* units) { \
    return stprop::guarded(                                                                 \
        0.0, [&] { return dispatch(code, Query::query, handle_a, handle_b, units); });      \
  }

STPROP_DISPATCHER(gas_mfr)
STPROP_DISPATCHER(liq_mfr)
STPROP_DISPATCHER(solid_mfr)
STPROP_DISPATCHER(gas_vfr)
STPROP_DISPATCHER(liq_vfr)
STPROP_DISPATCHER(solid_vfr)
#undef STPROP_DISPATCHER

#define STPROP_VARIANT(query, sim)                                                             \
  double st_prop_get_##query##_for_##sim(void* handle_a, void* handle_b, const char* units) {  \
    return stprop::guarded(                                                                    \
        0.0, [&] { return answer(Simulator::sim, Query::query, handle_a, handle_b, units); }); \
  }
#define STPROP_VARIANTS(sim)     \
  STPROP_VARIANT(gas_mfr, sim)   \
  STPROP_VARIANT(liq_mfr, sim)   \
  STPROP_VARIANT(solid_mfr, sim) \
  STPROP_VARIANT(gas_vfr, sim)   \
  STPROP_VARIANT(liq_vfr, sim)   \
  STPROP_VARIANT(solid_vfr, sim)

STPROP_VARIANTS(tamrel)
STPROP_VARIANTS(vokel)
STPROP_VARIANTS(quesna)
STPROP_VARIANTS(fenwik)
#undef STPROP_VARIANTS
#undef STPROP_VARIANT

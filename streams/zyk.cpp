// Import of a zyk simulator stream. The report describes a stream by a
// stream-type text, a total mass flow, a viscosity and a specific gravity;
// the import classifies the stream as all liquid or all vapour and writes a
// single-phase description to the project stream of the same name: the
// whole flow in the phase's mass flow, zeros for the other phases, a vapour
// fraction of 0 or 1, the phase's viscosity and the phase and total mass
// densities. Unlike the other checks it tells the user when it cannot go on.
#include "streams/zyk.h"

#include <cmath>
#include <memory>

#include "core/boundary.h"
#include "core/cache.h"
#include "core/module_state.h"
#include "core/slot_access.h"
#include "core/text.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "host/qnunits.h"
#include "host/qnutil.h"
#include "include/stprop.h"
#include "streams/finite_write.h"

namespace stprop {
namespace {

// Density of water the specific gravity is taken against, as the report
// means it: specific gravity x 0.997 x 62.43 PCF.
constexpr double kWaterFactor = 0.997;
constexpr double kWaterDensityPcf = 62.43;

// Defaults of the vapour density estimate.
constexpr double kDefaultPressurePsi = 25.0;
constexpr double kDefaultTemperatureF = 77.0;
constexpr double kDefaultMolecularWeight = 18.0;

// Gas constant of the estimate, in ATM x FT3 / (LBMOL x DEG K).
constexpr double kGasConstant = 1.1835;

constexpr const char* kLiquidTypes[] = {"Liquid", "Process Liquid", "Cooling Water",
                                        "Heat Transfer Liq"};
constexpr const char* kGasTypes[] = {"Gaseous", "Process Gas"};

// What tells the two branches apart.
struct ZykPhase {
  const char* flow_slot;        // receives the whole total mass flow
  const char* other_flow_slot;  // the other fluid phase: 0
  double vapour_fraction;
  const char* viscosity_slot;
  const char* density_slot;
};

constexpr ZykPhase kLiquidPhase{slot::kLiquidMassFlow, slot::kVaporMassFlow, 0.0,
                                slot::kLiquidViscosity, slot::kLiquidMassDensity};
constexpr ZykPhase kVapourPhase{slot::kVaporMassFlow, slot::kLiquidMassFlow, 1.0,
                                slot::kVaporViscosity, slot::kVaporMassDensity};

template <std::size_t N>
bool is_one_of(const char* text, const char* const (&vocabulary)[N]) noexcept {
  for (const char* word : vocabulary)
    if (equals_nocase(text, word)) return true;
  return false;
}

// The stream's name for the user's messages: always an argument of a
// literal format, never the format itself.
const char* name_of(CqnValueObject* stream) {
  const char* name = stream->ObjectName();
  return name != nullptr ? name : "";
}

// The project stream of the stream object's name; null (after telling the
// user) when the project has none.
std::unique_ptr<CqnStream> open_project_stream(CqnValueObject* stream) {
  std::unique_ptr<CqnStream> handle(
      new CqnStream(name_of(stream), QN_CLASS_STREAM_3005, module_project(), 0));
  if (handle->IsValid()) return handle;
  m_printf("Error in creating Stream information.");
  return nullptr;
}

// The whole total mass flow in the phase's slot, nothing in the others.
// Without a total mass flow none of the four is written.
void write_single_phase_flows(CqnValueObject* stream, CqnStream* handle, const ZykPhase& phase,
                              int unit_type) {
  double total = 0.0;
  if (!cached::total_mass_flow(stream, units::kLbPerHour, &total)) return;
  write_finite(handle, phase.flow_slot, total, units::kMassFlow, unit_type);
  write_finite(handle, phase.other_flow_slot, 0.0, units::kMassFlow, unit_type);
  set_number_finite(handle, slot::kVaporFraction, phase.vapour_fraction, nullptr);
  write_finite(handle, slot::kSolidMassFlow, 0.0, units::kMassFlow, unit_type);
}

// "Viscosity (SIM)" under the phase's viscosity slot of the stream object.
void write_viscosity(CqnValueObject* stream, const ZykPhase& phase, int unit_type) {
  double viscosity = 0.0;
  if (read_in_units(stream, slot::kViscositySim, units::kViscosity.working, &viscosity))
    write_finite(stream, phase.viscosity_slot, viscosity, units::kViscosity, unit_type);
}

// A number of the object itself, as stored (its units ignored).
bool read_stored_number(CqnValueObject* stream, const char* slot_name, double* value) {
  double read = 0.0;
  char units_text[QN_NAME_LEN] = {};
  if (!stream->GetValue(slot_name, read, units_text, sizeof units_text)) return false;
  *value = read;
  return true;
}

std::optional<double> density_from_specific_gravity(CqnValueObject* stream) {
  double gravity = 0.0;
  if (!read_stored_number(stream, slot::kSpecificGravitySim, &gravity)) return std::nullopt;
  return gravity * kWaterFactor * kWaterDensityPcf;
}

void write_densities(CqnStream* handle, const ZykPhase& phase, double density, int unit_type) {
  write_finite(handle, phase.density_slot, density, units::kMassDensity, unit_type);
  write_finite(handle, slot::kTotalMassDensity, density, units::kMassDensity, unit_type);
}

// Pressure, temperature and molecular weight of a vapour stream without a
// specific gravity, each with its default.
std::optional<double> estimated_vapour_density(CqnValueObject* stream) {
  double pressure = kDefaultPressurePsi;
  double temperature = kDefaultTemperatureF;
  double weight = kDefaultMolecularWeight;
  cached::pressure(stream, units::kPsi, &pressure);
  cached::temperature(stream, units::kDegF, &temperature);
  read_stored_number(stream, slot::kMolecularWeight, &weight);
  return vapour_density_pcf(pressure, temperature, weight);
}

}  // namespace

bool st_prop_zyk_is_liquid_stream_type(const char* stream_type) noexcept {
  return is_one_of(stream_type, kLiquidTypes);
}

bool st_prop_zyk_is_gas_stream_type(const char* stream_type) noexcept {
  return is_one_of(stream_type, kGasTypes);
}

void st_prop_zyk_import_liquid_stream(CqnValueObject* stream, int unit_type) {
  const std::unique_ptr<CqnStream> handle = open_project_stream(stream);
  if (!handle) return;
  write_single_phase_flows(stream, handle.get(), kLiquidPhase, unit_type);
  write_viscosity(stream, kLiquidPhase, unit_type);
  if (const auto density = density_from_specific_gravity(stream))
    write_densities(handle.get(), kLiquidPhase, *density, unit_type);
  else
    m_printf(
        "No Liquid Density Data Present for stream %s. Can not continue processing this "
        "stream!",
        name_of(stream));
}

void st_prop_zyk_import_vapor_stream(CqnValueObject* stream, int unit_type) {
  const std::unique_ptr<CqnStream> handle = open_project_stream(stream);
  if (!handle) return;
  write_single_phase_flows(stream, handle.get(), kVapourPhase, unit_type);
  write_viscosity(stream, kVapourPhase, unit_type);
  auto density = density_from_specific_gravity(stream);
  if (!density) density = estimated_vapour_density(stream);
  // No estimate (a temperature at or below absolute zero): the densities
  // keep what they held.
  if (density) write_densities(handle.get(), kVapourPhase, *density, unit_type);
}

std::optional<double> vapour_density_pcf(double pressure_psi, double temperature_f,
                                         double molecular_weight) {
  double pressure_atm = pressure_psi;
  double temperature_k = temperature_f;
  {
    const UnitsBracket bracket;
    char message[QN_NAME_LEN] = {};
    units_adjust(units::kPsi, units::kAtm, &pressure_atm, &pressure_atm, message, "", "");
    units_adjust(units::kDegF, units::kDegK, &temperature_k, &temperature_k, message, "", "");
  }
  if (!(temperature_k > 0.0)) return std::nullopt;
  const double density = pressure_atm * molecular_weight / (kGasConstant * temperature_k);
  if (!std::isfinite(density)) return std::nullopt;
  return density;
}

namespace {

void check_zyk_stream(CqnValueObject* stream) {
  if (stream == nullptr) return;
  const int unit_type = units_get_unit_type();
  SlotText stream_type;
  if (!stream->GetValue(slot::kStreamType, stream_type.buffer(), stream_type.capacity()))
    stream_type.assign("");
  if (st_prop_zyk_is_liquid_stream_type(stream_type.c_str()))
    st_prop_zyk_import_liquid_stream(stream, unit_type);
  else if (st_prop_zyk_is_gas_stream_type(stream_type.c_str()))
    st_prop_zyk_import_vapor_stream(stream, unit_type);
  else
    m_printf("Could not determine stream phase for stream %s!", name_of(stream));
}

}  // namespace
}  // namespace stprop

void st_prop_check_zyk_stream_api(CqnValueObject* stream) {
  stprop::guarded_void([&] { stprop::check_zyk_stream(stream); });
}

void st_prop_calculate_vap_density(double pressure_psi, double temperature_f,
                                   double molecular_weight, double* result) {
  stprop::guarded_void([&] {
    if (result == nullptr) return;
    if (const auto density =
            stprop::vapour_density_pcf(pressure_psi, temperature_f, molecular_weight))
      *result = *density;
  });
}

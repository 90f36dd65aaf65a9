// The zyk import's internal routines: the stream-type vocabulary and the
// two single-phase branches. Not exported; the module's tests reach them.
#ifndef STPROP_STREAMS_ZYK_H
#define STPROP_STREAMS_ZYK_H

#include <optional>

class CqnValueObject;

namespace stprop {

// Whether a "Stream Type" text names a liquid (a gas) stream: whole text,
// letter case ignored. Null counts as the empty text.
bool st_prop_zyk_is_liquid_stream_type(const char* stream_type) noexcept;
bool st_prop_zyk_is_gas_stream_type(const char* stream_type) noexcept;

// One branch of the import on the given stream object, writing the flows,
// fraction and densities to the project stream of the same name.
void st_prop_zyk_import_liquid_stream(CqnValueObject* stream, int unit_type);
void st_prop_zyk_import_vapor_stream(CqnValueObject* stream, int unit_type);

// Ideal-gas density in PCF from a pressure in PSI, a temperature in DEG F
// and a molecular weight; none at or below absolute zero, nor when the
// quotient is not a finite number.
std::optional<double> vapour_density_pcf(double pressure_psi, double temperature_f,
                                         double molecular_weight);

}  // namespace stprop

#endif

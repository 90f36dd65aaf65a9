// The per-object slot-value cache: one process-wide record of the values
// last read for one object. Six readers answer from it while the object
// stays the same; a read on another object empties it. The module's own
// writes do not refresh it: a value overwritten after it was read stays
// cached until the record is re-keyed.
#ifndef STPROP_CORE_CACHE_H
#define STPROP_CORE_CACHE_H

class CqnValueObject;
class CqnStream;

namespace stprop {

struct SlotValueCache {
  char key[128];
  char primary_fluid_component[128];
  double total_mass_flow;
  double liquid_mass_flow;
  double vapor_mass_flow;
  double solid_mass_flow;
  double vapor_fraction;
  double solid_fraction;
  double temperature;
  double pressure;
  char units_total_mass_flow[128];
  char units_liquid_mass_flow[128];
  char units_vapor_mass_flow[128];
  char units_solid_mass_flow[128];
  char units_temperature[128];
  char units_pressure[128];
  int key_valid;
  int have_primary_fluid_component;
  int have_total_mass_flow;
  int have_liquid_mass_flow;
  int have_vapor_mass_flow;
  int have_solid_mass_flow;
  int have_vapor_fraction;
  int have_solid_fraction;
  int have_temperature;
  int have_pressure;
};

// The one record of the process.
SlotValueCache& slot_value_cache() noexcept;

// The six readers. Each answers 1 when it delivers the value (from the
// record or from the host) and 0 otherwise; cached_* point into the record.
// text_out is 128 bytes; units_out and units_copy at least 128. A failed
// read leaves value_out as it was.
int st_prop_cached_value_in_units(CqnValueObject* object, const char* slot, double* value_out,
                                  const char* units, double* cached_value, char* cached_units,
                                  int* have);
int st_prop_cached_number(CqnValueObject* object, const char* slot, double* value_out,
                          char* units_out, double* cached_value, char* units_copy, int* have);
int st_prop_cached_text(CqnValueObject* object, const char* slot, char* text_out, char* cached_text,
                        int* have);
int st_prop_cached_line_number(CqnStream* stream, const char* slot, double* value_out,
                               char* units_out, double* cached_value, char* units_copy, int* have);
int st_prop_cached_line_text(CqnStream* stream, const char* slot, char* text_out, char* cached_text,
                             int* have);
int st_prop_cached_pair_value_in_units(CqnValueObject* object, CqnStream* stream, const char* slot,
                                       double* value_out, const char* units, double* cached_value,
                                       char* cached_units, int* have);

// Internal operations of the record.
void st_prop_cache_ensure_ready() noexcept;
void st_prop_cache_clear() noexcept;
bool st_prop_cache_holds_object(CqnValueObject* object) noexcept;
bool st_prop_cache_holds_line(CqnStream* stream) noexcept;

// The entries as the callers use them: each forwards to its reader with the
// entry's slot and fields. units_out/units_copy buffers are 256 bytes,
// text_out 128 bytes.
namespace cached {
int total_mass_flow(CqnValueObject* object, const char* units, double* value_out);
int liquid_mass_flow(CqnValueObject* object, const char* units, double* value_out);
int vapor_mass_flow(CqnValueObject* object, const char* units, double* value_out);
int solid_mass_flow(CqnValueObject* object, const char* units, double* value_out);
int temperature(CqnValueObject* object, const char* units, double* value_out);
int pressure(CqnValueObject* object, const char* units, double* value_out);
int vapor_fraction(CqnValueObject* object, double* value_out);
int solid_fraction(CqnValueObject* object, double* value_out);
int line_vapor_fraction(CqnStream* stream, double* value_out);
int primary_fluid_component(CqnValueObject* object, char* text_out);
int line_primary_fluid_component(CqnStream* stream, char* text_out);
int pair_temperature(CqnValueObject* object, CqnStream* stream, const char* units,
                     double* value_out);
int pair_pressure(CqnValueObject* object, CqnStream* stream, const char* units, double* value_out);
}  // namespace cached

}  // namespace stprop

#endif

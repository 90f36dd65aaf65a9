// The slot-value cache: one record keyed by an object's name (or a stream's
// line name), with one entry per frequently read slot.
//
// Key rules, per reader:
//   object readers (value in units, number, text) hit while the key equals
//   the object's name; line readers (number, text) while it equals the
//   stream's line name; the pair reader while it equals both. When the key
//   test fails the record is emptied and re-keyed: to the line name for the
//   line number reader, to the object's name for every other reader (the
//   line text reader takes the stream's object name). A stream whose line
//   name differs from its object name therefore never hits in the line text
//   and pair readers, and each of their calls empties the record.
//
// Texts that do not fit the record's 128-byte fields are never cached, so a
// cached text can never match a longer one by its prefix:
//   - a name (object or line name) of 128 characters or more never keys the
//     record: the failed key test empties it and leaves it unkeyed, and the
//     value is read from the host and not kept, so every read of such an
//     object goes to the host;
//   - units asked for of 128 characters or more are read from the host
//     without touching the entry (it keeps its earlier value and units);
//   - a text value of 128 characters or more is delivered (bounded by the
//     128-byte text_out) but not kept.
//
// Nothing but a change of object empties the record: the module's own
// writes do not refresh it.
#include "core/cache.h"

#include <initializer_list>

#include "core/text.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "host/qnprop.h"

namespace stprop {

namespace {

SlotValueCache g_cache{};
bool g_ready = false;

constexpr std::size_t kField = sizeof(SlotValueCache::key);

// Empties the record and keys it to name; a name that does not fit leaves
// the record unkeyed. Answers whether the record is now keyed.
bool rekey(const char* name) noexcept {
  st_prop_cache_clear();
  if (!fits_in(name, kField)) return false;
  SlotValueCache& c = g_cache;
  copy_bounded(c.key, kField, name);
  c.key_valid = 1;
  return true;
}

using LineText = HostText<MessageText::capacity()>;

// The stream's line name into line, or the empty text when GetLineName
// fails.
const char* line_name_of(CqnStream* stream, LineText& line) {
  if (!stream->GetLineName(line.buffer(), line.capacity())) line.assign("");
  return line.c_str();
}

bool holds_name(const char* name) noexcept {
  // A key is kept only when it fits its field, so a name equal to it fits too.
  const SlotValueCache& c = g_cache;
  return c.key_valid == 1 && equals(c.key, name);
}

// Value read in the asked units: readers 1 and 6 share their hit and fill
// rules, and differ only in the key test, the key and the host read.
template <typename HostRead>
int value_in_units(bool holds, const char* key_name, double* value_out, const char* units,
                   double* cached_value, char* cached_units, int* have, HostRead&& host_read) {
  // An entry's units were kept only when they fitted their field, so units
  // equal to them fit too: their length is measured on a miss alone.
  if (holds && *have == 1 && equals_nocase(units, cached_units)) {
    *value_out = *cached_value;
    return 1;
  }
  const bool units_fit = fits_in(units, kField);
  bool keyed = holds;
  if (!holds) keyed = rekey(key_name);
  double read = *value_out;
  if (!host_read(read)) return 0;
  *value_out = read;
  if (keyed && units_fit) {
    *have = 1;
    *cached_value = read;
    copy_bounded(cached_units, kField, units);
  }
  return 1;
}

// Number with its own units, read with inheritance (readers 2 and 4).
int number_with_inheritance(CqnValueObject* object, bool holds, bool keyed, const char* slot,
                            double* value_out, char* units_out, double* cached_value,
                            char* units_copy, int* have) {
  if (holds && *have == 1) {
    *value_out = *cached_value;
    return 1;
  }
  double read = *value_out;
  if (!object->GetValueWithInheritance(slot, read, units_out, nullptr, QN_NAME_LEN)) return 0;
  *value_out = read;
  if (keyed) {
    *have = 1;
    *cached_value = read;
    copy_bounded(units_copy, QN_NAME_LEN, units_out);
  }
  return 1;
}

// Text read with inheritance (readers 3 and 5); text_out is 128 bytes.
int text_with_inheritance(CqnValueObject* object, bool holds, bool keyed, const char* slot,
                          char* text_out, char* cached_text, int* have) {
  if (holds && *have == 1) {
    copy_bounded(text_out, kField, cached_text);
    return 1;
  }
  HostText<SlotText::capacity()> read;
  if (!object->GetValueWithInheritance(slot, read.buffer(), nullptr, read.capacity())) return 0;
  const bool fits = copy_bounded(text_out, kField, read.c_str());
  if (keyed && fits) {
    *have = 1;
    copy_bounded(cached_text, kField, read.c_str());
  }
  return 1;
}

// Step one of every reader: without an object, a slot or somewhere to put
// the value there is nothing to read, and the record is left alone.
bool missing(const void* object, const char* slot, const void* out) {
  return object == nullptr || slot == nullptr || out == nullptr;
}

}  // namespace

SlotValueCache& slot_value_cache() noexcept { return g_cache; }

void st_prop_cache_ensure_ready() noexcept {
  if (g_ready) return;
  st_prop_cache_clear();
  g_ready = true;
}

// Every reader consults an entry only while its flag is set and the key
// only while it is valid, so the flags, the numbers and the first byte of
// each text are all that is reset: the record reads as an empty one, and
// the ~1.3 KB of text fields are not rewritten at each change of object.
void st_prop_cache_clear() noexcept {
  SlotValueCache& c = g_cache;
  for (char* text :
       {c.key, c.primary_fluid_component, c.units_total_mass_flow, c.units_liquid_mass_flow,
        c.units_vapor_mass_flow, c.units_solid_mass_flow, c.units_temperature, c.units_pressure})
    text[0] = '\0';
  c.total_mass_flow = c.liquid_mass_flow = c.vapor_mass_flow = c.solid_mass_flow = 0.0;
  c.vapor_fraction = c.solid_fraction = c.temperature = c.pressure = 0.0;
  c.key_valid = c.have_primary_fluid_component = c.have_total_mass_flow = 0;
  c.have_liquid_mass_flow = c.have_vapor_mass_flow = c.have_solid_mass_flow = 0;
  c.have_vapor_fraction = c.have_solid_fraction = c.have_temperature = c.have_pressure = 0;
}

bool st_prop_cache_holds_object(CqnValueObject* object) noexcept {
  if (object == nullptr) return false;
  try {
    return object->IsValid() && holds_name(object->ObjectName());
  } catch (...) {
    return false;
  }
}

bool st_prop_cache_holds_line(CqnStream* stream) noexcept {
  if (stream == nullptr) return false;
  try {
    if (!stream->IsValid() || g_cache.key_valid != 1) return false;
    LineText line;
    if (!stream->GetLineName(line.buffer(), line.capacity())) return false;
    return holds_name(line.c_str());
  } catch (...) {
    return false;
  }
}

// 1: value in the asked units, keyed by the object's name.
int st_prop_cached_value_in_units(CqnValueObject* object, const char* slot, double* value_out,
                                  const char* units, double* cached_value, char* cached_units,
                                  int* have) {
  if (missing(object, slot, value_out)) return 0;
  st_prop_cache_ensure_ready();
  return value_in_units(st_prop_cache_holds_object(object), object->ObjectName(), value_out, units,
                        cached_value, cached_units, have, [&](double& v) {
                          return GetSlotValueInUnits(object, slot, v, units) != 0;
                        });
}

// 2: number with inheritance, keyed by the object's name.
int st_prop_cached_number(CqnValueObject* object, const char* slot, double* value_out,
                          char* units_out, double* cached_value, char* units_copy, int* have) {
  if (missing(object, slot, value_out)) return 0;
  st_prop_cache_ensure_ready();
  const bool holds = st_prop_cache_holds_object(object);
  const bool keyed = holds || rekey(object->ObjectName());
  return number_with_inheritance(object, holds, keyed, slot, value_out, units_out, cached_value,
                                 units_copy, have);
}

// 3: text with inheritance, keyed by the object's name.
int st_prop_cached_text(CqnValueObject* object, const char* slot, char* text_out, char* cached_text,
                        int* have) {
  if (missing(object, slot, text_out)) return 0;
  st_prop_cache_ensure_ready();
  const bool holds = st_prop_cache_holds_object(object);
  const bool keyed = holds || rekey(object->ObjectName());
  return text_with_inheritance(object, holds, keyed, slot, text_out, cached_text, have);
}

// 4: number with inheritance, keyed by the stream's line name.
int st_prop_cached_line_number(CqnStream* stream, const char* slot, double* value_out,
                               char* units_out, double* cached_value, char* units_copy, int* have) {
  if (missing(stream, slot, value_out)) return 0;
  st_prop_cache_ensure_ready();
  const bool holds = st_prop_cache_holds_line(stream);
  LineText line;
  const bool keyed = holds || rekey(line_name_of(stream, line));
  return number_with_inheritance(stream, holds, keyed, slot, value_out, units_out, cached_value,
                                 units_copy, have);
}

// 5: text with inheritance; hits by the line name, re-keys by the object name.
int st_prop_cached_line_text(CqnStream* stream, const char* slot, char* text_out, char* cached_text,
                             int* have) {
  if (missing(stream, slot, text_out)) return 0;
  st_prop_cache_ensure_ready();
  const bool holds = st_prop_cache_holds_line(stream);
  const bool keyed = holds || rekey(stream->ObjectName());
  return text_with_inheritance(stream, holds, keyed, slot, text_out, cached_text, have);
}

// 6: value in units through the pair; hits by both names, re-keys by the
// object's name.
int st_prop_cached_pair_value_in_units(CqnValueObject* object, CqnStream* stream, const char* slot,
                                       double* value_out, const char* units, double* cached_value,
                                       char* cached_units, int* have) {
  if (missing(object, slot, value_out)) return 0;
  st_prop_cache_ensure_ready();
  const bool holds = st_prop_cache_holds_object(object) && st_prop_cache_holds_line(stream);
  return value_in_units(
      holds, object->ObjectName(), value_out, units, cached_value, cached_units, have,
      [&](double& v) { return GetSlotValueInUnits(object, stream, slot, v, units) != 0; });
}

namespace cached {

namespace {

// Scratch buffers of the number readers: the fractions keep no units.
// The host writes a terminated text into units_out and the reader copies
// it into units_copy, so only their first bytes are zeroed.
struct NumberScratch {
  NumberScratch() noexcept {
    units_out[0] = '\0';
    units_copy[0] = '\0';
  }
  char units_out[256];
  char units_copy[256];
};

}  // namespace

int total_mass_flow(CqnValueObject* object, const char* units, double* value_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_value_in_units(object, slot::kTotalMassFlow, value_out, units,
                                       &c.total_mass_flow, c.units_total_mass_flow,
                                       &c.have_total_mass_flow);
}

int liquid_mass_flow(CqnValueObject* object, const char* units, double* value_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_value_in_units(object, slot::kLiquidMassFlow, value_out, units,
                                       &c.liquid_mass_flow, c.units_liquid_mass_flow,
                                       &c.have_liquid_mass_flow);
}

int vapor_mass_flow(CqnValueObject* object, const char* units, double* value_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_value_in_units(object, slot::kVaporMassFlow, value_out, units,
                                       &c.vapor_mass_flow, c.units_vapor_mass_flow,
                                       &c.have_vapor_mass_flow);
}

int solid_mass_flow(CqnValueObject* object, const char* units, double* value_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_value_in_units(object, slot::kSolidMassFlow, value_out, units,
                                       &c.solid_mass_flow, c.units_solid_mass_flow,
                                       &c.have_solid_mass_flow);
}

int temperature(CqnValueObject* object, const char* units, double* value_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_value_in_units(object, slot::kTemperature, value_out, units, &c.temperature,
                                       c.units_temperature, &c.have_temperature);
}

int pressure(CqnValueObject* object, const char* units, double* value_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_value_in_units(object, slot::kPressure, value_out, units, &c.pressure,
                                       c.units_pressure, &c.have_pressure);
}

int vapor_fraction(CqnValueObject* object, double* value_out) {
  SlotValueCache& c = g_cache;
  NumberScratch s;
  return st_prop_cached_number(object, slot::kVaporFraction, value_out, s.units_out,
                               &c.vapor_fraction, s.units_copy, &c.have_vapor_fraction);
}

int solid_fraction(CqnValueObject* object, double* value_out) {
  SlotValueCache& c = g_cache;
  NumberScratch s;
  return st_prop_cached_number(object, slot::kSolidFraction, value_out, s.units_out,
                               &c.solid_fraction, s.units_copy, &c.have_solid_fraction);
}

int line_vapor_fraction(CqnStream* stream, double* value_out) {
  SlotValueCache& c = g_cache;
  NumberScratch s;
  return st_prop_cached_line_number(stream, slot::kVaporFraction, value_out, s.units_out,
                                    &c.vapor_fraction, s.units_copy, &c.have_vapor_fraction);
}

int primary_fluid_component(CqnValueObject* object, char* text_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_text(object, slot::kPrimaryFluidComponent, text_out,
                             c.primary_fluid_component, &c.have_primary_fluid_component);
}

int line_primary_fluid_component(CqnStream* stream, char* text_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_line_text(stream, slot::kPrimaryFluidComponent, text_out,
                                  c.primary_fluid_component, &c.have_primary_fluid_component);
}

int pair_temperature(CqnValueObject* object, CqnStream* stream, const char* units,
                     double* value_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_pair_value_in_units(object, stream, slot::kTemperature, value_out, units,
                                            &c.temperature, c.units_temperature,
                                            &c.have_temperature);
}

int pair_pressure(CqnValueObject* object, CqnStream* stream, const char* units, double* value_out) {
  SlotValueCache& c = g_cache;
  return st_prop_cached_pair_value_in_units(object, stream, slot::kPressure, value_out, units,
                                            &c.pressure, c.units_pressure, &c.have_pressure);
}

}  // namespace cached

}  // namespace stprop

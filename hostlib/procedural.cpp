// The procedural layer: reads and writes of an object named by its two
// procedural handles, and the unit-converting slot reads of the property
// library's interface.
//
// The two handles of an object are its file id and its record id, so both
// are non-null for every record; a pair that names no record (null, stale,
// or made up) makes reads fail and writes do nothing.
//
// A number read in units: a number without units, or asked for in the
// empty units text, is answered as it is; a number whose units are the
// units asked for is answered without conversion; any other pair goes
// through the units library and fails when it refuses the conversion.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "host/qnprop.h"
#include "host/qnunits.h"
#include "hostlib/internal.h"
#include "hostlib/qnstore.h"
#include "hostlib/store_model.h"
#include "hostlib/text_form.h"

using qnhost::SlotValue;
using qnhost::detail::mutable_counters;
using qnhost::detail::quoted;
using qnhost::detail::Record;
using qnhost::detail::SlotView;
using qnhost::detail::store;
using qnhost::detail::trace_lazy;

namespace {

// The slot names are given as texts; each reader resolves its text to the
// interned id once (kNoSlotName for null or a name no slot ever had) and
// searches every record it reads by that id.
// Inline in each reader: the reads in units are among the host calls made
// most often, and the calls between these layers cost more than their work.
[[gnu::always_inline]] inline SlotView number_slot(const Record* r, std::uint32_t slot) {
  if (r == nullptr || slot == qnhost::detail::kNoSlotName) return {};
  const SlotView v = r->slots.find_id(slot);
  return v.is(SlotValue::Kind::Number) ? v : SlotView();
}

[[gnu::always_inline]] inline bool number_in_units(const Record* r, std::uint32_t slot,
                                                   const char* units, double& number) {
  const SlotView v = number_slot(r, slot);
  if (!v || units == nullptr) return false;
  double value = v.number();
  const std::string_view from = v.text();
  if (*units != '\0' && !from.empty()) {
    const std::string_view to(units);
    if (from != to && !qnhost::detail::convert_units(from, to, value)) return false;
  }
  number = value;
  return true;
}

const Record* record_of(const CqnBaseObject* object) {
  if (object == nullptr) return nullptr;
  return std::as_const(store()).record(object->FileId(), object->RecordId());
}

std::string who(const CqnBaseObject* object) {
  return object ? qnhost::detail::describe(object->ClassId(), object->ObjectName())
                : std::string("null");
}

// The trace entries of the reads in units, made out of line from the
// arguments as they are: with the trace off, a read keeps them in registers.
[[gnu::noinline, gnu::cold]] void trace_in_units(const CqnBaseObject* object,
                                                 const CqnBaseObject* stream, bool with_stream,
                                                 const char* slot, const char* units) {
  std::string entry = "GetSlotValueInUnits(" + who(object) + ", ";
  if (with_stream) entry += who(stream) + ", ";
  qnhost::detail::trace_call(entry + quoted(slot) + ", " + quoted(units) + ")");
}

}  // namespace

// ---------------------------------------------------------------------------
// By procedural handles

int ob_get_and_adjust(void* handle_a, void* handle_b, const char* slot, double* number,
                      const char* units) {
  ++mutable_counters().read_in_units;
  trace_lazy([&] { return "ob_get_and_adjust(" + quoted(slot) + ", " + quoted(units) + ")"; });
  qnhost::detail::maybe_fail_read();
  if (number == nullptr) return 0;
  return number_in_units(qnhost::detail::record_of_handles(handle_a, handle_b),
                         qnhost::detail::slot_name_id(slot), units, *number)
             ? 1
             : 0;
}

int ob_get_number_and_units(void* handle_a, void* handle_b, const char* slot, double* number,
                            char* units, std::size_t cap) {
  ++mutable_counters().read_number;
  trace_lazy([&] { return "ob_get_number_and_units(" + quoted(slot) + ")"; });
  qnhost::detail::maybe_fail_read();
  const SlotView v = number_slot(qnhost::detail::record_of_handles(handle_a, handle_b),
                                 qnhost::detail::slot_name_id(slot));
  if (!v || number == nullptr) return 0;
  *number = v.number();
  qnhost::detail::copy_out(units, cap, v.text());
  return 1;
}

int ob_adjust_and_add(void* handle_a, void* handle_b, const char* slot, double number,
                      const char* units, double* /*out*/, char* message) {
  ++mutable_counters().write_number;
  trace_lazy([&] {
    return "ob_adjust_and_add(" + quoted(slot) + ", " + qnhost::detail::number_text(number) + ", " +
           quoted(units) + ")";
  });
  Record* r = qnhost::detail::mutable_record_of_handles(handle_a, handle_b);
  const char* refusal = r == nullptr                         ? "no such object"
                        : (slot == nullptr || *slot == '\0') ? "no slot name"
                                                             : nullptr;
  if (refusal != nullptr) {
    qnhost::detail::copy_out(message, QN_NAME_LEN, refusal);
    return 0;
  }
  r->slots.set_number(slot, number, units ? units : "");
  return 1;
}

// ---------------------------------------------------------------------------
// Through value objects

int GetSlotValueInUnits(CqnValueObject* object, const char* slot, double& number,
                        const char* units) {
  ++mutable_counters().read_in_units;
  if (qnhost::detail::tracing()) trace_in_units(object, nullptr, false, slot, units);
  qnhost::detail::maybe_fail_read();
  return number_in_units(record_of(object), qnhost::detail::slot_name_id(slot), units, number) ? 1
                                                                                               : 0;
}

int GetSlotValueInUnits(CqnValueObject* object, CqnStream* stream, const char* slot, double& number,
                        const char* units) {
  ++mutable_counters().read_in_units;
  if (qnhost::detail::tracing()) trace_in_units(object, stream, true, slot, units);
  qnhost::detail::maybe_fail_read();
  const std::uint32_t name = qnhost::detail::slot_name_id(slot);
  if (number_in_units(record_of(object), name, units, number)) return 1;
  return number_in_units(record_of(stream), name, units, number) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Handles for a host program

namespace qnhost {

void object_handles(const ObjectRef& ref, void** handle_a, void** handle_b) {
  if (handle_a) *handle_a = nullptr;
  if (handle_b) *handle_b = nullptr;
  const detail::File* f = std::as_const(store()).file(ref.file);
  const Record* r = f ? std::as_const(store()).find(*f, ref.class_id, ref.name) : nullptr;
  if (r != nullptr) detail::handles_of(*r, handle_a, handle_b);
}

void object_handles(const CqnBaseObject& object, void** handle_a, void** handle_b) {
  if (handle_a) *handle_a = nullptr;
  if (handle_b) *handle_b = nullptr;
  if (const Record* r = record_of(&object)) detail::handles_of(*r, handle_a, handle_b);
}

}  // namespace qnhost

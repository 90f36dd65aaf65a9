// The unit-aware slot write, the units probe, the readers of values held in
// the host's slot lists and the message functions.
//
// Fixed widths: every copy into a buffer is bounded and truncates at the
// buffer's end (units 128, value texts 511 or 255, list items 256, messages
// 511 characters); nothing is written past a buffer.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/boundary.h"
#include "core/slot_access.h"
#include "core/text.h"
#include "host/qnobject.h"
#include "host/qnunits.h"
#include "host/qnutil.h"
#include "include/stprop.h"

namespace stprop {

namespace {

constexpr const char* kCannotBeSized =
    "This item cannot be sized because of incomplete information.\n";
constexpr const char* kOutOfMemory = "Out of memory. OES -101";

// Run modes in which the message goes to the user instead of the item.
constexpr const char* kUserRunModes[] = {"-cas", "-c"};

// Value texts of the list readers: the number-and-units reader copies up to
// 511 characters, the summing readers up to 255.
using ListText = FixedText<512>;
using NumberText = FixedText<256>;

// The target units of unit type 0 or 1, or null for any other unit type.
const char* target_units(int unit_type, const char* units_type0, const char* units_type1) {
  if (unit_type == 0) return units_type0;
  if (unit_type == 1) return units_type1;
  return nullptr;
}

// A number and the units it is really in. Each conversion either succeeds
// and moves the number to the new units, or fails and leaves both as they
// were, so what is written is always a number with its own units.
struct Quantity {
  double value;
  const char* units;

  void convert_to(const char* to) {
    if (units == nullptr || to == nullptr) return;
    NameText message;
    double converted = value;
    if (units_adjust(units, to, &converted, &converted, message.buffer(), "", "b")) {
      value = converted;
      units = to;
    }
  }
};

// The value text of slot in the host's slot lists, or null when absent.
const char* list_value(void* list_a, void* list_b, const char* slot) {
  if (slot == nullptr) return nullptr;
  int ignored = 0;
  return list2_get_slot_value(list_a, list_b, slot, &ignored);
}

// convert_todouble of text; 0 when it is not a number.
double to_number(const char* text) {
  double value = 0.0;
  if (convert_todouble(text, &value) != 0) return 0.0;
  return value;
}

// The whole value text of a slot (up to 255 characters) as a number; an
// absent slot or a text that is not a number counts 0.
double slot_number(void* list_a, void* list_b, const char* slot) {
  const char* text = list_value(list_a, list_b, slot);
  if (text == nullptr) return 0.0;
  NumberText copy;
  copy.assign(text);
  return to_number(copy.c_str());
}

// A working buffer on the host's heap, released on every path; null when
// the heap has none.
struct HostFree {
  void operator()(char* p) const noexcept { CqnBaseMem::operator delete(p); }
};
using HostBuffer = std::unique_ptr<char[], HostFree>;

HostBuffer host_buffer(std::size_t size) noexcept {
  try {
    char* p = static_cast<char*>(CqnBaseMem::operator new(size));
    std::memset(p, 0, size);
    return HostBuffer(p);
  } catch (const std::bad_alloc&) {
    return HostBuffer();
  }
}

// The units a slot's value is kept in: those of a number that has some,
// or the second item of a (placeholder, units) list, a slot that has units
// but no number yet. 0 when it has none.
int slot_units(CqnValueObject* object, const char* slot, char* units_out) {
  if (object == nullptr || slot == nullptr || units_out == nullptr) return 0;
  if (!object->IsValid()) return 0;
  CqnSlot value;
  if (!object->GetValue(slot, value)) return 0;
  if (value.IsNumber() && value.HasUnits()) {
    stprop::copy_bounded(units_out, QN_NAME_LEN, value.Units());
    return 1;
  }
  if (!value.IsList()) return 0;
  const CStrList& list = value.List();
  const int length = list.GetLength();
  if (length != 2 && length != 3) return 0;
  const char* first = list.GetTextAt(0);
  if (first == nullptr) return 0;
  const bool placeholder = std::strchr(first, '?') != nullptr || std::strcmp(first, " ") == 0;
  if (!placeholder) return 0;
  stprop::copy_bounded(units_out, QN_NAME_LEN, list.GetTextAt(1));
  return 1;
}

}  // namespace

}  // namespace stprop

int ob_adjust_and_add_in_correct_base_type_api(CqnValueObject* object, const char* slot,
                                               double value, const char* value_units,
                                               const char* units_type0, const char* units_type1,
                                               int unit_type) {
  return stprop::guarded(1, [&] {
    if (object == nullptr || slot == nullptr) return 1;
    stprop::UnitsBracket bracket;
    stprop::Quantity q{value, value_units};
    if (const char* target = stprop::target_units(unit_type, units_type0, units_type1))
      q.convert_to(target);
    stprop::NameText own;
    // CheckSlotForUnits, without going out through the export table.
    if (stprop::guarded(0, [&] { return stprop::slot_units(object, slot, own.buffer()); }))
      q.convert_to(own.c_str());
    object->SetValue(slot, q.value, q.units, 0);
    return 1;
  });
}

int ob_adjust_and_add_in_correct_base_type(void* handle_a, void* handle_b, const char* slot,
                                           double value, const char* value_units,
                                           const char* units_type0, const char* units_type1,
                                           int unit_type) {
  return stprop::guarded(1, [&] {
    stprop::UnitsBracket bracket;
    stprop::Quantity q{value, value_units};
    if (const char* target = stprop::target_units(unit_type, units_type0, units_type1))
      q.convert_to(target);
    stprop::NameText message;
    ob_adjust_and_add(handle_a, handle_b, slot, q.value, q.units, nullptr, message.buffer());
    return 1;
  });
}

int CheckSlotForUnits(CqnValueObject* object, const char* slot, char* units_out) {
  return stprop::guarded(0, [&] { return stprop::slot_units(object, slot, units_out); });
}

void st_prop_get_value_and_units_from_list2(void* list_a, void* list_b, const char* slot,
                                            double* value_out, char* units_out) {
  stprop::guarded_void([&] {
    double value = 0.0;
    stprop::NameText units;
    if (const char* text = stprop::list_value(list_a, list_b, slot)) {
      stprop::ListText rest;
      rest.assign(text);
      stprop::SlotText item;
      if (list_pop_first(rest.buffer(), item.buffer(), item.capacity()))
        value = stprop::to_number(item.c_str());
      if (!list_pop_first(rest.buffer(), units.buffer(), units.capacity())) units.assign("");
    }
    if (value_out != nullptr) *value_out = value;
    if (units_out != nullptr) stprop::copy_bounded(units_out, QN_NAME_LEN, units.c_str());
  });
}

double st_prop_add_slot_values(void* list_a, void* list_b, const char* first_slot,
                               const char* second_slot, const char* third_slot) {
  return stprop::guarded(0.0, [&] {
    return stprop::slot_number(list_a, list_b, first_slot) +
           stprop::slot_number(list_a, list_b, second_slot) +
           stprop::slot_number(list_a, list_b, third_slot);
  });
}

double st_prop_get_volume(void* list_a, void* list_b, const char* slot_numerator,
                          const char* slot_denominator) {
  return stprop::guarded(0.0, [&] {
    const double numerator = stprop::slot_number(list_a, list_b, slot_numerator);
    const double denominator = stprop::slot_number(list_a, list_b, slot_denominator);
    if (numerator > 0.0 && denominator > 0.0) return numerator / denominator;
    return 0.0;
  });
}

// A present slot whose value text holds no item gives the empty first item
// and 0.
int st_prop_get_value_from_list2(void* list_a, void* list_b, char* slot, char* first_item_out,
                                 double& value_out) {
  return stprop::guarded(0, [&] {
    constexpr std::size_t kWork = QN_TEXT_LEN;
    stprop::HostBuffer work = stprop::host_buffer(kWork);
    if (!work) {
      m_printf("%s", stprop::kOutOfMemory);
      return 0;
    }
    const char* text = stprop::list_value(list_a, list_b, slot);
    if (text == nullptr) {
      value_out = 0.0;
      return 1;
    }
    stprop::copy_bounded(work.get(), kWork, text);
    stprop::SlotText first;
    stprop::SlotText item;
    // Every pop shortens the text, so the list is empty after at most kWork
    // items; the bound only guards against a host that does not shorten it.
    for (std::size_t n = 0; n < kWork; ++n) {
      if (!list_pop_first(work.get(), item.buffer(), item.capacity())) break;
      if (n == 0) first.assign(item.c_str());
    }
    if (first_item_out != nullptr) stprop::copy_bounded(first_item_out, QN_TEXT_LEN, first.c_str());
    value_out = stprop::to_number(first.c_str());
    return 1;
  });
}

void st_prop_write_error_message(void* item_a, void* item_b, void* item_c, const char* detail,
                                 const char* run_mode) {
  stprop::guarded_void([&] {
    stprop::MessageText message;
    std::snprintf(message.buffer(), message.capacity(), "%s %s", stprop::kCannotBeSized,
                  detail ? detail : "");
    for (const char* mode : stprop::kUserRunModes) {
      if (stprop::equals_nocase(run_mode, mode)) {
        m_printf("%s", message.c_str());
        return;
      }
    }
    _qn_ld_13(item_a, item_b, item_c, message.c_str());
  });
}

int st_prop_setup_get_warning_slot_name(int number, char* name_out) {
  return stprop::guarded(1, [&] {
    if (name_out != nullptr)
      std::snprintf(name_out, QN_NAME_LEN, "Warning %s%d", number < 10 ? "0" : "", number);
    return 1;
  });
}

void str_add_blanks_at_end(char* buffer, int length) {
  stprop::guarded_void([&] {
    if (buffer == nullptr) return;
    for (int i = 0; i < length; ++i)
      if (buffer[i] == '\0') buffer[i] = ' ';
  });
}

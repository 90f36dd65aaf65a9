#include "core/slot_access.h"

#include "host/qnobject.h"
#include "host/qnprop.h"
#include "host/qnunits.h"
#include "include/stprop.h"

namespace stprop {

void write_in_units(CqnValueObject* object, const char* slot, double value,
                    const UnitTriple& triple, int unit_type) {
  ob_adjust_and_add_in_correct_base_type_api(object, slot, value, triple.working, triple.type0,
                                             triple.type1, unit_type);
}

int read_in_units(CqnValueObject* object, const char* slot, const char* units, double* value) {
  if (object == nullptr || slot == nullptr || units == nullptr || value == nullptr) return 0;
  double read = *value;
  if (!GetSlotValueInUnits(object, slot, read, units)) return 0;
  *value = read;
  return 1;
}

namespace {

// The units library's own calls are not expected to throw; a bracket must
// not end an export on its way in or out, so any failure counts as "closed"
// and "not opened".
bool library_is_open() noexcept {
  try {
    return units_is_open() != 0;
  } catch (...) {
    return false;
  }
}

bool open_library() noexcept {
  try {
    units_open();
    return true;
  } catch (...) {
    return false;
  }
}

void close_library() noexcept {
  try {
    units_close();
  } catch (...) {
  }
}

}  // namespace

UnitsBracket::UnitsBracket() noexcept {
  if (!library_is_open()) opened_ = open_library();
}

UnitsBracket::~UnitsBracket() {
  if (opened_) close_library();
}

LazyUnitsBracket::LazyUnitsBracket() noexcept : was_open_(library_is_open()) {}

LazyUnitsBracket::~LazyUnitsBracket() {
  if (opened_) close_library();
}

void LazyUnitsBracket::open() noexcept {
  if (was_open_ || opened_) return;
  opened_ = open_library();
}

}  // namespace stprop

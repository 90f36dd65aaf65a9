// The module's unit-aware write in the shape every computing routine uses:
// a value in a triple's working units, stored in the project's unit system
// (or in the slot's own units when it has some). The exported forms are in
// include/stprop.h; these wrappers only spell the triple once.
#ifndef STPROP_CORE_SLOT_ACCESS_H
#define STPROP_CORE_SLOT_ACCESS_H

#include "core/vocabulary.h"
#include "host/qnprop.h"
#include "host/qnunits.h"
#include "include/stprop.h"

class CqnValueObject;

namespace stprop {

// ob_adjust_and_add_in_correct_base_type_api(object, slot, value,
// triple.working, triple.type0, triple.type1, unit_type).
inline void write_in_units(CqnValueObject* object, const char* slot, double value,
                           const UnitTriple& triple, int unit_type) {
  ob_adjust_and_add_in_correct_base_type_api(object, slot, value, triple.working, triple.type0,
                                             triple.type1, unit_type);
}

// GetSlotValueInUnits; 0 on a failed read leaves *value untouched.
inline int read_in_units(CqnValueObject* object, const char* slot, const char* units,
                         double* value) {
  if (object == nullptr || slot == nullptr || units == nullptr || value == nullptr) return 0;
  double read = *value;
  if (!GetSlotValueInUnits(object, slot, read, units)) return 0;
  *value = read;
  return 1;
}

// The units library's own calls are not expected to throw; a bracket must
// not end an export on its way in or out, so any failure counts as "closed"
// and "not opened".
inline bool units_library_is_open() noexcept {
  try {
    return units_is_open() != 0;
  } catch (...) {
    return false;
  }
}

inline bool open_units_library() noexcept {
  try {
    units_open();
    return true;
  } catch (...) {
    return false;
  }
}

inline void close_units_library() noexcept {
  try {
    units_close();
  } catch (...) {
  }
}

// Remembers whether the units library was open, opens it if not, and closes
// on destruction only what it opened. Inline: every unit-aware write makes
// one, and the library is nearly always open already.
class UnitsBracket {
 public:
  UnitsBracket() noexcept {
    if (!units_library_is_open()) opened_ = open_units_library();
  }
  ~UnitsBracket() {
    if (opened_) close_units_library();
  }
  UnitsBracket(const UnitsBracket&) = delete;
  UnitsBracket& operator=(const UnitsBracket&) = delete;

 private:
  bool opened_ = false;
};

// Opens the units library only on the first call of open() and only when it
// was closed at construction; closes at destruction what it opened. For
// routines whose first conversion may never happen.
class LazyUnitsBracket {
 public:
  LazyUnitsBracket() noexcept;
  ~LazyUnitsBracket();
  LazyUnitsBracket(const LazyUnitsBracket&) = delete;
  LazyUnitsBracket& operator=(const LazyUnitsBracket&) = delete;
  void open() noexcept;

 private:
  bool was_open_ = false;
  bool opened_ = false;
};

}  // namespace stprop

#endif

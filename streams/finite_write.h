// Writes of the stream checks that refuse a value which is not a finite
// number. Inputs that pass a check's guards can still overflow (a flow over
// a tiny volumetric flow, a product of two huge numbers); such a result is
// not a property of the stream, so the slot keeps what it held instead.
#ifndef STPROP_STREAMS_FINITE_WRITE_H
#define STPROP_STREAMS_FINITE_WRITE_H

#include <cmath>

#include "core/slot_access.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"

namespace stprop {

// The unit-aware write, only for a finite value; answers whether it wrote.
inline bool write_finite(CqnValueObject* object, const char* slot, double value,
                         const UnitTriple& triple, int unit_type) {
  if (!std::isfinite(value)) return false;
  write_in_units(object, slot, value, triple, unit_type);
  return true;
}

// The object's own number write (a fraction: units null or empty), only for
// a finite value; answers whether it wrote.
inline bool set_number_finite(CqnValueObject* object, const char* slot, double value,
                              const char* units) {
  if (!std::isfinite(value)) return false;
  object->SetValue(slot, value, units, 0);
  return true;
}

}  // namespace stprop

#endif

/*
 * Opens the units library on first demand and closes it only if this bracket opened it, so a
 * library already open stays open.
 */
#include "core/slot_access.h"

#include "host/qnobject.h"
#include "host/qnprop.h"
#include "host/qnunits.h"
#include "include/stprop.h"

namespace stprop {

LazyUnitsBracket::LazyUnitsBracket() noexcept : was_open_(units_library_is_open()) {}

LazyUnitsBracket::~LazyUnitsBracket() {
  if (opened_) close_units_library();
}

void LazyUnitsBracket::open() noexcept {
  if (was_open_ || opened_) return;
  opened_ = open_units_library();
}

}  // namespace stprop

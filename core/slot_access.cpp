#include "core/slot_access.h"

#include "host/qnobject.h"
#include "host/qnprop.h"
#include "host/qnunits.h"
#include "include/stprop.h"

namespace stprop {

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

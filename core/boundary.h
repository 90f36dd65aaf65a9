// The one shape of every export body: nothing but the export's own quiet
// failure value crosses back into the host. A host call that throws (an
// allocation, a read) ends the export as a failed one.
#ifndef STPROP_CORE_BOUNDARY_H
#define STPROP_CORE_BOUNDARY_H

#include <type_traits>
#include <utility>

namespace stprop {

// Runs body and returns its result; on any exception returns fallback.
template <typename R, typename Body>
R guarded(R fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

// For exports without a result.
template <typename Body>
void guarded_void(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace stprop

#endif

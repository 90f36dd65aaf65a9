/*
 * Bounded copying and comparison of C texts, in which a null source or operand counts as the empty
 * text, so callers can pass unset texts without checking them first.
 */
#include "core/text.h"

#include <strings.h>

#include <cstring>

namespace stprop {

bool copy_bounded(char* dst, std::size_t cap, const char* src) noexcept {
  if (dst == nullptr || cap == 0) return false;
  if (src == nullptr) src = "";
  std::size_t n = std::strlen(src);
  bool fits = n < cap;
  // One byte is kept for the terminator: "STEAM" into cap 4 leaves "STE" and answers false.
  if (!fits) n = cap - 1;
  std::memmove(dst, src, n);
  dst[n] = '\0';
  return fits;
}

bool fits_in(const char* src, std::size_t cap) noexcept {
  if (src == nullptr) return cap > 0;
  return cap > 0 && std::strlen(src) < cap;
}

bool equals(const char* a, const char* b) noexcept {
  return std::strcmp(a ? a : "", b ? b : "") == 0;
}

bool equals_nocase(const char* a, const char* b) noexcept {
  return strcasecmp(a ? a : "", b ? b : "") == 0;
}

bool prefix_equals_nocase(const char* a, const char* b, std::size_t n) noexcept {
  return strncasecmp(a ? a : "", b ? b : "", n) == 0;
}

}  // namespace stprop

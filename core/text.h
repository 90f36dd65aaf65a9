// Small text helpers over the module's fixed buffers. Every copy into a
// fixed buffer goes through copy_bounded or fits_in.
#ifndef STPROP_CORE_TEXT_H
#define STPROP_CORE_TEXT_H

#include <strings.h>

#include <cstddef>
#include <cstring>

namespace stprop {

// Copies src (null = empty) into dst of cap bytes, truncating, always
// terminated. Answers whether the whole text fitted.
inline bool copy_bounded(char* dst, std::size_t cap, const char* src) noexcept {
  if (dst == nullptr || cap == 0) return false;
  if (src == nullptr) src = "";
  std::size_t n = std::strlen(src);
  bool fits = n < cap;
  if (!fits) n = cap - 1;
  std::memmove(dst, src, n);
  dst[n] = '\0';
  return fits;
}

// Whether src (null = empty) has at most cap-1 characters.
inline bool fits_in(const char* src, std::size_t cap) noexcept {
  if (src == nullptr) return cap > 0;
  return cap > 0 && std::strlen(src) < cap;
}

// Whole-text comparisons; null counts as the empty text.
inline bool equals(const char* a, const char* b) noexcept {
  return std::strcmp(a ? a : "", b ? b : "") == 0;
}
inline bool equals_nocase(const char* a, const char* b) noexcept {
  return strcasecmp(a ? a : "", b ? b : "") == 0;
}
// Whether the first n characters compare equal ignoring case (shorter texts
// compare by their terminator, as strncasecmp does).
inline bool prefix_equals_nocase(const char* a, const char* b, std::size_t n) noexcept {
  return strncasecmp(a ? a : "", b ? b : "", n) == 0;
}

// Owned texts of the fixed widths the module works in.
template <std::size_t N>
struct FixedText {
  // Only the terminator is set: every use reads the buffer as a C text.
  FixedText() noexcept { data[0] = '\0'; }
  char data[N];
  const char* c_str() const noexcept { return data; }
  char* buffer() noexcept { return data; }
  static constexpr std::size_t capacity() noexcept { return N; }
  bool assign(const char* src) noexcept { return copy_bounded(data, N, src); }
  bool empty() const noexcept { return data[0] == '\0'; }
};

using NameText = FixedText<128>;     // names and units
using SlotText = FixedText<256>;     // slot texts
using MessageText = FixedText<512>;  // messages and line names

// A buffer the host fills: the host writes a terminated text into it on
// success, so only its first byte is zeroed (it reads as empty until
// filled) instead of all N.
template <std::size_t N>
struct HostText {
  HostText() noexcept { data[0] = '\0'; }
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;
  char data[N];
  const char* c_str() const noexcept { return data; }
  char* buffer() noexcept { return data; }
  static constexpr std::size_t capacity() noexcept { return N; }
  bool assign(const char* src) noexcept { return copy_bounded(data, N, src); }
};

}  // namespace stprop

#endif

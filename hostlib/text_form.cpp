#include "hostlib/text_form.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace qnhost::detail {

namespace {

bool needs_quotes(std::string_view item) {
  if (item.empty()) return true;
  for (char c : item)
    if (is_blank(c) || c == '"' || c == '\\') return true;
  return false;
}

}  // namespace

void append_list_item(std::string& out, std::string_view item) {
  if (!out.empty()) out += ' ';
  if (!needs_quotes(item)) {
    out += item;
    return;
  }
  out += '"';
  for (char c : item) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

std::string list_text(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) append_list_item(out, item);
  return out;
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos == text.size()) return items;
    std::string item;
    pos = read_list_item(text, pos, [&](char c) { item += c; });
    items.push_back(std::move(item));
  }
}

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The text std::to_chars gives v, for a v that is m / 10^k for a whole m
// of up to about twelve digits, the common number of a report, at a
// fraction of the general conversion's cost; null for any other v, or
// when unsure.
//
// The shortest text that reads back as v has the fewest decimals k for
// which some whole c makes c / 10^k read back as v: for c and 10^k below
// 2^53 (and 10^k exact) the division is rounded once, exactly as reading
// the text c "e-" k is, so c / 10^k == v is that test. A c that passes is
// within 2^-52 x of x = v 10^k (half an ulp of v, scaled, and half an ulp
// of x), so below 2^49 it can only be the whole number nearest x, and a k
// with x further than 2^-50 x from it has none; and as c 10^(K-k) then
// passes for K, no k up to K has one when v 10^K is not that near a whole
// number (one test rules out most numbers of more digits at once). The c
// found is taken only when neither of its neighbours passes: the ones
// that pass are a run of whole numbers around x, so c is then the only
// one, and no choice between two texts of the same length is left. The
// text is then laid out fixed (digits, point, decimals) when that is not
// longer than the scientific form, as std::to_chars chooses; otherwise
// null.
char* short_decimal_text(char* first, double v) noexcept {
  constexpr double kWholeLimit = 1099511627776.0;         // 2^40
  constexpr double kNearness = 1.0 / 1125899906842624.0;  // 2^-50
  const auto near_whole = [](double x) {
    const double c = static_cast<double>(static_cast<std::uint64_t>(x + 0.5));
    return std::fabs(x - c) <= x * kNearness;
  };
  const double a = std::fabs(v);
  if (!(a >= 1e-3 && a < kWholeLimit)) return nullptr;
  // a < 2^e: the most decimals K that keep a 10^K below 2^40.
  const int e = static_cast<int>((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7FF) - 1022;
  const int most = std::min(static_cast<int>((40 - e) * 0.30102999566398120), 15);
  if (most < 0 || !(a * kPowersOfTen[most] < kWholeLimit)) return nullptr;
  if (!near_whole(a * kPowersOfTen[most])) return nullptr;
  for (std::size_t k = 0; k <= static_cast<std::size_t>(most); ++k) {
    const double p = kPowersOfTen[k];
    const double x = a * p;
    if (!near_whole(x)) continue;
    const double c = static_cast<double>(static_cast<std::uint64_t>(x + 0.5));
    if (c / p != a) continue;
    if ((c - 1) / p == a || (c + 1) / p == a) return nullptr;
    // The digits of c, k of them decimals.
    char digits[24];
    char* const digits_end =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(c)).ptr;
    const std::size_t n = static_cast<std::size_t>(digits_end - digits);
    if (k != 0 && digits[n - 1] == '0') return nullptr;  // fewer decimals would have passed
    std::size_t significant = n;
    if (k == 0)
      while (significant > 1 && digits[significant - 1] == '0') --significant;
    const long exponent = static_cast<long>(n) - 1 - static_cast<long>(k);
    const std::size_t scientific =
        significant + (significant > 1 ? 1 : 0) + 2 + (exponent <= -100 || exponent >= 100 ? 3 : 2);
    const std::size_t fixed = k == 0 ? n : n > k ? n + 1 : k + 2;
    if (fixed > scientific) return nullptr;
    char* at = first;
    if (std::signbit(v)) *at++ = '-';
    if (k == 0) {
      std::memcpy(at, digits, n);
      return at + n;
    }
    if (n > k) {
      std::memcpy(at, digits, n - k);
      at += n - k;
      *at++ = '.';
      std::memcpy(at, digits + (n - k), k);
      return at + k;
    }
    *at++ = '0';
    *at++ = '.';
    std::memset(at, '0', k - n);
    at += k - n;
    std::memcpy(at, digits, n);
    return at + n;
  }
  return nullptr;
}

}  // namespace

std::string number_text(double v) {
  char buffer[64];
  char* end = short_decimal_text(buffer, v);
  if (end == nullptr) end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

bool parse_number(std::string_view text, double& value) noexcept {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  if (begin == end) return false;
  bool negative = false;
  if (text[begin] == '+' || text[begin] == '-') {
    negative = text[begin] == '-';
    ++begin;
  }
  // Digits or a point must follow: from_chars would also take "inf" and
  // "nan", which are no numbers here.
  if (begin == end || !(text[begin] == '.' || (text[begin] >= '0' && text[begin] <= '9')))
    return false;
  double parsed = 0.0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  auto result = std::from_chars(first, last, parsed, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) return false;
  value = negative ? -parsed : parsed;
  return true;
}

}  // namespace qnhost::detail

// Unit texts: units_adjust and units_get_eq_2 on texts made of the units
// vocabulary, mangled, or any bytes, and on awkward numbers. Never a crash;
// a call either refuses (answers 0, the value untouched) or answers a
// finite value; the same call answers the same again (the conversion cache
// keeps what it resolved); a conversion there and back returns the value.
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_source.h"
#include "host/qnobject.h"
#include "host/qnunits.h"
#include "hostlib/units_table.h"

namespace {

using stprop_fuzz::Source;

// A sentinel no conversion produces by accident.
const double kUntouched = std::bit_cast<double>(std::uint64_t{0x7ff4dead0000beefull});

bool untouched(double v) {
  return std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(kUntouched);
}

std::vector<std::string> vocabulary() {
  std::vector<std::string> v;
  for (const auto& e : qnhost::detail::whole_unit_texts()) v.emplace_back(e.text);
  for (const auto& e : qnhost::detail::unit_tokens()) v.emplace_back(e.text);
  for (const auto& e : qnhost::detail::us_equivalents()) v.emplace_back(e.text);
  return v;
}

const std::vector<std::string>& words() {
  static const std::vector<std::string> v = vocabulary();
  return v;
}

// A unit text: vocabulary tokens joined by "/" and "-", with the input's
// blanks, case changes and stray bytes.
std::string unit_text(Source& in) {
  if (in.in_range(0, 5) == 0) return in.raw_text(200);
  if (in.in_range(0, 7) == 0) return in.long_text(words());
  std::string s;
  for (int n = in.in_range(1, 4); n > 0; --n) {
    if (!s.empty()) s += in.flag() ? "/" : "-";
    if (in.in_range(0, 3) == 0) s += in.flag() ? "  " : "\t";
    s += in.pick(words());
  }
  if (in.flag())
    for (char& c : s)
      if (in.flag()) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (in.in_range(0, 3) == 0) s.insert(in.index(s.size() + 1), in.raw_text(3));
  return s;
}

struct Adjusted {
  int ok;
  double out;
};

Adjusted adjust(const std::string& from, const std::string& to, double value, bool same_number) {
  std::unique_ptr<char[]> message(new char[QN_NAME_LEN]);
  message[0] = 'x';
  double in = value;
  double out = kUntouched;
  const int ok =
      units_adjust(from.c_str(), to.c_str(), &in, same_number ? &in : &out, message.get(), "", "b");
  FUZZ_CHECK(std::memchr(message.get(), '\0', QN_NAME_LEN) != nullptr);
  const double result = same_number ? in : out;
  if (ok) {
    FUZZ_CHECK(std::isfinite(result));
  } else if (same_number) {
    FUZZ_CHECK(std::bit_cast<std::uint64_t>(in) == std::bit_cast<std::uint64_t>(value));
  } else {
    FUZZ_CHECK(untouched(out));
  }
  if (!same_number)
    FUZZ_CHECK(std::bit_cast<std::uint64_t>(in) == std::bit_cast<std::uint64_t>(value));
  return {ok, result};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Source in(data, size);
  const std::string from = unit_text(in);
  const std::string to = in.flag() ? from : unit_text(in);
  const double value = in.number();

  const Adjusted first = adjust(from, to, value, false);
  const Adjusted again = adjust(from, to, value, true);
  FUZZ_CHECK(first.ok == again.ok);
  if (first.ok) FUZZ_CHECK(first.out == again.out);
  if (first.ok && std::fabs(value) < 1e290) {
    const Adjusted back = adjust(to, from, first.out, false);
    FUZZ_CHECK(back.ok);
    FUZZ_CHECK(std::fabs(back.out - value) <= 1e-9 * std::fabs(value) + 1e-9);
  }

  // The equivalent into a buffer of the input's width.
  const std::size_t cap = static_cast<std::size_t>(in.in_range(1, 2 * QN_NAME_LEN));
  std::unique_ptr<char[]> eq(new char[cap]);
  double eq_in = value;
  double eq_out = kUntouched;
  const int ok = units_get_eq_2(from.c_str(), eq.get(), &eq_in, &eq_out, "", "b", cap);
  FUZZ_CHECK(std::memchr(eq.get(), '\0', cap) != nullptr);
  if (ok)
    FUZZ_CHECK(std::isfinite(eq_out));
  else
    FUZZ_CHECK(untouched(eq_out));
  return 0;
}

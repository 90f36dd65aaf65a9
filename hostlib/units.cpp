// The units library: its open/closed state, conversions between unit texts
// of the vocabulary (units_table.h), the US customary equivalent of a unit,
// and the project's unit type.
//
// Every conversion is resolved once per (from, to) pair of texts and kept
// in a fixed-size cache keyed by the texts' bytes, so a repeated conversion
// parses nothing and allocates nothing. Refusals (unknown text, different
// dimensions) are cached too.
//
// Counters: units_opens and units_closes count the calls; conversions and
// conversions_while_closed count units_adjust calls (the conversions a
// caller brackets); conversion_cache_misses counts every resolution that
// had to parse, whatever asked for it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/qnunits.h"
#include "hostlib/internal.h"
#include "hostlib/units_table.h"

namespace qnhost::detail {

namespace {

enum class Outcome : std::uint8_t { Converts, UnknownFrom, UnknownTo, DimensionsDiffer };

// What a (from, to) pair resolves to: out = in * scale + shift.
struct Conversion {
  Outcome outcome = Outcome::UnknownFrom;
  double scale = 1.0;
  double shift = 0.0;
  const UsEquivalent* equivalent = nullptr;  // the target, for equivalent lookups
};

// The target of a resolution: a unit text, or the US customary equivalent
// of the source's dimension.
enum class Target : std::uint8_t { Text, UsEquivalent };

Conversion between(const ParsedUnits& from, const ParsedUnits& to) {
  if (!(from.dim == to.dim)) return {Outcome::DimensionsDiffer};
  const double scale = from.factor / to.factor;
  return {Outcome::Converts, scale, from.offset * scale - to.offset};
}

Conversion resolve_uncached(std::string_view from, std::string_view to, Target target) {
  const auto source = parse_units(from);
  if (!source) return {Outcome::UnknownFrom};
  if (target == Target::UsEquivalent) {
    const UsEquivalent* equivalent = us_equivalent_of(source->dim);
    if (equivalent == nullptr) return {Outcome::UnknownTo};
    const auto us = parse_units(equivalent->text);
    if (!us) return {Outcome::UnknownTo};
    Conversion conversion = between(*source, *us);
    conversion.equivalent = equivalent;
    return conversion;
  }
  const auto destination = parse_units(to);
  if (!destination) return {Outcome::UnknownTo};
  return between(*source, *destination);
}

// Open-addressing cache of resolutions, keyed by the two texts' bytes.
class ConversionCache {
 public:
  Conversion resolve(std::string_view from, std::string_view to, Target target) {
    if (from.size() > kMaxKeyText || to.size() > kMaxKeyText) return miss(from, to, target);
    const std::uint64_t hash = hash_of(from, to, target);
    Slot* home = &slots_[hash % kSlots];
    for (std::size_t probe = 0; probe < kMaxProbe; ++probe) {
      Slot& slot = slots_[(hash + probe) % kSlots];
      if (!slot.used) return store(slot, hash, from, to, target);
      if (slot.matches(hash, from, to, target)) return slot.conversion;
    }
    return store(*home, hash, from, to, target);  // the probe run is full: replace
  }

  void clear() {
    for (Slot& slot : slots_) slot.used = false;
  }

 private:
  static constexpr std::size_t kSlots = 256;
  static constexpr std::size_t kMaxProbe = 8;
  static constexpr std::size_t kMaxKeyText = QN_NAME_LEN - 1;

  struct Slot {
    bool used = false;
    Target target = Target::Text;
    std::uint64_t hash = 0;
    std::uint8_t from_length = 0;
    std::uint8_t to_length = 0;
    char from[kMaxKeyText] = {};
    char to[kMaxKeyText] = {};
    Conversion conversion;

    bool matches(std::uint64_t h, std::string_view f, std::string_view t, Target g) const {
      return hash == h && target == g && std::string_view(from, from_length) == f &&
             std::string_view(to, to_length) == t;
    }
  };

  static std::uint64_t hash_of(std::string_view from, std::string_view to, Target target) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    auto mix = [&hash](unsigned char byte) {
      hash ^= byte;
      hash *= 1099511628211ull;
    };
    for (char c : from) mix(static_cast<unsigned char>(c));
    mix(0xff);
    for (char c : to) mix(static_cast<unsigned char>(c));
    mix(static_cast<unsigned char>(target));
    // FNV's low bits depend only on the inputs' low bits: spread all of
    // them into the slot index.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
  }

  static Conversion miss(std::string_view from, std::string_view to, Target target) {
    ++mutable_counters().conversion_cache_misses;
    return resolve_uncached(from, to, target);
  }

  Conversion store(Slot& slot, std::uint64_t hash, std::string_view from, std::string_view to,
                   Target target) {
    slot.conversion = miss(from, to, target);
    slot.used = true;
    slot.target = target;
    slot.hash = hash;
    slot.from_length = static_cast<std::uint8_t>(from.size());
    slot.to_length = static_cast<std::uint8_t>(to.size());
    std::copy(from.begin(), from.end(), slot.from);
    std::copy(to.begin(), to.end(), slot.to);
    return slot.conversion;
  }

  std::array<Slot, kSlots> slots_;
};

struct UnitsLibrary {
  bool open = false;
  ConversionCache cache;
};

UnitsLibrary& library() {
  static UnitsLibrary instance;
  return instance;
}

// The converted value, or nothing when the conversion is refused or its
// result is not a finite number.
std::optional<double> apply(const Conversion& conversion, double value) {
  if (conversion.outcome != Outcome::Converts) return std::nullopt;
  const double result = value * conversion.scale + conversion.shift;
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

std::string_view text_of(const char* text) { return text ? std::string_view(text) : ""; }

void trace(const char* function, std::string_view a = {}, std::string_view b = {},
           bool two = false) {
  if (!tracing()) return;
  std::string entry(function);
  entry += '(';
  entry += a;
  if (two) {
    entry += ", ";
    entry += b;
  }
  entry += ')';
  trace_call(entry);
}

// Writes the reason for a refusal into the caller's message buffer
// (QN_NAME_LEN bytes, may be null).
void write_reason(char* message, Outcome outcome, const char* from, const char* to,
                  bool not_finite) {
  if (message == nullptr) return;
  const int width = static_cast<int>(QN_NAME_LEN) - 40;  // leaves room for the wording
  if (not_finite) {
    std::snprintf(message, QN_NAME_LEN, "converted value is not a finite number");
  } else if (outcome == Outcome::UnknownFrom) {
    std::snprintf(message, QN_NAME_LEN, "unknown units \"%.*s\"", width, from);
  } else if (outcome == Outcome::UnknownTo) {
    std::snprintf(message, QN_NAME_LEN, "unknown units \"%.*s\"", width, to);
  } else {
    std::snprintf(message, QN_NAME_LEN, "units \"%.*s\" and \"%.*s\" differ in dimension",
                  width / 2, from, width / 2, to);
  }
}

}  // namespace

bool convert_units(const std::string& from, const std::string& to, double& value) {
  const auto result = apply(library().cache.resolve(from, to, Target::Text), value);
  if (!result) return false;
  value = *result;
  return true;
}

void reset_units() {
  library().open = false;
  library().cache.clear();
}

}  // namespace qnhost::detail

using qnhost::detail::library;

int units_is_open() {
  qnhost::detail::trace("units_is_open");
  return library().open ? 1 : 0;
}

int units_open() {
  qnhost::detail::trace("units_open");
  ++qnhost::detail::mutable_counters().units_opens;
  library().open = true;
  return 1;
}

int units_close() {
  qnhost::detail::trace("units_close");
  ++qnhost::detail::mutable_counters().units_closes;
  const bool was_open = library().open;
  library().open = false;
  return was_open ? 1 : 0;
}

int units_get_unit_type() {
  qnhost::detail::trace("units_get_unit_type");
  return qnhost::unit_type();
}

int units_adjust(const char* from, const char* to, double* in, double* out, char* message,
                 const char* /*opt1*/, const char* /*opt2*/) {
  namespace d = qnhost::detail;
  d::trace("units_adjust", d::text_of(from), d::text_of(to), true);
  auto& counters = d::mutable_counters();
  ++counters.conversions;
  if (!library().open) ++counters.conversions_while_closed;
  if (from == nullptr || to == nullptr || in == nullptr || out == nullptr) {
    if (message != nullptr) std::snprintf(message, QN_NAME_LEN, "missing argument");
    return 0;
  }
  const d::Conversion conversion = library().cache.resolve(from, to, d::Target::Text);
  const auto result = d::apply(conversion, *in);
  if (!result) {
    d::write_reason(message, conversion.outcome, from, to,
                    conversion.outcome == d::Outcome::Converts);
    return 0;
  }
  *out = *result;
  if (message != nullptr) message[0] = '\0';
  return 1;
}

int units_get_eq_2(const char* units, char* eq, double* in, double* out, const char* /*opt1*/,
                   const char* /*opt2*/, std::size_t cap) {
  namespace d = qnhost::detail;
  d::trace("units_get_eq_2", d::text_of(units));
  if (eq != nullptr && cap > 0) eq[0] = '\0';
  if (units == nullptr || eq == nullptr || cap == 0) return 0;
  const d::Conversion conversion = library().cache.resolve(units, {}, d::Target::UsEquivalent);
  if (conversion.outcome != d::Outcome::Converts) return 0;
  if (in != nullptr && out != nullptr) {
    const auto result = d::apply(conversion, *in);
    if (!result) return 0;
    *out = *result;
  }
  const std::string_view text = conversion.equivalent->text;
  const std::size_t length = std::min(text.size(), cap - 1);
  std::memcpy(eq, text.data(), length);
  eq[length] = '\0';
  return 1;
}

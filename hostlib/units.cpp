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
#include <bit>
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

// The key of a resolution: the two texts' bytes packed eight to a word
// (zero-padded, the source's words first), their lengths and the target.
// Texts with the same bytes give the same key whether they come as an
// address or as a view.
constexpr std::size_t kMaxKeyText = QN_NAME_LEN - 1;
constexpr std::size_t kTextWords = (kMaxKeyText + 7) / 8;

struct Key {
  std::uint64_t hash = 0;
  std::uint32_t shape = 0;  // the source's length, the target text's, the target: a byte each
  std::size_t word_count = 0;
  std::uint64_t words[2 * kTextWords];
};

// The bytes at bytes as a number whose lowest byte is the first, on
// either byte order, so that the shifts below keep the bytes they mean.
template <typename Word>
std::uint64_t load(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof word == 8) word = __builtin_bswap64(word);
    if constexpr (sizeof word == 4) word = __builtin_bswap32(word);
    if constexpr (sizeof word == 2) word = __builtin_bswap16(word);
  }
  return word;
}

// The n bytes at text (0 < n < 8) in the low bytes of a word, read by two
// overlapping loads inside the text instead of byte by byte.
std::uint64_t short_word(const char* text, std::size_t n) {
  if (n >= 4) return load<std::uint32_t>(text) | load<std::uint32_t>(text + n - 4) << (8 * (n - 4));
  if (n >= 2) return load<std::uint16_t>(text) | load<std::uint16_t>(text + n - 2) << (8 * (n - 2));
  return static_cast<unsigned char>(text[0]);
}

// Packs text's bytes into whole words, the last one zero-padded.
template <typename Push>
[[gnu::always_inline]] inline void pack(std::string_view text, Push&& push) {
  const std::size_t n = text.size();
  const char* bytes = text.data();
  const std::size_t full = n / 8;
  for (std::size_t i = 0; i < full; ++i) push(load<std::uint64_t>(bytes + 8 * i));
  if (const std::size_t rest = n % 8; rest != 0) {
    // after a whole word, the last eight bytes shifted down; else two
    // overlapping loads
    push(full > 0 ? load<std::uint64_t>(bytes + n - 8) >> (8 * (8 - rest))
                  : short_word(bytes, rest));
  }
}

// The source's length, the target text's and the target, a byte each.
std::uint32_t shape_of(std::string_view from, std::string_view to, Target target) {
  return static_cast<std::uint32_t>(from.size() | to.size() << 8 |
                                    static_cast<std::size_t>(target) << 16);
}

// The key of (from, to, target); false when a text is longer than a key
// holds.
bool make_key(std::string_view from, std::string_view to, Target target, Key& key) {
  if (from.size() > kMaxKeyText || to.size() > kMaxKeyText) return false;
  // Each word is multiplied on its own; only a rotation and an xor chain
  // from one word to the next.
  std::uint64_t hash = 0x243f6a8885a308d3ull;
  std::size_t count = 0;
  auto push = [&](std::uint64_t word) {
    key.words[count++] = word;
    hash = std::rotl(hash, 29) ^ (word * 0x9e3779b97f4a7c15ull);
  };
  pack(from, push);
  pack(to, push);
  key.word_count = count;
  key.shape = shape_of(from, to, target);
  // the high bits of a product depend on all of its input: fold them into
  // the low bits the slot index takes
  hash = (hash ^ key.shape) * 0xff51afd7ed558ccdull;
  key.hash = hash ^ (hash >> 32);
  return true;
}

// Open-addressing cache of resolutions, keyed by the two texts' bytes. A
// slot keeps its conversion and the start of its key together, so a hit
// on short texts reads one cache line.
class ConversionCache {
 public:
  Conversion resolve(std::string_view from, std::string_view to, Target target) {
    // Callers pass the same few texts from the same places again and
    // again (a slot's units kept in the store, a units text of their
    // own): the slot that answered a pair from those places last is
    // checked first, by comparing both texts with the bytes it keeps.
    Recent* recent = nullptr;
    if constexpr (kBytesInOrder) {
      recent = &recent_[recent_place(from.data(), to.data())];
      if (recent->from == from.data() && recent->to == to.data() && recent->slot != nullptr &&
          recent->slot->holds(from, to, target))
        return recent->slot->conversion;
    }
    Key key;
    if (!make_key(from, to, target, key)) return miss(from, to, target);
    Slot* home = &slots_[key.hash % kSlots];
    Slot* answer = home;  // the probe run is full: replace
    for (std::size_t probe = 0; probe < kMaxProbe; ++probe) {
      Slot& slot = slots_[(key.hash + probe) % kSlots];
      if (!slot.used || slot.matches(key)) {
        answer = &slot;
        break;
      }
    }
    if (!answer->used || !answer->matches(key)) store(*answer, key, from, to, target);
    if (recent != nullptr) *recent = Recent{from.data(), to.data(), answer};
    return answer->conversion;
  }

  // The same for zero-terminated texts, which a pair asked again from the
  // same two places is compared with before either is measured.
  Conversion resolve(const char* from, const char* to, Target target) {
    if constexpr (kBytesInOrder) {
      const Recent& recent = recent_[recent_place(from, to)];
      if (recent.from == from && recent.to == to && recent.slot != nullptr &&
          recent.slot->holds_terminated(from, to, target))
        return recent.slot->conversion;
    }
    return resolve(std::string_view(from), std::string_view(to), target);
  }

  void clear() {
    for (Slot& slot : slots_) slot.used = false;
  }

 private:
  static constexpr std::size_t kSlots = 256;
  static constexpr std::size_t kMaxProbe = 8;

  struct Slot {
    std::uint64_t hash = 0;
    Conversion conversion;
    bool used = false;
    std::uint32_t shape = 0;
    bool plain = false;  // neither text holds a zero byte
    std::uint64_t words[2 * kTextWords] = {};

    bool matches(const Key& key) const {
      if (hash != key.hash || shape != key.shape) return false;
      for (std::size_t i = 0; i < key.word_count; ++i)
        if (words[i] != key.words[i]) return false;
      return true;
    }

    // Whether the slot holds this very pair, compared with the texts as
    // they are, without making their key: the words keep the source's
    // bytes in order, zero-padded to a whole word, then the target's
    // (where a word's lowest byte comes first in memory).
    bool holds(std::string_view from, std::string_view to, Target target) const {
      if (!used || from.size() > kMaxKeyText || to.size() > kMaxKeyText) return false;
      if (shape != shape_of(from, to, target)) return false;
      const char* bytes = reinterpret_cast<const char*>(words);
      const std::size_t to_at = (from.size() + 7) / 8 * 8;
      return (from.empty() || std::memcmp(bytes, from.data(), from.size()) == 0) &&
             (to.empty() || std::memcmp(bytes + to_at, to.data(), to.size()) == 0);
    }

    // The same for zero-terminated texts, without measuring them: a text is
    // the kept one when it holds its bytes and ends right after them
    // (strncmp stops at the text's end, so nothing past it is read; the
    // kept texts hold no zero byte, so a match reaches no further than the
    // text's end).
    bool holds_terminated(const char* from, const char* to, Target target) const {
      if (!used || !plain || shape >> 16 != static_cast<std::uint32_t>(target)) return false;
      const std::size_t from_size = shape & 0xFF;
      const std::size_t to_size = shape >> 8 & 0xFF;
      const char* bytes = reinterpret_cast<const char*>(words);
      const std::size_t to_at = (from_size + 7) / 8 * 8;
      return std::strncmp(bytes, from, from_size) == 0 && from[from_size] == '\0' &&
             std::strncmp(bytes + to_at, to, to_size) == 0 && to[to_size] == '\0';
    }
  };

  static constexpr bool kBytesInOrder = std::endian::native == std::endian::little;

  // The slot that answered a pair of texts from these two places last.
  struct Recent {
    const char* from = nullptr;
    const char* to = nullptr;
    const Slot* slot = nullptr;
  };
  static constexpr std::size_t kRecent = 64;
  static std::size_t recent_place(const char* from, const char* to) {
    const auto a = reinterpret_cast<std::uintptr_t>(from);
    const auto b = reinterpret_cast<std::uintptr_t>(to);
    const std::uint64_t h = (a ^ (b << 1) ^ (b >> 7)) * 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(h >> 58) % kRecent;
  }

  static Conversion miss(std::string_view from, std::string_view to, Target target) {
    ++mutable_counters().conversion_cache_misses;
    return resolve_uncached(from, to, target);
  }

  Conversion store(Slot& slot, const Key& key, std::string_view from, std::string_view to,
                   Target target) {
    slot.conversion = miss(from, to, target);
    slot.used = true;
    slot.hash = key.hash;
    slot.shape = key.shape;
    slot.plain =
        from.find('\0') == std::string_view::npos && to.find('\0') == std::string_view::npos;
    std::copy(key.words, key.words + key.word_count, slot.words);
    return slot.conversion;
  }

  std::array<Slot, kSlots> slots_;
  std::array<Recent, kRecent> recent_{};
};

struct UnitsLibrary {
  bool open = false;
  ConversionCache cache;
};

// Constant-initialised: reaching it needs no guard for first use.
constinit UnitsLibrary g_library;

UnitsLibrary& library() { return g_library; }

// The converted value, or nothing when the conversion is refused or its
// result is not a finite number.
std::optional<double> apply(const Conversion& conversion, double value) {
  if (conversion.outcome != Outcome::Converts) return std::nullopt;
  const double result = value * conversion.scale + conversion.shift;
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

std::string_view text_of(const char* text) { return text ? std::string_view(text) : ""; }

// Appends a call's entry to the trace.
[[gnu::noinline]] void trace_entry(const char* function, const char* a, const char* b, bool two) {
  std::string entry(function);
  entry += '(';
  entry += text_of(a);
  if (two) {
    entry += ", ";
    entry += text_of(b);
  }
  entry += ')';
  trace_call(entry);
}

// Traces a call when the trace is on; off, it is one test.
inline void trace(const char* function, const char* a = nullptr, const char* b = nullptr,
                  bool two = false) {
  if (tracing()) trace_entry(function, a, b, two);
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

bool convert_units(std::string_view from, std::string_view to, double& value) {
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
  d::trace("units_adjust", from, to, true);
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
  d::trace("units_get_eq_2", units);
  if (eq != nullptr && cap > 0) eq[0] = '\0';
  if (units == nullptr || eq == nullptr || cap == 0) return 0;
  const d::Conversion conversion = library().cache.resolve(units, "", d::Target::UsEquivalent);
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

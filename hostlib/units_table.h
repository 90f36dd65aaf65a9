// The units library's closed vocabulary and its parser (hostlib-internal).
//
// A unit text is either one of the whole texts the host writes as a unit of
// its own ("PCF", "CFH", "GPM", "CP", "MPA-S", ...) or tokens of the token
// table joined by "/" and "-": before the first "/" a "-" multiplies by the
// next token ("PA-S", "LB-FT"); the first "/" and every token after it
// divide, whether joined by "/" or by "-" ("W/M-K" is W/(M K),
// "BTU/H-FT-DEG F" is BTU/(H FT DEG F)). A text is trimmed, its
// inner runs of blanks are collapsed to one blank, and it is compared
// without regard to case. Nothing outside the two tables is understood: an
// unknown token makes the whole text unknown.
//
// Every entry carries its exact factor to SI base units (kg, m, s, K, mol)
// and its dimension. A temperature with a shifted zero ("DEG F", "DEG C")
// is an absolute temperature when it stands alone and a temperature
// difference inside a compound unit.
#ifndef STPROP_HOSTLIB_UNITS_TABLE_H
#define STPROP_HOSTLIB_UNITS_TABLE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qnhost::detail {

// Exponents of the base quantities.
struct Dimension {
  std::int8_t mass = 0;
  std::int8_t length = 0;
  std::int8_t time = 0;
  std::int8_t temperature = 0;
  std::int8_t amount = 0;

  bool operator==(const Dimension&) const = default;
};

// One unit: a value v in it is (v + offset) * factor in SI base units.
// offset is nonzero only for temperatures with a shifted zero.
struct UnitEntry {
  std::string_view text;  // normalised form: upper case, single inner blanks
  double factor;
  Dimension dim;
  double offset = 0.0;
};

// The tokens that compound texts are made of, and the texts that are only
// understood whole.
std::span<const UnitEntry> unit_tokens();
std::span<const UnitEntry> whole_unit_texts();

// The US customary unit that stands for a dimension (what units_get_eq_2
// answers). Of these only the molar flow's text has 'M' as its third
// character.
struct UsEquivalent {
  std::string_view kind;  // "mass flow", "molar flow", ...
  Dimension dim;
  std::string_view text;
};
std::span<const UsEquivalent> us_equivalents();
// The equivalent of dim, or null when the table has none.
const UsEquivalent* us_equivalent_of(const Dimension& dim);

// The longest unit text understood, after normalising.
inline constexpr std::size_t kMaxUnitText = 127;

// A unit text normalised into a fixed buffer: trimmed, runs of blanks
// (spaces and tabs) collapsed to one blank, upper case. valid() is false
// when the result would be longer than kMaxUnitText.
class NormalisedUnits {
 public:
  explicit NormalisedUnits(std::string_view text);
  bool valid() const { return valid_; }
  std::string_view view() const { return {buffer_, length_}; }

 private:
  char buffer_[kMaxUnitText + 1] = {};
  std::size_t length_ = 0;
  bool valid_ = true;
};

// A unit text resolved to one factor and one dimension. offset is the
// shifted zero of a lone temperature ("DEG F" alone), else 0.
struct ParsedUnits {
  double factor = 1.0;
  double offset = 0.0;
  Dimension dim;
};

// Resolves a unit text; nothing when it is empty, too long, malformed
// ("LB//H", "/H") or holds a token outside the vocabulary. Allocates
// nothing.
std::optional<ParsedUnits> parse_units(std::string_view text);

}  // namespace qnhost::detail

#endif

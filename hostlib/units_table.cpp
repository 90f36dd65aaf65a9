// The units library's vocabulary: every token and whole text with its exact
// SI factor (International Table Btu and calorie, international foot and
// pound, US gallon, conventional millimetre and inch of mercury), and the
// parser that combines tokens into one factor and dimension.
#include "hostlib/units_table.h"

#include <array>
#include <cctype>

namespace qnhost::detail {

namespace {

constexpr Dimension dim(int mass, int length, int time, int temperature = 0, int amount = 0) {
  return Dimension{static_cast<std::int8_t>(mass), static_cast<std::int8_t>(length),
                   static_cast<std::int8_t>(time), static_cast<std::int8_t>(temperature),
                   static_cast<std::int8_t>(amount)};
}

// Dimensions of the table.
constexpr Dimension kMass = dim(1, 0, 0);
constexpr Dimension kAmount = dim(0, 0, 0, 0, 1);
constexpr Dimension kTime = dim(0, 0, 1);
constexpr Dimension kLength = dim(0, 1, 0);
constexpr Dimension kArea = dim(0, 2, 0);
constexpr Dimension kVolume = dim(0, 3, 0);
constexpr Dimension kTemperature = dim(0, 0, 0, 1);
constexpr Dimension kPressure = dim(1, -1, -2);
constexpr Dimension kEnergy = dim(1, 2, -2);
constexpr Dimension kPower = dim(1, 2, -3);
constexpr Dimension kForce = dim(1, 1, -2);
constexpr Dimension kViscosity = dim(1, -1, -1);
constexpr Dimension kDensity = dim(1, -3, 0);
constexpr Dimension kVolumeFlow = dim(0, 3, -1);

// Defining values, in SI base units.
constexpr double kPound = 0.45359237;         // kg
constexpr double kFoot = 0.3048;              // m
constexpr double kInch = 0.0254;              // m
constexpr double kUsGallon = 3.785411784e-3;  // m3 (231 cubic inches)
constexpr double kBarrel = 42.0 * kUsGallon;  // m3 (42 US gallons)
constexpr double kGravity = 9.80665;          // m/s2, standard gravity
constexpr double kPoundForce = kPound * kGravity;
constexpr double kPsi = kPoundForce / (kInch * kInch);
constexpr double kMillimetreHg = 133.322387415;  // Pa, conventional
constexpr double kInchHg = kMillimetreHg * 25.4;
constexpr double kBtu = 1055.05585262;  // J, International Table
constexpr double kCalorie = 4.1868;     // J, International Table
constexpr double kRankine = 5.0 / 9.0;  // K
constexpr double kMinute = 60.0;
constexpr double kHour = 3600.0;
constexpr double kDay = 86400.0;

constexpr UnitEntry kTokens[] = {
    // mass
    {"LB", kPound, kMass},
    {"KG", 1.0, kMass},
    {"G", 1e-3, kMass},
    {"MG", 1e-6, kMass},
    {"T", 1e3, kMass},
    {"TONNE", 1e3, kMass},
    // amount of substance
    {"LBMOL", kPound * 1e3, kAmount},
    {"KGMOL", 1e3, kAmount},
    {"KMOL", 1e3, kAmount},
    {"MOL", 1.0, kAmount},
    {"GMOL", 1.0, kAmount},
    // time
    {"S", 1.0, kTime},
    {"SEC", 1.0, kTime},
    {"MIN", kMinute, kTime},
    {"H", kHour, kTime},
    {"HR", kHour, kTime},
    {"D", kDay, kTime},
    {"DAY", kDay, kTime},
    // length
    {"FT", kFoot, kLength},
    {"IN", kInch, kLength},
    {"M", 1.0, kLength},
    {"CM", 1e-2, kLength},
    {"MM", 1e-3, kLength},
    {"KM", 1e3, kLength},
    // area
    {"FT2", kFoot* kFoot, kArea},
    {"IN2", kInch* kInch, kArea},
    {"M2", 1.0, kArea},
    {"CM2", 1e-4, kArea},
    {"MM2", 1e-6, kArea},
    // volume
    {"FT3", kFoot* kFoot* kFoot, kVolume},
    {"IN3", kInch* kInch* kInch, kVolume},
    {"M3", 1.0, kVolume},
    {"CM3", 1e-6, kVolume},
    {"CC", 1e-6, kVolume},
    {"L", 1e-3, kVolume},
    {"ML", 1e-6, kVolume},
    {"GAL", kUsGallon, kVolume},
    {"BBL", kBarrel, kVolume},
    // temperature (absolute alone, a difference inside a compound unit)
    {"DEG F", kRankine, kTemperature, 459.67},
    {"DEG R", kRankine, kTemperature},
    {"DEG C", 1.0, kTemperature, 273.15},
    {"DEG K", 1.0, kTemperature},
    {"K", 1.0, kTemperature},
    // pressure (absolute only: gauge pressures are not in the vocabulary)
    {"PSI", kPsi, kPressure},
    {"PSIA", kPsi, kPressure},
    {"ATM", 101325.0, kPressure},
    {"BAR", 1e5, kPressure},
    {"MBAR", 1e2, kPressure},
    {"PA", 1.0, kPressure},
    {"KPA", 1e3, kPressure},
    {"MPA", 1e6, kPressure},
    {"MM HG", kMillimetreHg, kPressure},
    {"MMHG", kMillimetreHg, kPressure},
    {"IN HG", kInchHg, kPressure},
    // energy
    {"BTU", kBtu, kEnergy},
    {"MMBTU", kBtu * 1e6, kEnergy},
    {"CAL", kCalorie, kEnergy},
    {"KCAL", kCalorie * 1e3, kEnergy},
    {"J", 1.0, kEnergy},
    {"KJ", 1e3, kEnergy},
    {"MJ", 1e6, kEnergy},
    {"GJ", 1e9, kEnergy},
    {"KWH", 3.6e6, kEnergy},
    // power
    {"W", 1.0, kPower},
    {"KW", 1e3, kPower},
    // force ("MN" is the millinewton of surface tensions)
    {"N", 1.0, kForce},
    {"KN", 1e3, kForce},
    {"MN", 1e-3, kForce},
    {"DYNE", 1e-5, kForce},
    {"DYNES", 1e-5, kForce},
    {"LBF", kPoundForce, kForce},
    {"KGF", kGravity, kForce},
    // dynamic viscosity
    {"POISE", 0.1, kViscosity},
    {"CPOISE", 1e-3, kViscosity},
};

// Texts understood only as a whole. "MPA-S" is the millipascal-second of
// viscosities, not a megapascal times a second.
constexpr UnitEntry kWholeTexts[] = {
    {"PCF", kPound / (kFoot * kFoot * kFoot), kDensity},
    {"CFH", kFoot* kFoot* kFoot / kHour, kVolumeFlow},
    {"CFM", kFoot* kFoot* kFoot / kMinute, kVolumeFlow},
    {"CFS", kFoot* kFoot* kFoot, kVolumeFlow},
    {"GPM", kUsGallon / kMinute, kVolumeFlow},
    {"GPH", kUsGallon / kHour, kVolumeFlow},
    {"BPD", kBarrel / kDay, kVolumeFlow},
    {"CP", 1e-3, kViscosity},
    {"MPA-S", 1e-3, kViscosity},
};

constexpr UsEquivalent kEquivalents[] = {
    {"mass flow", dim(1, 0, -1), "LB/H"},
    {"molar flow", dim(0, 0, -1, 0, 1), "LBMOL/H"},
    {"mass density", kDensity, "PCF"},
    {"volumetric flow", kVolumeFlow, "CFH"},
    {"mass", kMass, "LB"},
    {"length", kLength, "FT"},
    {"area", kArea, "FT2"},
    {"volume", kVolume, "FT3"},
    {"time", kTime, "H"},
    {"temperature", kTemperature, "DEG F"},
    {"pressure", kPressure, "PSI"},
    {"energy", kEnergy, "BTU"},
    {"power", kPower, "BTU/H"},
    {"force", kForce, "LBF"},
    {"specific heat capacity", dim(0, 2, -2, -1), "BTU/LB/DEG F"},
    {"molar heat capacity", dim(1, 2, -2, -1, -1), "BTU/LBMOL/DEG F"},
    {"specific energy", dim(0, 2, -2), "BTU/LB"},
    {"molar energy", dim(1, 2, -2, 0, -1), "BTU/LBMOL"},
    {"molar mass", dim(1, 0, 0, 0, -1), "LB/LBMOL"},
    {"dynamic viscosity", kViscosity, "CPOISE"},
    {"thermal conductivity", dim(1, 1, -3, -1), "BTU/H/FT/DEG F"},
    {"heat transfer coefficient", dim(1, 0, -3, -1), "BTU/H/FT2/DEG F"},
    {"heat flux", dim(1, 0, -3), "BTU/H/FT2"},
    {"surface tension", dim(1, 0, -2), "DYNES/CM"},
    {"velocity", dim(0, 1, -1), "FT/S"},
    {"specific volume", dim(-1, 3, 0), "FT3/LB"},
    {"molar volume", dim(0, 3, 0, 0, -1), "FT3/LBMOL"},
};

const UnitEntry* find_entry(std::span<const UnitEntry> table, std::string_view text) {
  for (const UnitEntry& entry : table)
    if (entry.text == text) return &entry;
  return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Multiplies or divides units by token; false when an exponent would leave
// the range a dimension holds.
bool combine(ParsedUnits& units, const UnitEntry& token, bool divide) {
  constexpr int kMaxExponent = 100;
  const int sign = divide ? -1 : 1;
  units.factor = divide ? units.factor / token.factor : units.factor * token.factor;
  bool in_range = true;
  auto add = [sign, &in_range](std::int8_t& total, std::int8_t part) {
    const int sum = total + sign * part;
    if (sum > kMaxExponent || sum < -kMaxExponent) in_range = false;
    total = static_cast<std::int8_t>(sum);
  };
  add(units.dim.mass, token.dim.mass);
  add(units.dim.length, token.dim.length);
  add(units.dim.time, token.dim.time);
  add(units.dim.temperature, token.dim.temperature);
  add(units.dim.amount, token.dim.amount);
  return in_range;
}

}  // namespace

std::span<const UnitEntry> unit_tokens() { return kTokens; }
std::span<const UnitEntry> whole_unit_texts() { return kWholeTexts; }
std::span<const UsEquivalent> us_equivalents() { return kEquivalents; }

const UsEquivalent* us_equivalent_of(const Dimension& d) {
  for (const UsEquivalent& equivalent : kEquivalents)
    if (equivalent.dim == d) return &equivalent;
  return nullptr;
}

NormalisedUnits::NormalisedUnits(std::string_view text) {
  bool pending_blank = false;
  for (char c : text) {
    if (is_blank(c)) {
      pending_blank = length_ > 0;
      continue;
    }
    const std::size_t needed = pending_blank ? 2 : 1;
    if (length_ + needed > kMaxUnitText) {
      valid_ = false;
      length_ = 0;
      return;
    }
    if (pending_blank) buffer_[length_++] = ' ';
    pending_blank = false;
    buffer_[length_++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  buffer_[length_] = '\0';
}

std::optional<ParsedUnits> parse_units(std::string_view text) {
  const NormalisedUnits normalised(text);
  if (!normalised.valid()) return std::nullopt;
  std::string_view rest = normalised.view();
  if (rest.empty()) return std::nullopt;
  if (const UnitEntry* whole = find_entry(kWholeTexts, rest))
    return ParsedUnits{whole->factor, whole->offset, whole->dim};

  ParsedUnits units;
  const UnitEntry* only = nullptr;
  int count = 0;
  bool divide = false;
  while (true) {
    const std::size_t separator = rest.find_first_of("/-");
    const std::string_view piece = trimmed(rest.substr(0, separator));
    const UnitEntry* token = piece.empty() ? nullptr : find_entry(kTokens, piece);
    if (token == nullptr) return std::nullopt;
    if (!combine(units, *token, divide)) return std::nullopt;
    only = token;
    ++count;
    if (separator == std::string_view::npos) break;
    // Every token after the first "/" is in the denominator: "W/M-K" is
    // W/(M K), while "MPA-S" and "LB-MOL/H" multiply before the slash.
    divide = divide || rest[separator] == '/';
    rest.remove_prefix(separator + 1);
  }
  // A temperature standing alone is absolute; in a compound it is a
  // difference, whose zero does not matter.
  if (count == 1) units.offset = only->offset;
  return units;
}

}  // namespace qnhost::detail

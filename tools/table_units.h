// Unit texts as engineers write them in a stream table, read into the units
// library's own texts, and the quantity each slot of a stream holds.
#ifndef STPROP_TOOLS_TABLE_UNITS_H
#define STPROP_TOOLS_TABLE_UNITS_H

#include <optional>
#include <string>

namespace stprop_tool {

// What a slot holds: a text, a plain number (a fraction, a ratio), or a
// quantity with a dimension.
enum class Quantity {
  Text,
  Fraction,
  Ratio,
  MassFlow,
  MolarFlow,
  VolumeFlow,
  Density,
  Temperature,
  Pressure,
  SpecificHeat,
  MolarHeat,
  Viscosity,
  Conductivity,
  SurfaceTension,
  MolarMass,
  Power,
};

struct QuantityInfo {
  const char* name;      // "mass flow"
  const char* probe;     // a unit text of the quantity; "" for texts and plain numbers
  const char* accepted;  // the spellings shown when a unit is refused
};
const QuantityInfo& quantity_info(Quantity q);

// A unit text read as the units library writes it. A gauge pressure is
// given as the absolute unit and the standard atmosphere in it (offset, to
// be added to the value); a percentage as scale 0.01.
struct UnitReading {
  std::string units;  // the units library's text; "" for a plain number
  double offset = 0.0;
  double scale = 1.0;
  bool gauge = false;
  bool percent = false;
};

// Reads text for a slot holding q: the units library's own texts, and the
// common spellings ("degC", "°C", "C", "kg/m^3", "m³/s", "Pa.s", "W/(m K)",
// "kJ/kg.K", "bar(a)", "barg"). Gives nothing and sets why (what was
// wrong and what would be accepted) when the text is not a unit of q.
std::optional<UnitReading> read_units(const std::string& text, Quantity q, std::string& why);

// The units library's spelling of text, or "" when it has none: only the
// spelling rules, no check of the quantity.
std::string library_spelling(const std::string& text);

// True when the units library knows text and converts it to probe.
bool converts_to(const std::string& text, const char* probe);

// value from units `from` into units `to`, or nothing.
std::optional<double> convert(double value, const std::string& from, const std::string& to);

}  // namespace stprop_tool

#endif

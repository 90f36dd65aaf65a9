// Display unit systems: the one consistent set of units in which the
// table, the CSV, the results file and the HTML report show every value.
// Values are converted by the units library from what is stored; the store
// itself never changes. Also: choosing the streams an output shows.
#ifndef STPROP_TOOLS_DISPLAY_UNITS_H
#define STPROP_TOOLS_DISPLAY_UNITS_H

#include <optional>
#include <string>
#include <vector>

#include "tools/results.h"

namespace stprop_tool {

enum class UnitSystem { AsStored, Us, Si, Metric };

// "us", "si", "metric", "as-stored"; nothing for any other text.
std::optional<UnitSystem> unit_system_by_name(const std::string& name);
const char* unit_system_name(UnitSystem system);
std::vector<std::string> unit_system_names();

// One row of a unit system: the kind of quantity (as the units library names
// the dimension) and the units a system shows it in.
struct DisplayRule {
  const char* kind;  // "mass flow", "mass density", "temperature", ...
  const char* us;
  const char* si;
  const char* metric;
};
// Every rule, in the order the README lists them.
const std::vector<DisplayRule>& display_rules();

// The units a value stored in `stored_units` is shown in under system: the
// system's units for its dimension, or the stored units themselves when the
// system is as-stored, the value has no units, or the system has no rule for
// its dimension.
std::string display_units_for(const std::string& stored_units, UnitSystem system);

// The results with every number converted into system's units (through the
// units library). A value whose units cannot be converted keeps its stored
// value and units and gains a note in its detail.
RunResults in_units(const RunResults& results, UnitSystem system);
void convert_in_place(RunResults& results, UnitSystem system);

// The results with only the streams whose names match pattern (a shell
// glob: *, ?, [...]); every stream when pattern is empty. Findings about
// streams left out are left out too; findings about the file stay.
RunResults select_streams(const RunResults& results, const std::string& pattern);

// A name for each value of a stream that tells it from the others, in the
// order of its values: "temperature", "liquid mass flow", "component 2"
// (the stream's second component, whatever its name).
std::vector<std::string> value_keys(const StreamResult& stream);

// The number as the text outputs write it: up to 10 significant digits, no
// thousands separators, "." as the decimal point, whatever the locale.
std::string format_value(double v);
// The number as the terminal table and the findings show it: up to 6
// significant digits (printf's "%.6g"), whatever the locale.
std::string short_number(double v);

}  // namespace stprop_tool

#endif

// The options of `complete` that choose how the results are shown and
// written: the unit system, the project's unit type for the run, the CSV
// layout, the results file, the HTML report, the streams shown, and when
// the terminal table is printed.
#ifndef STPROP_TOOLS_RESULT_OUTPUTS_H
#define STPROP_TOOLS_RESULT_OUTPUTS_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "tools/csv_out.h"
#include "tools/display_units.h"
#include "tools/results.h"

namespace stprop_tool {

struct ResultOutputOptions {
  std::string units;          // "" = the project's own (us or metric)
  std::string project_units;  // "" = as the report says
  std::string csv_layout = "tidy";
  std::string json;
  std::string html;
  std::string streams;  // a glob over stream names; "" = every stream
  bool table = false;   // print the table however many streams
};

// Adds --units, --project-units, --csv-layout, --json, --html, --streams and
// --table to the complete command.
void add_result_output_options(CLI::App& complete, ResultOutputOptions& options);

// The unit type --project-units sets (0 US customary, 1 metric), or nothing.
std::optional<int> project_unit_type(const ResultOutputOptions& options);

// The unit system the results are shown in: --units, else the one the
// project's unit type names (metric for 1, US for any other).
UnitSystem shown_units(const ResultOutputOptions& options, int unit_type);

// Above this many material streams the terminal shows the summary and the
// findings but not the table, unless --table.
inline constexpr std::size_t kTerminalTableLimit = 1000;
bool print_whole_table(const ResultOutputOptions& options, std::size_t material_streams);

// The results of the outputs, from the results in their stored units, in
// the shown units. The outputs' texts are made from them afterwards, and
// need nothing else (no host call): html_text(), and write_results_json()
// and write_csv(), which make the largest into their outputs as they go.
struct ResultTexts {
  RunResults shown;         // every stream, in the shown units
  std::string unit_system;  // the name of the shown units' system
  // The streams --streams selects, in the shown units.
  const RunResults& selected() const { return pattern_ ? *subset_ : shown; }

 private:
  friend ResultTexts render_results(RunResults, const ResultOutputOptions&);
  bool pattern_ = false;
  std::optional<RunResults> subset_;  // only with a pattern: no copy of a large run otherwise
};
// Takes the results over (a large run is not copied).
ResultTexts render_results(RunResults results, const ResultOutputOptions& options);
// The HTML report of every stream, with the table of the selected ones.
std::string html_text(const ResultTexts& texts, const ResultOutputOptions& options);
// The CSV of the selected streams in the --csv-layout, handed to write as it
// is made (the wide layout, a column per stream, whole).
void write_csv(const ResultTexts& texts, const ResultOutputOptions& options,
               const std::function<void(std::string_view)>& write);

// "Values shown in SI units (...)": the line the terminal prints, naming
// the unit system and, when --project-units set it, the unit type.
std::string units_line(const ResultOutputOptions& options, const RunResults& results);

}  // namespace stprop_tool

#endif

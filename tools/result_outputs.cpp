/*
 * Registers the options that shape how a run's results are shown, and turns the finished results
 * into CSV, HTML and the line that names their units. render_results comes first: it converts the
 * values once and applies the stream pattern, and write_csv and html_text work from the
 * ResultTexts it returns. shown_units alone picks the unit system, so units_line agrees with the
 * converted values as long as both get the same options and unit type.
 */
#include "tools/result_outputs.h"

#include <utility>

#include "tools/html_report.h"
#include "tools/results_json.h"

namespace stprop_tool {

void add_result_output_options(CLI::App& complete, ResultOutputOptions& o) {
  complete
      .add_option("--units", o.units,
                  "Show every value in one unit system: us, si, metric or as-stored (default: the "
                  "project's, us or metric)")
      ->check(CLI::IsMember(unit_system_names()));
  complete
      .add_option("--project-units", o.project_units,
                  "Run with the project's unit type set to us (0) or metric (1): the units the "
                  "module writes")
      ->check(CLI::IsMember({"us", "metric"}));
  complete
      .add_option("--csv-layout", o.csv_layout,
                  "tidy (default: a row per stream and quantity) or wide (a column per stream)")
      ->check(CLI::IsMember({"tidy", "wide"}));
  complete.add_option("--json", o.json, "Also write the results file (JSON) to FILE");
  complete.add_option("--html", o.html, "Also write the HTML report to FILE");
  complete.add_option("--streams", o.streams,
                      "Show only the streams whose names match PATTERN (a glob: * ? [...]) in the "
                      "table, the CSV and the HTML report's table");
  complete.add_flag("--table", o.table, "Print the stream table even for more than 1000 streams");
}

// Empty when --project-units was not given, which keeps "not set" apart from us, whose number is
// 0.
std::optional<int> project_unit_type(const ResultOutputOptions& o) {
  if (o.project_units == "us") return 0;
  if (o.project_units == "metric") return 1;
  return std::nullopt;
}

// A system named by --units wins; otherwise unit type 1 gives metric and any other number gives
// us.
UnitSystem shown_units(const ResultOutputOptions& o, int unit_type) {
  if (auto named = unit_system_by_name(o.units)) return *named;
  return unit_type == 1 ? UnitSystem::Metric : UnitSystem::Us;
}

// A stream pattern lifts the limit however many streams it matches, and a count equal to the limit
// still prints.
bool print_whole_table(const ResultOutputOptions& o, std::size_t material_streams) {
  return o.table || !o.streams.empty() || material_streams <= kTerminalTableLimit;
}

ResultTexts render_results(RunResults results, const ResultOutputOptions& o) {
  ResultTexts t;
  const UnitSystem system = shown_units(o, results.unit_type);
  t.shown = std::move(results);
  convert_in_place(t.shown, system);
  if (!o.streams.empty()) {
    // Set even if the pattern matches no stream, so that an empty subset can be told from no
    // pattern at all.
    t.pattern_ = true;
    t.subset_ = select_streams(t.shown, o.streams);
  }
  t.unit_system = unit_system_name(system);
  return t;
}

std::string html_text(const ResultTexts& texts, const ResultOutputOptions& o) {
  HtmlOptions h;
  h.unit_system = texts.unit_system;
  h.streams_pattern = o.streams;
  return html_report(texts.shown, texts.selected(), h);
}

void write_csv(const ResultTexts& texts, const ResultOutputOptions& o,
               const std::function<void(std::string_view)>& write) {
  // The wide layout is built whole and written in one call; any other value, an empty one
  // included, gives tidy, which is handed the writer itself.
  if (o.csv_layout == "wide")
    write(wide_csv(texts.selected()));
  else
    write_tidy_csv(texts.selected(), write);
}

std::string units_line(const ResultOutputOptions& o, const RunResults& results) {
  const UnitSystem system = shown_units(o, results.unit_type);
  std::string line = std::string("Values shown in ") + unit_system_name(system) + " units";
  if (o.units.empty()) line += " (the project's; --units chooses)";
  line += "; project unit type " + std::string(unit_type_name(results.unit_type)) + " (" +
          std::to_string(results.unit_type) + ")";
  if (!o.project_units.empty()) line += ", set for this run by --project-units";
  return line;
}

}  // namespace stprop_tool

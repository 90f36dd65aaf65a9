// Import of a stream table (CSV) into a report: a row per slot or a row per
// stream, the names engineers use (built-in aliases and a mapping file),
// units as they are written, a component-flow table and energy streams.
// Every misreading is refused naming the table's line and column and what
// would be accepted.
#ifndef STPROP_TOOLS_IMPORT_TABLE_H
#define STPROP_TOOLS_IMPORT_TABLE_H

#include <string>
#include <vector>

namespace stprop_tool {

// One CSV field with the text line it starts on (lines are counted in the
// text: blank lines and the line breaks inside quoted fields count) and its
// column (1 = first).
struct CsvCell {
  std::string text;
  int line = 0;
  int column = 0;
};

// Parses CSV text into rows of fields (quoted fields, doubled quotes, CRLF
// or LF); rows with no text at all are left out. Throws InputError naming
// source and line on a malformed quote.
std::vector<std::vector<CsvCell>> parse_csv_cells(const std::string& text,
                                                  const std::string& source);
std::vector<std::vector<std::string>> parse_csv(const std::string& text, const std::string& source);

// Slots: a row per slot, a column per stream. Streams: a row per stream, a
// column per quantity. Tidy: a row per stream and quantity (the tool's own
// results CSV).
enum class TableLayout { Auto, Slots, Streams, Tidy };

struct ImportOptions {
  std::string source;  // --source: a kind name or a source-type text
  std::string project_name;
  TableLayout layout = TableLayout::Auto;
  std::string map_file, map_text;  // map_file empty: no mapping file
  std::string components_file, components_text;
};

struct ImportSummary {
  std::string layout;       // "slots", "streams" or "tidy"
  std::string kind;         // the simulator kind that completes the report
  std::string source_type;  // the text stored as the report's source type
  std::vector<std::string> material, energy;
  std::vector<std::string> notes;  // what was converted, derived or left out
};

// Builds the store from a stream table: one simulator-case object (705)
// and one project stream (3005) per stream, the sizer options holding the
// source type, component-flow objects from the component table. Throws
// InputError; the store is then not to be used.
ImportSummary import_table(const std::string& csv_text, const std::string& table_file,
                           const ImportOptions& options);

}  // namespace stprop_tool

#endif

// The completed-stream table: one column per material stream, one row per
// value of the results model (state, phase mass flows, densities,
// volumetric flows, the seven properties, the four main components), each
// cell marked with where its value came from; a legend explains the marks.
#ifndef STPROP_TOOLS_TABLE_H
#define STPROP_TOOLS_TABLE_H

#include <ostream>
#include <string>
#include <vector>

#include "tools/results.h"

namespace stprop_tool {

struct TableColumn {
  std::string stream;
  std::vector<std::string> cells;  // one per row, "" when absent
};

struct StreamTable {
  std::vector<std::string> rows;
  std::vector<TableColumn> columns;
};

// The mark a cell carries for its source ("" for the report's own value).
const char* source_mark(Source source);
// One cell: the value and units as stored, then the mark; "" when absent.
std::string table_cell(const ResultValue& value);

// Builds the table for the material streams of a run.
StreamTable build_table(const RunResults& results);

// Text form, blocks of at most `width` stream columns.
void print_table(std::ostream& out, const StreamTable& table, std::size_t width = 4);
// The legend printed under the table: one line per mark.
void print_legend(std::ostream& out);

}  // namespace stprop_tool

#endif

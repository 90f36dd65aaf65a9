// The completed-stream table: one column per stream; rows for the phase
// mass flows, densities, volumetric flows, the seven properties (each marked
// as the simulator's, kept, or estimated) and the four main components.
#ifndef STPROP_TOOLS_TABLE_H
#define STPROP_TOOLS_TABLE_H

#include <ostream>
#include <string>
#include <vector>

#include "hostlib/qnstore.h"

namespace stprop_tool {

struct TableColumn {
  std::string stream;
  std::vector<std::string> cells;  // one per row, "" when absent
};

struct StreamTable {
  std::vector<std::string> rows;
  std::vector<TableColumn> columns;
};

// Builds the table for the material streams named (their simulator-case
// objects live in sim_file, their project streams in project_file).
StreamTable build_table(const std::string& project_file, const std::string& sim_file,
                        const std::vector<qnhost::ObjectRef>& sim_objects);

// Text form, blocks of at most `width` stream columns.
void print_table(std::ostream& out, const StreamTable& table, std::size_t width = 4);
// CSV form: a header row "slot,<stream>...", then one row per table row.
std::string table_csv(const StreamTable& table);

}  // namespace stprop_tool

#endif

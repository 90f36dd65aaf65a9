// Import of a simulator's stream table (CSV) into a report.
#ifndef STPROP_TOOLS_IMPORT_TABLE_H
#define STPROP_TOOLS_IMPORT_TABLE_H

#include <string>
#include <vector>

namespace stprop_tool {

// Parses CSV text into rows of fields (quoted fields, doubled quotes,
// CRLF or LF). Throws InputError naming source and line on a malformed
// quote.
std::vector<std::vector<std::string>> parse_csv(const std::string& text, const std::string& source);

// Builds the store from a stream table: a header row "slot,units,<stream>...",
// then one row per slot; a cell that reads as a number becomes a number with
// the row's units, any other non-empty cell a text, an empty cell no slot.
// Each stream column becomes a simulator-case object (705) with those slots
// and a project stream (3005) of the same name; the sizer options hold
// source_type. Throws InputError.
void import_table(const std::string& csv_text, const std::string& source,
                  const std::string& source_type, const std::string& project_name);

}  // namespace stprop_tool

#endif

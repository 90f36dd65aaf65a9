// Reading reports (the store's JSON form) for the host tool: a report is
// checked whole before any export runs. Outputs go through tools/output.h.
#ifndef STPROP_TOOLS_REPORT_H
#define STPROP_TOOLS_REPORT_H

#include <optional>
#include <string>

#include "hostlib/qnstore.h"
#include "tools/errors.h"
#include "tools/output.h"

namespace stprop_tool {

// Loads the report at path ("-" = standard input) into the store and checks
// it: it must hold a project with a simulator case, and (with check_units)
// every unit text must be one the units library knows. Throws InputError.
// Without check_units the caller reports unknown units itself.
qnhost::ProjectInfo load_report(const std::string& path, bool check_units = true);

// The store as a report (everything but the property library's data file)
// streamed into out as the store is saved, so that the text is never whole
// in memory. A write error is out's, reported by its OutputSet's commit().
void write_report(Output& out);

// Throws InputError unless units is a units text of the same quantity as
// `reference` (a units text, e.g. "LB/H"); `what` names the option or
// argument and `quantity` the quantity ("a mass flow") in the message.
void check_units_fit(const std::string& what, const std::string& units,
                     const std::string& reference, const std::string& quantity);

// The whole file ("-" = standard input). Throws InputError.
std::string read_file(const std::string& path);

// How a path is named in messages: "-" is standard input.
std::string input_name(const std::string& path);

}  // namespace stprop_tool

#endif

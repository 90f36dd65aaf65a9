// Reading and writing reports (the store's JSON form) for the host tool:
// a report is checked whole before any export runs, and an output file is
// written whole or not at all.
#ifndef STPROP_TOOLS_REPORT_H
#define STPROP_TOOLS_REPORT_H

#include <optional>
#include <stdexcept>
#include <string>

#include "hostlib/qnstore.h"

namespace stprop_tool {

// A problem with an input: the message names the file, object and slot.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A job that could not be done (an output that could not be written, ...).
struct JobError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Loads the report at path into the store and checks it: it must hold a
// project with a simulator case, and every unit text must be one the units
// library knows. Throws InputError.
qnhost::ProjectInfo load_report(const std::string& path);

// The store as a report: everything but the property library's data file.
std::string report_text();

// Writes text to path through a temporary file beside it and a rename.
// Throws JobError.
void write_whole_file(const std::string& path, const std::string& text);

// Throws InputError unless output may be written for input (never the input
// itself unless in_place).
void check_output_path(const std::string& input, const std::string& output, bool in_place);

std::string read_file(const std::string& path);  // throws InputError

}  // namespace stprop_tool

#endif

// The results as CSV a spreadsheet or a data-frame reader loads as numbers:
// every value cell is a plain number or empty, its units and its source in
// cells of their own.
#ifndef STPROP_TOOLS_CSV_OUT_H
#define STPROP_TOOLS_CSV_OUT_H

#include <functional>
#include <string>
#include <string_view>

#include "tools/results.h"

namespace stprop_tool {

enum class CsvLayout { Tidy, Wide };

// Tidy: a header "stream,kind,quantity,phase,component,value,units,source,
// detail", then one row per stream and quantity, in the results' order (a
// component's flow names the component; a stream with no values, such as an
// energy stream, takes one row that says so).
std::string tidy_csv(const RunResults& results);
// The same, handed to write in blocks of about 1 MiB as it is made.
void write_tidy_csv(const RunResults& results, const std::function<void(std::string_view)>& write);

// Wide: a row per quantity, phase and units, a column per stream with a
// "<stream> source" column beside it: "quantity,phase,units,A,A source,...".
// A quantity whose units differ between streams (as stored) takes one row
// per units. A component row's source cell names the component too:
// "WATER (derived)".
std::string wide_csv(const RunResults& results);

// One CSV field: quoted when it holds a comma, quote or line break; a text
// a spreadsheet would take for a formula (=, +, -, @ first) is prefixed with
// a quote mark so that it stays text.
std::string csv_text_field(const std::string& text);

}  // namespace stprop_tool

#endif

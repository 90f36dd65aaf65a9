// The results file: per stream its quantities (value, units, source), its
// findings, and the run's summary. Its form is docs/results.schema.json.
#ifndef STPROP_TOOLS_RESULTS_JSON_H
#define STPROP_TOOLS_RESULTS_JSON_H

#include <functional>
#include <string>
#include <string_view>

#include "tools/results.h"

namespace stprop_tool {

// results must already be in the units of `unit_system` (its name goes in
// the summary). Made directly as text and handed to write in blocks of
// about 1 MiB as it is made: a results file of 100k streams costs one
// block, not its own size nor a document tree.
void write_results_json(const RunResults& results, const std::string& unit_system,
                        const std::function<void(std::string_view)>& write);
// The same, whole.
std::string results_json(const RunResults& results, const std::string& unit_system);

// A JSON string literal of text (quotes included). Bytes that are not
// well-formed UTF-8 (a name imported from a table in another encoding) are
// written as U+FFFD, so that the file is always valid JSON.
std::string json_string(const std::string& text);

// The name of a project unit type: "us" (0), "metric" (1), "neither".
const char* unit_type_name(int unit_type);

}  // namespace stprop_tool

#endif

// The HTML report: one self-contained page (inline style, inline SVG charts,
// a small inline script, nothing fetched) with the run's summary, the source
// legend, the findings, the phase mass split and the phase volumetric flows
// of every material stream, a map of the values by source, and the stream
// table with every value coloured by its source.
#ifndef STPROP_TOOLS_HTML_REPORT_H
#define STPROP_TOOLS_HTML_REPORT_H

#include <cstddef>
#include <string>

#include "tools/results.h"

namespace stprop_tool {

struct HtmlOptions {
  std::string unit_system;      // the name of the units the results are in
  std::string streams_pattern;  // --streams, "" when none
  // Above this many streams the page draws the plots over all streams in a
  // dense form and shows the table only of the streams the pattern selects.
  std::size_t table_limit = 500;
  // Above this many findings the page counts them per slot and lists only
  // the first this many.
  std::size_t findings_limit = 1000;
};

// all: every stream, in display units; table: the streams the table shows
// (the pattern's selection, or all).
std::string html_report(const RunResults& all, const RunResults& table, const HtmlOptions& options);

// Text made safe for HTML content and attribute values.
std::string html_escape(const std::string& text);

}  // namespace stprop_tool

#endif

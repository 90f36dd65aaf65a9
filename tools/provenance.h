// Where every shown value came from. The module is never asked: the road
// records what it wrote (the stand-in host's call trace), the slots of both
// objects before it ran and the property library's calls with their
// answers; from these each value of a stream is told apart as the
// report's, derived, kept, estimated (by what), a fallback (why) or written
// for want of an input.
#ifndef STPROP_TOOLS_PROVENANCE_H
#define STPROP_TOOLS_PROVENANCE_H

#include <string>
#include <vector>

#include "hostlib/qnstore.h"
#include "tools/results.h"
#include "tools/road.h"

namespace stprop_tool {

// The results of a run: one StreamResult per outcome (energy streams carry
// no values), in the outcomes' order, each with the rows of
// result_rows(). simulator is the kind that ran, or "(not run)".
// Call it after the road, while the store still holds the completed report.
RunResults build_results(const std::string& report, const qnhost::ProjectInfo& project,
                         const std::string& simulator, const std::vector<StreamOutcome>& outcomes);

// One row of a stream's results: the quantity, its phase and the slot.
struct ResultRow {
  const char* quantity;
  const char* phase;
  const char* slot;
};
// Every row, in the order of a stream's values.
const std::vector<ResultRow>& result_rows();

}  // namespace stprop_tool

#endif

// Findings: what in a report will give a wrong or empty result, each
// naming the file, the object and the slot, with what would be accepted.
// `stprop check` prints them alone; `complete` prints them before its
// table and, with --strict, refuses to write anything when there are any.
#ifndef STPROP_TOOLS_CHECK_H
#define STPROP_TOOLS_CHECK_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hostlib/qnstore.h"
#include "tools/provenance.h"
#include "tools/results.h"
#include "tools/road.h"

namespace stprop_tool {

struct KindSlots;

// Findings about the report as loaded, before the road runs: slot names
// no simulator kind reads, numbers in units of the wrong dimension or in
// units the units library does not know, numbers without units, values
// outside their physical range, numbers stored as text, a source text that
// identifies no simulator, and component names the property library does
// not know (when its data is loaded). kind is the simulator kind that will
// run, or "" when none can.
// With held, it is also told which of the kind's required inputs each
// simulator-case object holds (a text counting only when not empty): one
// mask per simulator-case object, in the order of its file, bit j for the
// j-th of required_slots(kind); left empty when there is no such kind or it
// has more than 32 of them.
std::vector<Finding> input_findings(const std::string& report, const qnhost::ProjectInfo& project,
                                    const std::string& kind,
                                    std::vector<std::uint32_t>* held = nullptr);

// Findings of a run, gathered a stream at a time: each material stream
// that lacks an input its kind needs, and every fallback with its reason.
// The missing inputs of every stream come first, then the fallbacks. With
// a limit, only the first `limit` of them are made; the rest are counted.
class RunFindings {
 public:
  RunFindings(std::string report, const std::string& kind,
              std::size_t limit = static_cast<std::size_t>(-1));
  // One stream, right after its road: record has seen it, result is its
  // result.
  void add(const StreamOutcome& outcome, const StreamRecord& record, const StreamResult& result);
  // The same, of a copied stream (on any thread, one at a time).
  void add(const StreamCopy& copy, const StreamResult& result);
  // Whether the fallbacks of the next stream are made, or (all of them)
  // only counted.
  bool makes_fallbacks() const { return fallbacks_.size() < limit_; }
  // The findings made, in order (with a limit, at least its first `limit`).
  std::vector<Finding> take();
  // How many were counted but not made.
  std::size_t not_made() const { return not_made_; }

 private:
  template <class Met>
  void add(const StreamOutcome& outcome, const Met& met, const StreamResult& result);
  bool make(const std::vector<Finding>& list);
  std::string report_;
  const KindSlots* slots_;
  std::size_t limit_;
  std::size_t not_made_ = 0;
  std::vector<Finding> missing_;
  std::vector<Finding> fallbacks_;
};

// "file, object, slot: message", the empty parts left out.
std::string finding_line(const Finding& finding);
// One line per finding (at most `limit`, then how many more), then the
// count ("2 findings"). total: how many there are, when findings holds only
// the first of them (at least `limit`, or all).
void print_findings(std::ostream& out, const std::vector<Finding>& findings,
                    std::size_t limit = static_cast<std::size_t>(-1),
                    std::size_t total = static_cast<std::size_t>(-1));

// The source-type texts that identify a simulator, as a user would write
// them ("ZYK..." stands for any text beginning with those three letters).
const std::vector<std::string>& known_source_texts();

}  // namespace stprop_tool

#endif

// The host tool's road over a whole report, in process: load the report
// into the store, initialise the module on its project, run every
// simulator-case object through the road of its simulator kind, and
// terminate, as `stprop complete` does.
#ifndef STPROP_BENCH_ROAD_RUN_H
#define STPROP_BENCH_ROAD_RUN_H

#include <functional>
#include <string>
#include <vector>

#include "hostlib/qnstore.h"

namespace stprop_bench {

struct LoadedReport {
  qnhost::ProjectInfo project;
  std::vector<qnhost::ObjectRef> objects;  // simulator-case objects, in file order
};

// Empties the stand-in host and loads the report; messages go nowhere.
// Throws std::runtime_error when the report does not load.
LoadedReport load_report_text(const std::string& text);

// Called around each stream of the road (may be empty).
struct RoadHooks {
  std::function<void(const qnhost::ObjectRef&)> before_stream;
  std::function<void(const qnhost::ObjectRef&)> after_stream;
};

// Runs the road of kind ("tamrel", ...) over every object of the report.
// Answers the number of energy streams.
std::size_t run_report_road(const LoadedReport& report, const std::string& kind,
                            const RoadHooks& hooks = {});

}  // namespace stprop_bench

#endif

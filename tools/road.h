// The road of one imported stream, as the host runs it for each simulator
// kind: heat stream check, stream check, component information import and
// the property batch.
#ifndef STPROP_TOOLS_ROAD_H
#define STPROP_TOOLS_ROAD_H

#include <functional>
#include <string>
#include <vector>

#include "host/qnobject.h"

namespace stprop_tool {

struct SimulatorKind {
  const char* name;
  int source;                          // SimulatorSource that selects the kind
  int flow_query_code;                 // 0 = none
  int (*heat_check)(CqnValueObject*);  // null = the kind has none
  void (*stream_check)(CqnValueObject*);
  void (*comp_info)(CqnSimCaseObject*);  // null = the kind has none
};

// The kind named name ("tamrel", "vokel", "vokex", "quesna", "dalvor",
// "morkin", "zyk", "fenwik"), or null.
const SimulatorKind* kind_by_name(const std::string& name);
// The kind a SimulatorSource selects (4 gives vokel), or null for 0 and 7.
const SimulatorKind* kind_by_source(int source);
std::vector<std::string> kind_names();

struct StreamOutcome {
  std::string name;
  unsigned long class_id = 0;
  bool energy = false;                // an energy stream: listed, not completed
  std::string phase;                  // the phase text given to the property batch
  std::vector<std::string> messages;  // what the module printed for it
};

// Runs the road for one simulator-case object. The module must be
// initialised on the report's project.
StreamOutcome run_road(const SimulatorKind& kind, CqnSimCaseObject& object);

}  // namespace stprop_tool

#endif

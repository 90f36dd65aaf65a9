// The road of one imported stream, as the host runs it for each simulator
// kind: heat stream check, stream check, component information import and
// the property batch.
#ifndef STPROP_TOOLS_ROAD_H
#define STPROP_TOOLS_ROAD_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/qnobject.h"
#include "hostlib/qnstore.h"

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

// The steps of the road, in the order they run.
enum class RoadStep { HeatCheck, StreamCheck, ComponentImport, PropertyBatch };

// One slot the module wrote or deleted, as the stand-in host's write
// observer saw it.
struct SlotWrite {
  RoadStep step;
  bool on_sim_object;  // else on the project stream
  std::string slot;
  bool deleted = false;
};

using SlotList = std::vector<std::pair<std::string, qnhost::SlotValue>>;

struct StreamOutcome {
  std::string name;
  unsigned long class_id = 0;
  bool energy = false;                // an energy stream: listed, not completed
  std::string phase;                  // the phase text given to the property batch
  std::vector<std::string> messages;  // what the module printed for it
  // What the module did to the stream, for the provenance of its values:
  // the two objects, their slots before the road, every slot written and
  // the property library's calls of the property batch.
  qnhost::ObjectRef sim_object;
  qnhost::ObjectRef project_stream;
  SlotList sim_before;
  SlotList stream_before;
  std::vector<SlotWrite> writes;
  std::vector<qnhost::PropertyCall> property_calls;
};

// Runs the road for one simulator-case object. The module must be
// initialised on the report's project. With observe, the outcome also
// records what the module did, through the stand-in host's write observer
// (set during the road, removed after it).
StreamOutcome run_road(const SimulatorKind& kind, CqnSimCaseObject& object, bool observe = false);

// The project stream class a simulator-case class pairs with (3005 for an
// unknown class).
unsigned long paired_stream_class(unsigned long sim_class);

}  // namespace stprop_tool

#endif

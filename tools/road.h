// The road of one imported stream, as the host runs it for each simulator
// kind: heat stream check, stream check, component information import and
// the property batch.
#ifndef STPROP_TOOLS_ROAD_H
#define STPROP_TOOLS_ROAD_H

#include <functional>
#include <string>
#include <string_view>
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

// What a host that tells where values came from learns of one stream's
// road, as it runs. The two objects are the simulator-case object and the
// project stream it pairs with; writes to other objects are not told.
class RoadObserver {
 public:
  virtual ~RoadObserver() = default;
  // Before the road's first step.
  virtual void begin(const qnhost::ObjectRef& sim_object,
                     const qnhost::ObjectRef& project_stream) = 0;
  // Whether it is told of the writes of a step (of every step, unless it
  // says otherwise): a step it does not watch runs without a write observer.
  virtual bool watches(RoadStep /*step*/) const { return true; }
  // A slot of one of the two objects written or deleted by a step it
  // watches.
  virtual void wrote(RoadStep step, bool on_sim_object, std::string_view slot, bool deleted) = 0;
  // The property library's calls of the property batch, in order, while
  // the stand-in host still holds them.
  virtual void batch_calls(const qnhost::PropertyCall* first, const qnhost::PropertyCall* last) = 0;
};

struct StreamOutcome {
  std::string name;
  unsigned long class_id = 0;
  bool energy = false;                // an energy stream: listed, not completed
  std::string phase;                  // the phase text given to the property batch
  std::vector<std::string> messages;  // what the module printed for it
};

// Runs the road for one simulator-case object. The module must be
// initialised on the report's project. With an observer, it is told what
// the module does to the stream (through the stand-in host's write
// observer, set during the road and removed after it). project: the
// report's project, whose streams the objects pair with, as the roads of a
// run share it (asked of the store, and opened, by each road when null).
struct RoadProject {
  std::string file;
  CqnProject* handle;  // open on the project, for the run
};
StreamOutcome run_road(const SimulatorKind& kind, CqnSimCaseObject& object,
                       RoadObserver* observer = nullptr, const RoadProject* project = nullptr);

// The project stream class a simulator-case class pairs with (3005 for an
// unknown class).
unsigned long paired_stream_class(unsigned long sim_class);

}  // namespace stprop_tool

#endif

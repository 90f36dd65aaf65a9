#include "tools/road.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "host/qnprop.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"

namespace stprop_tool {
namespace {

const SimulatorKind kKinds[] = {
    {"tamrel", SIM_SOURCE_TAMREL, FLOW_QUERY_TAMREL, st_prop_check_heat_stream_tamrel,
     st_prop_check_tamrel_stream_api, st_prop_get_comp_info_tamrel},
    {"vokel", SIM_SOURCE_VOKEL, FLOW_QUERY_VOKEL, st_prop_check_heat_stream_vokel,
     st_prop_check_vokel_stream_api, st_prop_get_comp_info_vokel},
    // The vokex twin shares the vokel report and its flow queries but has
    // a stream check only: no heat stream check, no component import.
    {"vokex", SIM_SOURCE_VOKEL, FLOW_QUERY_VOKEL, nullptr, st_prop_check_vokex_stream_api, nullptr},
    {"quesna", SIM_SOURCE_QUESNA, FLOW_QUERY_QUESNA, st_prop_check_heat_stream_quesna,
     st_prop_check_quesna_stream_api, st_prop_get_comp_info_quesna},
    {"dalvor", SIM_SOURCE_DALVOR, 0, st_prop_check_heat_stream_dalvor,
     st_prop_check_dalvor_stream_api, st_prop_get_comp_info_dalvor},
    {"morkin", SIM_SOURCE_MORKIN, 0, nullptr, st_prop_check_morkin_stream_api,
     st_prop_get_comp_info_morkin},
    {"zyk", SIM_SOURCE_ZYK, 0, nullptr, st_prop_check_zyk_stream_api, nullptr},
};

// The phase text of a completed stream: "Solid" when it carries solids only.
// A flow the simulator-case object lacks is read from its project stream,
// whose handle is opened only then (the stream checks write the flows on
// the object, so it seldom is).
// With run_project, the project handle of the run is used instead of one
// of its own.
std::string phase_of(CqnSimCaseObject& object, CqnProject* run_project) {
  std::unique_ptr<CqnProject> project;
  std::unique_ptr<CqnStream> stream;
  bool opened = false;
  const auto flow_lbh = [&](const char* slot) {
    double v = 0.0;
    if (GetSlotValueInUnits(&object, slot, v, "LB/H")) return v;
    if (!opened) {
      opened = true;
      CqnProject* in = run_project;
      if (!in) {
        auto infos = qnhost::projects();
        if (!infos.empty())
          project.reset(new CqnProject(object.UserInstance(), infos.front().file.c_str(),
                                       infos.front().name.c_str(), 0, nullptr, nullptr, 0));
        in = project.get();
      }
      if (in)
        stream.reset(
            new CqnStream(object.ObjectName(), paired_stream_class(object.ClassId()), in, 0));
    }
    if (stream && stream->IsValid() && GetSlotValueInUnits(stream.get(), slot, v, "LB/H")) return v;
    return 0.0;
  };
  double liquid = flow_lbh("LIQUID MASS FLOW");
  double vapour = flow_lbh("VAPOR MASS FLOW");
  double solid = flow_lbh("SOLID MASS FLOW");
  if (solid > 0 && !(liquid > 0) && !(vapour > 0)) return "Solid";
  if (vapour > 0 && liquid > 0) return "Mixed";
  if (vapour > 0) return "Vapor";
  return "Liquid";
}

}  // namespace

unsigned long paired_stream_class(unsigned long sim_class) {
  switch (sim_class) {
    case 805:
      return 3305;
    case 905:
      return 3205;
    default:
      return 3005;
  }
}

const SimulatorKind* kind_by_name(const std::string& name) {
  for (const auto& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

const SimulatorKind* kind_by_source(int source) {
  for (const auto& k : kKinds)
    if (k.source == source) return &k;  // the first of the code-4 twins is vokel
  return nullptr;
}

std::vector<std::string> kind_names() {
  std::vector<std::string> names;
  for (const auto& k : kKinds) names.emplace_back(k.name);
  return names;
}

StreamOutcome run_road(const SimulatorKind& kind, CqnSimCaseObject& object, RoadObserver* observer,
                       const RoadProject* project) {
  StreamOutcome outcome;
  outcome.name = object.ObjectName();
  outcome.class_id = object.ClassId();
  std::size_t printed = qnhost::printed_messages().size();
  if (!observer) {
    if (kind.heat_check && kind.heat_check(&object)) {
      outcome.energy = true;
    } else {
      kind.stream_check(&object);
      if (kind.comp_info) kind.comp_info(&object);
      outcome.phase = phase_of(object, project ? project->handle : nullptr);
      st_prop_get_all_prop_api(&object, outcome.phase.c_str());
    }
  } else {
    const unsigned long sim_class = object.ClassId();
    const unsigned long stream_class = paired_stream_class(sim_class);
    if (project) {
      observer->begin({object.FnWithPath(), sim_class, outcome.name},
                      {project->file, stream_class, outcome.name});
    } else {
      auto infos = qnhost::projects();
      observer->begin(
          {object.FnWithPath(), sim_class, outcome.name},
          {infos.empty() ? std::string() : infos.front().file, stream_class, outcome.name});
    }
    // Every write of the two objects, by step; other objects' are not ours.
    RoadStep step = RoadStep::HeatCheck;
    const std::function<void(const qnhost::SlotWriteEvent&)> watch =
        [&](const qnhost::SlotWriteEvent& e) {
          const bool on_sim = e.class_id == sim_class;
          if ((!on_sim && e.class_id != stream_class) || e.name != outcome.name) return;
          observer->wrote(step, on_sim, e.slot, e.deleted);
        };
    // The write observer is set for the steps the observer watches only.
    bool watching = false;
    const auto enter = [&](RoadStep next) {
      step = next;
      const bool watch_next = observer->watches(next);
      if (watch_next != watching) qnhost::set_write_observer(watch_next ? watch : nullptr);
      watching = watch_next;
    };
    const auto stop = [&] {
      if (watching) qnhost::set_write_observer(nullptr);
      watching = false;
    };
    // A step that throws leaves no observer behind that refers to this call.
    struct Stop {
      const decltype(stop)& run;
      ~Stop() { run(); }
    } stop_on_exit{stop};
    enter(RoadStep::HeatCheck);
    const bool energy = kind.heat_check && kind.heat_check(&object);
    if (energy) {
      outcome.energy = true;
    } else {
      enter(RoadStep::StreamCheck);
      kind.stream_check(&object);
      enter(RoadStep::ComponentImport);
      if (kind.comp_info) kind.comp_info(&object);
      stop();
      outcome.phase = phase_of(object, project ? project->handle : nullptr);
      enter(RoadStep::PropertyBatch);
      const std::uint64_t calls_before = qnhost::counters().lib_calls;
      st_prop_get_all_prop_api(&object, outcome.phase.c_str());
      // The record keeps the latest calls, so the batch's are its last ones.
      const auto& calls = qnhost::property_calls();
      const std::size_t made =
          std::min<std::size_t>(calls.size(), qnhost::counters().lib_calls - calls_before);
      observer->batch_calls(calls.data() + (calls.size() - made), calls.data() + calls.size());
    }
  }
  const auto& all = qnhost::printed_messages();
  for (std::size_t i = printed; i < all.size(); ++i) outcome.messages.push_back(all[i]);
  return outcome;
}

}  // namespace stprop_tool

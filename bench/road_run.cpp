/*
 * Puts a report into the process-wide host store, then drives its simulator-case objects one by
 * one through the tool's road. Loading returns the project and object list that the run takes as
 * input. Because the store is shared and the road changes it, callers load afresh before each run
 * they compare.
 */
#include "bench/road_run.h"

#include <memory>
#include <stdexcept>

#include "core/vocabulary.h"
#include "include/stprop.h"
#include "tools/road.h"

namespace stprop_bench {

LoadedReport load_report_text(const std::string& text) {
  qnhost::reset();
  qnhost::set_message_sink(nullptr);
  if (auto error = qnhost::load_json(text, "report"))
    throw std::runtime_error("the report does not load: " + error->place + ": " + error->message);
  LoadedReport report;
  auto projects = qnhost::projects();
  // The emptiness test comes first because front() on an empty list is undefined.
  if (projects.empty() || projects.front().sim_case_file.empty())
    throw std::runtime_error("the report holds no project with a simulator case");
  // Only the first project is used; any others in the report are ignored.
  report.project = projects.front();
  for (const auto& ref : qnhost::objects(report.project.sim_case_file))
    if (ref.class_id == 705 || ref.class_id == 805 || ref.class_id == 905)
      report.objects.push_back(ref);
  return report;
}

std::size_t run_report_road(const LoadedReport& report, const std::string& kind_name,
                            const RoadHooks& hooks) {
  const stprop_tool::SimulatorKind* kind = stprop_tool::kind_by_name(kind_name);
  // Checked before the module is initialised, so this throw leaves nothing to terminate.
  if (kind == nullptr) throw std::invalid_argument("unknown simulator kind " + kind_name);
  const qnhost::ProjectInfo& p = report.project;
  if (!st_prop_Initialize_api_init(static_cast<std::uint32_t>(p.user_instance), p.file.c_str(),
                                   p.name.c_str())) {
    st_prop_terminate_init();
    throw std::runtime_error("the module could not open the report's project");
  }
  {
    // The block destroys the options object before the simulator case is opened.
    std::unique_ptr<CqnGenericObject> options(new CqnGenericObject(
        p.user_instance, p.file.c_str(), stprop::object::kSizerOptions, 0, nullptr, 0));
    get_simulator_type_api(options.get(), p.file.c_str());
  }
  std::size_t energy = 0;
  std::unique_ptr<CqnSimCase> sim_case(
      new CqnSimCase(p.user_instance, "proc", p.file.c_str(), p.name.c_str(), 0, 4));
  for (const auto& ref : report.objects) {
    if (hooks.before_stream) hooks.before_stream(ref);
    std::unique_ptr<CqnSimCaseObject> object(
        new CqnSimCaseObject(ref.name.c_str(), ref.class_id, sim_case.get(), 0));
    if (stprop_tool::run_road(*kind, *object).energy) ++energy;
    // Released before after_stream, so the hook runs with the object already gone.
    object.reset();
    if (hooks.after_stream) hooks.after_stream(ref);
  }
  // Closed while the module is still initialised; terminating comes last.
  sim_case.reset();
  st_prop_terminate_init();
  return energy;
}

}  // namespace stprop_bench

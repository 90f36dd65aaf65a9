// Helpers of the reliability tests: the bundled examples as stores, a
// snapshot of a project's records that a test puts back between runs, host
// handles on the records, and the road a host runs over every stream.
#ifndef STPROP_TESTS_RELIABILITY_SUPPORT_H
#define STPROP_TESTS_RELIABILITY_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/cache.h"
#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"

namespace stprop_reliability {

inline std::string example_path(const std::string& name) {
  return std::string(STPROP_SOURCE_DIR) + "/examples/" + name;
}

// Every bundled example report, in name order.
inline std::vector<std::string> example_reports() {
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::directory_iterator(example_path("")))
    if (e.path().extension() == ".json") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Empties the store and loads the report; the project it holds.
inline qnhost::ProjectInfo load_report(const std::string& path) {
  qnhost::reset();
  qnhost::set_message_sink(nullptr);
  auto error = qnhost::load_json(file_text(path), path);
  EXPECT_FALSE(error) << path << ": " << (error ? error->place + ": " + error->message : "");
  auto projects = qnhost::projects();
  EXPECT_FALSE(projects.empty()) << path;
  return projects.empty() ? qnhost::ProjectInfo{} : projects.front();
}

// The records of a project's two files with their slots; restore() puts
// them back exactly (records added since are removed, the others keep
// their identity, so that open handles stay valid) and empties the module's
// slot-value cache, so that no run answers from an earlier one.
class ProjectSnapshot {
 public:
  explicit ProjectSnapshot(const qnhost::ProjectInfo& project)
      : files_{project.file, project.sim_case_file} {
    for (const std::string& file : files_)
      for (const qnhost::ObjectRef& ref : qnhost::objects(file))
        records_.emplace_back(ref, qnhost::slots(ref));
  }
  void restore() const {
    for (const std::string& file : files_)
      for (const qnhost::ObjectRef& ref : qnhost::objects(file))
        if (!held(ref)) qnhost::remove_object(ref);
    for (const auto& [ref, slots] : records_) {
      qnhost::add_object(ref.file, ref.class_id, ref.name);
      for (const auto& [slot, value] : qnhost::slots(ref)) qnhost::erase_slot(ref, slot);
      for (const auto& [slot, value] : slots) qnhost::set_slot(ref, slot, value);
    }
    stprop::st_prop_cache_clear();
  }

 private:
  bool held(const qnhost::ObjectRef& ref) const {
    for (const auto& record : records_)
      if (record.first.file == ref.file && record.first.class_id == ref.class_id &&
          record.first.name == ref.name)
        return true;
    return false;
  }
  std::vector<std::string> files_;
  std::vector<std::pair<qnhost::ObjectRef, std::vector<std::pair<std::string, qnhost::SlotValue>>>>
      records_;
};

// Host handles on records of the project: streams of its file,
// simulator-case objects of its simulator case, generic objects of either.
// Each is opened once, on first use, and kept.
class Handles {
 public:
  explicit Handles(const qnhost::ProjectInfo& project) : project_(project) {
    project_handle_.reset(new CqnProject(project.user_instance, project.file.c_str(),
                                         project.name.c_str(), 0, nullptr, nullptr, 0));
    sim_case_.reset(new CqnSimCase(project.user_instance, "proc", project.file.c_str(),
                                   project.name.c_str(), 0, 4));
  }
  CqnStream* stream(const std::string& name, unsigned long class_id = 3005) {
    return kept<CqnStream>("stream", name, class_id, [&] {
      return new CqnStream(name.c_str(), class_id, project_handle_.get(), 0);
    });
  }
  CqnSimCaseObject* sim_object(const std::string& name, unsigned long class_id = 705) {
    return kept<CqnSimCaseObject>("sim", name, class_id, [&] {
      return new CqnSimCaseObject(name.c_str(), class_id, sim_case_.get(), 0);
    });
  }
  CqnGenericObject* generic(const std::string& name, bool in_sim_case_file = false) {
    const std::string& file = in_sim_case_file ? project_.sim_case_file : project_.file;
    return kept<CqnGenericObject>(file, name, QN_CLASS_GENERIC, [&] {
      return new CqnGenericObject(project_.user_instance, file.c_str(), name.c_str(), 0, nullptr,
                                  0);
    });
  }
  const qnhost::ProjectInfo& project() const { return project_; }

 private:
  template <typename T, typename Open>
  T* kept(const std::string& kind, const std::string& name, unsigned long class_id, Open&& open) {
    auto& slot = owned_[kind + "|" + std::to_string(class_id) + "|" + name];
    if (!slot) slot.reset(open());
    return static_cast<T*>(slot.get());
  }

  qnhost::ProjectInfo project_;
  std::unique_ptr<CqnProject> project_handle_;
  std::unique_ptr<CqnSimCase> sim_case_;
  std::map<std::string, std::unique_ptr<CqnBaseObject>> owned_;
};

// What a host runs for each simulator kind, by the SimulatorSource the
// module identifies.
struct RoadKind {
  int source;
  int flow_query_code;  // 0 = none
  int (*heat_check)(CqnValueObject*);
  void (*stream_check)(CqnValueObject*);
  void (*comp_info)(CqnSimCaseObject*);
};

inline const RoadKind* road_kind(int source) {
  static const RoadKind kKinds[] = {
      {SIM_SOURCE_TAMREL, FLOW_QUERY_TAMREL, st_prop_check_heat_stream_tamrel,
       st_prop_check_tamrel_stream_api, st_prop_get_comp_info_tamrel},
      {SIM_SOURCE_VOKEL, FLOW_QUERY_VOKEL, st_prop_check_heat_stream_vokel,
       st_prop_check_vokel_stream_api, st_prop_get_comp_info_vokel},
      {SIM_SOURCE_QUESNA, FLOW_QUERY_QUESNA, st_prop_check_heat_stream_quesna,
       st_prop_check_quesna_stream_api, st_prop_get_comp_info_quesna},
      {SIM_SOURCE_DALVOR, 0, st_prop_check_heat_stream_dalvor, st_prop_check_dalvor_stream_api,
       st_prop_get_comp_info_dalvor},
      {SIM_SOURCE_MORKIN, 0, nullptr, st_prop_check_morkin_stream_api,
       st_prop_get_comp_info_morkin},
      {SIM_SOURCE_ZYK, 0, nullptr, st_prop_check_zyk_stream_api, nullptr},
  };
  for (const RoadKind& k : kKinds)
    if (k.source == source) return &k;
  return nullptr;
}

// The whole road of one report: identification, then for every material
// stream its check, component import, composition, property batch and the
// flow queries, and the composition removed again. The module must be
// initialised on the report's project. Answers how many streams it ran.
inline int run_road(const qnhost::ProjectInfo& project) {
  Handles h(project);
  const int source =
      get_simulator_type_api(h.generic("QUARNEL sizer options"), project.file.c_str());
  const RoadKind* kind = road_kind(source);
  EXPECT_NE(kind, nullptr) << project.file << ": source " << source;
  if (kind == nullptr) return 0;
  int streams = 0;
  for (const qnhost::ObjectRef& ref : qnhost::objects(project.sim_case_file)) {
    if (ref.class_id != 705 && ref.class_id != 805 && ref.class_id != 905) continue;
    CqnSimCaseObject* object = h.sim_object(ref.name, ref.class_id);
    if (kind->heat_check && kind->heat_check(object)) continue;
    kind->stream_check(object);
    if (kind->comp_info) kind->comp_info(object);
    CqnStream* stream = h.stream(ref.name);
    st_prop_has_valid_comp(stream);
    st_prop_get_all_prop_api(object, "Mixed");
    if (kind->flow_query_code != 0) {
      void* a = nullptr;
      void* b = nullptr;
      qnhost::object_handles(*object, &a, &b);
      st_prop_get_gas_mfr(kind->flow_query_code, a, b, "KG/H");
      st_prop_get_liq_vfr(kind->flow_query_code, a, b, "L/S");
    }
    st_prop_remove_comp(stream);
    ++streams;
  }
  return streams;
}

}  // namespace stprop_reliability

#endif

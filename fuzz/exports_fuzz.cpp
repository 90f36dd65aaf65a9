// Every export of the module on stores built from the input: project
// streams, simulator-case objects, generic objects and entries of the
// property library's maps, whose slots hold awkward numbers, texts at and
// beyond the fixed widths and lists of any length, with parents and
// base-stream chains that may run in circles. A sequence of exports then
// runs on those objects, null and invalid objects included.
//
// Properties checked besides the sanitizers': no export throws; every
// export releases the host objects it opened; out-buffers stay terminated
// within their widths; results stay within their documented ranges.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cache.h"
#include "core/vocabulary.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_source.h"
#include "host/qnobject.h"
#include "host/qnprop.h"
#include "hostlib/qnstore.h"
#include "hostlib/units_table.h"
#include "include/stprop.h"
#include "include/stprop_exports.h"

namespace {

using stprop_fuzz::Source;
namespace slot = stprop::slot;
namespace object = stprop::object;

// One project per simulator type, each with its "proc" simulator case.
constexpr int kSimTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, 99};
constexpr int kUnitTypes[] = {0, 1, 2, -1};
constexpr unsigned long kUserInstance = 1;

struct Project {
  std::string file;
  std::string name;
  std::string sim_file;
};

// clang-format off
const char* const kSlotNames[] = {
    slot::kTotalMassFlow, slot::kLiquidMassFlow, slot::kVaporMassFlow, slot::kSolidMassFlow,
    slot::kSolidMassFlowSim, slot::kLightLiquidMassFlow, slot::kHeavyLiquidMassFlow,
    slot::kConventionalSolidMassFlow, slot::kNonConventionalSolidMassFlow,
    slot::kTotalVolumetricFlow, slot::kLiquidVolumetricFlow, slot::kVaporVolumetricFlow,
    slot::kSolidVolumetricFlow, slot::kLightLiquidVolumetricFlow,
    slot::kHeavyLiquidVolumetricFlow, slot::kSuspendedSolidToLiquorRatio, slot::kDutySim,
    slot::kDuty, slot::kTotalMassDensity, slot::kLiquidMassDensity, slot::kVaporMassDensity,
    slot::kSolidMassDensity, slot::kLiquidMassDensitySim, slot::kVaporMassDensitySim,
    slot::kSolidMassDensitySim, slot::kLightLiquidMassDensitySim,
    slot::kHeavyLiquidMassDensitySim, slot::kLightLiquidMassDensity,
    slot::kHeavyLiquidMassDensity, slot::kConventionalSolidMassDensity,
    slot::kNonConventionalSolidMassDensity, slot::kSpecificGravitySim,
    slot::kLiquidHeatCapacity, slot::kLiquidHeatCapacitySim, slot::kVaporHeatCapacity,
    slot::kVaporHeatCapacitySim, slot::kLightLiquidHeatCapacitySim,
    slot::kHeavyLiquidHeatCapacitySim, slot::kLiquidMolarHeatCapacitySim,
    slot::kVaporMolarHeatCapacitySim, slot::kLiquidViscosity, slot::kLiquidViscositySim,
    slot::kVaporViscosity, slot::kVaporViscositySim, slot::kLightLiquidViscositySim,
    slot::kHeavyLiquidViscositySim, slot::kViscositySim, slot::kLiquidConductivity,
    slot::kLiquidConductivitySim, slot::kVaporConductivity, slot::kVaporConductivitySim,
    slot::kLightLiquidConductivitySim, slot::kHeavyLiquidConductivitySim, slot::kSurfaceTension,
    slot::kSurfaceTensionSim, slot::kLightLiquidSurfaceTensionSim,
    slot::kHeavyLiquidSurfaceTensionSim, slot::kTemperature, slot::kPressure,
    slot::kVaporFraction, slot::kSolidFraction, slot::kMolecularWeight, slot::kStreamType,
    slot::kClassSim, slot::kUtilityId, slot::kBaseStream, slot::kType,
    slot::kPrimaryFluidComponent, slot::kLiquidPhaseFluidComponent,
    slot::kVaporPhaseFluidComponent, slot::kComponentName, slot::kComponentMassFrac,
    slot::kComponentFlowRates, slot::kComponentFlowUnits, slot::kComponentName_[0],
    slot::kComponentName_[1], slot::kComponentName_[2], slot::kComponentName_[3],
    slot::kComponentFlow_[0], slot::kComponentFlow_[1], slot::kComponentFlow_[2],
    slot::kComponentFlow_[3], slot::kCompositionObject, slot::kFractionBasis,
    slot::kCompLocData, slot::kCompLocNameData, slot::kSourceType, slot::kName,
};
// clang-format on

const char* const kMapObjects[] = {object::kCompMapTamrel, object::kCompMapVokel,
                                   object::kCompMapQuesna, object::kCompMapDalvor,
                                   object::kCompMapMorkin};

// Texts the module compares against, besides the names and units.
// clang-format off
const char* const kWords[] = {
    "", " ", "?", "? ", "HEAT", "heat", "WORK", "Liquid", "Process Liquid", "Cooling Water",
    "Heat Transfer Liq", "Gaseous", "Process Gas", "Solid", "SOLID", "Solids", "Mixed", "Vapor",
    "liquid", "gas", "mole", "mass", "Hydrocarbon Gas", "TamrelTech", "Tamrel Plus",
    "Lindqor's Vokex", "Quesna", "Brintel", "Halbrook", "Selvane", "Orlent Simulation", "ZYK 3",
    "-cas", "-C", "1000", "-1", "0", "nan", "inf", "1e400", "2000", "2001", "2003", "2004",
    "%s%n%x", "Water\n", "S1 - Composition Temp Object",
};
// clang-format on

// A record of one of the bundled examples, and an example's records: the
// input starts from one now and then, so that the exports get past their
// first checks and reach what a real report reaches.
struct ExampleRecord {
  bool in_sim_file;
  unsigned long class_id;
  std::string name;
  std::vector<std::pair<std::string, qnhost::SlotValue>> slots;
};

struct Example {
  int sim_type;
  int unit_type;
  std::vector<ExampleRecord> records;
};

// Everything that lives from one store rebuild to the next.
struct World {
  std::vector<Project> projects;
  std::string property_file;
  unsigned long property_instance = 0;
  std::vector<std::string> names;       // object names, references, components
  std::vector<std::string> units;       // unit texts
  std::vector<std::string> slot_names;  // slot names
  std::vector<std::string> words;       // everything above and the words
  std::vector<Example> examples;
  std::size_t runs = 0;
};

World& world() {
  static World w;
  return w;
}

// Empties the store and builds the projects again; the module loads the
// property library's data file on its first initialisation.
void rebuild_store() {
  World& w = world();
  qnhost::reset();
  qnhost::set_message_sink(nullptr);
  w.projects.clear();
  for (int sim_type : kSimTypes) {
    const std::string tag = std::to_string(w.projects.size());
    Project p{"fz" + tag + ".prj", "FZ" + tag, "fz" + tag + ".sim"};
    qnhost::add_file(p.file, kUserInstance);
    qnhost::add_file(p.sim_file, kUserInstance);
    qnhost::add_project(p.file, p.name);
    qnhost::add_sim_case(p.file, object::kSimCaseName, p.sim_file, sim_type);
    w.projects.push_back(p);
  }
  st_prop_Initialize_api_init(kUserInstance, w.projects[0].file.c_str(),
                              w.projects[0].name.c_str());
  st_prop_terminate_init();
  char file[QN_MESSAGE_LEN] = {};
  w.property_file.clear();
  if (lib_prop_init_get_pxprop_file_name_api(&w.property_instance, file, sizeof file))
    w.property_file = file;
}

void load_examples() {
  World& w = world();
  const std::filesystem::path dir = std::filesystem::path(STPROP_SOURCE_DIR) / "examples";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qnhost::reset();
    if (qnhost::load_json(text, path.string())) continue;
    const auto projects = qnhost::projects();
    if (projects.empty()) continue;
    Example e{projects[0].sim_type, qnhost::unit_type(), {}};
    for (const std::string& file : {projects[0].file, projects[0].sim_case_file})
      for (const qnhost::ObjectRef& ref : qnhost::objects(file))
        e.records.push_back(
            {file == projects[0].sim_case_file, ref.class_id, ref.name, qnhost::slots(ref)});
    w.examples.push_back(std::move(e));
  }
  FUZZ_CHECK(!w.examples.empty());
}

void build_pools() {
  World& w = world();
  w.names = {"S0",
             "S1",
             "S2",
             "S3",
             "proc",
             "",
             " ",
             "@S1",
             "$S2",
             "#S0",
             "@",
             "$",
             object::kSizerOptions,
             object::kComponentInfo,
             "S1 - Composition Temp Object"};
  for (const char* m : kMapObjects) w.names.push_back(m);
  for (const Example& e : w.examples)
    for (const ExampleRecord& r : e.records) w.names.push_back(r.name);
  if (!w.property_file.empty())
    for (const qnhost::ObjectRef& ref : qnhost::objects(w.property_file))
      w.names.push_back(ref.name);
  w.units = {"",      " ",     "?",   "LB/H", "KG/H", "LBMOL/H", "KMOL/H",
             "DEG F", "DEG K", "PSI", "ATM",  "PCF",  "CFH",     "nonsense"};
  for (const auto& e : qnhost::detail::whole_unit_texts()) w.units.emplace_back(e.text);
  for (const auto& e : qnhost::detail::unit_tokens()) w.units.emplace_back(e.text);
  w.slot_names.assign(std::begin(kSlotNames), std::end(kSlotNames));
  w.words = w.names;
  w.words.insert(w.words.end(), w.units.begin(), w.units.end());
  w.words.insert(w.words.end(), w.slot_names.begin(), w.slot_names.end());
  w.words.insert(w.words.end(), std::begin(kWords), std::end(kWords));
}

// A slot value: a number with units, a text or a list.
qnhost::SlotValue slot_value(Source& in) {
  World& w = world();
  switch (in.in_range(0, 5)) {
    case 0:
    case 1:
    case 2: {
      const double v = in.number();
      return qnhost::SlotValue::Number(v, in.flag() ? in.pick(w.units) : in.text(w.units));
    }
    case 3:
    case 4:
      return qnhost::SlotValue::Text(in.text(w.words));
    default: {
      std::vector<std::string> items;
      const int n = in.flag() ? in.in_range(0, 4) : in.in_range(0, 300);
      for (int i = 0; i < n; ++i) items.push_back(in.text(w.words));
      return qnhost::SlotValue::List(std::move(items));
    }
  }
}

const unsigned long kClasses[] = {3005, 3105, 3205, 3305, 705, 805, 905, QN_CLASS_GENERIC};

bool is_stream_class(unsigned long c) { return c >= 3000 && c < 4000; }
bool is_sim_class(unsigned long c) { return c == 705 || c == 805 || c == 905; }

void add_random_slots(Source& in, const qnhost::ObjectRef& ref, int most) {
  World& w = world();
  for (int k = in.in_range(0, most); k > 0; --k) {
    const std::string slot_name = in.in_range(0, 9) == 0 ? in.text(w.words) : in.pick(w.slot_names);
    if (slot_name.empty()) continue;
    if (in.in_range(0, 7) == 0)
      qnhost::erase_slot(ref, slot_name);
    else
      qnhost::set_slot(ref, slot_name, slot_value(in));
  }
}

void add_links(Source& in, const qnhost::ObjectRef& ref) {
  World& w = world();
  if (in.in_range(0, 3) == 0) qnhost::set_line_name(ref, in.text(w.names));
  if (in.in_range(0, 3) == 0) {
    std::vector<std::string> parents;
    for (int k = in.in_range(1, 3); k > 0; --k) parents.push_back(in.pick(w.names));
    qnhost::set_parents(ref, parents);
  }
}

// The records of an example, in the chosen project's files.
std::vector<qnhost::ObjectRef> copy_example(const Example& e, const Project& p) {
  std::vector<qnhost::ObjectRef> refs;
  for (const ExampleRecord& r : e.records) {
    qnhost::ObjectRef ref =
        qnhost::add_object(r.in_sim_file ? p.sim_file : p.file, r.class_id, r.name);
    for (const auto& [slot_name, value] : r.slots) qnhost::set_slot(ref, slot_name, value);
    refs.push_back(ref);
  }
  return refs;
}

// Links between the records that a random slot seldom makes: base-stream
// references ("BASE STREAM" and "Type", maybe in a circle), a composition
// object named by a stream with the location lists of its components.
void add_record_links(Source& in, const std::vector<qnhost::ObjectRef>& refs) {
  static const char* const kReferences[] = {"@", "$", "#", "", " "};
  static const char* const kCodes[] = {"2000", "2001", "2003", "2004", "x", "-1", "4294967296"};
  World& w = world();
  for (int k = in.in_range(0, 3); k > 0 && !refs.empty(); --k) {
    const qnhost::ObjectRef& from = in.pick(refs);
    const qnhost::ObjectRef& to = in.pick(refs);
    if (in.flag()) {
      qnhost::set_slot(from, slot::kBaseStream,
                       qnhost::SlotValue::Text(std::string(in.pick(kReferences)) + to.name));
      qnhost::set_slot(from, slot::kType,
                       qnhost::SlotValue::Text(in.flag() ? to.name : in.text(w.names)));
    } else {
      qnhost::set_slot(from, slot::kCompositionObject, qnhost::SlotValue::Text(to.name));
      std::vector<std::string> codes;
      std::vector<std::string> names;
      for (int n = in.in_range(0, 5); n > 0; --n) {
        codes.push_back(in.pick(kCodes));
        names.push_back(in.text(w.names));
      }
      qnhost::set_slot(from, slot::kCompLocData, qnhost::SlotValue::List(codes));
      qnhost::set_slot(
          from, slot::kCompLocNameData,
          in.flag() ? qnhost::SlotValue::List(names) : qnhost::SlotValue::Text(in.text(w.names)));
    }
  }
}

// Records of the chosen project: streams and generic objects in its file,
// simulator-case objects in the simulator case's file; an example's records
// with a few changes, or records made from the input alone.
std::vector<qnhost::ObjectRef> build_records(Source& in, const Project& p, const Example* example) {
  World& w = world();
  std::vector<qnhost::ObjectRef> refs;
  if (example != nullptr) {
    refs = copy_example(*example, p);
    for (int k = in.in_range(0, 6); k > 0 && !refs.empty(); --k) {
      const qnhost::ObjectRef& ref = in.pick(refs);
      add_random_slots(in, ref, 2);
      add_links(in, ref);
    }
  }
  const int count = in.in_range(example ? 0 : 1, 6);
  for (int i = 0; i < count; ++i) {
    const unsigned long class_id = in.pick(kClasses);
    std::string name = in.flag() ? in.pick(w.names) : in.text(w.names);
    if (name.empty()) name = "S0";
    const std::string& file = is_sim_class(class_id) ? p.sim_file : p.file;
    qnhost::ObjectRef ref = qnhost::add_object(file, class_id, name);
    add_links(in, ref);
    add_random_slots(in, ref, 14);
    refs.push_back(ref);
  }
  add_record_links(in, refs);
  // The translation object of the tamrel component maps.
  if (in.in_range(0, 3) == 0) {
    qnhost::ObjectRef info =
        qnhost::add_object(p.sim_file, QN_CLASS_GENERIC, object::kComponentInfo);
    qnhost::set_slot(info, slot::kName, qnhost::SlotValue::Text(in.text(w.names)));
    refs.push_back(info);
  }
  return refs;
}

// Entries the input adds to the property library's maps, taken out again
// after the run so that the data file stays as it was loaded.
struct MapEdit {
  qnhost::ObjectRef ref;
  std::string slot;
  std::optional<qnhost::SlotValue> before;
};

std::vector<MapEdit> edit_maps(Source& in) {
  World& w = world();
  std::vector<MapEdit> edits;
  if (w.property_file.empty()) return edits;
  for (int k = in.in_range(0, 4); k > 0; --k) {
    qnhost::ObjectRef ref{w.property_file, QN_CLASS_GENERIC, in.pick(kMapObjects)};
    if (!qnhost::object_exists(ref)) continue;
    std::string key = in.text(w.names);
    if (key.empty()) continue;
    edits.push_back({ref, key, qnhost::get_slot(ref, key)});
    qnhost::set_slot(ref, key, qnhost::SlotValue::Text(in.text(w.names)));
  }
  return edits;
}

void undo_map_edits(const std::vector<MapEdit>& edits) {
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    if (it->before)
      qnhost::set_slot(it->ref, it->slot, *it->before);
    else
      qnhost::erase_slot(it->ref, it->slot);
  }
}

// An out-buffer of exactly its width, so that a write past it is caught;
// it starts with a text of the input, bounded by the width.
class Buffer {
 public:
  Buffer(std::size_t width, const std::string& initial) : data_(new char[width]()), width_(width) {
    const std::size_t n = std::min(initial.size(), width - 1);
    std::memcpy(data_.get(), initial.data(), n);
    data_[n] = '\0';
  }
  char* get() { return data_.get(); }
  void check_terminated() const { FUZZ_CHECK(std::memchr(data_.get(), '\0', width_) != nullptr); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t width_;
};

// The host handles of one run: one per record, and invalid ones.
class Run {
 public:
  Run(Source& in, const Project& project, const std::vector<qnhost::ObjectRef>& refs)
      : in_(in), project_(project) {
    project_handle_.reset(new CqnProject(kUserInstance, project.file.c_str(), project.name.c_str(),
                                         0, nullptr, nullptr, 0));
    sim_case_.reset(new CqnSimCase(kUserInstance, object::kSimCaseName, project.file.c_str(),
                                   project.name.c_str(), 0, 4));
    for (const qnhost::ObjectRef& ref : refs) open(ref);
    open({project.file, 3005, "no such stream"});
    open({project.sim_file, 705, "no such object"});
    open({project.file, QN_CLASS_GENERIC, "no such object"});
    for (int i = 0; i < 3; ++i) {
      auto& lists = lists_.emplace_back(std::make_unique<CStrList>(), std::make_unique<CStrList>());
      if (!values_.empty())
        values_[in.index(values_.size())]->LoadAllSlots(*lists.first, *lists.second, 0, 0);
    }
    // Parallel lists of different lengths: a name without its value.
    lists_.back().first->Append("TOTAL MASS FLOW");
  }

  Source& in() { return in_; }
  const Project& project() const { return project_; }

  CqnValueObject* value_object() {
    if (values_.empty() || in_.in_range(0, 9) == 0) return nullptr;
    return values_[in_.index(values_.size())].get();
  }
  CqnStream* stream() {
    if (streams_.empty() || in_.in_range(0, 9) == 0) return nullptr;
    return streams_[in_.index(streams_.size())];
  }
  CqnSimCaseObject* sim_object() {
    if (sim_objects_.empty() || in_.in_range(0, 9) == 0) return nullptr;
    return sim_objects_[in_.index(sim_objects_.size())];
  }
  std::pair<void*, void*> handles() {
    std::pair<void*, void*> h{nullptr, nullptr};
    if (CqnValueObject* o = value_object()) qnhost::object_handles(*o, &h.first, &h.second);
    return h;
  }
  std::pair<void*, void*> lists() {
    if (in_.in_range(0, 9) == 0) return {nullptr, nullptr};
    auto& l = lists_[in_.index(lists_.size())];
    return {l.first.get(), l.second.get()};
  }
  std::string text() { return in_.text(world().words); }
  // A text the export reads; null now and then.
  const char* text_arg() {
    if (in_.in_range(0, 15) == 0) return nullptr;
    texts_.push_back(text());
    return texts_.back().c_str();
  }
  const char* units_arg() {
    if (in_.in_range(0, 15) == 0) return nullptr;
    texts_.push_back(in_.flag() ? in_.pick(world().units) : text());
    return texts_.back().c_str();
  }
  char* buffer(std::size_t width) {
    buffers_.emplace_back(width, text());
    return buffers_.back().get();
  }
  void check_buffers() const {
    for (const Buffer& b : buffers_) b.check_terminated();
  }
  void end_call() {
    check_buffers();
    buffers_.clear();
    texts_.clear();
  }

 private:
  void open(const qnhost::ObjectRef& ref) {
    CqnValueObject* o = nullptr;
    if (is_stream_class(ref.class_id)) {
      auto* s = new CqnStream(ref.name.c_str(), ref.class_id, project_handle_.get(), 0);
      streams_.push_back(s);
      o = s;
    } else if (is_sim_class(ref.class_id)) {
      auto* s = new CqnSimCaseObject(ref.name.c_str(), ref.class_id, sim_case_.get(), 0);
      sim_objects_.push_back(s);
      o = s;
    } else {
      o = new CqnGenericObject(kUserInstance, ref.file.c_str(), ref.name.c_str(), 0, nullptr, 0);
    }
    values_.emplace_back(o);
  }

  Source& in_;
  const Project& project_;
  std::unique_ptr<CqnProject> project_handle_;
  std::unique_ptr<CqnSimCase> sim_case_;
  std::vector<std::unique_ptr<CqnValueObject>> values_;
  std::vector<CqnStream*> streams_;
  std::vector<CqnSimCaseObject*> sim_objects_;
  std::vector<std::pair<std::unique_ptr<CStrList>, std::unique_ptr<CStrList>>> lists_;
  std::deque<std::string> texts_;  // a deque: c_str() of earlier texts stays valid
  std::vector<Buffer> buffers_;
};

BasisType basis(Source& in) { return static_cast<BasisType>(in.in_range(0, 2)); }

using stprop_exports::Kind;

// What one call passes beyond the run's objects: the out-parameters it
// owns, and the flow-query code it chose.
struct CallState {
  int code = 0;
  std::pair<void*, void*> pair{nullptr, nullptr};
  std::deque<double> numbers;
  std::unique_ptr<CqnString[]> names{new CqnString[4]};
  std::unique_ptr<std::uint32_t[]> locations{new std::uint32_t[4]()};
  CStrList parents;
};

// One argument of an export, drawn from the input by its kind (the export
// table's kinds; see stprop_exports.h).
template <typename T>
T argument(Run& r, CallState& s, const Kind& k);

template <>
CqnValueObject* argument<CqnValueObject*>(Run& r, CallState&, const Kind&) {
  return r.value_object();
}
template <>
CqnStream* argument<CqnStream*>(Run& r, CallState&, const Kind&) {
  return r.stream();
}
template <>
CqnSimCaseObject* argument<CqnSimCaseObject*>(Run& r, CallState&, const Kind&) {
  return r.sim_object();
}
template <>
CqnBaseObject* argument<CqnBaseObject*>(Run& r, CallState&, const Kind&) {
  return r.value_object();
}
template <>
void* argument<void*>(Run& r, CallState& s, const Kind& k) {
  if (k.kind == "handle_a") s.pair = r.handles();
  if (k.kind == "list_a") s.pair = r.lists();
  if (k.kind == "handle_a" || k.kind == "list_a") return s.pair.first;
  if (k.kind == "handle_b" || k.kind == "list_b") return s.pair.second;
  return nullptr;  // "null": reserved
}
template <>
const char* argument<const char*>(Run& r, CallState&, const Kind& k) {
  const Project& p = r.project();
  if (k.kind == "units") return r.units_arg();
  if (k.kind == "file") return r.in().flag() ? p.file.c_str() : r.text_arg();
  if (k.kind == "project_name") return p.name.c_str();
  if (k.kind == "project_file") {
    switch (r.in().in_range(0, 3)) {
      case 0:
        return nullptr;
      case 1:
        return "no such file";
      default:
        return p.file.c_str();
    }
  }
  return r.text_arg();
}
template <>
char* argument<char*>(Run& r, CallState&, const Kind& k) {
  if (k.nullable && !r.in().flag()) return nullptr;
  return r.buffer(k.width);
}
template <>
int argument<int>(Run& r, CallState& s, const Kind& k) {
  if (k.kind == "length") return r.in().in_range(0, static_cast<int>(k.width) - 1);
  const int v = r.in().integer();
  if (k.kind == "code") s.code = v;
  return v;
}
template <>
std::uint32_t argument<std::uint32_t>(Run&, CallState&, const Kind&) {
  return kUserInstance;
}
template <>
double argument<double>(Run& r, CallState&, const Kind&) {
  return r.in().number();
}
template <>
double* argument<double*>(Run& r, CallState& s, const Kind& k) {
  if (k.nullable && !r.in().flag()) return nullptr;
  return &s.numbers.emplace_back(-12345.0);
}
template <>
double& argument<double&>(Run&, CallState& s, const Kind&) {
  return s.numbers.emplace_back(0.0);
}
template <>
BasisType argument<BasisType>(Run& r, CallState&, const Kind&) {
  return basis(r.in());
}
template <>
CqnString* argument<CqnString*>(Run&, CallState& s, const Kind&) {
  return s.names.get();
}
template <>
std::uint32_t* argument<std::uint32_t*>(Run&, CallState& s, const Kind&) {
  return s.locations.get();
}
template <>
CStrList& argument<CStrList&>(Run&, CallState& s, const Kind&) {
  return s.parents;
}

bool known_flow_code(int code) {
  return code == 1 || code == 3 || code == 4 || code == 6 || code == 8;
}

// The result within the range its kind documents.
void check_result(const std::string& kind, double v, const CallState& s) {
  if (kind == "one") FUZZ_CHECK(v == 1);
  if (kind == "bool") FUZZ_CHECK(v == 0 || v == 1);
  if (kind == "source") FUZZ_CHECK(v >= 0 && v <= 7);
  if (kind == "phase") FUZZ_CHECK(v >= -1 && v <= 7);
  if (kind == "quotient") FUZZ_CHECK(!(v < 0.0));
  if (kind == "flow" && !known_flow_code(s.code)) FUZZ_CHECK(v == 0.0);
}

template <typename R, typename... P, std::size_t... I>
void call_with(R (*fn)(P...), Run& r, const std::vector<Kind>& kinds, const std::string& result,
               std::index_sequence<I...>) {
  CallState s;
  std::tuple<P...> args{argument<P>(r, s, kinds[I])...};  // braced: in order
  if constexpr (std::is_void_v<R>) {
    std::apply(fn, args);
  } else {
    check_result(result, static_cast<double>(std::apply(fn, args)), s);
  }
}

template <typename R, typename... P>
void call_export(R (*fn)(P...), Run& r, const std::vector<Kind>& kinds, const char* result) {
  call_with(fn, r, kinds, result, std::index_sequence_for<P...>{});
}

struct Export {
  const char* name;  // as in the export table
  std::function<void(Run&)> call;
};

// Every export, from the module's export table.
const std::vector<Export>& exports() {
#define STPROP_FUZZ_ROW(fn, name, symbol, sig, kinds, result)                    \
  {name, [](Run& r) {                                                            \
     static const std::vector<Kind> parsed = stprop_exports::parse_kinds(kinds); \
     call_export(STPROP_EXPORT_POINTER(fn, sig), r, parsed, result);             \
   }},
  static const std::vector<Export> table = {STPROP_EXPORT_TABLE(STPROP_FUZZ_ROW)};
#undef STPROP_FUZZ_ROW
  return table;
}

// The driver's table must name every export of the module's export list.
void check_table_covers_export_list() {
  std::ifstream list(STPROP_SOURCE_DIR "/tests/data/exports.txt");
  FUZZ_CHECK(list.good());
  std::set<std::string> covered;
  for (const Export& e : exports()) covered.insert(e.name);
  std::string line;
  std::size_t listed = 0;
  while (std::getline(list, line)) {
    if (line.empty()) continue;
    ++listed;
    if (!covered.count(line)) {
      std::fprintf(stderr, "export not driven: %s\n", line.c_str());
      FUZZ_FAIL("the driver's table misses an export");
    }
  }
  FUZZ_CHECK(listed == exports().size());
}

void clear_projects() {
  for (const Project& p : world().projects)
    for (const std::string& file : {p.file, p.sim_file})
      for (const qnhost::ObjectRef& ref : qnhost::objects(file)) qnhost::remove_object(ref);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  load_examples();
  rebuild_store();
  build_pools();
  check_table_covers_export_list();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  // The property library records every call; a fresh store now and then
  // keeps that record from growing without end.
  if (++w.runs % 4096 == 0) rebuild_store();
  clear_projects();
  qnhost::clear_messages();
  stprop::st_prop_cache_clear();

  Source in(data, size);
  const Example* example = in.flag() ? &in.pick(w.examples) : nullptr;
  // An example goes to the project of its own simulator type, mostly.
  const Project& project = example && example->sim_type >= 0 &&
                                   example->sim_type < static_cast<int>(w.projects.size()) &&
                                   in.in_range(0, 3) != 0
                               ? w.projects[example->sim_type]
                               : w.projects[in.index(w.projects.size())];
  qnhost::set_unit_type(example && in.flag() ? example->unit_type : in.pick(kUnitTypes));
  const std::vector<qnhost::ObjectRef> refs = build_records(in, project, example);
  const std::vector<MapEdit> edits = edit_maps(in);

  const std::int64_t heap_at_start = qnhost::counters().heap_blocks_live;
  st_prop_Initialize_api_init(kUserInstance, project.file.c_str(), project.name.c_str());
  {
    Run run(in, project, refs);
    const std::vector<Export>& table = exports();
    for (int calls = 0; calls < 48 && !in.empty(); ++calls) {
      const Export& e = table[in.index(table.size())];
      const bool lifecycle = e.name == table[0].name || e.name == table[1].name;
      const std::int64_t heap_before = qnhost::counters().heap_blocks_live;
      e.call(run);
      run.end_call();
      if (!lifecycle && qnhost::counters().heap_blocks_live != heap_before) {
        std::fprintf(stderr, "%s: host blocks live %lld -> %lld\n", e.name,
                     static_cast<long long>(heap_before),
                     static_cast<long long>(qnhost::counters().heap_blocks_live));
        FUZZ_FAIL("an export did not release the host objects it opened");
      }
    }
  }
  st_prop_terminate_init();
  FUZZ_CHECK(qnhost::counters().heap_blocks_live == heap_at_start);
  undo_map_edits(edits);
  return 0;
}

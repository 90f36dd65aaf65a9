// A host that embeds the module the way a real host does: it keeps its own
// object database (here the stand-in host library, linked in), loads the
// module at run time with dlopen, finds the exports by name with dlsym and
// calls them on its own objects.
//
//   stprop_host_example MODULE REPORT STREAM
//
// Exports are looked up by name in the module's export table
// (stprop_exports.h), which gives each one's dynamic symbol. It
// loads REPORT into the database, initialises the module on the report's
// project, asks which simulator wrote it, runs that simulator's stream
// check, component import and the property batch on STREAM, and prints
// what the module wrote on the stream's two objects.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "stprop.h"
#include "stprop_exports.h"

namespace {

// The dynamic symbol of an export: its plain name for a C-linkage one, the
// mangled name of a C++-linkage one, from the module's export table.
const char* symbol_of(const std::string& name) {
  struct Row {
    const char* name;
    const char* symbol;
  };
#define STPROP_HOST_ROW(fn, row_name, symbol, sig, kinds, result) {row_name, symbol},
  static const Row rows[] = {STPROP_EXPORT_TABLE(STPROP_HOST_ROW)};
#undef STPROP_HOST_ROW
  for (const Row& row : rows)
    if (name == row.name) return row.symbol;
  return nullptr;
}

// The module, loaded for the life of the program.
class Module {
 public:
  explicit Module(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle_) dlclose(handle_);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  bool loaded() const { return handle_ != nullptr; }

  // The export of that name (as the export table names it), as a pointer
  // to a function of type F; null (and a message) when there is none.
  template <typename F>
  F* find(const char* name) const {
    const char* symbol = symbol_of(name);
    void* address = symbol ? dlsym(handle_, symbol) : nullptr;
    if (!address) std::fprintf(stderr, "host: the module has no export %s\n", name);
    return reinterpret_cast<F*>(address);
  }

 private:
  void* handle_;
};

// The exports this host calls.
struct Exports {
  int (*initialize)(std::uint32_t, const char*, const char*) = nullptr;
  void (*terminate)() = nullptr;
  int (*simulator_type)(CqnValueObject*, const char*) = nullptr;
  void (*stream_check)(CqnValueObject*) = nullptr;
  void (*comp_info)(CqnSimCaseObject*) = nullptr;
  void (*property_batch)(CqnValueObject*, const char*) = nullptr;
};

// Per SimulatorSource: the stream check and the component import.
struct Kind {
  int source;
  const char* name;
  const char* stream_check;
  const char* comp_info;  // null when the kind has none
};
const Kind kKinds[] = {
    {SIM_SOURCE_TAMREL, "tamrel", "st_prop_check_tamrel_stream_api",
     "st_prop_get_comp_info_tamrel(CqnSimCaseObject*)"},
    {SIM_SOURCE_MORKIN, "morkin", "st_prop_check_morkin_stream_api",
     "st_prop_get_comp_info_morkin(CqnSimCaseObject*)"},
    {SIM_SOURCE_DALVOR, "dalvor", "st_prop_check_dalvor_stream_api",
     "st_prop_get_comp_info_dalvor(CqnSimCaseObject*)"},
    {SIM_SOURCE_VOKEL, "vokel", "st_prop_check_vokel_stream_api",
     "st_prop_get_comp_info_vokel(CqnSimCaseObject*)"},
    {SIM_SOURCE_QUESNA, "quesna", "st_prop_check_quesna_stream_api",
     "st_prop_get_comp_info_quesna(CqnSimCaseObject*)"},
    {SIM_SOURCE_ZYK, "zyk", "st_prop_check_zyk_stream_api", nullptr},
};

// The phase text the property batch takes, from the completed flows.
const char* phase_of(const qnhost::ObjectRef& ref) {
  auto flow = [&](const char* slot) {
    auto v = qnhost::get_slot(ref, slot);
    return v && v->kind == qnhost::SlotValue::Kind::Number ? v->number : 0.0;
  };
  const double liquid = flow("LIQUID MASS FLOW"), vapour = flow("VAPOR MASS FLOW"),
               solid = flow("SOLID MASS FLOW");
  if (solid > 0 && !(liquid > 0) && !(vapour > 0)) return "Solid";
  if (vapour > 0 && liquid > 0) return "Mixed";
  return vapour > 0 ? "Vapor" : "Liquid";
}

void print_slots(const qnhost::ObjectRef& ref) {
  std::printf("%s %lu:%s\n", ref.file.c_str(), ref.class_id, ref.name.c_str());
  for (const auto& [slot, value] : qnhost::slots(ref)) {
    if (value.kind == qnhost::SlotValue::Kind::Number) {
      std::printf("  %-36s %.6g %s\n", slot.c_str(), value.number, value.text.c_str());
    } else if (value.kind == qnhost::SlotValue::Kind::List) {
      std::string items;
      for (const std::string& item : value.list)
        items += (items.empty() ? "\"" : ", \"") + item + "\"";
      std::printf("  %-36s [%s]\n", slot.c_str(), items.c_str());
    } else {
      std::printf("  %-36s %s\n", slot.c_str(), value.text.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MODULE REPORT STREAM\n", argv[0]);
    return 2;
  }
  const char* stream_name = argv[3];

  // 1. The host's own database holds the report.
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "host: cannot read %s\n", argv[2]);
    return 2;
  }
  if (auto error = qnhost::load_json(text.str(), argv[2])) {
    std::fprintf(stderr, "host: %s: %s: %s\n", argv[2], error->place.c_str(),
                 error->message.c_str());
    return 2;
  }
  const auto projects = qnhost::projects();
  if (projects.empty() || projects.front().sim_case_file.empty()) {
    std::fprintf(stderr, "host: %s has no project with a \"proc\" simulator case\n", argv[2]);
    return 2;
  }
  const qnhost::ProjectInfo& project = projects.front();

  // 2. The module, and the exports every host calls.
  Module module(argv[1]);
  if (!module.loaded()) {
    std::fprintf(stderr, "host: %s\n", dlerror());
    return 1;
  }
  Exports x;
  x.initialize =
      module.find<int(std::uint32_t, const char*, const char*)>("st_prop_Initialize_api_init");
  x.terminate = module.find<void()>("st_prop_terminate_init");
  x.simulator_type = module.find<int(CqnValueObject*, const char*)>("get_simulator_type_api");
  x.property_batch = module.find<void(CqnValueObject*, const char*)>("st_prop_get_all_prop_api");
  if (!x.initialize || !x.terminate || !x.simulator_type || !x.property_batch) return 1;

  // 3. Initialise once, before any other call; terminate at the end.
  if (!x.initialize(static_cast<std::uint32_t>(project.user_instance), project.file.c_str(),
                    project.name.c_str())) {
    std::fprintf(stderr, "host: the module did not initialise on project %s\n",
                 project.name.c_str());
    x.terminate();
    return 1;
  }
  int status = 0;
  {
    // The host's objects: opened for the calls, closed before terminating.
    auto options = std::make_unique<CqnGenericObject>(project.user_instance, project.file.c_str(),
                                                      "QUARNEL sizer options", 0, nullptr, 0);
    const int source = x.simulator_type(options.get(), project.file.c_str());
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
      if (k.source == source) kind = &k;
    if (!kind) {
      std::fprintf(stderr, "host: the module knows no simulator for this report (code %d)\n",
                   source);
      status = 2;
    } else {
      x.stream_check = module.find<void(CqnValueObject*)>(kind->stream_check);
      if (kind->comp_info) x.comp_info = module.find<void(CqnSimCaseObject*)>(kind->comp_info);
      auto sim_case = std::make_unique<CqnSimCase>(
          project.user_instance, "proc", project.file.c_str(), project.name.c_str(), 0, 4);
      auto object = std::make_unique<CqnSimCaseObject>(stream_name, 705, sim_case.get(), 0);
      if (!x.stream_check || (kind->comp_info && !x.comp_info)) {
        status = 1;
      } else if (!object->IsValid()) {
        std::fprintf(stderr, "host: no stream %s in %s\n", stream_name,
                     project.sim_case_file.c_str());
        status = 2;
      } else {
        x.stream_check(object.get());
        if (x.comp_info) x.comp_info(object.get());
        const char* phase = phase_of({project.sim_case_file, 705, stream_name});
        std::printf("simulator %s (code %d), stream %s, phase %s\n", kind->name, source,
                    stream_name, phase);
        x.property_batch(object.get(), phase);
      }
    }
  }
  x.terminate();
  if (status != 0) return status;

  // 4. What the module wrote, on the simulator-case object and the project
  // stream of the same name.
  print_slots({project.sim_case_file, 705, stream_name});
  print_slots({project.file, 3005, stream_name});
  for (const std::string& message : qnhost::printed_messages())
    std::printf("message: %s\n", message.c_str());
  return 0;
}

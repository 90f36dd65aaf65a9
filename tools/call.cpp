#include "tools/call.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"
#include "tools/output.h"
#include "tools/report.h"

namespace stprop_tool {
namespace {

// Everything one call owns: the host objects it opened and its buffers.
class CallContext {
 public:
  CallContext(const qnhost::ProjectInfo& project, std::vector<std::string> args)
      : project_(project), args_(std::move(args)) {
    project_handle_.reset(new CqnProject(project.user_instance, project.file.c_str(),
                                         project.name.c_str(), 0, nullptr, nullptr, 0));
    sim_case_.reset(new CqnSimCase(project.user_instance, "proc", project.file.c_str(),
                                   project.name.c_str(), 0, 4));
  }

  std::string next(const char* what) {
    if (pos_ >= args_.size()) throw InputError("missing argument: " + std::string(what));
    return args_[pos_++];
  }
  void finish() const {
    if (pos_ < args_.size())
      throw InputError("too many arguments: \"" + args_[pos_] + "\" is not used");
  }

  qnhost::ObjectRef ref(const std::string& spec) {
    std::string s = spec, file;
    auto at = s.rfind('@');
    if (at != std::string::npos) {
      file = s.substr(at + 1);
      s = s.substr(0, at);
    }
    auto colon = s.find(':');
    char* end = nullptr;
    unsigned long cls = colon == std::string::npos ? 0 : std::strtoul(s.c_str(), &end, 10);
    if (colon == std::string::npos || end != s.c_str() + colon)
      throw InputError("\"" + spec + "\": an object is CLASS:NAME or CLASS:NAME@FILE");
    qnhost::ObjectRef r{file, cls, s.substr(colon + 1)};
    if (!file.empty()) {
      if (!qnhost::object_exists(r)) throw InputError("\"" + spec + "\": no such object");
      return r;
    }
    for (const auto& f : {project_.file, project_.sim_case_file}) {
      r.file = f;
      if (qnhost::object_exists(r)) return r;
    }
    throw InputError("\"" + spec + "\": no such object in " + project_.file + " or " +
                     project_.sim_case_file);
  }

  CqnBaseObject* base_object(const char* what) {
    std::string spec = next(what);
    if (spec == "null") return nullptr;
    qnhost::ObjectRef r = ref(spec);
    CqnBaseObject* o = nullptr;
    if (r.class_id >= 3000 && r.class_id < 4000)
      o = new CqnStream(r.name.c_str(), r.class_id, project_handle_.get(), 0);
    else if (r.class_id == 705 || r.class_id == 805 || r.class_id == 905)
      o = r.file == project_.sim_case_file ? static_cast<CqnBaseObject*>(new CqnSimCaseObject(
                                                 r.name.c_str(), r.class_id, sim_case_.get(), 0))
                                           : nullptr;
    else
      o = new CqnGenericObject(project_.user_instance, r.file.c_str(), r.name.c_str(), 0, nullptr,
                               0);
    if (!o) throw InputError("\"" + spec + "\": not an object this export can take");
    owned_.emplace_back(o);
    return o;
  }
  CqnValueObject* object() { return dynamic_cast<CqnValueObject*>(base_object("object")); }
  CqnStream* stream() {
    CqnBaseObject* o = base_object("stream");
    if (o && !dynamic_cast<CqnStream*>(o)) throw InputError("the object is not a stream");
    return static_cast<CqnStream*>(o);
  }
  CqnSimCaseObject* sim_object() {
    CqnBaseObject* o = base_object("simulator-case object");
    if (o && !dynamic_cast<CqnSimCaseObject*>(o))
      throw InputError("the object is not a simulator-case object");
    return static_cast<CqnSimCaseObject*>(o);
  }
  std::pair<void*, void*> handles() {
    std::string spec = next("object");
    std::pair<void*, void*> h{nullptr, nullptr};
    if (spec != "null") qnhost::object_handles(ref(spec), &h.first, &h.second);
    return h;
  }
  std::pair<void*, void*> lists() {
    CqnValueObject* o = object();
    auto* names = new CStrList;
    auto* values = new CStrList;
    lists_.emplace_back(names);
    lists_.emplace_back(values);
    if (o) o->LoadAllSlots(*names, *values, 0, 0);
    return {names, values};
  }
  const char* text(const char* what) {
    texts_.push_back(std::make_unique<std::string>(next(what)));
    return texts_.back()->c_str();
  }
  char* buffer(const char* what, std::size_t size) {
    std::string initial = next(what);
    return out_buffer(what, size, initial);
  }
  char* out_buffer(const char* what, std::size_t size, const std::string& initial = {}) {
    buffers_.push_back({what, std::vector<char>(size, '\0')});
    std::strncpy(buffers_.back().second.data(), initial.c_str(), size - 1);
    return buffers_.back().second.data();
  }
  int integer(const char* what) {
    std::string s = next(what);
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
      throw InputError("\"" + s + "\": " + what + " must be an integer");
    return static_cast<int>(v);
  }
  double number(const char* what) {
    std::string s = next(what);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end) throw InputError("\"" + s + "\": " + what + " must be a number");
    return v;
  }
  double* out_double(const char* what) {
    doubles_.push_back({what, 0.0});
    return &doubles_.back().second;
  }
  BasisType basis() {
    int b = integer("basis");
    if (b < 0 || b > 2) throw InputError("basis must be 0, 1 or 2");
    return static_cast<BasisType>(b);
  }
  CqnString* names4() {
    names_ = std::make_unique<CqnString[]>(4);
    return names_.get();
  }
  std::uint32_t* locations4() { return locations_; }
  CStrList& parents() { return parents_; }

  void print_outs(std::ostream& out) const {
    for (const auto& [what, buf] : buffers_) out << what << " = \"" << buf.data() << "\"\n";
    for (const auto& [what, v] : doubles_) {
      char s[64];
      std::snprintf(s, sizeof s, "%.17g", v);
      out << what << " = " << s << "\n";
    }
    if (names_) {
      for (int i = 0; i < 4; ++i)
        out << "names[" << i << "] = \"" << names_[i].Text() << "\", locations[" << i
            << "] = " << locations_[i] << "\n";
    }
    for (int i = 0; i < parents_.GetLength(); ++i)
      out << "parents[" << i << "] = \"" << parents_.GetTextAt(i) << "\"\n";
  }

 private:
  const qnhost::ProjectInfo& project_;
  std::vector<std::string> args_;
  std::size_t pos_ = 0;
  std::unique_ptr<CqnProject> project_handle_;
  std::unique_ptr<CqnSimCase> sim_case_;
  std::vector<std::unique_ptr<CqnBaseObject>> owned_;
  std::vector<std::unique_ptr<CStrList>> lists_;
  std::vector<std::unique_ptr<std::string>> texts_;
  std::deque<std::pair<std::string, std::vector<char>>> buffers_;
  std::deque<std::pair<std::string, double>> doubles_;
  std::unique_ptr<CqnString[]> names_;
  std::uint32_t locations_[4] = {0, 0, 0, 0};
  CStrList parents_;
};

std::string show(int v) { return std::to_string(v); }
std::string show(double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%.17g", v);
  return s;
}

using Invoke = std::function<std::string(CallContext&)>;
struct ExportEntry {
  const char* name;
  const char* usage;
  Invoke invoke;
};

#define OBJ_VOID(fn)                                                                                \
  {                                                                                                 \
#fn, "OBJECT", [](CallContext& c) { auto o = c.object(); c.finish(); fn(o); return std::string(); } \
  }
#define OBJ_INT(fn)                                                                        \
  {                                                                                        \
#fn, "OBJECT", [](CallContext& c) { auto o = c.object(); c.finish(); return show(fn(o)); } \
  }
#define SIMOBJ_VOID(fn)                                                                                         \
  {                                                                                                             \
#fn, "SIMCASE-OBJECT", [](CallContext& c) { auto o = c.sim_object(); c.finish(); fn(o); return std::string(); } \
  }
#define FLOW_DISPATCH(fn)                                                                                                                                                               \
  {                                                                                                                                                                                     \
#fn, "CODE OBJECT UNITS", [](CallContext& c) { int code = c.integer("code"); auto h = c.handles(); auto u = c.text("units"); c.finish(); return show(fn(code, h.first, h.second, u)); } \
  }
#define FLOW_VARIANT(fn)                                                                                                                       \
  {                                                                                                                                            \
#fn, "OBJECT UNITS", [](CallContext& c) { auto h = c.handles(); auto u = c.text("units"); c.finish(); return show(fn(h.first, h.second, u)); } \
  }
#define FLOW_VARIANTS(sim)                                                                        \
  FLOW_VARIANT(st_prop_get_gas_mfr_for_##sim), FLOW_VARIANT(st_prop_get_liq_mfr_for_##sim),       \
      FLOW_VARIANT(st_prop_get_solid_mfr_for_##sim), FLOW_VARIANT(st_prop_get_gas_vfr_for_##sim), \
      FLOW_VARIANT(st_prop_get_liq_vfr_for_##sim), FLOW_VARIANT(st_prop_get_solid_vfr_for_##sim)
#define COMP_MAP(fn)                                                                                                                                                                         \
  {                                                                                                                                                                                          \
#fn, "OBJECT SIM-NAME", [](CallContext& c) { auto o = c.object(); auto n = c.buffer("sim_name", 128); auto r = c.out_buffer("result", 128); c.finish(); fn(o, n, r); return std::string(); } \
  }

// The three overloads the composition exports share: a stream with the
// names, locations and basis; a stream alone; a value object with the names
// and locations.
#define COMPOSITION_OVERLOADS(fn)                                               \
  {#fn "(CqnStream*, names, locations, basis)", "STREAM BASIS",                 \
   [](CallContext& c) {                                                         \
     auto s = c.stream();                                                       \
     auto b = c.basis();                                                        \
     c.finish();                                                                \
     return show(fn(s, c.names4(), c.locations4(), b));                         \
   }},                                                                          \
      {#fn "(CqnStream*)", "STREAM",                                            \
       [](CallContext& c) {                                                     \
         auto s = c.stream();                                                   \
         c.finish();                                                            \
         return show(fn(s));                                                    \
       }},                                                                      \
  {                                                                             \
#fn "(CqnValueObject*, names, locations)", "OBJECT", [](CallContext& c) {     \
         auto o = c.object();                                                        \
         c.finish();                                                                 \
         return show(fn(o, c.names4(), c.locations4()));                             \
       } \
  }

const std::vector<ExportEntry>& exports() {
  static const std::vector<ExportEntry> table = {
      {"st_prop_Initialize_api_init", "USER-INSTANCE PROJECT-FILE PROJECT-NAME",
       [](CallContext& c) {
         int ui = c.integer("user instance");
         auto a = c.text("project file");
         auto b = c.text("project name");
         c.finish();
         return show(st_prop_Initialize_api_init(static_cast<std::uint32_t>(ui), a, b));
       }},
      {"st_prop_terminate_init", "",
       [](CallContext& c) {
         c.finish();
         st_prop_terminate_init();
         return std::string();
       }},
      {"get_simulator_type_api", "OBJECT FILE",
       [](CallContext& c) {
         auto o = c.object();
         auto f = c.text("file");
         c.finish();
         return show(get_simulator_type_api(o, f));
       }},
      {"check_which_sim_used", "SOURCE-TYPE",
       [](CallContext& c) {
         auto t = c.text("source type");
         c.finish();
         return show(check_which_sim_used(t));
       }},
      {"ob_adjust_and_add_in_correct_base_type_api",
       "OBJECT SLOT VALUE VALUE-UNITS UNITS0 UNITS1 UNIT-TYPE",
       [](CallContext& c) {
         auto o = c.object();
         auto s = c.text("slot");
         double v = c.number("value");
         auto vu = c.text("value units");
         auto u0 = c.text("units for unit type 0");
         auto u1 = c.text("units for unit type 1");
         int t = c.integer("unit type");
         c.finish();
         return show(ob_adjust_and_add_in_correct_base_type_api(o, s, v, vu, u0, u1, t));
       }},
      {"ob_adjust_and_add_in_correct_base_type",
       "OBJECT SLOT VALUE VALUE-UNITS UNITS0 UNITS1 UNIT-TYPE",
       [](CallContext& c) {
         auto h = c.handles();
         auto s = c.text("slot");
         double v = c.number("value");
         auto vu = c.text("value units");
         auto u0 = c.text("units for unit type 0");
         auto u1 = c.text("units for unit type 1");
         int t = c.integer("unit type");
         c.finish();
         return show(
             ob_adjust_and_add_in_correct_base_type(h.first, h.second, s, v, vu, u0, u1, t));
       }},
      {"CheckSlotForUnits", "OBJECT SLOT",
       [](CallContext& c) {
         auto o = c.object();
         auto s = c.text("slot");
         auto u = c.out_buffer("units_out", 128);
         c.finish();
         return show(CheckSlotForUnits(o, s, u));
       }},
      {"st_prop_get_value_and_units_from_list2", "OBJECT SLOT",
       [](CallContext& c) {
         auto l = c.lists();
         auto s = c.text("slot");
         auto v = c.out_double("value_out");
         auto u = c.out_buffer("units_out", 128);
         c.finish();
         st_prop_get_value_and_units_from_list2(l.first, l.second, s, v, u);
         return std::string();
       }},
      {"st_prop_add_slot_values", "OBJECT SLOT1 SLOT2 SLOT3",
       [](CallContext& c) {
         auto l = c.lists();
         auto a = c.text("first slot");
         auto b = c.text("second slot");
         auto d = c.text("third slot");
         c.finish();
         return show(st_prop_add_slot_values(l.first, l.second, a, b, d));
       }},
      {"st_prop_get_volume", "OBJECT NUMERATOR-SLOT DENOMINATOR-SLOT",
       [](CallContext& c) {
         auto l = c.lists();
         auto a = c.text("numerator slot");
         auto b = c.text("denominator slot");
         c.finish();
         return show(st_prop_get_volume(l.first, l.second, a, b));
       }},
      {"st_prop_get_value_from_list2", "OBJECT SLOT",
       [](CallContext& c) {
         auto l = c.lists();
         auto s = c.buffer("slot", 256);
         auto first = c.out_buffer("first_item_out", 256);
         auto v = c.out_double("value_out");
         c.finish();
         return show(st_prop_get_value_from_list2(l.first, l.second, s, first, *v));
       }},
      {"st_prop_write_error_message", "ITEM DETAIL RUN-MODE",
       [](CallContext& c) {
         auto h = c.handles();
         auto d = c.text("detail");
         auto m = c.text("run mode");
         c.finish();
         st_prop_write_error_message(h.first, h.second, nullptr, d, m);
         return std::string();
       }},
      {"st_prop_setup_get_warning_slot_name", "NUMBER",
       [](CallContext& c) {
         int n = c.integer("number");
         auto out = c.out_buffer("name_out", 128);
         c.finish();
         return show(st_prop_setup_get_warning_slot_name(n, out));
       }},
      {"str_add_blanks_at_end", "TEXT LENGTH",
       [](CallContext& c) {
         auto b = c.buffer("buffer", 512);
         int n = c.integer("length");
         c.finish();
         if (n < 0 || n > 511) throw InputError("length must lie in 0..511");
         str_add_blanks_at_end(b, n);
         return std::string();
       }},
      FLOW_DISPATCH(st_prop_get_gas_mfr),
      FLOW_DISPATCH(st_prop_get_liq_mfr),
      FLOW_DISPATCH(st_prop_get_solid_mfr),
      FLOW_DISPATCH(st_prop_get_gas_vfr),
      FLOW_DISPATCH(st_prop_get_liq_vfr),
      FLOW_DISPATCH(st_prop_get_solid_vfr),
      FLOW_VARIANTS(tamrel),
      FLOW_VARIANTS(vokel),
      FLOW_VARIANTS(quesna),
      FLOW_VARIANTS(fenwik),
      {"st_prop_get_phase", "FIRST SECOND THIRD FOURTH",
       [](CallContext& c) {
         double a = c.number("first"), b = c.number("second"), d = c.number("third"),
                e = c.number("fourth");
         c.finish();
         return show(st_prop_get_phase(a, b, d, e));
       }},
      OBJ_VOID(st_prop_check_tamrel_stream_api),
      OBJ_VOID(st_prop_check_vokel_stream_api),
      OBJ_VOID(st_prop_check_vokex_stream_api),
      OBJ_VOID(st_prop_check_quesna_stream_api),
      OBJ_VOID(st_prop_check_dalvor_stream_api),
      OBJ_VOID(st_prop_check_morkin_stream_api),
      OBJ_VOID(st_prop_check_zyk_stream_api),
      {"st_prop_calculate_vap_density", "PRESSURE-PSI TEMPERATURE-F MOLECULAR-WEIGHT",
       [](CallContext& c) {
         double p = c.number("pressure"), t = c.number("temperature"),
                m = c.number("molecular weight");
         auto r = c.out_double("result");
         c.finish();
         st_prop_calculate_vap_density(p, t, m, r);
         return std::string();
       }},
      OBJ_INT(st_prop_check_heat_stream_tamrel),
      OBJ_INT(st_prop_check_heat_stream_vokel),
      OBJ_INT(st_prop_check_heat_stream_dalvor),
      OBJ_INT(st_prop_check_heat_stream_quesna),
      OBJ_VOID(st_prop_estimate_liq_Cp_api),
      OBJ_VOID(st_prop_estimate_liq_vis_api),
      OBJ_VOID(st_prop_estimate_liq_cond_api),
      OBJ_VOID(st_prop_estimate_liq_st_api),
      OBJ_VOID(st_prop_estimate_vap_Cp_api),
      OBJ_VOID(st_prop_estimate_vap_vis_api),
      OBJ_VOID(st_prop_estimate_vap_cond_api),
      OBJ_VOID(st_prop_calc_vap_vol_flow),
      OBJ_VOID(st_prop_calc_liq_vol_flow),
      OBJ_VOID(st_prop_calc_sol_vol_flow),
      OBJ_VOID(st_prop_calc_tot_vol_flow),
      OBJ_VOID(st_prop_calc_tot_mass_density),
      {"st_prop_get_all_prop_api", "OBJECT PHASE",
       [](CallContext& c) {
         auto o = c.object();
         auto p = c.text("phase");
         c.finish();
         st_prop_get_all_prop_api(o, p);
         return std::string();
       }},
      {"st_prop_obtain_corresponding_gas", "COMPONENT",
       [](CallContext& c) {
         auto b = c.buffer("component", 128);
         c.finish();
         st_prop_obtain_corresponding_gas(b);
         return std::string();
       }},
      {"st_prop_obtain_corresponding_liquid", "COMPONENT",
       [](CallContext& c) {
         auto b = c.buffer("component", 128);
         c.finish();
         st_prop_obtain_corresponding_liquid(b);
         return std::string();
       }},
      {"st_prop_obtain_corresponding_gas_api", "OBJECT COMPONENT",
       [](CallContext& c) {
         auto o = c.base_object("object");
         auto b = c.buffer("component", 128);
         c.finish();
         st_prop_obtain_corresponding_gas_api(o, b);
         return std::string();
       }},
      {"st_prop_obtain_corresponding_liquid_api", "OBJECT COMPONENT",
       [](CallContext& c) {
         auto o = c.base_object("object");
         auto b = c.buffer("component", 128);
         c.finish();
         st_prop_obtain_corresponding_liquid_api(o, b);
         return std::string();
       }},
      SIMOBJ_VOID(st_prop_get_comp_info_tamrel),
      SIMOBJ_VOID(st_prop_get_comp_info_vokel),
      SIMOBJ_VOID(st_prop_get_comp_info_quesna),
      SIMOBJ_VOID(st_prop_get_comp_info_dalvor),
      SIMOBJ_VOID(st_prop_get_comp_info_morkin),
      {"st_prop_get_comp_map_all(CqnValueObject*)", "OBJECT SIM-NAME",
       [](CallContext& c) {
         auto o = c.object();
         auto n = c.buffer("sim_name", 128);
         auto r = c.out_buffer("result", 128);
         c.finish();
         st_prop_get_comp_map_all(o, n, r);
         return std::string();
       }},
      {"st_prop_get_comp_map_all(CqnStream*)", "STREAM SIM-NAME",
       [](CallContext& c) {
         auto o = c.stream();
         auto n = c.buffer("sim_name", 128);
         auto r = c.out_buffer("result", 128);
         c.finish();
         st_prop_get_comp_map_all(o, n, r);
         return std::string();
       }},
      COMP_MAP(st_prop_get_comp_map_tamrel),
      COMP_MAP(st_prop_get_comp_map_vokel),
      COMP_MAP(st_prop_get_comp_map_quesna),
      COMP_MAP(st_prop_get_comp_map_dalvor),
      COMP_MAP(st_prop_get_comp_map_morkin),
      {"st_prop_get_comp_parents", "OBJECT-NAME",
       [](CallContext& c) {
         auto n = c.text("object name");
         c.finish();
         return show(st_prop_get_comp_parents(n, c.parents()));
       }},
      COMPOSITION_OVERLOADS(st_prop_create_comp),
      COMPOSITION_OVERLOADS(st_prop_has_valid_comp),
      {"st_prop_has_valid_comp(CqnValueObject*)", "OBJECT",
       [](CallContext& c) {
         auto o = c.object();
         c.finish();
         return show(st_prop_has_valid_comp(o));
       }},
      {"st_prop_remove_comp(CqnValueObject*)", "OBJECT",
       [](CallContext& c) {
         auto o = c.object();
         c.finish();
         st_prop_remove_comp(o);
         return std::string();
       }},
      {"st_prop_remove_comp(CqnStream*)", "STREAM",
       [](CallContext& c) {
         auto s = c.stream();
         c.finish();
         st_prop_remove_comp(s);
         return std::string();
       }},
  };
  return table;
}

#undef OBJ_VOID
#undef OBJ_INT
#undef SIMOBJ_VOID
#undef FLOW_DISPATCH
#undef FLOW_VARIANT
#undef FLOW_VARIANTS
#undef COMP_MAP
#undef COMPOSITION_OVERLOADS

// Snapshot of every slot of the report's files, to show what a call changed.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const qnhost::ProjectInfo& project) {
  Snapshot s;
  for (const auto& file : {project.file, project.sim_case_file}) {
    if (file.empty()) continue;
    for (const auto& ref : qnhost::objects(file))
      for (const auto& [slot, value] : qnhost::slots(ref))
        s[file + " " + std::to_string(ref.class_id) + ":" + ref.name + " \"" + slot + "\""] =
            value.kind == qnhost::SlotValue::Kind::Text ? "\"" + value.text + "\""
                                                        : value.ValueText();
  }
  return s;
}

const ExportEntry* find_export(const std::string& name) {
  const ExportEntry* prefix_match = nullptr;
  int prefix_matches = 0;
  for (const auto& e : exports()) {
    std::string full = e.name;
    if (full == name) return &e;
    if (full.compare(0, name.size() + 1, name + "(") == 0) {
      prefix_match = &e;
      ++prefix_matches;
    }
  }
  return prefix_matches == 1 ? prefix_match : nullptr;
}

}  // namespace

CLI::Validator file_or_stdin() {
  return CLI::Validator(
      [](std::string& name) { return name == "-" ? std::string() : CLI::ExistingFile(name); },
      "FILE or -");
}

void add_call_options(CLI::App& app, CallOptions& o) {
  // STORE and EXPORT are checked by run_call, so that --list needs neither.
  app.add_option("STORE", o.store, "The store (a report; - reads standard input)")
      ->check(file_or_stdin());
  app.add_option("EXPORT", o.export_name,
                 "The export; an overloaded one as written by --list, e.g. "
                 "\"st_prop_has_valid_comp(CqnStream*)\"");
  app.add_option("ARGS", o.args, "The export's arguments (see --list)");
  app.add_option("-o,--output", o.output, "Write the store after the call to FILE");
  app.add_flag("--in-place", o.in_place, "Write the store over STORE");
  app.add_flag("--list", o.list,
               "List every export with its arguments, then stop (give it before STORE: "
               "what follows EXPORT is the export's arguments)");
  app.positionals_at_end();
}

int run_call(const CallOptions& o) {
  if (o.list) {
    for (const auto& e : exports()) std::cout << e.name << " " << e.usage << "\n";
    return 0;
  }
  if (o.store.empty() || o.export_name.empty())
    throw InputError("call needs a STORE and an EXPORT (stprop call --list lists the exports)");
  const ExportEntry* entry = find_export(o.export_name);
  if (!entry) {
    throw InputError("\"" + o.export_name +
                     "\": not an export (or an overloaded one named without its "
                     "parameters); see stprop call --list");
  }
  if (o.in_place && !o.output.empty())
    throw InputError("-o " + o.output + " and --in-place: give one of them");
  if (o.in_place && o.store == "-")
    throw InputError("--in-place needs a store file, not standard input");
  OutputSet outputs;
  outputs.input(o.store);
  Output* out = nullptr;
  if (o.in_place) out = &outputs.add(o.store, true);
  if (!o.output.empty()) out = &outputs.add(o.output);
  std::ostream& say = out && out->to_stdout() ? std::cerr : std::cout;
  qnhost::ProjectInfo project = load_report(o.store);
  qnhost::set_message_sink(nullptr);
  bool lifecycle = std::string(entry->name).rfind("st_prop_Initialize_api_init", 0) == 0 ||
                   std::string(entry->name) == "st_prop_terminate_init";
  if (!lifecycle)
    st_prop_Initialize_api_init(static_cast<std::uint32_t>(project.user_instance),
                                project.file.c_str(), project.name.c_str());
  Snapshot before = snapshot(project);
  std::string result;
  {
    CallContext context(project, o.args);
    result = entry->invoke(context);
    if (!result.empty()) say << "result = " << result << "\n";
    context.print_outs(say);
  }
  if (!lifecycle) st_prop_terminate_init();
  for (const auto& m : qnhost::printed_messages()) say << "message: " << m << "\n";
  for (const auto& m : qnhost::item_messages()) say << "item message: " << m.text << "\n";
  Snapshot after = snapshot(project);
  for (const auto& [key, value] : after) {
    auto it = before.find(key);
    if (it == before.end())
      say << "slot " << key << ": (none) -> " << value << "\n";
    else if (it->second != value)
      say << "slot " << key << ": " << it->second << " -> " << value << "\n";
  }
  for (const auto& [key, value] : before)
    if (!after.count(key)) say << "slot " << key << ": " << value << " -> (deleted)\n";
  if (out) write_report(*out);
  outputs.commit();
  return 0;
}

}  // namespace stprop_tool

#include "tools/call.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"
#include "include/stprop_exports.h"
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
  // The two handles (slot lists) of one object: the first takes the
  // object's word, the second is its partner.
  void* first_handle() {
    pair_ = handles();
    return pair_.first;
  }
  void* second_handle() const { return pair_.second; }
  void* first_list() {
    pair_ = lists();
    return pair_.first;
  }
  void* second_list() const { return pair_.second; }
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
  // A number as written; one too large for a double is refused (strtod
  // would make it infinite). "inf" and "nan" written out are taken.
  double number(const char* what) {
    std::string s = next(what);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end) throw InputError("\"" + s + "\": " + what + " must be a number");
    if (errno == ERANGE && std::isinf(v))
      throw InputError("\"" + s + "\": " + what + " is too large for a double (at most " +
                       "1.7976931348623157e308)");
    return v;
  }
  // A units argument. For a flow export it must fit the flow: a mass-flow
  // unit for a mass flow (_mfr), a volumetric-flow unit for a volumetric
  // one (_vfr).
  const char* units(const char* what) {
    const char* units = text(what);
    if (export_name_.find("_vfr") != std::string::npos)
      check_units_fit(what, units, "CFH", "a volumetric flow");
    else if (export_name_.find("_mfr") != std::string::npos)
      check_units_fit(what, units, "LB/H", "a mass flow");
    return units;
  }
  void set_export_name(std::string name) { export_name_ = std::move(name); }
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
  std::pair<void*, void*> pair_{nullptr, nullptr};
  std::string export_name_;
};

std::string show(int v) { return std::to_string(v); }
std::string show(double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%.17g", v);
  return s;
}

using stprop_exports::Kind;

// One argument of an export, made from the call's words by its kind (the
// export table's kinds; see stprop_exports.h).
template <typename T>
T argument(CallContext& c, const Kind& k);

std::string what(const Kind& k) {
  std::string w = k.label;
  for (char& ch : w)
    if (ch == '-' || ch == '_') ch = ' ';
  return w;
}

template <>
CqnValueObject* argument<CqnValueObject*>(CallContext& c, const Kind&) {
  return c.object();
}
template <>
CqnStream* argument<CqnStream*>(CallContext& c, const Kind&) {
  return c.stream();
}
template <>
CqnSimCaseObject* argument<CqnSimCaseObject*>(CallContext& c, const Kind&) {
  return c.sim_object();
}
template <>
CqnBaseObject* argument<CqnBaseObject*>(CallContext& c, const Kind&) {
  return c.base_object("object");
}
template <>
void* argument<void*>(CallContext& c, const Kind& k) {
  if (k.kind == "handle_a") return c.first_handle();
  if (k.kind == "handle_b") return c.second_handle();
  if (k.kind == "list_a") return c.first_list();
  if (k.kind == "list_b") return c.second_list();
  return nullptr;  // "null": reserved
}
template <>
const char* argument<const char*>(CallContext& c, const Kind& k) {
  if (k.kind == "units") return c.units(what(k).c_str());
  return c.text(what(k).c_str());
}
template <>
char* argument<char*>(CallContext& c, const Kind& k) {
  if (k.kind == "out") return c.out_buffer(k.label.c_str(), k.width);
  return c.buffer(k.label.c_str(), k.width);
}
template <>
int argument<int>(CallContext& c, const Kind& k) {
  const int v = c.integer(what(k).c_str());
  if (k.kind == "length" && (v < 0 || static_cast<std::size_t>(v) >= k.width))
    throw InputError(what(k) + " must lie in 0.." + std::to_string(k.width - 1));
  return v;
}
template <>
std::uint32_t argument<std::uint32_t>(CallContext& c, const Kind& k) {
  return static_cast<std::uint32_t>(c.integer(what(k).c_str()));
}
template <>
double argument<double>(CallContext& c, const Kind& k) {
  return c.number(what(k).c_str());
}
template <>
double* argument<double*>(CallContext& c, const Kind& k) {
  return c.out_double(k.label.c_str());
}
template <>
double& argument<double&>(CallContext& c, const Kind& k) {
  return *c.out_double(k.label.c_str());
}
template <>
BasisType argument<BasisType>(CallContext& c, const Kind&) {
  return c.basis();
}
template <>
CqnString* argument<CqnString*>(CallContext& c, const Kind&) {
  return c.names4();
}
template <>
std::uint32_t* argument<std::uint32_t*>(CallContext& c, const Kind&) {
  return c.locations4();
}
template <>
CStrList& argument<CStrList&>(CallContext& c, const Kind&) {
  return c.parents();
}

// Makes every argument from the words, left to right, then calls.
template <typename R, typename... P, std::size_t... I>
std::string call_with(R (*fn)(P...), CallContext& c, const std::vector<Kind>& kinds,
                      std::index_sequence<I...>) {
  std::tuple<P...> args{argument<P>(c, kinds[I])...};  // braced: in order
  c.finish();
  if constexpr (std::is_void_v<R>) {
    std::apply(fn, args);
    return std::string();
  } else {
    return show(std::apply(fn, args));
  }
}

template <typename R, typename... P>
std::string call_export(R (*fn)(P...), CallContext& c, const std::vector<Kind>& kinds) {
  return call_with(fn, c, kinds, std::index_sequence_for<P...>{});
}

using Invoke = std::function<std::string(CallContext&)>;
struct ExportEntry {
  std::string name;
  std::string usage;
  Invoke invoke;
};

// The words a kind takes from the command line ("" for one that takes none).
std::string usage_word(const Kind& k) {
  static const char* const kTakesNone[] = {"handle_b", "list_b",     "null",
                                           "out",      "out_double", "ref_double",
                                           "names4",   "locations4", "parents"};
  for (const char* none : kTakesNone)
    if (k.kind == none) return "";
  std::string label = k.label;
  if (k.kind == "simobject" && label == k.kind) label = "simcase-object";
  if ((k.kind == "handle_a" || k.kind == "list_a" || k.kind == "baseobject") && label == k.kind)
    label = "object";
  std::string word;
  for (char ch : label) word += ch == '_' ? '-' : static_cast<char>(std::toupper(ch));
  return word;
}

ExportEntry entry(const char* name, const char* kinds, Invoke invoke) {
  ExportEntry e{name, "", std::move(invoke)};
  for (const Kind& k : stprop_exports::parse_kinds(kinds)) {
    std::string w = usage_word(k);
    if (w.empty()) continue;
    if (!e.usage.empty()) e.usage += ' ';
    e.usage += w;
  }
  return e;
}

// Every export, from the module's export table.
const std::vector<ExportEntry>& exports() {
#define STPROP_CALL_ROW(fn, name, symbol, sig, kinds, result)                   \
  entry(name, kinds, [](CallContext& c) {                                       \
    static const std::vector<Kind> parsed = stprop_exports::parse_kinds(kinds); \
    return call_export(STPROP_EXPORT_POINTER(fn, sig), c, parsed);              \
  }),
  static const std::vector<ExportEntry> table = {STPROP_EXPORT_TABLE(STPROP_CALL_ROW)};
#undef STPROP_CALL_ROW
  return table;
}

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

// The export a name names: its exact name; a plain name when not
// overloaded; or a name with its first parameters, "name(CqnStream*)",
// when that fits one overload only.
const ExportEntry* find_export(const std::string& name) {
  const ExportEntry* match = nullptr;
  int matches = 0;
  std::string prefix = name;
  if (!prefix.empty() && prefix.back() == ')') prefix.pop_back();
  for (const auto& e : exports()) {
    if (e.name == name) return &e;
    const bool plain = e.name.compare(0, name.size() + 1, name + "(") == 0;
    const bool first_parameters = name.find('(') != std::string::npos &&
                                  e.name.compare(0, prefix.size(), prefix) == 0 &&
                                  (e.name[prefix.size()] == ',' || e.name[prefix.size()] == ')');
    if (plain || first_parameters) {
      match = &e;
      ++matches;
    }
  }
  return matches == 1 ? match : nullptr;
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
  app.add_option("-o,--output", o.output,
                 "Write the store after the call to FILE (- = standard output; what the call "
                 "prints then goes to standard error)");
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
    context.set_export_name(entry->name);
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

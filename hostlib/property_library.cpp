// The stand-in property library: its start and stop, the loading of its
// data file into the store, component lookups, the estimates by component
// and by stream composition, and the seam and call record tests use.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "host/qnprop.h"
#include "host/qnutil.h"
#include "hostlib/chemsep.h"
#include "hostlib/data_dir.h"
#include "hostlib/internal.h"
#include "hostlib/property_data.h"
#include "hostlib/property_eval.h"
#include "hostlib/property_names.h"
#include "hostlib/property_pressure.h"
#include "hostlib/qnstore.h"
#include "hostlib/store_model.h"
#include "hostlib/text_form.h"

namespace qnhost {

namespace {

using prop::Basis;
using prop::Phase;
using prop::PropertyData;
using prop::Quantity;

constexpr const char* kDataFileName = "qnprop.json";
constexpr const char* kCompositionSlot = "composition object";
constexpr const char* kBasisSlot = "fraction basis";
// A report's own component names: a generic object of this name in a
// project's file, whose text slots map a name as the report writes it to a
// library component ("Agua": "Water").
constexpr const char* kSynonymsObject = "_component_synonyms_";
// The call record keeps the latest calls, at least this many: a host that
// runs long (a report of a million streams makes seven million calls)
// must not grow without bound.
constexpr std::size_t kKeptCalls = std::size_t{1} << 16;

// The estimates of one stream (its heat capacity, viscosity, conductivity
// and surface tension in a phase) read the same composition, and
// resolving it into the library's components is the same work each time:
// the composition last resolved is kept with all that decides its
// resolution (the data, the basis, every share's name and fraction bit for
// bit, the report's synonyms), and a call that reads the same reuses it.
// It is read afresh on every call: a slot written between two estimates
// makes the next one resolve again.
struct KeptComposition {
  bool kept = false;  // false: nothing kept (no call yet, or the data changed)
  Basis basis = Basis::Mass;
  std::vector<prop::Share> shares;
  prop::ReportSynonyms own;
  prop::ResolvedMixture mixture;
  prop::PressureParts pressure;
};

// The same for the estimates by component: each component's parts for the
// pressure corrections, by its place in the data, resolved when it is first
// asked for (they depend on the data alone).
struct KeptComponent {
  std::vector<std::optional<prop::PressureParts>> by_place;
};

struct LibraryState {
  std::unique_ptr<PropertyData> data;  // the data file as last loaded
  // Resolved with data; cleared when it is replaced.
  KeptComposition kept;
  KeptComponent kept_component;
  prop::PartValues values;  // the data's component values at the latest temperature
  bool initialised = false;
  std::function<std::optional<double>(const PropertyCall&)> override_fn;
  std::vector<PropertyCall> calls;
  // The function names' room of records the trim let go, for the records
  // made next: a record's name is then written into room it already has.
  std::vector<std::string> spare_names;
  std::string data_path;     // the data file read last
  std::string data_problem;  // why none could be used
};

LibraryState& state() {
  static LibraryState s;
  return s;
}

// Forgets all that was resolved or worked out with the data, before it is
// replaced.
void forget_resolved() {
  LibraryState& s = state();
  s.kept = KeptComposition{};
  s.kept_component = KeptComponent{};
  s.values.clear();
}

// The store's property file, if it has one.
bool store_property_file(std::string& path, unsigned long& instance) {
  const detail::File* f = detail::store().property_file();
  if (!f) return false;
  path = f->path;
  instance = f->property_instance;
  return true;
}

void copy_bounded(char* dst, std::size_t cap, const std::string& src) {
  if (!dst || cap == 0) return;
  const std::size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

std::optional<Phase> phase_of(const char* phase) {
  if (!phase) return std::nullopt;
  if (std::strcmp(phase, "liquid") == 0) return Phase::Liquid;
  if (std::strcmp(phase, "gas") == 0) return Phase::Gas;
  return std::nullopt;
}

std::string number_text(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

// Records the call, counts it, and answers the override's value if it has
// one. The record is made in place; `traced` makes the text that names the
// component or object in the trace, only when the trace is on.
template <typename Traced>
std::optional<double> record(std::string_view function, const char* subject, Traced&& traced,
                             double t_k, double p_atm, const char* phase) {
  LibraryState& s = state();
  ++detail::mutable_counters().lib_calls;
  detail::trace_lazy([&] {
    return std::string(function) + "(" + traced() + ", " + number_text(t_k) + ", " +
           number_text(p_atm) + ", " + detail::quoted(phase) + ")";
  });
  if (s.calls.size() >= 2 * kKeptCalls) {
    const auto first_kept = s.calls.end() - static_cast<std::ptrdiff_t>(kKeptCalls) + 1;
    if (s.spare_names.capacity() < kKeptCalls + 1) s.spare_names.reserve(kKeptCalls + 1);
    for (auto it = s.calls.begin(); it != first_kept; ++it)
      s.spare_names.push_back(std::move(it->function));
    s.calls.erase(s.calls.begin(), first_kept);
  }
  // Room for the most the record holds, once: it never moves as it grows.
  if (s.calls.capacity() < 2 * kKeptCalls) s.calls.reserve(2 * kKeptCalls);
  PropertyCall& made = s.calls.emplace_back();
  if (!s.spare_names.empty()) {
    made.function = std::move(s.spare_names.back());
    s.spare_names.pop_back();
  }
  made.function.assign(function);
  if (subject) made.component = subject;
  made.t_k = t_k;
  made.p_atm = p_atm;
  if (phase) made.phase = phase;
  // The override gets copies (of itself too): it may call the library, or
  // replace the override, while it runs.
  if (auto fn = s.override_fn) {
    const PropertyCall call = made;
    const std::size_t seq = s.calls.size();
    auto v = fn(call);
    // The override may have made calls of its own; this call is the one at
    // seq - 1 unless the record was trimmed meanwhile.
    if (v && seq <= s.calls.size() && s.calls[seq - 1].function == call.function) {
      PropertyCall& done = s.calls[seq - 1];
      done.answer = *v;
      done.source = "override";
      done.covered = 1.0;
    }
    return v;
  }
  return std::nullopt;
}

// Completes the latest call's record with its answer and where it came
// from.
double finish(prop::Estimate&& e) {
  LibraryState& s = state();
  if (!s.calls.empty()) {
    PropertyCall& call = s.calls.back();
    call.answer = e.value ? *e.value : -1.0;
    call.covered = e.value ? e.covered : 0.0;
    if (e.value) {
      call.source = std::move(e.source);
      call.method = std::move(e.method);
      call.reason.clear();
    } else {
      call.source.clear();
      call.method.clear();
      call.reason = std::move(e.reason);
    }
  }
  return e.value ? *e.value : -1.0;
}

double finish(const char* reason) {
  prop::Estimate e;
  e.reason = reason;
  return finish(std::move(e));
}

// The report's own synonyms, from every project's file. Most reports have
// none: their absence costs a look in each project's file, and no look at
// all while no record and no project has been added since the last look
// found none.
void read_report_synonyms(prop::ReportSynonyms& out) {
  struct None {
    unsigned long next_record_id = 0;  // 0: not known
    std::size_t projects = 0;
  };
  static None none;
  out.clear();
  const detail::Store& store = detail::store();
  if (none.next_record_id == store.next_record_id() && none.projects == store.projects().size())
    return;
  bool any = false;
  for (const detail::ProjectEntry& p : store.projects()) {
    const detail::File* f = store.file(p.file);
    if (!f || !store.find(*f, QN_CLASS_GENERIC, kSynonymsObject)) {
      any = any || !f;
      continue;
    }
    any = true;
    for (auto& [slot, value] : slots(ObjectRef{p.file, QN_CLASS_GENERIC, kSynonymsObject}))
      if (value.kind == SlotValue::Kind::Text) out.emplace_back(slot, std::move(value.text));
  }
  none = any ? None{} : None{store.next_record_id(), store.projects().size()};
}

prop::ReportSynonyms report_synonyms() {
  prop::ReportSynonyms out;
  read_report_synonyms(out);
  return out;
}

// The component a text names, by the name index and the report's
// synonyms.
prop::NameMatch match_component(const PropertyData& data, const char* text, bool close = false) {
  const prop::ReportSynonyms own = report_synonyms();
  return data.names().match(data, text ? text : "", &own, close);
}

// The same without the level, the candidates or close names.
const prop::Component* component_named(const PropertyData& data, const char* text,
                                       bool* ambiguous = nullptr) {
  // Read into room kept from call to call: nothing the lookup calls comes
  // back here.
  static prop::ReportSynonyms own;
  read_report_synonyms(own);
  return data.names().component(data, text ? text : "", &own, ambiguous);
}

// ---------------------------------------------------------------------------
// By component

double for_phase(std::string_view function, Quantity q, const char* component, double t_k,
                 double p_atm, const char* phase) {
  if (auto v = record(
          function, component, [&] { return detail::quoted(component); }, t_k, p_atm, phase))
    return *v;
  const PropertyData* data = state().data.get();
  const auto ph = phase_of(phase);
  if (!data) return finish("no data file");
  if (!component || !ph) return finish("no component or phase");
  bool ambiguous = false;
  const prop::Component* c = component_named(*data, component, &ambiguous);
  if (!c) return finish(ambiguous ? "ambiguous component name" : "unknown component");
  std::vector<std::optional<prop::PressureParts>>& kept = state().kept_component.by_place;
  const prop::Component* const first = data->components.data();
  const std::less<const prop::Component*> before;
  if (before(c, first) || !before(c, first + data->components.size())) {
    // Not one of the data's own components (none is): resolved each time.
    prop::PressureParts parts;
    prop::resolve_pressure_parts(*data, {{c->name, 1.0}}, Basis::Mole, nullptr, parts);
    return finish(prop::at_pressure(*data, parts, q, *ph, t_k, p_atm,
                                    prop::component_estimate(*data, *c, q, *ph, t_k, p_atm)));
  }
  if (kept.size() != data->components.size()) kept.assign(data->components.size(), std::nullopt);
  std::optional<prop::PressureParts>& parts = kept[static_cast<std::size_t>(c - first)];
  if (!parts) {
    prop::PressureParts resolved;
    prop::resolve_pressure_parts(*data, {{c->name, 1.0}}, Basis::Mole, nullptr, resolved);
    parts = std::move(resolved);
  }
  prop::PartValues* values = &state().values;
  prop::Estimate e = prop::water_alone(*parts)
                         ? prop::Estimate{}
                         : prop::component_estimate(*data, *c, q, *ph, t_k, p_atm, values);
  prop::correct_at_pressure(*data, *parts, q, *ph, t_k, p_atm, e, values);
  return finish(std::move(e));
}

// ---------------------------------------------------------------------------
// By stream composition

// The project stream class a simulator-case object class pairs with.
unsigned long paired_stream_class(unsigned long sim_class) {
  switch (sim_class) {
    case QN_CLASS_SIMCASE_705:
      return QN_CLASS_STREAM_3005;
    case QN_CLASS_SIMCASE_805:
      return QN_CLASS_STREAM_3305;
    case QN_CLASS_SIMCASE_905:
      return QN_CLASS_STREAM_3205;
    default:
      return 0;
  }
}

// Where a composition object is named: its record, with the instance and
// file it was opened under.
struct CompositionRef {
  const detail::Record* record = nullptr;
  unsigned long user_instance = 0;
  const char* file = "";
  const char* name = "";
};

// The library reads the store's records where they are rather than through
// handles of its own, but as a host operation it is still seen to open the
// handles and make the read it stands for: each counts, traces and meets
// the injected faults as the handle would (`CqnBaseMem` allocations for
// the ones made on the heap).
void opened_on_heap() {
  if (detail::allocation_fault_due()) throw std::bad_alloc();
}

// A record found by name, kept by its ids: while it is in the store it is
// the one record of that class and name in its file, and finding it again
// costs a look at its place.
struct KeptFind {
  unsigned long file_id = 0;
  unsigned long record_id = 0;
};

const detail::Record* find_kept(KeptFind& kept, const detail::File& f, unsigned long class_id,
                                std::string_view name) {
  const detail::Store& store = detail::store();
  if (kept.file_id == f.id) {
    const detail::Record* r = store.record(f.id, kept.record_id);
    if (r != nullptr && r->class_id == class_id && r->name == name) return r;
  }
  const detail::Record* r = store.find(f, class_id, name);
  if (r != nullptr) kept = KeptFind{f.id, r->id};
  return r;
}

// A generic object's handle opened by instance, file and name (create 0),
// as the host sees it.
void count_generic(unsigned long user_instance, const char* file, const char* name) {
  ++detail::mutable_counters().handles_opened;
  detail::trace_lazy([&] {
    return "CqnGenericObject(" + std::to_string(user_instance) + ", " + detail::quoted(file) +
           ", " + detail::quoted(name) + ", 0)";
  });
}

// The generic object of that name in a file, kept by id.
const detail::Record* generic_in(const detail::File& f, const char* name) {
  static KeptFind kept;
  return name[0] == '\0' ? nullptr : find_kept(kept, f, QN_CLASS_GENERIC, name);
}

// The same with the record it binds to, or null.
const detail::Record* open_generic(unsigned long user_instance, const char* file,
                                   const char* name) {
  count_generic(user_instance, file, name);
  if (name[0] == '\0') return nullptr;
  const detail::File* f = detail::store().file(std::string_view(file));
  if (f == nullptr || f->user_instance != user_instance) return nullptr;
  return generic_in(*f, name);
}

// The composition object a holder names in its own file, read from the
// holder's "composition object" slot (with inheritance) into name; the
// composition object lives in the holder's own file, and a name the holder
// inherits from an object of another file names nothing here.
std::optional<CompositionRef> composition_named_by(CqnValueObject& holder,
                                                   char (&name)[QN_TEXT_LEN]) {
  name[0] = '\0';
  if (!holder.IsValid() ||
      !holder.GetValueWithInheritance(kCompositionSlot, name, nullptr, sizeof name) ||
      name[0] == '\0')
    return std::nullopt;
  const detail::Record* r = open_generic(holder.UserInstance(), holder.FnWithPath(), name);
  if (r == nullptr) return std::nullopt;
  return CompositionRef{r, holder.UserInstance(), holder.FnWithPath(), name};
}

// The same for the project stream of that class and name in the file of a
// project, as a `CqnStream` opened in a `CqnProject` of the project's file
// and name would answer it.
std::optional<CompositionRef> composition_named_by_stream(const detail::ProjectEntry& p,
                                                          unsigned long stream_class,
                                                          const char* stream_name,
                                                          char (&name)[QN_TEXT_LEN]) {
  const detail::Store& store = detail::store();
  const detail::File* pf = store.file(p.file);
  const unsigned long user_instance = pf ? pf->user_instance : 1;
  ++detail::mutable_counters().handles_opened;
  detail::trace_lazy([&] {
    return "CqnProject(" + detail::quoted(p.file.c_str()) + ", " + detail::quoted(p.name.c_str()) +
           ")";
  });
  const detail::ProjectEntry* bound = store.project(p.file.c_str(), p.name.c_str());
  const detail::File* f = bound == nullptr ? nullptr : bound == &p ? pf : store.file(bound->file);
  if (f != nullptr && f->user_instance != user_instance) f = nullptr;
  opened_on_heap();
  ++detail::mutable_counters().handles_opened;
  detail::trace_lazy([&] {
    return "CqnStream(" + detail::quoted(stream_name) + ", " + std::to_string(stream_class) + ")";
  });
  static KeptFind kept;
  const detail::Record* stream = f ? find_kept(kept, *f, stream_class, stream_name) : nullptr;
  if (stream == nullptr) return std::nullopt;
  // GetValueWithInheritance of the stream's "composition object" as text.
  ++detail::mutable_counters().read_text;
  ++detail::mutable_counters().read_inherited;
  detail::trace_lazy([&] {
    return "GetValueWithInheritance(" + detail::describe(stream_class, stream_name) + ", " +
           detail::quoted(kCompositionSlot) + ", text)";
  });
  detail::maybe_fail_read();
  const detail::SlotView v = store.find_stream_inherited(*stream, kCompositionSlot);
  if (!v.is(SlotValue::Kind::Text)) return std::nullopt;
  detail::copy_out(name, sizeof name, v.text());
  if (name[0] == '\0') return std::nullopt;
  // Opened by the stream's instance and file: the file found by its path is
  // the stream's own (unless the path holds a NUL, where it is cut short).
  const char* file = f->path.c_str();
  const detail::Record* r =
      f->path.size() == std::strlen(file)
          ? (count_generic(f->user_instance, file, name), generic_in(*f, name))
          : open_generic(f->user_instance, file, name);
  if (r == nullptr) return std::nullopt;
  return CompositionRef{r, f->user_instance, file, name};
}

// A simulator-case object's composition is named by the project stream it
// pairs with, in the project of its simulator case; failing that, by the
// object itself.
std::optional<CompositionRef> composition_of(CqnValueObject& object, char (&name)[QN_TEXT_LEN]) {
  if (const unsigned long stream_class = paired_stream_class(object.ClassId())) {
    const std::string_view sim_file = object.FnWithPath();
    for (const detail::ProjectEntry& p : detail::store().projects()) {
      const detail::SimCaseEntry* proc = p.find_case("proc");
      if ((proc ? std::string_view(proc->file) : std::string_view()) != sim_file) continue;
      if (auto ref = composition_named_by_stream(p, stream_class, object.ObjectName(), name))
        return ref;
    }
  }
  return composition_named_by(object, name);
}

// The fractions and basis of a composition object.
struct Composition {
  Basis basis = Basis::Mass;
  std::vector<prop::Share> shares;
};

// Reads a composition object's record into comp (its texts' room reused
// from call to call); false when it cannot be used (no basis, a basis other
// than "mass" or "mole").
bool read_composition(const detail::Record* r, Composition& comp) {
  // The slots are read where they are, in the order of their names (the
  // order slots() gives).
  static std::vector<const detail::SlotTable::Entry*> sorted;
  r->slots.sorted_by_name(sorted);
  bool has_basis = false;
  std::size_t n = 0;
  for (const detail::SlotTable::Entry* entry : sorted) {
    const detail::SlotView value = r->slots.view(*entry);
    const std::string& slot = entry->name_text();
    if (slot == kBasisSlot) {
      if (value.kind() != SlotValue::Kind::Text) return false;
      if (value.text() == "mass") {
        comp.basis = Basis::Mass;
      } else if (value.text() == "mole") {
        comp.basis = Basis::Mole;
      } else {
        return false;
      }
      has_basis = true;
    } else if (value.kind() == SlotValue::Kind::Number) {
      if (n == comp.shares.size()) comp.shares.emplace_back();
      prop::Share& share = comp.shares[n++];
      share.component.assign(slot);
      share.fraction = value.number();
    }
  }
  comp.shares.resize(n);
  return has_basis;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_shares(const std::vector<prop::Share>& a, const std::vector<prop::Share>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_bits(a[i].fraction, b[i].fraction) || a[i].component != b[i].component) return false;
  return true;
}

// The kept resolution of comp, resolved again unless it is the one kept.
const KeptComposition& resolved(const PropertyData& data, const Composition& comp,
                                const prop::ReportSynonyms& own) {
  KeptComposition& k = state().kept;
  if (k.kept && k.basis == comp.basis && same_shares(k.shares, comp.shares) && k.own == own)
    return k;
  k.kept = false;
  prop::resolve_mixture(data, comp.shares, comp.basis, &own, k.mixture);
  prop::resolve_pressure_parts(data, comp.shares, comp.basis, &own, k.pressure);
  k.basis = comp.basis;
  k.shares = comp.shares;
  k.own = own;
  k.kept = true;
  return k;
}

double for_stream(std::string_view function, Quantity q, CqnValueObject* object, double t_k,
                  double p_atm, const char* phase) {
  const bool valid = object && object->IsValid();
  const char* name = valid ? object->ObjectName() : "";
  auto traced = [&] {
    return valid ? detail::describe(object->ClassId(), name) : std::string("null");
  };
  // An override may remove the object while it runs: the object is asked
  // again only when one ran.
  const bool overridden = static_cast<bool>(state().override_fn);
  if (auto v = record(function, name, traced, t_k, p_atm, phase)) return *v;
  const PropertyData* data = state().data.get();
  const auto ph = phase_of(phase);
  if (!data) return finish("no data file");
  if (!(overridden ? object && object->IsValid() : valid) || !ph)
    return finish("no object or phase");
  char name_read[QN_TEXT_LEN];
  const auto ref = composition_of(*object, name_read);
  if (!ref) return finish("no composition object");
  // The composition object is opened again for the read, as a heap handle,
  // and binds to the record just found: nothing has changed in between.
  opened_on_heap();
  count_generic(ref->user_instance, ref->file, ref->name);
  // The estimates of one stream read the same record: its slots are read
  // again only when they are not, entry for entry (name, kind, value and
  // number, bit for bit), the ones read last from that record. Its texts
  // are the store's, one id for each distinct text, and a record's id is
  // never given twice, not even by another store.
  struct LastRead {
    unsigned long record_id = 0;  // 0: none
    std::vector<detail::SlotTable::Entry> entries;
    bool usable = false;
  };
  static LastRead last;
  static Composition comp;
  const detail::Record* r = ref->record;
  const auto& slots = r->slots;
  static_assert(sizeof(detail::SlotTable::Entry) == 16, "entries are compared as bytes");
  if (last.record_id != r->id || last.entries.size() != slots.size() ||
      (slots.size() != 0 && std::memcmp(last.entries.data(), &*slots.begin(),
                                        slots.size() * sizeof(detail::SlotTable::Entry)) != 0)) {
    last.record_id = 0;
    last.usable = read_composition(r, comp);
    last.entries.assign(slots.begin(), slots.end());
    last.record_id = r->id;
  }
  if (!last.usable) return finish("composition object not usable");
  static prop::ReportSynonyms own;
  read_report_synonyms(own);
  const KeptComposition& k = resolved(*data, comp, own);
  // Water alone is answered by its formulations: the mixing rules' estimate
  // would go unused.
  prop::PartValues* values = &state().values;
  prop::Estimate e =
      prop::water_alone(k.pressure)
          ? prop::Estimate{}
          : prop::mixture_estimate(*data, k.mixture, comp.basis, q, *ph, t_k, values);
  prop::correct_at_pressure(*data, k.pressure, q, *ph, t_k, p_atm, e, values);
  return finish(std::move(e));
}

// ---------------------------------------------------------------------------
// Data file

bool add_store_objects(const PropertyData& d) {
  if (const detail::File* f = detail::store().file(d.file); f != nullptr && !f->library_data) {
    // A file of the store's own under the data file's name is never
    // replaced.
    return false;
  }
  if (has_file(d.file)) {
    for (const ObjectRef& ref : objects(d.file)) remove_object(ref);
  } else {
    add_file(d.file, d.instance);
  }
  set_property_file(d.file, d.instance);
  detail::store().file(d.file)->library_data = true;
  for (const prop::DataObject& o : d.objects) {
    const ObjectRef ref = add_object(d.file, QN_CLASS_GENERIC, o.name);
    for (const auto& [slot, value] : o.slots) set_slot(ref, slot, value);
    set_parents(ref, o.parents);
  }
  // Each component as a generic object: its constants, its corresponding
  // components; a mixture lists its mole fractions as a composition object
  // does. Steam inherits Water's constants through its parent.
  for (const prop::Component& c : d.components) {
    const ObjectRef ref = add_object(d.file, QN_CLASS_GENERIC, c.name);
    if (c.is_mixture()) {
      set_slot(ref, kBasisSlot, SlotValue::Text("mole"));
      for (const auto& [part, x] : c.mole_fractions) set_slot(ref, part, SlotValue::Number(x));
      set_slot(ref, "MOLECULAR WEIGHT", SlotValue::Number(d.molecular_weight(c)));
    } else if (c.same_as.empty()) {
      set_slot(ref, "CAS NUMBER", SlotValue::Text(c.cas));
      set_slot(ref, "MOLECULAR WEIGHT", SlotValue::Number(c.mw));
      set_slot(ref, "CRITICAL TEMPERATURE", SlotValue::Number(c.tc_k, "DEG K"));
      set_slot(ref, "CRITICAL PRESSURE", SlotValue::Number(c.pc_pa / 101325.0, "ATM"));
      set_slot(ref, "NORMAL BOILING POINT", SlotValue::Number(c.tb_k, "DEG K"));
    }
    if (!c.corresponding_gas.empty())
      set_slot(ref, "CORRESPONDING GAS", SlotValue::Text(c.corresponding_gas));
    if (!c.corresponding_liquid.empty())
      set_slot(ref, "CORRESPONDING LIQUID", SlotValue::Text(c.corresponding_liquid));
    set_parents(ref, c.parents);
  }
  return true;
}

// The data file, from the first of the data directories that holds it.
std::optional<std::pair<std::string, std::string>> read_data_file() {
  const std::vector<std::string> dirs = detail::data_directories();
  for (const std::string& dir : dirs) {
    const std::string path = dir + "/" + kDataFileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    return std::make_pair(path, text.str());
  }
  return std::nullopt;
}

void report(const std::string& message) { m_printf("%s\n", message.c_str()); }
void report_all(const std::vector<std::string>& messages) {
  for (const std::string& m : messages) report(m);
}

constexpr const char* kChemsepFile = "chemsep/chemsep1.xml";

// The data file with the ChemSep database added, found in the first data
// directory that has it. Without it the curated data answer alone, and the
// library says so.
// What the library says of the reading goes to said, in order, for the
// caller to report: nothing here touches the store or the library's state.
std::variant<PropertyData, LoadError> parse_library_data(const std::string& text,
                                                         const std::string& source,
                                                         std::vector<std::string>& said) {
  auto parsed = prop::parse_property_data(text, source);
  auto* data = std::get_if<PropertyData>(&parsed);
  if (!data) return parsed;
  for (const std::string& dir : detail::data_directories()) {
    const std::string path = dir + "/" + kChemsepFile;
    if (!std::ifstream(path)) continue;
    auto read = prop::read_chemsep(path);
    if (auto* chemsep = std::get_if<prop::ChemsepData>(&read)) {
      data->add_database(std::move(chemsep->compounds));
      for (const std::string& s : data->unresolved_synonyms())
        said.push_back("Property library: " + source + ": synonym " + s +
                       " names no component; left out.");
    } else {
      const LoadError& e = std::get<LoadError>(read);
      said.push_back("Property library: " + e.place + ": " + e.message +
                     "; the curated data answer alone.");
    }
    return parsed;
  }
  said.push_back(std::string("Property library: ") + kChemsepFile +
                 " not found; the curated data answer alone.");
  return parsed;
}

// The data file and the database as Prop32_Initialize reads them: the
// data directories searched, the file found in them (if any), its data
// parsed and what the parse said.
struct LibraryRead {
  std::vector<std::string> dirs;
  std::optional<std::pair<std::string, std::string>> file;
  std::optional<std::variant<PropertyData, LoadError>> parsed;  // with file
  std::vector<std::string> said;
};

LibraryRead read_library() {
  LibraryRead read;
  read.dirs = detail::data_directories();
  read.file = read_data_file();
  if (read.file) read.parsed = parse_library_data(read.file->second, read.file->first, read.said);
  return read;
}

// The read ahead alive (PropertyDataReadAhead), on the thread that made it.
struct ReadAhead {
  std::thread thread;
  LibraryRead read;
  std::exception_ptr failed;
  bool taken = false;
};
ReadAhead* g_read_ahead = nullptr;

// What the read ahead read, once (null: none, or it was taken, or the data
// directories have changed since it began); a failure of its thread is
// thrown here, where reading would have thrown it.
std::optional<LibraryRead> take_read_ahead() {
  ReadAhead* ahead = g_read_ahead;
  if (ahead == nullptr || ahead->taken) return std::nullopt;
  ahead->taken = true;
  ahead->thread.join();
  if (ahead->failed) std::rethrow_exception(ahead->failed);
  if (ahead->read.dirs != detail::data_directories()) return std::nullopt;
  return std::move(ahead->read);
}

// The read ahead alive, its thread done with and what it read left unused.
void forget_read_ahead() {
  ReadAhead* ahead = g_read_ahead;
  if (ahead == nullptr || ahead->taken) return;
  ahead->taken = true;
  ahead->thread.join();
}

// Keeps parsed as the library's data, its objects added to the store.
std::optional<LoadError> keep_library_data(std::variant<PropertyData, LoadError>&& parsed) {
  if (auto* error = std::get_if<LoadError>(&parsed)) return *error;
  auto data = std::make_unique<PropertyData>(std::move(std::get<PropertyData>(parsed)));
  const bool added = add_store_objects(*data);
  const std::string file = data->file;
  forget_resolved();
  state().data = std::move(data);
  if (!added)
    return LoadError{"file " + file,
                     "the store holds a file of that name that is not the property library's "
                     "data file; it is left as it is, and only the library's tables are read"};
  return std::nullopt;
}

}  // namespace

std::optional<LoadError> load_property_data(const std::string& text, const std::string& source) {
  std::vector<std::string> said;
  auto parsed = parse_library_data(text, source, said);
  report_all(said);
  return keep_library_data(std::move(parsed));
}

PropertyDataReadAhead::PropertyDataReadAhead() {
  if (g_read_ahead != nullptr) return;  // one at a time: a second reads nothing
  auto ahead = std::make_unique<ReadAhead>();
  ReadAhead* a = ahead.get();
  try {
    a->thread = std::thread([a] {
      try {
        a->read = read_library();
      } catch (...) {
        a->failed = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the start reads for itself
  }
  g_read_ahead = ahead.release();
  own_ = true;
}

PropertyDataReadAhead::~PropertyDataReadAhead() {
  if (!own_) return;
  ReadAhead* ahead = g_read_ahead;
  g_read_ahead = nullptr;
  if (!ahead->taken) ahead->thread.join();
  delete ahead;
}

void set_property_override(std::function<std::optional<double>(const PropertyCall&)> override_fn) {
  state().override_fn = std::move(override_fn);
}

const std::vector<PropertyCall>& property_calls() { return state().calls; }

ComponentMatch find_component(const std::string& text) {
  ComponentMatch m;
  const PropertyData* data = state().data.get();
  if (!data) return m;
  prop::NameMatch found = match_component(*data, text.c_str(), true);
  if (found.component) m.name = found.component->name;
  m.how = std::move(found.how);
  m.candidates = std::move(found.candidates);
  return m;
}

PropertyDataStatus property_data_status() {
  PropertyDataStatus status;
  status.loaded = state().data != nullptr;
  if (status.loaded) status.path = state().data_path;
  status.problem = status.loaded ? "" : state().data_problem;
  if (!status.loaded && status.problem.empty()) status.problem = "not read";
  for (const std::string& dir : detail::data_directories())
    status.searched.push_back(dir + "/" + kDataFileName);
  return status;
}

namespace detail {
void reset_property_library() { state() = LibraryState{}; }
}  // namespace detail

}  // namespace qnhost

using qnhost::prop::Quantity;

// ---------------------------------------------------------------------------
// Start and stop

void Prop32_Initialize() {
  using namespace qnhost;
  ++detail::mutable_counters().prop_initialize;
  if (detail::tracing()) detail::trace_call("Prop32_Initialize()");
  state().initialised = true;
  std::string path;
  unsigned long instance = 0;
  const bool in_store = store_property_file(path, instance);
  // A read ahead is taken by the first start after it, used or not.
  if (in_store && state().data) {
    forget_read_ahead();
    return;
  }
  std::optional<LibraryRead> ahead = take_read_ahead();
  LibraryRead read = ahead ? std::move(*ahead) : read_library();
  const auto& file = read.file;
  if (!file) {
    state().data_problem = "data file qnprop.json not found";
    report("Property library: data file qnprop.json not found.");
    return;
  }
  state().data_path = file->first;
  state().data_problem.clear();
  report_all(read.said);
  auto& parsed = *read.parsed;
  if (in_store) {
    // The store already holds the data file's objects (a saved store was
    // loaded): only the library's own tables are read.
    if (auto* data = std::get_if<prop::PropertyData>(&parsed)) {
      forget_resolved();
      state().data = std::make_unique<prop::PropertyData>(std::move(*data));
    } else
      report("Property library: " +
             (state().data_problem =
                  std::get<LoadError>(parsed).place + ": " + std::get<LoadError>(parsed).message));
    return;
  }
  if (auto error = keep_library_data(std::move(parsed)))
    report("Property library: " + (state().data_problem = error->place + ": " + error->message));
}

void Prop32_Terminate() {
  using namespace qnhost;
  ++detail::mutable_counters().prop_terminate;
  if (detail::tracing()) detail::trace_call("Prop32_Terminate()");
  state().initialised = false;
}

// ---------------------------------------------------------------------------
// Estimates

double lib_cp_for_stream(CqnValueObject* object, double t_k, double p_atm, const char* phase) {
  return qnhost::for_stream("lib_cp_for_stream", Quantity::HeatCapacity, object, t_k, p_atm, phase);
}
double lib_vis_for_stream(CqnValueObject* object, double t_k, double p_atm, const char* phase) {
  return qnhost::for_stream("lib_vis_for_stream", Quantity::Viscosity, object, t_k, p_atm, phase);
}
double lib_cond_for_stream(CqnValueObject* object, double t_k, double p_atm, const char* phase) {
  return qnhost::for_stream("lib_cond_for_stream", Quantity::Conductivity, object, t_k, p_atm,
                            phase);
}
double lib_st_for_stream(CqnValueObject* object, double t_k, double p_atm, const char* phase) {
  return qnhost::for_stream("lib_st_for_stream", Quantity::SurfaceTension, object, t_k, p_atm,
                            phase);
}

double lib_cp_for_phase(const char* component, double t_k, double p_atm, const char* phase) {
  return qnhost::for_phase("lib_cp_for_phase", Quantity::HeatCapacity, component, t_k, p_atm,
                           phase);
}
double lib_vis_for_phase(const char* component, double t_k, double p_atm, const char* phase) {
  return qnhost::for_phase("lib_vis_for_phase", Quantity::Viscosity, component, t_k, p_atm, phase);
}
double lib_cond_for_phase(const char* component, double t_k, double p_atm, const char* phase) {
  return qnhost::for_phase("lib_cond_for_phase", Quantity::Conductivity, component, t_k, p_atm,
                           phase);
}
double lib_st_for_phase(const char* component, double t_k, double p_atm, const char* phase) {
  return qnhost::for_phase("lib_st_for_phase", Quantity::SurfaceTension, component, t_k, p_atm,
                           phase);
}

// ---------------------------------------------------------------------------
// Components

namespace {

const qnhost::prop::Component* library_component(const char* name) {
  const qnhost::prop::PropertyData* data = qnhost::state().data.get();
  return data && name ? qnhost::component_named(*data, name) : nullptr;
}

void corresponding(const char* component, char* buffer, std::size_t cap, bool gas) {
  qnhost::detail::trace_lazy([&] {
    return std::string(gas ? "lib_comp_get_corsp_gas(" : "lib_comp_get_corsp_liq(") +
           qnhost::detail::quoted(component) + ")";
  });
  const qnhost::prop::Component* c = library_component(component);
  if (!c) return;
  const std::string& other = gas ? c->corresponding_gas : c->corresponding_liquid;
  if (!other.empty()) qnhost::copy_bounded(buffer, cap, other);
}

}  // namespace

void lib_comp_get_corsp_gas(const char* component, char* buffer, std::size_t cap) {
  corresponding(component, buffer, cap, true);
}

void lib_comp_get_corsp_liq(const char* component, char* buffer, std::size_t cap) {
  corresponding(component, buffer, cap, false);
}

int lib_comp_is_qnd_fluid(const char* component) {
  qnhost::detail::trace_lazy(
      [&] { return "lib_comp_is_qnd_fluid(" + qnhost::detail::quoted(component) + ")"; });
  return library_component(component) ? 1 : 0;
}

int lib_comp_is_qnd_map(const char* component) {
  qnhost::detail::trace_lazy(
      [&] { return "lib_comp_is_qnd_map(" + qnhost::detail::quoted(component) + ")"; });
  return library_component(component) ? 1 : 0;
}

int lib_prop_init_get_pxprop_file_name_api(unsigned long* instance, char* file, std::size_t cap) {
  if (qnhost::detail::tracing())
    qnhost::detail::trace_call("lib_prop_init_get_pxprop_file_name_api()");
  std::string path;
  unsigned long number = 0;
  if (!qnhost::store_property_file(path, number)) return 0;
  if (instance) *instance = number;
  qnhost::copy_bounded(file, cap, path);
  return 1;
}

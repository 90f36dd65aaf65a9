// Object handles: the host heap, and CqnBase .. CqnODB over the store.
//
// A handle binds to (file id, record id) when it is constructed and looks
// the record up again on every operation, so a removed record shows as
// IsValid() 0 and makes reads fail and writes do nothing. An invalid handle
// still answers the name, class and file it was asked for.
//
// Accessors that only answer what a handle holds (IsValid, ObjectName,
// ClassId, FnWithPath, Fn, UserInstance, SimType) are not traced; every
// constructor, read and write is.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/qnobject.h"
#include "hostlib/internal.h"
#include "hostlib/store_model.h"
#include "hostlib/text_form.h"

using qnhost::SlotValue;
using qnhost::detail::copy_out;
using qnhost::detail::describe;
using qnhost::detail::File;
using qnhost::detail::mutable_counters;
using qnhost::detail::quoted;
using qnhost::detail::Record;
using qnhost::detail::SlotView;
using qnhost::detail::store;
using qnhost::detail::trace_lazy;

namespace {

std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

std::string_view after_last_slash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

const Record* bound(const CqnBaseObject& o) {
  return std::as_const(store()).record(o.FileId(), o.RecordId());
}

Record* bound_for_write(const CqnBaseObject& o) { return store().record(o.FileId(), o.RecordId()); }

std::string who(const CqnBaseObject& o) { return describe(o.ClassId(), o.ObjectName()); }

// The slot a read asks for, own or inherited; null when the handle or the
// slot name is missing. The name is resolved to its id once, whatever number
// of records the search then goes through; a name no slot was ever given
// (or null) is in none of them, so the record is not even looked for.
SlotView lookup(const CqnBaseObject& o, const char* slot, bool inherit) {
  const std::uint32_t name = qnhost::detail::slot_name_id(slot);
  if (name == qnhost::detail::kNoSlotName) return {};
  const Record* r = bound(o);
  if (r == nullptr) return {};
  if (!inherit) return r->slots.find_id(name);
  // A stream inherits, after its parents, from its simulator-case object.
  return qnhost::detail::stream_class(r->class_id) ? store().find_stream_inherited(*r, name)
                                                   : store().find_inherited(*r, name);
}

const char* read_name(bool inherit) { return inherit ? "GetValueWithInheritance" : "GetValue"; }

void count_read(std::uint64_t& kind, bool inherit) {
  ++kind;
  if (inherit) ++mutable_counters().read_inherited;
}

// A read's trace entry, made out of line from its arguments as they are:
// with the trace off, a read keeps them in registers.
[[gnu::noinline, gnu::cold]] void trace_read(const CqnBaseObject& o, const char* slot, bool inherit,
                                             const char* what) {
  qnhost::detail::trace_call(std::string(read_name(inherit)) + "(" + who(o) + ", " + quoted(slot) +
                             ", " + what + ")");
}

int read_text(const CqnBaseObject& o, const char* slot, char* text, std::size_t cap, bool inherit) {
  count_read(mutable_counters().read_text, inherit);
  if (qnhost::detail::tracing()) trace_read(o, slot, inherit, "text");
  qnhost::detail::maybe_fail_read();
  const SlotView v = lookup(o, slot, inherit);
  if (!v.is(SlotValue::Kind::Text) || text == nullptr) return 0;
  copy_out(text, cap, v.text());
  return 1;
}

int read_number(const CqnBaseObject& o, const char* slot, double& number, char* units,
                std::size_t cap, bool inherit) {
  count_read(mutable_counters().read_number, inherit);
  if (qnhost::detail::tracing()) trace_read(o, slot, inherit, "number");
  qnhost::detail::maybe_fail_read();
  const SlotView v = lookup(o, slot, inherit);
  if (!v.is(SlotValue::Kind::Number)) return 0;
  number = v.number();
  copy_out(units, cap, v.text());
  return 1;
}

int read_slot(const CqnBaseObject& o, const char* slot, CqnSlot& value, bool inherit) {
  count_read(mutable_counters().read_slot, inherit);
  if (qnhost::detail::tracing()) trace_read(o, slot, inherit, "slot");
  qnhost::detail::maybe_fail_read();
  const SlotView v = lookup(o, slot, inherit);
  if (!v) {
    value.Clear();
    return 0;
  }
  // Each of these empties the value before it fills it.
  switch (v.kind()) {
    case SlotValue::Kind::Number:
      value.SetNumber(v.number(), v.text().c_str());
      break;
    case SlotValue::Kind::Text:
      value.SetText(v.text().c_str());
      break;
    case SlotValue::Kind::List: {
      // Made a list, then its items copied once, straight into the
      // caller's value (which is no constant: List() only answers it as
      // one), where a list made first would copy them twice.
      static const CStrList kEmpty;
      value.SetList(kEmpty);
      const_cast<CStrList&>(value.List()).Items() = v.list();
      break;
    }
  }
  return 1;
}

// The record a write goes to, or null when the handle or the name is missing.
Record* record_for_write(const CqnBaseObject& o, const char* slot) {
  if (slot == nullptr || *slot == '\0') return nullptr;
  return bound_for_write(o);
}

void count_handle() { ++mutable_counters().handles_opened; }

// A name or path kept by a handle being made (whose texts are still
// empty): added to the empty text, which copies it in place, where an
// assignment would first see whether the two overlap.
void keep_name(std::string& kept, std::string_view name) {
  if (!name.empty()) kept.append(name.data(), name.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Host heap

void* CqnBaseMem::operator new(std::size_t size) {
  if (qnhost::detail::allocation_fault_due()) throw std::bad_alloc();
  void* p = ::operator new(size);
  ++mutable_counters().heap_blocks_live;
  return p;
}

void* CqnBaseMem::operator new(std::size_t size, int /*pool*/) { return operator new(size); }

void CqnBaseMem::operator delete(void* p) noexcept {
  if (p == nullptr) return;
  --mutable_counters().heap_blocks_live;
  ::operator delete(p);
}

void CqnBaseMem::operator delete(void* p, int /*pool*/) noexcept { operator delete(p); }

// ---------------------------------------------------------------------------
// Bases

CqnBase::~CqnBase() = default;
int CqnBase::IsValid() const { return 0; }
unsigned long CqnBase::UserInstance() const { return 0; }

CqnBaseObject::~CqnBaseObject() = default;

int CqnBaseObject::IsValid() const { return store().alive(file_id_, record_id_) ? 1 : 0; }

unsigned long CqnBaseObject::UserInstance() const { return user_instance_; }
const char* CqnBaseObject::ObjectName() const { return name_.c_str(); }
unsigned long CqnBaseObject::ClassId() const { return class_id_; }
const char* CqnBaseObject::FnWithPath() const { return file_.c_str(); }
// The file's last part, found when asked for rather than kept: a handle
// copies one text fewer when it is opened.
const char* CqnBaseObject::Fn() const { return after_last_slash(file_).data(); }

void CqnBaseObject::Bind(unsigned long file_id, unsigned long record_id, const char* name,
                         unsigned long class_id) {
  file_id_ = file_id;
  record_id_ = record_id;
  class_id_ = class_id;
  name_ = text_or_empty(name);
  if (const File* f = store().file(file_id)) {
    file_ = f->path;
    user_instance_ = f->user_instance;
  }
}

// ---------------------------------------------------------------------------
// Value objects

CqnValueObject::~CqnValueObject() = default;

int CqnValueObject::GetValue(const char* slot, char* text, std::size_t cap) {
  return read_text(*this, slot, text, cap, false);
}

int CqnValueObject::GetValue(const char* slot, double& number, char* units, std::size_t cap) {
  return read_number(*this, slot, number, units, cap, false);
}

int CqnValueObject::GetValue(const char* slot, CqnSlot& value) {
  return read_slot(*this, slot, value, false);
}

int CqnValueObject::GetValueWithInheritance(const char* slot, char* text, void* /*reserved*/,
                                            std::size_t cap) {
  return read_text(*this, slot, text, cap, true);
}

int CqnValueObject::GetValueWithInheritance(const char* slot, double& number, char* units,
                                            void* /*reserved*/, std::size_t cap) {
  return read_number(*this, slot, number, units, cap, true);
}

int CqnValueObject::GetValueWithInheritance(const char* slot, CqnSlot& value, void* /*reserved*/) {
  return read_slot(*this, slot, value, true);
}

int CqnValueObject::SetValue(const char* slot, double number, const char* units, int /*flags*/) {
  ++mutable_counters().write_number;
  trace_lazy([&] {
    return "SetValue(" + who(*this) + ", " + quoted(slot) + ", " +
           qnhost::detail::number_text(number) + ", " + quoted(units) + ")";
  });
  Record* r = record_for_write(*this, slot);
  if (r == nullptr) return 0;
  // The name's id from where the caller's text is (a text interned lately
  // from there is compared, not measured); the observer sees the interned
  // name, the same characters.
  const std::uint32_t id = qnhost::detail::intern_slot_name(slot);
  qnhost::detail::observe_write(class_id_, name_, qnhost::detail::slot_name_text(id), false);
  r->slots.set_number_id(id, number, units ? std::string_view(units) : std::string_view());
  return 1;
}

int CqnValueObject::SetValue(const char* slot, const char* text, int /*flags*/) {
  ++mutable_counters().write_text;
  trace_lazy(
      [&] { return "SetValue(" + who(*this) + ", " + quoted(slot) + ", " + quoted(text) + ")"; });
  if (text == nullptr) return 0;
  Record* r = record_for_write(*this, slot);
  if (r == nullptr) return 0;
  const std::uint32_t id = qnhost::detail::intern_slot_name(slot);
  qnhost::detail::observe_write(class_id_, name_, qnhost::detail::slot_name_text(id), false);
  r->slots.set_text_id(id, text);
  return 1;
}

int CqnValueObject::SetValue(const char* slot, const CStrList& list, int /*flags*/) {
  ++mutable_counters().write_list;
  trace_lazy([&] {
    return "SetValue(" + who(*this) + ", " + quoted(slot) + ", list " +
           qnhost::detail::list_text(list.Items()) + ")";
  });
  Record* r = record_for_write(*this, slot);
  if (r == nullptr) return 0;
  const std::uint32_t id = qnhost::detail::intern_slot_name(slot);
  qnhost::detail::observe_write(class_id_, name_, qnhost::detail::slot_name_text(id), false);
  r->slots.set_list_id(id, list.Items());
  return 1;
}

int CqnValueObject::DeleteAttribute(const char* slot) {
  ++mutable_counters().delete_slot;
  trace_lazy([&] { return "DeleteAttribute(" + who(*this) + ", " + quoted(slot) + ")"; });
  Record* r = bound_for_write(*this);
  if (r == nullptr || slot == nullptr) return 0;
  const std::string_view name(slot);
  if (!r->slots.erase(name)) return 0;
  qnhost::detail::observe_write(class_id_, name_, name, true);
  return 1;
}

int CqnValueObject::LoadAllSlots(CStrList& names, CStrList& values, int /*a*/, int /*b*/) {
  ++mutable_counters().read_all_slots;
  trace_lazy([&] { return "LoadAllSlots(" + who(*this) + ")"; });
  qnhost::detail::maybe_fail_read();
  names.RemoveAll();
  values.RemoveAll();
  const Record* r = bound(*this);
  if (r == nullptr) return 0;
  // The order is made in a buffer kept by the thread, and both lists are
  // sized once: a call allocates only the texts it hands out.
  thread_local std::vector<const qnhost::detail::SlotTable::Entry*> sorted;
  r->slots.sorted_by_name(sorted);
  names.Items().reserve(sorted.size());
  values.Items().reserve(sorted.size());
  for (const auto* entry : sorted) {
    names.Items().push_back(entry->name_text());
    values.Items().push_back(r->slots.view(*entry).value_text());
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Streams and simulator-case objects

CqnStream::CqnStream(const char* name, unsigned long class_id, CqnProject* project, int /*flags*/) {
  count_handle();
  trace_lazy([&] { return "CqnStream(" + quoted(name) + ", " + std::to_string(class_id) + ")"; });
  const std::string_view asked = name != nullptr ? std::string_view(name) : std::string_view();
  keep_name(name_, asked);
  class_id_ = class_id;
  if (project == nullptr) return;
  // Bound, the handle answers its file's path; unbound, its project's.
  if (name != nullptr && qnhost::detail::stream_class(class_id) && project->IsValid()) {
    const File* f = store().file(project->FileId());
    const Record* r = f ? store().find(*f, class_id, asked) : nullptr;
    if (r != nullptr) {
      file_id_ = f->id;
      record_id_ = r->id;
      keep_name(file_, f->path);
      user_instance_ = f->user_instance;
      return;
    }
  }
  keep_name(file_, project->FnWithPath());
  user_instance_ = project->UserInstance();
}

CqnStream::~CqnStream() = default;

int CqnStream::GetLineName(char* buffer, std::size_t cap) {
  ++mutable_counters().read_line_name;
  trace_lazy([&] { return "GetLineName(" + who(*this) + ")"; });
  qnhost::detail::maybe_fail_read();
  const Record* r = bound(*this);
  if (r == nullptr || buffer == nullptr) return 0;
  copy_out(buffer, cap, r->line_name().empty() ? r->name : r->line_name());
  return 1;
}

CqnSimCaseObject::CqnSimCaseObject(const char* name, unsigned long class_id, CqnSimCase* sim_case,
                                   int /*flags*/) {
  count_handle();
  trace_lazy(
      [&] { return "CqnSimCaseObject(" + quoted(name) + ", " + std::to_string(class_id) + ")"; });
  const std::string_view asked = name != nullptr ? std::string_view(name) : std::string_view();
  keep_name(name_, asked);
  class_id_ = class_id;
  if (sim_case == nullptr) return;
  if (name != nullptr && qnhost::detail::sim_object_class(class_id) && sim_case->IsValid()) {
    const File* f = store().file(sim_case->FileId());
    const Record* r = f ? store().find(*f, class_id, asked) : nullptr;
    if (r != nullptr) {
      file_id_ = f->id;
      record_id_ = r->id;
      keep_name(file_, f->path);
      user_instance_ = f->user_instance;
      sim_type_ = sim_case->SimType();
      return;
    }
  }
  keep_name(file_, sim_case->FnWithPath());
  user_instance_ = sim_case->UserInstance();
}

CqnSimCaseObject::~CqnSimCaseObject() = default;

int CqnSimCaseObject::SimType() const { return sim_type_; }

// ---------------------------------------------------------------------------
// Generic objects

CqnGenericObject::CqnGenericObject(unsigned long user_instance, const char* file, const char* name,
                                   int create, void* /*reserved*/, int /*flags*/) {
  count_handle();
  trace_lazy([&] {
    return "CqnGenericObject(" + std::to_string(user_instance) + ", " + quoted(file) + ", " +
           quoted(name) + ", " + std::to_string(create) + ")";
  });
  if (name != nullptr) keep_name(name_, name);
  class_id_ = QN_CLASS_GENERIC;
  if (file != nullptr) keep_name(file_, file);
  user_instance_ = user_instance;
  if (file == nullptr || name_.empty()) return;
  // The file is found by this very path, so the path, its last part and
  // the instance the handle holds are already the file's.
  File* f = store().file(file_);
  if (f == nullptr || f->user_instance != user_instance) return;
  Record* r = store().find(*f, QN_CLASS_GENERIC, name_);
  if (r == nullptr && create != 0) {
    r = &store().add_record(*f, QN_CLASS_GENERIC, name_);
    ++mutable_counters().create_object;
  }
  if (r != nullptr) {
    file_id_ = f->id;
    record_id_ = r->id;
  }
}

CqnGenericObject::~CqnGenericObject() = default;

int CqnGenericObject::GetParents(CStrList& names) {
  trace_lazy([&] { return "GetParents(" + who(*this) + ")"; });
  names.RemoveAll();
  const Record* r = bound(*this);
  if (r == nullptr) return 0;
  names.Items() = r->parents();
  return 1;
}

CqnSysGenericObject::CqnSysGenericObject(unsigned long instance, const char* file, const char* name,
                                         int /*flags*/, void* /*reserved*/) {
  count_handle();
  trace_lazy([&] {
    return "CqnSysGenericObject(" + std::to_string(instance) + ", " + quoted(file) + ", " +
           quoted(name) + ")";
  });
  if (name != nullptr) name_.assign(name);
  class_id_ = QN_CLASS_GENERIC;
  if (file != nullptr) file_.assign(file);
  user_instance_ = instance;
  if (file == nullptr || name == nullptr) return;
  const File* f = store().file(file_);
  if (f == nullptr || !f->property_file || f->property_instance != instance) return;
  const Record* r = store().find(*f, QN_CLASS_GENERIC, name_);
  if (r != nullptr) {
    // Bound, the handle answers the file's own instance.
    file_id_ = f->id;
    record_id_ = r->id;
    user_instance_ = f->user_instance;
  }
}

CqnSysGenericObject::~CqnSysGenericObject() = default;

// ---------------------------------------------------------------------------
// Projects and simulator cases

CqnProject::CqnProject(unsigned long user_instance, const char* project_file,
                       const char* project_name, int /*flags*/, void* /*a*/, void* /*b*/,
                       int /*c*/) {
  count_handle();
  trace_lazy(
      [&] { return "CqnProject(" + quoted(project_file) + ", " + quoted(project_name) + ")"; });
  if (project_name != nullptr) name_.assign(project_name);
  user_instance_ = user_instance;
  if (project_file == nullptr) return;
  file_.assign(project_file);
  const qnhost::detail::ProjectEntry* p = store().project(file_, name_);
  const File* f = p ? store().file(p->file) : nullptr;
  if (f == nullptr || f->user_instance != user_instance) return;
  // The project is found by this very file text and the file by the
  // project's, so the path and the instance the handle holds are the
  // file's already; an empty name asked for names the file's first project.
  file_id_ = f->id;
  record_id_ = p->id;
  class_id_ = 0;
  if (name_ != p->name) name_ = p->name;
}

CqnProject::~CqnProject() = default;

CqnSimCase::CqnSimCase(unsigned long user_instance, const char* name, const char* project_file,
                       const char* project_name, int /*flags*/, int sim_type) {
  count_handle();
  trace_lazy([&] {
    return "CqnSimCase(" + quoted(name) + ", " + quoted(project_file) + ", " +
           quoted(project_name) + ", " + std::to_string(sim_type) + ")";
  });
  if (name != nullptr) name_.assign(name);
  user_instance_ = user_instance;
  if (name == nullptr || project_file == nullptr) return;
  const qnhost::detail::ProjectEntry* p =
      store().project(project_file, project_name ? project_name : "");
  const File* pf = p ? store().file(p->file) : nullptr;
  if (pf == nullptr || pf->user_instance != user_instance) return;
  const qnhost::detail::SimCaseEntry* c = p->find_case(name);
  const File* cf = c ? store().file(c->file) : nullptr;
  if (cf == nullptr || cf->user_instance != user_instance) return;
  // Bound: the case's file, whose instance is the one asked for.
  file_id_ = cf->id;
  record_id_ = c->id;
  class_id_ = 0;
  file_ = cf->path;
  sim_type_ = c->sim_type.value_or(sim_type);
}

CqnSimCase::~CqnSimCase() = default;

int CqnSimCase::SimType() const { return sim_type_; }

// ---------------------------------------------------------------------------
// Database handle

namespace {

const File* odb_file(unsigned long file_id, bool open) {
  return open ? store().file(file_id) : nullptr;
}

}  // namespace

CqnODB::CqnODB(unsigned long user_instance, const char* file, int /*flags*/)
    : user_instance_(user_instance) {
  count_handle();
  trace_lazy([&] { return "CqnODB(" + std::to_string(user_instance) + ", " + quoted(file) + ")"; });
  if (file == nullptr) return;
  const File* f = store().file(file);
  if (f != nullptr && f->user_instance == user_instance) file_id_ = f->id;
}

CqnODB::~CqnODB() = default;

int CqnODB::IsValid() const { return file_id_ != 0 && store().file(file_id_) != nullptr ? 1 : 0; }

int CqnODB::Open(int /*flags*/) {
  trace_lazy([&] { return std::string("CqnODB::Open()"); });
  if (!IsValid()) return 0;
  open_ = 1;
  return 1;
}

int CqnODB::ObjectExists(const char* name) {
  trace_lazy([&] { return "CqnODB::ObjectExists(" + quoted(name) + ")"; });
  const File* f = odb_file(file_id_, open_ != 0);
  if (f == nullptr || name == nullptr) return 0;
  return store().find(*f, QN_CLASS_GENERIC, name) != nullptr ? 1 : 0;
}

int CqnODB::DeleteObjects(const char* name) {
  ++mutable_counters().delete_object;
  trace_lazy([&] { return "CqnODB::DeleteObjects(" + quoted(name) + ")"; });
  const File* f = odb_file(file_id_, open_ != 0);
  if (f == nullptr || name == nullptr) return 0;
  const Record* r = store().find(*f, QN_CLASS_GENERIC, name);
  if (r == nullptr) return 0;
  return store().remove_record(f->id, r->id) ? 1 : 0;
}

int CqnODB::Close(int /*flags*/) {
  trace_lazy([&] { return std::string("CqnODB::Close()"); });
  if (open_ == 0) return 0;
  open_ = 0;
  return 1;
}

// The object database: files, records, projects and their simulator cases,
// and the store-building interface of qnstore.h.
//
// The building interface (add_object, set_slot, get_slot, ...) is the host
// program's and the tests' own: it counts nothing, traces nothing and is
// never hit by read fault injection; only the host operations the module
// calls do that.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "hostlib/internal.h"
#include "hostlib/qnstore.h"
#include "hostlib/store_model.h"
#include "hostlib/text_form.h"

namespace qnhost {

// ---------------------------------------------------------------------------
// Slot values

SlotValue SlotValue::Number(double v, std::string units) {
  SlotValue s;
  s.kind = Kind::Number;
  s.number = v;
  s.text = std::move(units);
  return s;
}

SlotValue SlotValue::Text(std::string t) {
  SlotValue s;
  s.kind = Kind::Text;
  s.text = std::move(t);
  return s;
}

SlotValue SlotValue::List(std::vector<std::string> items) {
  SlotValue s;
  s.kind = Kind::List;
  s.list = std::move(items);
  return s;
}

bool SlotValue::operator==(const SlotValue& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Number:
      return text == o.text && (number == o.number || (std::isnan(number) && std::isnan(o.number)));
    case Kind::Text:
      return text == o.text;
    case Kind::List:
      return list == o.list;
  }
  return false;
}

std::string SlotValue::ValueText() const {
  switch (kind) {
    case Kind::Number: {
      std::string out = detail::number_text(number);
      if (!text.empty()) detail::append_list_item(out, text);
      return out;
    }
    case Kind::Text:
      return text;
    case Kind::List:
      return detail::list_text(list);
  }
  return {};
}

namespace detail {

// ---------------------------------------------------------------------------
// Model

namespace {

constexpr std::array<unsigned long, 8> kKnownClasses = {
    QN_CLASS_GENERIC,     QN_CLASS_SIMCASE_705, QN_CLASS_SIMCASE_805, QN_CLASS_SIMCASE_905,
    QN_CLASS_STREAM_3005, QN_CLASS_STREAM_3105, QN_CLASS_STREAM_3205, QN_CLASS_STREAM_3305,
};

std::string_view after_last_slash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

unsigned long g_next_id = 1;
unsigned long g_next_generation = 1;

static_assert(sizeof(unsigned long) >= 8, "a record id holds a generation and a place");

}  // namespace

bool known_class(unsigned long class_id) {
  return std::find(kKnownClasses.begin(), kKnownClasses.end(), class_id) != kKnownClasses.end();
}

unsigned long next_id() { return g_next_id++; }

// Empty, and made before any record can be (a record is only ever made
// once the program runs).
const std::string Record::kNoLineName;
const std::vector<std::string> Record::kNoParents;

Record::Extra& Record::extra() {
  if (!extra_) extra_ = std::make_unique<Extra>();
  return *extra_;
}

void Record::set_line_name(std::string line_name) {
  if (line_name.empty() && !extra_) return;
  extra().line_name = std::move(line_name);
}

void Record::set_parents(std::vector<std::string> parents) {
  if (parents.empty() && !extra_) return;
  extra().parents = std::move(parents);
}

Record& RecordArray::emplace_back() {
  if (size_ == chunks_.size() << kShift)
    chunks_.push_back(std::make_unique<Record[]>(std::size_t{1} << kShift));
  return (*this)[size_++];
}

void RecordArray::pop_back() { (*this)[--size_] = Record{}; }

// Generations take the upper half of a record id; after 2^32 - 1 stores the
// count starts again at 1.
Store::Store() : generation_(g_next_generation) {
  g_next_generation = g_next_generation == kPlaceMask ? 1 : g_next_generation + 1;
}

const SimCaseEntry* ProjectEntry::find_case(std::string_view case_name) const {
  for (const SimCaseEntry& c : cases)
    if (c.name == case_name) return &c;
  return nullptr;
}

// A store holds a few files and callers go back and forth between two or
// three of them: the ones found lately are all compared, so two paths
// that would share a place do not push each other out.
File* Store::file(std::string_view path) {
  for (File* recent : recent_files_by_path_)
    if (recent != nullptr && same_name(recent->path, path)) return recent;
  auto it = file_ids_.find(path);
  if (it == file_ids_.end()) return nullptr;
  File* f = file(it->second);
  recent_files_by_path_[recent_file_next_++ % kRecentFiles] = f;
  return f;
}

const File* Store::file(std::string_view path) const {
  return const_cast<Store*>(this)->file(path);
}

File* Store::file_not_recent(unsigned long id) {
  auto it = files_.find(id);
  if (it == files_.end()) return nullptr;
  File* f = &it->second;
  recent_files_by_id_[id % kRecentFiles] = f;
  return f;
}

File& Store::add_file(const std::string& path, unsigned long user_instance) {
  if (File* existing = file(path)) {
    existing->user_instance = user_instance;
    return *existing;
  }
  const unsigned long id = next_id();
  File& f = files_[id];
  f.id = id;
  f.path = path;
  f.fn = std::string(after_last_slash(path));
  f.user_instance = user_instance;
  file_ids_.emplace(f.path, id);
  file_order_.push_back(id);
  return f;
}

const File* Store::property_file() const {
  return property_file_id_ == 0 ? nullptr : file(property_file_id_);
}

void Store::mark_property_file(File& f, unsigned long instance) {
  if (property_file_id_ != 0 && property_file_id_ != f.id)
    if (File* old = file(property_file_id_)) old->property_file = false;
  f.property_file = true;
  f.property_instance = instance;
  property_file_id_ = f.id;
}

const Record* Store::find_after_last(const File& f, unsigned long class_id,
                                     std::string_view name) const {
  for (const LastFound& last : last_found_) {
    if (last.file_id != f.id || last.class_id != class_id) continue;
    const std::size_t end = std::min(records_.size(), last.place + 1 + kLookAhead);
    for (std::size_t place = last.place; place < end; ++place) {
      const Record& r = records_[place];
      if (r.file_id == f.id && r.class_id == class_id && same_name(r.name, name)) return &r;
    }
    return nullptr;
  }
  return nullptr;
}

void Store::remember_found(const Record& r) const {
  const std::size_t place = (r.id & kPlaceMask) - 1;
  for (LastFound& last : last_found_) {
    if (last.file_id == r.file_id && last.class_id == r.class_id) {
      last.place = place;
      return;
    }
  }
  last_found_[last_found_next_++ % last_found_.size()] = {r.file_id, r.class_id, place};
}

const Record* Store::find_in_tables(const File& f, unsigned long class_id, std::string_view name,
                                    std::uint64_t hash) const {
  auto by_class = f.by_class.find(class_id);
  if (by_class == f.by_class.end()) return nullptr;
  auto by_name = by_class->second.find(name);
  if (by_name == by_class->second.end()) return nullptr;
  const Record* r = record(f.id, by_name->second);
  if (r != nullptr) {
    remember_found(*r);
    recent_records_[hash % kRecentRecords] = RecentRecord{f.id, r->id, hash};
  }
  return r;
}

const Record* Store::find_elsewhere(const File& f, unsigned long class_id, std::string_view name,
                                    std::uint64_t hash) const {
  RecentMiss& miss = recent_misses_[hash % kRecentMisses];
  if (miss.file_id == f.id && miss.class_id == class_id && same_name(miss.name, name))
    return nullptr;
  if (const Record* r = find_after_last(f, class_id, name)) {
    remember_found(*r);
    recent_records_[hash % kRecentRecords] = RecentRecord{f.id, r->id, hash};
    return r;
  }
  const Record* r = find_in_tables(f, class_id, name, hash);
  if (r == nullptr) {
    miss.file_id = f.id;
    miss.class_id = class_id;
    miss.name.assign(name);
  }
  return r;
}

Record& Store::add_record(File& f, unsigned long class_id, const std::string& name) {
  const std::uint64_t hash = recent_hash(name, class_id);
  if (const Record* existing = recent_record(f, class_id, name, hash))
    return *const_cast<Record*>(existing);
  NameMap& names = f.by_class[class_id];
  if (records_.size() >= kPlaceMask) {
    auto it = names.find(name);
    if (Record* existing = it == names.end() ? nullptr : record(f.id, it->second)) return *existing;
    throw std::length_error("the store holds too many records");
  }
  // The record is made first and its name put in the table by a view of its
  // own text: one probe of the table both tells whether the name is there
  // and places it (a load adds every record of a report through here, and
  // the names it adds are new). A name already there takes the new record
  // back before anything saw it, so its place and id are given again.
  const unsigned long id = (generation_ << kPlaceBits) | (records_.size() + 1);
  Record& r = records_.emplace_back();
  std::pair<NameMap::iterator, bool> placed;
  try {
    r.name = name;
    placed = names.try_emplace(std::string_view(r.name), id);
  } catch (...) {
    records_.pop_back();
    throw;
  }
  if (!placed.second) {
    records_.pop_back();
    Record& existing = *record(f.id, placed.first->second);
    remember_found(existing);
    recent_records_[hash % kRecentRecords] = RecentRecord{f.id, existing.id, hash};
    return existing;
  }
  r.id = id;
  r.file_id = f.id;
  r.class_id = class_id;
  r.slots = SlotTable(values_.get());
  f.order.push_back(id);
  ++changes_;
  // The name is no longer missing: a miss kept for it sits where its hash
  // puts it, and goes.
  RecentMiss& miss = recent_misses_[hash % kRecentMisses];
  if (miss.file_id == f.id && miss.class_id == class_id && same_name(miss.name, name))
    miss.file_id = 0;
  return r;
}

bool Store::remove_record(unsigned long file_id, unsigned long record_id) {
  Record* r = record(file_id, record_id);
  File* f = file(file_id);
  if (r == nullptr || f == nullptr) return false;
  auto by_class = f->by_class.find(r->class_id);
  if (by_class != f->by_class.end()) by_class->second.erase(r->name);
  f->order.erase(std::remove(f->order.begin(), f->order.end(), record_id), f->order.end());
  *r = Record{};  // its place stays empty: id 0 names no record
  ++changes_;
  return true;
}

const Record* Store::resolve_parent(unsigned long file_id, std::string_view name) const {
  const File* f = file(file_id);
  if (f == nullptr) return nullptr;
  for (unsigned long class_id : kKnownClasses)
    if (const Record* r = find(*f, class_id, name)) return r;
  return nullptr;
}

SlotView Store::find_inherited(const Record& r, std::string_view slot) const {
  const std::uint32_t id = slot_name_id(slot);
  return id == kNoSlotName ? SlotView() : find_inherited(r, id);
}

SlotView Store::find_inherited(const Record& r, std::uint32_t slot) const {
  if (const SlotView own = r.slots.find_id(slot)) return own;
  if (r.parents().empty()) return {};
  // Depth first over the parents, without recursion (a long chain of
  // parents must not exhaust the stack), each record once.
  struct Frame {
    const Record* record;
    std::size_t next_parent;
  };
  std::vector<Frame> stack{{&r, 0}};
  std::unordered_set<unsigned long> visited{r.id};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_parent == top.record->parents().size()) {
      stack.pop_back();
      continue;
    }
    const Record* parent =
        resolve_parent(top.record->file_id, top.record->parents()[top.next_parent++]);
    if (parent == nullptr || !visited.insert(parent->id).second) continue;
    if (const SlotView v = parent->slots.find_id(slot)) return v;
    stack.push_back({parent, 0});
  }
  return {};
}

namespace {

// The simulator-case class a stream class pairs with, or 0.
unsigned long sim_class_of(unsigned long stream_class) {
  switch (stream_class) {
    case 3005:
      return 705;
    case 3205:
      return 905;
    case 3305:
      return 805;
    default:
      return 0;
  }
}

}  // namespace

const Record* Store::pair_sim_object(const Record& stream, unsigned long sim_class) const {
  const File* stream_file = file(stream.file_id);
  if (stream_file == nullptr) return nullptr;
  const std::string& line = stream.line_name().empty() ? stream.name : stream.line_name();
  for (const ProjectEntry& p : projects_) {
    if (p.file != stream_file->path) continue;
    const SimCaseEntry* c = p.find_case("proc");
    const File* case_file = c ? file(c->file) : nullptr;
    if (case_file == nullptr) continue;
    if (const Record* sim = find(*case_file, sim_class, line)) return sim;
  }
  return nullptr;
}

// A stream's inherited reads look for its pair again and again. A pair
// found is kept by the ids of both records; it holds while the store has
// the same records, projects and cases (changes_) and the pair's name is
// still the stream's line name (names never change, so that is the line
// name it was found by). A stream without a pair is looked for each time.
const Record* Store::paired_sim_object(const Record& stream) const {
  const unsigned long sim_class = sim_class_of(stream.class_id);
  if (sim_class == 0) return nullptr;
  const std::string& line = stream.line_name().empty() ? stream.name : stream.line_name();
  KeptPair& kept = kept_pairs_[(stream.id & kPlaceMask) % kKeptPairs];
  if (kept.stream_id == stream.id && kept.epoch == changes_) {
    const Record* sim = record(kept.sim_file_id, kept.sim_id);
    if (sim != nullptr && sim->name == line) return sim;
  }
  const Record* sim = pair_sim_object(stream, sim_class);
  if (sim != nullptr) kept = KeptPair{stream.id, changes_, sim->file_id, sim->id};
  return sim;
}

SlotView Store::find_stream_inherited(const Record& r, std::string_view slot) const {
  const std::uint32_t id = slot_name_id(slot);
  return id == kNoSlotName ? SlotView() : find_stream_inherited(r, id);
}

SlotView Store::find_stream_inherited(const Record& r, std::uint32_t slot) const {
  if (const SlotView v = find_inherited(r, slot)) return v;
  if (const Record* sim = paired_sim_object(r)) return find_inherited(*sim, slot);
  return {};
}

const ProjectEntry* Store::project(std::string_view file, std::string_view name) const {
  for (const ProjectEntry& p : projects_)
    if (p.file == file && (name.empty() || p.name == name)) return &p;
  return nullptr;
}

ProjectEntry* Store::project(std::string_view file, std::string_view name) {
  return const_cast<ProjectEntry*>(std::as_const(*this).project(file, name));
}

ProjectEntry& Store::add_project(const std::string& file_path, const std::string& name) {
  for (ProjectEntry& p : projects_)
    if (p.file == file_path && p.name == name) return p;
  ProjectEntry p;
  p.id = next_id();
  p.file = file_path;
  p.name = name;
  entities_.emplace(p.id, file(file_path)->id);
  projects_.push_back(std::move(p));
  ++changes_;
  return projects_.back();
}

SimCaseEntry& Store::add_sim_case(ProjectEntry& p, const std::string& case_name,
                                  const std::string& case_file, std::optional<int> sim_type) {
  const unsigned long file_id = file(case_file)->id;
  for (SimCaseEntry& c : p.cases) {
    if (c.name != case_name) continue;
    if (c.file != case_file) {
      // The case moves to another file: handles bound to the old one lapse.
      entities_.erase(c.id);
      for (auto& recent : recent_entities_)
        if (recent.first == c.id) recent = {};
      c.id = next_id();
      c.file = case_file;
      entities_.emplace(c.id, file_id);
      ++changes_;
    }
    c.sim_type = sim_type;
    return c;
  }
  SimCaseEntry c;
  c.id = next_id();
  c.name = case_name;
  c.file = case_file;
  c.sim_type = sim_type;
  entities_.emplace(c.id, file_id);
  p.cases.push_back(std::move(c));
  ++changes_;
  return p.cases.back();
}

// A caller checks its project's handle and its simulator case's in turn:
// the few entries read lately are all compared, so the two do not take
// each other's place.
bool Store::entity_alive(unsigned long file_id, unsigned long id) const {
  for (const auto& recent : recent_entities_)
    if (recent.first == id) return recent.second == file_id;
  auto it = entities_.find(id);
  if (it == entities_.end()) return false;
  recent_entities_[recent_entity_next_++ % recent_entities_.size()] = *it;
  return it->second == file_id;
}

constinit Store* g_store = nullptr;

Store& make_store() {
  if (g_store == nullptr) g_store = new Store;
  return *g_store;
}

void replace_store(Store&& fresh) { store() = std::move(fresh); }

void reset_store() {
  replace_store(Store{});
  forget_slot_names();  // no record is left to hold one
  clear_all_messages();
}

const Record* record_of_handles(void* handle_a, void* handle_b) {
  const auto file_id = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(handle_a));
  const auto record_id = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(handle_b));
  if (file_id == 0 || record_id == 0) return nullptr;
  return std::as_const(store()).record(file_id, record_id);
}

Record* mutable_record_of_handles(void* handle_a, void* handle_b) {
  return const_cast<Record*>(record_of_handles(handle_a, handle_b));
}

void handles_of(const Record& r, void** handle_a, void** handle_b) {
  if (handle_a) *handle_a = reinterpret_cast<void*>(static_cast<std::uintptr_t>(r.file_id));
  if (handle_b) *handle_b = reinterpret_cast<void*>(static_cast<std::uintptr_t>(r.id));
}

std::string quoted(const char* text) {
  if (text == nullptr) return "null";
  std::string out(1, '"');
  out += text;
  out += '"';
  return out;
}

std::string describe(unsigned long class_id, const std::string& name) {
  return std::to_string(class_id) + ":" + name;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Building and inspecting the store

namespace {

using detail::File;
using detail::Record;
using detail::store;

File& existing_file(const std::string& path) {
  File* f = store().file(path);
  if (f == nullptr) throw std::invalid_argument("the store has no file \"" + path + "\"");
  return *f;
}

// The record a reference names: its file by path, then the record by class
// and name, each through the store's own memory of what was found lately
// (a host program reads many slots of one or two objects in turn).
Record* find_record(const ObjectRef& ref) {
  File* f = store().file(ref.file);
  return f == nullptr ? nullptr : store().find(*f, ref.class_id, ref.name);
}

Record& existing_record(const ObjectRef& ref) {
  Record* r = find_record(ref);
  if (r == nullptr)
    throw std::invalid_argument("the store has no object " +
                                detail::describe(ref.class_id, ref.name) + " in file \"" +
                                ref.file + "\"");
  return *r;
}

}  // namespace

void add_file(const std::string& path, unsigned long user_instance) {
  if (path.empty()) throw std::invalid_argument("a file needs a path");
  store().add_file(path, user_instance);
}

bool has_file(const std::string& path) { return store().file(path) != nullptr; }

void set_property_file(const std::string& path, unsigned long instance) {
  store().mark_property_file(existing_file(path), instance);
}

void add_project(const std::string& file, const std::string& name) {
  existing_file(file);
  store().add_project(file, name);
}

void add_sim_case(const std::string& project_file, const std::string& case_name,
                  const std::string& case_file, int sim_type) {
  detail::ProjectEntry* p = store().project(project_file, "");
  if (p == nullptr)
    throw std::invalid_argument("the store has no project in file \"" + project_file + "\"");
  existing_file(case_file);
  store().add_sim_case(*p, case_name, case_file,
                       sim_type < 0 ? std::nullopt : std::optional<int>(sim_type));
}

void set_unit_type(int unit_type) { store().unit_type = unit_type; }

int unit_type() { return store().unit_type; }

ObjectRef add_object(const std::string& file, unsigned long class_id, const std::string& name) {
  if (!detail::known_class(class_id))
    throw std::invalid_argument("unknown class id " + std::to_string(class_id));
  if (name.empty()) throw std::invalid_argument("an object needs a name");
  store().add_record(existing_file(file), class_id, name);
  return ObjectRef{file, class_id, name};
}

bool object_exists(const ObjectRef& ref) { return find_record(ref) != nullptr; }

void remove_object(const ObjectRef& ref) {
  if (Record* r = find_record(ref)) store().remove_record(r->file_id, r->id);
}

void set_slot(const ObjectRef& ref, const std::string& slot, const SlotValue& v) {
  if (slot.empty()) throw std::invalid_argument("a slot needs a name");
  existing_record(ref).slots.set(slot, v);
}

std::optional<SlotValue> get_slot(const ObjectRef& ref, const std::string& slot) {
  const Record* r = find_record(ref);
  if (r == nullptr) return std::nullopt;
  const detail::SlotView v = r->find_slot(slot);
  return v ? std::optional<SlotValue>(v.value()) : std::nullopt;
}

void erase_slot(const ObjectRef& ref, const std::string& slot) {
  if (Record* r = find_record(ref)) r->slots.erase(slot);
}

std::vector<std::pair<std::string, SlotValue>> slots(const ObjectRef& ref) {
  std::vector<std::pair<std::string, SlotValue>> out;
  if (const Record* r = find_record(ref)) {
    std::vector<const detail::SlotTable::Entry*> sorted;
    r->slots.sorted_by_name(sorted);
    out.reserve(sorted.size());
    for (const auto* entry : sorted)
      out.emplace_back(entry->name_text(), r->slots.view(*entry).value());
  }
  return out;
}

SlotValue SlotRead::value() const {
  switch (kind) {
    case SlotValue::Kind::Number:
      return SlotValue::Number(number, text);
    case SlotValue::Kind::Text:
      return SlotValue::Text(text);
    case SlotValue::Kind::List:
      break;
  }
  return SlotValue::List(list);
}

void visit_slots(const ObjectRef& ref, bool in_name_order,
                 const std::function<void(const SlotRead&)>& visit) {
  const Record* r = find_record(ref);
  if (r == nullptr) return;
  const auto read = [&](const detail::SlotTable::Entry& entry) {
    const detail::SlotView v = r->slots.view(entry);
    visit(SlotRead{entry.name_text(), v.kind(), v.number(), v.text(), v.list()});
  };
  if (!in_name_order) {
    for (const auto& entry : r->slots) read(entry);
    return;
  }
  std::vector<const detail::SlotTable::Entry*> sorted;
  r->slots.sorted_by_name(sorted);
  for (const auto* entry : sorted) read(*entry);
}

void set_parents(const ObjectRef& ref, const std::vector<std::string>& parents) {
  existing_record(ref).set_parents(parents);
}

void set_line_name(const ObjectRef& ref, const std::string& line_name) {
  existing_record(ref).set_line_name(line_name);
}

std::vector<ObjectRef> objects(const std::string& file) {
  std::vector<ObjectRef> out;
  const File* f = store().file(file);
  if (f == nullptr) return out;
  out.reserve(f->order.size());
  for (unsigned long id : f->order)
    if (const Record* r = std::as_const(store()).record(f->id, id))
      out.push_back(ObjectRef{f->path, r->class_id, r->name});
  return out;
}

std::vector<ProjectInfo> projects() {
  std::vector<ProjectInfo> out;
  for (const detail::ProjectEntry& p : store().projects()) {
    ProjectInfo info;
    info.file = p.file;
    info.name = p.name;
    if (const detail::SimCaseEntry* proc = p.find_case("proc")) {
      info.sim_case_file = proc->file;
      info.sim_type = proc->sim_type.value_or(0);
    }
    if (const File* f = store().file(p.file)) info.user_instance = f->user_instance;
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace qnhost

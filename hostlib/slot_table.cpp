#include "hostlib/slot_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "absl/strings/string_view.h"
#include "hostlib/text_form.h"

namespace qnhost::detail {

namespace {

// A name recently looked up, by its characters: a caller that names slots
// with texts of its own making (the items of a list, a buffer filled again
// and again) passes the same few names from ever new places.
struct KnownName {
  const char* text = nullptr;  // the interned name's characters
  std::size_t size = 0;
  std::uint32_t id = 0;
};
constexpr std::size_t kKnownNames = 256;

// The texts live in a deque, which never moves them, and the index maps
// views of those texts to their ids.
struct SlotNames {
  std::deque<std::string> texts;
  absl::flat_hash_map<std::string_view, std::uint32_t> ids;
  // rank[id]: the place of the name among all names in byte order, made
  // again when names were interned since.
  std::vector<std::uint32_t> rank;
  std::array<KnownName, kKnownNames> known{};
  // by_id[id] is &texts[id]; g_slot_name_texts is its data.
  std::vector<const std::string*> by_id;

  // The id the text had where it is, when it is still the same text there;
  // kNoSlotName otherwise.
  static std::uint32_t recent_id(std::string_view name) {
    const RecentSlotName& r = recent_slot_name(name.data());
    if (r.data != name.data() || r.size != name.size() || name.data() == nullptr)
      return kNoSlotName;
    if (std::memcmp(r.text, name.data(), name.size()) != 0) return kNoSlotName;
    return r.id;
  }
  void remember(std::string_view name, std::uint32_t id) {
    const std::string& text = texts[id];
    recent_slot_name(name.data()) = RecentSlotName{name.data(), name.size(), text.data(), id,
                                                   text.find('\0') == std::string::npos};
  }
  // By the text's size and its first, middle and last bytes.
  KnownName& known_for(std::string_view name) {
    const std::size_t n = name.size();
    if (n == 0) return known[0];
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
    const std::size_t key = n * 0x9E3779B1u ^ byte(0) * 0x85EBCA77u ^ byte(n / 2) * 0xC2B2AE3Du ^
                            byte(n - 1) * 0x27D4EB2Fu;
    return known[(key ^ (key >> 15)) % kKnownNames];
  }
  // The id of the text when it is the name kept in its entry, else
  // kNoSlotName; a text found so is remembered where it is.
  std::uint32_t known_id(std::string_view name) {
    const KnownName& k = known_for(name);
    if (k.text == nullptr || k.size != name.size() ||
        std::memcmp(k.text, name.data(), name.size()) != 0)
      return kNoSlotName;
    remember(name, k.id);
    return k.id;
  }
  // The text found by the table: remembered where it is and by its
  // characters.
  void remember_found(std::string_view name, std::uint32_t id) {
    remember(name, id);
    known_for(name) = KnownName{texts[id].data(), name.size(), id};
  }
};

// Made once, like the store, and reached without a guard for first use.
constinit SlotNames* g_slot_names = nullptr;

[[gnu::noinline]] SlotNames& make_slot_names() {
  if (g_slot_names == nullptr) g_slot_names = new SlotNames;
  return *g_slot_names;
}

inline SlotNames& slot_names() {
  SlotNames* names = g_slot_names;
  return names != nullptr ? *names : make_slot_names();
}

std::uint64_t text_hash(std::string_view text) {
  return absl::Hash<absl::string_view>{}(absl::string_view(text.data(), text.size()));
}

std::uint64_t list_hash(const std::vector<std::string>& items) {
  return absl::Hash<std::vector<std::string>>{}(items);
}

constexpr std::uint32_t kMaxValueId = (std::uint32_t{1} << 30) - 1;

std::uint32_t next_value_id(std::size_t size) {
  if (size > kMaxValueId) throw std::length_error("the store holds too many distinct values");
  return static_cast<std::uint32_t>(size);
}

}  // namespace

std::uint32_t intern_slot_name(std::string_view name) {
  SlotNames& n = slot_names();
  if (const std::uint32_t id = n.recent_id(name); id != kNoSlotName) return id;
  if (const std::uint32_t id = n.known_id(name); id != kNoSlotName) return id;
  std::uint32_t id = 0;
  if (auto it = n.ids.find(name); it != n.ids.end()) {
    id = it->second;
  } else {
    if (n.texts.size() >= kNoSlotName) throw std::length_error("too many distinct slot names");
    id = static_cast<std::uint32_t>(n.texts.size());
    // Room first, so that the text and its place by id come together.
    if (n.by_id.size() == n.by_id.capacity()) {
      n.by_id.reserve(std::max<std::size_t>(64, 2 * n.by_id.size()));
      g_slot_name_texts = n.by_id.data();
    }
    n.texts.emplace_back(name);
    n.by_id.push_back(&n.texts.back());
    n.ids.emplace(n.texts.back(), id);
  }
  n.remember_found(name, id);
  return id;
}

std::uint32_t intern_slot_name(const char* name) {
  // As slot_name_id(const char*): the name last at the text's address when
  // the text still holds it, else the text measured.
  const RecentSlotName& r = recent_slot_name(name);
  if (r.data == name && r.plain && std::strncmp(r.text, name, r.size) == 0 && name[r.size] == '\0')
    return r.id;
  return intern_slot_name(std::string_view(name));
}

std::uint32_t slot_name_id(std::string_view name) {
  SlotNames& n = slot_names();
  if (const std::uint32_t id = n.recent_id(name); id != kNoSlotName) return id;
  if (const std::uint32_t id = n.known_id(name); id != kNoSlotName) return id;
  auto it = n.ids.find(name);
  if (it == n.ids.end()) return kNoSlotName;
  n.remember_found(name, it->second);
  return it->second;
}

constinit std::array<RecentSlotName, kRecentSlotNames> g_recent_slot_names{};

std::uint32_t measured_slot_name_id(const char* name) {
  if (name == nullptr) return kNoSlotName;
  return slot_name_id(std::string_view(name));
}

constinit const std::string* const* g_slot_name_texts = nullptr;

void forget_slot_names() {
  SlotNames& n = slot_names();
  n.ids = {};
  n.texts = {};
  n.rank = {};
  std::vector<const std::string*>().swap(n.by_id);  // its room too: the next name makes it again
  g_slot_name_texts = nullptr;
  g_recent_slot_names = {};
  n.known = {};
}

namespace {

const std::vector<std::uint32_t>& slot_name_ranks() {
  SlotNames& n = slot_names();
  if (n.rank.size() != n.texts.size()) {
    std::vector<std::uint32_t> ids(n.texts.size());
    for (std::uint32_t i = 0; i < ids.size(); ++i) ids[i] = i;
    std::sort(ids.begin(), ids.end(),
              [&](std::uint32_t a, std::uint32_t b) { return n.texts[a] < n.texts[b]; });
    n.rank.resize(ids.size());
    for (std::uint32_t i = 0; i < ids.size(); ++i) n.rank[ids[i]] = i;
  }
  return n.rank;
}

}  // namespace

void ready_slot_name_order() { slot_name_ranks(); }

// ---------------------------------------------------------------------------
// Value pool

// The empty list is id 0 and never looked up (add_list answers it first),
// so it is not in the set.
ValuePool::ValuePool()
    : text_ids_(0, TextHash{this}, TextEq{this}), list_ids_(0, ListHash{this}, ListEq{this}) {
  texts_.emplace_back();
  text_hashes_.push_back(text_hash(texts_.back()));
  text_ids_.insert(0);
  lists_.emplace_back();
  list_hashes_.push_back(list_hash(lists_.back()));
}

template <typename Text>
std::uint32_t ValuePool::add_text(Text&& text) {
  const TextKey key{std::string_view(text), text_hash(text)};
  if (auto it = text_ids_.find(key); it != text_ids_.end()) return *it;
  const std::uint32_t id = next_value_id(texts_.size());
  // Every text has its hash beside it before the set can read it, whatever
  // fails; a text the set failed to take in is only never shared.
  texts_.emplace_back(std::forward<Text>(text));
  try {
    text_hashes_.push_back(key.hash);
  } catch (...) {
    texts_.pop_back();
    throw;
  }
  text_ids_.insert(id);
  return id;
}

// A non-empty text's entry: its size and its first, middle and last bytes
// pick it.
ValuePool::RecentPlace& ValuePool::recent_for(std::string_view text) {
  const std::size_t n = text.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t key = n * 0x9E3779B1u ^ byte(0) * 0x85EBCA77u ^ byte(n / 2) * 0xC2B2AE3Du ^
                          byte(n - 1) * 0x27D4EB2Fu;
  return recent_texts_[(key ^ (key >> 15)) % kRecentPlaces];
}

template <typename Text>
std::uint32_t ValuePool::recent_or_add_text(Text&& text) {
  const std::size_t size = text.size();
  if (size == 0) return 0;
  RecentPlace& place = recent_for(text);
  const auto holds = [&](const RecentText& r) {
    return r.size == size && std::memcmp(r.kept, text.data(), size) == 0;
  };
  if (holds(place[0])) return place[0].id;
  if (holds(place[1])) {
    std::swap(place[0], place[1]);
    return place[0].id;
  }
  const std::uint32_t id = add_text(std::forward<Text>(text));
  place[1] = place[0];
  place[0] = RecentText{texts_[id].data(), size, id};
  return id;
}

std::uint32_t ValuePool::text_id(std::string_view text) { return recent_or_add_text(text); }

std::uint32_t ValuePool::text_id(std::string&& text) { return recent_or_add_text(std::move(text)); }

template <typename List>
std::uint32_t ValuePool::add_list(List&& items) {
  if (items.empty()) return 0;
  const ListKey key{&items, list_hash(items)};
  if (auto it = list_ids_.find(key); it != list_ids_.end()) return *it;
  const std::uint32_t id = next_value_id(lists_.size());
  // Every list has its hash beside it before the set can read it, whatever
  // fails; a list the set failed to take in is only never shared.
  lists_.emplace_back(std::forward<List>(items));
  try {
    list_hashes_.push_back(key.hash);
  } catch (...) {
    lists_.pop_back();
    throw;
  }
  list_ids_.insert(id);
  return id;
}

std::uint32_t ValuePool::list_id(const std::vector<std::string>& items) { return add_list(items); }

std::uint32_t ValuePool::list_id(std::vector<std::string>&& items) {
  return add_list(std::move(items));
}

// ---------------------------------------------------------------------------
// Slot table

std::uint32_t SlotTable::packed(SlotValue::Kind kind, std::uint32_t id) {
  return (static_cast<std::uint32_t>(kind) << kKindShift) | id;
}

std::vector<SlotTable::Entry>::iterator SlotTable::lower_bound(std::uint32_t id) {
  return entries_.begin() + (std::as_const(*this).lower_bound(id) - entries_.cbegin());
}

namespace {

// The entries that fill the block the allocator gives for n of them: the
// tool's allocator (jemalloc) hands out blocks of 16 to 128 bytes in steps
// of 16 and above that four sizes to each doubling (160, 192, 224, 256,
// 320, ...), so room asked for up to that size costs no more memory.
std::size_t filled_capacity(std::size_t n) {
  constexpr std::size_t kEntry = sizeof(SlotTable::Entry);
  const std::size_t bytes = n * kEntry;
  if (bytes <= 128) return n;
  const int top = std::bit_width(bytes - 1) - 1;  // 2^top < bytes <= 2^(top+1)
  const std::size_t step = std::size_t{1} << (top - 2);
  return (bytes + step - 1) / step * step / kEntry;
}

}  // namespace

void SlotTable::reserve(std::size_t n) {
  if (n > entries_.capacity()) entries_.reserve(filled_capacity(n));
}

// A name whose id is above every other of the table goes last without a
// search, the common case: a load adds each record's slots in name order
// and mostly finds their names interned in that order by the records
// before, and a name first written after the load has an id above those
// read. A slot that is there is found by the search; only a slot made
// where the table is full or before its last entry leaves this path.
inline SlotTable::Entry& SlotTable::for_write_id(std::uint32_t id) {
  const std::size_t n = entries_.size();
  if (n == 0 || entries_.back().name < id) {
    if (n == entries_.capacity()) return made_at(n, id);
    return entries_.emplace_back(Entry{id, 0, 0.0});
  }
  // The last entry's id is not below id: the search ends on an entry.
  const auto it = lower_bound(id);
  return it->name == id ? *it : made_at(static_cast<std::size_t>(it - entries_.begin()), id);
}

// Grown by a quarter (at least 4) rather than doubled, and then to the
// whole block the allocator gives for that: a record's slots come one at
// a time and most tables stop growing soon, so the room left unused stays
// small; entries are 16 bytes, cheap to move.
SlotTable::Entry& SlotTable::made_at(std::size_t at, std::uint32_t id) {
  const std::size_t n = entries_.size();
  if (n == entries_.capacity())
    entries_.reserve(filled_capacity(n + std::max<std::size_t>(4, n / 4)));
  return *entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{id, 0, 0.0});
}

SlotTable::Entry& SlotTable::for_write(std::string_view name) {
  return for_write_id(intern_slot_name(name));
}

void SlotTable::set_number(std::string_view name, double number, std::string_view units) {
  set_number_id(intern_slot_name(name), number, units);
}

void SlotTable::set_text(std::string_view name, std::string_view text) {
  set_text_id(intern_slot_name(name), text);
}

void SlotTable::set_list(std::string_view name, const std::vector<std::string>& items) {
  set_list_id(intern_slot_name(name), items);
}

void SlotTable::set_number_id(std::uint32_t name, double number, std::string_view units) {
  const std::uint32_t units_id = pool_->text_id(units);
  Entry& e = for_write_id(name);
  e.value = packed(SlotValue::Kind::Number, units_id);
  e.number = number;
}

void SlotTable::set_text_id(std::uint32_t name, std::string_view text) {
  const std::uint32_t text_id = pool_->text_id(text);
  Entry& e = for_write_id(name);
  e.value = packed(SlotValue::Kind::Text, text_id);
  e.number = 0.0;
}

void SlotTable::set_list_id(std::uint32_t name, const std::vector<std::string>& items) {
  const std::uint32_t list_id = pool_->list_id(items);
  Entry& e = for_write_id(name);
  e.value = packed(SlotValue::Kind::List, list_id);
  e.number = 0.0;
}

void SlotTable::set(std::string_view name, const SlotValue& v) {
  switch (v.kind) {
    case SlotValue::Kind::Number:
      set_number(name, v.number, v.text);
      return;
    case SlotValue::Kind::Text:
      set_text(name, v.text);
      return;
    case SlotValue::Kind::List:
      set_list(name, v.list);
      return;
  }
}

std::uint32_t SlotTable::pooled(SlotValue&& v, double& number) {
  number = 0.0;
  switch (v.kind) {
    case SlotValue::Kind::Number:
      number = v.number;
      return packed(v.kind, pool_->text_id(std::move(v.text)));
    case SlotValue::Kind::Text:
      return packed(v.kind, pool_->text_id(std::move(v.text)));
    case SlotValue::Kind::List:
      return packed(v.kind, pool_->list_id(std::move(v.list)));
  }
  return 0;
}

void SlotTable::set(std::string_view name, SlotValue&& v) {
  double number = 0.0;
  const std::uint32_t value = pooled(std::move(v), number);
  Entry& e = for_write(name);
  e.value = value;
  e.number = number;
}

void SlotTable::set_id(std::uint32_t name, SlotValue&& v) {
  double number = 0.0;
  const std::uint32_t value = pooled(std::move(v), number);
  Entry& e = for_write_id(name);
  e.value = value;
  e.number = number;
}

void SlotTable::sorted_by_name(std::vector<const Entry*>& out) const {
  out.clear();
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(&e);
  const std::vector<std::uint32_t>& rank = slot_name_ranks();
  std::sort(out.begin(), out.end(),
            [&](const Entry* a, const Entry* b) { return rank[a->name] < rank[b->name]; });
}

bool SlotTable::erase(std::string_view name) {
  const std::uint32_t id = slot_name_id(name);
  if (id == kNoSlotName) return false;
  auto it = lower_bound(id);
  if (it == entries_.end() || it->name != id) return false;
  entries_.erase(it);
  return true;
}

// ---------------------------------------------------------------------------
// Slot view

SlotValue SlotView::value() const {
  switch (kind()) {
    case SlotValue::Kind::Number:
      return SlotValue::Number(number(), text());
    case SlotValue::Kind::Text:
      return SlotValue::Text(text());
    case SlotValue::Kind::List:
      return SlotValue::List(list());
  }
  return {};
}

std::string SlotView::value_text() const {
  switch (kind()) {
    case SlotValue::Kind::Number: {
      std::string out = number_text(number());
      if (!text().empty()) append_list_item(out, text());
      return out;
    }
    case SlotValue::Kind::Text:
      return text();
    case SlotValue::Kind::List:
      return list_text(list());
  }
  return {};
}

}  // namespace qnhost::detail

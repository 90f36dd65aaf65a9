// A record's slots: one flat array of 16-byte entries (name id, kind and
// value id, number), kept in order of the name ids, with slot names
// interned once for the process. A lookup by a caller's text hashes it once
// to its id (no copy) and finds the id by a binary search; a name never
// written anywhere is found in no record without touching any.
//
// Texts (the units of numbers and text values) and lists live once each in
// the value pool of the store that holds the record, shared by every slot
// that holds the same value; an entry keeps only the value's id. Writing a
// number in units the store has already seen allocates nothing.
#ifndef STPROP_HOSTLIB_SLOT_TABLE_H
#define STPROP_HOSTLIB_SLOT_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "hostlib/qnstore.h"

namespace qnhost::detail {

// The interned slot names. intern() gives a name its id (the same for the
// same text, for as long as the process runs or until forget_slot_names());
// slot_name_id() answers the id of a name already interned, kNoSlotName for
// one never interned, and find_slot_name() the same as an optional. (The
// plain id is what the readers use: an optional answered by a call that is
// not inlined goes back through memory in two parts and is read as one,
// which stalls the read each time.)
constexpr std::uint32_t kNoSlotName = 0xFFFFFFFFu;
std::uint32_t intern_slot_name(std::string_view name);
// The same for a zero-terminated text (not null), which a text interned
// lately from the same place is compared with before it is measured.
std::uint32_t intern_slot_name(const char* name);
std::uint32_t slot_name_id(std::string_view name);
// slot_name_id(const char*), below, answers the same for a zero-terminated
// text (null: kNoSlotName), which a text read lately from the same place is
// compared with before it is measured.
inline std::optional<std::uint32_t> find_slot_name(std::string_view name) {
  const std::uint32_t id = slot_name_id(name);
  return id == kNoSlotName ? std::nullopt : std::optional<std::uint32_t>(id);
}
// The text of an interned name, read inline (every save of a slot and
// every visit of one reads it): the names by id, kept beside the names
// themselves, which never move.
extern constinit const std::string* const* g_slot_name_texts;
inline const std::string& slot_name_text(std::uint32_t id) { return *g_slot_name_texts[id]; }

// A name recently looked up, by where the caller's text was: callers name
// slots with the same few constant texts again and again, and comparing the
// text with the name it had there last time costs less than hashing it.
// Found by the text's address alone, so that a zero-terminated text is
// found before it is measured.
struct RecentSlotName {
  const char* data = nullptr;
  std::size_t size = 0;
  const char* text = nullptr;  // the interned name's characters (they never move)
  std::uint32_t id = 0;
  bool plain = false;  // the name holds no zero byte
};
inline constexpr std::size_t kRecentSlotNames = 512;
extern constinit std::array<RecentSlotName, kRecentSlotNames> g_recent_slot_names;
inline RecentSlotName& recent_slot_name(const char* data) {
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  return g_recent_slot_names[(at ^ (at >> 9)) % kRecentSlotNames];
}
// The id of a zero-terminated text not found by where it is: measured,
// then looked up as a view.
std::uint32_t measured_slot_name_id(const char* name);

// Read by every slot read, so inline: the text is the name it was last at
// its address when it holds the name's characters and ends right after
// them (strncmp stops at the text's end, so nothing past it is read; the
// name has no zero byte, so a match reaches no further than the text's end).
inline std::uint32_t slot_name_id(const char* name) {
  if (name == nullptr) return kNoSlotName;
  const RecentSlotName& r = recent_slot_name(name);
  if (r.data == name && r.plain && std::strncmp(r.text, name, r.size) == 0 && name[r.size] == '\0')
    return r.id;
  return measured_slot_name_id(name);
}
// Frees every interned name; only when no record holds a slot (the store's
// reset).
void forget_slot_names();
// Makes the byte order of the interned names ready, so that
// SlotTable::sorted_by_name only reads shared state until a name is
// interned again: then tables may be sorted on several threads at once.
void ready_slot_name_order();

// One store's texts and lists, each kept once and named by a small id; id 0
// is the empty text and the empty list. Values are never taken back while
// the store lives: a value a slot no longer holds stays until the store is
// replaced or reset. Addresses of the kept values never change.
class ValuePool {
 public:
  ValuePool();
  ValuePool(const ValuePool&) = delete;
  ValuePool& operator=(const ValuePool&) = delete;

  std::uint32_t text_id(std::string_view text);
  std::uint32_t text_id(std::string&& text);
  const std::string& text(std::uint32_t id) const { return texts_[id]; }
  std::uint32_t list_id(const std::vector<std::string>& items);
  std::uint32_t list_id(std::vector<std::string>&& items);
  const std::vector<std::string>& list(std::uint32_t id) const { return lists_[id]; }

 private:
  template <typename Text>
  std::uint32_t add_text(Text&& text);
  template <typename List>
  std::uint32_t add_list(List&& items);

  std::deque<std::string> texts_;
  // The texts by their characters, as the lists below: a flat set of text
  // ids hashed by each text's hash kept beside it, so that growing the set
  // never reads a text and a text first met is hashed once.
  struct TextKey {
    std::string_view text;
    std::uint64_t hash;
  };
  struct TextHash {
    using is_transparent = void;
    const ValuePool* pool;
    std::size_t operator()(std::uint32_t id) const { return pool->text_hashes_[id]; }
    std::size_t operator()(const TextKey& k) const { return k.hash; }
  };
  struct TextEq {
    using is_transparent = void;
    const ValuePool* pool;
    bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b; }
    bool operator()(const TextKey& k, std::uint32_t id) const { return pool->texts_[id] == k.text; }
    bool operator()(std::uint32_t id, const TextKey& k) const { return (*this)(k, id); }
  };
  std::vector<std::uint64_t> text_hashes_;
  absl::flat_hash_set<std::uint32_t, TextHash, TextEq> text_ids_;
  // Texts recently given, by their size and a few of their bytes (writers
  // and the loader pass the same few units texts again and again):
  // comparing the text with the kept one it was last, whose characters the
  // entry points at (a kept text never moves), costs less than hashing it
  // and probing the table.
  // Two entries to each place, the one used last first: two texts a writer
  // alternates between (the units of two slots it writes for every stream)
  // that pick the same place both stay, and a text met once (an object
  // name) pushes out only the older of the two.
  struct RecentText {
    const char* kept = nullptr;
    std::size_t size = 0;
    std::uint32_t id = 0;
  };
  static constexpr std::size_t kRecentPlaces = 128;
  using RecentPlace = std::array<RecentText, 2>;
  std::array<RecentPlace, kRecentPlaces> recent_texts_{};
  RecentPlace& recent_for(std::string_view text);
  // The text's id by the recent entry that picks it, else by the set.
  template <typename Text>
  std::uint32_t recent_or_add_text(Text&& text);
  std::deque<std::vector<std::string>> lists_;
  // The lists by their items: a flat set of list ids, hashed by the hash of
  // each list's items kept beside it (list_hashes_[id]), so that a lookup
  // reads one group of hash bytes and a 4-byte id, and compares items only
  // with a list whose hash shares those bits (the one it finds, nearly
  // always); growing the set never reads a list.
  struct ListKey {
    const std::vector<std::string>* items;
    std::uint64_t hash;
  };
  struct ListHash {
    using is_transparent = void;
    const ValuePool* pool;
    std::size_t operator()(std::uint32_t id) const { return pool->list_hashes_[id]; }
    std::size_t operator()(const ListKey& k) const { return k.hash; }
  };
  struct ListEq {
    using is_transparent = void;
    const ValuePool* pool;
    bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b; }
    bool operator()(const ListKey& k, std::uint32_t id) const {
      return pool->lists_[id] == *k.items;
    }
    bool operator()(std::uint32_t id, const ListKey& k) const { return (*this)(k, id); }
  };
  std::vector<std::uint64_t> list_hashes_;
  absl::flat_hash_set<std::uint32_t, ListHash, ListEq> list_ids_;
};

class SlotView;

class SlotTable {
 public:
  struct Entry {
    std::uint32_t name;
    std::uint32_t value;  // kind in the top two bits, the value's pool id below
    double number;        // a number's value, 0 otherwise
    const std::string& name_text() const { return slot_name_text(name); }
  };

  SlotTable() = default;
  explicit SlotTable(ValuePool* pool) : pool_(pool) {}

  SlotView find(std::string_view name) const;
  SlotView find(const char* name) const;  // zero-terminated; null finds nothing
  SlotView view(const Entry& e) const;

  void set_number(std::string_view name, double number, std::string_view units);
  void set_text(std::string_view name, std::string_view text);
  void set_list(std::string_view name, const std::vector<std::string>& items);
  void set(std::string_view name, const SlotValue& v);
  void set(std::string_view name, SlotValue&& v);
  // As find and set, the name given by its interned id (intern_slot_name).
  SlotView find_id(std::uint32_t name) const;
  void set_id(std::uint32_t name, SlotValue&& v);
  void set_number_id(std::uint32_t name, double number, std::string_view units);
  void set_text_id(std::uint32_t name, std::string_view text);
  void set_list_id(std::uint32_t name, const std::vector<std::string>& items);
  bool erase(std::string_view name);

  // The entries in byte order of their names, into out (emptied first).
  void sorted_by_name(std::vector<const Entry*>& out) const;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  // Gives back the room a table that is done growing does not use.
  void shrink_to_fit() { entries_.shrink_to_fit(); }
  // Room for n entries in all (a loader that knows how many slots come),
  // or the few more that fill the block the allocator gives for them.
  void reserve(std::size_t n);

 private:
  friend class SlotView;
  static constexpr unsigned kKindShift = 30;
  static constexpr std::uint32_t kIdMask = (std::uint32_t{1} << kKindShift) - 1;
  static std::uint32_t packed(SlotValue::Kind kind, std::uint32_t id);
  // v's value put into the pool (packed with its kind) and its number; the
  // slot itself is not touched, so a failure leaves the table as it was.
  std::uint32_t pooled(SlotValue&& v, double& number);

  std::vector<Entry>::const_iterator lower_bound(std::uint32_t id) const;
  std::vector<Entry>::iterator lower_bound(std::uint32_t id);
  // The entry of the slot, made when absent (its value is then set by the
  // caller). The reference holds until the next slot is made or removed.
  Entry& for_write(std::string_view name);
  Entry& for_write_id(std::uint32_t name);
  // A new entry of the name put at place at, the table grown when full.
  Entry& made_at(std::size_t at, std::uint32_t name);

  std::vector<Entry> entries_;
  ValuePool* pool_ = nullptr;
};

// A slot as read: what kind of value it holds and the value, straight from
// the table and its pool (nothing copied). Null when the slot is absent.
// Holds until the table is written.
class SlotView {
 public:
  SlotView() = default;
  SlotView(const SlotTable::Entry* entry, const ValuePool* pool) : entry_(entry), pool_(pool) {}

  explicit operator bool() const { return entry_ != nullptr; }
  SlotValue::Kind kind() const {
    return static_cast<SlotValue::Kind>(entry_->value >> SlotTable::kKindShift);
  }
  bool is(SlotValue::Kind k) const { return entry_ != nullptr && kind() == k; }
  double number() const { return entry_->number; }
  // The units of a number, or the text; empty for a list.
  const std::string& text() const {
    return pool_->text(kind() == SlotValue::Kind::List ? 0 : id());
  }
  // The items of a list; empty for a number or a text.
  const std::vector<std::string>& list() const {
    return pool_->list(kind() == SlotValue::Kind::List ? id() : 0);
  }
  SlotValue value() const;
  // The value text (LoadAllSlots form), as SlotValue::ValueText.
  std::string value_text() const;

 private:
  std::uint32_t id() const { return entry_->value & SlotTable::kIdMask; }

  const SlotTable::Entry* entry_ = nullptr;
  const ValuePool* pool_ = nullptr;
};

inline SlotView SlotTable::view(const Entry& e) const { return SlotView(&e, pool_); }

// Halving without a branch on the comparison: the names a reader asks for
// fall anywhere in a record's table, so a branch on each step would be
// guessed wrong about half the time.
inline std::vector<SlotTable::Entry>::const_iterator SlotTable::lower_bound(
    std::uint32_t id) const {
  const Entry* first = entries_.data();
  std::size_t n = entries_.size();
  while (n > 1) {
    const std::size_t half = n / 2;
    first += static_cast<std::size_t>(first[half - 1].name < id) * half;
    n -= half;
  }
  if (n == 1 && first->name < id) ++first;
  return entries_.begin() + (first - entries_.data());
}

// A name above the table's last is absent without a search: names are
// interned as they are first written, so the slots a run writes have ids
// above those of the report it read, and a read of one a record does not
// hold yet (a writer asking for the units a slot has before writing it)
// mostly ends here. Past that test the search ends inside the table.
inline SlotView SlotTable::find_id(std::uint32_t name) const {
  if (entries_.empty() || entries_.back().name < name) return SlotView();
  const auto it = lower_bound(name);
  return it->name == name ? SlotView(&*it, pool_) : SlotView();
}

inline SlotView SlotTable::find(std::string_view name) const {
  const std::uint32_t id = slot_name_id(name);
  return id == kNoSlotName ? SlotView() : find_id(id);
}

inline SlotView SlotTable::find(const char* name) const {
  const std::uint32_t id = slot_name_id(name);
  return id == kNoSlotName ? SlotView() : find_id(id);
}

}  // namespace qnhost::detail

#endif

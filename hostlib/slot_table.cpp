#include "hostlib/slot_table.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <unordered_map>

namespace qnhost::detail {

namespace {

// The texts live in a deque, which never moves them, and the index maps
// views of those texts to their ids.
struct SlotNames {
  std::deque<std::string> texts;
  std::unordered_map<std::string_view, std::uint32_t> ids;
};

SlotNames& slot_names() {
  static SlotNames* const names = new SlotNames;  // made once, like the store
  return *names;
}

}  // namespace

std::uint32_t intern_slot_name(std::string_view name) {
  SlotNames& n = slot_names();
  if (auto it = n.ids.find(name); it != n.ids.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(n.texts.size());
  n.texts.emplace_back(name);
  n.ids.emplace(n.texts.back(), id);
  return id;
}

std::optional<std::uint32_t> find_slot_name(std::string_view name) {
  const SlotNames& n = slot_names();
  auto it = n.ids.find(name);
  if (it == n.ids.end()) return std::nullopt;
  return it->second;
}

const std::string& slot_name_text(std::uint32_t id) { return slot_names().texts[id]; }

void forget_slot_names() {
  SlotNames& n = slot_names();
  n.ids = {};
  n.texts = {};
}

std::vector<SlotTable::Entry>::const_iterator SlotTable::lower_bound(std::uint32_t id) const {
  return std::lower_bound(entries_.begin(), entries_.end(), id,
                          [](const Entry& e, std::uint32_t n) { return e.name < n; });
}

std::vector<SlotTable::Entry>::iterator SlotTable::lower_bound(std::uint32_t id) {
  return std::lower_bound(entries_.begin(), entries_.end(), id,
                          [](const Entry& e, std::uint32_t n) { return e.name < n; });
}

SlotValue& SlotTable::for_write(std::string_view name) {
  const std::uint32_t id = intern_slot_name(name);
  auto it = lower_bound(id);
  if (it == entries_.end() || it->name != id) it = entries_.insert(it, Entry{id, SlotValue{}});
  return it->value;
}

bool SlotTable::erase(std::string_view name) {
  const std::optional<std::uint32_t> id = find_slot_name(name);
  if (!id) return false;
  auto it = lower_bound(*id);
  if (it == entries_.end() || it->name != *id) return false;
  entries_.erase(it);
  return true;
}

}  // namespace qnhost::detail

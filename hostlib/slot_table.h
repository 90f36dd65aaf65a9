// A record's slots: one flat array of (name id, value), kept in order of
// the name ids, with slot names interned once for the process. A lookup by
// a caller's text hashes it once to its id (no copy) and finds the id by a
// binary search; a name never written anywhere is found in no record
// without touching any.
#ifndef STPROP_HOSTLIB_SLOT_TABLE_H
#define STPROP_HOSTLIB_SLOT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/qnstore.h"

namespace qnhost::detail {

// The interned slot names. intern() gives a name its id (the same for the
// same text, for as long as the process runs or until forget_slot_names());
// find_slot_name() answers the id of a name already interned.
std::uint32_t intern_slot_name(std::string_view name);
std::optional<std::uint32_t> find_slot_name(std::string_view name);
const std::string& slot_name_text(std::uint32_t id);
// Frees every interned name; only when no record holds a slot (the store's
// reset).
void forget_slot_names();

class SlotTable {
 public:
  struct Entry {
    std::uint32_t name;
    SlotValue value;
    const std::string& name_text() const { return slot_name_text(name); }
  };

  const SlotValue* find(std::string_view name) const {
    const std::optional<std::uint32_t> id = find_slot_name(name);
    if (!id) return nullptr;
    const auto it = lower_bound(*id);
    return it != entries_.end() && it->name == *id ? &it->value : nullptr;
  }
  // The slot's value to write, made (as a number 0 without units) when absent.
  // The reference holds until the next slot is made or removed.
  SlotValue& for_write(std::string_view name);
  bool erase(std::string_view name);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  // Gives back the room a table that is done growing does not use.
  void shrink_to_fit() { entries_.shrink_to_fit(); }

 private:
  std::vector<Entry>::const_iterator lower_bound(std::uint32_t id) const;
  std::vector<Entry>::iterator lower_bound(std::uint32_t id);

  std::vector<Entry> entries_;
};

}  // namespace qnhost::detail

#endif

// What a name answers, kept by the address its text was given at. The
// texts the tool looks up again and again come from a few places that hold
// them for long (the module's string literals, the store's slot names): a
// name given again from the same place is answered by comparing it with the
// copy kept of it, not by hashing it and searching a table. A place that
// now holds another text is answered afresh, so the cache never gives the
// answer of one text for another.
#ifndef STPROP_TOOLS_NAME_CACHE_H
#define STPROP_TOOLS_NAME_CACHE_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace stprop_tool {

// Size entries (a power of two), one per address: two names whose places
// share an entry take turns in it (both are still answered right).
template <class Value, std::size_t Size = 256>
class NameCache {
  static_assert(Size > 0 && (Size & (Size - 1)) == 0, "the size is a power of two");

 public:
  // The answer for name: compute(name) the first time it is given from its
  // place, kept until another text is given from the place that shares its
  // entry.
  template <class Compute>
  const Value& get(std::string_view name, Compute&& compute) {
    Entry& e = entries_[entry_of(name.data())];
    if (!e.filled || e.at != name.data() || e.text.size() != name.size() ||
        (!name.empty() && std::memcmp(e.text.data(), name.data(), name.size()) != 0)) {
      // Filled again only once all of it is in place (a copy that fails
      // leaves it empty, not holding another text's answer).
      Value value = compute(name);
      e.filled = false;
      e.text.assign(name);
      e.value = std::move(value);
      e.at = name.data();
      e.filled = true;
    }
    return e.value;
  }

 private:
  struct Entry {
    const char* at = nullptr;
    bool filled = false;
    std::string text;
    Value value{};
  };
  static std::size_t entry_of(const char* at) {
    // Fibonacci hashing of the address: its high bits, well mixed.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(at));
    if constexpr (Size == 1) {
      return 0;
    } else {
      constexpr int kShift = 64 - std::countr_zero(Size);
      return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> kShift);
    }
  }
  std::array<Entry, Size> entries_{};
};

}  // namespace stprop_tool

#endif

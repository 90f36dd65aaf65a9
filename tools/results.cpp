#include "tools/results.h"

#include <mutex>
#include <unordered_set>

namespace stprop_tool {
namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// Every distinct text of the results, never freed while the process runs:
// a node's string stays where it is as the set grows.
class TextPool {
 public:
  const std::string* intern(std::string_view text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto it = texts_.find(text);
    if (it == texts_.end()) it = texts_.emplace(text).first;
    return &*it;
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> texts_;
};

TextPool& pool() {
  static TextPool* texts = new TextPool;  // outlives every static Text
  return *texts;
}

}  // namespace

const std::string* Text::empty_text() {
  static const std::string* empty = pool().intern("");
  return empty;
}

Text::Text(std::string_view text) : text_(text.empty() ? empty_text() : pool().intern(text)) {}

Text& Text::operator+=(std::string_view more) {
  if (!more.empty()) text_ = pool().intern(*text_ + std::string(more));
  return *this;
}

}  // namespace stprop_tool

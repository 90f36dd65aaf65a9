// The host's lists, texts and slot values (CDLList, CStrList, CqnString,
// CqnStringLib, CqnSlot) and its list library (list_pop_first, list2_*).
#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "host/qnobject.h"
#include "hostlib/internal.h"
#include "hostlib/store_model.h"
#include "hostlib/text_form.h"

using qnhost::detail::copy_out;
using qnhost::detail::is_blank;
using qnhost::detail::quoted;
using qnhost::detail::trace_lazy;

// ---------------------------------------------------------------------------
// Lists

CDLList::~CDLList() = default;

int CDLList::GetLength() const { return static_cast<int>(items_.size()); }

CStrList::CStrList() = default;
CStrList::CStrList(const CStrList& other) = default;
CStrList& CStrList::operator=(const CStrList& other) = default;
CStrList::~CStrList() = default;

const char* CStrList::GetTextAt(int index, void* /*reserved*/) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
  return items_[static_cast<std::size_t>(index)].c_str();
}

int CStrList::Append(const char* text, int /*flags*/) {
  items_.emplace_back(text ? text : "");
  return 1;
}

int CStrList::IsMember(const char* text) const {
  if (text == nullptr) return 0;
  return std::find(items_.begin(), items_.end(), text) != items_.end() ? 1 : 0;
}

void CStrList::RemoveAll() { items_.clear(); }

// ---------------------------------------------------------------------------
// Texts

CqnString::CqnString() = default;
CqnString::CqnString(const char* text) : text_(text ? text : "") {}
CqnString::CqnString(const CqnString& other) = default;
CqnString& CqnString::operator=(const CqnString& other) = default;

CqnString& CqnString::operator=(const char* text) {
  text_.assign(text ? text : "");
  return *this;
}

CqnString::~CqnString() = default;

int CqnString::Find(const char* sub) const {
  if (sub == nullptr) return -1;
  const std::size_t at = text_.find(sub);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CqnString::Find(char c) const {
  const std::size_t at = text_.find(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CqnString::GetLength() const { return static_cast<int>(text_.size()); }

char CqnString::GetAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= text_.size()) return '\0';
  return text_[static_cast<std::size_t>(index)];
}

int CqnString::IsEmpty() const { return text_.empty() ? 1 : 0; }

int CqnString::IsBlank() const {
  return std::all_of(text_.begin(), text_.end(), [](char c) { return c == ' ' || c == '\t'; }) ? 1
                                                                                               : 0;
}

const char* CqnString::Text() const { return text_.c_str(); }

CqnString CqnString::Left(int count) const {
  if (count <= 0) return CqnString();
  return CqnString(text_.substr(0, static_cast<std::size_t>(count)).c_str());
}

double CqnStringLib::APIConvertToDouble(const char* text, double& value) {
  value = 0.0;
  if (text != nullptr) qnhost::detail::parse_number(text, value);
  return value;
}

// ---------------------------------------------------------------------------
// Slot values

CqnSlot::CqnSlot(const char* name, int /*type*/) : name_(name ? name : "") {}
CqnSlot::CqnSlot(const CqnSlot& other) = default;
CqnSlot& CqnSlot::operator=(const CqnSlot& other) = default;
CqnSlot::~CqnSlot() = default;

int CqnSlot::IsNumber() const { return kind_ == 1 ? 1 : 0; }
int CqnSlot::HasUnits() const { return kind_ == 1 && !text_.empty() ? 1 : 0; }
double CqnSlot::Number() const { return kind_ == 1 ? number_ : 0.0; }
const char* CqnSlot::Units() const { return kind_ == 1 ? text_.c_str() : ""; }
int CqnSlot::IsText() const { return kind_ == 2 ? 1 : 0; }
const char* CqnSlot::Text() const { return kind_ == 2 ? text_.c_str() : ""; }
int CqnSlot::IsList() const { return kind_ == 3 ? 1 : 0; }
const CStrList& CqnSlot::List() const { return list_; }

void CqnSlot::Clear() {
  kind_ = 0;
  number_ = 0.0;
  text_.clear();
  list_.RemoveAll();
}

void CqnSlot::SetNumber(double value, const char* units) {
  Clear();
  kind_ = 1;
  number_ = value;
  text_.assign(units ? units : "");
}

void CqnSlot::SetText(const char* text) {
  Clear();
  kind_ = 2;
  text_.assign(text ? text : "");
}

void CqnSlot::SetList(const CStrList& list) {
  Clear();
  kind_ = 3;
  list_ = list;
}

// ---------------------------------------------------------------------------
// List library

int list_pop_first(char* list_text, char* item, std::size_t cap) {
  trace_lazy([&] { return "list_pop_first(" + quoted(list_text) + ")"; });
  copy_out(item, cap, "");
  if (list_text == nullptr) return 0;
  const std::string_view text(list_text);
  std::size_t pos = 0;
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  if (pos == text.size()) {
    list_text[0] = '\0';
    return 0;
  }
  // The item is copied as it is read, bounded by the caller's buffer; the
  // part that does not fit is dropped.
  std::size_t written = 0;
  pos = qnhost::detail::read_list_item(text, pos, [&](char c) {
    if (item != nullptr && written + 1 < cap) item[written++] = c;
  });
  if (item != nullptr && cap > 0) item[written] = '\0';
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  std::memmove(list_text, list_text + pos, text.size() - pos + 1);
  return 1;
}

const char* list2_get_slot_value(void* list_a, void* list_b, const char* slot, int* /*ignored*/) {
  trace_lazy([&] { return "list2_get_slot_value(" + quoted(slot) + ")"; });
  const auto* names = static_cast<const CStrList*>(list_a);
  const auto* values = static_cast<const CStrList*>(list_b);
  if (names == nullptr || values == nullptr || slot == nullptr) return nullptr;
  const auto& items = names->Items();
  const auto it = std::find(items.begin(), items.end(), slot);
  if (it == items.end()) return nullptr;
  return values->GetTextAt(static_cast<int>(it - items.begin()));
}

namespace {

// The number a value text stands for: its first item read as a whole
// number, so that "1000 LB/H" ranks as 1000; none for anything else. An
// item without quotes is read where it is; only a quoted one, whose
// escapes are taken out, is copied first.
std::optional<double> sort_key(const std::string& value) {
  std::size_t pos = 0;
  while (pos < value.size() && is_blank(value[pos])) ++pos;
  if (pos == value.size()) return std::nullopt;
  double number = 0.0;
  if (value[pos] != '"') {
    std::size_t end = pos;
    while (end < value.size() && !is_blank(value[end])) ++end;
    if (!qnhost::detail::parse_number(std::string_view(value).substr(pos, end - pos), number))
      return std::nullopt;
    return number;
  }
  std::string first;
  qnhost::detail::read_list_item(value, pos, [&](char c) { first += c; });
  if (!qnhost::detail::parse_number(first, number)) return std::nullopt;
  return number;
}

// Whether a ranks before b: numbers before non-numbers, larger numbers first.
bool ranks_before(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a) return false;
  if (!b) return true;
  return *a > *b;
}

// Puts items[0, order.size()) into the order given (order[i]: the index
// the item now at i comes from), by swaps along each cycle of the
// permutation: no item is copied and nothing is allocated. done is
// order.size() flags, all false.
void apply_order(std::vector<std::string>& items, const std::vector<std::size_t>& order,
                 std::vector<bool>& done) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (done[start]) continue;
    std::size_t at = start;
    while (order[at] != start) {
      items[at].swap(items[order[at]]);
      done[at] = true;
      at = order[at];
    }
    done[at] = true;
  }
}

}  // namespace

int list2_sort_slots_numeric(CStrList* values, CStrList* names, int /*flags*/) {
  trace_lazy([&] { return std::string("list2_sort_slots_numeric()"); });
  if (values == nullptr) return 0;
  auto& value_items = values->Items();
  // Only the entries both lists have are parallel; a longer list keeps its
  // tail where it is.
  std::size_t n = value_items.size();
  if (names != nullptr) n = std::min(n, names->Items().size());
  std::vector<std::optional<double>> keys(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = sort_key(value_items[i]);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto before = [&](std::size_t a, std::size_t b) { return ranks_before(keys[a], keys[b]); };
  // A stable sort: ties keep their order. The short lists callers sort are
  // put in order by insertion, which allocates nothing.
  constexpr std::size_t kInsertionMax = 32;
  if (n <= kInsertionMax) {
    for (std::size_t i = 1; i < n; ++i) {
      const std::size_t moving = order[i];
      std::size_t j = i;
      for (; j > 0 && before(moving, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = moving;
    }
  } else {
    std::stable_sort(order.begin(), order.end(), before);
  }
  // Already in order: nothing moves.
  bool moved = false;
  for (std::size_t i = 0; i < n && !moved; ++i) moved = order[i] != i;
  if (!moved) return 1;
  std::vector<bool> done(n);
  apply_order(value_items, order, done);
  if (names != nullptr) {
    done.assign(n, false);
    apply_order(names->Items(), order, done);
  }
  return 1;
}

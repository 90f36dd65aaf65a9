#include "hostlib/text_form.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qnhost::detail {

namespace {

bool needs_quotes(std::string_view item) {
  if (item.empty()) return true;
  for (char c : item)
    if (is_blank(c) || c == '"' || c == '\\') return true;
  return false;
}

}  // namespace

void append_list_item(std::string& out, std::string_view item) {
  if (!out.empty()) out += ' ';
  if (!needs_quotes(item)) {
    out += item;
    return;
  }
  out += '"';
  for (char c : item) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

std::string list_text(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) append_list_item(out, item);
  return out;
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos == text.size()) return items;
    std::string item;
    pos = read_list_item(text, pos, [&](char c) { item += c; });
    items.push_back(std::move(item));
  }
}

std::string number_text(double v) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

bool parse_number(std::string_view text, double& value) noexcept {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  if (begin == end) return false;
  bool negative = false;
  if (text[begin] == '+' || text[begin] == '-') {
    negative = text[begin] == '-';
    ++begin;
  }
  // Digits or a point must follow: from_chars would also take "inf" and
  // "nan", which are no numbers here.
  if (begin == end || !(text[begin] == '.' || (text[begin] >= '0' && text[begin] <= '9')))
    return false;
  double parsed = 0.0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  auto result = std::from_chars(first, last, parsed, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) return false;
  value = negative ? -parsed : parsed;
  return true;
}

}  // namespace qnhost::detail

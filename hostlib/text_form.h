// Texts of the stand-in host: bounded copies into callers' buffers, the
// list text form, and number texts.
//
// List text form: items separated by blanks. An item that is empty or holds
// a blank, a double quote or a backslash is written in double quotes, with
// a backslash before every quote and backslash inside it. Reading takes a
// quoted item up to its closing quote (a backslash takes the next character
// as it is) and an unquoted item up to the next blank.
#ifndef STPROP_HOSTLIB_TEXT_FORM_H
#define STPROP_HOSTLIB_TEXT_FORM_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qnhost::detail {

// Copies src into dst of cap bytes, truncating to cap-1 characters, always
// terminated (nothing is written when dst is null or cap is 0). Inline:
// every text read ends in it.
inline void copy_out(char* dst, std::size_t cap, std::string_view src) noexcept {
  if (dst == nullptr || cap == 0) return;
  const std::size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  if (n > 0) std::memmove(dst, src.data(), n);
  dst[n] = '\0';
}

inline bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Appends item in list text form.
void append_list_item(std::string& out, std::string_view item);
std::string list_text(const std::vector<std::string>& items);

// Reads the item that starts at text[pos] (pos at a non-blank character):
// hands each character of the item to put and answers the position just
// after the item.
template <typename Put>
std::size_t read_list_item(std::string_view text, std::size_t pos, Put&& put) {
  if (pos < text.size() && text[pos] == '"') {
    ++pos;
    while (pos < text.size() && text[pos] != '"') {
      if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
      put(text[pos++]);
    }
    if (pos < text.size()) ++pos;  // the closing quote
    return pos;
  }
  while (pos < text.size() && !is_blank(text[pos])) put(text[pos++]);
  return pos;
}

// Every item of a list text.
std::vector<std::string> split_list(std::string_view text);

// The shortest text that reads back as exactly v ("1000", "0.1", "1e+20").
std::string number_text(double v);

// Reads the whole of text (blanks around it allowed) as a finite decimal
// number. False, value untouched, for anything else.
bool parse_number(std::string_view text, double& value) noexcept;

}  // namespace qnhost::detail

#endif

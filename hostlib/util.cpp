// Host utilities: number parsing, messages to the user and to sizing items,
// value texts by procedural handles, and the busy cursor.
#if defined(_WIN32)
#include <windows.h>
#endif
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "host/qnutil.h"
#include "hostlib/internal.h"
#include "hostlib/qnstore.h"
#include "hostlib/store_model.h"
#include "hostlib/text_form.h"

namespace qnhost {

namespace {

void write_to_stderr(const std::string& text) { std::cerr << text << std::flush; }

struct Messages {
  std::vector<std::string> printed;
  std::vector<ItemMessage> items;
  std::function<void(const std::string&)> sink = write_to_stderr;
};

Messages& messages() {
  static Messages m;
  return m;
}

}  // namespace

const std::vector<std::string>& printed_messages() { return messages().printed; }

const std::vector<ItemMessage>& item_messages() { return messages().items; }

void clear_messages() {
  messages().printed.clear();
  messages().items.clear();
}

void set_message_sink(std::function<void(const std::string&)> sink) {
  messages().sink = std::move(sink);
}

namespace detail {

void clear_all_messages() { messages() = Messages{}; }

}  // namespace detail

}  // namespace qnhost

using qnhost::detail::mutable_counters;
using qnhost::detail::quoted;
using qnhost::detail::trace_lazy;

int convert_todouble(const char* text, double* number) {
  trace_lazy([&] { return "convert_todouble(" + quoted(text) + ")"; });
  if (text == nullptr || number == nullptr) return 1;
  return qnhost::detail::parse_number(text, *number) ? 0 : 1;
}

int m_printf(const char* format, ...) {
  if (format == nullptr) return 0;
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return -1;
  }
  std::string text;
  if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  trace_lazy([&] { return "m_printf(" + quoted(text.c_str()) + ")"; });
  auto& m = qnhost::messages();
  m.printed.push_back(text);
  if (m.sink) m.sink(text);
  return length;
}

int _qn_ld_10(void* handle_a, void* handle_b, const char* slot, char* text, const char* mode,
              std::size_t cap) {
  const bool inherit = mode != nullptr && std::strcmp(mode, "inherit") == 0;
  ++mutable_counters().read_text;
  if (inherit) ++mutable_counters().read_inherited;
  trace_lazy([&] { return "_qn_ld_10(" + quoted(slot) + ", " + quoted(mode) + ")"; });
  qnhost::detail::maybe_fail_read();
  const qnhost::detail::Record* r = qnhost::detail::record_of_handles(handle_a, handle_b);
  if (r == nullptr || slot == nullptr || text == nullptr) return 0;
  const qnhost::detail::SlotView v =
      inherit ? qnhost::detail::store().find_inherited(*r, slot) : r->find_slot(slot);
  if (!v) return 0;
  if (v.kind() == qnhost::SlotValue::Kind::Text)
    qnhost::detail::copy_out(text, cap, v.text());
  else
    qnhost::detail::copy_out(text, cap, v.value_text());
  return 1;
}

int _qn_ld_13(void* item_a, void* item_b, void* item_c, const char* message) {
  trace_lazy([&] { return "_qn_ld_13(" + quoted(message) + ")"; });
  if (message == nullptr) return 0;
  qnhost::messages().items.push_back(qnhost::ItemMessage{item_a, item_b, item_c, message});
  return 1;
}

// The system's busy cursor where the platform has one; this host counts the
// request everywhere, so tests can see it.
void qn_show_wait_cursor() {
  ++mutable_counters().wait_cursor;
  trace_lazy([] { return std::string("qn_show_wait_cursor()"); });
#if defined(_WIN32)
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
#endif
}

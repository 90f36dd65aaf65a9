// The list text form and its readers.
//
// 1. Any text: list_pop_first, into an item buffer of any width, takes
//    items until the text is empty; each pop shortens the text, every item
//    fits its buffer, terminated.
// 2. A list slot of any items: its value text from LoadAllSlots, found again
//    by list2_get_slot_value, pops back into exactly those items (each cut
//    to the item buffer's width).
// 3. The module's list readers on those lists keep their out-buffers
//    bounded and give the first items as the list holds them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_source.h"
#include "host/qnobject.h"
#include "host/qnutil.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"

namespace {

using stprop_fuzz::Source;

// A heap copy of text of exactly its length plus the terminator.
std::unique_ptr<char[]> exact_copy(const std::string& text) {
  std::unique_ptr<char[]> p(new char[text.size() + 1]);
  std::memcpy(p.get(), text.c_str(), text.size() + 1);
  return p;
}

bool terminated_within(const char* buffer, std::size_t width) {
  return std::memchr(buffer, '\0', width) != nullptr;
}

// Pops every item of text into buffers of width bytes.
std::vector<std::string> pop_all(const std::string& text, std::size_t width) {
  std::vector<std::string> items;
  std::unique_ptr<char[]> rest = exact_copy(text);
  std::unique_ptr<char[]> item(new char[width]);
  std::size_t length = text.size();
  while (list_pop_first(rest.get(), item.get(), width)) {
    FUZZ_CHECK(terminated_within(item.get(), width));
    const std::size_t now = std::strlen(rest.get());
    FUZZ_CHECK(now < length);  // a pop takes something
    FUZZ_CHECK(items.size() <= text.size());
    length = now;
    items.emplace_back(item.get());
  }
  FUZZ_CHECK(rest[0] == '\0');  // an empty list is emptied
  FUZZ_CHECK(terminated_within(item.get(), width) && item[0] == '\0');
  return items;
}

std::string cut(const std::string& s, std::size_t width) {
  return s.size() < width ? s : s.substr(0, width - 1);
}

// convert_todouble of text, 0 when it is not a number.
double number_of(const std::string& text) {
  double v = 0.0;
  return convert_todouble(text.c_str(), &v) == 0 ? v : 0.0;
}

bool same_number(double a, double b) { return (a == b) || (a != a && b != b); }

void check_module_readers(CStrList& names, CStrList& values, const std::string& slot,
                          const std::vector<std::string>& items, const std::string& text) {
  // Number and units: the value text up to 511 characters, its first item
  // the number (256-byte item buffer), its second the units (128 bytes).
  {
    std::unique_ptr<char[]> units(new char[QN_NAME_LEN]);
    double value = -1.0;
    st_prop_get_value_and_units_from_list2(&names, &values, slot.c_str(), &value, units.get());
    FUZZ_CHECK(terminated_within(units.get(), QN_NAME_LEN));
    if (text.size() <= 511) {
      const std::string first = items.empty() ? std::string() : cut(items[0], QN_TEXT_LEN);
      FUZZ_CHECK(same_number(value, items.empty() ? 0.0 : number_of(first)));
      const std::string second = items.size() > 1 ? cut(items[1], QN_NAME_LEN) : std::string();
      FUZZ_CHECK(second == units.get());
    }
  }
  // First item: the value text up to 255 characters.
  {
    std::unique_ptr<char[]> slot_buffer = exact_copy(slot);
    std::unique_ptr<char[]> first(new char[QN_TEXT_LEN]());
    double value = -1.0;
    FUZZ_CHECK(
        st_prop_get_value_from_list2(&names, &values, slot_buffer.get(), first.get(), value) == 1);
    FUZZ_CHECK(terminated_within(first.get(), QN_TEXT_LEN));
    if (text.size() <= 255) {
      const std::string expected = items.empty() ? std::string() : items[0];
      FUZZ_CHECK(expected == first.get());
      FUZZ_CHECK(same_number(value, number_of(expected)));
    }
  }
  // The summing readers read the whole value text as one number.
  const double sum = st_prop_add_slot_values(&names, &values, slot.c_str(), "absent", nullptr);
  if (text.size() <= 255) FUZZ_CHECK(same_number(sum, number_of(text)));
  const double quotient = st_prop_get_volume(&names, &values, slot.c_str(), slot.c_str());
  FUZZ_CHECK(quotient == 0.0 || quotient == 1.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Source in(data, size);
  const std::size_t width = static_cast<std::size_t>(in.in_range(1, 300));

  // 1. Any text.
  const std::string text = in.raw_text(1200);
  pop_all(text, width);

  // 2. A list slot of the input's items.
  std::vector<std::string> items;
  for (int n = in.in_range(0, 40); n > 0 && !in.empty(); --n)
    items.push_back(in.flag() ? in.raw_text(12) : in.raw_text(600));
  qnhost::reset();
  qnhost::set_message_sink(nullptr);
  qnhost::add_file("list.prj");
  const qnhost::ObjectRef ref = qnhost::add_object("list.prj", QN_CLASS_GENERIC, "LISTS");
  const std::string slot = "ITEMS";
  qnhost::set_slot(ref, slot, qnhost::SlotValue::List(items));
  CqnGenericObject object(1, "list.prj", "LISTS", 0, nullptr, 0);
  CStrList names;
  CStrList values;
  FUZZ_CHECK(object.LoadAllSlots(names, values, 0, 0) == 1);
  const char* value_text = list2_get_slot_value(&names, &values, slot.c_str(), nullptr);
  FUZZ_CHECK(value_text != nullptr);
  FUZZ_CHECK(value_text == qnhost::SlotValue::List(items).ValueText());
  FUZZ_CHECK(list2_get_slot_value(&names, &values, "absent", nullptr) == nullptr);

  const std::vector<std::string> popped = pop_all(value_text, width);
  FUZZ_CHECK(popped.size() == items.size());
  for (std::size_t i = 0; i < items.size(); ++i) FUZZ_CHECK(popped[i] == cut(items[i], width));

  // 3. The module's readers.
  check_module_readers(names, values, slot, items, value_text);
  qnhost::reset();
  return 0;
}

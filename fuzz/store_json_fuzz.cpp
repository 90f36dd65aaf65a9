// The store's JSON form. A document either loads, or is refused with a
// LoadError and the store left exactly as it was; nothing is thrown. A save
// after a successful load loads again, and saving that gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "hostlib/qnstore.h"

namespace {

// The store every input starts from, so that a refusal has something to
// leave untouched.
constexpr const char* kStartStore = R"({
  "unit_type": 1,
  "files": [
    {"path": "start.prj", "user_instance": 1, "objects": [
      {"class": 3005, "name": "FEED", "line_name": "FEED LINE", "parents": ["BASE"],
       "slots": {"TOTAL MASS FLOW": {"number": 1000, "units": "LB/H"},
                 "NOTE": {"text": "a \"quoted\" note"},
                 "LIST": {"list": ["1", "two words", ""]}}},
      {"class": 100, "name": "BASE", "slots": {"TEMPERATURE": {"number": "nan"}}}]},
    {"path": "start.sim", "objects": []}
  ],
  "projects": [{"file": "start.prj", "name": "START",
                "sim_cases": [{"name": "proc", "file": "start.sim", "sim_type": 1}]}]
})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qnhost::reset();
  FUZZ_CHECK(!qnhost::load_json(kStartStore, "start"));
  const std::string start = qnhost::save_json();

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<qnhost::LoadError> error;
  try {
    error = qnhost::load_json(text, "input");
  } catch (...) {
    FUZZ_FAIL("load_json threw instead of refusing the document");
  }
  if (error) {
    FUZZ_CHECK(!error->message.empty());
    FUZZ_CHECK(qnhost::save_json() == start);  // a refusal changes nothing
    return 0;
  }
  const std::string saved = qnhost::save_json();
  FUZZ_CHECK(!qnhost::load_json(saved, "saved"));
  FUZZ_CHECK(qnhost::save_json() == saved);
  return 0;
}

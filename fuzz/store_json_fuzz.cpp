// The store's JSON form. A document either loads, or is refused with a
// LoadError and the store left exactly as it was; nothing is thrown. A save
// after a successful load loads again, and saving that gives the same text.
// Read in pieces, a document loads or is refused exactly as its whole text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// The document read in pieces of a few bytes, their size set by its
// length, so that the pieces cut its values everywhere.
std::optional<qnhost::LoadError> load_in_pieces(const std::string& text) {
  const std::size_t piece = 1 + text.size() % 11;
  std::size_t at = 0;
  return qnhost::load_json(
      [&](char* buffer, std::size_t room) {
        const std::size_t n = std::min({piece, room, text.size() - at});
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return n;
      },
      [&] { return text; }, "input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qnhost::reset();
  FUZZ_CHECK(!qnhost::load_json(kStartStore, "start"));
  const std::string start = qnhost::save_json();

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<qnhost::LoadError> pieces_error;
  try {
    pieces_error = load_in_pieces(text);
  } catch (...) {
    FUZZ_FAIL("load_json threw instead of refusing the document read in pieces");
  }
  const std::string pieces_saved = qnhost::save_json();
  FUZZ_CHECK(!qnhost::load_json(start, "start"));

  std::optional<qnhost::LoadError> error;
  try {
    error = qnhost::load_json(text, "input");
  } catch (...) {
    FUZZ_FAIL("load_json threw instead of refusing the document");
  }
  // Read in pieces or whole, the same outcome.
  FUZZ_CHECK(pieces_error.has_value() == error.has_value());
  FUZZ_CHECK(qnhost::save_json() == pieces_saved);
  if (error) {
    FUZZ_CHECK(pieces_error->place == error->place && pieces_error->message == error->message);
    FUZZ_CHECK(!error->message.empty());
    FUZZ_CHECK(qnhost::save_json() == start);  // a refusal changes nothing
    return 0;
  }
  const std::string saved = qnhost::save_json();
  FUZZ_CHECK(!qnhost::load_json(saved, "saved"));
  FUZZ_CHECK(qnhost::save_json() == saved);
  return 0;
}

// The stream-table import. parse_csv either gives rows or refuses with an
// InputError, nothing else; rows written back as CSV (every field quoted)
// parse to the same rows. import_table either builds a store with one
// simulator-case object and one project stream per stream it names, or
// refuses with an InputError; the store it builds saves and loads again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_source.h"
#include "hostlib/qnstore.h"
#include "tools/import_table.h"
#include "tools/report.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string write_csv(const Rows& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      out += '"';
      for (char c : row[i]) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    }
    out += '\n';
  }
  return out;
}

const char* const kSourceTypes[] = {"TamrelTech", "Lindqor's Vokex",
                                    "Quesna",     "Brintel",
                                    "Halbrook",   "ZYK",
                                    "tamrel",     "vokel",
                                    "zyk",        "morkin",
                                    "dalvor",     "quesna",
                                    "vokex",      "Orlent Simulation",
                                    "",           "unknown"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  stprop_fuzz::Source in(data, size);
  const std::string source_type = in.pick(kSourceTypes);
  const std::string text = in.provider().ConsumeRemainingBytesAsString();

  Rows rows;
  bool parsed = false;
  try {
    rows = stprop_tool::parse_csv(text, "table.csv");
    parsed = true;
  } catch (const stprop_tool::InputError&) {
  } catch (...) {
    FUZZ_FAIL("parse_csv threw something else than an InputError");
  }
  if (parsed) {
    Rows again;
    try {
      again = stprop_tool::parse_csv(write_csv(rows), "again.csv");
    } catch (...) {
      FUZZ_FAIL("rows written back as CSV do not parse");
    }
    FUZZ_CHECK(again == rows);
  }

  qnhost::set_message_sink(nullptr);
  stprop_tool::ImportOptions options;
  options.source = source_type;
  options.project_name = "TABLE";
  std::optional<stprop_tool::ImportSummary> summary;
  try {
    summary = stprop_tool::import_table(text, "table.csv", options);
  } catch (const stprop_tool::InputError&) {
  } catch (...) {
    FUZZ_FAIL("import_table threw something else than an InputError");
  }
  if (summary) {
    FUZZ_CHECK(parsed && !rows.empty());
    const auto projects = qnhost::projects();
    FUZZ_CHECK(projects.size() == 1);
    std::size_t streams = 0;
    for (const auto* names : {&summary->material, &summary->energy})
      for (const std::string& name : *names) {
        ++streams;
        FUZZ_CHECK(qnhost::object_exists({projects[0].sim_case_file, 705, name}));
        FUZZ_CHECK(qnhost::object_exists({projects[0].file, 3005, name}));
      }
    FUZZ_CHECK(streams > 0);
    const std::string saved = qnhost::save_json();
    FUZZ_CHECK(!qnhost::load_json(saved, "saved"));
    FUZZ_CHECK(qnhost::save_json() == saved);
  }
  qnhost::reset();
  return 0;
}

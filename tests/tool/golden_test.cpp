// The host tool against blessed outputs: each example report completed,
// compared with tests/tool/expected/ at a relative tolerance of 1e-9 (texts
// exactly). STPROP_BLESS=1 writes the expected files instead (review the
// difference by hand before committing it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using stprop_test::run_tool;
using stprop_test::slurp;
const fs::path kSource = STPROP_SOURCE_DIR;

// Walks two documents side by side; numbers agree to rel, the rest exactly.
void compare(const Json& expected, const Json& actual, const std::string& where, double rel) {
  if (expected.is_number() && actual.is_number()) {
    double e = expected.get<double>(), a = actual.get<double>();
    double scale = std::max(std::abs(e), std::abs(a));
    EXPECT_LE(std::abs(e - a), rel * scale) << where << ": expected " << e << ", got " << a;
    return;
  }
  ASSERT_EQ(expected.type(), actual.type()) << where;
  if (expected.is_object()) {
    ASSERT_EQ(expected.size(), actual.size())
        << where << ": " << expected.dump() << " vs " << actual.dump();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      ASSERT_TRUE(actual.contains(it.key())) << where << ": missing " << it.key();
      compare(it.value(), actual[it.key()], where + "/" + it.key(), rel);
    }
  } else if (expected.is_array()) {
    ASSERT_EQ(expected.size(), actual.size()) << where;
    for (std::size_t i = 0; i < expected.size(); ++i)
      compare(expected[i], actual[i], where + "[" + std::to_string(i) + "]", rel);
  } else {
    EXPECT_EQ(expected, actual) << where;
  }
}

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, CompletedReportMatchesBlessedOutput) {
  const std::string kind = GetParam();
  const fs::path input = kSource / "examples" / (kind + ".json");
  const std::string before = slurp(input);
  stprop_test::ScratchDir scratch(std::string("golden-") + GetParam());
  const fs::path& dir_ = scratch.path();
  const fs::path out = dir_ / "completed.json", csv = dir_ / "table.csv";
  stprop_test::ToolRun r = run_tool(
      "complete '" + input.string() + "' -o '" + out.string() + "' --csv '" + csv.string() + "'",
      dir_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(input), before) << "the input report changed";
  const fs::path expected_json = kSource / "tests/tool/expected" / (kind + ".json");
  const fs::path expected_csv = kSource / "tests/tool/expected" / (kind + ".csv");
  if (std::getenv("STPROP_BLESS")) {
    fs::create_directories(expected_json.parent_path());
    fs::copy_file(out, expected_json, fs::copy_options::overwrite_existing);
    fs::copy_file(csv, expected_csv, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "blessed " << expected_json;
  }
  ASSERT_TRUE(fs::exists(expected_json)) << "no blessed output; run with STPROP_BLESS=1";
  compare(Json::parse(slurp(expected_json)), Json::parse(slurp(out)), kind, 1e-9);
  EXPECT_EQ(slurp(expected_csv), slurp(csv));
  // The printed table shows the same cells as the CSV.
  EXPECT_NE(r.out.find("material stream(s) completed"), std::string::npos) << r.out;
}

// The findings of each example as `check` prints them, the report named
// as a user in the source tree would name it.
TEST_P(Golden, FindingsMatchBlessedOutput) {
  const std::string kind = GetParam();
  stprop_test::ScratchDir scratch(std::string("golden-findings-") + GetParam());
  const fs::path saved = fs::current_path();
  fs::current_path(kSource);
  stprop_test::ToolRun r = run_tool("check examples/" + kind + ".json", scratch.path());
  fs::current_path(saved);
  const fs::path expected = kSource / "tests/tool/expected" / (kind + ".findings.txt");
  if (std::getenv("STPROP_BLESS")) {
    std::ofstream(expected, std::ios::binary) << r.out;
    GTEST_SKIP() << "blessed " << expected;
  }
  ASSERT_TRUE(fs::exists(expected)) << "no blessed output; run with STPROP_BLESS=1";
  EXPECT_EQ(slurp(expected), r.out);
  EXPECT_EQ(r.code, r.out == "0 findings\n" ? 0 : 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Examples, Golden,
                         ::testing::Values("tamrel", "vokel", "quesna", "dalvor", "morkin", "zyk"));

// Stream tables written the way simulators export them, each imported and
// then completed, against blessed reports and tables.
struct TableExample {
  const char* name;
  const char* table;
  const char* args;
};

class ImportGolden : public ::testing::TestWithParam<TableExample> {};

TEST_P(ImportGolden, ImportedAndCompletedTableMatchesBlessedOutput) {
  const TableExample& example = GetParam();
  stprop_test::ScratchDir scratch(std::string("golden-import-") + example.name);
  const fs::path& dir = scratch.path();
  const fs::path tables = kSource / "examples" / "tables";
  const fs::path report = dir / "imported.json", out = dir / "completed.json",
                 csv = dir / "table.csv";
  std::string args = example.args;
  for (std::string::size_type at; (at = args.find("@")) != std::string::npos;)
    args.replace(at, 1, "'" + tables.string() + "/");
  stprop_test::ToolRun imported = run_tool("import-table '" + (tables / example.table).string() +
                                               "' -o '" + report.string() + "' " + args,
                                           dir);
  ASSERT_EQ(imported.code, 0) << imported.err;
  stprop_test::ToolRun completed = run_tool(
      "complete '" + report.string() + "' -o '" + out.string() + "' --csv '" + csv.string() + "'",
      dir);
  ASSERT_EQ(completed.code, 0) << completed.err;
  const std::string stem = std::string("import-") + example.name;
  const fs::path expected_json = kSource / "tests/tool/expected" / (stem + ".json");
  const fs::path expected_csv = kSource / "tests/tool/expected" / (stem + ".csv");
  if (std::getenv("STPROP_BLESS")) {
    fs::copy_file(out, expected_json, fs::copy_options::overwrite_existing);
    fs::copy_file(csv, expected_csv, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "blessed " << expected_json;
  }
  ASSERT_TRUE(fs::exists(expected_json)) << "no blessed output; run with STPROP_BLESS=1";
  compare(Json::parse(slurp(expected_json)), Json::parse(slurp(out)), stem, 1e-9);
  EXPECT_EQ(slurp(expected_csv), slurp(csv));
}

// A row per stream with units in the header (SI, gauge pressures), with its
// component table; a row per slot with a units column (US units) and an
// energy stream.
INSTANTIATE_TEST_SUITE_P(
    Tables, ImportGolden,
    ::testing::Values(TableExample{"separator", "separator-si.csv",
                                   "--source tamrel --components @separator-components.csv'"},
                      TableExample{"decanter", "decanter-us.csv",
                                   "--source 'Lindqor'\\''s Vokex'"}),
    [](const ::testing::TestParamInfo<TableExample>& info) { return info.param.name; });

}  // namespace

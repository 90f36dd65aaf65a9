// complete's output options end to end: the project's unit type for the run,
// stream selection, the terminal rule for large reports, and outputs that
// are all written or none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;
using stprop_test::run_tool;
using stprop_test::slurp;
const fs::path kSource = STPROP_SOURCE_DIR;
const std::string kTamrel = "'" + (kSource / "examples/tamrel.json").string() + "'";

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// The tidy CSV's units of one stream's quantity and phase.
std::string units_in_csv(const std::string& csv, const std::string& prefix) {
  const auto at = csv.find("\n" + prefix + ",");
  if (at == std::string::npos) return "(no row)";
  std::string line = csv.substr(at + 1, csv.find('\n', at + 1) - at - 1);
  for (int i = 0; i < 6; ++i) line = line.substr(line.find(',') + 1);
  return line.substr(0, line.find(','));
}

TEST(OutputOptions, ProjectUnitsSetWhatTheModuleWritesAndSaySo) {
  stprop_test::ScratchDir dir("out-units");
  const auto csv = dir.path() / "t.csv", json = dir.path() / "r.json";
  auto us = run_tool("complete " + kTamrel + " --units as-stored --csv " + q(csv), dir.path());
  ASSERT_EQ(us.code, 0) << us.err;
  EXPECT_EQ(units_in_csv(slurp(csv), "FEED,material,mass flow,liquid"), "LB/H");
  EXPECT_NE(us.out.find("project unit type us (0)\n"), std::string::npos) << us.out;
  auto metric =
      run_tool("complete " + kTamrel + " --project-units metric --units as-stored --csv " + q(csv) +
                   " --json " + q(json),
               dir.path());
  ASSERT_EQ(metric.code, 0) << metric.err;
  EXPECT_EQ(units_in_csv(slurp(csv), "FEED,material,mass flow,liquid"), "KG/H");
  EXPECT_NE(metric.out.find("project unit type metric (1), set for this run by --project-units"),
            std::string::npos)
      << metric.out;
  const auto doc = nlohmann::json::parse(slurp(json));
  EXPECT_EQ(doc["summary"]["project_unit_type"]["code"], 1);
  EXPECT_EQ(doc["summary"]["unit_system"], "as-stored");
  // Without --units a metric project is shown in metric units.
  auto shown =
      run_tool("complete " + kTamrel + " --project-units metric --csv " + q(csv), dir.path());
  ASSERT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(units_in_csv(slurp(csv), "FEED,material,pressure,"), "KGF/CM2");
  EXPECT_NE(shown.out.find("Values shown in metric units (the project's"), std::string::npos);
}

TEST(OutputOptions, StreamsSelectTheTableAndTheCsv) {
  stprop_test::ScratchDir dir("out-streams");
  const auto csv = dir.path() / "t.csv";
  auto r = run_tool("complete " + kTamrel + " --streams 'S*' --csv " + q(csv), dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string header = r.out.substr(r.out.find("\nStream "), 120);
  EXPECT_NE(header.find("SLURRY"), std::string::npos) << header;
  EXPECT_NE(header.find("SOLIDS"), std::string::npos) << header;
  EXPECT_EQ(header.find("FEED"), std::string::npos) << header;
  const std::string text = slurp(csv);
  EXPECT_NE(text.find("\nSLURRY,"), std::string::npos);
  EXPECT_EQ(text.find("\nFEED,"), std::string::npos);
  EXPECT_EQ(text.find("\nGAS,"), std::string::npos);
}

// A report of n copies of the tamrel example's GAS stream.
fs::path many_streams(const fs::path& dir, int n) {
  auto doc = nlohmann::ordered_json::parse(slurp(kSource / "examples/tamrel.json"));
  for (auto& file : doc["files"]) {
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    nlohmann::ordered_json gas;
    for (auto& o : file["objects"]) {
      if (o["name"] == "GAS")
        gas = o;
      else if (o["class"] == 100)
        kept.push_back(o);
    }
    for (int i = 0; i < n; ++i) {
      gas["name"] = "G" + std::to_string(i);
      kept.push_back(gas);
    }
    file["objects"] = kept;
  }
  const fs::path out = dir / "many.json";
  std::ofstream(out) << doc.dump();
  return out;
}

TEST(OutputOptions, AboveAThousandStreamsTheTerminalShowsTheSummaryUnlessAsked) {
  stprop_test::ScratchDir dir("out-many");
  const fs::path report = many_streams(dir.path(), 1001);
  auto r = run_tool("complete " + q(report), dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("1001 material stream(s) completed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The table of 1001 material streams is not printed"), std::string::npos);
  EXPECT_EQ(r.out.find("\nStream "), std::string::npos);
  EXPECT_LT(r.out.size(), 2000u);
  auto full = run_tool("complete " + q(report) + " --table", dir.path());
  ASSERT_EQ(full.code, 0) << full.err;
  EXPECT_NE(full.out.find("G1000"), std::string::npos);
  auto some = run_tool("complete " + q(report) + " --streams 'G99?'", dir.path());
  EXPECT_NE(some.out.find("G999"), std::string::npos);
  EXPECT_EQ(some.out.find("G1000"), std::string::npos);
  // At the limit the table is printed.
  const fs::path limit = many_streams(dir.path(), 1000);
  auto at = run_tool("complete " + q(limit), dir.path());
  EXPECT_NE(at.out.find("\nStream "), std::string::npos);
}

TEST(OutputOptions, AllOutputsOrNone) {
  stprop_test::ScratchDir dir("out-none");
  const auto csv = dir.path() / "t.csv", json = dir.path() / "r.json";
  const std::string before = slurp(kSource / "examples/tamrel.json");
  struct Case {
    std::string args;
    int code;
  } cases[] = {
      {"--html " + q(dir.path() / "missing-dir" / "r.html"), 2},
      {"--json " + kTamrel, 2},
      {"--html " + q(csv), 2},  // the same file twice
      {"--units SI", 2},
      {"--csv-layout long", 2},
      {"--project-units si", 2},
      {"--no-run", 2},  // no results to write
  };
  for (const auto& c : cases) {
    auto r =
        run_tool("complete " + kTamrel + " --csv " + q(csv) + " --json " + q(json) + " " + c.args,
                 dir.path());
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_FALSE(fs::exists(csv)) << c.args;
    EXPECT_FALSE(fs::exists(json)) << c.args;
    EXPECT_EQ(slurp(kSource / "examples/tamrel.json"), before) << c.args;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u) << c.args << ": only the captured stdout and stderr";
  }
}

}  // namespace

// The host tool turns every bad input into one clear error (exit 2, the
// file, object and slot named) before any export runs, and loses nothing:
// no output file appears and the input is never changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;

using stprop_test::ScratchDir;
using stprop_test::slurp;

using stprop_test::ToolRun;
ToolRun run(const std::string& args, const fs::path& dir) {
  return stprop_test::run_tool(args, dir);
}

// A small valid report; cases break one thing in it.
const char* const kGood = R"({
  "unit_type": 0,
  "files": [
    {"path": "p.prj", "user_instance": 1, "objects": [
      {"class": 100, "name": "QUARNEL sizer options", "slots": {"source type": {"text": "TamrelTech"}}},
      {"class": 3005, "name": "FEED", "slots": {}}]},
    {"path": "p.sim", "user_instance": 1, "objects": [
      {"class": 705, "name": "FEED", "slots": {"TOTAL MASS FLOW": {"number": 100, "units": "LB/H"}}}]}
  ],
  "projects": [{"file": "p.prj", "name": "P", "sim_cases": [{"name": "proc", "file": "p.sim", "sim_type": 1}]}]
})";

std::string replace(std::string s, const std::string& from, const std::string& to) {
  auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

struct Case {
  const char* what;
  std::string report;
  std::vector<std::string> named;  // texts the message must hold
};

std::vector<Case> cases() {
  return {
      {"not JSON", "{ this is not json", {"report.json", "line 1"}},
      {"slot of the wrong kind",
       replace(kGood, R"({"number": 100, "units": "LB/H"})", R"({"number": "100"})"),
       {"report.json", "705:FEED", "TOTAL MASS FLOW"}},
      {"unknown class id",
       replace(kGood, R"("class": 3005)", R"("class": 4242)"),
       {"report.json", "p.prj", "4242"}},
      {"two objects with the same class and name",
       replace(kGood, R"({"class": 3005, "name": "FEED", "slots": {}})",
               R"({"class": 3005, "name": "FEED", "slots": {}}, {"class": 3005, "name": "FEED"})"),
       {"report.json", "3005:FEED", "twice"}},
      {"missing project",
       replace(
           kGood,
           R"("projects": [{"file": "p.prj", "name": "P", "sim_cases": [{"name": "proc", "file": "p.sim", "sim_type": 1}]}])",
           R"("projects": [])"),
       {"report.json", "no project"}},
      {"missing simulator case",
       replace(kGood, R"("sim_cases": [{"name": "proc", "file": "p.sim", "sim_type": 1}])",
               R"("sim_cases": [])"),
       {"report.json", "P", "simulator case"}},
  };
}

TEST(ToolBadInput, EachIsRefusedWithItsPlaceAndNoOutput) {
  ScratchDir scratch("bad");
  const fs::path& dir = scratch.path();
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    const fs::path report = dir / "report.json", out = dir / "out.json";
    { std::ofstream(report) << c.report; }
    fs::remove(out);
    ToolRun r = run("complete '" + report.string() + "' -o '" + out.string() + "'", dir);
    EXPECT_EQ(r.code, 2) << r.err;
    for (const auto& text : c.named) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(slurp(report), c.report) << "the input changed";
  }
}

// A report file is read in pieces. One found faulty only far into it, past
// what the reader keeps, is read again from its start and refused at the
// same place as from standard input; one that loads is written the same.
TEST(ToolBadInput, ALongReportReadsTheSameFromItsFileAndFromStandardInput) {
  ScratchDir scratch("long");
  const fs::path& dir = scratch.path();
  const std::string feed = R"({"class": 3005, "name": "FEED", "slots": {}})";
  std::string objects;
  for (int i = 0; i < 20000; ++i)
    objects += R"({"class": 3005, "name": "S)" + std::to_string(i) +
               R"(", "slots": {"NOTE": {"text": "a text to fill the reader's window"}}},)" + "\n";
  const std::string good = replace(kGood, feed, objects + feed);
  const std::string bad =
      replace(good, feed, R"({"class": 3005, "name": "FEED", "slots": {"T": {"text": "x"},}})");
  const fs::path report = dir / "report.json", out = dir / "out.json", a = dir / "a.json",
                 b = dir / "b.json";
  const std::string line =
      "line " + std::to_string(1 + std::count(bad.begin(), bad.begin() + bad.find(",}}"), '\n'));

  { std::ofstream(report) << bad; }
  const ToolRun from_file =
      run("complete '" + report.string() + "' -o '" + out.string() + "'", dir);
  const ToolRun from_stdin =
      run("complete - -o '" + out.string() + "' < '" + report.string() + "'", dir);
  EXPECT_EQ(from_file.code, 2) << from_file.err;
  EXPECT_NE(from_file.err.find(line + ", column "), std::string::npos) << from_file.err;
  std::string renamed = from_file.err;
  for (std::size_t at; (at = renamed.find(report.string())) != std::string::npos;)
    renamed.replace(at, report.string().size(), "standard input");
  EXPECT_EQ(renamed, from_stdin.err);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(slurp(report), bad) << "the input changed";

  { std::ofstream(report) << good; }
  EXPECT_EQ(run("complete '" + report.string() + "' --no-run -q -o '" + a.string() + "'", dir).code,
            0);
  EXPECT_EQ(
      run("complete - --no-run -q -o '" + b.string() + "' < '" + report.string() + "'", dir).code,
      0);
  EXPECT_EQ(slurp(a), slurp(b));
  EXPECT_NE(slurp(a).find("\"S19999\""), std::string::npos);
}

TEST(ToolBadInput, NeverWritesOverItsInputUnlessAsked) {
  ScratchDir scratch("inplace");
  const fs::path& dir = scratch.path();
  const fs::path report = dir / "report.json";
  { std::ofstream(report) << kGood; }
  ToolRun r = run("complete '" + report.string() + "' -o '" + report.string() + "'", dir);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--in-place"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(report), kGood);
  r = run("complete '" + report.string() + "' --in-place --quiet", dir);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(slurp(report), kGood);
  EXPECT_NE(slurp(report).find("SOLID MASS DENSITY"), std::string::npos);
}

TEST(ToolBadInput, UsageErrorsExitTwoAndHelpExitsZero) {
  ScratchDir scratch("usage");
  const fs::path& dir = scratch.path();
  EXPECT_EQ(run("", dir).code, 2);
  EXPECT_EQ(run("complete", dir).code, 2);
  EXPECT_EQ(run("frobnicate x", dir).code, 2);
  EXPECT_EQ(run("call", dir).code, 2);
  // call --list names every export of the module, one a line.
  ToolRun list = run("call --list", dir);
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 96) << list.out;
  for (const char* sub : {"--help", "complete --help", "identify --help", "query --help",
                          "import-table --help", "call --help"})
    EXPECT_EQ(run(sub, dir).code, 0) << sub;
}

TEST(ToolBadInput, UnrecognisedSourceStopsUnlessTheKindIsNamed) {
  ScratchDir scratch("source");
  const fs::path& dir = scratch.path();
  const fs::path report = dir / "report.json";
  { std::ofstream(report) << replace(kGood, "TamrelTech", "Orlent Simulation"); }
  ToolRun r = run("complete '" + report.string() + "' --quiet", dir);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--simulator"), std::string::npos) << r.err;
  EXPECT_EQ(run("complete '" + report.string() + "' --quiet --simulator tamrel", dir).code, 0);
}

}  // namespace

// Findings: each ordinary mistake in a report is found and named with its
// file, object and slot by `check` (exit 1) and by `complete`; --strict
// makes any finding fatal (exit 2, nothing written); without it the run
// completes and the findings are printed. A clean report has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;

using stprop_test::run_tool;
using stprop_test::ScratchDir;
using stprop_test::slurp;
using stprop_test::ToolRun;

// A clean two-phase tamrel stream.
const char* const kClean = R"({
  "unit_type": 0,
  "files": [
    {"path": "p.prj", "user_instance": 1, "objects": [
      {"class": 100, "name": "QUARNEL sizer options", "slots": {"source type": {"text": "TamrelTech"}}},
      {"class": 3005, "name": "FEED", "slots": {"PRIMARY FLUID COMPONENT": {"text": "Water"}}}]},
    {"path": "p.sim", "user_instance": 1, "objects": [
      {"class": 705, "name": "FEED", "slots": {
        "TOTAL MASS FLOW": {"number": 1000, "units": "LB/H"},
        "VAPOR FRACTION": {"number": 0.25},
        "TEMPERATURE": {"number": 150, "units": "DEG F"},
        "PRESSURE": {"number": 3.8, "units": "PSIA"},
        "LIQUID VOLUMETRIC FLOW": {"number": 15, "units": "CFH"},
        "TOTAL VOLUMETRIC FLOW": {"number": 500, "units": "CFH"}}}]}
  ],
  "projects": [{"file": "p.prj", "name": "P", "sim_cases": [{"name": "proc", "file": "p.sim", "sim_type": 1}]}]
})";

std::string replace(std::string s, const std::string& from, const std::string& to) {
  auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

struct Mistake {
  const char* what;
  std::string report;
  std::string line;  // the start of the finding's line: "report.json, object, slot: ..."
  std::vector<std::string> says;  // what the finding also holds
};

std::vector<Mistake> mistakes() {
  const std::string flow = R"("TOTAL MASS FLOW": {"number": 1000, "units": "LB/H"})";
  return {
      {"misspelt slot",
       replace(kClean, R"("PRESSURE")", R"("PRESURE")"),
       "report.json, FEED, PRESURE: not a slot of tamrel streams; did you mean PRESSURE?",
       {}},
      {"units of the wrong dimension",
       replace(kClean, flow, R"("TOTAL MASS FLOW": {"number": 1000, "units": "M3/H"})"),
       "report.json, FEED, TOTAL MASS FLOW: the units \"M3/H\" are a volumetric flow's, not a "
       "mass flow's",
       {"LB/H"}},
      {"a value whose conversion overflows",
       replace(kClean, flow, R"("TOTAL MASS FLOW": {"number": 1e306, "units": "T/H"})"),
       "report.json, FEED, TOTAL MASS FLOW: the value 1e+306 T/H is too large to be converted to "
       "LB/H, so the value is not read",
       {}},
      {"unknown units",
       replace(kClean, flow, R"("TOTAL MASS FLOW": {"number": 1000, "units": "LBS/H"})"),
       "report.json, FEED, TOTAL MASS FLOW: the units library does not know the units \"LBS/H\"",
       {"did you mean LB/H?"}},
      {"decimal comma",
       replace(kClean, flow, R"("TOTAL MASS FLOW": {"text": "1000,5"})"),
       "report.json, FEED, TOTAL MASS FLOW: the number \"1000,5\" is stored as text",
       {"decimal comma", "1000.5"}},
      {"units inside the cell",
       replace(kClean, flow, R"("TOTAL MASS FLOW": {"text": "1000 LB/H"})"),
       "report.json, FEED, TOTAL MASS FLOW: the number \"1000 LB/H\" is stored as text",
       {"number 1000 with units \"LB/H\""}},
      {"unknown source text",
       replace(kClean, "TamrelTech", "TamrelTek"),
       "report.json, QUARNEL sizer options, source type: \"TamrelTek\" identifies no simulator",
       {"TamrelTech", "Quesna"}},
      {"unknown component",
       replace(kClean, R"({"text": "Water"})", R"({"text": "Watr"})"),
       "report.json, FEED (project stream), PRIMARY FLUID COMPONENT: the property library does "
       "not know the component \"Watr\"",
       {}},
      {"missing required input",
       replace(kClean, flow + ",", ""),
       "report.json, FEED: no TOTAL MASS FLOW; its phase mass flows and densities will be 0",
       {}},
      {"fraction above 1",
       replace(kClean, R"("VAPOR FRACTION": {"number": 0.25})",
               R"("VAPOR FRACTION": {"number": 1.5})"),
       "report.json, FEED, VAPOR FRACTION: a fraction of 1.5, outside [0, 1]",
       {}},
      {"negative flow",
       replace(kClean, flow, R"("TOTAL MASS FLOW": {"number": -1000, "units": "LB/H"})"),
       "report.json, FEED, TOTAL MASS FLOW: a negative mass flow (-1000)",
       {}},
      {"temperature below absolute zero",
       replace(kClean, R"({"number": 150, "units": "DEG F"})",
               R"({"number": -500, "units": "DEG F"})"),
       "report.json, FEED, TEMPERATURE: a temperature of -500 DEG F, at or below absolute zero",
       {}},
      {"steam asked far below its saturation temperature",
       replace(kClean, R"({"number": 3.8, "units": "PSIA"})", R"({"number": 50, "units": "PSIA"})"),
       "report.json, FEED, VAPOR SPECIFIC HEAT CAPACITY: fallback: the module's fixed default",
       {"below its saturation temperature", "equilibrium-moisture line"}},
      {"pressure not above 0",
       replace(kClean, R"({"number": 3.8, "units": "PSIA"})", R"({"number": 0, "units": "PSIA"})"),
       "report.json, FEED, PRESSURE: a pressure of 0 PSIA, not above 0",
       {}},
  };
}

class Findings : public ::testing::Test {
 protected:
  ScratchDir scratch_{"findings"};
  const fs::path report_ = scratch_.path() / "report.json";
  const fs::path out_ = scratch_.path() / "out.json";

  void write(const std::string& text) { std::ofstream(report_) << text; }
};

// Runs the tool from the scratch directory, so that the report is named as
// "report.json".
ToolRun run_here(const fs::path& dir, const std::string& args) {
  const fs::path saved = fs::current_path();
  fs::current_path(dir);
  ToolRun r = run_tool(args, dir);
  fs::current_path(saved);
  return r;
}

TEST_F(Findings, CleanReportHasNone) {
  write(kClean);
  ToolRun r = run_here(scratch_.path(), "check report.json");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "0 findings\n");
  r = run_here(scratch_.path(), "complete report.json --strict -o out.json");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(out_));
}

TEST_F(Findings, EachMistakeIsNamedWithItsPlace) {
  for (const Mistake& m : mistakes()) {
    SCOPED_TRACE(m.what);
    write(m.report);
    fs::remove(out_);

    ToolRun check = run_here(scratch_.path(), "check report.json");
    EXPECT_EQ(check.code, 1) << check.out << check.err;
    const auto at = check.out.find(m.line);
    ASSERT_NE(at, std::string::npos) << check.out;
    const std::string line = check.out.substr(at, check.out.find('\n', at) - at);
    for (const auto& text : m.says) EXPECT_NE(line.find(text), std::string::npos) << line;

    // --strict: fatal, nothing written, the input untouched.
    ToolRun strict = run_here(scratch_.path(), "complete report.json --strict -o out.json");
    EXPECT_EQ(strict.code, 2) << strict.err;
    EXPECT_NE(strict.err.find(m.line), std::string::npos) << strict.err;
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_EQ(slurp(report_), m.report);

    // Without it the run completes (naming the kind where the source names
    // none) and prints the same finding on standard error.
    const std::string kind =
        std::string(m.what) == "unknown source text" ? " --simulator tamrel" : "";
    ToolRun plain = run_here(scratch_.path(), "complete report.json -o out.json" + kind);
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_TRUE(fs::exists(out_));
    EXPECT_NE(plain.err.find(m.line.substr(0, m.line.find(':'))), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find(" finding"), std::string::npos) << plain.err;
  }
}

// An object's findings are listed in its slots' name order, whatever the
// order the report (and the store) keeps its slots in; one slot's several
// findings keep their own order.
TEST_F(Findings, AnObjectsFindingsInItsSlotsNameOrder) {
  // Slot names no other object has, so the store meets them first in this
  // object, in the report's order.
  const std::string bad_slots =
      R"("ZZ SLOT": {"number": 1}, "PRESSURE": {"number": 3.8, "units": "PSIQ"},
         "TEMPERATURE": {"text": "150 DEG F"}, "AA SLOT": {"number": 1},
         "VAPOR FRACTION": {"number": 1.5}, )";
  std::string report = replace(kClean, R"("PRESSURE": {"number": 3.8, "units": "PSIA"},)", "");
  report = replace(report, R"("TEMPERATURE": {"number": 150, "units": "DEG F"},)", "");
  report = replace(report, R"("VAPOR FRACTION": {"number": 0.25},)", "");
  report = replace(report, R"("TOTAL MASS FLOW")", bad_slots + R"("TOTAL MASS FLOW")");
  write(report);
  ToolRun check = run_here(scratch_.path(), "check report.json");
  EXPECT_EQ(check.code, 1) << check.out << check.err;
  std::vector<std::string> slots;  // of FEED's findings, in the order listed
  for (std::size_t at = 0; (at = check.out.find("report.json, FEED, ", at)) != std::string::npos;) {
    at += std::strlen("report.json, FEED, ");
    const std::size_t colon = check.out.find(':', at);
    if (check.out.compare(colon, 11, ": fallback:") != 0)  // the run's, listed after
      slots.push_back(check.out.substr(at, colon - at));
  }
  EXPECT_EQ(slots, (std::vector<std::string>{"AA SLOT", "PRESSURE", "TEMPERATURE", "VAPOR FRACTION",
                                             "ZZ SLOT"}))
      << check.out;
}

// A required input counts on either object of a stream, whether the run
// keeps every row (the table) or only the fallbacks (no table); an empty
// text is none.
TEST_F(Findings, ARequiredInputOnEitherObjectCounts) {
  const std::string flow = R"("TOTAL MASS FLOW": {"number": 1000, "units": "LB/H"})";
  const std::string fraction = R"("VAPOR FRACTION": {"number": 0.25})";
  const std::string component = R"("PRIMARY FLUID COMPONENT": {"text": "Water"})";
  const std::string without = replace(kClean, flow + ",", "");
  struct Case {
    const char* what;
    std::string report;
    bool no_flow, no_fraction;  // the findings expected
  };
  const Case cases[] = {
      {"on the simulator-case object", kClean, false, false},
      {"on the project stream", replace(without, component, component + ", " + flow), false, false},
      {"on neither", without, true, false},
      {"an empty text", replace(kClean, flow, R"("TOTAL MASS FLOW": {"text": ""})"), true, false},
      {"the second input on neither", replace(kClean, fraction + ",", ""), false, true},
  };
  for (const Case& c : cases)
    for (const char* args : {"", " --no-table", " --quiet"}) {
      SCOPED_TRACE(std::string(c.what) + args);
      write(c.report);
      ToolRun r = run_here(scratch_.path(), std::string("complete report.json -o out.json") + args);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err.find("report.json, FEED: no TOTAL MASS FLOW") != std::string::npos, c.no_flow)
          << r.err;
      EXPECT_EQ(r.err.find("report.json, FEED: no VAPOR FRACTION") != std::string::npos,
                c.no_fraction)
          << r.err;
    }
}

TEST_F(Findings, UnknownSourceWithoutAKindStopsWithTheKnownTexts) {
  write(replace(kClean, "TamrelTech", "TamrelTek"));
  ToolRun r = run_here(scratch_.path(), "complete report.json -o out.json");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_NE(r.err.find("known texts: TamrelTech"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--simulator"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out_));
}

}  // namespace

namespace {

// complete shows the first fifty findings and says how many more there
// are; check lists every one.
TEST(FindingsLimit, CompleteShowsTheFirstAndCheckListsAll) {
  stprop_test::ScratchDir scratch("findings-limit");
  std::string extra;
  for (int i = 0; i < 60; ++i)
    extra += R"("EXTRA SLOT )" + std::to_string(i) + R"(": {"number": 1}, )";
  const std::string report = replace(kClean, R"("TOTAL MASS FLOW": {"number": 1000)",
                                     extra + R"("TOTAL MASS FLOW": {"number": 1000)");
  std::ofstream(scratch.path() / "report.json") << report;
  ToolRun all = run_here(scratch.path(), "check report.json");
  EXPECT_EQ(all.code, 1);
  EXPECT_NE(all.out.find("EXTRA SLOT 59: not a slot"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("\n60 findings\n"), std::string::npos) << all.out;
  ToolRun some = run_here(scratch.path(), "complete report.json -q");
  EXPECT_EQ(some.code, 0) << some.err;
  EXPECT_EQ(std::count(some.err.begin(), some.err.end(), '\n'), 52) << some.err;
  EXPECT_NE(
      some.err.find("... and 10 more, not shown here; stprop check lists every one\n60 findings"),
      std::string::npos)
      << some.err;
}

// Findings of the run beyond those shown are counted, not lost: complete
// shows the first fifty that check lists, in the same order, and counts
// them all, and --strict refuses on that count.
TEST(FindingsLimit, RunFindingsBeyondTheShownAreCounted) {
  stprop_test::ScratchDir scratch("findings-run-limit");
  // Steam far below its saturation temperature: three vapour fallbacks a
  // stream.
  const std::string steam =
      replace(kClean, R"({"number": 3.8, "units": "PSIA"})", R"({"number": 50, "units": "PSIA"})");
  const std::string project = steam.substr(steam.find(R"({"class": 3005)"));
  const std::string project_stream = project.substr(0, project.find("}}}") + 3);
  const std::string sim = steam.substr(steam.find(R"({"class": 705)"));
  const std::string sim_object = sim.substr(0, sim.find("}}}") + 3);
  std::string streams, objects;
  for (int i = 0; i < 25; ++i) {
    const std::string name = "\"F" + std::to_string(100 + i) + "\"";
    streams += ", " + replace(project_stream, "\"FEED\"", name);
    objects += (i ? ", " : "") + replace(sim_object, "\"FEED\"", name);
  }
  std::string report = replace(steam, project_stream, project_stream + streams);
  report = replace(report, sim_object, objects);
  std::ofstream(scratch.path() / "report.json") << report;
  ToolRun all = run_here(scratch.path(), "check report.json");
  EXPECT_EQ(all.code, 1);
  EXPECT_NE(all.out.find("report.json, F124, VAPOR CONDUCTIVITY: fallback"), std::string::npos)
      << all.out;
  ASSERT_NE(all.out.find("\n75 findings\n"), std::string::npos) << all.out;
  ToolRun some = run_here(scratch.path(), "complete report.json -q -o out.json");
  EXPECT_EQ(some.code, 0) << some.err;
  std::size_t end = 0;  // of check's first fifty lines
  for (int line = 0; line < 50; ++line) end = all.out.find('\n', end) + 1;
  EXPECT_EQ(some.err,
            all.out.substr(0, end) +
                "... and 25 more, not shown here; stprop check lists every one\n75 findings\n");
  ToolRun strict = run_here(scratch.path(), "complete report.json -q --strict -o strict.json");
  EXPECT_EQ(strict.code, 2);
  EXPECT_NE(strict.err.find("--strict: 75 findings; nothing written"), std::string::npos)
      << strict.err;
  EXPECT_FALSE(fs::exists(scratch.path() / "strict.json"));
}

// A mistake repeated across streams is found in each of them, however
// often the report repeats the same text.
TEST(FindingsRepeated, EachStreamWithTheSameMistakeHasItsFinding) {
  stprop_test::ScratchDir scratch("findings-repeated");
  const std::string clean = kClean;
  const std::string project = clean.substr(clean.find(R"({"class": 3005)"));
  const std::string project_stream = project.substr(0, project.find("}}}") + 3);
  const std::string sim = clean.substr(clean.find(R"({"class": 705)"));
  const std::string sim_object = sim.substr(0, sim.find("}}}") + 3);
  const std::string bad_stream = replace(project_stream, "Water", "Unobtainium");
  const std::string bad_object = replace(sim_object, R"("units": "PSIA")", R"("units": "PSIQ")");
  std::string streams, objects;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "\"F" + std::to_string(i) + "\"";
    streams += (i ? ", " : "") + replace(bad_stream, "\"FEED\"", name);
    objects += (i ? ", " : "") + replace(bad_object, "\"FEED\"", name);
  }
  std::string report = replace(kClean, project_stream, streams);
  report = replace(report, sim_object, objects);
  std::ofstream(scratch.path() / "report.json") << report;
  ToolRun r = run_here(scratch.path(), "check report.json");
  EXPECT_EQ(r.code, 1);
  for (int i = 0; i < 3; ++i) {
    const std::string f = "F" + std::to_string(i);
    for (const std::string& line :
         {"report.json, " + f +
              " (project stream), PRIMARY FLUID COMPONENT: the property library does not know "
              "the component \"Unobtainium\"",
          "report.json, " + f + ", PRESSURE: the units library does not know the units \"PSIQ\""})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

// Past the shown fifty, a stream's fallbacks are only counted: the count
// is the same as when every finding is made (check, or a results file),
// over streams whose values fall back for different reasons, are kept or
// are estimated.
TEST(FindingsLimit, CountedFallbacksAreTheMadeOnes) {
  stprop_test::ScratchDir scratch("findings-counted");
  const std::string project =
      std::string(kClean).substr(std::string(kClean).find(R"({"class": 3005)"));
  const std::string project_stream = project.substr(0, project.find("}}}") + 3);
  const std::string sim = std::string(kClean).substr(std::string(kClean).find(R"({"class": 705)"));
  const std::string sim_object = sim.substr(0, sim.find("}}}") + 3);
  const std::string pressure = R"({"number": 3.8, "units": "PSIA"})";
  const struct {
    std::string project_stream, sim_object;
  } variants[] = {
      // steam far below its saturation temperature: vapour fallbacks
      {project_stream, replace(sim_object, pressure, R"({"number": 50, "units": "PSIA"})")},
      // a component the library does not know: liquid fallbacks
      {replace(project_stream, "Water", "Unobtainium"), sim_object},
      // the simulator's viscosity kept, the rest estimated
      {project_stream,
       replace(sim_object, pressure,
               pressure + R"j(, "LIQUID VISCOSITY (sim)": {"number": 0.43, "units": "CPOISE"})j")},
      // above every liquid correlation's range
      {project_stream, replace(sim_object, R"({"number": 150, "units": "DEG F"})",
                               R"({"number": 9000, "units": "DEG F"})")},
  };
  std::string streams, objects;
  for (int i = 0; i < 40; ++i) {
    const auto& v = variants[i % std::size(variants)];
    const std::string name = "\"F" + std::to_string(100 + i) + "\"";
    streams += (i ? ", " : "") + replace(v.project_stream, "\"FEED\"", name);
    objects += (i ? ", " : "") + replace(v.sim_object, "\"FEED\"", name);
  }
  std::string report = replace(kClean, project_stream, streams);
  report = replace(report, sim_object, objects);
  std::ofstream(scratch.path() / "report.json") << report;
  ToolRun all = run_here(scratch.path(), "check report.json");
  EXPECT_EQ(all.code, 1);
  const std::size_t last = all.out.rfind('\n', all.out.size() - 2);
  const std::string count = all.out.substr(last + 1);  // "N findings\n"
  ASSERT_GT(std::stoi(count), 100) << all.out;
  ToolRun some = run_here(scratch.path(), "complete report.json -q -o out.json");
  EXPECT_EQ(some.code, 0) << some.err;
  EXPECT_TRUE(some.err.ends_with("stprop check lists every one\n" + count)) << some.err;
  std::size_t end = 0;  // of check's first fifty lines
  for (int line = 0; line < 50; ++line) end = all.out.find('\n', end) + 1;
  EXPECT_EQ(some.err.substr(0, end), all.out.substr(0, end));
  ToolRun with_file =
      run_here(scratch.path(), "complete report.json -q -o out2.json --json r.json");
  EXPECT_EQ(with_file.code, 0) << with_file.err;
  EXPECT_EQ(with_file.err, some.err);
}

}  // namespace

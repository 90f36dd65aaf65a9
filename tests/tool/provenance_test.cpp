// Where each shown value came from, as the results file tells it: one small
// tamrel report whose streams each show one kind of source (the report's
// value, derived, kept, estimated by component or by composition, a
// fallback for an unknown component or a temperature outside every range,
// a 0 for want of an input), and a supplied value in units the module
// cannot convert, shown as the estimate that replaced it, with its finding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string stream(const std::string& name, const std::string& slots) {
  return R"({"class": 705, "name": ")" + name + R"(", "slots": {)" + slots + "}}";
}
std::string project_stream(const std::string& name, const std::string& component) {
  return R"({"class": 3005, "name": ")" + name +
         R"(", "slots": {"PRIMARY FLUID COMPONENT": {"text": ")" + component + R"("}}})";
}

const std::string kLiquid =
    R"("TOTAL MASS FLOW": {"number": 1000, "units": "LB/H"}, "VAPOR FRACTION": {"number": 0},
       "PRESSURE": {"number": 50, "units": "PSIA"}, "LIQUID VOLUMETRIC FLOW": {"number": 16, "units": "CFH"})";
const std::string kAt150F = R"(, "TEMPERATURE": {"number": 150, "units": "DEG F"})";

std::string report() {
  const std::string sims[] = {
      // kept (the simulator's viscosity, from its "(sim)" slot and in
      // hyphenated units), estimated by component
      stream("KEPT", kLiquid + kAt150F +
                         R"j(, "LIQUID VISCOSITY (sim)": {"number": 0.43, "units": "CPOISE"},
                            "LIQUID CONDUCTIVITY": {"number": 0.6, "units": "W/M-K"})j"),
      // a conductivity in units of another quantity: not used, estimated
      stream("BADUNITS",
             kLiquid + kAt150F + R"(, "LIQUID CONDUCTIVITY": {"number": 0.6, "units": "W/M2-K"})"),
      stream("UNKNOWN", kLiquid + kAt150F),
      stream("HOT", kLiquid + R"(, "TEMPERATURE": {"number": 9000, "units": "DEG F"})"),
      stream("NOFLOW", R"("VAPOR FRACTION": {"number": 0})" + kAt150F),
  };
  std::string sim_objects;
  for (const auto& s : sims) sim_objects += (sim_objects.empty() ? "" : ",") + s;
  return R"({"unit_type": 0, "files": [
    {"path": "p.prj", "user_instance": 1, "objects": [
      {"class": 100, "name": "QUARNEL sizer options", "slots": {"source type": {"text": "TamrelTech"}}},)" +
         project_stream("KEPT", "Water") + "," + project_stream("BADUNITS", "Water") + "," +
         project_stream("UNKNOWN", "Unobtainium") + "," + project_stream("HOT", "Water") + "," +
         project_stream("NOFLOW", "Water") + R"(]},
    {"path": "p.sim", "user_instance": 1, "objects": [)" +
         sim_objects + R"(]}],
  "projects": [{"file": "p.prj", "name": "P", "sim_cases": [{"name": "proc", "file": "p.sim", "sim_type": 1}]}]})";
}

class Provenance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static stprop_test::ScratchDir scratch("provenance");
    const fs::path input = scratch.path() / "report.json", results = scratch.path() / "r.json";
    std::ofstream(input) << report();
    run_ = stprop_test::run_tool(
        "complete '" + input.string() + "' -q --units as-stored --json '" + results.string() + "'",
        scratch.path());
    if (run_.code == 0) results_ = Json::parse(stprop_test::slurp(results));
  }
  void SetUp() override { ASSERT_EQ(run_.code, 0) << run_.err; }

  static const Json& value(const std::string& stream, const std::string& quantity,
                           const std::string& phase) {
    for (const auto& s : results_["streams"])
      if (s["name"] == stream)
        for (const auto& q : s["quantities"])
          if (q["quantity"] == quantity && q["phase"] == phase) return q;
    static const Json none;
    ADD_FAILURE() << stream << ": no " << phase << " " << quantity;
    return none;
  }

  static stprop_test::ToolRun run_;
  static Json results_;
};
stprop_test::ToolRun Provenance::run_;
Json Provenance::results_;

TEST_F(Provenance, EachValueNamesItsSource) {
  const struct {
    const char* stream;
    const char* quantity;
    const char* phase;
    const char* source;
    const char* detail;  // the start of the detail
  } cases[] = {
      {"KEPT", "mass flow", "total", "report", ""},
      {"KEPT", "temperature", "", "report", ""},
      {"KEPT", "mass flow", "liquid", "derived", ""},
      {"KEPT", "density", "liquid", "derived", ""},
      {"KEPT", "viscosity", "liquid", "kept", "from LIQUID VISCOSITY (sim)"},
      {"KEPT", "thermal conductivity", "liquid", "kept", ""},
      {"KEPT", "heat capacity", "liquid", "estimated", "by component Water"},
      {"KEPT", "surface tension", "liquid", "estimated", "by component Water"},
      {"KEPT", "heat capacity", "vapour", "absent", ""},
      {"BADUNITS", "thermal conductivity", "liquid", "estimated", "by component Water"},
      {"UNKNOWN", "viscosity", "liquid", "fallback", "unknown component Unobtainium"},
      {"UNKNOWN", "surface tension", "liquid", "fallback", "unknown component Unobtainium"},
      {"HOT", "viscosity", "liquid", "fallback", "temperature "},
      {"NOFLOW", "mass flow", "liquid", "no input", "no TOTAL MASS FLOW"},
      {"NOFLOW", "mass flow", "total", "absent", ""},
      {"NOFLOW", "density", "total", "no input", "no TOTAL MASS FLOW"},
      // liquid heat capacity asks for the simulator-case object's component,
      // which it lacks: the library's default one answers
      {"UNKNOWN", "heat capacity", "liquid", "estimated", "by component Water (default)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stream) + " " + c.phase + " " + c.quantity);
    const Json& v = value(c.stream, c.quantity, c.phase);
    EXPECT_EQ(v["source"], c.source) << v.dump();
    EXPECT_EQ(v["detail"].get<std::string>().rfind(c.detail, 0), 0u) << v.dump();
  }
  EXPECT_NE(value("HOT", "viscosity", "liquid")["detail"].get<std::string>().find(
                "outside every liquid correlation's range for Water"),
            std::string::npos);
}

TEST_F(Provenance, AValueInUnitsOfAnotherQuantityIsReplacedAndFound) {
  // The estimate is what the table shows, not the supplied 0.6.
  const Json& v = value("BADUNITS", "thermal conductivity", "liquid");
  EXPECT_NE(v["value"], 0.6);
  EXPECT_EQ(v["units"], "BTU/H/FT/DEG F");
  EXPECT_NE(run_.err.find("BADUNITS, LIQUID CONDUCTIVITY: the units \"W/M2-K\" are"),
            std::string::npos)
      << run_.err;
  // Kept in hyphenated units: the value as given, and no finding.
  const Json& kept = value("KEPT", "thermal conductivity", "liquid");
  EXPECT_EQ(kept["value"], 0.6);
  EXPECT_EQ(run_.err.find("KEPT, LIQUID CONDUCTIVITY"), std::string::npos) << run_.err;
}

TEST_F(Provenance, EveryFallbackIsAFindingWithItsReason) {
  for (const char* line :
       {"UNKNOWN, LIQUID VISCOSITY: fallback", "HOT, LIQUID VISCOSITY: fallback"})
    EXPECT_NE(run_.err.find(line), std::string::npos) << line << "\n" << run_.err;
  EXPECT_NE(run_.err.find("NOFLOW: no TOTAL MASS FLOW"), std::string::npos) << run_.err;
}

}  // namespace

namespace {

// query names the slots each answer was read or derived from, or the ones
// it found missing.
TEST(QueryProvenance, EachAnswerNamesItsSlots) {
  stprop_test::ScratchDir scratch("query-provenance");
  const fs::path input = fs::path(STPROP_SOURCE_DIR) / "examples" / "tamrel.json";
  const fs::path completed = scratch.path() / "completed.json";
  stprop_test::ToolRun before =
      stprop_test::run_tool("query '" + input.string() + "' FEED", scratch.path());
  ASSERT_EQ(before.code, 0) << before.err;
  EXPECT_NE(before.out.find("gas mass flow: 0 LB/H (no input: no VAPOR MASS FLOW)"),
            std::string::npos)
      << before.out;
  ASSERT_EQ(
      stprop_test::run_tool("complete '" + input.string() + "' -q -o '" + completed.string() + "'",
                            scratch.path())
          .code,
      0);
  stprop_test::ToolRun after =
      stprop_test::run_tool("query '" + completed.string() + "' FEED", scratch.path());
  ASSERT_EQ(after.code, 0) << after.err;
  EXPECT_NE(after.out.find("gas mass flow: 3000 LB/H (from VAPOR MASS FLOW)"), std::string::npos)
      << after.out;
  EXPECT_NE(after.out.find("(derived from VAPOR MASS FLOW and VAPOR MASS DENSITY)"),
            std::string::npos)
      << after.out;
}

}  // namespace

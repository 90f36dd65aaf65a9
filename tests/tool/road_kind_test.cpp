// The road per simulator kind: the vokex twin reads the vokel report but
// runs neither the heat stream check nor the component information import,
// so a duty stream is completed as a material stream and no stream gains
// components; vokel runs both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;

struct Road {
  int energy = 0;
  int imported_components = 0;
};

Road road_of(const std::string& args) {
  stprop_test::ScratchDir scratch("road-kind");
  const fs::path input = fs::path(STPROP_SOURCE_DIR) / "examples" / "vokel.json";
  const fs::path results = scratch.path() / "results.json";
  stprop_test::ToolRun r = stprop_test::run_tool(
      "complete '" + input.string() + "' -q --json '" + results.string() + "' " + args,
      scratch.path());
  EXPECT_EQ(r.code, 0) << r.err;
  Road road;
  if (r.code != 0) return road;
  const auto json = nlohmann::json::parse(stprop_test::slurp(results));
  for (const auto& s : json["streams"]) {
    if (s["kind"] == "energy") ++road.energy;
    for (const auto& q : s["quantities"])
      if (q["quantity"] == "component" && q["source"] == "derived") ++road.imported_components;
  }
  return road;
}

TEST(RoadPerKind, VokexRunsNoHeatCheckAndNoComponentImport) {
  const Road vokel = road_of("");
  EXPECT_EQ(vokel.energy, 1);
  EXPECT_GT(vokel.imported_components, 0);
  const Road vokex = road_of("--stream-check vokex");
  EXPECT_EQ(vokex.energy, 0);
  EXPECT_EQ(vokex.imported_components, 0);
}

}  // namespace

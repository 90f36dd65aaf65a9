// Without the property library's data the tool does not quietly complete
// every property with a fixed default: complete stops (exit 1, nothing
// written) naming where it looked and the environment variable that sets
// it; --no-estimates completes anyway, every property then a fallback for
// want of the data file. The tool runs from a copy outside the build tree,
// as an installed copy whose data directory is missing would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;

TEST(MissingData, CompleteStopsNamingWhereItLookedUnlessToldNotToEstimate) {
  stprop_test::ScratchDir scratch("nodata");
  const fs::path dir = scratch.path();
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path build = STPROP_BINARY_DIR;
  for (const char* file : {"stprop", "libstprop.so.0", "libqnhost.so.0"})
    fs::copy_file(build / file, bin / file);
  const fs::path empty = dir / "no-data-here";
  fs::create_directories(empty);
  const fs::path input = fs::path(STPROP_SOURCE_DIR) / "examples" / "tamrel.json";
  const fs::path out = dir / "out.json", results = dir / "results.json";
  auto run = [&](const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && LD_LIBRARY_PATH='" + bin.string() +
                            "' STPROP_DATA_DIR='" + empty.string() + "' '" +
                            (bin / "stprop").string() + "' " + args + " >stdout.txt 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    return stprop_test::ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                                stprop_test::slurp(dir / "stdout.txt"),
                                stprop_test::slurp(dir / "stderr.txt")};
  };

  stprop_test::ToolRun r = run("complete '" + input.string() + "' -o out.json");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("qnprop.json not found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find((empty / "qnprop.json").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("STPROP_DATA_DIR"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--no-estimates"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));

  // check reports it as a finding.
  r = run("check '" + input.string() + "'");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("the property library has no data"), std::string::npos) << r.out;

  r = run("complete '" + input.string() + "' -q --no-estimates -o out.json --json results.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(out));
  const auto json = nlohmann::json::parse(stprop_test::slurp(results));
  int properties = 0;
  for (const auto& s : json["streams"])
    for (const auto& q : s["quantities"])
      if (q["quantity"] == "viscosity" && q["source"] != "absent") {
        ++properties;
        // The simulator's own values are still kept; nothing is estimated.
        const std::string source = q["source"];
        EXPECT_TRUE(source == "kept" || source == "fallback") << q.dump();
        if (source == "fallback") {
          EXPECT_EQ(q["detail"], "no data file") << q.dump();
        }
      }
  EXPECT_GT(properties, 0);
}

}  // namespace

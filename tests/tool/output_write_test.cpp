// The completed report is streamed into a temporary file beside the output
// and renamed over it only when it is whole: a write that fails midway is a
// job fault (exit 1) that names the output, leaves no temporary file and
// leaves an earlier output as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;

using stprop_test::ScratchDir;
using stprop_test::slurp;

const fs::path kSource = STPROP_SOURCE_DIR;

TEST(ToolOutputWrite, AWriteFailingMidwayLeavesTheOutputAsItWas) {
  ScratchDir dir("output-write");
  const fs::path input = dir.path() / "tamrel.json";
  fs::copy_file(kSource / "examples" / "tamrel.json", input);
  const fs::path output = dir.path() / "out.json";
  { std::ofstream(output) << "an earlier output\n"; }
  // The file size limit (in blocks of 512 bytes) stops the write a few
  // kilobytes in; the signal that limit raises is ignored, so the write
  // itself fails.
  const std::string cmd = "sh -c \"trap '' XFSZ; ulimit -f 8; exec '" + stprop_test::tool_path() +
                          "' complete '" + input.string() + "' -o '" + output.string() +
                          "' --quiet\" 2>'" + (dir.path() / "stderr.txt").string() + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = slurp(dir.path() / "stderr.txt");
  EXPECT_NE(err.find("out.json"), std::string::npos) << err;
  EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
  EXPECT_EQ(slurp(output), "an earlier output\n");
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".out.json", 0), std::string::npos)
        << "temporary file left: " << entry.path();

  // Without the limit the same run writes the whole report.
  const auto ok = stprop_test::run_tool(
      "complete '" + input.string() + "' -o '" + output.string() + "' --quiet", dir.path());
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_GT(fs::file_size(output), 8u * 512u);
}

}  // namespace

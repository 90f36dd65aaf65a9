// `stprop call` against blessed outputs: one or more exports of every
// subsystem, each run on an example report (or its blessed completion) and
// its printed result, out-parameters and slot changes compared with
// tests/tool/expected/call/ (numbers to 1e-9 relative, the rest exactly).
// STPROP_BLESS=1 writes the expected files instead.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;

using stprop_test::slurp;
const fs::path kSource = STPROP_SOURCE_DIR;

std::vector<std::string> tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

bool as_number(const std::string& t, double& v) {
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end != t.c_str() && *end == '\0';
}

struct CallCase {
  const char* name;   // expected file tests/tool/expected/call/<name>.txt
  const char* store;  // relative to the source tree
  const char* args;   // EXPORT ARGS..., shell-quoted
};

const CallCase kCases[] = {
    {"core_identify", "examples/tamrel.json", "check_which_sim_used 'Tamrel VOKEX'"},
    {"core_unit_aware_write", "examples/tamrel.json",
     "ob_adjust_and_add_in_correct_base_type_api 705:FEED 'TEST FLOW' 100 LB/H LB/H KG/H 1"},
    {"core_source_type", "examples/tamrel.json",
     "get_simulator_type_api '100:QUARNEL sizer options' tamrel.prj"},
    {"flows_gas_vfr", "tests/tool/expected/tamrel.json", "st_prop_get_gas_vfr 1 705:GAS GPM"},
    {"flows_phase", "examples/tamrel.json", "st_prop_get_phase 1 0 2 0"},
    {"streams_quesna", "examples/quesna.json", "st_prop_check_quesna_stream_api 705:S1"},
    {"streams_zyk_unclassified", "examples/zyk.json", "st_prop_check_zyk_stream_api 705:Z3"},
    {"streams_heat_tamrel", "examples/tamrel.json",
     "st_prop_check_heat_stream_tamrel '705:E-101 DUTY'"},
    {"properties_liquid_viscosity", "examples/tamrel.json",
     "st_prop_estimate_liq_vis_api 705:FEED"},
    {"properties_density", "examples/dalvor.json", "st_prop_calc_tot_mass_density 705:D1"},
    {"components_map", "examples/tamrel.json",
     "'st_prop_get_comp_map_all(CqnStream*)' 3005:FEED METHANE"},
    {"components_info", "examples/quesna.json", "st_prop_get_comp_info_quesna 705:S2"},
    {"components_valid", "tests/tool/expected/tamrel.json",
     "'st_prop_has_valid_comp(CqnStream*, CqnString*, unsigned int*, BasisType)' 3005:FEED 1"},
};

class CallGolden : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallGolden, OutputMatchesBlessed) {
  const CallCase& c = GetParam();
  stprop_test::ScratchDir scratch(std::string("call-") + c.name);
  const fs::path& dir = scratch.path();
  const fs::path store = kSource / c.store;
  const std::string before = slurp(store);
  const fs::path out = dir / "out.txt";
  const std::string cmd = "cd '" + kSource.string() + "' && '" + stprop_test::tool_path() +
                          "' call '" + store.string() + "' " + c.args + " >'" + out.string() +
                          "' 2>&1";
  int status = std::system(cmd.c_str());
  const std::string actual = slurp(out);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << actual;
  EXPECT_EQ(slurp(store), before) << "call changed its store without -o";
  const fs::path expected = kSource / "tests/tool/expected/call" / (std::string(c.name) + ".txt");
  if (std::getenv("STPROP_BLESS")) {
    fs::create_directories(expected.parent_path());
    std::ofstream(expected, std::ios::binary) << actual;
    GTEST_SKIP() << "blessed " << expected;
  }
  ASSERT_TRUE(fs::exists(expected)) << "no blessed output; run with STPROP_BLESS=1";
  const auto want = tokens(slurp(expected)), got = tokens(actual);
  ASSERT_EQ(want.size(), got.size()) << "expected:\n" << slurp(expected) << "got:\n" << actual;
  for (std::size_t i = 0; i < want.size(); ++i) {
    double a = 0, b = 0;
    if (as_number(want[i], a) && as_number(got[i], b))
      EXPECT_LE(std::abs(a - b), 1e-9 * std::max(std::abs(a), std::abs(b))) << want[i];
    else
      EXPECT_EQ(want[i], got[i]) << "token " << i << "\n" << actual;
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, CallGolden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

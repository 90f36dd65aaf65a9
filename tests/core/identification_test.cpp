// Which simulator produced the imported data: the source-type table and the
// read of the sizer options object.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/vocabulary.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

struct SourceCase {
  const char* text;
  int code;
};

// Every step of the table, its case rules and the near misses around them.
constexpr SourceCase kSourceCases[] = {
    {"TamrelTech", 1},
    {"tamreltech", 0},  // case-sensitive steps
    {"TAMRELTECH", 0},
    {"Tamrel Plus", 1},
    {"tamrel plus", 0},
    {"Lindqor's Vokex", 4},
    {"LINDQOR'S VOKEX", 4},  // case-insensitive steps
    {"lindqor's vokex", 4},
    {"Tamrel VOKEX", 4},
    {"tamrel vokex", 4},
    {"TAMREL VOKEX", 4},
    {"Quesna", 5},
    {"Quesna ", 0},  // whole-text comparison
    {"quesna", 0},
    {" Quesna", 0},
    {"Brintel", 3},
    {"BRINTEL", 0},
    {"Halbrook", 2},
    {"halbrook", 0},
    {"Selvane", 2},
    {"selvanE", 0},
    {"Orlent Simulation", 7},
    {"orlent simulation", 7},
    {"Orlent", 0},
    {"ZYK", 6},
    {"zyk", 6},
    {"ZyK 4.2 release", 6},  // first three letters, any case, any length
    {"zykTamrelTech", 6},
    {"ZY", 0},  // two letters only
    {"Z", 0},
    {" ZYK", 0},
    {"no sim", 0},
    {"", 0},
    {"Fenwik", 0},
};

TEST(Identification, SourceTypeTable) {
  for (const SourceCase& c : kSourceCases)
    EXPECT_EQ(check_which_sim_used(c.text), c.code) << "source type \"" << c.text << "\"";
  EXPECT_EQ(check_which_sim_used(nullptr), 0);
}

class SizerOptionsTest : public stprop_test::ModuleTest {};

struct OptionsCase {
  const char* name;
  bool has_object;
  std::optional<qnhost::SlotValue> source_type;
  int code;
};

TEST_F(SizerOptionsTest, ReadsSourceTypeOfTheSizerOptions) {
  const OptionsCase cases[] = {
      {"tamrel text", true, stprop_test::text("TamrelTech"), 1},
      {"zyk text", true, stprop_test::text("zyk-2"), 6},
      {"no sim", true, stprop_test::text("no sim"), 0},
      {"slot absent", true, std::nullopt, 0},
      {"slot is a number", true, stprop_test::num(5.0), 0},
      {"no options object", false, std::nullopt, 0},
  };
  add_stream("FEED");
  auto stream = open_stream("FEED");
  for (const OptionsCase& c : cases) {
    qnhost::ObjectRef options{stprop_test::kProjectFile, QN_CLASS_GENERIC,
                              stprop::object::kSizerOptions};
    if (c.has_object) {
      options = add_generic(stprop::object::kSizerOptions);
      qnhost::erase_slot(options, stprop::slot::kSourceType);
      if (c.source_type) set(options, stprop::slot::kSourceType, *c.source_type);
    } else {
      qnhost::remove_object(options);
    }
    EXPECT_EQ(get_simulator_type_api(stream.get(), stprop_test::kProjectFile), c.code) << c.name;
  }
  EXPECT_EQ(get_simulator_type_api(nullptr, stprop_test::kProjectFile), 0);
}

TEST_F(SizerOptionsTest, ReleasesTheOptionsObjectOnEveryPath) {
  add_stream("FEED");
  auto stream = open_stream("FEED");
  const auto live = qnhost::counters().heap_blocks_live;
  get_simulator_type_api(stream.get(), stprop_test::kProjectFile);  // absent
  auto options = add_generic(stprop::object::kSizerOptions);
  set(options, stprop::slot::kSourceType, stprop_test::text("Quesna"));
  EXPECT_EQ(get_simulator_type_api(stream.get(), stprop_test::kProjectFile), 5);
  EXPECT_EQ(qnhost::counters().heap_blocks_live, live);
}

}  // namespace

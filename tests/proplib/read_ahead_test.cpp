// The property library's data read ahead of its start: the start that
// takes them says what it would have said and keeps what it would have
// kept had it read them itself, reads them again when the data directories
// changed meanwhile, and a read ahead left untaken ends cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/qnprop.h"
#include "hostlib/qnstore.h"
#include "proplib_support.h"

namespace {

using proplib_test::data_file_text;

// What a start leaves that anyone can see.
struct Started {
  std::vector<std::string> messages;
  bool loaded = false;
  std::string path, problem;
  unsigned long instance = 0;
  std::string file;
  double water_cp = 0.0;

  bool operator==(const Started&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Started& s) {
  out << "loaded " << s.loaded << " path " << s.path << " problem '" << s.problem << "' file "
      << s.file << " instance " << s.instance << " cp " << s.water_cp << " messages:";
  for (const auto& m : s.messages) out << " [" << m << "]";
  return out;
}

Started start(bool read_ahead) {
  qnhost::reset();
  std::optional<qnhost::PropertyDataReadAhead> ahead;
  if (read_ahead) ahead.emplace();
  Prop32_Initialize();
  Started s;
  s.messages = qnhost::printed_messages();
  const qnhost::PropertyDataStatus status = qnhost::property_data_status();
  s.loaded = status.loaded;
  s.path = status.path;
  s.problem = status.problem;
  char name[QN_NAME_LEN] = {};
  if (lib_prop_init_get_pxprop_file_name_api(&s.instance, name, sizeof name) == 1) s.file = name;
  s.water_cp = lib_cp_for_phase("Water", 300, 1, "liquid");
  return s;
}

class ReadAheadTest : public proplib_test::DataDirTest {
 protected:
  void data_file(const std::string& text) {
    std::ofstream(dir_ / "qnprop.json") << text;
    ::setenv("STPROP_DATA_DIR", dir_.c_str(), 1);
  }
  static std::string renamed_data() {
    nlohmann::json doc = nlohmann::json::parse(data_file_text());
    doc["file"] = "elsewhere.pxp";
    doc["instance"] = 9;
    doc["synonyms"]["Fizz"] = "No such component";
    return doc.dump();
  }
};

TEST_F(ReadAheadTest, TheStartThatTakesItSaysAndKeepsWhatReadingWouldHave) {
  struct Case {
    const char* what;
    std::optional<std::string> data;  // none: the source data
  };
  const Case cases[] = {
      {"the source data", std::nullopt},
      {"a data file of its own", renamed_data()},
      {"a data file that does not parse", std::string("{\"format\": ")},
      {"a data file of another format", std::string("{\"format\": \"other 9\"}")},
  };
  for (const Case& c : cases) {
    if (c.data) data_file(*c.data);
    const Started read = start(false);
    const Started ahead = start(true);
    EXPECT_EQ(ahead, read) << c.what;
    ::unsetenv("STPROP_DATA_DIR");
  }
  // The cases tell apart what they should.
  data_file(renamed_data());
  const Started renamed = start(true);
  EXPECT_EQ(renamed.instance, 9u);
  EXPECT_EQ(renamed.file, "elsewhere.pxp");
  ASSERT_EQ(renamed.messages.size(), 1u);
  EXPECT_NE(renamed.messages[0].find("synonym Fizz -> No such component names no component"),
            std::string::npos);
  data_file("{\"format\": ");
  EXPECT_FALSE(start(true).loaded);
}

TEST_F(ReadAheadTest, DirectoriesChangedSinceItBeganAreReadAgain) {
  qnhost::reset();
  {
    qnhost::PropertyDataReadAhead ahead;  // of the source data
    data_file(renamed_data());
    Prop32_Initialize();
  }
  unsigned long instance = 0;
  char name[QN_NAME_LEN] = {};
  ASSERT_EQ(lib_prop_init_get_pxprop_file_name_api(&instance, name, sizeof name), 1);
  EXPECT_EQ(instance, 9u);
  EXPECT_STREQ(name, "elsewhere.pxp");
}

TEST_F(ReadAheadTest, OneUntakenOrASecondAtOnceChangesNothing) {
  const Started read = start(false);
  qnhost::reset();
  { qnhost::PropertyDataReadAhead untaken; }
  {
    qnhost::PropertyDataReadAhead first;
    qnhost::PropertyDataReadAhead second;
    Prop32_Initialize();
  }
  const std::vector<std::string> messages = qnhost::printed_messages();
  EXPECT_EQ(messages, read.messages);
  EXPECT_GT(lib_cp_for_phase("Water", 300, 1, "liquid"), 0.0);
  // Taken once: the next start reads for itself, from where it is told now.
  data_file(renamed_data());
  qnhost::reset();
  Prop32_Initialize();
  unsigned long instance = 0;
  char name[QN_NAME_LEN] = {};
  ASSERT_EQ(lib_prop_init_get_pxprop_file_name_api(&instance, name, sizeof name), 1);
  EXPECT_EQ(instance, 9u);
}

}  // namespace

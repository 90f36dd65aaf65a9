// Shared helpers of the property library tests: the data file's text, an
// empty store with the library's data file loaded, and a data directory
// of the test's own.
#ifndef STPROP_TESTS_PROPLIB_SUPPORT_H
#define STPROP_TESTS_PROPLIB_SUPPORT_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "hostlib/qnstore.h"

namespace proplib_test {

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string data_path(const char* file) {
  return std::string(STPROP_SOURCE_DIR) + "/data/" + file;
}

inline std::string data_file_text() { return read_text(data_path("qnprop.json")); }

// A parameterised case's name from its description.
inline std::string case_name(const char* what) {
  std::string name;
  for (const char* p = what; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}
struct NameByWhat {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return case_name(info.param.what);
  }
};

// Conversion factors from the library's units to SI.
inline constexpr double kJPerKgKPerCalPerGK = 4186.8;   // heat capacity
inline constexpr double kPaSPerPoise = 0.1;             // viscosity
inline constexpr double kWPerMKPerCalPerCmSK = 418.68;  // conductivity
inline constexpr double kNPerMPerDynePerCm = 1e-3;      // surface tension

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qnhost::reset();
    auto error = qnhost::load_property_data(data_file_text(), "qnprop.json");
    ASSERT_FALSE(error.has_value()) << error->place << ": " << error->message;
  }
  void TearDown() override { qnhost::reset(); }
};

// A directory of the test's own for data files, for STPROP_DATA_DIR to
// name: removed after each test, the variable unset and the store reset.
class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("proplib-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    ::unsetenv("STPROP_DATA_DIR");
    std::filesystem::remove_all(dir_);
    qnhost::reset();
  }
  std::filesystem::path dir_;
};

}  // namespace proplib_test

#endif

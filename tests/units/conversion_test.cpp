// Conversions of the units library against factors built from the unit
// definitions: every unit text the module reads or writes, the metric and
// US customary sides of each unit triple, absolute temperatures, the
// normalisation of texts, and the refusals that leave a value untouched.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "host/qnunits.h"
#include "hostlib/qnstore.h"

namespace {

// Definitions (SI base units).
constexpr double kLb = 0.45359237;
constexpr double kFt = 0.3048;
constexpr double kIn = 0.0254;
constexpr double kFt3 = kFt * kFt * kFt;
constexpr double kGal = 231.0 * kIn * kIn * kIn;
constexpr double kHour = 3600.0;
constexpr double kMinute = 60.0;
constexpr double kBtu = 1055.05585262;
constexpr double kCal = 4.1868;
constexpr double kRankine = 5.0 / 9.0;
constexpr double kPsi = kLb * 9.80665 / (kIn * kIn);
constexpr double kAtm = 101325.0;
constexpr double kMmHg = 133.322387415;

constexpr double kRelativeTolerance = 1e-12;

class UnitsConversionTest : public ::testing::Test {
 protected:
  void SetUp() override { qnhost::reset(); }
  void TearDown() override { qnhost::reset(); }
};

void expect_relative(double actual, double expected) {
  EXPECT_NEAR(actual, expected, kRelativeTolerance * std::fabs(expected))
      << "relative error " << (actual - expected) / expected;
}

// A factor case: 1 `from` is `factor` `to`.
struct FactorCase {
  const char* from;
  const char* to;
  double factor;
};

void expect_factor(const FactorCase& c) {
  SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
  for (double in : {1.0, 123.456, -7.25}) {
    double out = 0.0;
    char message[QN_NAME_LEN] = {};
    ASSERT_EQ(units_adjust(c.from, c.to, &in, &out, message, "", "b"), 1) << message;
    expect_relative(out, in * c.factor);
  }
  // and back
  double in = 2.5;
  double back = 0.0;
  ASSERT_EQ(units_adjust(c.to, c.from, &in, &back, nullptr, "", ""), 1);
  expect_relative(back, in / c.factor);
}

// Every unit text the module uses, against SI base units.
constexpr FactorCase kModuleTexts[] = {
    {"LB/H", "KG/S", kLb / kHour},
    {"KG/H", "KG/S", 1.0 / kHour},
    {"CFH", "M3/S", kFt3 / kHour},
    {"GPM", "M3/S", kGal / kMinute},
    {"L/S", "M3/S", 1e-3},
    {"PCF", "KG/M3", kLb / kFt3},
    {"KG/M3", "KG/M3", 1.0},
    {"BTU/LB/DEG F", "J/KG/K", kBtu / kLb / kRankine},
    {"CAL/G/DEG K", "J/KG/K", kCal / 1e-3},
    {"CPOISE", "PA-S", 1e-3},
    {"MPA-S", "PA-S", 1e-3},
    {"POISE", "PA-S", 0.1},
    {"BTU/H/FT/DEG F", "W/M/K", kBtu / kHour / kFt / kRankine},
    {"W/M/DEG K", "W/M/K", 1.0},
    {"CAL/CM/S/DEG K", "W/M/K", kCal / 1e-2},
    {"DYNES/CM", "N/M", 1e-5 / 1e-2},
    {"N/M", "KG/S/S", 1.0},
    {"BTU/LBMOL/DEG F", "J/MOL/K", kBtu / (kLb * 1e3) / kRankine},
    {"BTU/H", "W", kBtu / kHour},
    {"KJ/H", "W", 1e3 / kHour},
    {"PSI", "PA", kPsi},
    {"ATM", "PA", kAtm},
    {"LBMOL/H", "MOL/S", kLb * 1e3 / kHour},
    {"KGMOL/H", "MOL/S", 1e3 / kHour},
};

TEST_F(UnitsConversionTest, ModuleTextsAgainstSiBaseUnits) {
  for (const FactorCase& c : kModuleTexts) expect_factor(c);
}

// The two written sides of each unit triple, and identities between the
// US customary and metric units.
constexpr FactorCase kTriplesAndIdentities[] = {
    {"LB/H", "KG/H", kLb},
    {"CFH", "GPM", kFt3 / kHour / (kGal / kMinute)},
    {"CFH", "L/S", kFt3 / kHour / 1e-3},
    {"GPM", "L/S", kGal / kMinute / 1e-3},
    {"PCF", "KG/M3", kLb / kFt3},
    {"BTU/LB/DEG F", "CAL/G/DEG K", 1.0},  // the International Table units agree
    {"BTU/LBMOL/DEG F", "CAL/GMOL/DEG K", 1.0},
    {"CPOISE", "MPA-S", 1.0},
    {"BTU/H/FT/DEG F", "W/M/DEG K", kBtu / kHour / kFt / kRankine},
    {"DYNES/CM", "N/M", 1e-3},
    {"DYNES/CM", "MN/M", 1.0},
    {"POISE", "CPOISE", 100.0},
    {"CAL/CM/S/DEG K", "BTU/H/FT/DEG F", (kCal / 1e-2) / (kBtu / kHour / kFt / kRankine)},
    {"CAL/G/DEG K", "BTU/LB/DEG F", 1.0},
    {"BTU/H", "KJ/H", kBtu / 1e3},
    {"PSI", "ATM", kPsi / kAtm},
    {"ATM", "MM HG", kAtm / kMmHg},
    {"LBMOL/H", "KGMOL/H", kLb},
    {"KG/M3", "G/CM3", 1e-3},
    {"MMBTU/H", "BTU/H", 1e6},
    {"LB-FT", "KG-M", kLb* kFt},
    // after the first "/" a hyphen divides too
    {"W/M-K", "W/M/DEG K", 1.0},
    {"BTU/H-FT-DEG F", "BTU/H/FT/DEG F", 1.0},
    {"BTU/LB-DEG F", "BTU/LB/DEG F", 1.0},
    // a temperature inside a compound unit is a difference
    {"BTU/LB/DEG F", "BTU/LB/DEG R", 1.0},
    {"BTU/LB/DEG C", "BTU/LB/DEG K", 1.0},
    {"BTU/LB/DEG F", "BTU/LB/DEG C", 1.8},
};

TEST_F(UnitsConversionTest, TriplesAndIdentities) {
  for (const FactorCase& c : kTriplesAndIdentities) expect_factor(c);
}

// A temperature alone is an absolute temperature.
struct TemperatureCase {
  const char* from;
  const char* to;
  double in;
  double expected;
};

constexpr TemperatureCase kTemperatures[] = {
    {"DEG F", "DEG K", 77.0, 298.15},  {"DEG F", "DEG K", 32.0, 273.15},
    {"DEG F", "DEG K", -459.67, 0.0},  {"DEG C", "DEG K", 0.0, 273.15},
    {"DEG C", "DEG K", 100.0, 373.15}, {"DEG K", "DEG F", 298.15, 77.0},
    {"DEG K", "DEG F", 0.0, -459.67},  {"DEG C", "DEG F", 100.0, 212.0},
    {"DEG C", "DEG F", -40.0, -40.0},  {"DEG F", "DEG C", 212.0, 100.0},
    {"DEG R", "DEG F", 459.67, 0.0},   {"DEG F", "DEG R", 0.0, 459.67},
    {"DEG R", "DEG K", 540.0, 300.0},  {"DEG K", "K", 300.0, 300.0},
    {"DEG F", "DEG F", 77.0, 77.0},    {"DEG C", "DEG C", -12.5, -12.5},
};

TEST_F(UnitsConversionTest, TemperaturesAloneAreAbsolute) {
  for (const TemperatureCase& c : kTemperatures) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " of " + std::to_string(c.in));
    double value = c.in;
    ASSERT_EQ(units_adjust(c.from, c.to, &value, &value, nullptr, "", "b"), 1);
    // the error is relative to the absolute temperature, not to a value near 0
    EXPECT_NEAR(value, c.expected, kRelativeTolerance * 600.0);
  }
}

// Blanks around and inside a text and its case do not matter.
struct SpellingCase {
  const char* spelling;
  const char* canonical;
};

constexpr SpellingCase kSpellings[] = {
    {" lb/h ", "LB/H"},
    {"Lb/H", "LB/H"},
    {"\tKG/M3  ", "KG/M3"},
    {"btu / lb / deg f", "BTU/LB/DEG F"},
    {"deg   f", "DEG F"},
    {"Deg K", "DEG K"},
    {"mm hg", "MM HG"},
    {"MM  HG", "MM HG"},
    {"mPa-s", "MPA-S"},  // millipascal-second
    {" cpoise", "CPOISE"},
    {"pcf", "PCF"},
    {"Btu/h/ft/deg F", "BTU/H/FT/DEG F"},
};

TEST_F(UnitsConversionTest, CaseAndBlanksAreNormalised) {
  for (const SpellingCase& c : kSpellings) {
    SCOPED_TRACE(std::string("\"") + c.spelling + "\"");
    double value = 77.0;
    ASSERT_EQ(units_adjust(c.spelling, c.canonical, &value, &value, nullptr, "", "b"), 1);
    EXPECT_EQ(value, 77.0);
  }
  // The spelling is understood as the same unit, offsets included.
  double value = 77.0;
  ASSERT_EQ(units_adjust("deg  f", "deg k", &value, &value, nullptr, "", "b"), 1);
  EXPECT_NEAR(value, 298.15, 1e-12 * 600.0);
}

// Refusals: nothing is guessed, the value is left as it was and the
// message says why.
struct RefusalCase {
  const char* what;
  const char* from;
  const char* to;
  double in;
  const char* reason;  // a part of the message
};

const RefusalCase kRefusals[] = {
    {"unknown source token", "FURLONG/H", "LB/H", 1.0, "unknown"},
    {"unknown target", "LB/H", "XYZ", 1.0, "unknown"},
    {"gauge pressure", "PSIG", "PSI", 14.7, "unknown"},
    {"temperature without its blank", "DEGF", "DEG K", 77.0, "unknown"},
    {"empty text", "", "LB/H", 1.0, "unknown"},
    {"blank text", "   ", "LB/H", 1.0, "unknown"},
    {"empty token", "LB//H", "LB/H", 1.0, "unknown"},
    {"leading divide", "/H", "1/S", 1.0, "unknown"},
    {"trailing divide", "LB/", "LB/H", 1.0, "unknown"},
    {"mass flow to mass", "LB/H", "KG", 1.0, "dimension"},
    {"mass flow to molar flow", "LB/H", "LBMOL/H", 1.0, "dimension"},
    {"pressure to temperature", "PSI", "DEG F", 1.0, "dimension"},
    {"mass per area is not a pressure", "KG/CM2", "PSI", 1.0, "dimension"},
    {"millipascal-second is not a pressure", "MPA-S", "MPA", 1.0, "dimension"},
    {"overflow", "MMBTU", "J", 1e300, "finite"},
    {"not a number in", "LB/H", "KG/H", std::numeric_limits<double>::quiet_NaN(), "finite"},
    {"infinity in", "LB/H", "KG/H", std::numeric_limits<double>::infinity(), "finite"},
    {"printf directives are text", "%s%n%x", "LB/H", 1.0, "%s%n%x"},
};

TEST_F(UnitsConversionTest, RefusedConversionsLeaveTheValueUntouched) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.what);
    double in = c.in;
    double out = -42.0;
    char message[QN_NAME_LEN] = {};
    EXPECT_EQ(units_adjust(c.from, c.to, &in, &out, message, "", "b"), 0);
    EXPECT_EQ(out, -42.0);
    EXPECT_NE(std::strstr(message, c.reason), nullptr) << message;
    double same = c.in;  // in and out the same number
    EXPECT_EQ(units_adjust(c.from, c.to, &same, &same, nullptr, "", "b"), 0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(same), std::bit_cast<std::uint64_t>(c.in));
  }
}

TEST_F(UnitsConversionTest, MissingArgumentsAreRefused) {
  double value = 3.0;
  char message[QN_NAME_LEN] = {};
  EXPECT_EQ(units_adjust(nullptr, "LB/H", &value, &value, message, "", "b"), 0);
  EXPECT_EQ(units_adjust("LB/H", nullptr, &value, &value, message, "", "b"), 0);
  EXPECT_EQ(units_adjust("LB/H", "KG/H", nullptr, &value, message, "", "b"), 0);
  EXPECT_EQ(units_adjust("LB/H", "KG/H", &value, nullptr, message, "", "b"), 0);
  EXPECT_EQ(value, 3.0);
}

TEST_F(UnitsConversionTest, LongTextsStayWithinTheMessageBuffer) {
  const std::string long_text(400, 'Q');
  char message[QN_NAME_LEN + 8];
  std::memset(message, '#', sizeof message);
  double value = 1.0;
  EXPECT_EQ(units_adjust(long_text.c_str(), long_text.c_str(), &value, &value, message, "", ""), 0);
  EXPECT_LT(std::strlen(message), static_cast<std::size_t>(QN_NAME_LEN));
  EXPECT_EQ(message[QN_NAME_LEN + 7], '#');  // nothing written past the buffer
  // A known unit padded with blanks beyond the buffer width is still the unit.
  const std::string padded = std::string(200, ' ') + "LB/H" + std::string(200, ' ');
  value = 1.0;
  EXPECT_EQ(units_adjust(padded.c_str(), "KG/H", &value, &value, nullptr, "", ""), 1);
  expect_relative(value, kLb);
}

}  // namespace

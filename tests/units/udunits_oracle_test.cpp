// An independent oracle for the units vocabulary: every token and whole
// text of the table, and the compound texts the module uses, converted to
// SI base units by the units library and by the udunits2 library (with its
// own unit database) must agree.
#include <gtest/gtest.h>
#include <udunits2.h>

#include <cmath>
#include <map>
#include <string>
#include <string_view>

#include "host/qnunits.h"
#include "hostlib/qnstore.h"
#include "hostlib/units_table.h"

namespace {

using qnhost::detail::Dimension;

constexpr double kTolerance = 1e-9;

// The udunits spelling of each entry. udunits rounds the US gallon to
// seven digits, so gallons are written as the 231 cubic inches that define
// them; a pound-mole is a mole scaled by the pound-to-gram ratio.
const std::map<std::string_view, const char*> kUdunitsSpelling = {
    {"LB", "lb"},
    {"KG", "kg"},
    {"G", "g"},
    {"MG", "mg"},
    {"T", "t"},
    {"TONNE", "tonne"},
    {"LBMOL", "(lb/g) mol"},
    {"KGMOL", "kmol"},
    {"KMOL", "kmol"},
    {"MOL", "mol"},
    {"GMOL", "mol"},
    {"S", "s"},
    {"SEC", "second"},
    {"MIN", "min"},
    {"H", "h"},
    {"HR", "hr"},
    {"D", "d"},
    {"DAY", "day"},
    {"FT", "ft"},
    {"IN", "in"},
    {"M", "m"},
    {"CM", "cm"},
    {"MM", "mm"},
    {"KM", "km"},
    {"FT2", "ft^2"},
    {"IN2", "in^2"},
    {"M2", "m^2"},
    {"CM2", "cm^2"},
    {"MM2", "mm^2"},
    {"FT3", "ft^3"},
    {"IN3", "in^3"},
    {"M3", "m^3"},
    {"CM3", "cm^3"},
    {"CC", "cc"},
    {"L", "L"},
    {"ML", "mL"},
    {"GAL", "231 in^3"},
    {"BBL", "42 231 in^3"},
    {"DEG F", "degF"},
    {"DEG R", "degR"},
    {"DEG C", "degC"},
    {"DEG K", "K"},
    {"K", "K"},
    {"PSI", "psi"},
    {"PSIA", "psi"},
    {"ATM", "atm"},
    {"BAR", "bar"},
    {"MBAR", "mbar"},
    {"PA", "Pa"},
    {"KPA", "kPa"},
    {"MPA", "MPa"},
    {"MM HG", "mmHg"},
    {"MMHG", "mm_Hg"},
    {"IN HG", "inHg"},
    {"BTU", "Btu"},
    {"MMBTU", "1e6 Btu"},
    {"CAL", "cal"},
    {"KCAL", "kcal"},
    {"J", "J"},
    {"KJ", "kJ"},
    {"MJ", "MJ"},
    {"GJ", "GJ"},
    {"KWH", "kW.h"},
    {"W", "W"},
    {"KW", "kW"},
    {"N", "N"},
    {"KN", "kN"},
    {"MN", "mN"},
    {"DYNE", "dyne"},
    {"DYNES", "dyne"},
    {"LBF", "lbf"},
    {"KGF", "kgf"},
    {"POISE", "poise"},
    {"CPOISE", "cpoise"},
    // whole texts
    {"PCF", "lb/ft^3"},
    {"CFH", "ft^3/h"},
    {"CFM", "ft^3/min"},
    {"CFS", "ft^3/s"},
    {"GPM", "231 in^3/min"},
    {"GPH", "231 in^3/h"},
    {"BPD", "42 231 in^3/d"},
    {"CP", "centipoise"},
    {"MPA-S", "mPa.s"},
};

// Compound texts the module reads and writes, with their udunits spelling.
const std::map<std::string_view, const char*> kCompoundSpelling = {
    {"LB/H", "lb/h"},
    {"KG/H", "kg/h"},
    {"L/S", "L/s"},
    {"KG/M3", "kg/m^3"},
    {"BTU/LB/DEG F", "Btu/lb/degF"},
    {"CAL/G/DEG K", "cal/g/K"},
    {"BTU/LBMOL/DEG F", "Btu/((lb/g) mol)/degF"},
    {"BTU/H/FT/DEG F", "Btu/h/ft/degF"},
    {"W/M/DEG K", "W/m/K"},
    {"CAL/CM/S/DEG K", "cal/cm/s/K"},
    {"DYNES/CM", "dyne/cm"},
    {"N/M", "N/m"},
    {"BTU/H", "Btu/h"},
    {"KJ/H", "kJ/h"},
    {"LBMOL/H", "(lb/g) mol/h"},
    {"KGMOL/H", "kmol/h"},
    {"MMBTU/H", "1e6 Btu/h"},
    {"PA-S", "Pa.s"},
    {"LB-FT", "lb.ft"},
};

// Hyphenated forms as engineers write them: every token after the first "/"
// is in the denominator; a "-" before it multiplies.
const std::map<std::string_view, const char*> kHyphenatedSpelling = {
    {"W/M-K", "W/(m.K)"},
    {"W/M-DEG K", "W/(m.K)"},
    {"BTU/H-FT-DEG F", "Btu/(h.ft.degF)"},
    {"BTU/LB-DEG F", "Btu/(lb.degF)"},
    {"CAL/G-DEG K", "cal/(g.K)"},
    {"KJ/KG-K", "kJ/(kg.K)"},
    {"KG/M2-S", "kg/(m^2.s)"},
    {"BTU/H-FT2-DEG F", "Btu/(h.ft^2.degF)"},
    {"W/M2-K", "W/(m^2.K)"},
    {"LB-MOL/H", "lb.mol/h"},
    {"KG-M/S", "kg.m/s"},
};

// SI base units of a dimension, as this library spells them ("KG-M-M/S/S")
// and as udunits does ("kg^1.m^2.s^-2").
struct SiTexts {
  std::string ours;
  std::string theirs;
};

SiTexts si_texts(const Dimension& d) {
  const struct {
    int exponent;
    const char* ours;
    const char* theirs;
  } bases[] = {{d.mass, "KG", "kg"},
               {d.length, "M", "m"},
               {d.time, "S", "s"},
               {d.temperature, "K", "K"},
               {d.amount, "MOL", "mol"}};
  SiTexts si;
  for (const auto& base : bases)
    for (int i = 0; i < base.exponent; ++i)
      si.ours += (si.ours.empty() ? "" : "-") + std::string(base.ours);
  for (const auto& base : bases)
    for (int i = 0; i < -base.exponent; ++i) si.ours += "/" + std::string(base.ours);
  for (const auto& base : bases) {
    if (base.exponent == 0) continue;
    if (!si.theirs.empty()) si.theirs += ".";
    si.theirs += std::string(base.theirs) + "^" + std::to_string(base.exponent);
  }
  return si;
}

class UdunitsOracleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ut_set_error_message_handler(ut_ignore);
    system_ = ut_read_xml(UDUNITS2_XML_PATH);
  }
  static void TearDownTestSuite() {
    ut_free_system(system_);
    system_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(system_, nullptr) << "cannot read the udunits database " << UDUNITS2_XML_PATH;
    qnhost::reset();
  }
  void TearDown() override { qnhost::reset(); }

  // Converts value from `spelling` to the SI units `si` with udunits.
  static bool udunits_convert(const char* spelling, const std::string& si, double& value) {
    ut_unit* from = ut_parse(system_, spelling, UT_ASCII);
    ut_unit* to = ut_parse(system_, si.c_str(), UT_ASCII);
    cv_converter* converter = (from && to) ? ut_get_converter(from, to) : nullptr;
    if (converter) value = cv_convert_double(converter, value);
    cv_free(converter);
    ut_free(from);
    ut_free(to);
    return converter != nullptr;
  }

  // Our conversion and udunits' agree for text over a few values.
  static void expect_agreement(std::string_view text, const char* spelling) {
    const std::string ours(text);
    SCOPED_TRACE("\"" + ours + "\" as udunits \"" + spelling + "\"");
    const auto parsed = qnhost::detail::parse_units(ours);
    ASSERT_TRUE(parsed);
    const SiTexts si = si_texts(parsed->dim);
    for (double value : {1.0, 250.0}) {
      double mine = value;
      ASSERT_EQ(units_adjust(ours.c_str(), si.ours.c_str(), &mine, &mine, nullptr, "", ""), 1)
          << si.ours;
      double theirs = value;
      ASSERT_TRUE(udunits_convert(spelling, si.theirs, theirs))
          << "udunits cannot convert to " << si.theirs << " (a different dimension?)";
      EXPECT_NEAR(mine, theirs, kTolerance * std::fabs(theirs)) << "of " << value;
    }
  }

  static ut_system* system_;
};

ut_system* UdunitsOracleTest::system_ = nullptr;

TEST_F(UdunitsOracleTest, EveryTokenAgrees) {
  for (const auto& token : qnhost::detail::unit_tokens()) {
    const auto spelling = kUdunitsSpelling.find(token.text);
    ASSERT_NE(spelling, kUdunitsSpelling.end()) << "no udunits spelling for " << token.text;
    expect_agreement(token.text, spelling->second);
  }
}

TEST_F(UdunitsOracleTest, EveryWholeTextAgrees) {
  for (const auto& whole : qnhost::detail::whole_unit_texts()) {
    const auto spelling = kUdunitsSpelling.find(whole.text);
    ASSERT_NE(spelling, kUdunitsSpelling.end()) << "no udunits spelling for " << whole.text;
    expect_agreement(whole.text, spelling->second);
  }
}

TEST_F(UdunitsOracleTest, ModuleCompoundsAgree) {
  for (const auto& [text, spelling] : kCompoundSpelling) expect_agreement(text, spelling);
}

TEST_F(UdunitsOracleTest, HyphenatedCompoundsAgree) {
  for (const auto& [text, spelling] : kHyphenatedSpelling) expect_agreement(text, spelling);
}

TEST_F(UdunitsOracleTest, EveryUsEquivalentAgrees) {
  for (const auto& equivalent : qnhost::detail::us_equivalents()) {
    const auto whole = kUdunitsSpelling.find(equivalent.text);
    const auto compound = kCompoundSpelling.find(equivalent.text);
    if (whole != kUdunitsSpelling.end()) continue;      // checked as a token or whole text
    if (compound != kCompoundSpelling.end()) continue;  // checked as a compound
    // The rest are compounds of tokens: spell each token for udunits.
    std::string spelling;
    std::string_view rest = equivalent.text;
    while (true) {
      const std::size_t separator = rest.find('/');
      const auto token = kUdunitsSpelling.find(rest.substr(0, separator));
      ASSERT_NE(token, kUdunitsSpelling.end()) << equivalent.text;
      spelling += "(" + std::string(token->second) + ")";
      if (separator == std::string_view::npos) break;
      spelling += "/";
      rest.remove_prefix(separator + 1);
    }
    expect_agreement(equivalent.text, spelling.c_str());
  }
}

}  // namespace

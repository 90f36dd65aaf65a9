// Bad numbers: not-a-number, infinities, -0, numbers near the ends of the
// double range and denormals reach the exports that take or read numbers.
// None reaches undefined behaviour (UBSan in the sanitizer build, with
// float-cast-overflow); a float that becomes an integer saturates; every
// guard stays as written: "greater than 0" is false for NaN, so a NaN
// quantity is absent, and a quotient that is not finite is written as 0.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/cache.h"
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "properties/estimate_members.h"
#include "support/fixture.h"

namespace {

namespace slot = stprop::slot;
using stprop_test::num;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDenormal = std::numeric_limits<double>::denorm_min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// The same double, NaN included.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// ---------------------------------------------------------------------------
// Exports on plain numbers.

TEST(BadNumbers, PhaseCountsOnlyPositiveQuantities) {
  struct Case {
    double first, second, third, fourth;
    int code;
  };
  const Case cases[] = {
      {kNaN, kNaN, kNaN, kNaN, -1},
      {-kInf, -0.0, -kDenormal, -DBL_MAX, -1},
      {kInf, 0.0, 0.0, 0.0, 0},
      {-0.0, kDenormal, 0.0, 0.0, 1},
      {kNaN, kNaN, kInf, DBL_MAX, 3},
      {DBL_MIN, kNaN, kNaN, 1e308, 6},
      {kNaN, kDenormal, kDenormal, kNaN, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(st_prop_get_phase(c.first, c.second, c.third, c.fourth), c.code)
        << c.first << " " << c.second << " " << c.third << " " << c.fourth;
}

// The ideal-gas density is written only when the absolute temperature is
// greater than 0 and the density is a finite number.
TEST(BadNumbers, VapourDensityOnlyFromAUsableState) {
  struct Case {
    double psi, deg_f, weight;
    bool written;
  };
  const Case cases[] = {
      {14.696, 60, 18, true},    {kNaN, 60, 18, false},        {14.696, kNaN, 18, false},
      {14.696, 60, kNaN, false}, {14.696, -459.67, 18, false}, {14.696, -1e308, 18, false},
      {14.696, kInf, 18, true},  {14.696, 60, kInf, false},    {1e308, 60, 1e308, false},
      {kDenormal, 60, 18, true}, {-14.696, 60, 18, true},      {14.696, 1e300, 18, true},
  };
  for (const Case& c : cases) {
    double result = -1.0;
    st_prop_calculate_vap_density(c.psi, c.deg_f, c.weight, &result);
    EXPECT_EQ(result != -1.0, c.written) << c.psi << " PSI, " << c.deg_f << " DEG F, " << c.weight;
    if (c.written) {
      EXPECT_TRUE(std::isfinite(result));
    }
  }
}

// The estimators' skip test: the vapour fraction times a million, truncated
// toward zero to a 32-bit integer, saturating at its ends.
TEST(BadNumbers, MillionfoldSaturates) {
  struct Case {
    double fraction;
    std::int32_t millionfold;
  };
  const Case cases[] = {
      {kNaN, 0},         {kInf, kIntMax},        {-kInf, kIntMin},        {1e308, kIntMax},
      {-1e308, kIntMin}, {2147.483648, kIntMax}, {-2147.483648, kIntMin}, {2147.483647, 2147483647},
      {-0.0, 0},         {kDenormal, 0},         {0.9999995, 999999},     {1.0000004, 1000000},
      {-0.0000015, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stprop::estimate::truncated_millionfold(c.fraction), c.millionfold) << c.fraction;
}

// ---------------------------------------------------------------------------
// Exports reading numbers from the store. Unit type 2 keeps every write in
// the working units, so that the numbers can be compared as computed.

class BadNumbersInStore : public stprop_test::ModuleTest {
 protected:
  BadNumbersInStore() : ModuleTest(1, 2) {}
};

// Slot values in text form, as the host's slot lists hold them: a text
// that is no finite number counts 0; the quotient is taken only when both
// are greater than 0, and is then what it is, infinite included.
TEST_F(BadNumbersInStore, ListReadersTakeOnlyFiniteNumbers) {
  struct Case {
    const char* first;
    const char* second;
    double sum;     // first + second + an absent third
    double volume;  // first / second
  };
  const Case cases[] = {
      {"nan", "2", 2, 0},
      {"inf", "-inf", 0, 0},
      {"1e400", "1", 1, 0},
      {"1e308", "1e308", kInf, 1},
      {"1e308", "1e-308", 1e308, kInf},
      {"-0", "4", 4, 0},
      {"4.9e-324", "4.9e-324", 2 * kDenormal, 1},
      {"8", "-2", 6, 0},
  };
  for (const Case& c : cases) {
    CStrList names;
    CStrList values;
    names.Append("A");
    values.Append(c.first);
    names.Append("B");
    values.Append(c.second);
    EXPECT_TRUE(same(st_prop_add_slot_values(&names, &values, "A", "B", "C"), c.sum))
        << c.first << " " << c.second;
    EXPECT_TRUE(same(st_prop_get_volume(&names, &values, "A", "B"), c.volume))
        << c.first << " " << c.second;
  }
}

// The unit-aware write converts what it can; a conversion that does not
// give a finite number is refused and the number is written in the units
// it is really in.
TEST_F(BadNumbersInStore, UnitAwareWriteKeepsNumberAndUnitsTogether) {
  struct Case {
    double value;
    const char* units;
    int unit_type;
    double stored;
    const char* stored_units;
  };
  const Case cases[] = {
      {kNaN, "LB/H", 1, kNaN, "LB/H"},
      {kInf, "LB/H", 1, kInf, "LB/H"},
      {-0.0, "LB/H", 1, -0.0, "KG/H"},
      {DBL_MAX, "KG/H", 0, DBL_MAX, "KG/H"},
      {1e308, "LB/H", 1, 1e308 * 0.45359237, "KG/H"},
      {kDenormal, "KG/H", 2, kDenormal, "KG/H"},
      {kNaN, "LB/H", 7, kNaN, "LB/H"},
  };
  const auto feed = add_stream("FEED");
  auto stream = open_stream("FEED");
  for (const Case& c : cases) {
    qnhost::erase_slot(feed, slot::kTotalMassFlow);
    EXPECT_EQ(
        ob_adjust_and_add_in_correct_base_type_api(stream.get(), slot::kTotalMassFlow, c.value,
                                                   c.units, "LB/H", "KG/H", c.unit_type),
        1);
    const double stored = number(feed, slot::kTotalMassFlow);
    EXPECT_TRUE(same(stored, c.stored) || std::fabs(stored - c.stored) <= 1e-12 * c.stored)
        << c.value << " " << c.units << ": stored " << stored;
    EXPECT_EQ(units(feed, slot::kTotalMassFlow), c.stored_units) << c.value << " " << c.units;
  }
}

// A missing volumetric flow is the mass flow over the mass density when the
// density is greater than 0; a quotient that is not finite is written as 0.
TEST_F(BadNumbersInStore, VolumetricFlowGuards) {
  struct Case {
    double mass, density;
    double flow;
  };
  const Case cases[] = {
      {100, 4, 25},        {100, kNaN, 0},     {100, 0, 0},    {100, -1, 0},
      {100, kInf, 0},      {1e308, 1e-308, 0}, {kNaN, 4, 0},   {kInf, 4, 0},
      {100, kDenormal, 0}, {-0.0, 4, -0.0},    {-100, 4, -25},
  };
  for (const Case& c : cases) {
    const auto gas = add_stream("GAS");
    set(gas, slot::kVaporMassFlow, num(c.mass, "LB/H"));
    set(gas, slot::kVaporMassDensity, num(c.density, "PCF"));
    qnhost::erase_slot(gas, slot::kVaporVolumetricFlow);
    stprop::st_prop_cache_clear();
    st_prop_calc_vap_vol_flow(open_stream("GAS").get());
    ASSERT_TRUE(get(gas, slot::kVaporVolumetricFlow).has_value()) << c.mass << " / " << c.density;
    const double flow = number(gas, slot::kVaporVolumetricFlow);
    EXPECT_TRUE(same(flow, c.flow)) << c.mass << " / " << c.density << " gave " << flow;
    EXPECT_EQ(std::signbit(flow), std::signbit(c.flow)) << c.mass << " / " << c.density;
  }
}

// The estimators run by the truncated millionfold of the vapour fraction:
// the liquid ones unless it is exactly a million, the vapour ones unless it
// is 0. Infinite and huge fractions saturate and so go on.
TEST_F(BadNumbersInStore, EstimatorsSkipOnlyOnTheirMillionfold) {
  struct Case {
    double fraction;
    bool liquid_goes_on, vapour_goes_on;
  };
  const Case cases[] = {
      {kInf, true, true},   {-kInf, true, true},       {1e308, true, true},
      {-1e308, true, true}, {1.0000004, false, true},  {kDenormal, true, false},
      {-0.0, true, false},  {2147.483648, true, true},
  };
  for (const Case& c : cases) {
    const auto sim = add_sim_object("S");
    const auto stream = add_stream("S");
    set(sim, slot::kVaporFraction, num(c.fraction));
    struct Estimator {
      void (*run)(CqnValueObject*);
      const char* main_slot;
      bool liquid;
    };
    for (const auto& [estimate, main_slot, liquid] :
         {Estimator{st_prop_estimate_liq_Cp_api, slot::kLiquidHeatCapacity, true},
          Estimator{st_prop_estimate_vap_Cp_api, slot::kVaporHeatCapacity, false}}) {
      qnhost::erase_slot(stream, main_slot);
      stprop::st_prop_cache_clear();
      estimate(open_sim_object("S").get());
      EXPECT_EQ(get(stream, main_slot).has_value(), liquid ? c.liquid_goes_on : c.vapour_goes_on)
          << main_slot << " at vapour fraction " << c.fraction;
    }
  }
}

// The store's JSON form: the numbers JSON cannot hold are texts that load
// back as those numbers; a number too large for a double is refused with
// its document, and the store stays as it was.
TEST(BadNumbers, StoreDocumentsWithAwkwardNumbers) {
  qnhost::reset();
  const std::string special = R"({"files": [{"path": "n.prj", "objects": [{"class": 100,
      "name": "N", "slots": {"INF": {"number": "inf"}, "NINF": {"number": "-inf"},
      "NAN": {"number": "nan"}, "ZERO": {"number": -0.0}, "TINY": {"number": 5e-324}}}]}]})";
  ASSERT_FALSE(qnhost::load_json(special));
  const qnhost::ObjectRef n{"n.prj", 100, "N"};
  EXPECT_EQ(qnhost::get_slot(n, "INF")->number, kInf);
  EXPECT_EQ(qnhost::get_slot(n, "NINF")->number, -kInf);
  EXPECT_TRUE(std::isnan(qnhost::get_slot(n, "NAN")->number));
  EXPECT_TRUE(std::signbit(qnhost::get_slot(n, "ZERO")->number));
  EXPECT_EQ(qnhost::get_slot(n, "TINY")->number, kDenormal);
  const std::string saved = qnhost::save_json();
  ASSERT_FALSE(qnhost::load_json(saved));
  EXPECT_EQ(qnhost::save_json(), saved);

  for (const char* overflow : {"1e400", "-1e400", "1e99999"}) {
    const std::string doc = std::string(R"({"files": [{"path": "o.prj", "objects": [{"class": 100,
        "name": "O", "slots": {"X": {"number": )") +
                            overflow + "}}}]}]}";
    std::optional<qnhost::LoadError> error;
    ASSERT_NO_THROW(error = qnhost::load_json(doc, "big.json")) << overflow;
    ASSERT_TRUE(error) << overflow;
    EXPECT_NE(error->message.find("big.json"), std::string::npos) << error->message;
    EXPECT_EQ(qnhost::save_json(), saved) << "a refused document changed the store";
  }
  qnhost::reset();
}

}  // namespace

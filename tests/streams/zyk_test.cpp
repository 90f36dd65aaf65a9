// The zyk stream import: stream-type vocabulary, the liquid and vapour
// branches with their failure paths and messages, where each write goes
// (project stream or the given object), the vapour density routine, and
// stream names that hold printf directives.
#include <cmath>

#include "core/vocabulary.h"
#include "host/qnunits.h"
#include "include/stprop.h"
#include "streams/stream_expect.h"
#include "streams/zyk.h"

namespace stprop_test {
namespace {

namespace s = stprop::slot;

constexpr const char* kLbH = "LB/H";
constexpr const char* kPcf = "PCF";
constexpr const char* kVis = "CPOISE";

constexpr double kWater = 0.997 * 62.43;  // PCF per unit of specific gravity

// 25 PSI, 77 DEG F (298.15 DEG K), molecular weight 18.
const double kDefaultVapourDensity = (25 / 14.695948775) * 18 / (1.1835 * 298.15);

std::string no_phase(const std::string& name) {
  return "Could not determine stream phase for stream " + name + "!";
}
const std::string kNoStream = "Error in creating Stream information.";
std::string no_liquid_density(const std::string& name) {
  return "No Liquid Density Data Present for stream " + name +
         ". Can not continue processing this stream!";
}

Writes liquid_flows(double total) {
  return {{s::kLiquidMassFlow, total, kLbH},
          {s::kVaporMassFlow, 0, kLbH},
          {s::kVaporFraction, 0, ""},
          {s::kSolidMassFlow, 0, kLbH}};
}
Writes vapour_flows(double total) {
  return {{s::kVaporMassFlow, total, kLbH},
          {s::kLiquidMassFlow, 0, kLbH},
          {s::kVaporFraction, 1, ""},
          {s::kSolidMassFlow, 0, kLbH}};
}
Writes densities(const char* phase_slot, double density) {
  return {{phase_slot, density, kPcf}, {s::kTotalMassDensity, density, kPcf}};
}
Writes operator+(Writes a, const Writes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Inputs operator+(Inputs a, const Inputs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ZykVocabulary, WholeTextsInAnyCase) {
  struct Row {
    const char* text;
    bool liquid;
    bool gas;
  };
  const Row rows[] = {
      {"Liquid", true, false},
      {"process liquid", true, false},
      {"COOLING WATER", true, false},
      {"Heat Transfer Liq", true, false},
      {"Gaseous", false, true},
      {"PROCESS GAS", false, true},
      {"Liquid ", false, false},
      {"Liquids", false, false},
      {"Heat Transfer Liquid", false, false},
      {"Gas", false, false},
      {"", false, false},
      {nullptr, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text ? r.text : "(null)");
    EXPECT_EQ(stprop::st_prop_zyk_is_liquid_stream_type(r.text), r.liquid);
    EXPECT_EQ(stprop::st_prop_zyk_is_gas_stream_type(r.text), r.gas);
  }
}

class ZykTest : public StreamCheckTest {
 protected:
  ZykTest() : StreamCheckTest(QN_SIM_ZYK) {}
};

// Where the given object lives.
enum class Given {
  ProjectStream,       // the project stream itself: every write on one record
  SimObjectAndStream,  // a simulator-case object with a project stream of its name
  SimObjectAlone,      // a simulator-case object without one
};

struct Case {
  const char* name;
  Given given;
  Inputs inputs;         // on the given object
  Inputs stream_inputs;  // on the project stream, when it is another record
  Writes on_given;       // expected on the given object
  Writes on_stream;      // expected on the project stream, when another record
  std::vector<std::string> messages;
};

TEST_F(ZykTest, ImportsSinglePhaseStreams) {
  const Inputs liquid = {{s::kStreamType, text("Liquid")},
                         {s::kTotalMassFlow, num(1000, kLbH)},
                         {s::kSpecificGravitySim, num(1.0)}};
  const Inputs gas = {{s::kStreamType, text("Process Gas")}, {s::kTotalMassFlow, num(800, kLbH)}};
  const Case cases[] = {
      {"liquid",
       Given::ProjectStream,
       liquid,
       {},
       liquid_flows(1000) + densities(s::kLiquidMassDensity, kWater),
       {},
       {}},
      {"liquid-any-case-with-viscosity",
       Given::ProjectStream,
       {{s::kStreamType, text("process liquid")},
        {s::kTotalMassFlow, num(500, kLbH)},
        {s::kViscositySim, num(1.5, kVis)},
        {s::kSpecificGravitySim, num(0.8)}},
       {},
       liquid_flows(500) + Writes{{s::kLiquidViscosity, 1.5, kVis}} +
           densities(s::kLiquidMassDensity, 0.8 * kWater),
       {},
       {}},
      // Without a specific gravity the liquid keeps its densities and the
      // user is told; flows and fraction are written before.
      {"liquid-without-gravity",
       Given::ProjectStream,
       {{s::kStreamType, text("Cooling Water")},
        {s::kTotalMassFlow, num(1000, kLbH)},
        {s::kLiquidMassDensity, num(30, kPcf)},
        {s::kTotalMassDensity, num(31, kPcf)}},
       {},
       liquid_flows(1000),
       {},
       {no_liquid_density("liquid-without-gravity")}},
      // Without a total mass flow no flow and no fraction is written.
      {"liquid-without-total",
       Given::ProjectStream,
       {{s::kStreamType, text("Heat Transfer Liq")},
        {s::kViscositySim, num(2, kVis)},
        {s::kSpecificGravitySim, num(1.0)}},
       {},
       Writes{{s::kLiquidViscosity, 2, kVis}} + densities(s::kLiquidMassDensity, kWater),
       {},
       {}},
      {"gas-with-gravity",
       Given::ProjectStream,
       gas + Inputs{{s::kSpecificGravitySim, num(0.5)}, {s::kViscositySim, num(0.01, kVis)}},
       {},
       vapour_flows(800) + Writes{{s::kVaporViscosity, 0.01, kVis}} +
           densities(s::kVaporMassDensity, 0.5 * kWater),
       {},
       {}},
      {"gas-defaults",
       Given::ProjectStream,
       gas,
       {},
       vapour_flows(800) + densities(s::kVaporMassDensity, kDefaultVapourDensity),
       {},
       {}},
      // 2 ATM, 212 DEG F (373.15 DEG K), molecular weight 28 as stored.
      {"gas-state",
       Given::ProjectStream,
       {{s::kStreamType, text("Gaseous")},
        {s::kPressure, num(2, "ATM")},
        {s::kTemperature, num(212, "DEG F")},
        {s::kMolecularWeight, num(28)}},
       {},
       densities(s::kVaporMassDensity, 2 * 28 / (1.1835 * 373.15)),
       {},
       {}},
      // At absolute zero there is no estimate: the densities are kept.
      {"gas-at-absolute-zero",
       Given::ProjectStream,
       gas + Inputs{{s::kTemperature, num(-459.67, "DEG F")}, {s::kVaporMassDensity, num(3, kPcf)}},
       {},
       vapour_flows(800),
       {},
       {}},
      // An overflowing density is not written.
      {"liquid-overflowing-density",
       Given::ProjectStream,
       {{s::kStreamType, text("Liquid")}, {s::kSpecificGravitySim, num(1e308)}},
       {},
       {},
       {},
       {}},
      // Unclassified types: nothing written, the user is told.
      {"trailing-blank",
       Given::ProjectStream,
       {{s::kStreamType, text("Liquid ")}, {s::kTotalMassFlow, num(1000, kLbH)}},
       {},
       {},
       {},
       {no_phase("trailing-blank")}},
      {"no-type",
       Given::ProjectStream,
       {{s::kTotalMassFlow, num(1000, kLbH)}},
       {},
       {},
       {},
       {no_phase("no-type")}},
      // A simulator-case object: flows, fraction and densities go to the
      // project stream of its name, the viscosity stays on the object.
      {"sim-object",
       Given::SimObjectAndStream,
       liquid + Inputs{{s::kViscositySim, num(1.5, kVis)}},
       {{s::kTotalMassFlow, num(5, kLbH)}},
       {{s::kLiquidViscosity, 1.5, kVis}},
       liquid_flows(1000) + densities(s::kLiquidMassDensity, kWater),
       {}},
      {"sim-object-gas-defaults",
       Given::SimObjectAndStream,
       gas,
       {},
       {},
       vapour_flows(800) + densities(s::kVaporMassDensity, kDefaultVapourDensity),
       {}},
      // Without a project stream nothing at all is written.
      {"sim-object-alone",
       Given::SimObjectAlone,
       liquid + Inputs{{s::kViscositySim, num(1.5, kVis)}},
       {},
       {},
       {},
       {kNoStream}},
      {"sim-object-alone-gas", Given::SimObjectAlone, gas, {}, {}, {}, {kNoStream}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CqnValueObject> given;
    qnhost::ObjectRef given_ref;
    qnhost::ObjectRef stream_ref_;
    if (c.given == Given::ProjectStream) {
      given_ref = add_stream(c.name);
      put(given_ref, c.inputs);
      given = open_stream(c.name);
    } else {
      given_ref = add_sim_object(c.name);
      put(given_ref, c.inputs);
      if (c.given == Given::SimObjectAndStream) {
        stream_ref_ = add_stream(c.name);
        put(stream_ref_, c.stream_inputs);
      }
      given = open_sim_object(c.name);
    }
    qnhost::clear_messages();
    qnhost::reset_counters();
    const auto live_before = qnhost::counters().heap_blocks_live;
    st_prop_check_zyk_stream_api(given.get());
    expect_exactly(given_ref, c.inputs, c.on_given, 1e-6);
    if (c.given == Given::SimObjectAndStream)
      expect_exactly(stream_ref_, c.stream_inputs, c.on_stream, 1e-6);
    if (c.given == Given::SimObjectAlone) {
      EXPECT_FALSE(qnhost::object_exists(stream_ref(c.name)));
    }
    EXPECT_EQ(qnhost::counters().writes(), c.on_given.size() + c.on_stream.size());
    EXPECT_EQ(qnhost::printed_messages(), c.messages);
    EXPECT_EQ(qnhost::counters().heap_blocks_live, live_before) << "stream handle not released";
  }
}

// A stream's name is shown as it is, whatever directives it holds.
TEST_F(ZykTest, NamesWithDirectivesArePrintedVerbatim) {
  const std::string names[] = {"%s%n", "P-%d%x%n%%"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Inputs inputs = {{s::kStreamType, text(name == "%s%n" ? "??" : "Liquid")}};
    auto stream = stream_with(name, inputs);
    qnhost::clear_messages();
    st_prop_check_zyk_stream_api(stream.get());
    const std::vector<std::string> expected = {name == "%s%n" ? no_phase(name)
                                                              : no_liquid_density(name)};
    EXPECT_EQ(qnhost::printed_messages(), expected);
  }
}

TEST_F(ZykTest, VapourDensityRoutine) {
  constexpr double kUntouched = -7.0;
  struct Row {
    const char* name;
    double p_psi, t_f, weight;
    double expected;  // kUntouched: the result is left as it was
  };
  const Row rows[] = {
      {"defaults", 25, 77, 18, kDefaultVapourDensity},
      {"one-atm-at-32-f", 14.695948775, 32, 29, 29 / (1.1835 * 273.15)},
      {"absolute-zero", 25, -459.67, 18, kUntouched},
      {"below-absolute-zero", 25, -500, 18, kUntouched},
      // Finite inputs whose quotient overflows give no result.
      {"overflow", 1e300, 77, 1e300, kUntouched},
      {"not-a-number", std::nan(""), 77, 18, kUntouched},
  };
  for (const bool open_before : {false, true}) {
    if (open_before) units_open();
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (open_before ? " (library open)" : " (library closed)"));
      double result = kUntouched;
      st_prop_calculate_vap_density(r.p_psi, r.t_f, r.weight, &result);
      if (r.expected == kUntouched) {
        EXPECT_EQ(result, kUntouched);
      } else {
        EXPECT_TRUE(close_to(result, r.expected, 1e-6)) << result << " vs " << r.expected;
      }
      EXPECT_EQ(units_is_open() != 0, open_before) << "the library is left as it was found";
    }
    if (open_before) units_close();
  }
  st_prop_calculate_vap_density(25, 77, 18, nullptr);  // no result to write: no crash
}

}  // namespace
}  // namespace stprop_test

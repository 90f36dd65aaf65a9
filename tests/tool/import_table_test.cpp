// stprop import-table on tables as simulators export them and engineers
// write them: both layouts, the name aliases, unit spellings, the mapping
// file, the component table, energy streams, --source, and every refusal
// naming the table's line and column. A refused table writes no report.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/qnunits.h"
#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using stprop_test::run_tool;
using stprop_test::slurp;

void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The slot of the simulator-case object (or, with a class, another object)
// named name in the report.
const Json* find_slot(const Json& report, const std::string& name, const std::string& slot,
                      int class_id = 705) {
  for (const auto& file : report["files"])
    for (const auto& object : file["objects"])
      if (object["class"] == class_id && object["name"] == name && object.contains("slots") &&
          object["slots"].contains(slot))
        return &object["slots"][slot];
  return nullptr;
}

// What one slot must hold after the import: a number with units, or a text.
struct Expect {
  std::string stream;
  std::string slot;
  std::optional<double> number;
  std::string text;  // the units of a number, or the text
  int class_id = 705;
};

Expect num(std::string stream, std::string slot, double v, std::string units = {}) {
  return {std::move(stream), std::move(slot), v, std::move(units)};
}
Expect txt(std::string stream, std::string slot, std::string t) {
  return {std::move(stream), std::move(slot), std::nullopt, std::move(t)};
}

struct Case {
  const char* name;
  std::string table;
  std::string args;  // besides the table and -o; --source tamrel unless given
  int code;
  std::string message;  // in stderr (refusals) or stdout (notes)
  std::vector<Expect> expect = {};
  std::string map = {};
  std::string components = {};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ImportTable : public ::testing::TestWithParam<Case> {};

TEST_P(ImportTable, ReadsOrRefuses) {
  const Case& c = GetParam();
  stprop_test::ScratchDir scratch(std::string("import-") + c.name);
  const fs::path& dir = scratch.path();
  write(dir / "t.csv", c.table);
  std::string args = c.args.find("--source") == std::string::npos ? " --source tamrel " : " ";
  args += c.args;
  if (!c.map.empty()) {
    write(dir / "map.csv", c.map);
    args += " --map '" + (dir / "map.csv").string() + "'";
  }
  if (!c.components.empty()) {
    write(dir / "comp.csv", c.components);
    args += " --components '" + (dir / "comp.csv").string() + "'";
  }
  const fs::path out = dir / "r.json";
  const auto r = run_tool(
      "import-table '" + (dir / "t.csv").string() + "' -o '" + out.string() + "'" + args, dir);
  ASSERT_EQ(r.code, c.code) << r.out << r.err;
  const std::string& said = c.code == 0 ? r.out : r.err;
  EXPECT_NE(said.find(c.message), std::string::npos)
      << "wanted: " << c.message << "\ngot: " << said;
  if (c.code != 0) {
    EXPECT_FALSE(fs::exists(out)) << "a refused table wrote a report";
    return;
  }
  const Json report = Json::parse(slurp(out));
  for (const auto& e : c.expect) {
    const Json* v = find_slot(report, e.stream, e.slot, e.class_id);
    ASSERT_NE(v, nullptr) << e.stream << ": no slot " << e.slot << "\n" << report.dump(1);
    if (e.number) {
      ASSERT_TRUE(v->contains("number")) << e.slot << ": " << v->dump();
      EXPECT_NEAR((*v)["number"].get<double>(), *e.number,
                  1e-9 * std::max(1.0, std::abs(*e.number)))
          << e.stream << ", " << e.slot;
      EXPECT_EQ(v->value("units", std::string()), e.text) << e.stream << ", " << e.slot;
    } else {
      EXPECT_EQ(v->value("text", std::string("(not a text)")), e.text)
          << e.stream << ", " << e.slot;
    }
  }
}

const std::string kRefusedNoMap = "map it with --map FILE";

std::vector<Case> layout_cases() {
  return {
      {"slots_with_units_column",
       "slot,units,FEED,GAS\nTOTAL MASS FLOW,LB/H,10000,2000\nTEMPERATURE,DEG F,150,80\n"
       "PRIMARY FLUID COMPONENT,,Water,Methane\n",
       "",
       0,
       "2 material stream(s) read as a row per slot",
       {num("FEED", "TOTAL MASS FLOW", 10000, "LB/H"),
        num("GAS", "TEMPERATURE", 80, "DEG F"),
        txt("GAS", "PRIMARY FLUID COMPONENT", "Methane"),
        {"GAS", "PRIMARY FLUID COMPONENT", std::nullopt, "Methane", 3005}}},
      {"streams_units_in_header",
       "Stream,Mass Flow (kg/h),Temperature [C],Pressure (bar)\n101,1200.5,40,3\n102,300,25,1\n",
       "",
       0,
       "2 material stream(s) read as a row per stream",
       {num("101", "TOTAL MASS FLOW", 1200.5, "KG/H"), num("102", "PRESSURE", 1, "BAR")}},
      {"streams_units_row",
       "Name,Temperature,Pressure,Mass Flow\nUnits,C,kPa,t/h\nS1,120,350,12\n",
       "",
       0,
       "row per stream",
       {num("S1", "TEMPERATURE", 120, "DEG C"), num("S1", "PRESSURE", 350, "KPA"),
        num("S1", "TOTAL MASS FLOW", 12, "T/H")}},
      {"layout_named_outright", "Stream,Temperature (C)\nA,25\n", "--layout slots", 2,
       "line 2, column 1: \"A\" names no slot"},
      {"streams_without_a_name_column", "Temperature (C),Pressure (bar)\n25,3\n", "", 2,
       "line 1, column 1: \"Temperature (C)\" names a quantity, but the first column"},
      {"fits_neither_layout", "a,b,c\nd,1,2\n", "", 2, "line 1: the table fits neither layout"},
      {"row_longer_than_header", "slot,units,A\nTEMPERATURE,C,1,2\n", "", 2,
       "line 2, column 4: the row has more cells"},
      {"stream_twice", "Stream,Temperature (C)\nA,25\nA,30\n", "", 2,
       "line 3, column 1: the stream \"A\" appears twice (also line 2)"},
      {"slot_twice_under_two_names", "Stream,Temperature (C),Temp (F)\nA,25,70\n", "", 2,
       "line 1, column 3: \"Temp (F)\" fills the slot \"TEMPERATURE\""},
      {"missing_units_column", "slot,A,B\nTOTAL MASS FLOW,100,200\n", "", 2,
       "line 2, column 2: TOTAL MASS FLOW: no units: a mass flow needs units (KG/H, LB/H, T/H, "
       "KG/S); the table has no units column"},
      {"units_in_the_cells",
       "slot,A\nTotal mass flow,7000 LB/H\nLiquid viscosity,0.55 CPOISE (kept)\n",
       "",
       0,
       "row per slot",
       {num("A", "TOTAL MASS FLOW", 7000, "LB/H"), num("A", "LIQUID VISCOSITY", 0.55, "CPOISE")}},
      {"units_in_cell_and_column_agree",
       "slot,units,A\nTOTAL MASS FLOW,lb/hr,7000 LB/H\n",
       "",
       0,
       "row per slot",
       {num("A", "TOTAL MASS FLOW", 7000, "LB/H")}},
      {"units_in_cell_and_column_differ", "slot,units,A\nTOTAL MASS FLOW,kg/h,7000 LB/H\n", "", 2,
       "line 2, column 3: TOTAL MASS FLOW: the units are given twice and differ"},
      {"component_summary_rows_left_out",
       "slot,units,A\nTOTAL MASS FLOW,LB/H,10\nComponent 1,,WATER 6000 LB/H\n", "", 0,
       "line 3, column 1: \"Component 1\" and the other component rows left out"},
  };
}

std::vector<Case> alias_cases() {
  return {
      {"engineers_names",
       "Stream,MASS-FLOWRATE (kg/h),Temp (C),Press (bara),Mass Vapour Fraction,Molecular Weight,"
       "Mass Density (kg/m3),Actual Volume Flow (m3/h),Liquid Volume Flow (m3/h),Vapour Volume "
       "Flow (m3/h),Liquid Viscosity (cP),Vapour Thermal Conductivity (W/m.K),Liquid Heat "
       "Capacity (Cp) (kJ/kg.K),Surface Tension (dyn/cm)\n"
       "F1,5000,60,2,0.2,40,25,200,4,196,0.4,0.03,2.2,21\n",
       "",
       0,
       "row per stream",
       {num("F1", "TOTAL MASS FLOW", 5000, "KG/H"), num("F1", "TEMPERATURE", 60, "DEG C"),
        num("F1", "PRESSURE", 2, "BAR"), num("F1", "VAPOR FRACTION", 0.2),
        num("F1", "MOLECULAR WEIGHT", 40, "KG/KMOL"), num("F1", "TOTAL MASS DENSITY", 25, "KG/M3"),
        num("F1", "TOTAL VOLUMETRIC FLOW", 200, "M3/H"),
        num("F1", "LIQUID VOLUMETRIC FLOW", 4, "M3/H"),
        num("F1", "VAPOR VOLUMETRIC FLOW", 196, "M3/H"), num("F1", "LIQUID VISCOSITY", 0.4, "CP"),
        num("F1", "VAPOR CONDUCTIVITY", 0.03, "W/M/K"),
        num("F1", "LIQUID SPECIFIC HEAT CAPACITY", 2.2, "KJ/KG/K"),
        num("F1", "SURFACE TENSION", 21, "DYNE/CM")}},
      {"per_kind_morkin",
       "Stream,Liquid Density (kg/m3),Vapour Density (kg/m3)\nM,800,3\n",
       "--source morkin",
       0,
       "simulator morkin (source type \"Halbrook\")",
       {num("M", "LIQUID MASS DENSITY (SIM)", 800, "KG/M3"),
        num("M", "VAPOR MASS DENSITY (SIM)", 3, "KG/M3")}},
      {"per_kind_vokel_light_liquid",
       "Stream,Liquid Mass Flow (kg/h),Surface Tension (N/m)\nV,900,0.02\n",
       "--source vokel",
       0,
       "simulator vokel",
       {num("V", "Light liquid mass flow", 900, "KG/H"),
        num("V", "LIGHT LIQUID SURFACE TENSION (sim)", 0.02, "N/M")}},
      {"per_kind_zyk_viscosity",
       "Stream,Stream Type,Viscosity (cP),Specific Gravity\nZ,Liquid,0.8,0.95\n",
       "--source zyk",
       0,
       "simulator zyk",
       {num("Z", "Viscosity (SIM)", 0.8, "CP"), num("Z", "Specific Gravity (SIM)", 0.95),
        txt("Z", "Stream Type", "Liquid")}},
      {"phase_of_one_phase_stream",
       "Stream,Viscosity (cP),Heat Capacity (kJ/kg/K),Mass Vapour Fraction\nG,0.011,2.2,1\n",
       "",
       0,
       "row per stream",
       {num("G", "VAPOR VISCOSITY", 0.011, "CP"),
        num("G", "VAPOR SPECIFIC HEAT CAPACITY", 2.2, "KJ/KG/K")}},
      {"phase_of_two_phase_stream_refused",
       "Stream,Viscosity (cP),Mass Vapour Fraction\nG,0.5,0.4\n", "", 2,
       "line 2, column 2: stream \"G\": the stream has two phases (vapour fraction 0.4)"},
      {"ambiguous_vapour_fraction", "Stream,Vapour Fraction\nA,0.5\n", "", 2,
       "line 1, column 2: \"Vapour Fraction\" is ambiguous: mass or molar?"},
      {"molar_vapour_fraction_converted",
       "Stream,Molar Vapour Fraction,Vapour Molecular Weight,Liquid Molecular "
       "Weight\nA,0.5,16,100\n",
       "",
       0,
       "VAPOR FRACTION 0.1379310345 (mass) derived from the molar vapour fraction 0.5",
       {num("A", "VAPOR FRACTION", 8.0 / 58.0)}},
      {"molar_vapour_fraction_without_weights", "Stream,Vapour Fraction (molar)\nA,0.5\n", "", 2,
       "line 2, column 2: stream \"A\": a molar vapour fraction becomes the mass fraction"},
      {"unknown_name", "Stream,Temperature (C),Enthalpy (kJ/kg)\nA,25,100\n", "", 2,
       "line 1, column 3: \"Enthalpy (kJ/kg)\" names no slot of a tamrel stream"},
      {"mapping_file_adds_and_leaves_out",
       "Stream,Flow KG (kg/h),From Unit,Vapour Fraction\nA,100,E-101,0.25\n",
       "",
       0,
       "row per stream",
       {num("A", "TOTAL MASS FLOW", 100, "KG/H"), num("A", "VAPOR FRACTION", 0.25)},
       "column,slot\nFlow KG (kg/h),TOTAL MASS FLOW\nFrom Unit,-\nVapour Fraction,VAPOR "
       "FRACTION\n"},
      {"mapping_file_bad_slot",
       "Stream,Flow KG (kg/h)\nA,100\n",
       "",
       2,
       "map.csv: line 2, column 2: \"TOTAL MAS FLOW\" is not a slot the module reads; close: "
       "\"TOTAL MASS FLOW\"",
       {},
       "Flow KG,TOTAL MASS FLOW\nFlow KG (kg/h),TOTAL MAS FLOW\n"},
  };
}

// One column per rule of the unit spellings, each into the slot's units.
struct UnitCase {
  const char* column;
  const char* value;
  const char* slot;
  double number;
  const char* units;
};

std::vector<Case> unit_cases() {
  const UnitCase ok[] = {
      {"Temperature (°C)", "25", "TEMPERATURE", 25, "DEG C"},
      {"Temperature (degC)", "25", "TEMPERATURE", 25, "DEG C"},
      {"Temperature (C)", "25", "TEMPERATURE", 25, "DEG C"},
      {"Temperature (deg F)", "77", "TEMPERATURE", 77, "DEG F"},
      {"Mass Density (kg/m^3)", "998", "TOTAL MASS DENSITY", 998, "KG/M3"},
      {"Actual Volume Flow (m³/s)", "0.5", "TOTAL VOLUMETRIC FLOW", 0.5, "M3/S"},
      {"Liquid Viscosity (Pa.s)", "0.001", "LIQUID VISCOSITY", 0.001, "PA-S"},
      {"Liquid Viscosity (Pa s)", "0.001", "LIQUID VISCOSITY", 0.001, "PA-S"},
      {"Liquid Viscosity (mPa·s)", "1.1", "LIQUID VISCOSITY", 1.1, "MPA-S"},
      {"Liquid Thermal Conductivity (W/(m K))", "0.6", "LIQUID CONDUCTIVITY", 0.6, "W/M/K"},
      {"Liquid Heat Capacity (kJ/kg.K)", "4.18", "LIQUID SPECIFIC HEAT CAPACITY", 4.18, "KJ/KG/K"},
      {"Pressure (bar(a))", "3", "PRESSURE", 3, "BAR"},
      {"Pressure (barg)", "2", "PRESSURE", 3.01325, "BAR"},
      {"Pressure (psig)", "10", "PRESSURE", 24.69594877551, "PSI"},
      {"Mass Flow (lb/hr)", "10", "TOTAL MASS FLOW", 10, "LB/HR"},
      {"Mass Vapour Fraction (%)", "30", "VAPOR FRACTION", 0.3, ""},
      {"Duty (MW)", "2.5", "DUTY (SIM)", 2500, "KW"},
  };
  std::vector<Case> cases;
  for (const auto& u : ok) {
    Case c{"unit",
           std::string("Stream,") + u.column + "\nA," + u.value + "\n",
           "",
           0,
           "row per stream",
           {num("A", u.slot, u.number, u.units)}};
    cases.push_back(c);
  }
  const std::pair<const char*, const char*> refused[] = {
      {"Temperature (FURLONG/FORTNIGHT)",
       "line 1, column 2: \"Temperature (FURLONG/FORTNIGHT)\" (TEMPERATURE): the units library "
       "does not know \"FURLONG/FORTNIGHT\"; a temperature takes DEG C, DEG F, K, DEG R"},
      {"Temperature (kg/h)",
       "line 1, column 2: \"Temperature (kg/h)\" (TEMPERATURE): \"kg/h\" is a mass flow unit, not "
       "a "
       "temperature unit"},
      {"Mass Vapour Fraction (mol frac)", "\"mol frac\" is a molar basis"},
      {"Temperature (barg)", "\"barg\" is a pressure unit, not a temperature unit"},
  };
  for (const auto& [column, message] : refused)
    cases.push_back({"unit_refused", std::string("Stream,") + column + "\nA,1\n", "", 2, message});
  return cases;
}

std::vector<Case> cell_cases() {
  return {
      {"overflow", "slot,units,A\nTEMPERATURE,DEG C,1e400\n", "", 2,
       "line 2, column 3: TEMPERATURE: \"1e400\" is outside the range of numbers"},
      {"hexadecimal", "slot,units,A\nTEMPERATURE,DEG C,0x10\n", "", 2,
       "line 2, column 3: TEMPERATURE: \"0x10\" is written in hexadecimal"},
      {"decimal_comma", "slot,units,A\nTEMPERATURE,DEG C,\"12,5\"\n", "", 2,
       "line 2, column 3: TEMPERATURE: \"12,5\" is not a number"},
      {"text_lines_counted", "slot,units,A\n\n\nTEMPERATURE,DEG C,abc\n", "", 2,
       "line 4, column 3: TEMPERATURE: \"abc\" is not a number"},
      {"embedded_newline_counted", "slot,units,\"A\nB\"\nTEMPERATURE,DEG C,abc\n", "", 2,
       "line 3, column 3"},
      {"negative_flow", "Stream,Mass Flow (kg/h)\nA,-5\n", "", 2,
       "line 2, column 2: \"Mass Flow (kg/h)\" (TOTAL MASS FLOW): -5 KG/H: a mass flow is not "
       "negative"},
      {"fraction_above_one", "Stream,Mass Vapour Fraction\nA,1.5\n", "", 2,
       "a fraction lies between 0 and 1"},
      {"below_absolute_zero", "Stream,Temperature (C)\nA,-300\n", "", 2,
       "the temperature is below absolute zero"},
      {"nul_in_stream_name", std::string("Stream,Temperature (C)\nA\0B,25\n", 28), "", 2,
       "line 2, column 1: the stream name holds a NUL byte"},
      {"nul_in_units", std::string("slot,units,A\nTOTAL MASS FLOW,LB/H\0,10\n", 38), "", 2,
       "line 2, column 2: the units hold a NUL byte"},
      {"blank_marks_no_value",
       "Stream,Temperature (C),Pressure (bar)\nA,n/a,2\n",
       "",
       0,
       "row per stream",
       {num("A", "PRESSURE", 2, "BAR")}},
  };
}

std::vector<Case> energy_and_source_cases() {
  return {
      {"tamrel_duty_only_is_heat",
       "Stream,Temperature (C),Duty (kW)\nF,25,\nQ1,,250\n",
       "",
       0,
       "1 material stream(s), 1 energy stream(s)",
       {txt("Q1", "CLASS (SIM)", "HEAT"), num("Q1", "DUTY (SIM)", 250, "KW")}},
      {"tamrel_kind_column_work",
       "Stream,Kind,Duty (kW)\nW1,work,75\n",
       "",
       0,
       "1 energy stream(s)",
       {txt("W1", "CLASS (SIM)", "WORK")}},
      {"vokel_energy_stream",
       "Stream,Duty (MMBtu/h)\nQ2,1.5\n",
       "--source vokel",
       0,
       "1 energy stream(s)",
       {num("Q2", "DUTY (SIM)", 1.5, "MMBTU/H")}},
      {"vokel_energy_with_temperature", "Stream,Kind,Duty (kW),Temperature (C)\nQ,energy,5,40\n",
       "--source vokel", 2,
       "line 2, column 4: stream \"Q\" is an energy stream, but a vokel energy stream has no "
       "temperature"},
      {"quesna_energy_refused", "Stream,Duty (kW)\nQ,5\n", "--source quesna", 2,
       "the quesna kind has no heat stream check"},
      {"bad_kind", "Stream,Kind,Temperature (C)\nA,liquid,25\n", "", 2,
       "line 2, column 2: \"liquid\" is no stream kind"},
      {"source_kind_name",
       "Stream,Temperature (C)\nA,25\n",
       "--source dalvor",
       0,
       "simulator dalvor (source type \"Brintel\")",
       {{"QUARNEL sizer options", "source type", std::nullopt, "Brintel", 100}}},
      {"source_identification_text",
       "Stream,Temperature (C)\nA,25\n",
       "--source 'Tamrel Plus'",
       0,
       "source type \"Tamrel Plus\"",
       {{"QUARNEL sizer options", "source type", std::nullopt, "Tamrel Plus", 100}}},
      {"source_unknown", "Stream,Temperature (C)\nA,25\n", "--source SomeSim", 2,
       "--source SomeSim: not a simulator the module identifies"},
      {"source_not_completed", "Stream,Temperature (C)\nA,25\n", "--source 'Orlent Simulation'", 2,
       "completes none of its streams"},
  };
}

const std::string kTwoStreams =
    "Stream,Mass Flow (kg/h),Temperature (C),Mass Vapour Fraction\nF,1000,30,0\nG,200,30,1\n";

std::vector<Case> component_cases() {
  return {
      {"mass_flows",
       kTwoStreams,
       "",
       0,
       "PRIMARY FLUID COMPONENT \"Water\" derived",
       {txt("F", "COMPONENT FLOW RATES", "F - COMPONENT FLOWS"),
        txt("F", "COMPONENT FLOW UNITS", "KG/H"),
        txt("F", "PRIMARY FLUID COMPONENT", "Water"),
        {"F - COMPONENT FLOWS", "Water", 800.0, "", 100},
        {"F - COMPONENT FLOWS", "Methanol", 200.0, "", 100}},
       {},
       "stream,component,flow,units\nF,Water,800,kg/h\nF,Methanol,0.2,t/h\n"},
      {"mass_fractions_with_total",
       kTwoStreams,
       "",
       0,
       "row per stream",
       {{"G - COMPONENT FLOWS", "Methane", 180.0, "", 100},
        {"G - COMPONENT FLOWS", "Ethane", 20.0, "", 100}},
       {},
       "Stream,Component,Fraction,Units\nG,Methane,90,wt%\nG,Ethane,10,wt%\n"},
      {"mole_fractions_with_weights",
       kTwoStreams,
       "",
       0,
       "row per stream",
       // 0.5 x 16 and 0.5 x 30 by mass: 8/23 and 15/23 of 200 kg/h
       {{"G - COMPONENT FLOWS", "Methane", 200.0 * 8 / 23, "", 100},
        {"G - COMPONENT FLOWS", "Ethane", 200.0 * 15 / 23, "", 100}},
       {},
       "stream,component,flow,units,molecular weight\nG,Methane,0.5,mole fraction,16\n"
       "G,Ethane,0.5,mole fraction,30\n"},
      {"phases_summed",
       kTwoStreams,
       "",
       0,
       "component amounts given per phase are summed",
       {{"F - COMPONENT FLOWS", "Water", 1000.0, "", 100}},
       {},
       "stream,component,flow,units,phase\nF,Water,600,kg/h,liquid\nF,Water,400,kg/h,vapour\n"},
      {"molar_without_weights",
       kTwoStreams,
       "",
       2,
       "comp.csv: line 2, column 2: stream \"F\": molar amounts become the mass flows",
       {},
       {},
       "stream,component,flow,units\nF,Water,10,kmol/h\n"},
      {"fraction_without_basis",
       kTwoStreams,
       "",
       2,
       "comp.csv: line 2, column 4: \"fraction\" does not say the basis: mass or mole?",
       {},
       {},
       "stream,component,flow,units\nF,Water,1,fraction\n"},
      {"unknown_stream",
       kTwoStreams,
       "",
       2,
       "comp.csv: line 2, column 1: \"X\" is no stream of the table",
       {},
       {},
       "stream,component,flow,units\nX,Water,1,kg/h\n"},
      {"mixed_bases",
       kTwoStreams,
       "",
       2,
       "comp.csv: line 3, column 4: stream \"F\" mixes bases",
       {},
       {},
       "stream,component,flow,units\nF,Water,800,kg/h\nF,Methanol,0.2,mass fraction\n"},
      {"more_than_the_total",
       kTwoStreams,
       "",
       2,
       "the component flows sum to 1500 KG/H, more than the stream's total mass flow 1000 KG/H",
       {},
       {},
       "stream,component,flow,units\nF,Water,1500,kg/h\n"},
      {"unknown_component_reported",
       kTwoStreams,
       "",
       0,
       "comp.csv: line 2, column 2: component \"Unobtainium\" is not in the property library",
       {},
       {},
       "stream,component,flow,units\nF,Unobtainium,1000,kg/h\n"},
  };
}

std::vector<Case> all_cases() {
  std::vector<Case> all;
  for (auto part : {layout_cases(), alias_cases(), unit_cases(), cell_cases(),
                    energy_and_source_cases(), component_cases()})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(Tables, ImportTable, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

// The vokel component form is two lists on the simulator-case object.
TEST(ImportTableComponents, VokelGetsNameAndMassFractionLists) {
  stprop_test::ScratchDir scratch("import-vokel-lists");
  const fs::path& dir = scratch.path();
  write(dir / "t.csv", kTwoStreams);
  write(dir / "c.csv", "stream,component,flow,units\nF,Water,750,kg/h\nF,Methanol,250,kg/h\n");
  const auto r =
      run_tool("import-table '" + (dir / "t.csv").string() + "' --source vokel -o '" +
                   (dir / "r.json").string() + "' --components '" + (dir / "c.csv").string() + "'",
               dir);
  ASSERT_EQ(r.code, 0) << r.err;
  const Json report = Json::parse(slurp(dir / "r.json"));
  const Json* names = find_slot(report, "F", "COMPONENT NAME");
  const Json* fractions = find_slot(report, "F", "COMPONENT MASS FRAC.");
  ASSERT_TRUE(names && fractions);
  EXPECT_EQ((*names)["list"], Json::parse(R"(["Water","Methanol"])"));
  EXPECT_EQ((*fractions)["list"], Json::parse(R"(["0.75","0.25"])"));
}

// A completed report's results CSV, in either layout, imports again to the
// slots the report holds: every imported slot has the report's value (on
// the simulator-case object, or the estimate on the project stream).
class ImportRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(ImportRoundTrip, CompletedReportsCsvImportsToTheSameSlots) {
  const std::string layout = GetParam();
  stprop_test::ScratchDir scratch("import-round-trip-" + layout);
  const fs::path& dir = scratch.path();
  const fs::path example = fs::path(STPROP_SOURCE_DIR) / "examples" / "tamrel.json";
  auto done =
      run_tool("complete '" + example.string() + "' -q -o '" + (dir / "done.json").string() +
                   "' --csv '" + (dir / "t.csv").string() + "' --csv-layout " + layout,
               dir);
  ASSERT_EQ(done.code, 0) << done.err;
  // The tool's own CSV names its vapour fraction for what it is, the mass
  // fraction, so it reads back without a mapping file.
  auto back = run_tool("import-table '" + (dir / "t.csv").string() + "' --source tamrel -o '" +
                           (dir / "back.json").string() + "'",
                       dir);
  ASSERT_EQ(back.code, 0) << back.err;
  const Json completed = Json::parse(slurp(dir / "done.json"));
  const Json imported = Json::parse(slurp(dir / "back.json"));
  std::size_t compared = 0;
  for (const auto& file : imported["files"])
    for (const auto& object : file["objects"]) {
      if (object["class"] != 705) continue;
      const std::string name = object["name"];
      for (const char* required : {"TEMPERATURE", "PRESSURE", "VAPOR FRACTION", "TOTAL MASS FLOW"})
        EXPECT_TRUE(object["slots"].contains(required)) << name << ": no " << required;
      for (const auto& [slot, value] : object["slots"].items()) {
        const Json* original = find_slot(completed, name, slot);
        if (!original) original = find_slot(completed, name, slot, 3005);
        ASSERT_NE(original, nullptr) << name << ", " << slot << ": not in the completed report";
        ASSERT_TRUE(value.contains("number")) << name << ", " << slot;
        double in = value["number"], out = 0.0;
        const std::string from = value.value("units", ""), to = original->value("units", "");
        if (from.empty() || from == to)
          out = in;
        else
          ASSERT_NE(units_adjust(from.c_str(), to.c_str(), &in, &out, nullptr, "", "b"), 0)
              << from << " -> " << to;
        const double expected = (*original)["number"];
        EXPECT_NEAR(out, expected, 1e-6 * std::max(1.0, std::abs(expected)))
            << name << ", " << slot;
        ++compared;
      }
    }
  EXPECT_GE(compared, 40u);  // four streams, a dozen or more slots each
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImportRoundTrip, ::testing::Values("tidy", "wide"));

}  // namespace

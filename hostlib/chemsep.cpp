// Reading the ChemSep pure component file.
#include "hostlib/chemsep.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>

#include "hostlib/property_names.h"

namespace qnhost::prop {

namespace {

constexpr const char* kDatabase = "ChemSep";

struct Element {
  const char* name;
  Property property;
  const char* units;  // as the file writes them
};
constexpr std::array<Element, kPropertyCount> kElements = {{
    {"LiquidHeatCapacityCp", Property::LiquidCp, "J/kmol/K"},
    {"IdealGasHeatCapacityCp", Property::IdealGasCp, "J/kmol/K"},
    {"LiquidViscosity", Property::LiquidViscosity, "Pa.s"},
    {"VaporViscosity", Property::GasViscosity, "Pa.s"},
    {"LiquidThermalConductivity", Property::LiquidConductivity, "W/m/K"},
    {"VaporThermalConductivity", Property::GasConductivity, "W/m/K"},
    {"SurfaceTension", Property::SurfaceTension, "N/m"},
}};

struct Form {
  int eqno;
  Equation equation;
};
constexpr std::array<Form, 11> kForms = {{
    {1, Equation::Chemsep1},
    {2, Equation::Chemsep2},
    {3, Equation::Chemsep3},
    {4, Equation::Chemsep4},
    {10, Equation::Chemsep10},
    {16, Equation::Chemsep16},
    {100, Equation::Dippr100},
    {101, Equation::Dippr101},
    {102, Equation::Dippr102},
    {106, Equation::Dippr106},
    {107, Equation::Dippr107},
}};

// A number attribute written in full ("1.5E-05"); empty otherwise.
bool number(const pugi::xml_attribute& a, double& out) {
  if (!a) return false;
  const char* text = a.value();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  out = v;
  return true;
}

double constant(const pugi::xml_node& compound, const char* element) {
  double v = 0.0;
  return number(compound.child(element).attribute("value"), v) ? v : 0.0;
}

// The row of one property element, or why it was left out.
std::string row_of(const pugi::xml_node& node, const Element& e, double tc_k, Correlation& c) {
  if (std::string_view(node.attribute("units").value()) != e.units)
    return std::string("units \"") + node.attribute("units").value() + "\", not \"" + e.units +
           "\"";
  double eqno = 0.0;
  if (!number(node.child("eqno").attribute("value"), eqno)) return "no equation number";
  const Form* form = nullptr;
  for (const Form& f : kForms)
    if (f.eqno == eqno) form = &f;
  if (!form)
    return "equation " + std::string(node.child("eqno").attribute("value").value()) +
           " is not one the library evaluates";
  c.equation = form->equation;
  const char* letters[] = {"A", "B", "C", "D", "E"};
  for (std::size_t i = 0; i < 5; ++i) {
    const pugi::xml_node coefficient = node.child(letters[i]);
    if (!coefficient) continue;  // not given: 0
    if (!number(coefficient.attribute("value"), c.c[i]))
      return std::string("coefficient ") + letters[i] + " is no number";
  }
  if (!number(node.child("Tmin").attribute("value"), c.tmin_k) ||
      !number(node.child("Tmax").attribute("value"), c.tmax_k) || !(c.tmin_k >= 0.0) ||
      !(c.tmin_k < c.tmax_k))
    return "no range 0 <= Tmin < Tmax";
  if (form->equation == Equation::Dippr106) {
    // Tr = T / Tc with the compound's critical temperature.
    if (!(tc_k > 0.0) || !(c.tmin_k < tc_k)) return "equation 106 without a critical temperature";
    c.eq_tc_k = tc_k;
    c.tmax_k = std::min(c.tmax_k, tc_k);  // undefined above it
  }
  c.present = true;
  c.database = kDatabase;
  c.source = std::string("ChemSep v7.30 pure component data, ") + e.name + ", equation " +
             node.child("eqno").attribute("value").value();
  return "";
}

}  // namespace

std::variant<ChemsepData, LoadError> parse_chemsep(const std::string& text,
                                                   const std::string& source) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed)
    return LoadError{source + ": byte " + std::to_string(parsed.offset), parsed.description()};
  const pugi::xml_node root = doc.child("compounds");
  if (!root) return LoadError{source, "no <compounds> element"};

  ChemsepData out;
  std::size_t index = 0;
  for (const pugi::xml_node compound : root.children("compound")) {
    ++index;
    Component c;
    c.name = compound.child("CompoundID").attribute("value").value();
    c.cas = compound.child("CAS").attribute("value").value();
    const std::string where = source + ": compound " + std::to_string(index);
    if (c.name.empty() || c.name.size() > 127)
      return LoadError{where, "no name of 1 to 127 characters"};
    c.mw = constant(compound, "MolecularWeight");
    if (c.cas.empty() || !(c.mw > 0.0))
      return LoadError{where + " \"" + c.name + "\"", "no CAS number or molecular weight"};
    c.formula = hill_formula(compound.child("StructureFormula").attribute("value").value());
    c.tc_k = constant(compound, "CriticalTemperature");
    c.pc_pa = constant(compound, "CriticalPressure");
    c.tb_k = constant(compound, "NormalBoilingPointTemperature");
    c.acentric = constant(compound, "AcentricityFactor");
    c.dipole_cm = constant(compound, "DipoleMoment");
    for (const Element& e : kElements) {
      const pugi::xml_node node = compound.child(e.name);
      if (!node) continue;
      Correlation& row = c.correlations[static_cast<std::size_t>(e.property)];
      if (std::string why = row_of(node, e, c.tc_k, row); !why.empty()) {
        row = Correlation{};
        out.skipped.push_back({c.name, e.name, why});
      }
    }
    out.compounds.push_back(std::move(c));
  }
  if (out.compounds.empty()) return LoadError{source, "no <compound> in <compounds>"};
  return out;
}

std::variant<ChemsepData, LoadError> read_chemsep(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return LoadError{path, "cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_chemsep(text.str(), path);
}

}  // namespace qnhost::prop

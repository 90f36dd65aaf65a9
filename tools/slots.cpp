#include "tools/slots.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>

namespace stprop_tool {
namespace {

constexpr const char* kMassFlow = "LB/H";
constexpr const char* kVolumetricFlow = "CFH";
constexpr const char* kDensity = "PCF";
constexpr const char* kHeatCapacity = "BTU/LB/DEG F";
constexpr const char* kMolarHeatCapacity = "BTU/LBMOL/DEG F";
constexpr const char* kViscosity = "CPOISE";
constexpr const char* kConductivity = "BTU/H/FT/DEG F";
constexpr const char* kSurfaceTension = "DYNES/CM";

SlotSpec number(const char* name, const char* quantity, const char* units) {
  return {name, SlotKind::Number, quantity, units};
}
SlotSpec text(const char* name) { return {name, SlotKind::Text, "", ""}; }
SlotSpec list(const char* name) { return {name, SlotKind::List, "", ""}; }
SlotSpec any(const char* name) { return {name, SlotKind::Any, "", ""}; }

const std::vector<SlotSpec> kSlots = {
    // flows
    number("TOTAL MASS FLOW", "mass flow", kMassFlow),
    number("LIQUID MASS FLOW", "mass flow", kMassFlow),
    number("VAPOR MASS FLOW", "mass flow", kMassFlow),
    number("SOLID MASS FLOW", "mass flow", kMassFlow),
    number("SOLID MASS FLOW (SIM)", "mass flow", kMassFlow),
    number("Light liquid mass flow", "mass flow", kMassFlow),
    number("Heavy liquid mass flow", "mass flow", kMassFlow),
    number("CONVENTIONAL SOLID MASS FLOW", "mass flow", kMassFlow),
    number("NON CONVENTIONAL SOLID MASS FLOW", "mass flow", kMassFlow),
    number("TOTAL VOLUMETRIC FLOW", "volumetric flow", kVolumetricFlow),
    number("LIQUID VOLUMETRIC FLOW", "volumetric flow", kVolumetricFlow),
    number("VAPOR VOLUMETRIC FLOW", "volumetric flow", kVolumetricFlow),
    number("SOLID VOLUMETRIC FLOW", "volumetric flow", kVolumetricFlow),
    number("Light liquid volumetric flow", "volumetric flow", kVolumetricFlow),
    number("Heavy liquid volumetric flow", "volumetric flow", kVolumetricFlow),
    number("SUSPENDED SOLID TO LIQUOR RATIO", "ratio", ""),
    number("DUTY (SIM)", "duty", "BTU/H"),
    number("DUTY", "duty", "BTU/H"),
    // densities
    number("TOTAL MASS DENSITY", "density", kDensity),
    number("LIQUID MASS DENSITY", "density", kDensity),
    number("VAPOR MASS DENSITY", "density", kDensity),
    number("SOLID MASS DENSITY", "density", kDensity),
    number("LIQUID MASS DENSITY (SIM)", "density", kDensity),
    number("VAPOR MASS DENSITY (SIM)", "density", kDensity),
    number("SOLID MASS DENSITY (SIM)", "density", kDensity),
    number("LIGHT LIQUID MASS DENSITY (SIM)", "density", kDensity),
    number("HEAVY LIQUID MASS DENSITY (SIM)", "density", kDensity),
    number("Light Liquid mass density", "density", kDensity),
    number("Heavy liquid mass density", "density", kDensity),
    number("CONVENTIONAL SOLID MASS DENSITY", "density", kDensity),
    number("NON CONVENTIONAL SOLID MASS DENSITY", "density", kDensity),
    number("Specific Gravity (SIM)", "specific gravity", ""),
    // properties
    number("LIQUID SPECIFIC HEAT CAPACITY", "heat capacity", kHeatCapacity),
    number("LIQUID SPECIFIC HEAT CAPACITY (sim)", "heat capacity", kHeatCapacity),
    number("VAPOR SPECIFIC HEAT CAPACITY", "heat capacity", kHeatCapacity),
    number("VAPOR SPECIFIC HEAT CAPACITY (sim)", "heat capacity", kHeatCapacity),
    number("LIGHT LIQUID SPECIFIC HEAT CAPACITY (sim)", "heat capacity", kHeatCapacity),
    number("HEAVY LIQUID SPECIFIC HEAT CAPACITY (sim)", "heat capacity", kHeatCapacity),
    number("LIQUID MOLAR SPECIFIC HEAT CAPACITY (SIM)", "molar heat capacity", kMolarHeatCapacity),
    number("VAPOR MOLAR SPECIFIC HEAT CAPACITY (SIM)", "molar heat capacity", kMolarHeatCapacity),
    number("LIQUID VISCOSITY", "viscosity", kViscosity),
    number("LIQUID VISCOSITY (sim)", "viscosity", kViscosity),
    number("VAPOR VISCOSITY", "viscosity", kViscosity),
    number("VAPOR VISCOSITY (sim)", "viscosity", kViscosity),
    number("LIGHT LIQUID VISCOSITY (sim)", "viscosity", kViscosity),
    number("HEAVY LIQUID VISCOSITY (sim)", "viscosity", kViscosity),
    number("Viscosity (SIM)", "viscosity", kViscosity),
    number("LIQUID CONDUCTIVITY", "thermal conductivity", kConductivity),
    number("LIQUID CONDUCTIVITY (sim)", "thermal conductivity", kConductivity),
    number("VAPOR CONDUCTIVITY", "thermal conductivity", kConductivity),
    number("VAPOR CONDUCTIVITY (sim)", "thermal conductivity", kConductivity),
    number("LIGHT LIQUID CONDUCTIVITY (sim)", "thermal conductivity", kConductivity),
    number("HEAVY LIQUID CONDUCTIVITY (sim)", "thermal conductivity", kConductivity),
    number("SURFACE TENSION", "surface tension", kSurfaceTension),
    number("SURFACE TENSION (sim)", "surface tension", kSurfaceTension),
    number("LIGHT LIQUID SURFACE TENSION (sim)", "surface tension", kSurfaceTension),
    number("HEAVY LIQUID SURFACE TENSION (sim)", "surface tension", kSurfaceTension),
    // state
    number("TEMPERATURE", "temperature", "DEG F"),
    number("PRESSURE", "pressure", "PSIA"),
    number("VAPOR FRACTION", "fraction", ""),
    number("SOLID FRACTION", "fraction", ""),
    number("MOLECULAR WEIGHT", "molecular weight", ""),
    // identification, components and composition
    text("Stream Type"),
    any("CLASS (SIM)"),
    any("UTILITY ID"),
    text("BASE STREAM"),
    any("Type"),
    any("NAME"),
    text("PRIMARY FLUID COMPONENT"),
    text("LIQUID PHASE FLUID COMPONENT"),
    text("VAPOR PHASE FLUID COMPONENT"),
    list("COMPONENT NAME"),
    list("COMPONENT MASS FRAC."),
    text("COMPONENT FLOW RATES"),
    text("COMPONENT FLOW UNITS"),
    text("Component 1"),
    text("Component 2"),
    text("Component 3"),
    text("Component 4"),
    any("Component 1 Flow"),
    any("Component 2 Flow"),
    any("Component 3 Flow"),
    any("Component 4 Flow"),
    text("composition object"),
    list("__COMP_LOC_DATA__"),
    list("__COMP_LOC_NAME_DATA__"),
};

// Without a temperature every property the library would estimate falls
// back to a fixed default.
const Requirement kTemperature{{"TEMPERATURE"}, "its properties will be fixed fallbacks"};

const std::vector<KindSlots> kKinds = {
    {"tamrel",
     {{{"TOTAL MASS FLOW"}, "its phase mass flows and densities will be 0"},
      {{"VAPOR FRACTION"}, "it will be taken as having no vapour"},
      kTemperature},
     {"SOLID FRACTION", "LIQUID VOLUMETRIC FLOW", "VAPOR VOLUMETRIC FLOW", "TOTAL VOLUMETRIC FLOW",
      "TOTAL MASS DENSITY", "CONVENTIONAL SOLID MASS FLOW", "CONVENTIONAL SOLID MASS DENSITY",
      "NON CONVENTIONAL SOLID MASS FLOW", "NON CONVENTIONAL SOLID MASS DENSITY", "PRESSURE",
      "PRIMARY FLUID COMPONENT", "COMPONENT FLOW RATES", "COMPONENT FLOW UNITS", "CLASS (SIM)",
      "DUTY (SIM)", "LIQUID VISCOSITY (sim)"}},
    {"vokel",
     {{{"Light liquid mass flow", "Heavy liquid mass flow", "VAPOR MASS FLOW",
        "SOLID MASS FLOW (SIM)"},
       "its mass flows will be 0"},
      kTemperature},
     {"Light liquid volumetric flow",
      "Heavy liquid volumetric flow",
      "LIGHT LIQUID MASS DENSITY (SIM)",
      "HEAVY LIQUID MASS DENSITY (SIM)",
      "LIGHT LIQUID SPECIFIC HEAT CAPACITY (sim)",
      "HEAVY LIQUID SPECIFIC HEAT CAPACITY (sim)",
      "LIGHT LIQUID VISCOSITY (sim)",
      "HEAVY LIQUID VISCOSITY (sim)",
      "LIGHT LIQUID CONDUCTIVITY (sim)",
      "HEAVY LIQUID CONDUCTIVITY (sim)",
      "LIGHT LIQUID SURFACE TENSION (sim)",
      "HEAVY LIQUID SURFACE TENSION (sim)",
      "VAPOR MASS DENSITY",
      "SOLID MASS DENSITY (SIM)",
      "VAPOR FRACTION",
      "PRESSURE",
      "PRIMARY FLUID COMPONENT",
      "COMPONENT NAME",
      "COMPONENT MASS FRAC.",
      "DUTY (SIM)"}},
    {"vokex",
     {{{"Light liquid mass flow", "Heavy liquid mass flow", "VAPOR MASS FLOW"},
       "its mass flows will be 0"},
      kTemperature},
     {"Light liquid volumetric flow", "Heavy liquid volumetric flow",
      "LIGHT LIQUID MASS DENSITY (SIM)", "HEAVY LIQUID MASS DENSITY (SIM)",
      "LIGHT LIQUID SPECIFIC HEAT CAPACITY (sim)", "HEAVY LIQUID SPECIFIC HEAT CAPACITY (sim)",
      "LIGHT LIQUID VISCOSITY (sim)", "HEAVY LIQUID VISCOSITY (sim)",
      "LIGHT LIQUID CONDUCTIVITY (sim)", "HEAVY LIQUID CONDUCTIVITY (sim)",
      "LIGHT LIQUID SURFACE TENSION (sim)", "HEAVY LIQUID SURFACE TENSION (sim)",
      "LIQUID VISCOSITY (sim)", "VAPOR MASS DENSITY", "VAPOR FRACTION", "PRESSURE",
      "PRIMARY FLUID COMPONENT"}},
    {"quesna",
     {{{"TOTAL MASS FLOW"}, "its total density and vapour fraction will be 0"},
      {{"LIQUID MASS FLOW", "VAPOR MASS FLOW", "SOLID MASS FLOW"},
       "its phase mass flows will be 0"},
      kTemperature},
     {"LIQUID MASS DENSITY", "VAPOR MASS DENSITY", "SOLID MASS DENSITY", "PRESSURE",
      "PRIMARY FLUID COMPONENT", "COMPONENT FLOW RATES", "COMPONENT FLOW UNITS"}},
    {"dalvor",
     {{{"VAPOR FRACTION", "TOTAL MASS FLOW", "LIQUID MASS FLOW", "VAPOR MASS FLOW"},
       "it will have no vapour fraction"},
      kTemperature},
     {"SOLID MASS FLOW", "LIQUID MASS DENSITY", "VAPOR MASS DENSITY", "PRESSURE",
      "PRIMARY FLUID COMPONENT", "COMPONENT FLOW RATES", "COMPONENT FLOW UNITS"}},
    {"morkin",
     {{{"TOTAL MASS FLOW"}, "its phase mass flows will be 0"},
      {{"VAPOR FRACTION"}, "it will be taken as having no vapour"},
      kTemperature},
     {"LIQUID MASS DENSITY (SIM)", "VAPOR MASS DENSITY (SIM)", "MOLECULAR WEIGHT",
      "LIQUID MOLAR SPECIFIC HEAT CAPACITY (SIM)", "VAPOR MOLAR SPECIFIC HEAT CAPACITY (SIM)",
      "PRESSURE", "PRIMARY FLUID COMPONENT", "COMPONENT FLOW RATES", "COMPONENT FLOW UNITS"}},
    {"zyk",
     {{{"TOTAL MASS FLOW"}, "it will not be completed"},
      {{"Stream Type"}, "its phase cannot be told and it will not be completed"},
      kTemperature},
     {"PRESSURE", "Specific Gravity (SIM)", "MOLECULAR WEIGHT", "Viscosity (SIM)",
      "PRIMARY FLUID COMPONENT"}},
};

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

const std::vector<SlotSpec>& stream_slots() { return kSlots; }

const SlotSpec* find_stream_slot(const std::string& name) {
  // Every report asks this of each slot of each stream: a hash lookup, the
  // first of a name kept.
  static const std::unordered_map<std::string_view, const SlotSpec*> index = [] {
    std::unordered_map<std::string_view, const SlotSpec*> out;
    for (const SlotSpec& s : kSlots) out.emplace(s.name, &s);
    return out;
  }();
  const auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string closest_stream_slot(const std::string& name) {
  std::string best;
  std::size_t best_distance = std::max<std::size_t>(2, name.size() / 4) + 1;
  for (const SlotSpec& s : kSlots) {
    const std::size_t d = edit_distance(name, s.name);
    if (d < best_distance) {
      best_distance = d;
      best = s.name;
    }
  }
  return best;
}

const KindSlots* kind_slots(const std::string& kind) {
  for (const KindSlots& k : kKinds)
    if (kind == k.kind) return &k;
  return nullptr;
}

std::vector<const char*> required_slots(const KindSlots& kind) {
  std::vector<const char*> out;
  for (const Requirement& r : kind.required)
    out.insert(out.end(), r.any_of.begin(), r.any_of.end());
  return out;
}

const std::vector<KindSlots>& all_kind_slots() { return kKinds; }

std::string kind_slots_markdown() {
  std::string out = "| kind | required (any one of a group) | optional |\n|---|---|---|\n";
  for (const KindSlots& k : kKinds) {
    out += std::string("| ") + k.kind + " | ";
    for (std::size_t i = 0; i < k.required.size(); ++i) {
      if (i > 0) out += "; ";
      const auto& r = k.required[i];
      for (std::size_t j = 0; j < r.any_of.size(); ++j)
        out += (j > 0 ? " or " : "") + std::string("\"") + r.any_of[j] + "\"";
      out += std::string(" (else ") + r.consequence + ")";
    }
    out += " | ";
    for (std::size_t i = 0; i < k.optional.size(); ++i)
      out += (i > 0 ? ", " : "") + std::string("\"") + k.optional[i] + "\"";
    out += " |\n";
  }
  return out;
}

}  // namespace stprop_tool

#include "tools/table_names.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "core/vocabulary.h"
#include "include/stprop.h"
#include "tools/import_table.h"
#include "tools/report.h"
#include "tools/slots.h"

namespace stprop_tool {

// The text of data/column-aliases.csv, compiled in.
extern const char kColumnAliasesCsv[];

namespace {

namespace slot = stprop::slot;

struct SlotEntry {
  const char* name;
  Quantity quantity;
};

// Every slot a stream table may fill, with what it holds. The component
// slots "Component 1".."Component 4" are left out: the module writes them
// from the component flows (--components).
const SlotEntry kSlots[] = {
    {slot::kTotalMassFlow, Quantity::MassFlow},
    {slot::kLiquidMassFlow, Quantity::MassFlow},
    {slot::kVaporMassFlow, Quantity::MassFlow},
    {slot::kSolidMassFlow, Quantity::MassFlow},
    {slot::kSolidMassFlowSim, Quantity::MassFlow},
    {slot::kLightLiquidMassFlow, Quantity::MassFlow},
    {slot::kHeavyLiquidMassFlow, Quantity::MassFlow},
    {slot::kConventionalSolidMassFlow, Quantity::MassFlow},
    {slot::kNonConventionalSolidMassFlow, Quantity::MassFlow},
    {slot::kTotalVolumetricFlow, Quantity::VolumeFlow},
    {slot::kLiquidVolumetricFlow, Quantity::VolumeFlow},
    {slot::kVaporVolumetricFlow, Quantity::VolumeFlow},
    {slot::kSolidVolumetricFlow, Quantity::VolumeFlow},
    {slot::kLightLiquidVolumetricFlow, Quantity::VolumeFlow},
    {slot::kHeavyLiquidVolumetricFlow, Quantity::VolumeFlow},
    {slot::kSuspendedSolidToLiquorRatio, Quantity::Ratio},
    {slot::kDutySim, Quantity::Power},
    {slot::kDuty, Quantity::Power},
    {slot::kTotalMassDensity, Quantity::Density},
    {slot::kLiquidMassDensity, Quantity::Density},
    {slot::kVaporMassDensity, Quantity::Density},
    {slot::kSolidMassDensity, Quantity::Density},
    {slot::kLiquidMassDensitySim, Quantity::Density},
    {slot::kVaporMassDensitySim, Quantity::Density},
    {slot::kSolidMassDensitySim, Quantity::Density},
    {slot::kLightLiquidMassDensitySim, Quantity::Density},
    {slot::kHeavyLiquidMassDensitySim, Quantity::Density},
    {slot::kLightLiquidMassDensity, Quantity::Density},
    {slot::kHeavyLiquidMassDensity, Quantity::Density},
    {slot::kConventionalSolidMassDensity, Quantity::Density},
    {slot::kNonConventionalSolidMassDensity, Quantity::Density},
    {slot::kSpecificGravitySim, Quantity::Ratio},
    {slot::kLiquidHeatCapacity, Quantity::SpecificHeat},
    {slot::kLiquidHeatCapacitySim, Quantity::SpecificHeat},
    {slot::kVaporHeatCapacity, Quantity::SpecificHeat},
    {slot::kVaporHeatCapacitySim, Quantity::SpecificHeat},
    {slot::kLightLiquidHeatCapacitySim, Quantity::SpecificHeat},
    {slot::kHeavyLiquidHeatCapacitySim, Quantity::SpecificHeat},
    {slot::kLiquidMolarHeatCapacitySim, Quantity::MolarHeat},
    {slot::kVaporMolarHeatCapacitySim, Quantity::MolarHeat},
    {slot::kLiquidViscosity, Quantity::Viscosity},
    {slot::kLiquidViscositySim, Quantity::Viscosity},
    {slot::kVaporViscosity, Quantity::Viscosity},
    {slot::kVaporViscositySim, Quantity::Viscosity},
    {slot::kLightLiquidViscositySim, Quantity::Viscosity},
    {slot::kHeavyLiquidViscositySim, Quantity::Viscosity},
    {slot::kViscositySim, Quantity::Viscosity},
    {slot::kLiquidConductivity, Quantity::Conductivity},
    {slot::kLiquidConductivitySim, Quantity::Conductivity},
    {slot::kVaporConductivity, Quantity::Conductivity},
    {slot::kVaporConductivitySim, Quantity::Conductivity},
    {slot::kLightLiquidConductivitySim, Quantity::Conductivity},
    {slot::kHeavyLiquidConductivitySim, Quantity::Conductivity},
    {slot::kSurfaceTension, Quantity::SurfaceTension},
    {slot::kSurfaceTensionSim, Quantity::SurfaceTension},
    {slot::kLightLiquidSurfaceTensionSim, Quantity::SurfaceTension},
    {slot::kHeavyLiquidSurfaceTensionSim, Quantity::SurfaceTension},
    {slot::kTemperature, Quantity::Temperature},
    {slot::kPressure, Quantity::Pressure},
    {slot::kVaporFraction, Quantity::Fraction},
    {slot::kSolidFraction, Quantity::Fraction},
    {slot::kMolecularWeight, Quantity::MolarMass},
    {slot::kStreamType, Quantity::Text},
    {slot::kClassSim, Quantity::Text},
    {slot::kUtilityId, Quantity::Text},
    {slot::kBaseStream, Quantity::Text},
    {slot::kType, Quantity::Text},
    {slot::kPrimaryFluidComponent, Quantity::Text},
    {slot::kLiquidPhaseFluidComponent, Quantity::Text},
    {slot::kVaporPhaseFluidComponent, Quantity::Text},
    {kKindSlot, Quantity::Text},
    {kMolarVaporFraction, Quantity::Fraction},
    {kVaporMolecularWeight, Quantity::MolarMass},
    {kLiquidMolecularWeight, Quantity::MolarMass},
    {kPhaseViscosity, Quantity::Viscosity},
    {kPhaseConductivity, Quantity::Conductivity},
    {kPhaseHeatCapacity, Quantity::SpecificHeat},
};

std::string strip_comments(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    // A comment line stays as an empty line, so line numbers keep counting.
    if (!line.empty() && line[0] == '#') line.clear();
    out += line + "\n";
  }
  return out;
}

bool has_kind(const std::string& kinds, const std::string& kind) {
  std::istringstream in(kinds);
  std::string k;
  while (in >> k)
    if (k == kind) return true;
  return false;
}

// "Mass Flow (kg/h)", "Mass Flow [kg/h]": the name and the units in its
// last bracket.
bool split_units(const std::string& name, std::string& rest, std::string& units) {
  std::string s = name;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  if (s.empty()) return false;
  const char close = s.back();
  const char open = close == ')' ? '(' : close == ']' ? '[' : '\0';
  if (!open) return false;
  int depth = 0;
  for (std::size_t i = s.size(); i-- > 0;) {
    if (s[i] == close) ++depth;
    if (s[i] == open && --depth == 0) {
      rest = s.substr(0, i);
      units = s.substr(i + 1, s.size() - i - 2);
      return !rest.empty();
    }
  }
  return false;
}

bool is_module_slot(const std::string& name) {
  for (const auto& s : kSlots)
    if (name == s.name && s.name[0] != '{') return true;
  return false;
}

}  // namespace

bool slot_quantity(const std::string& name, Quantity& q) {
  for (const auto& s : kSlots)
    if (name == s.name) {
      q = s.quantity;
      return true;
    }
  return false;
}

std::string name_key(const std::string& name) {
  std::vector<std::string> words;
  std::string word;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || u >= 0x80) {
      word += static_cast<char>(std::tolower(u));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  std::string key;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string w = words[i];
    if (w == "vapour" || w == "vap") w = "vapor";
    if (w == "liq") w = "liquid";
    if (w == "volumetric" || w == "vol") w = "volume";
    if (w == "flowrate") w = "flow";
    if (w == "rate" && i > 0 && words[i - 1] == "flow") continue;
    if (!key.empty()) key += ' ';
    key += w;
  }
  return key;
}

NameTable::NameTable(const std::string& kind) {
  const auto rows = parse_csv(strip_comments(kColumnAliasesCsv), "column-aliases.csv");
  std::map<std::string, bool> for_kind;  // key -> the entry is the kind's own
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() < 2) continue;
    const std::string key = name_key(row[0]);
    const std::string kinds = row.size() > 2 ? row[2] : std::string();
    const bool own = !kinds.empty();
    if (own && !has_kind(kinds, kind)) continue;
    auto seen = for_kind.find(key);
    if (seen != for_kind.end() && seen->second && !own) continue;
    for_kind[key] = own;
    builtin_[key] = {row[1], row.size() > 3 ? row[3] : std::string(),
                     "alias \"" + row[0] + "\" (data/column-aliases.csv)"};
  }
}

void NameTable::add_mapping(const std::string& text, const std::string& file) {
  const auto cells = parse_csv_cells(text, file);
  for (std::size_t r = 0; r < cells.size(); ++r) {
    const auto& row = cells[r];
    const std::string place = file + ": line " + std::to_string(row[0].line);
    if (r == 0 && row.size() >= 2 && name_key(row[1].text) == "slot") continue;  // a header
    if (row.size() != 2)
      throw InputError(place +
                       ": a mapping line has two cells: the table's column name and "
                       "the slot name (or - to leave the column out)");
    for (const auto& cell : row)
      if (cell.text.find('\0') != std::string::npos)
        throw InputError(place + ", column " + std::to_string(cell.column) +
                         ": the name holds a NUL byte");
    const std::string& target = row[1].text;
    Quantity q;
    if (row[0].text.empty()) throw InputError(place + ", column 1: the column name is empty");
    if (target != kLeaveOut && !slot_quantity(target, q)) {
      std::string close;
      for (const auto& s : kSlots)
        if (s.name[0] != '{' && edit_distance(name_key(s.name), name_key(target)) <= 3)
          close += std::string(close.empty() ? "" : ", ") + "\"" + s.name + "\"";
      throw InputError(place + ", column 2: \"" + target + "\" is not a slot the module reads" +
                       (close.empty() ? std::string() : "; close: " + close) +
                       " (the slot names are listed in the README; - leaves the column out)");
    }
    user_[name_key(row[0].text)] = {target, {}, "mapping file " + file};
  }
}

bool NameTable::lookup(const std::string& name, NameReading& out) const {
  const std::string key = name_key(name);
  auto user = user_.find(key);
  const Entry* entry = nullptr;
  if (user != user_.end()) {
    entry = &user->second;
  } else if (is_module_slot(name)) {
    out.kind = NameReading::Kind::Slot;
    out.slot = name;
    out.how = "slot name";
    return true;
  } else if (auto b = builtin_.find(key); b != builtin_.end()) {
    entry = &b->second;
  }
  if (!entry) return false;
  out.how = entry->how;
  if (!entry->refusal.empty()) {
    out.kind = NameReading::Kind::Refused;
    out.message = entry->refusal;
  } else if (entry->slot == kLeaveOut) {
    out.kind = NameReading::Kind::LeaveOut;
  } else {
    out.kind = NameReading::Kind::Slot;
    out.slot = entry->slot;
  }
  return true;
}

NameReading NameTable::read(const std::string& name, bool suggest) const {
  NameReading out;
  std::string rest, units;
  const bool bracket = split_units(name, rest, units);
  // A bracket of punctuation only ("(%)") adds nothing to the key: it is
  // units, not part of the name. Otherwise the whole name is tried first,
  // so that "Heat Capacity (Cp)" and "Vapour Fraction (molar)" are names.
  const bool units_only = bracket && name_key(rest) == name_key(name) && !is_module_slot(name);
  if (!units_only && lookup(name, out)) {
    // A name mapped whole may still end in its units: "Flow KG (kg/h)".
    Quantity q = Quantity::Text;
    std::string why;
    if (bracket && out.kind == NameReading::Kind::Slot && slot_quantity(out.slot, q) &&
        q != Quantity::Text && q != Quantity::Fraction && q != Quantity::Ratio &&
        read_units(units, q, why))
      out.units = units;
    return out;
  }
  if (bracket && lookup(rest, out)) {
    out.units = units;
    return out;
  }
  out.kind = NameReading::Kind::Unknown;
  if (!suggest) return out;
  const std::string key = name_key(bracket ? rest : name);
  std::vector<std::string> close;
  for (const auto& [k, e] : builtin_)
    if (e.refusal.empty() && edit_distance(k, key) <= std::max<std::size_t>(2, key.size() / 5) &&
        close.size() < 4)
      close.push_back(e.slot[0] == '{' ? k : e.slot);
  std::sort(close.begin(), close.end());
  close.erase(std::unique(close.begin(), close.end()), close.end());
  for (const auto& c : close) out.message += std::string(out.message.empty() ? "" : ", ") + c;
  return out;
}

namespace {

struct KindSource {
  const char* kind;
  const char* source_type;
};
const KindSource kKindSources[] = {
    {"tamrel", "TamrelTech"}, {"vokel", "Lindqor's Vokex"}, {"vokex", "Lindqor's Vokex"},
    {"quesna", "Quesna"},     {"dalvor", "Brintel"},        {"morkin", "Halbrook"},
    {"zyk", "ZYK"},
};
const char* const kIdentificationTexts[] = {"TamrelTech",   "Tamrel Plus", "Lindqor's Vokex",
                                            "Tamrel VOKEX", "Quesna",      "Brintel",
                                            "Halbrook",     "Selvane",     "ZYK..."};

}  // namespace

namespace {
std::string accepted_sources() {
  std::string s = "a kind (";
  for (std::size_t i = 0; i < std::size(kKindSources); ++i)
    s += std::string(i ? ", " : "") + kKindSources[i].kind;
  s += ") or a source-type text (";
  for (std::size_t i = 0; i < std::size(kIdentificationTexts); ++i)
    s += std::string(i ? ", " : "") + "\"" + kIdentificationTexts[i] + "\"";
  return s + ")";
}
}  // namespace

std::string source_help() { return "The simulator: " + accepted_sources(); }

TableSource resolve_source(const std::string& text) {
  for (const auto& k : kKindSources)
    if (text == k.kind) return {k.source_type, k.kind};
  if (text.find('\0') == std::string::npos) {
    switch (check_which_sim_used(text.c_str())) {
      case SIM_SOURCE_TAMREL:
        return {text, "tamrel"};
      case SIM_SOURCE_MORKIN:
        return {text, "morkin"};
      case SIM_SOURCE_DALVOR:
        return {text, "dalvor"};
      case SIM_SOURCE_VOKEL:
        return {text, "vokel"};
      case SIM_SOURCE_QUESNA:
        return {text, "quesna"};
      case SIM_SOURCE_ZYK:
        return {text, "zyk"};
      case SIM_SOURCE_ORLENT:
        throw InputError("--source " + text +
                         ": the module identifies this simulator but completes none of its "
                         "streams; give " +
                         accepted_sources());
      default:
        break;
    }
  }
  throw InputError("--source " + text +
                   ": not a simulator the module identifies (the texts "
                   "are compared as the module compares them: \"TamrelTech\" exactly, "
                   "\"Lindqor's Vokex\" in any case); " +
                   source_help());
}

}  // namespace stprop_tool

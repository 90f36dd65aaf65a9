/*
 * Chooses the units a value is shown in, converts results to them, and supplies the stream
 * selection, row keys and number formatting that the output code shares. For a conversion, the
 * units library reduces the stored units to an equivalent, the equivalent selects a rule, and the
 * rule gives the target for the chosen system. Units that find no rule, and values that fail to
 * convert, keep their stored form.
 */
#include "tools/display_units.h"

#include <fnmatch.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "host/qnunits.h"

namespace stprop_tool {

namespace {

// The kind of quantity is the units library's US customary equivalent of
// the stored units' dimension, so a rule applies to every spelling of it.
struct RuleByEquivalent {
  // Compared as exact text, so it must be spelled just as the library returns it, or the rule
  // never applies.
  const char* equivalent;  // what units_get_eq_2 answers
  DisplayRule rule;
};

const std::vector<RuleByEquivalent>& rules_by_equivalent() {
  static const std::vector<RuleByEquivalent> rules = {
      {"LB/H", {"mass flow", "LB/H", "KG/H", "KG/H"}},
      {"LBMOL/H", {"molar flow", "LBMOL/H", "KMOL/H", "KMOL/H"}},
      {"PCF", {"mass density", "LB/FT3", "KG/M3", "KG/M3"}},
      {"CFH", {"volumetric flow (every phase)", "FT3/H", "M3/H", "M3/H"}},
      {"DEG F", {"temperature", "DEG F", "DEG C", "DEG C"}},
      {"PSI", {"pressure (absolute)", "PSIA", "BAR", "KGF/CM2"}},
      {"BTU/LB/DEG F", {"specific heat capacity", "BTU/LB/DEG F", "KJ/KG/DEG C", "KCAL/KG/DEG C"}},
      {"CPOISE", {"dynamic viscosity", "CP", "MPA-S", "CP"}},
      {"BTU/H/FT/DEG F", {"thermal conductivity", "BTU/H/FT/DEG F", "W/M/K", "KCAL/H/M/DEG C"}},
      {"DYNES/CM", {"surface tension", "DYNES/CM", "MN/M", "DYNES/CM"}},
      {"LB/LBMOL", {"molecular weight", "LB/LBMOL", "KG/KMOL", "KG/KMOL"}},
      {"BTU/H", {"duty (power)", "BTU/H", "KW", "KCAL/H"}},
      {"BTU/LB", {"specific energy", "BTU/LB", "KJ/KG", "KCAL/KG"}},
      {"LB", {"mass", "LB", "KG", "KG"}},
      {"FT", {"length", "FT", "M", "M"}},
  };
  return rules;
}

const char* pick(const DisplayRule& rule, UnitSystem system) {
  switch (system) {
    case UnitSystem::Us:
      return rule.us;
    case UnitSystem::Si:
      return rule.si;
    case UnitSystem::Metric:
      return rule.metric;
    case UnitSystem::AsStored:
      break;
  }
  // A null result must not reach the std::string that display_units_for returns, which is why that
  // function handles AsStored before calling pick.
  return nullptr;
}

}  // namespace

// Names must match exactly, including case. An unknown name gives nullopt, so the caller decides
// how to report it.
std::optional<UnitSystem> unit_system_by_name(const std::string& name) {
  if (name == "us") return UnitSystem::Us;
  if (name == "si") return UnitSystem::Si;
  if (name == "metric") return UnitSystem::Metric;
  if (name == "as-stored") return UnitSystem::AsStored;
  return std::nullopt;
}

const char* unit_system_name(UnitSystem system) {
  switch (system) {
    case UnitSystem::Us:
      return "us";
    case UnitSystem::Si:
      return "si";
    case UnitSystem::Metric:
      return "metric";
    case UnitSystem::AsStored:
      return "as-stored";
  }
  return "as-stored";
}

std::vector<std::string> unit_system_names() { return {"us", "si", "metric", "as-stored"}; }

// The same rules in the same order, without their equivalents, copied once on first use.
const std::vector<DisplayRule>& display_rules() {
  static const std::vector<DisplayRule> rules = [] {
    std::vector<DisplayRule> out;
    for (const auto& r : rules_by_equivalent()) out.push_back(r.rule);
    return out;
  }();
  return rules;
}

// For example, stored units whose equivalent is PSI become BAR under Si and KGF/CM2 under Metric.
// Empty units, units the library cannot reduce and equivalents without a rule come back unchanged.
std::string display_units_for(const std::string& stored_units, UnitSystem system) {
  if (system == UnitSystem::AsStored || stored_units.empty()) return stored_units;
  char eq[QN_NAME_LEN] = {};
  if (!units_get_eq_2(stored_units.c_str(), eq, nullptr, nullptr, "", "")) return stored_units;
  const std::string equivalent = eq;
  for (const auto& r : rules_by_equivalent())
    if (equivalent == r.equivalent) return pick(r.rule, system);
  return stored_units;
}

// Works on a full copy, so the caller's results keep their stored units. convert_in_place avoids
// that copy.
RunResults in_units(const RunResults& results, UnitSystem system) {
  RunResults out = results;
  convert_in_place(out, system);
  return out;
}

void convert_in_place(RunResults& out, UnitSystem system) {
  if (system == UnitSystem::AsStored) return;
  // Each stored unit text's display units, worked out once (a result text
  // is one in the pool, so its place names it).
  std::unordered_map<const std::string*, Text> targets;
  for (auto& stream : out.streams)
    for (auto& v : stream.values) {
      if (!v.value || v.units.empty()) continue;
      const std::string& stored = v.units.str();
      auto it = targets.find(&stored);
      if (it == targets.end())
        it = targets.emplace(&stored, Text(display_units_for(stored, system))).first;
      const Text target = it->second;
      // Values already in the target units are left alone, so their numbers are not altered by a
      // needless conversion.
      if (target == v.units) continue;
      double in = *v.value, converted = 0.0;
      char message[QN_NAME_LEN] = {};
      // Value and units change together, and only on success. On failure both stay as stored and
      // the library's message is added to the detail, after "; " if there is text there already.
      if (units_adjust(v.units.c_str(), target.c_str(), &in, &converted, message, "", "")) {
        v.value = converted;
        v.units = target;
      } else {
        v.detail += std::string(v.detail.empty() ? "" : "; ") + "shown as stored (" + message + ")";
      }
    }
}

// The pattern is a shell wildcard matched against the whole name, so F* keeps F1 but not AF1. An
// empty pattern keeps everything.
RunResults select_streams(const RunResults& results, const std::string& pattern) {
  if (pattern.empty()) return results;
  RunResults out = results;
  out.streams.clear();
  // Both sets are needed to filter findings: an object in neither is not a stream of these
  // results, and its findings are kept. Only findings about a dropped stream go.
  std::set<std::string> kept, dropped;
  for (const auto& s : results.streams) {
    if (fnmatch(pattern.c_str(), s.name.c_str(), 0) == 0) {
      out.streams.push_back(s);
      kept.insert(s.name);
    } else {
      dropped.insert(s.name);
    }
  }
  out.findings.clear();
  for (const auto& f : results.findings)
    if (f.object.empty() || kept.count(f.object) || !dropped.count(f.object))
      out.findings.push_back(f);
  return out;
}

// Returns one key per value, in the same order, because wide_csv pairs keys and values by index.
// Components are numbered within the stream, so its third component is "component 3" whatever its
// name. Other keys are the phase, if there is one, followed by the quantity.
std::vector<std::string> value_keys(const StreamResult& stream) {
  std::vector<std::string> keys;
  keys.reserve(stream.values.size());
  int components = 0;
  for (const auto& v : stream.values) {
    if (v.quantity == "component")
      keys.push_back("component " + std::to_string(++components));
    else
      keys.push_back(v.phase.empty() ? v.quantity.str() : v.phase.str() + " " + v.quantity.str());
  }
  return keys;
}

std::string format_value(double v) {
  // Infinities and NaN give an empty text, so a value cell holds a plain number or nothing.
  if (!std::isfinite(v)) return "";
  // Also catches negative zero, which would otherwise print as "-0".
  if (v == 0.0) return "0";
  // As printf's "%.10g" writes it.
  char buf[40];
  // Ten significant digits without trailing zeros: 1234.56789012 gives 1234.56789. to_chars
  // ignores the locale, so the decimal mark is always a point, and it writes no terminator, so the
  // end pointer sets the length.
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10).ptr;
  return std::string(buf, end);
}

// Six significant digits, so 1234567 gives 1.23457e+06. Unlike format_value, it does not blank out
// infinities or NaN.
std::string short_number(double v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6).ptr;
  return std::string(buf, end);
}

}  // namespace stprop_tool

// Reading and checking the property library's data file.
#include "hostlib/property_data.h"

#include "hostlib/property_names.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "absl/hash/hash.h"
#include "absl/strings/string_view.h"

namespace qnhost::prop {

namespace {

using nlohmann::json;

// The position of a key here is the number of its Property: property_key and preferences_of cast
// between the two, and kResultUnits and a component's correlations use the same order. Reordering
// one means reordering them all.
constexpr std::array<std::string_view, kPropertyCount> kPropertyKeys = {
    "liquid_cp",           "ideal_gas_cp",     "liquid_viscosity", "gas_viscosity",
    "liquid_conductivity", "gas_conductivity", "surface_tension",
};

// The result units each property's rows must be given in (the library
// converts from these).
constexpr std::array<std::string_view, kPropertyCount> kResultUnits = {
    "J/kmol/K", "J/kmol/K", "Pa*s", "Pa*s", "W/m/K", "W/m/K", "N/m",
};

// One row form the data file may name. needs_eq_tc marks the equations whose rows must also carry
// "eq_tc_K", a temperature their range may reach but not pass.
struct EquationForm {
  std::string_view name;
  Equation equation;
  bool needs_eq_tc;
};
constexpr std::array<EquationForm, 8> kEquations = {{
    {"DIPPR100", Equation::Dippr100, false},
    {"DIPPR101", Equation::Dippr101, false},
    {"DIPPR102", Equation::Dippr102, false},
    {"DIPPR106", Equation::Dippr106, true},
    {"DIPPR107", Equation::Dippr107, false},
    {"DIPPR114", Equation::Dippr114, true},
    {"MULERO", Equation::Mulero, true},
    {"PPDS9", Equation::Ppds9, false},
}};

// Compared as a whole text, so a file with any other format text is refused before its contents
// are looked at.
constexpr std::string_view kFormat = "qnprop 1";
// An object whose name starts with this is a component map: check_references requires its text
// slots to name components.
constexpr std::string_view kMapPrefix = "_comp_map_";
// Counted in bytes, so a name with multi-byte characters reaches it sooner. The messages spell the
// number out, so they change together with it.
constexpr std::size_t kNameLimit = 127;

// A check that failed: where, and what is wrong.
struct Bad : std::runtime_error {
  // Kept apart from what() because parse_property_data reports the two as separate parts of a
  // LoadError.
  std::string place;
  Bad(std::string where, const std::string& what)
      : std::runtime_error(what), place(std::move(where)) {}
};

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// The reference points into j, so j must outlive its use. A j that is no object has no members to
// find and is reported as missing the key.
const json& member(const json& j, const char* key, const std::string& where) {
  auto it = j.find(key);
  if (it == j.end()) throw Bad(where, std::string("missing \"") + key + "\"");
  return *it;
}

std::string text_of(const json& j, const char* key, const std::string& where) {
  const json& v = member(j, key, where);
  if (!v.is_string()) throw Bad(where, std::string("\"") + key + "\" must be a text");
  return v.get<std::string>();
}

// Whole numbers are accepted too and read as doubles; a number written as a text is refused.
double number_of(const json& j, const char* key, const std::string& where) {
  const json& v = member(j, key, where);
  if (!v.is_number()) throw Bad(where, std::string("\"") + key + "\" must be a number");
  double d = v.get<double>();
  if (!std::isfinite(d)) throw Bad(where, std::string("\"") + key + "\" must be finite");
  return d;
}

// Checks for an object first, so its callers can go on to read further members. The place passed
// in is a list position, since the name is not known yet.
std::string name_of(const json& j, const std::string& where) {
  if (!j.is_object()) throw Bad(where, "must be an object");
  std::string name = text_of(j, "name", where);
  if (name.empty() || name.size() > kNameLimit)
    throw Bad(where, "\"name\" must have 1 to 127 characters");
  return name;
}

// An absent key gives an empty list, so it is the same as "[]"; a key that is present with null is
// refused.
std::vector<std::string> texts_of(const json& j, const char* key, const std::string& where) {
  std::vector<std::string> out;
  auto it = j.find(key);
  if (it == j.end()) return out;
  if (!it->is_array()) throw Bad(where, std::string("\"") + key + "\" must be a list of texts");
  for (const json& item : *it) {
    if (!item.is_string()) throw Bad(where, std::string("\"") + key + "\" must be a list of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The JSON type picks the kind of slot: "abc" is a text, 5 a number, {"number": 5, "units": "K"} a
// number in K, ["a", "b"] a list. True, false and null match none of these and reach the throw at
// the end.
SlotValue slot_value_of(const json& v, const std::string& where) {
  if (v.is_string()) return SlotValue::Text(v.get<std::string>());
  if (v.is_number()) return SlotValue::Number(v.get<double>());
  if (v.is_object()) {
    double n = number_of(v, "number", where);
    auto units = v.find("units");
    if (units != v.end() && !units->is_string()) throw Bad(where, "\"units\" must be a text");
    return SlotValue::Number(n, units == v.end() ? std::string() : units->get<std::string>());
  }
  if (v.is_array()) {
    std::vector<std::string> items;
    for (const json& item : v) {
      if (!item.is_string()) throw Bad(where, "a list slot holds texts only");
      items.push_back(item.get<std::string>());
    }
    return SlotValue::List(std::move(items));
  }
  throw Bad(where, "a slot is a text, a number, {\"number\", \"units\"} or a list of texts");
}

// Faults are placed by position, as in objects[3], until the name is read, and by name from then
// on.
DataObject object_of(const json& j, std::size_t index) {
  std::string where = "objects[" + std::to_string(index) + "]";
  DataObject o;
  o.name = name_of(j, where);
  where = "object " + in_quotes(o.name);
  o.parents = texts_of(j, "parents", where);
  auto slots = j.find("slots");
  if (slots != j.end()) {
    if (!slots->is_object()) throw Bad(where, "\"slots\" must be an object");
    // The library's default JSON objects are sorted by key, so the slots come out in name order,
    // not in the order of the file.
    for (auto it = slots->begin(); it != slots->end(); ++it) {
      if (it.key().empty() || it.key().size() > kNameLimit)
        throw Bad(where, "a slot name must have 1 to 127 characters");
      o.slots.emplace_back(it.key(),
                           slot_value_of(it.value(), where + ", slot " + in_quotes(it.key())));
    }
  }
  return o;
}

// property is an index into kPropertyKeys; it picks the units the row must state. Nothing is
// converted here: a row in other units is refused.
Correlation correlation_of(const json& j, std::size_t property, const std::string& where) {
  if (!j.is_object()) throw Bad(where, "must be an object");
  Correlation c;
  c.present = true;
  std::string eq = text_of(j, "equation", where);
  const EquationForm* form = nullptr;
  // No break is needed: the names in the table differ, so at most one matches. The comparison is
  // exact, including case.
  for (const EquationForm& f : kEquations)
    if (f.name == eq) form = &f;
  if (!form) throw Bad(where, "unknown equation " + in_quotes(eq));
  c.equation = form->equation;

  const json& coeffs = member(j, "c", where);
  // The upper bound also protects the writes into the fixed array below. A row may give fewer
  // coefficients; the rest keep the values a new Correlation has.
  if (!coeffs.is_array() || coeffs.empty() || coeffs.size() > c.c.size())
    throw Bad(where, "\"c\" must list 1 to 6 coefficients");
  for (std::size_t i = 0; i < coeffs.size(); ++i) {
    if (!coeffs[i].is_number()) throw Bad(where, "\"c\" must list numbers");
    c.c[i] = coeffs[i].get<double>();
    if (!std::isfinite(c.c[i])) throw Bad(where, "\"c\" must list finite numbers");
  }

  // For the other equations an "eq_tc_K" in the row is ignored, not refused.
  if (form->needs_eq_tc) {
    c.eq_tc_k = number_of(j, "eq_tc_K", where);
    if (c.eq_tc_k <= 0) throw Bad(where, "\"eq_tc_K\" must be positive");
  }
  std::string units = text_of(j, "result_units", where);
  if (units != kResultUnits[property])
    throw Bad(where, "\"result_units\" must be " + in_quotes(std::string(kResultUnits[property])));
  c.tmin_k = number_of(j, "tmin_K", where);
  c.tmax_k = number_of(j, "tmax_K", where);
  // Both comparisons are strict, so a range of a single temperature is refused as well.
  if (!(c.tmin_k > 0 && c.tmin_k < c.tmax_k)) throw Bad(where, "needs 0 < \"tmin_K\" < \"tmax_K\"");
  // Equality is allowed: with eq_tc_K 600, a tmax_K of 600 passes and 601 fails.
  if (form->needs_eq_tc && c.tmax_k > c.eq_tc_k)
    throw Bad(where, "\"tmax_K\" lies above \"eq_tc_K\"");
  // C3 and C4 are c[2] and c[3]. The strict bounds keep both C3 - T and T - C4 above zero over the
  // whole range. With C4 = 50 and C3 = 600, a range of 200 to 500 passes, while one ending at 600
  // fails.
  if (c.equation == Equation::Ppds9 && !(c.c[3] < c.tmin_k && c.tmax_k < c.c[2]))
    throw Bad(where, "PPDS9 needs C4 < \"tmin_K\" and \"tmax_K\" < C3");
  c.source = text_of(j, "source", where);
  if (c.source.empty()) throw Bad(where, "\"source\" must name where the row comes from");
  // Marks rows from the data file. add_database compares this field with a preference's database
  // to tell which of two rows to put first.
  c.database = "curated";
  return c;
}

Component component_of(const json& j, std::size_t index) {
  std::string where = "components[" + std::to_string(index) + "]";
  Component c;
  c.name = name_of(j, where);
  where = "component " + in_quotes(c.name);
  c.parents = texts_of(j, "parents", where);
  // An empty text here means the same as no key: check_references skips it.
  if (j.contains("corresponding_gas")) c.corresponding_gas = text_of(j, "corresponding_gas", where);
  if (j.contains("corresponding_liquid"))
    c.corresponding_liquid = text_of(j, "corresponding_liquid", where);

  // Counts keys, whatever their values, so a null "same_as" still counts and then fails as not
  // being a text. None, or two together, is refused.
  int kinds = int(j.contains("correlations")) + int(j.contains("same_as")) +
              int(j.contains("mole_fractions"));
  if (kinds != 1)
    throw Bad(where, "needs exactly one of \"correlations\", \"same_as\", \"mole_fractions\"");

  if (j.contains("same_as")) {
    c.same_as = text_of(j, "same_as", where);
    return c;
  }
  if (j.contains("mole_fractions")) {
    // Reading by [] from a constant object needs the key to exist; the contains test above ensures
    // that.
    const json& fr = j["mole_fractions"];
    if (!fr.is_object() || fr.empty())
      throw Bad(where, "\"mole_fractions\" must map components to fractions");
    double sum = 0.0;
    for (auto it = fr.begin(); it != fr.end(); ++it) {
      // Zero is refused along with negatives, so a component that takes no part must be left out.
      if (!it.value().is_number() || !(it.value().get<double>() > 0))
        throw Bad(where, "mole fraction of " + in_quotes(it.key()) + " must be a positive number");
      c.mole_fractions.emplace_back(it.key(), it.value().get<double>());
      sum += it.value().get<double>();
    }
    // The tolerance admits rounded decimals: three parts of 0.3333333 sum to 0.9999999 and pass,
    // three of 0.3333 sum to 0.9999 and fail. The fractions are stored as written, not rescaled.
    if (std::fabs(sum - 1.0) > 1e-6) throw Bad(where, "mole fractions must sum to 1");
    return c;
  }

  // The key is required but its text may be empty; add_database then finds no match for this
  // component.
  c.cas = text_of(j, "cas", where);
  if (j.contains("formula")) c.formula = text_of(j, "formula", where);
  c.aliases = texts_of(j, "aliases", where);
  c.mw = number_of(j, "mw", where);
  if (!(c.mw > 0)) throw Bad(where, "\"mw\" must be positive");
  c.tc_k = number_of(j, "tc_K", where);
  c.pc_pa = number_of(j, "pc_Pa", where);
  c.tb_k = number_of(j, "tb_K", where);
  const json& rows = j["correlations"];
  if (!rows.is_object()) throw Bad(where, "\"correlations\" must be an object");
  // p ends as the index of the key in kPropertyKeys and serves twice: as the place of the row in
  // the component and as the choice of its required units.
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    std::size_t p = 0;
    while (p < kPropertyCount && kPropertyKeys[p] != it.key()) ++p;
    if (p == kPropertyCount) throw Bad(where, "unknown property " + in_quotes(it.key()));
    c.correlations[p] = correlation_of(it.value(), p, where + ", " + it.key());
  }
  return c;
}

// "synonyms": {"nC4": "n-Butane", "Xylene": ["o-Xylene", "m-Xylene"], ...}
std::vector<Synonym> synonyms_of(const json& doc) {
  // Targets are not checked while loading, because add_database may still bring them in;
  // unresolved_synonyms lists those that name no component.
  std::vector<Synonym> out;
  auto it = doc.find("synonyms");
  if (it == doc.end()) return out;
  if (!it->is_object()) throw Bad("document", "\"synonyms\" must map names to components");
  for (auto s = it->begin(); s != it->end(); ++s) {
    const std::string where = "synonym " + in_quotes(s.key());
    Synonym syn{s.key(), {}};
    if (s.value().is_string()) {
      // A single text gives the same result as a list of one.
      syn.components.push_back(s.value().get<std::string>());
    } else if (s.value().is_array() && !s.value().empty()) {
      for (const json& c : s.value()) {
        if (!c.is_string()) throw Bad(where, "must name components by texts");
        syn.components.push_back(c.get<std::string>());
      }
    } else {
      throw Bad(where, "must name a component or a list of components");
    }
    out.push_back(std::move(syn));
  }
  return out;
}

// "prefer": {"Water": {"gas_viscosity": "ChemSep"}, ...}
std::vector<Preference> preferences_of(const json& doc) {
  // Only the wish is recorded here. The component names are checked in parse_property_data, and
  // add_database applies the wish once there are two rows to choose between.
  std::vector<Preference> out;
  auto it = doc.find("prefer");
  if (it == doc.end()) return out;
  if (!it->is_object()) throw Bad("document", "\"prefer\" must map components to properties");
  for (auto c = it->begin(); c != it->end(); ++c) {
    const std::string where = "prefer " + in_quotes(c.key());
    if (!c.value().is_object()) throw Bad(where, "must map properties to a database");
    for (auto p = c.value().begin(); p != c.value().end(); ++p) {
      std::size_t k = 0;
      while (k < kPropertyCount && kPropertyKeys[k] != p.key()) ++k;
      if (k == kPropertyCount) throw Bad(where, "unknown property " + in_quotes(p.key()));
      if (!p.value().is_string() || p.value().get<std::string>() != "ChemSep")
        throw Bad(where + ", " + p.key(), "the database preferred can only be \"ChemSep\"");
      out.push_back({c.key(), Property(k), "ChemSep"});
    }
  }
  return out;
}

// Cross-references: names that must resolve inside the file.
void check_references(const PropertyData& d) {
  // Runs after all components are indexed, so a name may refer to one later in the file. It also
  // runs before any add_database, so compounds added there cannot satisfy these references.
  std::set<std::string, std::less<>> objects;
  for (const DataObject& o : d.objects) objects.insert(o.name);
  auto known = [&](const std::string& n) { return d.find(n) || objects.count(n); };
  auto real = [&](const std::string& n) {
    const Component* c = d.find(n);
    return c && c->same_as.empty() && !c->is_mixture();
  };

  for (const DataObject& o : d.objects) {
    const std::string where = "object " + in_quotes(o.name);
    for (const std::string& p : o.parents)
      if (!known(p)) throw Bad(where, "parent " + in_quotes(p) + " is not in the file");
    // rfind from position 0 tests for the prefix. Number and list slots of a map are left
    // unchecked.
    if (o.name.rfind(kMapPrefix, 0) != 0) continue;
    for (const auto& [key, value] : o.slots)
      if (value.kind == SlotValue::Kind::Text && !d.find(value.text))
        throw Bad(where + ", slot " + in_quotes(key),
                  "maps to " + in_quotes(value.text) + ", which is no component of the library");
  }
  for (const Component& c : d.components) {
    const std::string where = "component " + in_quotes(c.name);
    for (const std::string& p : c.parents)
      if (!known(p)) throw Bad(where, "parent " + in_quotes(p) + " is not in the file");
    for (const std::string* other : {&c.corresponding_gas, &c.corresponding_liquid})
      if (!other->empty() && !d.find(*other))
        throw Bad(where, in_quotes(*other) + " is no component of the library");
    // The lookup also finds the component itself, so an alias equal to its own name is refused
    // too.
    for (const std::string& alias : c.aliases)
      if (alias.empty() || d.find(alias))
        throw Bad(where, "alias " + in_quotes(alias) + " is empty or another component's name");
    if (!c.same_as.empty() && !real(c.same_as))
      throw Bad(where, "\"same_as\" must name a component with correlations of its own");
    for (const auto& [name, x] : c.mole_fractions)
      if (!real(name))
        throw Bad(where, in_quotes(name) + " must be a component with correlations of its own");
  }
}

}  // namespace

// No range check: p must be one of the kPropertyCount properties.
std::string_view property_key(Property p) { return kPropertyKeys[static_cast<std::size_t>(p)]; }

// These are defaulted here, where property_names.h is included, because destroying the NameIndex
// that names_ owns needs its full type.
PropertyData::PropertyData() = default;
PropertyData::PropertyData(PropertyData&&) noexcept = default;
PropertyData& PropertyData::operator=(PropertyData&&) noexcept = default;
PropertyData::~PropertyData() = default;

// Abseil's hash of a name: for the short texts names are, a few times
// cheaper than the standard library's.
std::size_t PropertyData::NameHash::operator()(std::string_view s) const {
  // Built from pointer and length, so it works whether or not Abseil's string_view is the standard
  // one.
  return absl::Hash<absl::string_view>{}(absl::string_view(s.data(), s.size()));
}

// Matches exact component names; aliases and synonyms are not looked up here. The index holds
// positions, which survive growth of the vector, but the returned pointer does not: add_database
// may invalidate it.
const Component* PropertyData::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &components[it->second];
}

double PropertyData::molecular_weight(const Component& c) const {
  if (!c.same_as.empty()) {
    const Component* target = find(c.same_as);
    return target ? target->mw : 0.0;
  }
  if (c.is_mixture()) {
    double mw = 0.0;
    for (const auto& [name, x] : c.mole_fractions)
      if (const Component* part = find(name)) mw += x * part->mw;
    return mw;
  }
  return c.mw;
}

// Gives one entry per missing target, such as "Xylene -> m-Xylene", so a synonym can appear
// several times. The answer can shrink after add_database.
std::vector<std::string> PropertyData::unresolved_synonyms() const {
  std::vector<std::string> out;
  for (const Synonym& s : synonyms)
    for (const std::string& name : s.components)
      if (!find(name)) out.push_back(s.text + " -> " + name);
  return out;
}

// Merges by cas, not by name: a compound whose cas is known updates that component, and any other
// is appended if its name is free. Existing pointers into components must not be kept across this
// call.
void PropertyData::add_database(std::vector<Component> compounds) {
  std::map<std::string, std::size_t> by_cas;
  for (std::size_t i = 0; i < components.size(); ++i)
    if (!components[i].cas.empty()) by_cas.emplace(components[i].cas, i);
  for (Component& compound : compounds) {
    auto same = compound.cas.empty() ? by_cas.end() : by_cas.find(compound.cas);
    if (same == by_cas.end()) {
      if (index_.count(compound.name)) continue;  // a name the library gives another compound
      if (compound.parents.empty()) compound.parents = {"_component_"};
      // The size before the push is the position the compound will get. Both indexes must be
      // filled before the move below takes its texts. The by_cas entry lets a later compound with
      // the same cas merge into this one.
      index_.emplace(compound.name, components.size());
      if (!compound.cas.empty()) by_cas.emplace(compound.cas, components.size());
      components.push_back(std::move(compound));
      continue;
    }
    // The reference holds for the rest of this pass because this branch adds nothing to
    // components.
    Component& c = components[same->second];
    // The database's constants replace those of the file, while the name stays and the formula is
    // filled in only if empty.
    c.mw = compound.mw;
    c.tc_k = compound.tc_k;
    c.pc_pa = compound.pc_pa;
    c.tb_k = compound.tb_k;
    c.acentric = compound.acentric;
    c.dipole_cm = compound.dipole_cm;
    if (c.formula.empty()) c.formula = compound.formula;
    // The database's name is kept as an alias unless a component already has it as its name, which
    // would make the alias ambiguous, or it is listed already.
    if (compound.name != c.name && !index_.count(compound.name) &&
        std::find(c.aliases.begin(), c.aliases.end(), compound.name) == c.aliases.end())
      c.aliases.push_back(compound.name);
    // A row already present stays first and the new one becomes its fallback; where there was
    // none, the new row takes the first place.
    for (std::size_t p = 0; p < kPropertyCount; ++p) {
      if (!compound.correlations[p].present) continue;
      if (c.correlations[p].present)
        c.fallbacks[p] = std::move(compound.correlations[p]);
      else
        c.correlations[p] = std::move(compound.correlations[p]);
      // If the file has a curated gas viscosity for Water and prefers ChemSep, the ChemSep row has
      // just become the fallback; the swap puts it first and keeps the curated row as the
      // fallback.
      for (const Preference& pref : preferences)
        if (pref.component == c.name && pref.property == Property(p) &&
            c.fallbacks[p].database == pref.database)
          std::swap(c.correlations[p], c.fallbacks[p]);
    }
  }
  // Rebuilt because components and aliases may have changed since the last one was made.
  names_ = std::make_unique<NameIndex>(*this);
}

std::variant<PropertyData, LoadError> parse_property_data(const std::string& text,
                                                          const std::string& source) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    // The position is part of the place, since text that does not parse has no names to report it
    // by.
    return LoadError{source + ": byte " + std::to_string(e.byte), e.what()};
  }
  try {
    PropertyData d;
    if (!doc.is_object()) throw Bad("document", "must be an object");
    if (text_of(doc, "format", "document") != kFormat)
      throw Bad("document", "\"format\" must be " + in_quotes(std::string(kFormat)));
    d.file = text_of(doc, "file", "document");
    if (d.file.empty() || d.file.size() > kNameLimit)
      throw Bad("document", "\"file\" must have 1 to 127 characters");
    const json& instance = member(doc, "instance", "document");
    // The unsigned test refuses negatives and also 5.0, which is parsed as a floating-point
    // number; zero is excluded separately.
    if (!instance.is_number_unsigned() || instance.get<unsigned long>() == 0)
      throw Bad("document", "\"instance\" must be a positive whole number");
    d.instance = instance.get<unsigned long>();

    const json& objects = member(doc, "objects", "document");
    const json& components = member(doc, "components", "document");
    if (!objects.is_array() || !components.is_array())
      throw Bad("document", "\"objects\" and \"components\" must be lists");

    // Objects and components share one set of names, because a parent is looked up among both and
    // must mean one thing.
    std::set<std::string> names;
    auto claim = [&](const std::string& name, const std::string& where) {
      if (!names.insert(name).second) throw Bad(where, "the name is used twice");
    };
    for (std::size_t i = 0; i < objects.size(); ++i) {
      d.objects.push_back(object_of(objects[i], i));
      claim(d.objects.back().name, "object " + in_quotes(d.objects.back().name));
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
      d.components.push_back(component_of(components[i], i));
      claim(d.components.back().name, "component " + in_quotes(d.components.back().name));
      // One component is pushed per pass, so i is its position. The claim comes first because
      // emplace would silently ignore a repeated name.
      d.index_.emplace(d.components.back().name, i);
    }
    d.synonyms = synonyms_of(doc);
    d.preferences = preferences_of(doc);
    for (const Preference& p : d.preferences)
      if (!d.find(p.component))
        throw Bad("prefer " + in_quotes(p.component), "is no component of the file");
    // Needs the finished index_, and must pass before the data is handed out, since
    // molecular_weight relies on the rules it enforces.
    check_references(d);
    d.names_ = std::make_unique<NameIndex>(d);
    return d;
  } catch (const Bad& bad) {
    // Gives a place such as: source: component "Water", liquid_cp. No partly filled data gets out,
    // since d is local to the try block.
    return LoadError{source + ": " + bad.place, bad.what()};
  } catch (const json::exception& e) {
    // Errors raised by the JSON library while reading values carry no place in the document, so
    // just the source is named.
    return LoadError{source, e.what()};
  }
}

}  // namespace qnhost::prop

#include "tools/check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "host/qnunits.h"
#include "include/stprop.h"
#include "tools/display_units.h"
#include "tools/name_cache.h"
#include "tools/slots.h"
#include "tools/unit_scales.h"

namespace stprop_tool {
namespace {

using qnhost::SlotValue;

// Unit spellings a user would write for each quantity: what a close but
// unknown unit text is matched against.
struct QuantityUnits {
  const char* quantity;
  std::vector<const char*> spellings;
};

const std::vector<QuantityUnits> kSpellings = {
    {"mass flow", {"LB/H", "KG/H", "LB/MIN", "LB/S", "KG/MIN", "KG/S", "T/H"}},
    {"volumetric flow", {"CFH", "CFM", "GPM", "GPH", "L/S", "L/MIN", "M3/H", "BPD"}},
    {"density", {"PCF", "KG/M3", "G/CM3", "LB/FT3", "LB/GAL"}},
    {"heat capacity", {"BTU/LB/DEG F", "CAL/G/DEG K", "KJ/KG/DEG K", "J/KG/DEG K"}},
    {"molar heat capacity", {"BTU/LBMOL/DEG F", "KJ/KGMOL/DEG K"}},
    {"viscosity", {"CPOISE", "CP", "MPA-S", "PA-S", "POISE"}},
    {"thermal conductivity", {"BTU/H/FT/DEG F", "W/M/DEG K", "W/M-K"}},
    {"surface tension", {"DYNES/CM", "N/M", "MN/M"}},
    {"temperature", {"DEG F", "DEG C", "DEG K", "DEG R", "K"}},
    {"pressure", {"PSIA", "PSI", "BAR", "KPA", "MPA", "ATM", "MM HG"}},
    {"duty", {"BTU/H", "KJ/H", "KW", "MMBTU/H"}},
};

bool known_units(const std::string& units) {
  double x = 1.0;
  return units_adjust(units.c_str(), units.c_str(), &x, &x, nullptr, "", "b") != 0;
}

bool convert(const std::string& from, const char* to, double in, double* out) {
  double value = in;
  return units_adjust(from.c_str(), to, &value, out, nullptr, "", "b") != 0;
}

const QuantityUnits* spellings_of(std::string_view quantity) {
  for (const auto& q : kSpellings)
    if (quantity == q.quantity) return &q;
  return nullptr;
}

std::string examples_of(std::string_view quantity) {
  const QuantityUnits* q = spellings_of(quantity);
  if (!q || q->spellings.empty()) return "";
  std::string out = q->spellings[0];
  if (q->spellings.size() > 1) out += std::string(" or ") + q->spellings[1];
  return out;
}

// The accepted spelling closest to an unknown unit text: the slot's own
// quantity first, then any.
std::string closest_units(const std::string& units, std::string_view quantity) {
  std::string best;
  std::size_t best_distance = 3;
  auto consider = [&](const QuantityUnits& q) {
    for (const char* s : q.spellings) {
      const std::size_t d = edit_distance(units, s);
      if (d < best_distance) best_distance = d, best = s;
    }
  };
  if (const QuantityUnits* own = spellings_of(quantity)) consider(*own);
  if (best.empty())
    for (const auto& q : kSpellings) consider(q);
  return best;
}

// The quantity whose units these are, or "".
std::string quantity_of_units(const std::string& units) {
  for (const auto& q : kSpellings) {
    double out = 0.0;
    if (convert(units, q.spellings[0], 1.0, &out)) return q.quantity;
  }
  return "";
}

class Collector {
 public:
  // file: named in each finding; it outlives the collector.
  Collector(const std::string& file, std::vector<Finding>& out) : file_(file), out_(out) {}
  void add(const std::string& object, const std::string& slot, const std::string& message) {
    out_.push_back({file_, object, slot, message});
  }
  // The findings so far, in order.
  std::vector<Finding>& found() { return out_; }

 private:
  const std::string& file_;
  std::vector<Finding>& out_;
};

// What the checks of a report's objects ask again and again of the units
// and property libraries, asked once a text: a report repeats its few
// units and component names across its streams, and neither library
// changes while the report is checked.
// The physical range a number's quantity is checked against.
enum class Range { None, Fraction, Temperature, Pressure, NotNegative };

Range range_of(std::string_view quantity) {
  if (quantity == "fraction") return Range::Fraction;
  if (quantity == "temperature") return Range::Temperature;
  if (quantity == "pressure") return Range::Pressure;
  for (const char* q : {"mass flow", "volumetric flow", "density", "heat capacity", "viscosity",
                        "thermal conductivity", "surface tension", "molecular weight"})
    if (quantity == q) return Range::NotNegative;
  return Range::None;
}

// What the checks of one slot need to know of its name.
struct SlotName {
  const SlotSpec* spec = nullptr;  // null: not a slot any kind reads
  Range range = Range::None;       // of its quantity
  bool component = false;          // names a component the property library is asked about
  bool stream_type = false;        // "Stream Type"
  std::uint32_t required = 0;      // its bits among the required inputs watched
};

class Lookups {
 public:
  // required: the required inputs whose holding is watched, bit j for
  // required[j].
  explicit Lookups(std::vector<const char*> required = {}) : required_(std::move(required)) {}
  // The slot names and unit texts come from the store, which keeps each
  // once: they are looked up by the place of their text.
  const SlotName& slot_name(const std::string& slot) {
    return slot_names_.get(slot, [&](std::string_view name) {
      SlotName n;
      for (std::size_t j = 0; j < required_.size(); ++j)
        if (name == required_[j]) n.required |= std::uint32_t{1} << j;
      n.spec = find_stream_slot(std::string(name));
      if (n.spec) n.range = range_of(n.spec->quantity);
      n.component = name == "PRIMARY FLUID COMPONENT" || name == "LIQUID PHASE FLUID COMPONENT" ||
                    name == "VAPOR PHASE FLUID COMPONENT";
      n.stream_type = name == "Stream Type";
      return n;
    });
  }
  bool known_units(const std::string& units) {
    return known_by_place_.get(units, [&](std::string_view) {
      const auto [it, added] = known_units_.try_emplace(units, false);
      if (added) it->second = stprop_tool::known_units(units);
      return it->second;
    });
  }
  // The finding about a component name, "" when the library knows it.
  const std::string& component_finding(const std::string& name) {
    const auto [it, added] = components_.try_emplace(name);
    if (!added) return it->second;
    const qnhost::ComponentMatch match = qnhost::find_component(name);
    if (!match.name.empty()) return it->second;
    std::string message = "the property library does not know the component \"" + name + "\"";
    if (!match.candidates.empty()) {
      message += "; close:";
      for (std::size_t i = 0; i < match.candidates.size() && i < 5; ++i)
        message += (i > 0 ? ", " : " ") + match.candidates[i];
    }
    it->second = message + "; its properties by component will be fallbacks";
    return it->second;
  }
  // As convert(from, spec.reference_units, in, out): a slot's numbers
  // come in the same few units, asked of each slot's own few.
  bool convert_to_reference(const std::string& from, const SlotSpec& spec, double in, double* out) {
    if (by_spec_.empty()) by_spec_.resize(stream_slots().size());
    const auto i = static_cast<std::size_t>(&spec - stream_slots().data());
    if (i >= by_spec_.size()) return convert(from, spec.reference_units, in, out);
    ToReference& to = by_spec_[i];
    if (to.units.empty()) to.units = spec.reference_units;
    return to.scales.convert(from, to.units, in, out);
  }

 private:
  struct ToReference {
    std::string units;
    UnitScales scales;
  };
  std::vector<const char*> required_;
  std::vector<ToReference> by_spec_;
  NameCache<SlotName, 512> slot_names_;
  NameCache<bool> known_by_place_;
  absl::flat_hash_map<std::string, bool> known_units_;
  absl::flat_hash_map<std::string, std::string> components_;
};

// A text where a number belongs: what it looks like, and how to write it.
std::string text_number_finding(const std::string& text) {
  static const std::regex decimal_comma(R"(\s*[-+]?\d+,\d+\s*)");
  static const std::regex thousands(R"(\s*[-+]?\d{1,3}([,' ]\d{3})+(\.\d+)?\s*)");
  static const std::regex with_units(R"(\s*([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)\s*([^\d\s].*))");
  std::smatch m;
  std::string fixed;
  if (std::regex_match(text, decimal_comma)) {
    fixed = text;
    for (char& c : fixed)
      if (c == ',') c = '.';
    const bool also_thousands = std::regex_match(text, thousands);
    return "the number \"" + text + "\" is stored as text (a decimal comma" +
           (also_thousands ? " or a thousands separator" : "") +
           "), so it is not read; write it as a number, " + fixed + " with its units" +
           (also_thousands ? " (or " + std::string(text).erase(text.find(','), 1) + ")" : "");
  }
  if (std::regex_match(text, thousands)) {
    for (char c : text)
      if (c != ',' && c != '\'' && c != ' ') fixed += c;
    return "the number \"" + text +
           "\" is stored as text (a thousands separator), so it is not read; write it as the "
           "number " +
           fixed + " with its units";
  }
  if (std::regex_match(text, m, with_units))
    return "the number \"" + text +
           "\" is stored as text with its units inside the cell, so it is not read; write the "
           "number " +
           m[1].str() + " with units \"" + m[4].str() + "\"";
  return "a text \"" + text + "\" where a number belongs, so it is not read";
}

// An object's name as its findings give it ("FEED", "FEED (project
// stream)"), made at its first finding: most objects have none.
class ObjectLabel {
 public:
  ObjectLabel(const std::string& name, const char* suffix) : name_(name), suffix_(suffix) {}
  const std::string& text() const {
    if (*suffix_ == '\0') return name_;
    if (text_.empty()) text_ = name_ + suffix_;
    return text_;
  }

 private:
  const std::string& name_;
  const char* suffix_;
  mutable std::string text_;
};

void check_number(Collector& c, Lookups& lookups, const ObjectLabel& object,
                  const std::string& slot, const SlotSpec& spec, Range range,
                  const qnhost::SlotRead& v) {
  const char* quantity = spec.quantity;
  const bool dimensional = spec.reference_units[0] != '\0';
  if (dimensional) {
    if (v.text.empty()) {
      c.add(object.text(), slot,
            "a number without units: each reader takes it in its own working units; give its "
            "units (such as " +
                examples_of(quantity) + ")");
    } else if (double out = 0.0; lookups.convert_to_reference(v.text, spec, v.number, &out)) {
      // Units the library knows, of the slot's quantity (asked first: the
      // usual case, and a conversion needs both units known).
    } else if (!lookups.known_units(v.text)) {
      const std::string close = closest_units(v.text, quantity);
      c.add(object.text(), slot,
            "the units library does not know the units \"" + v.text + "\", so the value is not " +
                "read" + (close.empty() ? "" : "; did you mean " + close + "?"));
      return;
    } else {
      const std::string is = quantity_of_units(v.text);
      if (is == quantity) {
        // The right kind of units, but the value in the slot's own units
        // would not be a finite number.
        c.add(object.text(), slot,
              "the value " + short_number(v.number) + " " + v.text + " is too large to be " +
                  "converted to " + spec.reference_units + ", so the value is not read");
        return;
      }
      c.add(object.text(), slot,
            "the units \"" + v.text + "\" are " + (is.empty() ? "not" : "a " + is + "'s, not") +
                " a " + std::string(quantity) +
                "'s, so the value is not read; write it in units such as " + examples_of(quantity));
      return;
    }
  }
  // Physical range, in the slot's own quantity.
  double value = v.number;
  if (!std::isfinite(value)) {
    c.add(object.text(), slot, "the value is not a finite number");
    return;
  }
  switch (range) {
    case Range::Fraction:
      if (value < 0.0 || value > 1.0)
        c.add(object.text(), slot, "a fraction of " + short_number(value) + ", outside [0, 1]");
      break;
    case Range::Temperature: {
      double kelvin = 0.0;
      if (!v.text.empty() && convert(v.text, "DEG K", value, &kelvin) && kelvin <= 0.0)
        c.add(object.text(), slot,
              "a temperature of " + short_number(value) + " " + v.text +
                  ", at or below absolute zero");
      break;
    }
    case Range::Pressure:
      if (value <= 0.0)
        c.add(object.text(), slot,
              "a pressure of " + short_number(value) + (v.text.empty() ? "" : " " + v.text) +
                  ", not above 0");
      break;
    case Range::NotNegative:
      if (value < 0.0)
        c.add(object.text(), slot,
              "a negative " + std::string(quantity) + " (" + short_number(value) + ")");
      break;
    case Range::None:
      break;
  }
}

void check_component(Collector& c, Lookups& lookups, const ObjectLabel& object,
                     const std::string& slot, const std::string& name) {
  if (name.empty()) return;
  const std::string& finding = lookups.component_finding(name);
  if (!finding.empty()) c.add(object.text(), slot, finding);
}

bool is_sim_case(unsigned long id) { return id == 705 || id == 805 || id == 905; }
bool is_stream(unsigned long id) { return id == 3005 || id == 3105 || id == 3205 || id == 3305; }

// The "Stream Type" texts the zyk import tells a liquid or a gas by
// (letter case aside); any other leaves the stream uncompleted.
const char* const kZykStreamTypes[] = {
    "Liquid", "Process Liquid", "Cooling Water", "Heat Transfer Liq", "Gaseous", "Process Gas"};

bool same_text_nocase(const std::string& a, const char* b) {
  const std::string other = b;
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(other[i])))
      return false;
  return true;
}

void check_zyk_stream_type(Collector& c, const std::string& object, const qnhost::SlotRead& value) {
  std::string known;
  for (const char* t : kZykStreamTypes) {
    if (value.kind == SlotValue::Kind::Text && same_text_nocase(value.text, t)) return;
    known += (known.empty() ? "" : ", ") + std::string(t);
  }
  c.add(object, "Stream Type",
        (value.kind == SlotValue::Kind::Text ? "\"" + value.text + "\"" : std::string("a number")) +
            " is not a stream type the zyk import knows (" + known +
            "), so the stream's phase cannot be told and it is not completed");
}

// held: where the object's required inputs are marked (null: not asked).
void check_object(Collector& c, Lookups& lookups, const qnhost::ObjectRef& ref,
                  const ObjectLabel& label, const std::string& kind, bool library_loaded,
                  std::uint32_t* held = nullptr) {
  const bool zyk = kind == "zyk";
  const bool sim_case = is_sim_case(ref.class_id);
  // An object's findings are listed in its slots' name order. Each slot's
  // findings are its own, so the slots are checked in the record's own
  // order (no sort), and only an object with findings of more than one
  // slot has them put in name order afterwards.
  std::vector<Finding>& found = c.found();
  const std::size_t first = found.size();
  qnhost::visit_slots(ref, false, [&](const qnhost::SlotRead& value) {
    const std::string& slot = value.name;
    const SlotName& name = lookups.slot_name(slot);
    if (held && name.required && (value.kind != SlotValue::Kind::Text || !value.text.empty()))
      *held |= name.required;
    const SlotSpec* spec = name.spec;
    if (!spec) {
      const std::string close = closest_stream_slot(slot);
      c.add(label.text(), slot,
            (kind.empty() ? std::string("not a slot any simulator kind reads")
                          : "not a slot of " + kind + " streams") +
                (close.empty() ? "" : "; did you mean " + close + "?"));
      return;
    }
    if (zyk && name.stream_type && sim_case) check_zyk_stream_type(c, label.text(), value);
    if (spec->kind == SlotKind::Number) {
      if (value.kind == SlotValue::Kind::Number)
        check_number(c, lookups, label, slot, *spec, name.range, value);
      else if (value.kind == SlotValue::Kind::Text)
        c.add(label.text(), slot, text_number_finding(value.text));
      else
        c.add(label.text(), slot, "a list where a number belongs, so it is not read");
    }
    if (library_loaded && value.kind == SlotValue::Kind::Text && name.component)
      check_component(c, lookups, label, slot, value.text);
  });
  // None, or all of one slot: already in order.
  const auto own = found.begin() + static_cast<std::ptrdiff_t>(first);
  if (std::adjacent_find(own, found.end(), [](const Finding& a, const Finding& b) {
        return a.slot != b.slot;
      }) == found.end())
    return;
  // Each slot's place in name order.
  absl::flat_hash_map<std::string, std::size_t> place;
  qnhost::visit_slots(
      ref, true, [&](const qnhost::SlotRead& slot) { place.emplace(slot.name, place.size()); });
  // Every finding's slot is one of the object's; its own findings keep
  // their order.
  std::stable_sort(own, found.end(), [&](const Finding& a, const Finding& b) {
    return place.at(a.slot) < place.at(b.slot);
  });
}

// project_objects: the records of the project's file.
void check_source(Collector& c, const qnhost::ProjectInfo& project,
                  const std::vector<qnhost::ObjectRef>& project_objects, const std::string& kind) {
  const qnhost::ObjectRef options{project.file, 100, "QUARNEL sizer options"};
  std::optional<SlotValue> source;
  for (const auto& ref : project_objects)
    if (ref.name == options.name) source = qnhost::get_slot(ref, "source type");
  std::string known;
  for (const auto& t : known_source_texts()) known += (known.empty() ? "" : ", ") + t;
  const std::string then =
      kind.empty() ? "; or name the kind with --simulator" : "; run as " + kind + " as asked";
  if (!source || source->kind != SlotValue::Kind::Text) {
    c.add(options.name, "source type",
          "no source-type text, so no simulator is identified; write one of: " + known + then);
    return;
  }
  const int code = check_which_sim_used(source->text.c_str());
  if (code == SIM_SOURCE_ORLENT)
    c.add(options.name, "source type",
          "\"" + source->text + "\" is a simulator whose streams the module does not complete" +
              then);
  else if (code == 0)
    c.add(options.name, "source type",
          "\"" + source->text + "\" identifies no simulator; known texts: " + known + then);
}

}  // namespace

const std::vector<std::string>& known_source_texts() {
  static const std::vector<std::string> texts = {
      "TamrelTech", "Tamrel Plus", "Lindqor's Vokex", "Tamrel VOKEX", "Quesna",
      "Brintel",    "Halbrook",    "Selvane",         "ZYK...",
  };
  return texts;
}

std::vector<Finding> input_findings(const std::string& report, const qnhost::ProjectInfo& project,
                                    const std::string& kind, std::vector<std::uint32_t>* held) {
  std::vector<Finding> out;
  Collector c(report, out);
  const std::vector<qnhost::ObjectRef> project_objects = qnhost::objects(project.file);
  check_source(c, project, project_objects, kind);
  const bool library_loaded = qnhost::property_data_status().loaded;
  std::vector<const char*> required;
  if (held) {
    held->clear();
    if (const KindSlots* k = kind_slots(kind)) required = required_slots(*k);
    if (required.empty() || required.size() > 32) held = nullptr;
  }
  Lookups lookups(std::move(required));
  for (const auto& ref : qnhost::objects(project.sim_case_file))
    if (is_sim_case(ref.class_id)) {
      std::uint32_t* mask = held ? &held->emplace_back(0) : nullptr;
      check_object(c, lookups, ref, ObjectLabel(ref.name, ""), kind, library_loaded, mask);
    }
  for (const auto& ref : project_objects)
    if (is_stream(ref.class_id))
      check_object(c, lookups, ref, ObjectLabel(ref.name, " (project stream)"), kind,
                   library_loaded);
  return out;
}

RunFindings::RunFindings(std::string report, const std::string& kind, std::size_t limit)
    : report_(std::move(report)), slots_(kind_slots(kind)), limit_(limit) {}

// Whether the next finding of list is made, or only counted. The first
// `limit` of the missing inputs followed by the fallbacks are the first
// `limit` of both, as take() puts them.
bool RunFindings::make(const std::vector<Finding>& list) {
  if (list.size() < limit_) return true;
  ++not_made_;
  return false;
}

void RunFindings::add(const StreamOutcome& o, const StreamRecord& record,
                      const StreamResult& stream) {
  add(
      o, [&](std::size_t group) { return record.met(group); }, stream);
}

void RunFindings::add(const StreamCopy& copy, const StreamResult& stream) {
  add(
      copy.outcome(), [&](std::size_t group) { return copy.met(group); }, stream);
}

template <class Met>
void RunFindings::add(const StreamOutcome& o, const Met& met, const StreamResult& stream) {
  if (slots_ && !o.energy) {
    Collector c(report_, missing_);
    for (std::size_t g = 0; g < slots_->required.size(); ++g) {
      const Requirement& r = slots_->required[g];
      if (met(g) || !make(missing_)) continue;
      std::string names;
      for (std::size_t i = 0; i < r.any_of.size(); ++i)
        names += (i == 0                     ? ""
                  : i + 1 == r.any_of.size() ? " or "
                                             : ", ") +
                 std::string(r.any_of[i]);
      c.add(o.name, "", "no " + names + "; " + r.consequence);
    }
  }
  Collector c(report_, fallbacks_);
  for (const auto& v : stream.values)
    if (v.source == Source::Fallback && make(fallbacks_))
      c.add(stream.name, v.slot,
            "fallback: the module's fixed default " +
                (v.value ? short_number(*v.value) : std::string("?")) +
                (v.units.empty() ? "" : " " + v.units.str()) +
                ", the library having no estimate (" + v.detail.str() + ")");
}

std::vector<Finding> RunFindings::take() {
  std::vector<Finding> out = std::move(missing_);
  out.insert(out.end(), std::make_move_iterator(fallbacks_.begin()),
             std::make_move_iterator(fallbacks_.end()));
  missing_.clear();
  fallbacks_.clear();
  return out;
}

std::string finding_line(const Finding& f) {
  std::string line = f.file;
  if (!f.object.empty()) line += ", " + f.object;
  if (!f.slot.empty()) line += ", " + f.slot;
  return line + ": " + f.message;
}

void print_findings(std::ostream& out, const std::vector<Finding>& findings, std::size_t limit,
                    std::size_t total) {
  if (total == static_cast<std::size_t>(-1)) total = findings.size();
  for (std::size_t i = 0; i < findings.size() && i < limit; ++i)
    out << finding_line(findings[i]) << "\n";
  if (total > limit)
    out << "... and " << total - limit << " more, not shown here; stprop check lists every one\n";
  out << total << (total == 1 ? " finding" : " findings") << "\n";
}

}  // namespace stprop_tool

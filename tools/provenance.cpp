#include "tools/provenance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "host/qnunits.h"
#include "tools/display_units.h"
#include "tools/name_cache.h"
#include "tools/slots.h"
#include "tools/unit_scales.h"

namespace stprop_tool {
namespace {

using qnhost::SlotValue;

enum class Kind { State, MassFlow, Density, VolumetricFlow, Property, Component };

// A property the property batch keeps or estimates: its slot on the
// simulator-case object as the simulator names it, the library functions
// that estimate it ("lib_cp_" + "for_stream" or "for_phase"), the phase text
// they are asked with and the units of their answers.
struct PropertyRow {
  const char* sim_slot;
  const char* library;
  const char* library_phase;
  const char* library_units;
};

struct Row {
  ResultRow row;
  Kind kind;
  PropertyRow property;
};

const Row kRows[] = {
    {{"temperature", "", "TEMPERATURE"}, Kind::State, {}},
    {{"pressure", "", "PRESSURE"}, Kind::State, {}},
    {{"mass vapour fraction", "", "VAPOR FRACTION"}, Kind::State, {}},
    {{"molecular weight", "", "MOLECULAR WEIGHT"}, Kind::State, {}},
    {{"mass flow", "liquid", "LIQUID MASS FLOW"}, Kind::MassFlow, {}},
    {{"mass flow", "vapour", "VAPOR MASS FLOW"}, Kind::MassFlow, {}},
    {{"mass flow", "solid", "SOLID MASS FLOW"}, Kind::MassFlow, {}},
    {{"mass flow", "total", "TOTAL MASS FLOW"}, Kind::MassFlow, {}},
    {{"density", "liquid", "LIQUID MASS DENSITY"}, Kind::Density, {}},
    {{"density", "vapour", "VAPOR MASS DENSITY"}, Kind::Density, {}},
    {{"density", "solid", "SOLID MASS DENSITY"}, Kind::Density, {}},
    {{"density", "total", "TOTAL MASS DENSITY"}, Kind::Density, {}},
    {{"volumetric flow", "liquid", "LIQUID VOLUMETRIC FLOW"}, Kind::VolumetricFlow, {}},
    {{"volumetric flow", "vapour", "VAPOR VOLUMETRIC FLOW"}, Kind::VolumetricFlow, {}},
    {{"volumetric flow", "solid", "SOLID VOLUMETRIC FLOW"}, Kind::VolumetricFlow, {}},
    {{"volumetric flow", "total", "TOTAL VOLUMETRIC FLOW"}, Kind::VolumetricFlow, {}},
    {{"heat capacity", "liquid", "LIQUID SPECIFIC HEAT CAPACITY"},
     Kind::Property,
     {"LIQUID SPECIFIC HEAT CAPACITY (sim)", "lib_cp_", "liquid", "CAL/G/DEG K"}},
    {{"viscosity", "liquid", "LIQUID VISCOSITY"},
     Kind::Property,
     {"LIQUID VISCOSITY (sim)", "lib_vis_", "liquid", "POISE"}},
    {{"thermal conductivity", "liquid", "LIQUID CONDUCTIVITY"},
     Kind::Property,
     {"LIQUID CONDUCTIVITY (sim)", "lib_cond_", "liquid", "CAL/CM/S/DEG K"}},
    {{"surface tension", "liquid", "SURFACE TENSION"},
     Kind::Property,
     {"SURFACE TENSION (sim)", "lib_st_", "liquid", "DYNES/CM"}},
    {{"heat capacity", "vapour", "VAPOR SPECIFIC HEAT CAPACITY"},
     Kind::Property,
     {"VAPOR SPECIFIC HEAT CAPACITY (sim)", "lib_cp_", "gas", "CAL/G/DEG K"}},
    {{"viscosity", "vapour", "VAPOR VISCOSITY"},
     Kind::Property,
     {"VAPOR VISCOSITY (sim)", "lib_vis_", "gas", "POISE"}},
    {{"thermal conductivity", "vapour", "VAPOR CONDUCTIVITY"},
     Kind::Property,
     {"VAPOR CONDUCTIVITY (sim)", "lib_cond_", "gas", "CAL/CM/S/DEG K"}},
    {{"component", "", "Component 1"}, Kind::Component, {}},
    {{"component", "", "Component 2"}, Kind::Component, {}},
    {{"component", "", "Component 3"}, Kind::Component, {}},
    {{"component", "", "Component 4"}, Kind::Component, {}},
};

// Inputs from which the stream checks take a stream's mass flows.
const char* const kMassFlowInputs[] = {
    "TOTAL MASS FLOW",
    "LIQUID MASS FLOW",
    "VAPOR MASS FLOW",
    "SOLID MASS FLOW",
    "SOLID MASS FLOW (SIM)",
    "Light liquid mass flow",
    "Heavy liquid mass flow",
    "CONVENTIONAL SOLID MASS FLOW",
    "NON CONVENTIONAL SOLID MASS FLOW",
};

bool same(double a, double b) {
  return std::abs(a - b) <= 1e-9 * std::max({std::abs(a), std::abs(b), 1e-300});
}

constexpr std::size_t kRowCount = std::size(kRows);

// Which of a row's slot the road wrote (deletions aside): the object of
// its last write in any step and in the property batch, and whether the
// component import wrote it.
struct RowWrites {
  signed char last = -1;        // -1 none, 1 the simulator-case object, 0 the project stream
  signed char last_batch = -1;  // the same, in the property batch
  bool imported = false;
  // Whether the property batch deleted the slot from the object of its last
  // write after that write (no other step's deletion comes after it).
  bool batch_deleted = false;
};

// The property batch's last library call for a property (what the rules
// read of it), and whether a by-composition call of the same phase gave no
// estimate.
struct PropertyAnswer {
  bool called = false;
  double answer = -1.0;
  double t_k = 0.0;
  double covered = 0.0;
  bool by_override = false;  // answered by the host's override
  bool for_stream = false;   // a by-composition ("_for_stream") call
  bool for_phase = false;    // a by-component ("_for_phase") call
  const char* phase = "";    // the library's phase text it was asked with
  std::string component;
  std::string reason;
  bool composition_gave_none = false;
};

}  // namespace

struct StreamRecord::State {
  // The slots whose values before the road count: the rows' first (a
  // row's index is its slot's), then the mass-flow inputs and the kind's
  // required inputs.
  std::vector<const char*> slots;
  absl::flat_hash_map<std::string_view, std::size_t> index;
  // The property rows: index, the library functions' prefix and the phase
  // text they are asked with.
  struct PropertyIndex {
    std::size_t row;
    std::string_view prefix, phase;
  };
  std::vector<PropertyIndex> property_rows;
  qnhost::ObjectRef sim_object;
  qnhost::ObjectRef project_stream;
  // Whether the values before the road are kept, or only whether each
  // slot held an input (had_before, by index: 1 for a number or a list or a
  // text that is not empty).
  bool values_kept = true;
  std::vector<std::optional<SlotValue>> sim_before;
  std::vector<std::optional<SlotValue>> stream_before;
  std::vector<char> sim_had, stream_had;
  // What the simulator-case object of the next road held of the required
  // inputs, when told (held_inputs()).
  std::optional<std::uint32_t> held_mask;
  // The kind's required inputs, by index: all of them (in the order of
  // required_slots()) and by group.
  std::vector<std::size_t> required;
  std::vector<std::vector<std::size_t>> groups;
  RowWrites writes[kRowCount];
  PropertyAnswer answers[kRowCount];
  // The slots the rules read after the road: the rows' (a row's index is
  // its slot's), then the few others (kAfterSlots).
  absl::flat_hash_map<std::string_view, std::size_t> after_index;
  std::vector<std::string> after_slots;
  // index, asked of the slot names the road writes and of those the objects
  // hold before it, by the place of their texts (-1: not a slot that counts).
  NameCache<long> written_index;
  NameCache<long, 512> held_index;
  // The units library's conversions the rules ask (on the road's thread
  // only, as input_index).
  mutable UnitScales scales;
  const std::string mass_flow_units = "LB/H";
  std::string library_units[kRowCount];  // a property row's, as the scales are asked them

  // What a library function's name tells of its calls: the prefix of the
  // property rows it begins with (-1: none; no prefix begins another),
  // whether it is the rows' by-composition function (the prefix and
  // "for_stream"), and whether it is a by-composition or a by-component one.
  struct Function {
    long prefix = -1;
    bool by_stream = false;
    bool for_stream = false;
    bool for_phase = false;
  };
  std::vector<std::string_view> prefixes, phases;
  std::vector<long> row_by_prefix_phase;  // [prefix * phases.size() + phase], -1: none
  // The library's few function names, each told apart once (at most
  // kFunctionsKept; a name past them is told apart at each call).
  static constexpr std::size_t kFunctionsKept = 32;
  std::vector<std::pair<std::string, Function>> functions;

  Function function_of(const std::string& name) {
    for (const auto& [text, f] : functions)
      if (text.size() == name.size() && std::memcmp(text.data(), name.data(), name.size()) == 0)
        return f;
    Function f;
    const std::string_view n = name;
    for (std::size_t p = 0; p < prefixes.size() && f.prefix < 0; ++p)
      if (n.starts_with(prefixes[p])) {
        f.prefix = static_cast<long>(p);
        f.by_stream = n.substr(prefixes[p].size()) == "for_stream";
      }
    f.for_stream = n.find("_for_stream") != std::string_view::npos;
    f.for_phase = n.find("_for_phase") != std::string_view::npos;
    if (functions.size() < kFunctionsKept) functions.emplace_back(name, f);
    return f;
  }
  // The property row of a call of f with that phase text, or -1 (no two rows
  // share a prefix and a phase).
  long row_of(const Function& f, const std::string& phase) const {
    if (f.prefix < 0) return -1;
    for (std::size_t h = 0; h < phases.size(); ++h)
      if (phase == phases[h])
        return row_by_prefix_phase[static_cast<std::size_t>(f.prefix) * phases.size() + h];
    return -1;
  }

  long index_of(std::string_view slot) const {
    const auto it = index.find(slot);
    return it == index.end() ? -1 : static_cast<long>(it->second);
  }
  std::size_t add(const char* slot) {
    auto [it, added] = index.emplace(slot, slots.size());
    if (added) slots.push_back(slot);
    return it->second;
  }
  const SlotValue* before(bool on_sim, std::size_t i) const {
    const auto& v = (on_sim ? sim_before : stream_before)[i];
    return v ? &*v : nullptr;
  }
};

// What a stream's result is made from, copied on the road's thread: the
// record's notes of the road, the values before it, the values after it of
// every slot the rules read, and the answers of the units library they
// need.
struct StreamCopyData {
  StreamOutcome outcome;
  RowWrites writes[kRowCount];
  PropertyAnswer answers[kRowCount];
  std::vector<std::optional<SlotValue>> sim_before, stream_before;  // by State::index
  std::vector<std::optional<SlotValue>> sim_now, stream_now;        // by State::after_index
  // Per property row the batch wrote to the project stream from an answer:
  // whether the answer converts into the written value's units, and to what.
  bool converted[kRowCount] = {};
  double expected[kRowCount] = {};
  bool mass_flow_input = false;
};

namespace {

using State = StreamRecord::State;

// Slots the rules read after the road besides the rows'.
const char* const kAfterSlots[] = {"PRIMARY FLUID COMPONENT", "Component 1 Flow",
                                   "Component 2 Flow", "Component 3 Flow", "Component 4 Flow"};

// A mass-flow input the stream checks can read, among the values before
// the road: a number whose units are a mass flow's (or none).
bool mass_flow_input_in(const State& s, const std::vector<std::optional<SlotValue>>& sim,
                        const std::vector<std::optional<SlotValue>>& stream) {
  for (const char* slot : kMassFlowInputs)
    for (const auto* values : {&sim, &stream}) {
      const auto& v = (*values)[s.index.at(slot)];
      double out = 0;
      if (v && v->kind == SlotValue::Kind::Number &&
          (v->text.empty() || s.scales.convert(v->text, s.mass_flow_units, v->number, &out)))
        return true;
    }
  return false;
}

// What the module did to one stream, with the lookups the rules need: read
// from the store and the units library while the store still holds the
// stream as its road left it, or from a copy (then on any thread).
class StreamView {
 public:
  explicit StreamView(const State& s)
      : s_(s),
        writes_(s.writes),
        answers_(s.answers),
        sim_before_(s.sim_before),
        stream_before_(s.stream_before) {}
  StreamView(const State& s, const StreamCopyData& c)
      : s_(s),
        c_(&c),
        writes_(c.writes),
        answers_(c.answers),
        sim_before_(c.sim_before),
        stream_before_(c.stream_before) {}

  // The object of the row's last write (in the property batch only, with
  // batch), or -1 when none.
  int written(std::size_t row, bool batch = false) const {
    return batch ? writes_[row].last_batch : writes_[row].last;
  }
  // Whether the row's slot is still where the property batch last wrote
  // it: nothing but a deletion through a handle takes a slot away.
  bool held_after_batch(std::size_t row) const {
    return writes_[row].last_batch >= 0 && !writes_[row].batch_deleted;
  }
  bool imported(std::size_t row) const { return writes_[row].imported; }
  std::optional<SlotValue> now(bool on_sim, const std::string& slot) const {
    if (!c_) return qnhost::get_slot(on_sim ? s_.sim_object : s_.project_stream, slot);
    const auto it = s_.after_index.find(slot);
    if (it == s_.after_index.end()) return std::nullopt;
    return (on_sim ? c_->sim_now : c_->stream_now)[it->second];
  }
  const SlotValue* before(bool on_sim, std::size_t row) const {
    const auto& v = (on_sim ? sim_before_ : stream_before_)[row];
    return v ? &*v : nullptr;
  }
  bool has_number_now(const std::string& slot) const {
    for (bool on_sim : {true, false}) {
      auto v = now(on_sim, slot);
      if (v && v->kind == SlotValue::Kind::Number) return true;
    }
    return false;
  }
  bool has_text_now(const std::string& slot, const std::string& text) const {
    for (bool on_sim : {true, false}) {
      auto v = now(on_sim, slot);
      if (v && v->kind == SlotValue::Kind::Text && v->text == text) return true;
    }
    return false;
  }
  // A mass-flow input the stream checks can read.
  bool has_mass_flow_input() const {
    return c_ ? c_->mass_flow_input : mass_flow_input_in(s_, sim_before_, stream_before_);
  }
  const PropertyAnswer& answer(std::size_t row) const { return answers_[row]; }
  // Whether property row i's library answer converts into units (and to
  // what).
  bool answer_in(std::size_t i, const std::string& units, double* expected) const;

 private:
  const State& s_;
  const StreamCopyData* c_ = nullptr;
  const RowWrites* writes_;
  const PropertyAnswer* answers_;
  const std::vector<std::optional<SlotValue>>& sim_before_;
  const std::vector<std::optional<SlotValue>>& stream_before_;
};

// r's slot is already v's: only the value is filled in.
void fill_value(ResultValue& r, const SlotValue& v) {
  if (v.kind == SlotValue::Kind::Number) {
    r.value = v.number;
    r.units = v.text;
  } else if (v.kind == SlotValue::Kind::Text) {
    r.text = v.text;
  } else {
    r.text = v.ValueText();
  }
}

// A value the module wrote (or that was there before, when it wrote none):
// on the object it was last written to, else the simulator-case object's,
// else the project stream's.
void plain_value(const StreamView& view, std::size_t row, ResultValue& r) {
  const std::string& slot = r.slot;
  if (const int w = view.written(row); w >= 0) {
    auto v = view.now(w == 1, slot);
    if (v) {
      fill_value(r, *v);
      const SlotValue* old = view.before(w == 1, row);
      r.source = old && *old == *v ? Source::Report : Source::Derived;
      return;
    }
  }
  for (bool on_sim : {true, false})
    if (auto v = view.now(on_sim, slot)) {
      fill_value(r, *v);
      r.source = Source::Report;
      return;
    }
  r.slot = Text();
}

std::string fallback_reason(const StreamView& view, const PropertyAnswer& c) {
  if (c.reason == "unknown component") return "unknown component " + c.component;
  // The water formulations' own reasons (a phase asked against its
  // saturation temperature) say more than the correlations' range.
  if (c.reason.find("temperature") != std::string::npos &&
      c.reason.find("saturation") == std::string::npos) {
    if (!view.has_number_now("TEMPERATURE")) return "no temperature";
    return "temperature " + short_number(c.t_k) + " K outside every " +
           (std::strcmp(c.phase, "gas") == 0 ? "vapour" : c.phase) + " correlation's range" +
           (c.for_phase ? " for " + c.component : "");
  }
  if (c.reason.empty()) return "no estimate";
  return c.reason;
}

using Rows = StreamRecord::Rows;

// With rows below All, only whether the value fell back counts: a value
// that cannot (kept, or written with no library call) is left unread, and
// only a fallback's detail is made (FallbacksCounted: counted_fallback()).
void property_value(const StreamView& view, std::size_t i, ResultValue& r, Rows rows = Rows::All) {
  const Row& row = kRows[i];
  const bool details = rows == Rows::All;
  const int w = view.written(i, true);
  if (w < 0) {
    if (details) plain_value(view, i, r);
    return;
  }
  const PropertyAnswer* c = &view.answer(i);
  if (!details && (w == 1 || !c->called)) return;
  auto v = view.now(w == 1, r.slot);
  if (!v) {
    r.slot = Text();
    return;
  }
  fill_value(r, *v);
  if (w == 1) {
    r.source = Source::Kept;
    if (!details) return;
    const SlotValue* main = view.before(true, i);
    if (!(main && main->kind == SlotValue::Kind::Number && main->number != 0.0))
      r.detail = std::string("from ") + row.property.sim_slot;
    return;
  }
  if (!c->called) {
    r.source = Source::Estimated;
    return;
  }
  if (c->answer < 0.0) {
    r.source = Source::Fallback;
    r.detail = fallback_reason(view, *c);
    return;
  }
  double expected = c->answer;
  const bool converted = view.answer_in(i, r.units, &expected);
  if (converted && r.value && !same(expected, *r.value)) {
    r.source = Source::Fallback;
    r.detail = "estimate " + short_number(c->answer) + " " + row.property.library_units +
               " outside the accepted range";
    return;
  }
  r.source = Source::Estimated;
  if (!details) return;
  if (c->by_override) {
    r.detail = "host override";
  } else if (c->for_stream) {
    r.detail = "by composition";
    if (c->covered > 0.0 && c->covered < 0.9995)
      r.detail += ", " + short_number(100.0 * c->covered) + "% covered";
  } else {
    r.detail = "by component " + c->component;
    if (!view.has_text_now("PRIMARY FLUID COMPONENT", c->component)) r.detail += " (default)";
    if (c->composition_gave_none) r.detail += "; composition gave none";
  }
}

// The library's answer for property row i in units ("" takes it as it is).
bool answer_in_units(const State& s, std::size_t i, double answer, const std::string& units,
                     double* expected) {
  *expected = answer;
  return units.empty() || s.scales.convert(s.library_units[i], units, answer, expected);
}

bool StreamView::answer_in(std::size_t i, const std::string& units, double* expected) const {
  if (!c_) return answer_in_units(s_, i, answers_[i].answer, units, expected);
  *expected = c_->expected[i];
  return c_->converted[i];
}

void component_value(const StreamView& view, std::size_t i, ResultValue& r) {
  auto name = view.now(true, r.slot);
  if (!name || name->kind != SlotValue::Kind::Text) {
    r.slot = Text();
    return;
  }
  r.text = name->text;
  if (auto flow = view.now(true, r.slot.str() + " Flow");
      flow && flow->kind == SlotValue::Kind::Number) {
    r.value = flow->number;
    r.units = flow->text;
  }
  r.source = view.imported(i) ? Source::Derived : Source::Report;
  if (r.source == Source::Derived) r.detail = "component import";
}

bool positive(const ResultValue* v) { return v && v->value && *v->value > 0.0; }

// A stream's mass flows by phase, as the rules for its other rows need
// them.
class MassFlows {
 public:
  void set(const char* phase, const ResultValue* flow) {
    for (auto& [p, f] : flows_)
      if (!p || std::strcmp(p, phase) == 0) {
        p = phase;
        f = flow;
        return;
      }
  }
  const ResultValue* of(const char* phase) const {
    for (const auto& [p, f] : flows_)
      if (p && std::strcmp(p, phase) == 0) return f;
    return nullptr;
  }

 private:
  std::pair<const char*, const ResultValue*> flows_[4] = {};
};

// A 0 the module wrote for want of an input. Mass flows: no readable
// mass-flow input; densities and volumetric flows: a phase that flows but
// has no density to divide by, or a mass flow that is itself for want of
// an input.
void mark_no_input(const StreamView& view, const Row& row, ResultValue& r,
                   const MassFlows& mass_flows) {
  if (r.source != Source::Derived || !r.value || *r.value != 0.0) return;
  if (row.kind == Kind::MassFlow) {
    if (!view.has_mass_flow_input()) {
      r.source = Source::NoInput;
      r.detail = "no TOTAL MASS FLOW";
    }
    return;
  }
  if (row.kind != Kind::Density && row.kind != Kind::VolumetricFlow) return;
  const ResultValue* flow = mass_flows.of(row.row.phase);
  if (flow && flow->source == Source::NoInput) {
    r.source = Source::NoInput;
    r.detail = flow->detail;
  } else if ((!flow || flow->source == Source::Absent) && !view.has_mass_flow_input()) {
    r.source = Source::NoInput;
    r.detail = "no TOTAL MASS FLOW";
  } else if (positive(flow)) {
    r.source = Source::NoInput;
    r.detail = std::string("no ") + row.row.phase + " density input";
  }
}

// A row's quantity, phase and slot as result texts, made once.
struct RowTexts {
  Text quantity, phase, slot;
};
const RowTexts& row_texts(std::size_t i) {
  static const std::vector<RowTexts> texts = [] {
    std::vector<RowTexts> out;
    for (const Row& r : kRows) out.push_back({r.row.quantity, r.row.phase, r.row.slot});
    return out;
  }();
  return texts[i];
}

// A result value of row i, before its value is looked up.
ResultValue row_value(std::size_t i) {
  const RowTexts& t = row_texts(i);
  ResultValue r;
  r.quantity = t.quantity;
  r.phase = t.phase;
  r.slot = t.slot;
  return r;
}

// Whether property row i fell back, as property_value() tells it, when the
// fallbacks are only counted: no result value is made, and of the value
// only its units and number are read.
bool counted_fallback(const StreamView& view, std::size_t i) {
  const int w = view.written(i, true);
  if (w != 0) return false;  // kept, or not written by the batch
  const PropertyAnswer& c = view.answer(i);
  if (!c.called) return false;
  // No estimate: a fallback wherever the written slot is still there.
  if (c.answer < 0.0 && view.held_after_batch(i)) return true;
  const auto v = view.now(false, row_texts(i).slot.str());
  if (!v) return false;
  if (c.answer < 0.0) return true;
  if (v->kind != SlotValue::Kind::Number) return false;
  double expected = c.answer;
  return view.answer_in(i, v->text, &expected) && !same(expected, v->number);
}

}  // namespace

const std::vector<ResultRow>& result_rows() {
  static const std::vector<ResultRow> rows = [] {
    std::vector<ResultRow> out;
    for (const Row& r : kRows) out.push_back(r.row);
    return out;
  }();
  return rows;
}

StreamRecord::StreamRecord(const std::string& kind, Rows rows) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.values_kept = rows == Rows::All;
  for (std::size_t i = 0; i < kRowCount; ++i) {
    s.add(kRows[i].row.slot);
    if (kRows[i].kind == Kind::Property) {
      s.library_units[i] = kRows[i].property.library_units;
      s.property_rows.push_back({i, kRows[i].property.library, kRows[i].property.library_phase});
    }
  }
  const auto place = [](std::vector<std::string_view>& in, std::string_view text) {
    const auto at = std::find(in.begin(), in.end(), text);
    if (at != in.end()) return static_cast<std::size_t>(at - in.begin());
    in.push_back(text);
    return in.size() - 1;
  };
  for (const auto& [row, prefix, phase] : s.property_rows) {
    place(s.prefixes, prefix);
    place(s.phases, phase);
  }
  s.row_by_prefix_phase.assign(s.prefixes.size() * s.phases.size(), -1);
  for (const auto& [row, prefix, phase] : s.property_rows)
    s.row_by_prefix_phase[place(s.prefixes, prefix) * s.phases.size() + place(s.phases, phase)] =
        static_cast<long>(row);
  for (const char* slot : kMassFlowInputs) s.add(slot);
  if (const KindSlots* k = kind_slots(kind))
    for (const Requirement& r : k->required) {
      auto& group = s.groups.emplace_back();
      for (const char* slot : r.any_of) {
        group.push_back(s.add(slot));
        s.required.push_back(group.back());
      }
    }
  if (s.values_kept) {
    s.sim_before.resize(s.slots.size());
    s.stream_before.resize(s.slots.size());
  } else {
    s.sim_had.resize(s.slots.size());
    s.stream_had.resize(s.slots.size());
  }
  for (std::size_t i = 0; i < kRowCount; ++i) s.after_slots.emplace_back(kRows[i].row.slot);
  for (const char* slot : kAfterSlots) s.after_slots.emplace_back(slot);
  for (std::size_t i = 0; i < s.after_slots.size(); ++i) s.after_index.emplace(s.after_slots[i], i);
}

StreamRecord::~StreamRecord() = default;

void StreamRecord::begin(const qnhost::ObjectRef& sim_object,
                         const qnhost::ObjectRef& project_stream) {
  State& s = *state_;
  s.sim_object = sim_object;
  s.project_stream = project_stream;
  // An object holds few slots before its road: one pass over them all
  // costs less than a lookup for each slot that counts, and only the values
  // of those that count are copied.
  const auto capture = [&](const qnhost::ObjectRef& ref,
                           std::vector<std::optional<SlotValue>>& to) {
    for (auto& v : to) v.reset();
    qnhost::visit_slots(ref, false, [&](const qnhost::SlotRead& slot) {
      if (const long i = s.held_index.get(slot.name, [&](auto n) { return s.index_of(n); }); i >= 0)
        to[i] = slot.value();
    });
  };
  // Without the values, only whether each slot held an input.
  const auto capture_had = [&](const qnhost::ObjectRef& ref, std::vector<char>& to) {
    std::fill(to.begin(), to.end(), 0);
    qnhost::visit_slots(ref, false, [&](const qnhost::SlotRead& slot) {
      if (const long i = s.held_index.get(slot.name, [&](auto n) { return s.index_of(n); }); i >= 0)
        to[i] = slot.kind != SlotValue::Kind::Text || !slot.text.empty();
    });
  };
  if (s.values_kept) {
    capture(s.sim_object, s.sim_before);
    capture(s.project_stream, s.stream_before);
  } else {
    if (s.held_mask) {
      std::fill(s.sim_had.begin(), s.sim_had.end(), 0);
      for (std::size_t j = 0; j < s.required.size(); ++j)
        if (*s.held_mask >> j & 1u) s.sim_had[s.required[j]] = 1;
      s.held_mask.reset();
    } else {
      capture_had(s.sim_object, s.sim_had);
    }
    // The project stream is read only for a required group the
    // simulator-case object meets with none of its slots.
    bool all_on_sim = true;
    for (const auto& group : s.groups) {
      bool met = false;
      for (std::size_t i : group) met = met || s.sim_had[i];
      all_on_sim = all_on_sim && met;
    }
    if (all_on_sim)
      std::fill(s.stream_had.begin(), s.stream_had.end(), 0);
    else
      capture_had(s.project_stream, s.stream_had);
  }
  for (auto& w : s.writes) w = {};
  for (const auto& row : s.property_rows)
    s.answers[row.row].called = s.answers[row.row].composition_gave_none = false;
}

void StreamRecord::held_inputs(std::uint32_t mask) {
  State& s = *state_;
  if (!s.values_kept && s.required.size() <= 32) s.held_mask = mask;
}

bool StreamRecord::watches(RoadStep step) const {
  // Without the rows' values, a result reads only which object the
  // property batch wrote each property row to last.
  return state_->values_kept || step == RoadStep::PropertyBatch;
}

void StreamRecord::wrote(RoadStep step, bool on_sim_object, std::string_view slot, bool deleted) {
  State& s = *state_;
  const long i = s.written_index.get(slot, [&](auto n) { return s.index_of(n); });
  if (i < 0 || static_cast<std::size_t>(i) >= kRowCount) return;
  RowWrites& w = s.writes[i];
  const signed char object = on_sim_object ? 1 : 0;
  const bool batch = step == RoadStep::PropertyBatch;
  if (deleted) {
    if (batch && w.last_batch == object) w.batch_deleted = true;
    return;
  }
  w.last = object;
  if (batch) {
    w.last_batch = object;
    w.batch_deleted = false;
  }
  if (step == RoadStep::ComponentImport) w.imported = true;
}

void StreamRecord::batch_calls(const qnhost::PropertyCall* first,
                               const qnhost::PropertyCall* last) {
  // One pass over the calls: each is a row's by its function's prefix and
  // its phase, and the row's last call is the one kept.
  State& s = *state_;
  const qnhost::PropertyCall* chosen[kRowCount] = {};
  // What the chosen call's function is, read only where a call is chosen.
  bool for_stream[kRowCount], for_phase[kRowCount];
  for (const qnhost::PropertyCall* c = first; c != last; ++c) {
    const State::Function f = s.function_of(c->function);
    const long i = s.row_of(f, c->phase);
    if (i < 0) continue;
    chosen[i] = c;
    for_stream[i] = f.for_stream;
    for_phase[i] = f.for_phase;
    if (c->answer < 0.0 && f.by_stream) s.answers[i].composition_gave_none = true;
  }
  for (const auto& row : s.property_rows) {
    const std::size_t i = row.row;
    const qnhost::PropertyCall* c = chosen[i];
    if (!c) continue;
    PropertyAnswer& answer = s.answers[i];
    answer.called = true;
    answer.answer = c->answer;
    answer.t_k = c->t_k;
    answer.covered = c->covered;
    answer.by_override = c->source == "override";
    answer.for_stream = for_stream[i];
    answer.for_phase = for_phase[i];
    answer.phase = kRows[i].property.library_phase;
    answer.component = c->component;
    answer.reason = c->reason;
  }
}

namespace {

// An input: a number or a list, or a text that is not empty.
bool is_input(const std::optional<SlotValue>& v) {
  return v && (v->kind != SlotValue::Kind::Text || !v->text.empty());
}

}  // namespace

bool StreamRecord::met(std::size_t group) const {
  const State& s = *state_;
  if (group >= s.groups.size()) return false;
  for (std::size_t i : s.groups[group])
    if (s.values_kept ? is_input(s.sim_before[i]) || is_input(s.stream_before[i])
                      : s.sim_had[i] || s.stream_had[i])
      return true;
  return false;
}

StreamCopy::StreamCopy() = default;
StreamCopy::StreamCopy(StreamCopy&&) noexcept = default;
StreamCopy& StreamCopy::operator=(StreamCopy&&) noexcept = default;
StreamCopy::~StreamCopy() = default;

const StreamOutcome& StreamCopy::outcome() const { return d_->outcome; }

bool StreamCopy::met(std::size_t group) const {
  if (group >= s_->groups.size()) return false;
  for (std::size_t i : s_->groups[group])
    if (is_input(d_->sim_before[i]) || is_input(d_->stream_before[i])) return true;
  return false;
}

StreamCopy StreamRecord::copy(StreamOutcome outcome) {
  State& s = *state_;
  if (!s.values_kept) throw std::logic_error("StreamRecord::copy: the values before are not kept");
  StreamCopy out;
  out.s_ = &s;
  out.d_ = std::make_unique<StreamCopyData>();
  StreamCopyData& d = *out.d_;
  d.outcome = std::move(outcome);
  std::copy(std::begin(s.writes), std::end(s.writes), d.writes);
  // The values before the road are the next stream's to record: taken, and
  // the record's made empty again.
  d.sim_before = std::move(s.sim_before);
  d.stream_before = std::move(s.stream_before);
  s.sim_before.assign(s.slots.size(), std::nullopt);
  s.stream_before.assign(s.slots.size(), std::nullopt);
  if (d.outcome.energy) return out;
  for (std::size_t i = 0; i < kRowCount; ++i)
    if (kRows[i].kind == Kind::Property) d.answers[i] = s.answers[i];
  // The slots the rules read, in one pass over each object.
  const auto capture = [&](const qnhost::ObjectRef& ref,
                           std::vector<std::optional<SlotValue>>& to) {
    to.resize(s.after_slots.size());
    qnhost::visit_slots(ref, false, [&](const qnhost::SlotRead& slot) {
      if (const auto it = s.after_index.find(slot.name); it != s.after_index.end())
        to[it->second] = slot.value();
    });
  };
  capture(s.sim_object, d.sim_now);
  capture(s.project_stream, d.stream_now);
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const PropertyAnswer& a = d.answers[i];
    if (kRows[i].kind != Kind::Property || d.writes[i].last_batch != 0 || !a.called ||
        a.answer < 0.0)
      continue;
    const auto& v = d.stream_now[i];
    const std::string units = v && v->kind == SlotValue::Kind::Number ? v->text : std::string();
    d.converted[i] = answer_in_units(s, i, a.answer, units, &d.expected[i]);
  }
  d.mass_flow_input = mass_flow_input_in(s, d.sim_before, d.stream_before);
  return out;
}

StreamResult StreamRecord::result(const StreamCopy& copy) const {
  return result(*state_, copy.d_->outcome, Rows::All, copy.d_.get());
}

StreamResult StreamRecord::result(const StreamOutcome& o, Rows rows) const {
  return result(*state_, o, rows, nullptr);
}

StreamResult StreamRecord::result(const State& state, const StreamOutcome& o, Rows rows,
                                  const StreamCopyData* copy) {
  StreamResult s;
  s.name = o.name;
  s.class_id = o.class_id;
  s.energy = o.energy;
  if (o.energy) return s;
  if (rows == Rows::All && !state.values_kept)
    throw std::logic_error("StreamRecord::result: every row asked of a record without values");
  const StreamView view = copy ? StreamView(state, *copy) : StreamView(state);
  if (rows != Rows::All) {
    // Only a property's value falls back.
    for (std::size_t i = 0; i < kRowCount; ++i) {
      if (kRows[i].kind != Kind::Property) continue;
      if (rows == Rows::FallbacksCounted) {
        if (!counted_fallback(view, i)) continue;
        ResultValue r = row_value(i);
        r.source = Source::Fallback;
        s.values.push_back(std::move(r));
        continue;
      }
      ResultValue r = row_value(i);
      property_value(view, i, r, rows);
      if (r.source == Source::Fallback) s.values.push_back(std::move(r));
    }
    return s;
  }
  s.values.reserve(kRowCount);
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const Row& row = kRows[i];
    ResultValue r = row_value(i);
    switch (row.kind) {
      case Kind::Property:
        property_value(view, i, r);
        break;
      case Kind::Component:
        component_value(view, i, r);
        break;
      default:
        plain_value(view, i, r);
        break;
    }
    s.values.push_back(std::move(r));
  }
  MassFlows mass_flows;
  for (std::size_t i = 0; i < s.values.size(); ++i)
    if (kRows[i].kind == Kind::MassFlow) {
      mark_no_input(view, kRows[i], s.values[i], mass_flows);
      mass_flows.set(kRows[i].row.phase, &s.values[i]);
    }
  for (std::size_t i = 0; i < s.values.size(); ++i)
    if (kRows[i].kind != Kind::MassFlow) mark_no_input(view, kRows[i], s.values[i], mass_flows);
  return s;
}

}  // namespace stprop_tool

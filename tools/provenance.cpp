#include "tools/provenance.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "host/qnunits.h"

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
  const char* conversion_option;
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
     {"LIQUID SPECIFIC HEAT CAPACITY (sim)", "lib_cp_", "liquid", "CAL/G/DEG K", ""}},
    {{"viscosity", "liquid", "LIQUID VISCOSITY"},
     Kind::Property,
     {"LIQUID VISCOSITY (sim)", "lib_vis_", "liquid", "POISE", ""}},
    {{"thermal conductivity", "liquid", "LIQUID CONDUCTIVITY"},
     Kind::Property,
     {"LIQUID CONDUCTIVITY (sim)", "lib_cond_", "liquid", "CAL/CM/S/DEG K", "b"}},
    {{"surface tension", "liquid", "SURFACE TENSION"},
     Kind::Property,
     {"SURFACE TENSION (sim)", "lib_st_", "liquid", "DYNES/CM", ""}},
    {{"heat capacity", "vapour", "VAPOR SPECIFIC HEAT CAPACITY"},
     Kind::Property,
     {"VAPOR SPECIFIC HEAT CAPACITY (sim)", "lib_cp_", "gas", "CAL/G/DEG K", ""}},
    {{"viscosity", "vapour", "VAPOR VISCOSITY"},
     Kind::Property,
     {"VAPOR VISCOSITY (sim)", "lib_vis_", "gas", "POISE", ""}},
    {{"thermal conductivity", "vapour", "VAPOR CONDUCTIVITY"},
     Kind::Property,
     {"VAPOR CONDUCTIVITY (sim)", "lib_cond_", "gas", "CAL/CM/S/DEG K", "b"}},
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

const SlotValue* find(const SlotList& slots, const std::string& slot) {
  for (const auto& [name, value] : slots)
    if (name == slot) return &value;
  return nullptr;
}

bool converts(const std::string& from, const char* to, double value, double* out,
              const char* option = "") {
  double in = value;
  return units_adjust(from.c_str(), to, &in, out, nullptr, "", option) != 0;
}

bool same(double a, double b) {
  return std::abs(a - b) <= 1e-9 * std::max({std::abs(a), std::abs(b), 1e-300});
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// What the module did to one stream, with the lookups the rules need.
class StreamView {
 public:
  explicit StreamView(const StreamOutcome& o) : o_(o) {}

  // The last write of slot in a step (any step when step is null).
  const SlotWrite* written(const std::string& slot, const RoadStep* step = nullptr) const {
    const SlotWrite* last = nullptr;
    for (const auto& w : o_.writes)
      if (w.slot == slot && !w.deleted && (!step || w.step == *step)) last = &w;
    return last;
  }
  std::optional<SlotValue> now(bool on_sim, const std::string& slot) const {
    return qnhost::get_slot(on_sim ? o_.sim_object : o_.project_stream, slot);
  }
  const SlotValue* before(bool on_sim, const std::string& slot) const {
    return find(on_sim ? o_.sim_before : o_.stream_before, slot);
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
  // A mass-flow input the stream checks can read: a number whose units are
  // a mass flow's (or none).
  bool has_mass_flow_input() const {
    for (const char* slot : kMassFlowInputs)
      for (bool on_sim : {true, false}) {
        const SlotValue* v = before(on_sim, slot);
        double out = 0;
        if (v && v->kind == SlotValue::Kind::Number &&
            (v->text.empty() || converts(v->text, "LB/H", v->number, &out)))
          return true;
      }
    return false;
  }
  const StreamOutcome& outcome() const { return o_; }

 private:
  const StreamOutcome& o_;
};

void fill_value(ResultValue& r, const std::string& slot, const SlotValue& v) {
  r.slot = slot;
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
void plain_value(const StreamView& view, ResultValue& r) {
  const std::string slot = r.slot;
  if (const SlotWrite* w = view.written(slot)) {
    auto v = view.now(w->on_sim_object, slot);
    if (v) {
      fill_value(r, slot, *v);
      const SlotValue* old = view.before(w->on_sim_object, slot);
      r.source = old && *old == *v ? Source::Report : Source::Derived;
      return;
    }
  }
  for (bool on_sim : {true, false})
    if (auto v = view.now(on_sim, slot)) {
      fill_value(r, slot, *v);
      r.source = Source::Report;
      return;
    }
  r.slot.clear();
}

// The last library call of the property batch for a property.
const qnhost::PropertyCall* last_call(const StreamView& view, const PropertyRow& p) {
  const qnhost::PropertyCall* last = nullptr;
  const std::string prefix = p.library;
  for (const auto& c : view.outcome().property_calls)
    if (c.function.rfind(prefix, 0) == 0 && c.phase == p.library_phase) last = &c;
  return last;
}

std::string fallback_reason(const StreamView& view, const qnhost::PropertyCall& c) {
  if (c.reason == "unknown component") return "unknown component " + c.component;
  // The water formulations' own reasons (a phase asked against its
  // saturation temperature) say more than the correlations' range.
  if (c.reason.find("temperature") != std::string::npos &&
      c.reason.find("saturation") == std::string::npos) {
    if (!view.has_number_now("TEMPERATURE")) return "no temperature";
    return "temperature " + number_text(c.t_k) + " K outside every " +
           (c.phase == "gas" ? "vapour" : c.phase) + " correlation's range" +
           (c.function.find("_for_phase") != std::string::npos ? " for " + c.component : "");
  }
  if (c.reason.empty()) return "no estimate";
  return c.reason;
}

void property_value(const StreamView& view, const Row& row, ResultValue& r) {
  const RoadStep batch = RoadStep::PropertyBatch;
  const SlotWrite* w = view.written(r.slot, &batch);
  if (!w) {
    plain_value(view, r);
    return;
  }
  auto v = view.now(w->on_sim_object, r.slot);
  if (!v) {
    r.slot.clear();
    return;
  }
  fill_value(r, r.slot, *v);
  if (w->on_sim_object) {
    r.source = Source::Kept;
    const SlotValue* main = view.before(true, r.slot);
    if (!(main && main->kind == SlotValue::Kind::Number && main->number != 0.0))
      r.detail = std::string("from ") + row.property.sim_slot;
    return;
  }
  const qnhost::PropertyCall* c = last_call(view, row.property);
  if (!c) {
    r.source = Source::Estimated;
    return;
  }
  if (c->answer < 0.0) {
    r.source = Source::Fallback;
    r.detail = fallback_reason(view, *c);
    return;
  }
  double expected = c->answer;
  const bool converted =
      r.units.empty() || converts(row.property.library_units, r.units.c_str(), c->answer, &expected,
                                  row.property.conversion_option);
  if (converted && r.value && !same(expected, *r.value)) {
    r.source = Source::Fallback;
    r.detail = "estimate " + number_text(c->answer) + " " + row.property.library_units +
               " outside the accepted range";
    return;
  }
  r.source = Source::Estimated;
  if (c->source == "override") {
    r.detail = "host override";
  } else if (c->function.find("_for_stream") != std::string::npos) {
    r.detail = "by composition";
    if (c->covered > 0.0 && c->covered < 0.9995)
      r.detail += ", " + number_text(100.0 * c->covered) + "% covered";
  } else {
    r.detail = "by component " + c->component;
    if (!view.has_text_now("PRIMARY FLUID COMPONENT", c->component)) r.detail += " (default)";
    const std::string by_stream = std::string(row.property.library) + "for_stream";
    for (const auto& earlier : view.outcome().property_calls)
      if (&earlier != c && earlier.function == by_stream && earlier.phase == c->phase &&
          earlier.answer < 0.0) {
        r.detail += "; composition gave none";
        break;
      }
  }
}

void component_value(const StreamView& view, ResultValue& r) {
  auto name = view.now(true, r.slot);
  if (!name || name->kind != SlotValue::Kind::Text) {
    r.slot.clear();
    return;
  }
  r.text = name->text;
  if (auto flow = view.now(true, r.slot + " Flow"); flow && flow->kind == SlotValue::Kind::Number) {
    r.value = flow->number;
    r.units = flow->text;
  }
  const RoadStep import = RoadStep::ComponentImport;
  r.source = view.written(r.slot, &import) ? Source::Derived : Source::Report;
  if (r.source == Source::Derived) r.detail = "component import";
}

bool positive(const ResultValue* v) { return v && v->value && *v->value > 0.0; }

// A 0 the module wrote for want of an input. Mass flows: no readable
// mass-flow input; densities and volumetric flows: a phase that flows but
// has no density to divide by, or a mass flow that is itself for want of
// an input.
void mark_no_input(const StreamView& view, const Row& row, ResultValue& r,
                   const std::map<std::string, const ResultValue*>& mass_flows) {
  if (r.source != Source::Derived || !r.value || *r.value != 0.0) return;
  if (row.kind == Kind::MassFlow) {
    if (!view.has_mass_flow_input()) {
      r.source = Source::NoInput;
      r.detail = "no TOTAL MASS FLOW";
    }
    return;
  }
  if (row.kind != Kind::Density && row.kind != Kind::VolumetricFlow) return;
  auto it = mass_flows.find(row.row.phase);
  const ResultValue* flow = it == mass_flows.end() ? nullptr : it->second;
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

StreamResult stream_result(const StreamOutcome& o) {
  StreamResult s;
  s.name = o.name;
  s.class_id = o.class_id;
  s.energy = o.energy;
  if (o.energy) return s;
  const StreamView view(o);
  s.values.reserve(std::size(kRows));
  for (const Row& row : kRows) {
    ResultValue r;
    r.quantity = row.row.quantity;
    r.phase = row.row.phase;
    r.slot = row.row.slot;
    switch (row.kind) {
      case Kind::Property:
        property_value(view, row, r);
        break;
      case Kind::Component:
        component_value(view, r);
        break;
      default:
        plain_value(view, r);
        break;
    }
    s.values.push_back(std::move(r));
  }
  std::map<std::string, const ResultValue*> mass_flows;
  for (std::size_t i = 0; i < s.values.size(); ++i)
    if (kRows[i].kind == Kind::MassFlow) {
      mark_no_input(view, kRows[i], s.values[i], mass_flows);
      mass_flows[kRows[i].row.phase] = &s.values[i];
    }
  for (std::size_t i = 0; i < s.values.size(); ++i)
    if (kRows[i].kind != Kind::MassFlow) mark_no_input(view, kRows[i], s.values[i], mass_flows);
  return s;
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

RunResults build_results(const std::string& report, const qnhost::ProjectInfo& project,
                         const std::string& simulator, const std::vector<StreamOutcome>& outcomes) {
  RunResults results;
  results.report = report;
  results.project = project.name;
  results.simulator = simulator;
  results.unit_type = qnhost::unit_type();
  results.streams.reserve(outcomes.size());
  for (const auto& o : outcomes) results.streams.push_back(stream_result(o));
  return results;
}

}  // namespace stprop_tool

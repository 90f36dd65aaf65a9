// Component information import: condensing a simulator-case object's
// component flows into its four largest components, "Component 1" to
// "Component 4" with their flows.
//
// The flows live in a component flow object (a generic object of the
// simulator-case object's file named by "COMPONENT FLOW RATES"), one number
// slot per component, all in the units "COMPONENT FLOW UNITS" names. The
// vokel import first builds that object from mass fractions of the total
// mass flow; the dalvor and morkin imports leave molar flows alone.
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "components/comp_internal.h"
#include "components/object_reads.h"
#include "core/boundary.h"
#include "core/vocabulary.h"
#include "host/qnunits.h"
#include "host/qnutil.h"

namespace stprop {

namespace {

constexpr int kRanks = 4;
constexpr const char* kFlowObjectSuffix = " - COMPONENT MASS FLOWS";

std::unique_ptr<CqnGenericObject> open_flow_object(CqnSimCaseObject* sim_object, const char* name,
                                                   int create) {
  return std::unique_ptr<CqnGenericObject>(new CqnGenericObject(
      sim_object->UserInstance(), sim_object->FnWithPath(), name, create, nullptr, 0));
}

// A list slot of the object; false when absent or not a list.
bool read_list(CqnValueObject* object, const char* slot, CStrList& out) {
  CqnSlot value;
  if (!object->GetValue(slot, value) || !value.IsList()) return false;
  out = value.List();
  return true;
}

// The flow a component flow object holds for a component; none when the
// slot is not a number (a text that merely looks like one included) or its
// name is too long to be one of ours. Such a component counts as no flow:
// it is never written and never ranks above a positive flow.
std::optional<double> component_flow(CqnGenericObject* flow_object, const char* name) {
  double flow = 0.0;
  if (name == nullptr || std::strlen(name) > kCompNameWidth) return std::nullopt;
  if (!read_number(flow_object, name, flow, nullptr)) return std::nullopt;
  return flow;
}

// A fraction text read as a number; one that is not a number counts as 0.
double fraction_of(const char* text) {
  double value = 0.0;
  if (text == nullptr) return 0.0;
  CqnStringLib::APIConvertToDouble(text, value);
  return value;
}

bool flows_are_molar(const char* flow_units) {
  char equivalent[QN_NAME_LEN] = {};
  double in = 100.0;
  double out = 0.0;
  units_get_eq_2(flow_units, equivalent, &in, &out, "", "b", sizeof equivalent);
  return std::strlen(equivalent) >= 3 && (equivalent[2] == 'M' || equivalent[2] == 'm');
}

void build_flows_from_fractions(CqnSimCaseObject* sim_object) {
  CStrList names;
  CStrList fractions;
  if (!read_list(sim_object, slot::kComponentName, names)) return;
  if (!read_list(sim_object, slot::kComponentMassFrac, fractions)) return;
  if (names.GetLength() != fractions.GetLength()) return;
  double total = 0.0;
  std::string total_units;
  if (!read_number(sim_object, slot::kTotalMassFlow, total, &total_units)) return;
  // "<object> - COMPONENT MASS FLOWS", within the width of a name.
  const char* object_name = sim_object->ObjectName();
  const std::size_t object_length = std::strlen(object_name);
  const std::size_t suffix_length = std::strlen(kFlowObjectSuffix);
  if (object_length + suffix_length > kCompNameWidth) return;
  char flow_object_name[kCompNameWidth + 1];
  std::memcpy(flow_object_name, object_name, object_length);
  std::memcpy(flow_object_name + object_length, kFlowObjectSuffix, suffix_length + 1);

  sim_object->SetValue(slot::kComponentFlowRates, flow_object_name, 0);
  sim_object->SetValue(slot::kComponentFlowUnits, total_units.c_str(), 0);
  std::unique_ptr<CqnGenericObject> flow_object = open_flow_object(sim_object, flow_object_name, 1);
  if (!flow_object->IsValid()) return;
  for (int i = 0; i < names.GetLength(); ++i) {
    const char* name = names.GetTextAt(i);
    double flow = total * fraction_of(fractions.GetTextAt(i));
    bool stored = name != nullptr && std::strlen(name) <= kCompNameWidth &&
                  flow_object->SetValue(name, flow, "", 0) != 0;
    if (!stored) m_printf("Could not write value to object");
  }
  st_prop_write_comp_slots(sim_object);
}

void import_unless_molar(CqnSimCaseObject* sim_object) {
  BoundedText<kCompNameWidth> flow_units;
  if (!read_text(sim_object, slot::kComponentFlowUnits, flow_units)) return;
  if (flows_are_molar(flow_units.c_str())) return;
  st_prop_write_comp_slots(sim_object);
}

template <typename Import>
void comp_info_export(CqnSimCaseObject* sim_object, Import&& import) {
  guarded_void([&] {
    if (sim_object != nullptr) import(sim_object);
  });
}

}  // namespace

int st_prop_write_comp_slots(CqnSimCaseObject* sim_object) {
  if (sim_object == nullptr) return 0;
  BoundedText<kCompNameWidth> flow_object_name;
  if (!read_text(sim_object, slot::kComponentFlowRates, flow_object_name)) return 0;
  std::unique_ptr<CqnGenericObject> flow_object =
      open_flow_object(sim_object, flow_object_name.c_str(), 0);
  if (!flow_object->IsValid()) return 0;
  BoundedText<kCompNameWidth> flow_units;
  if (!read_text(sim_object, slot::kComponentFlowUnits, flow_units)) return 0;

  CStrList names;
  CStrList values;
  flow_object->LoadAllSlots(names, values, 0, 0);
  const int count = names.GetLength();
  if (count == 0) return 0;
  list2_sort_slots_numeric(&values, &names, 0);
  int rank = 0;
  for (int i = 0; i < count && rank < kRanks; ++i) {
    const char* name = names.GetTextAt(i);
    std::optional<double> flow = component_flow(flow_object.get(), name);
    if (!flow) continue;  // no number: ranks after every flow, ends nothing
    if (!(*flow > 0.0)) break;
    sim_object->SetValue(slot::kComponentName_[rank], name, 0);
    sim_object->SetValue(slot::kComponentFlow_[rank], *flow, flow_units.c_str(), 0);
    ++rank;
  }
  return 1;
}

}  // namespace stprop

void st_prop_get_comp_info_tamrel(CqnSimCaseObject* object) {
  stprop::comp_info_export(object, stprop::st_prop_write_comp_slots);
}

void st_prop_get_comp_info_quesna(CqnSimCaseObject* object) {
  stprop::comp_info_export(object, stprop::st_prop_write_comp_slots);
}

void st_prop_get_comp_info_vokel(CqnSimCaseObject* object) {
  stprop::comp_info_export(object, stprop::build_flows_from_fractions);
}

void st_prop_get_comp_info_dalvor(CqnSimCaseObject* object) {
  stprop::comp_info_export(object, stprop::import_unless_molar);
}

void st_prop_get_comp_info_morkin(CqnSimCaseObject* object) {
  stprop::comp_info_export(object, stprop::import_unless_molar);
}

// The property batch, and the corresponding-phase component lookups.
#include <memory>

#include "core/boundary.h"
#include "core/text.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "host/qnprop.h"
#include "include/stprop.h"
#include "properties/project_stream.h"

namespace {

using Operation = void (*)(CqnValueObject*);

// The batch, in the order it runs. No step depends on an earlier one.
constexpr Operation kBatch[] = {
    st_prop_estimate_liq_Cp_api,   st_prop_estimate_liq_vis_api, st_prop_estimate_liq_cond_api,
    st_prop_estimate_liq_st_api,   st_prop_estimate_vap_Cp_api,  st_prop_estimate_vap_vis_api,
    st_prop_estimate_vap_cond_api, st_prop_calc_vap_vol_flow,    st_prop_calc_liq_vol_flow,
    st_prop_calc_sol_vol_flow,     st_prop_calc_tot_vol_flow,
};

constexpr const char* kSolid = "Solid";
constexpr std::size_t kSolidPrefix = 5;

// A phase text whose first five letters spell "Solid" in any case.
bool is_solid_phase(const char* phase) {
  return stprop::prefix_equals_nocase(phase, kSolid, kSolidPrefix);
}

// One direction of the corresponding-phase lookup: the slot on the project
// stream that may hold the answer, and the library's own lookup.
struct PhaseLookup {
  const char* slot;
  void (*library)(const char* component, char* buffer, std::size_t cap);
};

constexpr PhaseLookup kGasLookup{stprop::slot::kVaporPhaseFluidComponent, lib_comp_get_corsp_gas};
constexpr PhaseLookup kLiquidLookup{stprop::slot::kLiquidPhaseFluidComponent,
                                    lib_comp_get_corsp_liq};

// The project stream classes the object-based lookups try, in order.
constexpr unsigned long kLookupClasses[] = {QN_CLASS_STREAM_3005, QN_CLASS_STREAM_3105};

// Names and answers live in a work buffer of 128 characters: a name that
// does not fit is left as it is, and the library is not asked.
void ask_library(const PhaseLookup& lookup, char* component) {
  stprop::NameText work;
  if (!work.assign(component)) return;
  lookup.library(component, work.buffer(), work.capacity());
  work.data[work.capacity() - 1] = '\0';
  stprop::copy_bounded(component, stprop::NameText::capacity(), work.c_str());
}

void ask_library_checked(const PhaseLookup& lookup, char* component) {
  if (component == nullptr) return;
  ask_library(lookup, component);
}

// The first of the lookup classes whose stream of that name exists; each
// handle that fails is released before the next one is opened.
std::unique_ptr<CqnStream> open_lookup_stream(const char* name) {
  for (unsigned long class_id : kLookupClasses)
    if (auto stream = stprop::find_project_stream(name, class_id)) return stream;
  return nullptr;
}

// The project stream's own answer when its slot holds a text, else the
// library's. A slot text that does not fit the work buffer is refused and
// the name stays as it is.
void ask_for_object(const PhaseLookup& lookup, CqnBaseObject* object, char* component) {
  if (object == nullptr || component == nullptr) return;
  const std::unique_ptr<CqnStream> stream = open_lookup_stream(object->ObjectName());
  if (!stream) return;
  stprop::SlotText answer;
  if (stream->GetValue(lookup.slot, answer.buffer(), answer.capacity())) {
    if (stprop::fits_in(answer.c_str(), stprop::NameText::capacity()))
      stprop::copy_bounded(component, stprop::NameText::capacity(), answer.c_str());
    return;
  }
  ask_library(lookup, component);
}

}  // namespace

void st_prop_get_all_prop_api(CqnValueObject* object, const char* phase) {
  stprop::guarded_void([&] {
    if (phase == nullptr || is_solid_phase(phase)) return;
    for (Operation operation : kBatch) operation(object);
  });
}

void st_prop_obtain_corresponding_gas(char* component) {
  stprop::guarded_void([&] { ask_library_checked(kGasLookup, component); });
}

void st_prop_obtain_corresponding_liquid(char* component) {
  stprop::guarded_void([&] { ask_library_checked(kLiquidLookup, component); });
}

void st_prop_obtain_corresponding_gas_api(CqnBaseObject* object, char* component) {
  stprop::guarded_void([&] { ask_for_object(kGasLookup, object, component); });
}

void st_prop_obtain_corresponding_liquid_api(CqnBaseObject* object, char* component) {
  stprop::guarded_void([&] { ask_for_object(kLiquidLookup, object, component); });
}

// Module start-up and shut-down, and simulator identification.
//
// The module state is three process-wide items: the module simulator case
// "proc", the module project (both owned, created with new on the host's
// heap and destroyed through their virtual destructors) and the initialised
// flag. They are plain pointers released by termination, not static smart
// pointers: a host that never terminates must not have the module destroy
// host objects after the host library has shut down.
#include <memory>

#include "core/boundary.h"
#include "core/module_state.h"
#include "core/text.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "host/qnprop.h"
#include "include/stprop.h"

#if defined(_WIN32)
#include <windows.h>

// Loading the module only turns off the loader's per-thread notifications.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
#endif

namespace stprop {

ModuleState g_module_state;

namespace {

// How one step of the identification table compares the source type.
enum class Match { Exact, NoCase, Prefix3NoCase };

struct SourceRule {
  Match match;
  const char* text;
  int code;
};

// The identification table, in the order the steps are tried; the first
// that holds decides, and nothing matching gives SIM_SOURCE_NONE.
constexpr SourceRule kSourceRules[] = {
    {Match::Exact, "TamrelTech", SIM_SOURCE_TAMREL},
    {Match::NoCase, "Lindqor's Vokex", SIM_SOURCE_VOKEL},
    {Match::Exact, "Tamrel Plus", SIM_SOURCE_TAMREL},
    {Match::NoCase, "Tamrel VOKEX", SIM_SOURCE_VOKEL},
    {Match::Exact, "Quesna", SIM_SOURCE_QUESNA},
    {Match::Exact, "Brintel", SIM_SOURCE_DALVOR},
    {Match::Exact, "Halbrook", SIM_SOURCE_MORKIN},
    {Match::Exact, "Selvane", SIM_SOURCE_MORKIN},
    {Match::NoCase, "Orlent Simulation", SIM_SOURCE_ORLENT},
    {Match::Prefix3NoCase, "ZYK", SIM_SOURCE_ZYK},
};

bool rule_holds(const SourceRule& rule, const char* source_type) noexcept {
  switch (rule.match) {
    case Match::Exact:
      return equals(source_type, rule.text);
    case Match::NoCase:
      return equals_nocase(source_type, rule.text);
    case Match::Prefix3NoCase:
      return prefix_equals_nocase(source_type, rule.text, 3);
  }
  return false;
}

// QN_SIMULATOR_TYPE given to the "proc" simulator case when it is opened.
constexpr int kProcSimType = QN_SIM_VOKEL;

}  // namespace

int module_sim_type() noexcept {
  return guarded(0,
                 [] { return g_module_state.sim_case ? g_module_state.sim_case->SimType() : 0; });
}

}  // namespace stprop

using stprop::g_module_state;

int st_prop_Initialize_api_init(std::uint32_t user_instance, const char* project_a,
                                const char* project_b) {
  return stprop::guarded(0, [&] {
    Prop32_Initialize();
    if (g_module_state.initialised) return 1;

    std::unique_ptr<CqnSimCase> sim_case(new CqnSimCase(user_instance, stprop::object::kSimCaseName,
                                                        project_a, project_b, 0,
                                                        stprop::kProcSimType));
    std::unique_ptr<CqnProject> project(
        new CqnProject(user_instance, project_a, project_b, 0, nullptr, nullptr, 0));

    const int sim_case_valid = sim_case->IsValid();
    if (!project->IsValid()) return sim_case_valid;  // both released: the next call tries again

    g_module_state.sim_case = sim_case_valid ? sim_case.release() : nullptr;
    g_module_state.project = project.release();
    g_module_state.initialised = true;
    return sim_case_valid;
  });
}

void st_prop_terminate_init(void) {
  stprop::guarded_void([] {
    Prop32_Terminate();
    if (!g_module_state.initialised) return;
    delete g_module_state.sim_case;
    g_module_state.sim_case = nullptr;
    delete g_module_state.project;
    g_module_state.project = nullptr;
    g_module_state.initialised = false;
  });
}

int get_simulator_type_api(CqnValueObject* object, const char* file) {
  return stprop::guarded(0, [&] {
    if (object == nullptr) return 0;
    std::unique_ptr<CqnGenericObject> options(new CqnGenericObject(
        object->UserInstance(), file, stprop::object::kSizerOptions, 0, nullptr, 0));
    if (!options->IsValid()) return 0;
    stprop::SlotText source_type;
    if (!options->GetValue(stprop::slot::kSourceType, source_type.buffer(), source_type.capacity()))
      source_type.assign("");
    return check_which_sim_used(source_type.c_str());
  });
}

int check_which_sim_used(const char* source_type) {
  return stprop::guarded(0, [&] {
    if (source_type == nullptr) return 0;
    for (const stprop::SourceRule& rule : stprop::kSourceRules)
      if (stprop::rule_holds(rule, source_type)) return rule.code;
    return 0;
  });
}

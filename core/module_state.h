// The module's process-wide state: the module simulator case, the module
// project and the initialised flag. Created by initialisation, released by
// termination; owned by the module.
#ifndef STPROP_CORE_MODULE_STATE_H
#define STPROP_CORE_MODULE_STATE_H

class CqnSimCase;
class CqnProject;

namespace stprop {

struct ModuleState {
  CqnSimCase* sim_case = nullptr;
  CqnProject* project = nullptr;
  bool initialised = false;
};

// Written by initialisation and termination alone (core/lifecycle.cpp);
// read in place by the accessors below, which every stream and slot
// routine calls.
extern ModuleState g_module_state;

// The simulator case "proc" of the current project, or null.
inline CqnSimCase* module_sim_case() noexcept { return g_module_state.sim_case; }
// The current project, or null when the module is not initialised.
inline CqnProject* module_project() noexcept { return g_module_state.project; }
inline bool module_initialised() noexcept { return g_module_state.initialised; }
// QN_SIMULATOR_TYPE of the module simulator case; 0 when there is none.
int module_sim_type() noexcept;

}  // namespace stprop

#endif

// The module's process-wide state: the module simulator case, the module
// project and the initialised flag. Created by initialisation, released by
// termination; owned by the module.
#ifndef STPROP_CORE_MODULE_STATE_H
#define STPROP_CORE_MODULE_STATE_H

class CqnSimCase;
class CqnProject;

namespace stprop {

// The simulator case "proc" of the current project, or null.
CqnSimCase* module_sim_case() noexcept;
// The current project, or null when the module is not initialised.
CqnProject* module_project() noexcept;
bool module_initialised() noexcept;
// QN_SIMULATOR_TYPE of the module simulator case; 0 when there is none.
int module_sim_type() noexcept;

}  // namespace stprop

#endif

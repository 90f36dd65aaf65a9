// Internal routines of the component exports, open to the module's tests.
#ifndef STPROP_COMPONENTS_COMP_INTERNAL_H
#define STPROP_COMPONENTS_COMP_INTERNAL_H

#include <cstdint>

#include "include/stprop.h"

namespace stprop {

// Writes the (at most four) largest positive flows of the component flow
// object named by the simulator-case object's "COMPONENT FLOW RATES" as
// "Component 1".."Component 4" and their "... Flow" slots, in the units of
// "COMPONENT FLOW UNITS". 1 when it reached the writing step, 0 when it
// stopped early.
int st_prop_write_comp_slots(CqnSimCaseObject* sim_object);

// Read the location lists a composition build wrote back into locations and
// names (entry i of each list to entry i; entries beyond a list keep their
// values). 1 when both lists were read; 0 when one is missing, is longer
// than four entries or holds an entry longer than 127 characters.
// Through the base-stream chain of stream and its simulator-case object:
int st_prop_read_stream_comp_loc_data(CqnSimCaseObject* sim_object, CqnStream* stream,
                                      CqnString* names, std::uint32_t* locations, BasisType basis);
// Directly on the object, which must be present and valid:
int st_prop_read_comp_loc_data(CqnValueObject* object, CqnString* names, std::uint32_t* locations);

}  // namespace stprop

#endif

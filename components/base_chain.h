// Slot lookup along a stream's chain of base streams.
//
// A slot is looked for on the stream, then on its simulator-case object,
// then on the stream that the stream's "Type" text names (the base stream),
// and so on down the chain. "BASE STREAM" says how each base was reached;
// that decides the ComponentLocation reported for a slot found below the
// first stream: the outermost level reached directly ('$', empty, or the
// caller's own stream, basis 1) reports 2001, one reached through an '@'
// reference (basis 0) 2003; levels of other references (basis 2) pass on
// the code of the level below. A chain that comes back to a stream it has
// already searched ends as not found.
#ifndef STPROP_COMPONENTS_BASE_CHAIN_H
#define STPROP_COMPONENTS_BASE_CHAIN_H

#include <cstdint>

#include "include/stprop.h"

namespace stprop {

// Looks slot_name up along the chain that starts at stream and its
// simulator-case object (either may be null). Nonzero when found: result
// holds the slot's value and location the ComponentLocation code. When not
// found, result is cleared and location keeps its value.
int st_prop_find_slot_in_base_chain(CqnSimCaseObject* sim_object, CqnStream* stream,
                                    const CqnString& slot_name, CqnSlot& result,
                                    std::uint32_t& location, BasisType basis);
// The same for a slot name given as a text (null reads as the empty
// name), without a CqnString made for it.
int st_prop_find_slot_in_base_chain(CqnSimCaseObject* sim_object, CqnStream* stream,
                                    const char* slot_name, CqnSlot& result, std::uint32_t& location,
                                    BasisType basis);

// The class id under which a stream of that name exists in the module
// project (probing 3305, 3105, 3005, 3205 in that order), or 0 for a name
// that is empty, blank, longer than 511 characters or names no stream.
unsigned long st_prop_find_stream_class(const CqnString& name);

}  // namespace stprop

#endif

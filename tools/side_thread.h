// Two pieces of work of one command at once: one on a thread of its own,
// the other on the calling thread. The side's work must touch nothing the
// caller's does (the stand-in host and the module stay on the caller's
// thread).
#ifndef STPROP_TOOLS_SIDE_THREAD_H
#define STPROP_TOOLS_SIDE_THREAD_H

#include <functional>

namespace stprop_tool {

// Runs side on a thread of its own while here runs on this one, and returns
// once both have finished: no thread outlives the call. An exception of
// either reaches the caller after both have finished; when both throw, the
// side's comes first (it does the work the command did first when both ran
// here). When no thread can be started, side runs here first, then here.
void run_beside(const std::function<void()>& side, const std::function<void()>& here);

}  // namespace stprop_tool

#endif

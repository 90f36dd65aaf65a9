// The two kinds of failure of the host tool, and the exit code of each.
#ifndef STPROP_TOOLS_ERRORS_H
#define STPROP_TOOLS_ERRORS_H

#include <stdexcept>

namespace stprop_tool {

// Bad usage or bad input (exit 2): the message names the file, object and
// slot, or the option, and what would be accepted.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A job that could not be done (exit 1): the machine refused (a permission,
// a full disk, a size limit, an I/O error) or the module could not do it.
struct JobError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace stprop_tool

#endif

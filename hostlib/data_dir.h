// Where the property library looks for its data files.
#ifndef STPROP_HOSTLIB_DATA_DIR_H
#define STPROP_HOSTLIB_DATA_DIR_H

#include <string>
#include <vector>

namespace qnhost::detail {

// The directories to search, best first: $STPROP_DATA_DIR when set; then,
// for a library running from its build tree, the source tree's data
// directory; otherwise the data directory beside the installed library
// (found from the library's own location, so a moved prefix still works),
// then the data directory of the prefix configured at build time.
std::vector<std::string> data_directories();

}  // namespace qnhost::detail

#endif

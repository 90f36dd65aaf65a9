/*
 * Opens a named stream of the module project and hands its ownership to the caller.
 */
#include "properties/project_stream.h"

#include "core/module_state.h"
#include "host/qnobject.h"

namespace stprop {

std::unique_ptr<CqnStream> find_project_stream(const char* name, unsigned long class_id) {
  CqnProject* project = module_project();
  if (project == nullptr || name == nullptr) return nullptr;
  std::unique_ptr<CqnStream> stream(new CqnStream(name, class_id, project, 0));
  // Returning here lets the unique_ptr delete the handle that failed.
  if (!stream->IsValid()) return nullptr;
  return stream;
}

}  // namespace stprop

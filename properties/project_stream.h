// The project stream that stands for a simulator-case object: the stream of
// the module project with the object's name, of the class paired with the
// object's class.
#ifndef STPROP_PROPERTIES_PROJECT_STREAM_H
#define STPROP_PROPERTIES_PROJECT_STREAM_H

#include <memory>

class CqnStream;

namespace stprop {

// The project stream class paired with a simulator-case object class: 705
// goes with 3005, 805 with 3305, 905 with 3205, any other class with 3005.
unsigned long paired_stream_class(unsigned long sim_case_class) noexcept;

// Opens the module project's stream of that name and class. Answers null,
// with nothing left open, when the module has no project, the name is null
// or no such stream exists.
std::unique_ptr<CqnStream> find_project_stream(const char* name, unsigned long class_id);

}  // namespace stprop

#endif

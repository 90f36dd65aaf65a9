// The project stream that stands for a simulator-case object: the stream of
// the module project with the object's name, of the class paired with the
// object's class.
#ifndef STPROP_PROPERTIES_PROJECT_STREAM_H
#define STPROP_PROPERTIES_PROJECT_STREAM_H

#include <memory>

#include "host/qnobject.h"

namespace stprop {

// The project stream class paired with a simulator-case object class: 705
// goes with 3005, 805 with 3305, 905 with 3205, any other class with 3005.
inline unsigned long paired_stream_class(unsigned long sim_case_class) noexcept {
  struct ClassPair {
    unsigned long sim_case_class;
    unsigned long stream_class;
  };
  constexpr ClassPair kClassPairs[] = {
      {QN_CLASS_SIMCASE_705, QN_CLASS_STREAM_3005},
      {QN_CLASS_SIMCASE_805, QN_CLASS_STREAM_3305},
      {QN_CLASS_SIMCASE_905, QN_CLASS_STREAM_3205},
  };
  for (const ClassPair& pair : kClassPairs)
    if (pair.sim_case_class == sim_case_class) return pair.stream_class;
  return QN_CLASS_STREAM_3005;  // an unpaired class
}

// Opens the module project's stream of that name and class. Answers null,
// with nothing left open, when the module has no project, the name is null
// or no such stream exists.
std::unique_ptr<CqnStream> find_project_stream(const char* name, unsigned long class_id);

}  // namespace stprop

#endif

#include "properties/project_stream.h"

#include "core/module_state.h"
#include "host/qnobject.h"

namespace stprop {

namespace {

struct ClassPair {
  unsigned long sim_case_class;
  unsigned long stream_class;
};

constexpr ClassPair kClassPairs[] = {
    {QN_CLASS_SIMCASE_705, QN_CLASS_STREAM_3005},
    {QN_CLASS_SIMCASE_805, QN_CLASS_STREAM_3305},
    {QN_CLASS_SIMCASE_905, QN_CLASS_STREAM_3205},
};

constexpr unsigned long kUnpairedStreamClass = QN_CLASS_STREAM_3005;

}  // namespace

unsigned long paired_stream_class(unsigned long sim_case_class) noexcept {
  for (const ClassPair& pair : kClassPairs)
    if (pair.sim_case_class == sim_case_class) return pair.stream_class;
  return kUnpairedStreamClass;
}

std::unique_ptr<CqnStream> find_project_stream(const char* name, unsigned long class_id) {
  CqnProject* project = module_project();
  if (project == nullptr || name == nullptr) return nullptr;
  std::unique_ptr<CqnStream> stream(new CqnStream(name, class_id, project, 0));
  if (!stream->IsValid()) return nullptr;
  return stream;
}

}  // namespace stprop

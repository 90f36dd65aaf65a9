// A host built against an installed stprop: identifies a source type and
// runs one stream check on a store it builds itself.
#include <cstdio>

#include "hostlib/qnstore.h"
#include "stprop.h"

int main() {
  if (check_which_sim_used("TamrelTech") != SIM_SOURCE_TAMREL) return 1;
  qnhost::add_file("c.prj");
  qnhost::add_file("c.sim");
  qnhost::add_project("c.prj", "C");
  qnhost::add_sim_case("c.prj", "proc", "c.sim", 1);
  auto ref = qnhost::add_object("c.sim", 705, "S");
  qnhost::set_slot(ref, "TOTAL MASS FLOW", qnhost::SlotValue::Number(1000, "LB/H"));
  qnhost::set_slot(ref, "VAPOR FRACTION", qnhost::SlotValue::Number(0.25));
  if (!st_prop_Initialize_api_init(1, "c.prj", "C")) return 2;
  {
    CqnSimCase sim_case(1, "proc", "c.prj", "C", 0, 4);
    CqnSimCaseObject object("S", 705, &sim_case, 0);
    st_prop_check_tamrel_stream_api(&object);
  }
  st_prop_terminate_init();
  auto vapour = qnhost::get_slot(ref, "VAPOR MASS FLOW");
  if (!vapour || vapour->number != 250.0) return 3;
  std::printf("consumer ok\n");
  return 0;
}

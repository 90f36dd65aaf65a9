// A host built against an installed stprop: loads a report into the
// stand-in host, initialises the module on its project, completes one
// stream and checks a value the module derived and one it estimated from
// the installed property data.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "hostlib/qnstore.h"
#include "stprop.h"

static_assert(STPROP_VERSION >= 100, "the header names its version");

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer REPORT STREAM\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in || qnhost::load_json(text.str(), argv[1])) {
    std::fprintf(stderr, "consumer: cannot load %s\n", argv[1]);
    return 2;
  }
  const qnhost::ProjectInfo project = qnhost::projects().at(0);
  if (!st_prop_Initialize_api_init(static_cast<std::uint32_t>(project.user_instance),
                                   project.file.c_str(), project.name.c_str()))
    return 3;
  {
    auto sim_case = std::make_unique<CqnSimCase>(project.user_instance, "proc",
                                                 project.file.c_str(), project.name.c_str(), 0, 4);
    auto object = std::make_unique<CqnSimCaseObject>(argv[2], 705, sim_case.get(), 0);
    st_prop_check_tamrel_stream_api(object.get());
    st_prop_get_comp_info_tamrel(object.get());
    st_prop_get_all_prop_api(object.get(), "Mixed");
  }
  st_prop_terminate_init();
  auto vapour = qnhost::get_slot({project.sim_case_file, 705, argv[2]}, "VAPOR MASS FLOW");
  auto cp = qnhost::get_slot({project.file, 3005, argv[2]}, "LIQUID SPECIFIC HEAT CAPACITY");
  if (!vapour || !cp) {
    std::fprintf(stderr, "consumer: the module wrote no %s\n",
                 vapour ? "liquid heat capacity estimate" : "vapour mass flow");
    return 4;
  }
  std::printf("stprop %s: %s vapour mass flow %g %s, liquid heat capacity %.4f %s\n",
              STPROP_VERSION_STRING, argv[2], vapour->number, vapour->text.c_str(), cp->number,
              cp->text.c_str());
  return 0;
}

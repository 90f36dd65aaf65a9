/* A C caller of the module: the header compiles as C (C11, pedantic) and
 * the plain-named exports link and answer under their C names. */
#include <stdio.h>
#include <string.h>

#include "stprop.h"

#if !defined(STPROP_VERSION) || STPROP_VERSION < 100
#error "the header names the module's version"
#endif

int main(void) {
  char name[128] = {0};
  char buffer[8] = {'a', 0, 'b', 0, 'c', 0, 0, 0};
  double density = -1.0;
  int failures = 0;
  if (check_which_sim_used("TamrelTech") != SIM_SOURCE_TAMREL) ++failures;
  if (check_which_sim_used("nothing known") != SIM_SOURCE_NONE) ++failures;
  if (st_prop_get_phase(1.0, 0.0, 0.0, 0.0) == st_prop_get_phase(0.0, 1.0, 0.0, 0.0)) ++failures;
  if (st_prop_setup_get_warning_slot_name(7, name) != 1 || strcmp(name, "Warning 07") != 0)
    ++failures;
  str_add_blanks_at_end(buffer, 5);
  if (memcmp(buffer, "a b c", 5) != 0) ++failures;
  /* Through a double out-parameter; left untouched at absolute zero. */
  st_prop_calculate_vap_density(14.7, 60.0, 28.97, &density);
  if (!(density > 0.0)) ++failures;
  density = -1.0;
  st_prop_calculate_vap_density(14.7, -459.67, 28.97, &density);
  if (density != -1.0) ++failures;
  /* A null object is answered quietly. */
  if (st_prop_check_heat_stream_tamrel(NULL) != 0) ++failures;
  st_prop_calc_tot_vol_flow(NULL);
  if (failures) {
    fprintf(stderr, "%d C call(s) answered wrongly\n", failures);
    return 1;
  }
  printf("C header ok (stprop %s)\n", STPROP_VERSION_STRING);
  return 0;
}

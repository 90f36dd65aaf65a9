// Phase classification: which of four phase quantities of a stream are
// present, as one code. A quantity is present when it is greater than 0;
// 0, negative numbers and not-a-number are absent. The second and third
// quantities count alike, except that the two together, without the first
// and the fourth, have a code of their own.
//
//   -1 nothing present            4 first with second and/or third
//    0 first alone                5 second and third together
//    1 second or third alone      6 first and fourth
//    2 fourth alone               7 first and fourth with second and/or third
//    3 fourth with second and/or third
#include "core/boundary.h"
#include "include/stprop.h"

namespace {

// Indexed by first*8 + second*4 + third*2 + fourth (1 = present).
constexpr int kPhaseCodes[16] = {
    -1, 2, 1, 3,  // first absent, second absent
    1,  3, 5, 3,  // first absent, second present
    0,  6, 4, 7,  // first present, second absent
    4,  7, 4, 7,  // first present, second present
};

int present(double quantity) { return quantity > 0.0 ? 1 : 0; }

}  // namespace

int st_prop_get_phase(double first, double second, double third, double fourth) {
  return stprop::guarded(-1, [&] {
    return kPhaseCodes[present(first) * 8 + present(second) * 4 + present(third) * 2 +
                       present(fourth)];
  });
}

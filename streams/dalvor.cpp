// Stream check of the dalvor simulator. Its report may lack a vapour
// fraction; the check supplies one from the liquid share of the total mass
// flow (everything that is not liquid, solids included, counts as vapour)
// and never replaces a fraction the stream has or inherits.
#include "core/boundary.h"
#include "core/slot_access.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "include/stprop.h"
#include "streams/finite_write.h"

namespace stprop {
namespace {

// A missing total mass flow reads as this, which sends the check to the sum
// of the phase flows.
constexpr double kMissingTotal = -1.0;

bool has_vapour_fraction(CqnValueObject* stream) {
  CqnSlot found(nullptr, 0);
  return stream->GetValueWithInheritance(slot::kVaporFraction, found, nullptr) != 0;
}

void check_dalvor_stream(CqnValueObject* stream) {
  if (stream == nullptr || !stream->IsValid()) return;
  if (has_vapour_fraction(stream)) return;

  double total = kMissingTotal;
  double liquid = 0.0;
  read_in_units(stream, slot::kTotalMassFlow, units::kLbPerHour, &total);
  read_in_units(stream, slot::kLiquidMassFlow, units::kLbPerHour, &liquid);
  if (!(total > 0.0)) {
    double vapor = 0.0;
    double solid = 0.0;
    read_in_units(stream, slot::kVaporMassFlow, units::kLbPerHour, &vapor);
    read_in_units(stream, slot::kSolidMassFlow, units::kLbPerHour, &solid);
    total = liquid + vapor + solid;
  }
  // No flow at all defines no fraction: the stream keeps having none.
  if (total == 0.0) return;
  set_number_finite(stream, slot::kVaporFraction, 1.0 - liquid / total, "");
}

}  // namespace
}  // namespace stprop

void st_prop_check_dalvor_stream_api(CqnValueObject* stream) {
  stprop::guarded_void([&] { stprop::check_dalvor_stream(stream); });
}

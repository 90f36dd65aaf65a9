// Heat stream checks: whether an imported stream object is an energy stream
// (a duty or a work stream) rather than a material stream, by each
// simulator's own convention. They only read.
#include "core/boundary.h"
#include "core/text.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "include/stprop.h"

namespace stprop {
namespace {

bool usable(CqnValueObject* stream) { return stream != nullptr && stream->IsValid(); }

// tamrel: "CLASS (SIM)" says HEAT or WORK (whole text, any letter case).
int is_tamrel_energy_stream(CqnValueObject* stream) {
  if (!usable(stream)) return 0;
  NameText stream_class;
  if (!stream->GetValue(slot::kClassSim, stream_class.buffer(), stream_class.capacity())) return 0;
  return equals_nocase(stream_class.c_str(), "HEAT") || equals_nocase(stream_class.c_str(), "WORK")
             ? 1
             : 0;
}

// vokel: a duty with units, and neither a temperature nor a pressure number.
// The pressure is looked at only when the stream has no temperature slot.
int is_vokel_energy_stream(CqnValueObject* stream) {
  if (!usable(stream)) return 0;
  CqnSlot duty(nullptr, 0);
  CqnSlot temperature(nullptr, 0);
  CqnSlot pressure(nullptr, 0);
  if (!stream->GetValue(slot::kDutySim, duty)) return 0;
  if (!duty.IsNumber() || !duty.HasUnits()) return 0;
  if (!stream->GetValue(slot::kTemperature, temperature))
    stream->GetValue(slot::kPressure, pressure);
  return !temperature.IsNumber() && !pressure.IsNumber() ? 1 : 0;
}

// dalvor and quesna streams are never energy streams.
int never_energy_stream(CqnValueObject* stream) {
  if (stream != nullptr) stream->IsValid();
  return 0;
}

}  // namespace
}  // namespace stprop

int st_prop_check_heat_stream_tamrel(CqnValueObject* stream) {
  return stprop::guarded(0, [&] { return stprop::is_tamrel_energy_stream(stream); });
}

int st_prop_check_heat_stream_vokel(CqnValueObject* stream) {
  return stprop::guarded(0, [&] { return stprop::is_vokel_energy_stream(stream); });
}

int st_prop_check_heat_stream_dalvor(CqnValueObject* stream) {
  return stprop::guarded(0, [&] { return stprop::never_energy_stream(stream); });
}

int st_prop_check_heat_stream_quesna(CqnValueObject* stream) {
  return stprop::guarded(0, [&] { return stprop::never_energy_stream(stream); });
}

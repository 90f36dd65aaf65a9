// The estimation procedure shared by the seven property estimators.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/cache.h"
#include "core/slot_access.h"
#include "core/text.h"
#include "host/qnobject.h"
#include "host/qnunits.h"
#include "include/stprop.h"
#include "properties/estimate_members.h"
#include "properties/project_stream.h"

namespace stprop::estimate {

namespace {

// The inputs of one estimate.
struct EstimateInputs {
  NameText component;
  double t_k = 0.0;
  double p_atm = 0.0;
};

// Opens the units library around one conversion when it was closed at the
// start of the run, and closes it again right after.
class ConversionBracket {
 public:
  explicit ConversionBracket(bool was_open) : opened_(!was_open) {
    if (opened_) units_open();
  }
  ~ConversionBracket() {
    if (opened_) units_close();
  }
  ConversionBracket(const ConversionBracket&) = delete;
  ConversionBracket& operator=(const ConversionBracket&) = delete;

 private:
  bool opened_;
};

// The line reader on the project stream first, then the object reader; 0
// when neither can read it.
double read_vapour_fraction(CqnStream* stream, CqnValueObject* object) {
  double fraction = 0.0;
  if (cached::line_vapor_fraction(stream, &fraction)) return fraction;
  fraction = 0.0;
  if (cached::vapor_fraction(object, &fraction)) return fraction;
  return 0.0;
}

// The value the simulator supplied: the main slot, else the fallback slot
// when the main one gives 0. A failed read gives 0.
double read_supplied_value(const Member& member, CqnValueObject* object) {
  double value = 0.0;
  if (!read_in_units(object, member.main_slot, member.units.working, &value)) value = 0.0;
  if (value != 0.0) return value;
  if (!read_in_units(object, member.fallback_slot, member.units.working, &value)) value = 0.0;
  return value;
}

void retain(const Member& member, CqnValueObject* object, double value, int unit_type) {
  write_in_units(object, member.main_slot, value, member.units, unit_type);
  if (member.deleted_on_retain != nullptr) object->DeleteAttribute(member.deleted_on_retain);
}

EstimateInputs read_inputs(const Member& member, CqnValueObject* object, CqnStream* stream) {
  EstimateInputs in;
  const int have_component =
      member.component_source == ComponentSource::SimCaseObject
          ? cached::primary_fluid_component(object, in.component.buffer())
          : cached::line_primary_fluid_component(stream, in.component.buffer());
  if (!have_component) in.component.assign(member.default_component);
  if (!cached::pair_temperature(object, stream, units::kDegK, &in.t_k)) in.t_k = member.default_t_k;
  if (!cached::pair_pressure(object, stream, units::kAtm, &in.p_atm))
    in.p_atm = member.default_p_atm;
  return in;
}

// By the object's composition when it has a valid one, else by the
// component; a negative answer is asked once more by the component.
double ask_library(const Member& member, CqnValueObject* object, const EstimateInputs& in) {
  const LibraryPair& lib = member.library;
  const char* name = in.component.c_str();
  double estimate = st_prop_has_valid_comp(object) != 0
                        ? lib.by_stream(object, in.t_k, in.p_atm, member.phase_text)
                        : lib.by_phase(name, in.t_k, in.p_atm, member.phase_text);
  if (estimate < 0.0) estimate = lib.by_phase(name, in.t_k, in.p_atm, member.phase_text);
  return estimate;
}

double bound(const Bounds& bounds, double value) {
  if (bounds.check_finite && !std::isfinite(value)) value = bounds.fallback;
  if (value < bounds.low || value > bounds.high) value = bounds.fallback;
  return value;
}

void convert(const Conversion& conversion, bool units_were_open, double& value) {
  ConversionBracket bracket(units_were_open);
  SlotText message;
  units_adjust(conversion.from, conversion.to, &value, &value, message.buffer(), conversion.opt1,
               conversion.opt2);
}

double make_estimate(const Member& member, CqnValueObject* object, CqnStream* stream,
                     bool units_were_open) {
  double estimate = ask_library(member, object, read_inputs(member, object, stream));
  if (member.bounds_stage == BoundsStage::BeforeConversion)
    estimate = bound(member.bounds, estimate);
  if (member.conversion.converts()) convert(member.conversion, units_were_open, estimate);
  if (member.bounds_stage == BoundsStage::AfterConversion)
    estimate = bound(member.bounds, estimate);
  return estimate;
}

}  // namespace

std::int32_t truncated_millionfold(double vapour_fraction) noexcept {
  constexpr double kMillion = 1'000'000.0;
  constexpr double kAboveMax = 2147483648.0;   // 2^31
  constexpr double kBelowMin = -2147483649.0;  // -2^31 - 1
  if (std::isnan(vapour_fraction)) return 0;
  const double millionfold = vapour_fraction * kMillion;
  if (millionfold >= kAboveMax) return std::numeric_limits<std::int32_t>::max();
  if (millionfold <= kBelowMin) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(millionfold);
}

void estimate_property(const Member& member, CqnValueObject* object) {
  if (object == nullptr) return;
  const std::unique_ptr<CqnStream> stream =
      find_project_stream(object->ObjectName(), paired_stream_class(object->ClassId()));
  if (!stream) return;

  const int unit_type = units_get_unit_type();
  const bool units_were_open = member.conversion.converts() && units_is_open() != 0;

  const double fraction = read_vapour_fraction(stream.get(), object);
  if (truncated_millionfold(fraction) == member.skip_millionfold) return;

  const double supplied = read_supplied_value(member, object);
  if (supplied != 0.0) {  // NaN counts as supplied
    retain(member, object, supplied, unit_type);
    return;
  }
  const double estimate = make_estimate(member, object, stream.get(), units_were_open);
  write_in_units(stream.get(), member.main_slot, estimate, member.units, unit_type);
}

}  // namespace stprop::estimate

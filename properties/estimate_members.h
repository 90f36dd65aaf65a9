// The seven property estimators as data: one estimation procedure, driven
// by a member that names everything one property does differently.
//
// For its property a member either retains the value the simulator
// supplied (rewriting it on the simulator-case object) or, when none was
// supplied, asks the property library for an estimate, bounds it, converts
// it to the working units and stores it on the project stream of the same
// name. A stream without the member's phase is left alone.
#ifndef STPROP_PROPERTIES_ESTIMATE_MEMBERS_H
#define STPROP_PROPERTIES_ESTIMATE_MEMBERS_H

#include <cstdint>

#include "core/vocabulary.h"

class CqnValueObject;

namespace stprop::estimate {

// Where the member reads "PRIMARY FLUID COMPONENT" from.
enum class ComponentSource {
  SimCaseObject,  // the object the caller passes (object reader of the cache)
  ProjectStream,  // the project stream of the same name (line reader)
};

// The property library's pair for one property: by the composition the
// object carries, and for one named component.
struct LibraryPair {
  double (*by_stream)(CqnValueObject* object, double t_k, double p_atm, const char* phase);
  double (*by_phase)(const char* component, double t_k, double p_atm, const char* phase);
};

// Conversion of the library's estimate into the working units; `from` null
// means none (and then the units library is not consulted at all).
struct Conversion {
  const char* from;
  const char* to;
  const char* opt1;
  const char* opt2;
  bool converts() const noexcept { return from != nullptr; }
};

// A non-finite estimate (when checked) and one outside [low, high] become
// the fallback.
struct Bounds {
  bool check_finite;
  double low;
  double high;
  double fallback;
};

enum class BoundsStage { BeforeConversion, AfterConversion };

struct Member {
  // Skip test: the stream lacks the member's phase when the vapour
  // fraction's truncated millionfold equals this.
  std::int32_t skip_millionfold;
  const char* main_slot;      // retained value, and the estimate's slot
  const char* fallback_slot;  // read when the main slot gives 0
  UnitTriple units;           // working units of reads and writes, type 0, type 1
  ComponentSource component_source;
  const char* default_component;
  double default_t_k;
  double default_p_atm;
  LibraryPair library;
  const char* phase_text;
  Conversion conversion;
  BoundsStage bounds_stage;
  Bounds bounds;
  // Deleted from the simulator-case object after a retained value is
  // written; null = none.
  const char* deleted_on_retain;
};

extern const Member kLiquidHeatCapacity;
extern const Member kLiquidViscosity;
extern const Member kLiquidConductivity;
extern const Member kSurfaceTension;
extern const Member kVaporHeatCapacity;
extern const Member kVaporViscosity;
extern const Member kVaporConductivity;

// The estimation procedure. A null object, or one whose project stream
// does not exist, is left alone.
void estimate_property(const Member& member, CqnValueObject* object);

// The vapour fraction multiplied by 1,000,000 and truncated toward zero to
// 32 bits. A millionfold beyond the 32-bit range saturates; NaN gives 0.
std::int32_t truncated_millionfold(double vapour_fraction) noexcept;

}  // namespace stprop::estimate

#endif

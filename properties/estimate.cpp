// The seven property estimators: each is the estimation procedure run with
// its member.
#include "core/boundary.h"
#include "include/stprop.h"
#include "properties/estimate_members.h"

using stprop::guarded_void;
namespace est = stprop::estimate;

// A null object does nothing here, because estimate_property returns before reading it; the other
// six wrappers behave the same way.
void st_prop_estimate_liq_Cp_api(CqnValueObject* object) {
  guarded_void([&] { est::estimate_property(est::kLiquidHeatCapacity, object); });
}

void st_prop_estimate_liq_vis_api(CqnValueObject* object) {
  guarded_void([&] { est::estimate_property(est::kLiquidViscosity, object); });
}

void st_prop_estimate_liq_cond_api(CqnValueObject* object) {
  guarded_void([&] { est::estimate_property(est::kLiquidConductivity, object); });
}

// The only estimator whose member has no conversion, so the library's number is just bounded
// before it is written.
void st_prop_estimate_liq_st_api(CqnValueObject* object) {
  guarded_void([&] { est::estimate_property(est::kSurfaceTension, object); });
}

// From here on the members are the vapour ones, so a stream whose vapour fraction is 0 or cannot
// be read is left alone.
void st_prop_estimate_vap_Cp_api(CqnValueObject* object) {
  guarded_void([&] { est::estimate_property(est::kVaporHeatCapacity, object); });
}

void st_prop_estimate_vap_vis_api(CqnValueObject* object) {
  guarded_void([&] { est::estimate_property(est::kVaporViscosity, object); });
}

void st_prop_estimate_vap_cond_api(CqnValueObject* object) {
  guarded_void([&] { est::estimate_property(est::kVaporConductivity, object); });
}

/*
 * Holds the constant tables that steer estimate_property through one run per property. The
 * procedure first compares the vapour fraction with the skip value, then looks for a supplied
 * value in the main and fallback slots. Only if both give 0 does it use the defaults, library
 * pair, conversion and bounds to make an estimate. The tables hold no changing state, so the
 * estimators can run in any order.
 */
#include <limits>

#include "host/qnprop.h"
#include "properties/estimate_members.h"

namespace stprop::estimate {

namespace {

constexpr std::int32_t kAllVapour = 1'000'000;  // liquid members skip
// Tiny fractions truncate to this too: 0.0000005 gives 0.5, then 0, so the vapour members skip.
constexpr std::int32_t kNoVapour = 0;           // vapour members skip
// No value compares greater than infinity, so a member with this upper limit is in effect only
// tested against its lower one.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

constexpr const char* kLiquid = "liquid";
constexpr const char* kGas = "gas";
constexpr const char* kWater = "Water";
constexpr const char* kHydrocarbonGas = "Hydrocarbon Gas";

// Order matters in these pairs: the lookup by the object's composition comes first, the one by
// component name second. Liquid and vapour members share a pair and differ in the phase text they
// pass.
constexpr LibraryPair kHeatCapacityLibrary{lib_cp_for_stream, lib_cp_for_phase};
constexpr LibraryPair kViscosityLibrary{lib_vis_for_stream, lib_vis_for_phase};
constexpr LibraryPair kConductivityLibrary{lib_cond_for_stream, lib_cond_for_phase};
constexpr LibraryPair kSurfaceTensionLibrary{lib_st_for_stream, lib_st_for_phase};

constexpr Conversion kHeatCapacityConversion{units::kCalPerGDegK, units::kHeatCapacity.working, "",
                                             ""};
constexpr Conversion kViscosityConversion{units::kPoise, units::kViscosity.working, "", ""};
constexpr Conversion kConductivityConversion{units::kCalPerCmSDegK, units::kConductivity.working,
                                             "", "b"};
// The null source unit makes converts() false, so the other null pointers never reach
// units_adjust.
constexpr Conversion kNoConversion{nullptr, nullptr, nullptr, nullptr};

}  // namespace

// The only member that takes its component from the caller's object instead of the project stream.
// The lower limit is inclusive: an estimate of 0 stays, a negative one becomes 1.0.
const Member kLiquidHeatCapacity{
    .skip_millionfold = kAllVapour,
    .main_slot = slot::kLiquidHeatCapacity,
    .fallback_slot = slot::kLiquidHeatCapacitySim,
    .units = units::kHeatCapacity,
    .component_source = ComponentSource::SimCaseObject,
    .default_component = kWater,
    .default_t_k = 0.0,
    .default_p_atm = 0.0,
    .library = kHeatCapacityLibrary,
    .phase_text = kLiquid,
    .conversion = kHeatCapacityConversion,
    .bounds_stage = BoundsStage::AfterConversion,
    .bounds = {.check_finite = false, .low = 0.0, .high = kUnbounded, .fallback = 1.0},
    .deleted_on_retain = nullptr,
};

// The finite check is needed because NaN fails both range comparisons and would otherwise pass.
// Limits apply in working units: a converted 12 exceeds 10 and becomes 0.5. On retain the fallback
// slot is deleted only after the main slot is written, since the value may have come from it.
const Member kLiquidViscosity{
    .skip_millionfold = kAllVapour,
    .main_slot = slot::kLiquidViscosity,
    .fallback_slot = slot::kLiquidViscositySim,
    .units = units::kViscosity,
    .component_source = ComponentSource::ProjectStream,
    .default_component = kWater,
    .default_t_k = 1.0,
    .default_p_atm = 1.0,
    .library = kViscosityLibrary,
    .phase_text = kLiquid,
    .conversion = kViscosityConversion,
    .bounds_stage = BoundsStage::AfterConversion,
    .bounds = {.check_finite = true, .low = 0.0, .high = 10.0, .fallback = 0.5},
    .deleted_on_retain = slot::kLiquidViscositySim,
};

// Bounds run on the library's raw number, so moving the stage would change the unit in which the
// limits are read.
const Member kLiquidConductivity{
    .skip_millionfold = kAllVapour,
    .main_slot = slot::kLiquidConductivity,
    .fallback_slot = slot::kLiquidConductivitySim,
    .units = units::kConductivity,
    .component_source = ComponentSource::ProjectStream,
    .default_component = kWater,
    .default_t_k = 1.0,
    .default_p_atm = 1.0,
    .library = kConductivityLibrary,
    .phase_text = kLiquid,
    .conversion = kConductivityConversion,
    .bounds_stage = BoundsStage::BeforeConversion,
    .bounds = {.check_finite = false, .low = 0.0, .high = 5.0, .fallback = 0.343},
    .deleted_on_retain = nullptr,
};

// Without a conversion both bounds stages give the same result.
const Member kSurfaceTension{
    .skip_millionfold = kAllVapour,
    .main_slot = slot::kSurfaceTension,
    .fallback_slot = slot::kSurfaceTensionSim,
    .units = units::kSurfaceTension,
    .component_source = ComponentSource::ProjectStream,
    .default_component = kWater,
    .default_t_k = 0.0,
    .default_p_atm = 0.0,
    .library = kSurfaceTensionLibrary,
    .phase_text = kLiquid,
    .conversion = kNoConversion,
    .bounds_stage = BoundsStage::AfterConversion,
    .bounds = {.check_finite = false, .low = 0.0, .high = kUnbounded, .fallback = 25.0},
    .deleted_on_retain = nullptr,
};

// Each default replaces only its own failed read, so a missing component still goes with the
// temperature and pressure that were found.
const Member kVaporHeatCapacity{
    .skip_millionfold = kNoVapour,
    .main_slot = slot::kVaporHeatCapacity,
    .fallback_slot = slot::kVaporHeatCapacitySim,
    .units = units::kHeatCapacity,
    .component_source = ComponentSource::ProjectStream,
    .default_component = kHydrocarbonGas,
    .default_t_k = 0.0,
    .default_p_atm = 1.0,
    .library = kHeatCapacityLibrary,
    .phase_text = kGas,
    .conversion = kHeatCapacityConversion,
    .bounds_stage = BoundsStage::AfterConversion,
    .bounds = {.check_finite = false, .low = 0.0, .high = kUnbounded, .fallback = 0.25},
    .deleted_on_retain = nullptr,
};

const Member kVaporViscosity{
    .skip_millionfold = kNoVapour,
    .main_slot = slot::kVaporViscosity,
    .fallback_slot = slot::kVaporViscositySim,
    .units = units::kViscosity,
    .component_source = ComponentSource::ProjectStream,
    .default_component = kHydrocarbonGas,
    .default_t_k = 0.0,
    .default_p_atm = 1.0,
    .library = kViscosityLibrary,
    .phase_text = kGas,
    .conversion = kViscosityConversion,
    .bounds_stage = BoundsStage::BeforeConversion,
    .bounds = {.check_finite = true, .low = 0.0, .high = 5.0, .fallback = 0.02},
    .deleted_on_retain = nullptr,
};

// Bounded in working units, unlike the liquid conductivity: a converted 6 exceeds 5 and becomes
// 0.00005.
const Member kVaporConductivity{
    .skip_millionfold = kNoVapour,
    .main_slot = slot::kVaporConductivity,
    .fallback_slot = slot::kVaporConductivitySim,
    .units = units::kConductivity,
    .component_source = ComponentSource::ProjectStream,
    .default_component = kHydrocarbonGas,
    .default_t_k = 0.0,
    .default_p_atm = 1.0,
    .library = kConductivityLibrary,
    .phase_text = kGas,
    .conversion = kConductivityConversion,
    .bounds_stage = BoundsStage::AfterConversion,
    .bounds = {.check_finite = false, .low = 0.0, .high = 5.0, .fallback = 0.00005},
    .deleted_on_retain = nullptr,
};

}  // namespace stprop::estimate

// Shared by the property tests: the seven estimators as the tests expect
// them to behave, and a fixture holding one simulator-case object "S" with
// its project stream and a property library whose answers the test sets.
#ifndef STPROP_TESTS_PROPERTIES_ESTIMATE_SUPPORT_H
#define STPROP_TESTS_PROPERTIES_ESTIMATE_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cache.h"
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace estimate_test {

namespace slot = stprop::slot;

// What one estimator reads, asks and writes.
struct ExpectedMember {
  const char* label;
  void (*run)(CqnValueObject*);
  const char* main_slot;
  const char* sim_slot;
  bool liquid;            // phase text "liquid", skipped when all vapour
  const char* units;      // working units, also stored under unit type 0
  const char* by_stream;  // the library pair
  const char* by_phase;
  bool component_from_sim_object;  // else from the project stream
  const char* default_component;
  double default_t_k;
  double default_p_atm;
  bool deletes_sim_slot;  // after retaining a supplied value
};

inline const ExpectedMember kMembers[] = {
    {"liq_Cp", st_prop_estimate_liq_Cp_api, slot::kLiquidHeatCapacity, slot::kLiquidHeatCapacitySim,
     true, "BTU/LB/DEG F", "lib_cp_for_stream", "lib_cp_for_phase", true, "Water", 0, 0, false},
    {"liq_vis", st_prop_estimate_liq_vis_api, slot::kLiquidViscosity, slot::kLiquidViscositySim,
     true, "CPOISE", "lib_vis_for_stream", "lib_vis_for_phase", false, "Water", 1, 1, true},
    {"liq_cond", st_prop_estimate_liq_cond_api, slot::kLiquidConductivity,
     slot::kLiquidConductivitySim, true, "BTU/H/FT/DEG F", "lib_cond_for_stream",
     "lib_cond_for_phase", false, "Water", 1, 1, false},
    {"liq_st", st_prop_estimate_liq_st_api, slot::kSurfaceTension, slot::kSurfaceTensionSim, true,
     "DYNES/CM", "lib_st_for_stream", "lib_st_for_phase", false, "Water", 0, 0, false},
    {"vap_Cp", st_prop_estimate_vap_Cp_api, slot::kVaporHeatCapacity, slot::kVaporHeatCapacitySim,
     false, "BTU/LB/DEG F", "lib_cp_for_stream", "lib_cp_for_phase", false, "Hydrocarbon Gas", 0, 1,
     false},
    {"vap_vis", st_prop_estimate_vap_vis_api, slot::kVaporViscosity, slot::kVaporViscositySim,
     false, "CPOISE", "lib_vis_for_stream", "lib_vis_for_phase", false, "Hydrocarbon Gas", 0, 1,
     false},
    {"vap_cond", st_prop_estimate_vap_cond_api, slot::kVaporConductivity,
     slot::kVaporConductivitySim, false, "BTU/H/FT/DEG F", "lib_cond_for_stream",
     "lib_cond_for_phase", false, "Hydrocarbon Gas", 0, 1, false},
};

inline const ExpectedMember& member(const char* label) {
  for (const ExpectedMember& m : kMembers)
    if (std::string(m.label) == label) return m;
  ADD_FAILURE() << "no member " << label;
  return kMembers[0];
}

// A library answer every member keeps unchanged (within all bounds).
inline constexpr double kPlausible = 0.001;

class EstimateFixture : public stprop_test::ModuleTest {
 protected:
  explicit EstimateFixture(int unit_type = 0) : ModuleTest(1, unit_type) {}

  void SetUp() override {
    ModuleTest::SetUp();
    stprop::st_prop_cache_clear();
    qnhost::set_property_override([this](const qnhost::PropertyCall&) -> std::optional<double> {
      if (answers_.empty()) return std::nullopt;
      const double a = answers_[std::min(next_, answers_.size() - 1)];
      ++next_;
      return a;
    });
    answer({kPlausible});
  }

  void TearDown() override {
    object_.reset();
    ModuleTest::TearDown();
  }

  // The library answers these in turn, the last one from then on.
  void answer(std::vector<double> answers) {
    answers_ = std::move(answers);
    next_ = 0;
  }

  // The simulator-case object "S" (opened as object_) and, unless
  // stream_class is 0, its project stream.
  void make_pair(unsigned long sim_class = 705, unsigned long stream_class = 3005) {
    sim_ = add_sim_object("S", sim_class);
    if (stream_class != 0) stream_ = add_stream("S", stream_class);
    object_ = open_sim_object("S", sim_class);
  }

  // A composition object the composition check accepts, on the class-3005
  // stream of "S".
  void give_valid_composition() {
    add_generic("S composition");
    set(stream_, slot::kCompositionObject, stprop_test::text("S composition"));
    set(stream_, slot::kCompLocData, stprop_test::text("2001"));
    set(stream_, slot::kCompLocNameData, stprop_test::text("Methane"));
  }

  // Runs one member on a fresh cache, answering the library calls it made.
  std::vector<qnhost::PropertyCall> run(const ExpectedMember& m, CqnValueObject* object) {
    stprop::st_prop_cache_clear();
    const std::size_t before = qnhost::property_calls().size();
    next_ = 0;
    m.run(object);
    const auto& calls = qnhost::property_calls();
    return {calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()};
  }

  qnhost::ObjectRef sim_;
  qnhost::ObjectRef stream_;
  std::unique_ptr<CqnSimCaseObject> object_;

 private:
  std::vector<double> answers_;
  std::size_t next_ = 0;
};

}  // namespace estimate_test

#endif

// No exception crosses an export. A representative call of every export
// family runs on a bundled example with the host failing: the n-th host
// allocation throws std::bad_alloc, or the n-th slot read throws, for n = 1,
// 2, ... until the call completes without reaching the fault. Every faulted
// call must return (an exception would end the process), answer its quiet
// failure value or, where the module recovers, what it answers without the
// fault, and release every host object it opened.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "reliability/reliability_support.h"

namespace {

using stprop_reliability::example_path;
using stprop_reliability::Handles;
using stprop_reliability::load_report;
using stprop_reliability::ProjectSnapshot;

// Buffers and lists a call writes into, of exactly their widths.
struct Scratch {
  char units[QN_NAME_LEN] = {};
  char name[QN_NAME_LEN] = {};
  char text[QN_TEXT_LEN] = {};
  CStrList names;
  CStrList values;
  CStrList parents;
  CqnString comp_names[4];
  std::uint32_t locations[4] = {};
};

// Pairs what an export call needs: host handles shared by the runs of a case, and output buffers
// that belong to one run. run_with_faults builds a new Call for the preparation, for the clean run
// and for each n.
struct Call {
  Handles& h;
  Scratch& s;
  // The flow queries take two raw handles instead of an object. object_handles fills both, and the
  // rows pass them on in the same order, first then second.
  std::pair<void*, void*> handles_of(CqnValueObject* o) {
    std::pair<void*, void*> p{nullptr, nullptr};
    qnhost::object_handles(*o, &p.first, &p.second);
    return p;
  }
};

// A void export gives nothing to compare, so its row answers this 0 with and without a fault,
// equal to its quiet value. Such a row still checks that the call returns and leaves no host block
// open.
constexpr double kNoResult = 0.0;

// A row must be repeatable: call runs once without a fault and then once for each n, from the
// state the snapshot holds. A null prepare is skipped.
struct Case {
  const char* family;
  const char* example;
  double quiet;                        // the export's quiet failure value (0 for no result)
  std::function<void(Call&)> prepare;  // run once, without faults, before the snapshot
  std::function<double(Call&)> call;
};

const Case kCases[] = {
    {"lifecycle", "tamrel.json", 0, nullptr,
     [](Call& c) {
       // run_with_faults initialises the module before each call, so the row terminates it first;
       // the fault then meets an initialisation that starts from a terminated module.
       st_prop_terminate_init();
       const auto& p = c.h.project();
       return double(st_prop_Initialize_api_init(1, p.file.c_str(), p.name.c_str()));
     }},
    {"identification", "quesna.json", 0, nullptr,
     [](Call& c) {
       return double(get_simulator_type_api(c.h.generic("QUARNEL sizer options"),
                                            c.h.project().file.c_str()));
     }},
    {"unit-aware write", "vokel.json", 1, nullptr,
     [](Call& c) {
       // The one row whose quiet value is not 0: a faulted write may answer 1.
       return double(ob_adjust_and_add_in_correct_base_type_api(
           c.h.stream("VAPOUR"), "TOTAL MASS FLOW", 100, "LB/H", "LB/H", "KG/H", 1));
     }},
    {"units probe", "tamrel.json", 0, nullptr,
     [](Call& c) {
       return double(CheckSlotForUnits(c.h.sim_object("FEED"), "TOTAL MASS FLOW", c.s.units));
     }},
    {"list readers", "tamrel.json", 0,
     [](Call& c) { c.h.sim_object("FEED")->LoadAllSlots(c.s.names, c.s.values, 0, 0); },
     [](Call& c) {
       // The first reader's result is dropped; it only has to return under a fault and leave
       // nothing open. The answer compared comes from the second reader.
       double v = 0;
       st_prop_get_value_and_units_from_list2(&c.s.names, &c.s.values, "TOTAL MASS FLOW", &v,
                                              c.s.units);
       char slot[QN_TEXT_LEN] = "COMPONENT FLOW UNITS";
       double first = 0;
       return double(st_prop_get_value_from_list2(&c.s.names, &c.s.values, slot, c.s.text, first));
     }},
    {"flow query", "tamrel.json", 0, nullptr,
     [](Call& c) {
       auto h = c.handles_of(c.h.sim_object("FEED"));
       return st_prop_get_liq_vfr(FLOW_QUERY_TAMREL, h.first, h.second, "L/S");
     }},
    {"flow query variant", "quesna.json", 0, nullptr,
     [](Call& c) {
       auto h = c.handles_of(c.h.sim_object("S1"));
       return st_prop_get_gas_mfr_for_quesna(h.first, h.second, "KG/H");
     }},
    {"tamrel stream check", "tamrel.json", 0, nullptr,
     [](Call& c) {
       st_prop_check_tamrel_stream_api(c.h.sim_object("SLURRY"));
       return kNoResult;
     }},
    {"vokel stream check", "vokel.json", 0, nullptr,
     [](Call& c) {
       st_prop_check_vokel_stream_api(c.h.sim_object("OIL-WATER"));
       return kNoResult;
     }},
    {"vokex stream check", "vokel.json", 0, nullptr,
     [](Call& c) {
       st_prop_check_vokex_stream_api(c.h.sim_object("OIL-WATER"));
       return kNoResult;
     }},
    {"quesna stream check", "quesna.json", 0, nullptr,
     [](Call& c) {
       st_prop_check_quesna_stream_api(c.h.sim_object("S1"));
       return kNoResult;
     }},
    {"dalvor stream check", "dalvor.json", 0, nullptr,
     [](Call& c) {
       st_prop_check_dalvor_stream_api(c.h.sim_object("D1"));
       return kNoResult;
     }},
    {"morkin stream check", "morkin.json", 0, nullptr,
     [](Call& c) {
       st_prop_check_morkin_stream_api(c.h.sim_object("M1"));
       return kNoResult;
     }},
    {"zyk stream import", "zyk.json", 0, nullptr,
     [](Call& c) {
       st_prop_check_zyk_stream_api(c.h.sim_object("Z1"));
       return kNoResult;
     }},
    {"heat stream check", "tamrel.json", 0, nullptr,
     [](Call& c) {
       return double(st_prop_check_heat_stream_tamrel(c.h.sim_object("E-101 DUTY")));
     }},
    {"liquid estimate", "tamrel.json", 0,
     [](Call& c) { st_prop_check_tamrel_stream_api(c.h.sim_object("FEED")); },
     [](Call& c) {
       st_prop_estimate_liq_vis_api(c.h.sim_object("FEED"));
       return kNoResult;
     }},
    {"vapour estimate", "tamrel.json", 0,
     [](Call& c) { st_prop_check_tamrel_stream_api(c.h.sim_object("GAS")); },
     [](Call& c) {
       st_prop_estimate_vap_Cp_api(c.h.sim_object("GAS"));
       return kNoResult;
     }},
    {"volumetric flows", "tamrel.json", 0,
     [](Call& c) { st_prop_check_tamrel_stream_api(c.h.sim_object("FEED")); },
     [](Call& c) {
       // One armed fault covers both exports, and n counts on from the first into the second: if
       // the first makes four host allocations, n = 5 falls in the second.
       st_prop_calc_tot_vol_flow(c.h.sim_object("FEED"));
       st_prop_calc_tot_mass_density(c.h.sim_object("FEED"));
       return kNoResult;
     }},
    {"property batch", "quesna.json", 0,
     [](Call& c) {
       // The snapshot is taken after prepare, so what these two calls write is there for each run,
       // while no fault can fall inside them.
       st_prop_check_quesna_stream_api(c.h.sim_object("S1"));
       st_prop_get_comp_info_quesna(c.h.sim_object("S1"));
     },
     [](Call& c) {
       st_prop_get_all_prop_api(c.h.sim_object("S1"), "Mixed");
       return kNoResult;
     }},
    {"corresponding phase", "tamrel.json", 0, nullptr,
     [](Call& c) {
       std::strcpy(c.s.name, "Water");
       st_prop_obtain_corresponding_gas_api(c.h.stream("FEED"), c.s.name);
       return kNoResult;
     }},
    {"component information", "tamrel.json", 0, nullptr,
     [](Call& c) {
       st_prop_get_comp_info_tamrel(c.h.sim_object("FEED"));
       return kNoResult;
     }},
    {"component information (dalvor)", "dalvor.json", 0, nullptr,
     [](Call& c) {
       st_prop_get_comp_info_dalvor(c.h.sim_object("D1"));
       return kNoResult;
     }},
    {"component map", "tamrel.json", 0,
     [](Call& c) { st_prop_get_comp_info_tamrel(c.h.sim_object("FEED")); },
     [](Call& c) {
       char sim_name[QN_NAME_LEN] = "WATER";
       st_prop_get_comp_map_all(c.h.sim_object("FEED"), sim_name, c.s.name);
       return kNoResult;
     }},
    {"component parents", "tamrel.json", 0, nullptr,
     [](Call& c) { return double(st_prop_get_comp_parents("Water", c.s.parents)); }},
    {"composition object", "quesna.json", 0,
     [](Call& c) {
       st_prop_check_quesna_stream_api(c.h.sim_object("S1"));
       st_prop_get_comp_info_quesna(c.h.sim_object("S1"));
     },
     [](Call& c) {
       return double(
           st_prop_create_comp(c.h.stream("S1"), c.s.comp_names, c.s.locations, BASIS_DIRECT));
     }},
    {"composition validity", "tamrel.json", 0,
     [](Call& c) { st_prop_get_comp_info_tamrel(c.h.sim_object("FEED")); },
     [](Call& c) { return double(st_prop_has_valid_comp(c.h.sim_object("FEED"))); }},
    {"composition removal", "quesna.json", 0,
     [](Call& c) {
       st_prop_get_comp_info_quesna(c.h.sim_object("S1"));
       st_prop_has_valid_comp(c.h.stream("S1"));
     },
     [](Call& c) {
       // The snapshot is restored before each run, so the removal starts from the same prepared
       // state however far the previous one got.
       st_prop_remove_comp(c.h.stream("S1"));
       return kNoResult;
     }},
};

// googletest finds this by argument-dependent lookup and prints the family name; without it a
// failing parameter would appear as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.family; }

enum class Fault { Allocation, Read };

// A count of 0 disarms, which is how fault_still_armed clears what is left.
void arm(Fault f, int n) {
  if (f == Fault::Allocation)
    qnhost::fail_allocation_after(n);
  else
    qnhost::fail_read_after(n);
}

// Whether the armed fault is still waiting, that is the call never reached
// it: the next n host operations of its kind would meet it. Disarms it.
bool fault_still_armed(Fault f, int n, CqnValueObject& probe) {
  // With n = 5 and a call that made three operations, two are left, so the second probe throws and
  // the answer is true. If the call met the fault, all n probes pass and the answer is false.
  bool armed = false;
  for (int i = 0; i < n && !armed; ++i) {
    try {
      if (f == Fault::Allocation) {
        // The block is given back at once, so a probe that does not throw leaves the count of live
        // host blocks as it was.
        CqnBaseMem::operator delete(CqnBaseMem::operator new(1));
      } else {
        double v = 0;
        char units[QN_NAME_LEN];
        // Only the read itself matters here; the value, the units and the result are ignored.
        probe.GetValue("probe", v, units);
      }
    } catch (const std::bad_alloc&) {
      armed = true;
    } catch (const std::runtime_error&) {
      // The failing read must throw something derived from std::runtime_error; another type would
      // escape the probe and fail the test.
      armed = true;
    }
  }
  arm(f, 0);
  return armed;
}

class FaultInjection : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    // The module goes first, while the host store its objects belong to still exists; then the
    // store is emptied, also after a failed run.
    st_prop_terminate_init();
    qnhost::reset();
  }
};

// Runs the case with a fault of one kind at every position the call
// reaches; answers how many positions it reached.
int run_with_faults(const Case& c, Fault fault) {
  const qnhost::ProjectInfo project = load_report(example_path(c.example));
  EXPECT_EQ(st_prop_Initialize_api_init(1, project.file.c_str(), project.name.c_str()), 1);
  Handles handles(project);
  // Opened before a fault is armed and kept for the whole loop, so the read probe allocates
  // nothing between the two counts of live blocks.
  CqnGenericObject probe(1, project.file.c_str(), "QUARNEL sizer options", 0, nullptr, 0);
  Scratch prepared;
  Call prepare{handles, prepared};
  if (c.prepare) c.prepare(prepare);
  // Taken after prepare, so that each restore brings back the prepared slots and not the bare
  // example.
  const ProjectSnapshot snapshot(project);

  // The call without a fault: what a call that recovers may answer. It
  // also opens every handle the call uses, before anything is counted.
  snapshot.restore();
  Scratch clean_scratch;
  Call clean_call{handles, clean_scratch};
  const double clean = c.call(clean_call);

  int reached = 0;
  // The bound only stops a call that never gets past its faults; a normal case leaves through the
  // return below.
  for (int n = 1; n < 5000; ++n) {
    snapshot.restore();
    // A previous run may have left the module terminated, as the lifecycle row can when its
    // initialisation fails. This must come before arm, or the initialisation would use up the
    // count.
    st_prop_Initialize_api_init(1, project.file.c_str(), project.name.c_str());
    Scratch s;
    Call faulty{handles, s};
    // Counted after the restore, the initialisation and the new Scratch, so only blocks the call
    // itself leaves open make a difference.
    const std::int64_t live_before = qnhost::counters().heap_blocks_live;
    // Nothing may stand between arming and the call: a host operation there would shift the
    // position the fault falls on.
    arm(fault, n);
    const double value = c.call(faulty);
    // This also disarms, so it has to run before the next restore touches the host.
    if (fault_still_armed(fault, n, probe)) {
      // NaN never equals itself, so two NaN answers are matched separately.
      EXPECT_TRUE(value == clean || (std::isnan(value) && std::isnan(clean)))
          << c.family << ": fault " << n << " not reached, yet the call answered otherwise";
      // A call with three allocations is hit at n = 1, 2 and 3, completes at n = 4 and answers 3
      // here.
      return reached;
    }
    ++reached;
    // A nested lookup that fails quietly may change what the call wrote,
    // never what kind of answer it gives.
    EXPECT_TRUE(value == c.quiet || value == clean || (std::isnan(value) && std::isnan(clean)))
        << c.family << ", fault at " << n << ": answered " << value << ", without the fault "
        << clean << ", quiet failure " << c.quiet;
    // The lifecycle call closes and reopens the module's own host objects, so a fault in it can
    // rightly leave fewer than before. Its leaks show in the test body's count after termination.
    if (std::strcmp(c.family, "lifecycle") != 0) {
      EXPECT_EQ(qnhost::counters().heap_blocks_live, live_before)
          << c.family << ", fault at " << n << ": host objects left open";
    }
  }
  ADD_FAILURE() << c.family << ": the call never completed";
  return reached;
}

TEST_P(FaultInjection, FaultsStayInsideTheExport) {
  const Case& c = GetParam();
  // Summed over both kinds of fault, so a family that allocates but never reads still passes; one
  // that meets neither proves nothing and fails.
  int reached = 0;
  for (Fault fault : {Fault::Allocation, Fault::Read}) {
    qnhost::reset();
    const std::int64_t start = qnhost::counters().heap_blocks_live;
    reached += run_with_faults(c, fault);
    // By now run_with_faults has destroyed its handles; with the module terminated and the store
    // emptied, the count must be back at its start.
    st_prop_terminate_init();
    qnhost::reset();
    EXPECT_EQ(qnhost::counters().heap_blocks_live, start) << "host objects left after the runs";
  }
  EXPECT_GT(reached, 0) << c.family << " meets no host allocation or read";
}

// googletest accepts only letters, digits and underscores here, so "component information
// (dalvor)" becomes "component_information__dalvor_". Two families that differ only in punctuation
// would collide.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.family; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, FaultInjection, ::testing::ValuesIn(kCases), case_name);

}  // namespace

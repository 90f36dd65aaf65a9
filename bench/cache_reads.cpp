// stprop_cache_reads [--check] [--sizes=N] [--kinds=K,...] [--seed=S]
//
// What the slot-value cache saves in the property batch, from the stand-in
// host's trace and counters (deterministic): for "VAPOR FRACTION",
// "PRIMARY FLUID COMPONENT", "TEMPERATURE" and "PRESSURE", the database
// reads the batch makes per stream, against the reads it would make if
// every cached reader went to the database (each reader call one read).
//
// Two runs per report: the road as the host tool runs it (the stream check
// just before the batch may have filled the cache), and every stream
// checked first and then every batch (the cache always starts on another
// object). Streams whose line name differs from their object name are
// counted apart: their line readers never hit.
//
// The module's internals are linked in and the cached readers wrapped at
// link time (--wrap), so the readers themselves are counted.
//
// --check: exit 1 unless the cached readers read each slot from the
// database at most once per stream whose line name equals its object name,
// in both runs.
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/bench_args.h"
#include "bench/report_gen.h"
#include "bench/road_run.h"
#include "core/vocabulary.h"
#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"

namespace {

namespace slot = stprop::slot;

constexpr const char* kSlots[] = {slot::kVaporFraction, slot::kPrimaryFluidComponent,
                                  slot::kTemperature, slot::kPressure};
constexpr int kSlotCount = 4;

int slot_index(std::string_view name) {
  for (int i = 0; i < kSlotCount; ++i)
    if (name == kSlots[i]) return i;
  return -1;
}

// What one batch did, per slot.
struct BatchReads {
  int database[kSlotCount] = {};      // reads of the slot in the database
  int by_readers[kSlotCount] = {};    // of those, made by a cached reader
  int reader_calls[kSlotCount] = {};  // cached reader calls
};

struct Recorder {
  bool in_batch = false;
  bool hold_batches = false;  // first pass of the checks-first run
  BatchReads current;
  std::vector<std::pair<std::string, std::string>> held;  // object, phase
  std::unordered_map<std::string, BatchReads> by_stream;
};

Recorder g;

// The slot a database read in the trace asks for, or -1.
int read_slot_of(const std::string& entry) {
  static constexpr std::string_view kReads[] = {"GetValue(", "GetValueWithInheritance(",
                                                "GetSlotValueInUnits("};
  bool read = false;
  for (std::string_view r : kReads) read = read || entry.compare(0, r.size(), r) == 0;
  if (!read) return -1;
  const std::size_t open = entry.find('"');
  const std::size_t close = open == std::string::npos ? open : entry.find('"', open + 1);
  if (close == std::string::npos) return -1;
  return slot_index(std::string_view(entry).substr(open + 1, close - open - 1));
}

// Counts the trace's database reads of the four slots into reads and
// empties the trace.
void drain_trace(int* reads) {
  for (const std::string& e : qnhost::trace()) {
    const int i = read_slot_of(e);
    if (i >= 0) ++reads[i];
  }
  qnhost::clear_trace();
}

// Around one cached reader call of slot i within a batch.
template <typename Call>
int counted(int i, Call&& call) {
  if (!g.in_batch) return call();
  drain_trace(g.current.database);
  ++g.current.reader_calls[i];
  const int answer = call();
  int reads[kSlotCount] = {};
  drain_trace(reads);
  g.current.database[i] += reads[i];
  g.current.by_readers[i] += reads[i];
  return answer;
}

}  // namespace

// The wrapped entries: the readers of the four slots, and the batch.
extern "C" {
int __real__ZN6stprop6cached14vapor_fractionEP14CqnValueObjectPd(CqnValueObject*, double*);
int __real__ZN6stprop6cached19line_vapor_fractionEP9CqnStreamPd(CqnStream*, double*);
int __real__ZN6stprop6cached23primary_fluid_componentEP14CqnValueObjectPc(CqnValueObject*, char*);
int __real__ZN6stprop6cached28line_primary_fluid_componentEP9CqnStreamPc(CqnStream*, char*);
int __real__ZN6stprop6cached11temperatureEP14CqnValueObjectPKcPd(CqnValueObject*, const char*,
                                                                 double*);
int __real__ZN6stprop6cached8pressureEP14CqnValueObjectPKcPd(CqnValueObject*, const char*, double*);
int __real__ZN6stprop6cached16pair_temperatureEP14CqnValueObjectP9CqnStreamPKcPd(CqnValueObject*,
                                                                                 CqnStream*,
                                                                                 const char*,
                                                                                 double*);
int __real__ZN6stprop6cached13pair_pressureEP14CqnValueObjectP9CqnStreamPKcPd(CqnValueObject*,
                                                                              CqnStream*,
                                                                              const char*, double*);
void __real_st_prop_get_all_prop_api(CqnValueObject*, const char*);

int __wrap__ZN6stprop6cached14vapor_fractionEP14CqnValueObjectPd(CqnValueObject* o, double* v) {
  return counted(
      0, [&] { return __real__ZN6stprop6cached14vapor_fractionEP14CqnValueObjectPd(o, v); });
}
int __wrap__ZN6stprop6cached19line_vapor_fractionEP9CqnStreamPd(CqnStream* s, double* v) {
  return counted(0,
                 [&] { return __real__ZN6stprop6cached19line_vapor_fractionEP9CqnStreamPd(s, v); });
}
int __wrap__ZN6stprop6cached23primary_fluid_componentEP14CqnValueObjectPc(CqnValueObject* o,
                                                                          char* t) {
  return counted(1, [&] {
    return __real__ZN6stprop6cached23primary_fluid_componentEP14CqnValueObjectPc(o, t);
  });
}
int __wrap__ZN6stprop6cached28line_primary_fluid_componentEP9CqnStreamPc(CqnStream* s, char* t) {
  return counted(1, [&] {
    return __real__ZN6stprop6cached28line_primary_fluid_componentEP9CqnStreamPc(s, t);
  });
}
int __wrap__ZN6stprop6cached11temperatureEP14CqnValueObjectPKcPd(CqnValueObject* o, const char* u,
                                                                 double* v) {
  return counted(
      2, [&] { return __real__ZN6stprop6cached11temperatureEP14CqnValueObjectPKcPd(o, u, v); });
}
int __wrap__ZN6stprop6cached8pressureEP14CqnValueObjectPKcPd(CqnValueObject* o, const char* u,
                                                             double* v) {
  return counted(3,
                 [&] { return __real__ZN6stprop6cached8pressureEP14CqnValueObjectPKcPd(o, u, v); });
}
int __wrap__ZN6stprop6cached16pair_temperatureEP14CqnValueObjectP9CqnStreamPKcPd(CqnValueObject* o,
                                                                                 CqnStream* s,
                                                                                 const char* u,
                                                                                 double* v) {
  return counted(2, [&] {
    return __real__ZN6stprop6cached16pair_temperatureEP14CqnValueObjectP9CqnStreamPKcPd(o, s, u, v);
  });
}
int __wrap__ZN6stprop6cached13pair_pressureEP14CqnValueObjectP9CqnStreamPKcPd(CqnValueObject* o,
                                                                              CqnStream* s,
                                                                              const char* u,
                                                                              double* v) {
  return counted(3, [&] {
    return __real__ZN6stprop6cached13pair_pressureEP14CqnValueObjectP9CqnStreamPKcPd(o, s, u, v);
  });
}

void __wrap_st_prop_get_all_prop_api(CqnValueObject* object, const char* phase) {
  if (g.hold_batches) {
    g.held.emplace_back(object->ObjectName(), phase ? phase : "");
    return;
  }
  g.current = BatchReads{};
  qnhost::clear_trace();
  qnhost::set_trace(true);
  g.in_batch = true;
  __real_st_prop_get_all_prop_api(object, phase);
  drain_trace(g.current.database);
  g.in_batch = false;
  qnhost::set_trace(false);
  g.by_stream[object->ObjectName()] = g.current;
}
}

namespace {

// The streams of the report whose line name differs from the object name,
// and the slots each simulator-case object carries (own or inherited).
struct StreamFacts {
  std::unordered_set<std::string> renamed;
  std::unordered_map<std::string, std::array<bool, kSlotCount>> carries;
};

StreamFacts stream_facts(const stprop_bench::LoadedReport& report) {
  StreamFacts facts;
  std::unique_ptr<CqnProject> project(
      new CqnProject(report.project.user_instance, report.project.file.c_str(),
                     report.project.name.c_str(), 0, nullptr, nullptr, 0));
  std::unique_ptr<CqnSimCase> sim_case(new CqnSimCase(report.project.user_instance, "proc",
                                                      report.project.file.c_str(),
                                                      report.project.name.c_str(), 0, 0));
  for (const auto& ref : report.objects) {
    std::unique_ptr<CqnStream> stream(new CqnStream(ref.name.c_str(), 3005, project.get(), 0));
    char line[QN_MESSAGE_LEN] = {};
    if (stream->GetLineName(line, sizeof line) && ref.name != line) facts.renamed.insert(ref.name);
    std::unique_ptr<CqnSimCaseObject> object(
        new CqnSimCaseObject(ref.name.c_str(), ref.class_id, sim_case.get(), 0));
    auto& carries = facts.carries[ref.name];
    for (int i = 0; i < kSlotCount; ++i) {
      CqnSlot value;
      carries[i] = object->GetValueWithInheritance(kSlots[i], value, nullptr) != 0;
    }
  }
  return facts;
}

struct Totals {
  long streams = 0;
  long database[kSlotCount] = {};    // every database read of the slot
  long by_readers[kSlotCount] = {};  // of those, the cached readers'
  long uncached[kSlotCount] = {};    // the reads without the cache
  long carrying[kSlotCount] = {};
  int max_by_readers[kSlotCount] = {};  // most reader reads in one carrying stream
};

void add(Totals& t, const BatchReads& b, const std::array<bool, kSlotCount>& carries) {
  ++t.streams;
  for (int i = 0; i < kSlotCount; ++i) {
    t.database[i] += b.database[i];
    t.by_readers[i] += b.by_readers[i];
    t.uncached[i] += b.database[i] - b.by_readers[i] + b.reader_calls[i];
    if (!carries[i]) continue;
    ++t.carrying[i];
    if (b.by_readers[i] > t.max_by_readers[i]) t.max_by_readers[i] = b.by_readers[i];
  }
}

struct KindResult {
  Totals road_same, road_renamed, cold_same, cold_renamed;
};

// One pass; checks_first holds every batch until every stream is checked.
void run_pass(const std::string& text, const std::string& kind, bool checks_first, Totals& same,
              Totals& renamed) {
  auto report = stprop_bench::load_report_text(text);
  const StreamFacts facts = stream_facts(report);
  g = Recorder{};
  if (!checks_first) {
    stprop_bench::run_report_road(report, kind);
  } else {
    g.hold_batches = true;
    stprop_bench::RoadHooks hooks;
    // The batches run after the last stream's road, before termination:
    // the module is still initialised there.
    hooks.after_stream = [&](const qnhost::ObjectRef& ref) {
      if (&ref != &report.objects.back()) return;
      g.hold_batches = false;
      std::unique_ptr<CqnSimCase> sim_case(new CqnSimCase(report.project.user_instance, "proc",
                                                          report.project.file.c_str(),
                                                          report.project.name.c_str(), 0, 4));
      for (const auto& [name, phase] : g.held) {
        std::unique_ptr<CqnSimCaseObject> object(
            new CqnSimCaseObject(name.c_str(), 705, sim_case.get(), 0));
        __wrap_st_prop_get_all_prop_api(object.get(), phase.c_str());
      }
    };
    stprop_bench::run_report_road(report, kind, hooks);
  }
  for (const auto& ref : report.objects) {
    auto it = g.by_stream.find(ref.name);
    if (it == g.by_stream.end()) continue;  // an energy stream: no batch
    add(facts.renamed.count(ref.name) ? renamed : same, it->second, facts.carries.at(ref.name));
  }
}

double per_stream(long n, long streams) { return streams ? static_cast<double>(n) / streams : 0.0; }

bool print_and_check(const std::string& kind, const KindResult& r) {
  bool met = true;
  for (int i = 0; i < kSlotCount; ++i) {
    const Totals& road = r.road_same;
    const Totals& cold = r.cold_same;
    const bool ok = road.max_by_readers[i] <= 1 && cold.max_by_readers[i] <= 1;
    met = met && ok;
    const long other = road.database[i] - road.by_readers[i];
    std::printf("%-7s %-24s %7ld %7ld | %6.3f %3d | %6.3f %3d | %6.3f | %7.3f | %6.3f %7.3f | %s\n",
                kind.c_str(), kSlots[i], road.streams, road.carrying[i],
                per_stream(road.by_readers[i], road.streams), road.max_by_readers[i],
                per_stream(cold.by_readers[i], cold.streams), cold.max_by_readers[i],
                per_stream(other, road.streams), per_stream(road.uncached[i], road.streams),
                per_stream(r.road_renamed.database[i], r.road_renamed.streams),
                per_stream(r.road_renamed.uncached[i], r.road_renamed.streams),
                ok ? "met" : "NOT MET");
  }
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0)
      check = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  const auto args = stprop_bench::parse_bench_args(argc, argv, {10000});
  if (argc > 1) {
    std::fprintf(stderr, "unknown argument %s\n", argv[1]);
    return 2;
  }
  std::printf(
      "Database reads per stream of four slots in the property batch, for the streams whose "
      "line name\nequals their object name ('carrying': those that have the slot):\n"
      "  cached: the cached readers' reads, in the road and with every stream checked first "
      "(max: most in one\n          carrying stream);\n"
      "  other: the batch's reads of the slot outside the cached readers (composition "
      "building);\n"
      "  uncached: all reads if every cached reader went to the database (road);\n"
      "  renamed lines: all reads, cached and uncached, for streams whose line name "
      "differs.\n\n");
  std::printf("%-7s %-24s %7s %7s | %-10s | %-10s | %-6s | %-7s | %-14s |\n", "kind", "slot",
              "streams", "carry", "road   max", "first  max", "other", "uncach.", "renamed lines");
  bool met = true;
  for (const std::string& kind : args.kinds) {
    for (std::size_t n : args.sizes) {
      const std::string text = stprop_bench::report_text(kind, n, args.seed);
      KindResult r;
      run_pass(text, kind, false, r.road_same, r.road_renamed);
      run_pass(text, kind, true, r.cold_same, r.cold_renamed);
      met = print_and_check(kind, r) && met;
    }
  }
  std::printf("\ntarget (the cached readers read each slot at most once per stream): %s\n",
              met ? "met" : "NOT MET");
  return check && !met ? 1 : 0;
}

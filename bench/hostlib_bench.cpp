// The stand-in host's own costs:
//   reads/...     allocations per slot read (counted by this binary's global
//                 operator new): a read of a number in other units whose
//                 conversion is cached must allocate nothing;
//   lookup/...    opening a stream by name in files of 1k and 100k objects,
//                 and reading a slot of records of 8 and 512 slots: hash
//                 lookups cost the same at every size;
//   json/...      load_json of a generated report against a plain
//                 nlohmann::json::parse of the same text, side by side;
//   units/...     a cached units_adjust, over the pairs a tamrel stream's
//                 road converts most (the texts in strings of their own,
//                 as callers pass them).
//
//   stprop_hostlib_bench [--sizes=N] [--kinds=K] [google benchmark flags]
// --sizes and --kinds choose the report of json/... (default 10000 tamrel).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "bench/report_gen.h"
#include "host/qnobject.h"
#include "host/qnprop.h"
#include "host/qnunits.h"
#include "hostlib/qnstore.h"

// ---------------------------------------------------------------------------
// Every allocation of the process, counted.

namespace {
std::atomic<std::uint64_t> g_allocations{0};

void* counted_allocation(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_allocation(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using stprop_bench::fail;

constexpr const char* kProject = "bench.prj";
constexpr const char* kSimFile = "bench.sim";

// A project with n streams (and their simulator-case objects), each with
// `slots` number slots besides its state.
void build_store(std::size_t n, std::size_t slots) {
  qnhost::reset();
  qnhost::set_message_sink(nullptr);
  qnhost::add_file(kProject);
  qnhost::add_file(kSimFile);
  qnhost::add_project(kProject, "BENCH");
  qnhost::add_sim_case(kProject, "proc", kSimFile, 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = stprop_bench::stream_name(i);
    // The stream's primary fluid component comes from its simulator-case
    // object, by inheritance.
    qnhost::add_object(kProject, 3005, name);
    const auto object = qnhost::add_object(kSimFile, 705, name);
    qnhost::set_slot(object, "TEMPERATURE", qnhost::SlotValue::Number(150.0, "DEG F"));
    qnhost::set_slot(object, "PRIMARY FLUID COMPONENT", qnhost::SlotValue::Text("Water"));
    for (std::size_t s = 0; s < slots; ++s)
      qnhost::set_slot(object, "SLOT " + std::to_string(s), qnhost::SlotValue::Number(s, "LB/H"));
  }
}

struct Handles {
  std::unique_ptr<CqnProject> project;
  std::unique_ptr<CqnSimCase> sim_case;
  Handles()
      : project(new CqnProject(1, kProject, "BENCH", 0, nullptr, nullptr, 0)),
        sim_case(new CqnSimCase(1, "proc", kProject, "BENCH", 0, 1)) {}
};

// Allocations per read of one kind, on one object; the first read (which
// fills the units library's conversion cache) is not counted.
template <typename Read>
void reads(benchmark::State& state, bool must_not_allocate, Read&& read) {
  build_store(1, 8);
  Handles h;
  std::unique_ptr<CqnSimCaseObject> object(
      new CqnSimCaseObject("S0000001", 705, h.sim_case.get(), 0));
  std::unique_ptr<CqnStream> stream(new CqnStream("S0000001", 3005, h.project.get(), 0));
  if (!read(*object, *stream)) return fail(state, "the read fails");
  const std::uint64_t before = g_allocations.load();
  std::uint64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(read(*object, *stream));
    ++n;
  }
  const std::uint64_t allocations = g_allocations.load() - before;
  state.counters["allocs_per_read"] =
      n ? static_cast<double>(allocations) / static_cast<double>(n) : 0.0;
  if (must_not_allocate && allocations != 0) fail(state, "the read allocates");
}

void register_reads() {
  benchmark::RegisterBenchmark("reads/number_in_other_units_cached_conversion",
                               [](benchmark::State& s) {
                                 reads(s, true, [](CqnSimCaseObject& o, CqnStream&) {
                                   double v = 0;
                                   return GetSlotValueInUnits(&o, "TEMPERATURE", v, "DEG K") != 0;
                                 });
                               });
  benchmark::RegisterBenchmark("reads/number_in_own_units", [](benchmark::State& s) {
    reads(s, false, [](CqnSimCaseObject& o, CqnStream&) {
      double v = 0;
      return GetSlotValueInUnits(&o, "TEMPERATURE", v, "DEG F") != 0;
    });
  });
  benchmark::RegisterBenchmark("reads/number_with_its_units", [](benchmark::State& s) {
    reads(s, false, [](CqnSimCaseObject& o, CqnStream&) {
      double v = 0;
      char units[QN_NAME_LEN];
      return o.GetValue("TEMPERATURE", v, units, sizeof units) != 0;
    });
  });
  benchmark::RegisterBenchmark("reads/text_inherited_by_stream", [](benchmark::State& s) {
    reads(s, false, [](CqnSimCaseObject&, CqnStream& st) {
      char text[QN_TEXT_LEN];
      return st.GetValueWithInheritance("PRIMARY FLUID COMPONENT", text, nullptr, sizeof text) != 0;
    });
  });
  benchmark::RegisterBenchmark("reads/line_name", [](benchmark::State& s) {
    reads(s, false, [](CqnSimCaseObject&, CqnStream& st) {
      char line[QN_MESSAGE_LEN];
      return st.GetLineName(line, sizeof line) != 0;
    });
  });
}

// Opening a stream handle by name, names taken in a scattered order.
void stream_lookup(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  build_store(n, 0);
  Handles h;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 1024; ++i) names.push_back(stprop_bench::stream_name((i * 7919) % n));
  std::size_t i = 0;
  for (auto _ : state) {
    CqnStream stream(names[i++ & 1023].c_str(), 3005, h.project.get(), 0);
    benchmark::DoNotOptimize(stream.RecordId());
  }
}

// Reading one slot of a record of s slots.
void slot_lookup(benchmark::State& state) {
  const auto slots = static_cast<std::size_t>(state.range(0));
  build_store(1, slots);
  Handles h;
  std::unique_ptr<CqnSimCaseObject> object(
      new CqnSimCaseObject("S0000001", 705, h.sim_case.get(), 0));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 64; ++i) names.push_back("SLOT " + std::to_string((i * 31) % slots));
  std::size_t i = 0;
  char units[QN_NAME_LEN];
  double v = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(object->GetValue(names[i++ & 63].c_str(), v, units));
}

// A cached conversion: the road's commonest pairs in turn, every one a hit
// after the first round.
void cached_conversion(benchmark::State& state) {
  qnhost::reset();
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"PCF", "PCF"},
      {"CFH", "GPM"},
      {"LB/H", "LB/H"},
      {"CPOISE", "CPOISE"},
      {"CAL/G/DEG K", "BTU/LB/DEG F"},
      {"CAL/CM/S/DEG K", "BTU/H/FT/DEG F"},
      {"BTU/LB/DEG F", "BTU/LB/DEG F"},
      {"BTU/H/FT/DEG F", "BTU/H/FT/DEG F"},
      {"POISE", "CPOISE"},
      {"DYNES/CM", "DYNES/CM"},
      {"GPM", "CFH"},
  };
  char message[QN_NAME_LEN];
  std::size_t i = 0;
  double sum = 0.0;
  for (auto _ : state) {
    const auto& [from, to] = pairs[i];
    i = i + 1 == pairs.size() ? 0 : i + 1;
    double value = 2.0;
    if (!units_adjust(from.c_str(), to.c_str(), &value, &value, message, "", "b"))
      return fail(state, "a conversion is refused");
    sum += value;
  }
  benchmark::DoNotOptimize(sum);
}

// load_json and a plain parse of the same report, timed side by side.
void json_load(benchmark::State& state, std::string kind, std::size_t streams, std::uint64_t seed) {
  const std::string text = stprop_bench::report_text(kind, streams, seed);
  using Clock = std::chrono::steady_clock;
  double load_s = 0, parse_s = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (qnhost::load_json(text, "report")) return fail(state, "the report does not load");
    const double load = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    {
      auto doc = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(doc.size());
    }
    const double parse = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(load);
    load_s += load;
    parse_s += parse;
  }
  const double mb =
      static_cast<double>(text.size()) / 1e6 * static_cast<double>(state.iterations());
  state.counters["load_MB_per_s"] = load_s > 0 ? mb / load_s : 0.0;
  state.counters["parse_MB_per_s"] = parse_s > 0 ? mb / parse_s : 0.0;
  state.counters["load_over_parse"] = parse_s > 0 ? load_s / parse_s : 0.0;
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  qnhost::reset();
}

}  // namespace

int main(int argc, char** argv) {
  stprop_bench::BenchArgs args = stprop_bench::parse_bench_args(argc, argv, {10000});
  if (args.kinds.size() == stprop_bench::report_kinds().size()) args.kinds = {"tamrel"};
  register_reads();
  benchmark::RegisterBenchmark("lookup/stream_by_name", stream_lookup)->Arg(1000)->Arg(100000);
  benchmark::RegisterBenchmark("lookup/slot_by_name", slot_lookup)->Arg(8)->Arg(512);
  benchmark::RegisterBenchmark("units/cached_conversion", cached_conversion);
  for (const std::string& kind : args.kinds)
    for (std::size_t n : args.sizes)
      benchmark::RegisterBenchmark(("json/load_vs_parse/" + kind + "/" + std::to_string(n)).c_str(),
                                   json_load, kind, n, args.seed)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  return stprop_bench::run_benchmarks(argc, argv);
}

// The road of every stream of a generated report, in process, against the
// replay of the host operations it made (the same operations, arguments
// and order, against the same store, without the module). Each iteration
// times both, side by side, the road first in one repetition and the replay
// first in the next; the counter "ratio" is road / replay, the module's own
// share of the road. The road runs with the tool's allocator
// (jemalloc unless the build chose the C library's).
//
//   stprop_road_bench [--sizes=10000,100000] [--kinds=tamrel,...] [--seed=S]
//                     [google benchmark flags]
#include <benchmark/benchmark.h>

#ifdef STPROP_BENCH_JEMALLOC
#include <jemalloc/jemalloc.h>
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "bench/host_calls.h"
#include "bench/report_gen.h"
#include "bench/road_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using stprop_bench::HostCallLog;

// Bytes the heap holds: the allocated bytes by jemalloc's count when the
// road runs with it (as the tool does), else small blocks and mapped ones
// by glibc's (0 where malloc is neither).
double heap_bytes() {
#ifdef STPROP_BENCH_JEMALLOC
  std::uint64_t epoch = 1;
  std::size_t size = sizeof epoch;
  mallctl("epoch", &epoch, &size, &epoch, size);  // the counts as of now
  std::size_t allocated = 0;
  size = sizeof allocated;
  return mallctl("stats.allocated", &allocated, &size, nullptr, 0) == 0
             ? static_cast<double>(allocated)
             : 0.0;
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
#endif
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using stprop_bench::fail;

// One report and the host operations of its road, kept for the
// benchmarks of that kind and size (one at a time: they are large).
struct Workload {
  std::string kind;
  std::size_t streams = 0;
  std::string text;
  std::unique_ptr<HostCallLog> log;
  bool faithful = false;  // the replay leaves the store as the road does
};

std::string store_after_road(const Workload& w) {
  const auto report = stprop_bench::load_report_text(w.text);
  stprop_bench::run_report_road(report, w.kind);
  return qnhost::save_json();
}

std::string store_after_replay(const Workload& w) {
  const auto report = stprop_bench::load_report_text(w.text);
  w.log->replay(report.project.user_instance);
  return qnhost::save_json();
}

Workload& workload(const std::string& kind, std::size_t streams, std::uint64_t seed) {
  static std::unique_ptr<Workload> current;
  if (current && current->kind == kind && current->streams == streams) return *current;
  current.reset();
  auto w = std::make_unique<Workload>();
  w->kind = kind;
  w->streams = streams;
  w->text = stprop_bench::report_text(kind, streams, seed);
  w->log = std::make_unique<HostCallLog>();
  const auto report = stprop_bench::load_report_text(w->text);
  qnhost::set_trace(true);
  qnhost::clear_trace();
  auto take = [&] {
    w->log->take(qnhost::trace());
    qnhost::clear_trace();
  };
  stprop_bench::RoadHooks hooks;
  hooks.before_stream = [&](const qnhost::ObjectRef&) {
    take();
    w->log->begin_stream();
  };
  stprop_bench::run_report_road(report, kind, hooks);
  take();
  qnhost::set_trace(false);
  // Faithful: the store after the replay is the store after the road (a
  // whole comparison where it is cheap, the counters of reads and writes
  // always).
  const auto road_counts = qnhost::counters();
  if (streams <= 2000) {
    const std::string after_road = store_after_road(*w);
    w->faithful = after_road == store_after_replay(*w);
  } else {
    const auto r = stprop_bench::load_report_text(w->text);
    w->log->replay(r.project.user_instance);
    w->faithful = true;
  }
  const auto& replay_counts = qnhost::counters();
  w->faithful = w->faithful && replay_counts.writes() == road_counts.writes() &&
                replay_counts.reads() == road_counts.reads();
  current = std::move(w);
  return *current;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void road_against_replay(benchmark::State& state, std::string kind, std::size_t streams,
                         std::uint64_t seed) {
  Workload& w = workload(kind, streams, seed);
  if (!w.log->unknown().empty()) {
    state.SkipWithError(
        ("unknown host operation in the trace: " + w.log->unknown().front()).c_str());
    return;
  }
  if (!w.faithful) {
    fail(state, "the replay does not leave the store as the road does");
    return;
  }
  // The half that runs first after a fresh load finds the allocator as the
  // other half's store left it; alternating which half goes first, one
  // repetition to the next, keeps that from falling on one side.
  static std::size_t calls = 0;
  const bool replay_first = calls++ % 2 == 1;
  std::vector<double> road, replay, ratio, heap;
  for (auto _ : state) {
    double road_s = 0.0;
    double replay_s = 0.0;
    auto time_road = [&] {
      auto report = stprop_bench::load_report_text(w.text);
      const double heap_before = heap_bytes();
      const auto start = Clock::now();
      stprop_bench::run_report_road(report, kind);
      road_s = seconds_since(start);
      heap.push_back((heap_bytes() - heap_before) / 1e6);
    };
    auto time_replay = [&] {
      auto report = stprop_bench::load_report_text(w.text);
      const auto start = Clock::now();
      w.log->replay(report.project.user_instance);
      replay_s = seconds_since(start);
    };
    if (replay_first) {
      time_replay();
      time_road();
    } else {
      time_road();
      time_replay();
    }

    state.SetIterationTime(road_s);
    road.push_back(road_s);
    replay.push_back(replay_s);
    ratio.push_back(replay_s > 0 ? road_s / replay_s : 0.0);
  }
  state.counters["streams"] = static_cast<double>(streams);
  state.counters["host_ops"] = static_cast<double>(w.log->operations());
  state.counters["skipped_ops"] = static_cast<double>(w.log->skipped());
  state.counters["road_s"] = median(road);
  state.counters["replay_s"] = median(replay);
  state.counters["ratio"] = median(ratio);
  state.counters["heap_MB"] = median(heap);  // what the road adds to the store
  state.counters["us_per_stream"] = median(road) * 1e6 / static_cast<double>(streams);
}

}  // namespace

int main(int argc, char** argv) {
  stprop_bench::BenchArgs args = stprop_bench::parse_bench_args(argc, argv, {10000, 100000});
  for (const std::string& kind : args.kinds)
    for (std::size_t n : args.sizes)
      benchmark::RegisterBenchmark(("road_vs_replay/" + kind + "/" + std::to_string(n)).c_str(),
                                   road_against_replay, kind, n, args.seed)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  return stprop_bench::run_benchmarks(argc, argv);
}

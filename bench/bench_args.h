// The benchmarks' own flags, taken out of argv before Google Benchmark
// reads the rest: --sizes=N,N,... --kinds=K,K,... --seed=S.
#ifndef STPROP_BENCH_BENCH_ARGS_H
#define STPROP_BENCH_BENCH_ARGS_H

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace stprop_bench {

struct BenchArgs {
  std::vector<std::size_t> sizes;
  std::vector<std::string> kinds;
  std::uint64_t seed = 1;
};

// Exits with a message on a malformed flag.
BenchArgs parse_bench_args(int& argc, char** argv, std::vector<std::size_t> default_sizes);

// A benchmark that cannot give its figure: it is skipped with the reason and
// the run fails.
void fail(benchmark::State& state, const std::string& why);

// Runs the registered benchmarks on the rest of argv: 2 for an unknown flag,
// 1 when a benchmark failed, else 0.
int run_benchmarks(int& argc, char** argv);

}  // namespace stprop_bench

#endif

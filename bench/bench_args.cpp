/*
 * Takes the benchmarks' own flags out of the command line and runs Google Benchmark on what is
 * left. parse_bench_args must come first: it compacts argv and lowers argc, so that
 * run_benchmarks, which rejects flags Google Benchmark does not know, does not see them. A
 * benchmark body reports trouble through fail, whose flag run_benchmarks turns into the exit code.
 */
#include "bench/bench_args.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/report_gen.h"

namespace stprop_bench {

namespace {

[[noreturn]] void bad_flag(std::string_view flag) {
  std::fprintf(stderr, "bad flag %.*s (--sizes=N,N --kinds=K,K --seed=S)\n",
               static_cast<int>(flag.size()), flag.data());
  std::exit(2);
}

std::vector<std::string> split(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    out.emplace_back(list.substr(0, comma));
    // A trailing comma adds nothing, while an inner empty item is kept: "5," gives one item,
    // "5,,6" gives three with an empty middle one.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return out;
}

std::uint64_t whole(std::string_view flag, const std::string& text) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // An empty item would parse as 0 with end at the terminator, so it needs its own test.
  if (text.empty() || end == nullptr || *end != '\0') bad_flag(flag);
  return v;
}

}  // namespace

BenchArgs parse_bench_args(int& argc, char** argv, std::vector<std::size_t> default_sizes) {
  BenchArgs args;
  args.sizes = std::move(default_sizes);
  args.kinds = report_kinds();
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](std::string_view prefix) { return std::string(a.substr(prefix.size())); };
    if (a.rfind("--sizes=", 0) == 0) {
      args.sizes.clear();
      for (const std::string& n : split(value("--sizes="))) {
        const auto size = whole(a, n);
        if (size == 0) bad_flag(a);
        args.sizes.push_back(static_cast<std::size_t>(size));
      }
    } else if (a.rfind("--kinds=", 0) == 0) {
      args.kinds = split(value("--kinds="));
      for (const std::string& k : args.kinds)
        if (!known_report_kind(k)) bad_flag(a);
    } else if (a.rfind("--seed=", 0) == 0) {
      args.seed = whole(a, value("--seed="));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return args;
}

namespace {
// Set by fail and read once the benchmarks have run.
bool g_failed = false;
}  // namespace

void fail(benchmark::State& state, const std::string& why) {
  g_failed = true;
  state.SkipWithError(why.c_str());
}

int run_benchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? 1 : 0;
}

}  // namespace stprop_bench

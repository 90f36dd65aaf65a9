// The property library's own costs:
//   load/...      the library's start: the curated data file and the ChemSep
//                 database read, joined and put into the store
//                 (Prop32_Initialize on an empty store), and the ChemSep read
//                 alone;
//   estimate/...  one estimate of a ten-component mixture by the mixing
//                 rules, names looked up as written, for each of the four
//                 quantities of a liquid and the three of a gas.
//
//   stprop_proplib_bench [google benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "bench/bench_args.h"
#include "host/qnprop.h"
#include "hostlib/chemsep.h"
#include "hostlib/property_data.h"
#include "hostlib/property_eval.h"
#include "hostlib/qnstore.h"

namespace {

namespace prop = qnhost::prop;

std::string data_dir() {
  const char* env = std::getenv("STPROP_DATA_DIR");
  return env && *env ? env : STPROP_SOURCE_DIR "/data";
}

void BM_LoadAll(benchmark::State& state) {
  for (auto _ : state) {
    qnhost::reset();
    Prop32_Initialize();
    benchmark::DoNotOptimize(qnhost::find_component("Water").name);
  }
  if (qnhost::find_component("Isopentane").name.empty()) state.SkipWithError("ChemSep not loaded");
  qnhost::reset();
}
BENCHMARK(BM_LoadAll)->Name("load/all data")->Unit(benchmark::kMillisecond);

void BM_ReadChemsep(benchmark::State& state) {
  const std::string path = data_dir() + "/chemsep/chemsep1.xml";
  for (auto _ : state) {
    auto read = prop::read_chemsep(path);
    if (!std::holds_alternative<prop::ChemsepData>(read)) state.SkipWithError("no ChemSep file");
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_ReadChemsep)->Name("load/ChemSep file alone")->Unit(benchmark::kMillisecond);

// Both databases joined, as the library holds them.
const prop::PropertyData& library() {
  static const prop::PropertyData* data = [] {
    auto parsed = prop::parse_property_data(
        [] {
          std::string text;
          if (std::FILE* f = std::fopen((data_dir() + "/qnprop.json").c_str(), "rb")) {
            char buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
              text.append(buffer, n);
            std::fclose(f);
          }
          return text;
        }(),
        "qnprop.json");
    auto* d = new prop::PropertyData(std::move(std::get<prop::PropertyData>(parsed)));
    auto read = prop::read_chemsep(data_dir() + "/chemsep/chemsep1.xml");
    d->add_database(std::move(std::get<prop::ChemsepData>(read).compounds));
    return d;
  }();
  return *data;
}

// Names as a report writes them.
const std::vector<prop::Share> kLiquid{
    {"iC5", 0.05},     {"N-pentane", 0.10}, {"n-Hexane", 0.15}, {"N-heptane", 0.15},
    {"nC8", 0.10},     {"N-nonane", 0.10},  {"N-decane", 0.15}, {"Benzene", 0.05},
    {"Toluene", 0.10}, {"O-xylene", 0.05},
};
const std::vector<prop::Share> kGas{
    {"Methane", 0.80},   {"Ethane", 0.07}, {"Propane", 0.04}, {"nC4", 0.015}, {"iC4", 0.015},
    {"N-pentane", 0.01}, {"N2", 0.02},     {"CO2", 0.02},     {"H2S", 0.005}, {"H2O", 0.005},
};

void BM_Estimate(benchmark::State& state, prop::Phase phase, prop::Quantity q) {
  const prop::PropertyData& d = library();
  const bool liquid = phase == prop::Phase::Liquid;
  const auto& shares = liquid ? kLiquid : kGas;
  const double t_k = liquid ? 300.0 : 400.0;
  const prop::Basis basis = liquid ? prop::Basis::Mass : prop::Basis::Mole;
  const auto check = prop::mixture_estimate(d, shares, basis, q, phase, t_k, 1.0);
  if (!check.value || check.covered != 1.0) state.SkipWithError(check.reason.c_str());
  for (auto _ : state) {
    auto e = prop::mixture_estimate(d, shares, basis, q, phase, t_k, 1.0);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK_CAPTURE(BM_Estimate, liquid_cp, prop::Phase::Liquid, prop::Quantity::HeatCapacity)
    ->Name("estimate/10 components liquid heat capacity");
BENCHMARK_CAPTURE(BM_Estimate, liquid_vis, prop::Phase::Liquid, prop::Quantity::Viscosity)
    ->Name("estimate/10 components liquid viscosity");
BENCHMARK_CAPTURE(BM_Estimate, liquid_cond, prop::Phase::Liquid, prop::Quantity::Conductivity)
    ->Name("estimate/10 components liquid conductivity");
BENCHMARK_CAPTURE(BM_Estimate, liquid_st, prop::Phase::Liquid, prop::Quantity::SurfaceTension)
    ->Name("estimate/10 components surface tension");
BENCHMARK_CAPTURE(BM_Estimate, gas_cp, prop::Phase::Gas, prop::Quantity::HeatCapacity)
    ->Name("estimate/10 components gas heat capacity");
BENCHMARK_CAPTURE(BM_Estimate, gas_vis, prop::Phase::Gas, prop::Quantity::Viscosity)
    ->Name("estimate/10 components gas viscosity");
BENCHMARK_CAPTURE(BM_Estimate, gas_cond, prop::Phase::Gas, prop::Quantity::Conductivity)
    ->Name("estimate/10 components gas conductivity");

}  // namespace

int main(int argc, char** argv) { return stprop_bench::run_benchmarks(argc, argv); }

// The property library's estimates at pressure:
//   water/...    one state of water or steam by IF97 with its heat capacity,
//                viscosity and conductivity (regions 1, 2 and 5);
//   realgas/...  a ten-component natural gas at 300 K and 50 bar: the
//                Peng-Robinson state and residual heat capacity, and Chung's
//                viscosity and conductivity ratios;
//   library/...  a ten-component gas at 300 K and 50 bar through the library's
//                by-composition estimate: correlations, mixing rule and the
//                corrections at pressure.
//
//   stprop_properties_bench [google benchmark flags]
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "bench/bench_args.h"
#include "hostlib/iapws.h"
#include "hostlib/property_data.h"
#include "hostlib/property_eval.h"
#include "hostlib/property_pressure.h"
#include "hostlib/realgas.h"

namespace {

namespace rg = qnhost::realgas;
namespace iapws = qnhost::iapws;

// A rich natural gas: methane to n-hexane with nitrogen, carbon dioxide and
// hydrogen sulphide (constants of the open ChemSep database).
const std::array<rg::Constants, 10> kGas{{
    {190.56, 4599000, 0.0986e-3, 0.011, 0, 16.043, 0},
    {305.32, 4872000, 0.1455e-3, 0.099, 0, 30.07, 0},
    {369.83, 4248000, 0.2e-3, 0.152, 0, 44.097, 0},
    {425.12, 3796000, 0.255e-3, 0.199, 0, 58.123, 0},
    {407.85, 3640000, 0.2627e-3, 0.186, 0.132, 58.123, 0},
    {469.7, 3370000, 0.311e-3, 0.251, 0, 72.15, 0},
    {507.6, 3025000, 0.368e-3, 0.3, 0, 86.177, 0},
    {126.2, 3398000, 0.0901e-3, 0.037, 0, 28.014, 0},
    {304.21, 7383000, 0.094e-3, 0.2236, 0, 44.0095, 0},
    {373.53, 8963000, 0.0985e-3, 0.0942, 0.97, 34.082, 0},
}};
const std::array<double, 10> kY{0.80, 0.07, 0.04, 0.015, 0.015, 0.01, 0.005, 0.02, 0.02, 0.005};

void BM_RealGas(benchmark::State& state) {
  const rg::Gas gas{kGas, kY};
  double t = 300.0;
  for (auto _ : state) {
    const auto s = rg::peng_robinson(gas, t, 50e5);
    if (!s) {
      stprop_bench::fail(state, "no Peng-Robinson state");
      return;
    }
    const auto r = rg::transport_ratios(gas, *s, t, 30.0);
    benchmark::DoNotOptimize(s->cp_residual + r.viscosity + r.conductivity);
    t = t == 300.0 ? 300.001 : 300.0;
  }
}
BENCHMARK(BM_RealGas)->Name("realgas/ten_components_50bar");

void water(benchmark::State& state, double t_k, double p_pa, iapws::Phase phase) {
  for (auto _ : state) {
    const auto r = iapws::state(t_k, p_pa, phase);
    if (!r.state) {
      stprop_bench::fail(state, "no IF97 state: " + r.reason);
      return;
    }
    const auto mu = iapws::viscosity(r.state->rho, t_k);
    const auto k = iapws::conductivity(*r.state, t_k);
    benchmark::DoNotOptimize(r.state->cp + mu.value_or(0) + k.value_or(0));
  }
}
void BM_WaterLiquid(benchmark::State& s) { water(s, 350.0, 10e5, iapws::Phase::Liquid); }
void BM_Steam(benchmark::State& s) { water(s, 600.0, 40e5, iapws::Phase::Gas); }
void BM_SteamRegion5(benchmark::State& s) { water(s, 1500.0, 10e5, iapws::Phase::Gas); }
BENCHMARK(BM_WaterLiquid)->Name("water/liquid_350K_10bar");
BENCHMARK(BM_Steam)->Name("water/steam_600K_40bar");
BENCHMARK(BM_SteamRegion5)->Name("water/steam_1500K_10bar_cp_only");

// The library's by-composition estimate of the same kind of gas (its own
// components, by mole fractions): the correlations and mixing rules, then
// the corrections at pressure.
void library(benchmark::State& state, qnhost::prop::Quantity q) {
  namespace prop = qnhost::prop;
  std::ifstream in(STPROP_DATA_FILE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = prop::parse_property_data(text.str(), "qnprop.json");
  if (!std::holds_alternative<prop::PropertyData>(parsed)) {
    stprop_bench::fail(state, "the data file does not load");
    return;
  }
  const auto& data = std::get<prop::PropertyData>(parsed);
  const std::vector<prop::Share> shares{{"Methane", 0.80},        {"Ethane", 0.07},
                                        {"Propane", 0.04},        {"n-Butane", 0.015},
                                        {"Isobutane", 0.015},     {"n-Pentane", 0.01},
                                        {"n-Hexane", 0.005},      {"Nitrogen", 0.02},
                                        {"Carbon dioxide", 0.02}, {"Hydrogen sulfide", 0.005}};
  const double p_atm = 50e5 / 101325.0;
  for (auto _ : state) {
    const auto base =
        prop::mixture_estimate(data, shares, prop::Basis::Mole, q, prop::Phase::Gas, 300, p_atm);
    const auto e =
        prop::at_pressure(data, shares, prop::Basis::Mole, q, prop::Phase::Gas, 300, p_atm, base);
    if (!e.value) {
      stprop_bench::fail(state, "no estimate: " + e.reason);
      return;
    }
    benchmark::DoNotOptimize(*e.value);
  }
}
void BM_LibraryCp(benchmark::State& s) { library(s, qnhost::prop::Quantity::HeatCapacity); }
void BM_LibraryViscosity(benchmark::State& s) { library(s, qnhost::prop::Quantity::Viscosity); }
void BM_LibraryConductivity(benchmark::State& s) {
  library(s, qnhost::prop::Quantity::Conductivity);
}
BENCHMARK(BM_LibraryCp)->Name("library/ten_component_gas_50bar_cp");
BENCHMARK(BM_LibraryViscosity)->Name("library/ten_component_gas_50bar_viscosity");
BENCHMARK(BM_LibraryConductivity)->Name("library/ten_component_gas_50bar_conductivity");

}  // namespace

int main(int argc, char** argv) { return stprop_bench::run_benchmarks(argc, argv); }

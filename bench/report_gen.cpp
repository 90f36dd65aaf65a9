#include "bench/report_gen.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/vocabulary.h"

namespace stprop_bench {

namespace {

namespace slot = stprop::slot;
namespace units = stprop::units;

// ---------------------------------------------------------------------------
// Deterministic numbers: splitmix64, one independent sequence per stream
// and purpose, so every pass over the report sees the same stream.

class Rng {
 public:
  Rng(std::uint64_t seed, std::uint64_t stream, std::uint64_t purpose)
      : state_(seed ^ (stream + 1) * 0x9E3779B97F4A7C15ull ^ purpose * 0xD1B54A32D192ED03ull) {
    next();
  }
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
  bool chance(double p) { return unit() < p; }
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

enum Purpose : std::uint64_t { kShape = 1, kBase = 2, kEnergy = 3 };

// Rounded to a fixed number of decimals: short texts, exact read-back.
double rounded(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

// ---------------------------------------------------------------------------
// The report model of one stream

struct Slot {
  enum class Kind { Number, Text, List };
  const char* name;
  Kind kind;
  double number = 0.0;
  std::string text;  // units of a number, or the text
  std::vector<std::string> list;
};

Slot num(const char* name, double v, const char* u = "") {
  return Slot{name, Slot::Kind::Number, v, u, {}};
}
Slot txt(const char* name, std::string t) {
  return Slot{name, Slot::Kind::Text, 0.0, std::move(t), {}};
}
Slot lst(const char* name, std::vector<std::string> items) {
  return Slot{name, Slot::Kind::List, 0.0, {}, std::move(items)};
}

struct GenericObject {
  std::string name;
  std::vector<std::pair<std::string, Slot>> slots;  // name owned here
};

struct Component {
  const char* sim_name;
  double flow;
};

struct GeneratedStream {
  std::string name;
  std::string line_name;  // empty = the object name
  bool energy = false;
  std::vector<Slot> sim;
  std::vector<Slot> project;
  std::vector<GenericObject> sim_extra;  // component flow objects
  std::vector<Component> components;     // what the component import will rank
  bool molar_components = false;
};

// Component palette, one row per component: the library's name and each
// kind's own name (tamrel: the name its translation object keys).
struct PaletteRow {
  const char* library;
  const char* tamrel;
  const char* tamrel_key;
  const char* vokel;
  const char* quesna;
  const char* dalvor;
  const char* morkin;
};

constexpr PaletteRow kPalette[] = {
    {"Water", "WATER", "TDB0001", "H2O", "H2O", "H2O", "WATER"},
    {"Methane", "METHANE", "TDB0002", "METHANE", "C1", "CH4", "METHANE"},
    {"Ethane", "ETHANE", "TDB0003", "ETHANE", "C2", "C2H6", "ETHANE"},
    {"Propane", "PROPANE", "TDB0004", "PROPANE", "C3", "C3H8", "PROPANE"},
    {"n-Butane", "N-BUTANE", "TDB0005", "N-BUTANE", "NC4", "n-C4H10", "NBUTANE"},
    {"n-Hexane", "N-HEXANE", "TDB0008", "N-HEXANE", "NC6", "n-C6H14", "NHEXANE"},
    {"n-Heptane", "N-HEPTANE", "TDB0009", "N-HEPTANE", "NC7", "n-C7H16", "NHEPTANE"},
    {"Benzene", "BENZENE", "TDB0012", "BENZENE", "BENZ", "C6H6", "BENZENE"},
    {"Toluene", "TOLUENE", "TDB0013", "TOLUENE", "TOLU", "C7H8", "TOLUENE"},
    {"Nitrogen", "NITROGEN", "TDB0022", "NITROGEN", "N2", "N2", "NITROGEN"},
    {"Carbon dioxide", "CO2", "TDB0025", "CO2", "CO2", "CO2", "CO2"},
    {"Hydrogen sulfide", "H2S", "TDB0027", "H2S", "H2S", "H2S", "H2S"},
};
constexpr std::size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];

using SimName = const char* PaletteRow::*;

// ---------------------------------------------------------------------------
// Shapes shared by the kinds

struct Mixture {
  std::vector<std::pair<std::size_t, double>> parts;  // palette row, mass share
  std::size_t primary = 0;                            // the largest part
};

Mixture mixture(Rng& r, std::size_t max_parts) {
  Mixture m;
  const std::size_t count = 1 + r.pick(max_parts);
  std::array<bool, kPaletteSize> used{};
  double sum = 0.0;
  while (m.parts.size() < count) {
    const std::size_t row = r.pick(kPaletteSize);
    if (used[row]) continue;
    used[row] = true;
    const double w = r.uniform(0.05, 1.0);
    m.parts.emplace_back(row, w);
    sum += w;
  }
  double best = -1.0;
  for (auto& [row, share] : m.parts) {
    share = rounded(share / sum, 4);
    if (share > best) best = share, m.primary = row;
  }
  return m;
}

void state_slots(Rng& r, std::vector<Slot>& s, const char* primary) {
  s.push_back(num(slot::kTemperature, rounded(r.uniform(40, 400), 1), units::kDegF));
  s.push_back(num(slot::kPressure, rounded(r.uniform(15, 500), 2), "PSIA"));
  s.push_back(txt(slot::kPrimaryFluidComponent, primary));
}

// The component flows of a stream (only the shares that are not zero).
std::vector<Component> component_flows(const Mixture& m, double total, SimName name) {
  std::vector<Component> out;
  for (const auto& [row, share] : m.parts) {
    const double flow = rounded(total * share, 2);
    if (flow > 0) out.push_back({kPalette[row].*name, flow});
  }
  return out;
}

// A component flow object beside the simulator-case object, as tamrel,
// quesna, dalvor and morkin write them.
void flow_object(GeneratedStream& s, const std::vector<Component>& flows, const char* flow_units) {
  GenericObject o;
  o.name = s.name + " flows";
  for (const Component& c : flows) o.slots.emplace_back(c.sim_name, num("", c.flow));
  s.sim_extra.push_back(std::move(o));
  s.sim.push_back(txt(slot::kComponentFlowRates, s.name + " flows"));
  s.sim.push_back(txt(slot::kComponentFlowUnits, flow_units));
  s.components = flows;
  s.molar_components = std::string(flow_units) == "LBMOL/H";
}

// ---------------------------------------------------------------------------
// The kinds. Each fills the simulator-case slots of one material stream;
// with_components says whether the stream carries component data.

struct KindContext {
  Rng& r;
  GeneratedStream& s;
  bool with_components;
};

void tamrel_stream(KindContext k) {
  Rng& r = k.r;
  GeneratedStream& s = k.s;
  const Mixture m = mixture(r, 6);
  state_slots(r, s.sim, kPalette[m.primary].library);
  const double total = rounded(r.uniform(100, 50000), 1);
  s.sim.push_back(num(slot::kTotalMassFlow, total, units::kLbPerHour));
  const double shape = r.unit();
  double vf = 0, sf = 0;
  if (shape < 0.45) {
    vf = rounded(r.uniform(0.05, 0.95), 3);
  } else if (shape < 0.70) {
    vf = 0;
  } else if (shape < 0.85) {
    vf = 1;
  } else if (shape < 0.95) {
    sf = rounded(r.uniform(0.05, 0.3), 3);
  } else {
    sf = 1;
  }
  s.sim.push_back(num(slot::kVaporFraction, vf));
  s.sim.push_back(num(slot::kSolidFraction, sf));
  const double liquid = total * (1 - vf) * (1 - sf);
  const double solid = total * sf;
  if (liquid > 0)
    s.sim.push_back(
        num(slot::kLiquidVolumetricFlow, rounded(liquid / r.uniform(40, 62), 2), units::kCfh));
  if (vf > 0) {
    const double gas = rounded(total * vf / r.uniform(0.05, 2.0), 1);
    s.sim.push_back(num(slot::kTotalVolumetricFlow, rounded(gas * 1.01, 1), units::kCfh));
    if (vf == 1) s.sim.push_back(num(slot::kVaporVolumetricFlow, gas, units::kCfh));
  }
  if (solid > 0) {
    const double nc = r.chance(0.5) ? rounded(solid * r.uniform(0.1, 0.4), 1) : 0.0;
    s.sim.push_back(
        num(slot::kConventionalSolidMassFlow, rounded(solid - nc, 1), units::kLbPerHour));
    s.sim.push_back(
        num(slot::kConventionalSolidMassDensity, rounded(r.uniform(90, 180), 1), units::kPcf));
    if (nc > 0) {
      s.sim.push_back(num(slot::kNonConventionalSolidMassFlow, nc, units::kLbPerHour));
      s.sim.push_back(
          num(slot::kNonConventionalSolidMassDensity, rounded(r.uniform(60, 120), 1), units::kPcf));
    }
  }
  if (liquid > 0 && r.chance(0.3))
    s.sim.push_back(num(slot::kLiquidViscositySim, rounded(r.uniform(0.2, 5), 3), "CPOISE"));
  if (k.with_components && sf < 1)
    flow_object(s, component_flows(m, total * (1 - sf), &PaletteRow::tamrel), units::kLbPerHour);
}

void vokel_liquid(Rng& r, std::vector<Slot>& s, bool light, double flow) {
  s.push_back(num(light ? slot::kLightLiquidMassFlow : slot::kHeavyLiquidMassFlow, flow,
                  units::kLbPerHour));
  s.push_back(num(light ? slot::kLightLiquidVolumetricFlow : slot::kHeavyLiquidVolumetricFlow,
                  rounded(flow / r.uniform(40, 64), 2), units::kCfh));
  if (!r.chance(0.7)) return;
  s.push_back(num(light ? slot::kLightLiquidSurfaceTensionSim : slot::kHeavyLiquidSurfaceTensionSim,
                  rounded(r.uniform(15, 72), 1), "DYNES/CM"));
  s.push_back(num(light ? slot::kLightLiquidHeatCapacitySim : slot::kHeavyLiquidHeatCapacitySim,
                  rounded(r.uniform(0.4, 1.0), 3), "BTU/LB/DEG F"));
  s.push_back(num(light ? slot::kLightLiquidViscositySim : slot::kHeavyLiquidViscositySim,
                  rounded(r.uniform(0.2, 3), 3), "CPOISE"));
  s.push_back(num(light ? slot::kLightLiquidConductivitySim : slot::kHeavyLiquidConductivitySim,
                  rounded(r.uniform(0.06, 0.38), 3), "BTU/H/FT/DEG F"));
  if (!light && r.chance(0.5))
    s.push_back(num(slot::kHeavyLiquidMassDensitySim, rounded(r.uniform(55, 64), 1), units::kPcf));
}

void vokel_stream(KindContext k) {
  Rng& r = k.r;
  GeneratedStream& s = k.s;
  const Mixture m = mixture(r, 5);
  state_slots(r, s.sim, kPalette[m.primary].library);
  const double total = rounded(r.uniform(100, 50000), 1);
  s.sim.push_back(num(slot::kTotalMassFlow, total, units::kLbPerHour));
  const double shape = r.unit();
  if (shape < 0.35) {  // light and heavy liquid
    const double light = rounded(total * r.uniform(0.3, 0.8), 1);
    s.sim.push_back(num(slot::kVaporFraction, 0));
    s.sim.push_back(num(slot::kVaporMassFlow, 0, units::kLbPerHour));
    vokel_liquid(r, s.sim, true, light);
    vokel_liquid(r, s.sim, false, rounded(total - light, 1));
  } else if (shape < 0.60) {  // vapour
    s.sim.push_back(num(slot::kVaporFraction, 1));
    s.sim.push_back(num(slot::kVaporMassFlow, total, units::kLbPerHour));
    s.sim.push_back(num(slot::kVaporMassDensity, rounded(r.uniform(0.05, 2), 3), units::kPcf));
  } else if (shape < 0.85) {  // light liquid only
    s.sim.push_back(num(slot::kVaporFraction, 0));
    vokel_liquid(r, s.sim, true, total);
  } else {  // vapour and light liquid
    const double vf = rounded(r.uniform(0.1, 0.9), 3);
    s.sim.push_back(num(slot::kVaporFraction, vf));
    s.sim.push_back(num(slot::kVaporMassFlow, rounded(total * vf, 1), units::kLbPerHour));
    s.sim.push_back(num(slot::kVaporMassDensity, rounded(r.uniform(0.05, 2), 3), units::kPcf));
    vokel_liquid(r, s.sim, true, rounded(total * (1 - vf), 1));
  }
  if (!k.with_components) return;
  std::vector<std::string> names;
  std::vector<std::string> fractions;
  for (const auto& [row, share] : m.parts) {
    names.emplace_back(kPalette[row].vokel);
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, share).ptr;
    fractions.emplace_back(buffer, end);
  }
  s.sim.push_back(lst(slot::kComponentName, std::move(names)));
  s.sim.push_back(lst(slot::kComponentMassFrac, std::move(fractions)));
  s.components = component_flows(m, total, &PaletteRow::vokel);
}

// Phase flows with their densities, as quesna and dalvor write them.
struct PhaseSplit {
  double vapor, liquid, solid;
};

PhaseSplit phase_split(Rng& r, double total, bool solids) {
  const double shape = r.unit();
  if (shape < 0.35) return {0, total, 0};
  if (shape < 0.60) return {total, 0, 0};
  const double v = rounded(total * r.uniform(0.1, 0.8), 1);
  const double s = solids && shape > 0.85 ? rounded((total - v) * r.uniform(0.05, 0.3), 1) : 0.0;
  return {v, rounded(total - v - s, 1), s};
}

void phase_slots(Rng& r, std::vector<Slot>& s, const PhaseSplit& p) {
  if (p.vapor > 0) {
    s.push_back(num(slot::kVaporMassFlow, p.vapor, units::kLbPerHour));
    s.push_back(num(slot::kVaporMassDensity, rounded(r.uniform(0.05, 2), 3), units::kPcf));
  }
  if (p.liquid > 0) {
    s.push_back(num(slot::kLiquidMassFlow, p.liquid, units::kLbPerHour));
    s.push_back(num(slot::kLiquidMassDensity, rounded(r.uniform(38, 63), 1), units::kPcf));
  }
  if (p.solid > 0) {
    s.push_back(num(slot::kSolidMassFlow, p.solid, units::kLbPerHour));
    s.push_back(num(slot::kSolidMassDensity, rounded(r.uniform(90, 180), 1), units::kPcf));
  }
}

void quesna_stream(KindContext k) {
  const Mixture m = mixture(k.r, 5);
  state_slots(k.r, k.s.sim, kPalette[m.primary].library);
  const double total = rounded(k.r.uniform(100, 50000), 1);
  k.s.sim.push_back(num(slot::kTotalMassFlow, total, units::kLbPerHour));
  phase_slots(k.r, k.s.sim, phase_split(k.r, total, true));
  if (k.with_components)
    flow_object(k.s, component_flows(m, total, &PaletteRow::quesna), units::kLbPerHour);
}

void dalvor_stream(KindContext k) {
  const Mixture m = mixture(k.r, 5);
  state_slots(k.r, k.s.sim, kPalette[m.primary].library);
  const double total = rounded(k.r.uniform(100, 50000), 1);
  k.s.sim.push_back(num(slot::kTotalMassFlow, total, units::kLbPerHour));
  const PhaseSplit p = phase_split(k.r, total, false);
  phase_slots(k.r, k.s.sim, p);
  if (p.vapor == 0 && k.r.chance(0.5)) k.s.sim.push_back(num(slot::kVaporFraction, 0));
  if (k.with_components) {
    const bool molar = k.r.chance(0.15);
    flow_object(k.s, component_flows(m, molar ? total / 30 : total, &PaletteRow::dalvor),
                molar ? "LBMOL/H" : units::kLbPerHour);
  }
}

void morkin_stream(KindContext k) {
  Rng& r = k.r;
  GeneratedStream& s = k.s;
  const Mixture m = mixture(r, 5);
  state_slots(r, s.sim, kPalette[m.primary].library);
  const double total = rounded(r.uniform(100, 50000), 1);
  s.sim.push_back(num(slot::kTotalMassFlow, total, units::kLbPerHour));
  const double shape = r.unit();
  const double vf = shape < 0.4 ? 0.0 : shape < 0.6 ? 1.0 : rounded(r.uniform(0.05, 0.95), 3);
  s.sim.push_back(num(slot::kVaporFraction, vf));
  s.sim.push_back(num(slot::kMolecularWeight, rounded(r.uniform(16, 120), 3)));
  if (vf > 0) {
    s.sim.push_back(num(slot::kVaporMassDensitySim, rounded(r.uniform(0.03, 2), 3), units::kPcf));
    s.sim.push_back(num(slot::kVaporMolarHeatCapacitySim, rounded(r.uniform(7, 30), 2),
                        units::kBtuPerLbmolDegF));
  }
  if (vf < 1) {
    s.sim.push_back(num(slot::kLiquidMassDensitySim, rounded(r.uniform(38, 63), 1), units::kPcf));
    s.sim.push_back(num(slot::kLiquidMolarHeatCapacitySim, rounded(r.uniform(15, 60), 2),
                        units::kBtuPerLbmolDegF));
  }
  if (k.with_components)
    flow_object(s, component_flows(m, total, &PaletteRow::morkin), units::kLbPerHour);
}

void zyk_stream(KindContext k) {
  Rng& r = k.r;
  GeneratedStream& s = k.s;
  const Mixture m = mixture(r, 3);
  const double total = rounded(r.uniform(100, 50000), 1);
  const double shape = r.unit();
  if (shape < 0.55) {
    s.sim.push_back(txt(slot::kStreamType, "Process Liquid"));
    s.sim.push_back(num(slot::kTotalMassFlow, total, units::kLbPerHour));
    s.sim.push_back(num(slot::kViscositySim, rounded(r.uniform(0.2, 5), 3), "CPOISE"));
    s.sim.push_back(num(slot::kSpecificGravitySim, rounded(r.uniform(0.6, 1.2), 3)));
    state_slots(r, s.sim, kPalette[m.primary].library);
  } else if (shape < 0.95) {
    s.sim.push_back(txt(slot::kStreamType, "Process Gas"));
    s.sim.push_back(num(slot::kTotalMassFlow, total, units::kLbPerHour));
    s.sim.push_back(num(slot::kViscositySim, rounded(r.uniform(0.008, 0.03), 4), "CPOISE"));
    s.sim.push_back(num(slot::kPressure, rounded(r.uniform(15, 500), 2), units::kPsi));
    s.sim.push_back(num(slot::kTemperature, rounded(r.uniform(40, 400), 1), units::kDegF));
    s.sim.push_back(num(slot::kMolecularWeight, rounded(r.uniform(2, 60), 3)));
    s.sim.push_back(txt(slot::kPrimaryFluidComponent, kPalette[m.primary].library));
  } else {
    // A slurry with only its flow: the import reports it cannot complete it.
    s.sim.push_back(txt(slot::kStreamType, "Slurry"));
    s.sim.push_back(num(slot::kTotalMassFlow, total, units::kLbPerHour));
  }
}

void tamrel_energy(Rng& r, GeneratedStream& s) {
  s.sim.push_back(txt(slot::kClassSim, r.chance(0.7) ? "HEAT" : "WORK"));
  s.sim.push_back(num(slot::kDutySim, rounded(r.uniform(1e4, 1e7), 0), units::kBtuPerHour));
}

void vokel_energy(Rng& r, GeneratedStream& s) {
  s.sim.push_back(num(slot::kDutySim, rounded(r.uniform(1e4, 1e7), 0), units::kBtuPerHour));
}

struct KindTable {
  const char* name;
  const char* source_type;
  int sim_type;
  int unit_type;
  void (*material)(KindContext);
  void (*energy)(Rng&, GeneratedStream&);  // null: the kind has no energy streams
  bool imports_components;                 // the component import runs for it
};

constexpr KindTable kKinds[] = {
    {"tamrel", "TamrelTech", 1, 0, tamrel_stream, tamrel_energy, true},
    {"vokel", "Lindqor's Vokex", 4, 1, vokel_stream, vokel_energy, true},
    {"quesna", "Quesna", 5, 0, quesna_stream, nullptr, true},
    {"dalvor", "Brintel", 3, 0, dalvor_stream, nullptr, true},
    {"morkin", "Halbrook", 2, 0, morkin_stream, nullptr, true},
    {"zyk", "ZYK Process 6", 6, 0, zyk_stream, nullptr, false},
};

const KindTable& kind_table(const std::string& kind) {
  for (const KindTable& k : kKinds)
    if (kind == k.name) return k;
  throw std::invalid_argument("unknown simulator kind \"" + kind + "\"");
}

// ---------------------------------------------------------------------------
// The report's streams

constexpr double kEnergyShare = 0.05;
constexpr double kComponentShare = 0.85;
constexpr double kDerivedShare = 0.2;
constexpr int kMaxChainDepth = 3;
constexpr std::size_t kBaseWindow = 64;
constexpr double kRenamedLineShare = 0.03;

class ReportPlan {
 public:
  ReportPlan(const KindTable& kind, std::size_t n, std::uint64_t seed)
      : kind_(kind), seed_(seed), base_(n, -1) {
    std::vector<std::uint8_t> depth(n, 0);
    for (std::size_t i = 1; i < n; ++i) {
      if (energy(i)) continue;
      Rng r(seed_, i, kBase);
      if (!r.chance(kDerivedShare)) continue;
      const std::size_t j = i - 1 - r.pick(std::min(i, kBaseWindow));
      if (energy(j) || depth[j] >= kMaxChainDepth) continue;
      base_[i] = static_cast<std::int64_t>(j);
      depth[i] = static_cast<std::uint8_t>(depth[j] + 1);
    }
  }

  std::size_t size() const { return base_.size(); }

  bool energy(std::size_t i) const {
    return kind_.energy != nullptr && Rng(seed_, i, kEnergy).chance(kEnergyShare);
  }

  std::int64_t base(std::size_t i) const { return base_[i]; }

  GeneratedStream stream(std::size_t i) const {
    GeneratedStream s;
    s.name = stream_name(i);
    Rng r(seed_, i, kShape);
    s.energy = energy(i);
    if (s.energy) {
      kind_.energy(r, s);
      return s;
    }
    // A derived stream mostly takes its component data from its base.
    const bool own_components = r.chance(kComponentShare) && (base_[i] < 0 || r.chance(0.3));
    kind_.material(KindContext{r, s, own_components});
    if (r.chance(kRenamedLineShare)) s.line_name = s.name + " LINE";
    for (const Slot& v : s.sim)
      if (std::string_view(v.name) == slot::kPrimaryFluidComponent) s.project.push_back(v);
    if (base_[i] >= 0) {
      const std::string base = stream_name(static_cast<std::size_t>(base_[i]));
      const char* kinds[] = {"$", "@", "#"};
      s.project.push_back(txt(slot::kBaseStream, kinds[r.pick(3)] + base));
      s.project.push_back(txt(slot::kType, base));
    }
    if (kind_.imports_components && r.chance(0.5)) project_component_flows(r, i, s);
    return s;
  }

 private:
  // The component data the chain gives stream i: its own, or its base's.
  std::vector<Component> chain_components(std::size_t i, bool& molar) const {
    for (std::int64_t at = static_cast<std::int64_t>(i); at >= 0; at = base_[at]) {
      const GeneratedStream s = stream_shape(static_cast<std::size_t>(at));
      if (!s.components.empty()) {
        molar = s.molar_components;
        return s.components;
      }
    }
    return {};
  }

  // Only the simulator-case part of a stream (no project slots), to look
  // at the component data of a base without recursing through it.
  GeneratedStream stream_shape(std::size_t i) const {
    GeneratedStream s;
    s.name = stream_name(i);
    Rng r(seed_, i, kShape);
    if (energy(i)) return s;
    const bool own_components = r.chance(kComponentShare) && (base_[i] < 0 || r.chance(0.3));
    kind_.material(KindContext{r, s, own_components});
    return s;
  }

  // The four largest component flows copied onto the project stream, as a
  // host does when it carries the component data over, scaled to this
  // stream's total: then a composition object can be built for it.
  void project_component_flows(Rng& r, std::size_t i, GeneratedStream& s) const {
    bool molar = false;
    std::vector<Component> flows = s.components;
    if (flows.empty())
      flows = chain_components(i, molar);
    else
      molar = s.molar_components;
    if (flows.empty() || molar) return;
    double total = 0;
    for (const Slot& v : s.sim)
      if (std::string_view(v.name) == slot::kTotalMassFlow) total = v.number;
    double sum = 0;
    for (const Component& c : flows) sum += c.flow;
    if (!(total > 0) || !(sum > 0)) return;
    std::stable_sort(flows.begin(), flows.end(),
                     [](const Component& a, const Component& b) { return a.flow > b.flow; });
    if (flows.size() > 4) flows.resize(4);
    s.project.push_back(txt(slot::kComponentFlowUnits, units::kLbPerHour));
    s.project.push_back(num(slot::kTotalMassFlow, total, units::kLbPerHour));
    const double scale = total * r.uniform(0.9, 1.0) / sum;
    for (std::size_t n = 0; n < flows.size(); ++n)
      s.project.push_back(
          num(slot::kComponentFlow_[n], rounded(flows[n].flow * scale, 2), units::kLbPerHour));
  }

  const KindTable& kind_;
  std::uint64_t seed_;
  std::vector<std::int64_t> base_;
};

// ---------------------------------------------------------------------------
// Writing JSON, indented by two as the store saves it, in large blocks.

class JsonOut {
 public:
  explicit JsonOut(std::FILE* out) : out_(out) { text_.reserve(kBlock + 4096); }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k) {
    item();
    quoted(k);
    text_ += ": ";
    after_key_ = true;
  }
  void string(std::string_view v) {
    value();
    quoted(v);
  }
  void integer(long long v) {
    value();
    char buffer[32];
    text_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  }
  void number(double v) {
    value();
    char buffer[64];
    text_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  }

  void finish() {
    text_ += '\n';
    flush();
  }
  std::uint64_t bytes() const { return written_ + text_.size(); }
  std::string take() { return std::move(text_); }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  void value() {
    if (!after_key_) item();
    after_key_ = false;
  }
  void item() {
    if (!first_.empty()) {
      if (!first_.back()) text_ += ',';
      first_.back() = false;
      newline();
    }
  }
  void newline() {
    text_ += '\n';
    text_.append(2 * first_.size(), ' ');
  }
  void open(char c) {
    value();
    text_ += c;
    first_.push_back(true);
  }
  void close(char c) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) newline();
    text_ += c;
    if (out_ != nullptr && text_.size() >= kBlock) flush();
  }
  void quoted(std::string_view s) {
    text_ += '"';
    for (char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += c;
      } else if (u < 0x20) {
        static const char hex[] = "0123456789abcdef";
        text_ += "\\u00";
        text_ += hex[u >> 4];
        text_ += hex[u & 15];
      } else {
        text_ += c;
      }
    }
    text_ += '"';
  }
  void flush() {
    if (out_ == nullptr) return;
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size())
      throw std::runtime_error("cannot write the report");
    written_ += text_.size();
    text_.clear();
  }

  std::FILE* out_;
  std::string text_;
  std::vector<bool> first_;
  bool after_key_ = false;
  std::uint64_t written_ = 0;
};

void write_slot_value(JsonOut& j, const Slot& v) {
  j.begin_object();
  switch (v.kind) {
    case Slot::Kind::Number:
      j.key("number");
      j.number(v.number);
      if (!v.text.empty()) {
        j.key("units");
        j.string(v.text);
      }
      break;
    case Slot::Kind::Text:
      j.key("text");
      j.string(v.text);
      break;
    case Slot::Kind::List:
      j.key("list");
      j.begin_array();
      for (const std::string& item : v.list) j.string(item);
      j.end_array();
      break;
  }
  j.end_object();
}

void write_object(JsonOut& j, unsigned long class_id, const std::string& name,
                  const std::string& line_name, const std::vector<Slot>& slots) {
  j.begin_object();
  j.key("class");
  j.integer(static_cast<long long>(class_id));
  j.key("name");
  j.string(name);
  if (!line_name.empty()) {
    j.key("line_name");
    j.string(line_name);
  }
  j.key("slots");
  j.begin_object();
  for (const Slot& v : slots) {
    j.key(v.name);
    write_slot_value(j, v);
  }
  j.end_object();
  j.end_object();
}

void write_generic(JsonOut& j, const GenericObject& o) {
  j.begin_object();
  j.key("class");
  j.integer(100);
  j.key("name");
  j.string(o.name);
  j.key("slots");
  j.begin_object();
  for (const auto& [name, v] : o.slots) {
    j.key(name);
    write_slot_value(j, v);
  }
  j.end_object();
  j.end_object();
}

void begin_file(JsonOut& j, const std::string& path) {
  j.begin_object();
  j.key("path");
  j.string(path);
  j.key("user_instance");
  j.integer(1);
  j.key("objects");
  j.begin_array();
}

void end_file(JsonOut& j) {
  j.end_array();
  j.end_object();
}

// The objects of the tamrel simulator case that translate its component
// names into the keys of the library's component map.
void tamrel_translation(JsonOut& j) {
  GenericObject info{stprop::object::kComponentInfo, {}};
  info.slots.emplace_back(slot::kName, txt("", "tamrel component keys"));
  write_generic(j, info);
  GenericObject keys{"tamrel component keys", {}};
  for (const PaletteRow& row : kPalette)
    keys.slots.emplace_back(row.tamrel, txt("", row.tamrel_key));
  write_generic(j, keys);
}

ReportSummary write_all(const KindTable& kind, std::size_t n, std::uint64_t seed, JsonOut& j) {
  const ReportPlan plan(kind, n, seed);
  const std::string prj = std::string(kind.name) + ".prj";
  const std::string sim = std::string(kind.name) + ".sim";
  ReportSummary summary;
  j.begin_object();
  j.key("unit_type");
  j.integer(kind.unit_type);
  j.key("files");
  j.begin_array();

  begin_file(j, prj);
  write_object(j, 100, stprop::object::kSizerOptions, "",
               {txt(slot::kSourceType, kind.source_type)});
  for (std::size_t i = 0; i < n; ++i) {
    const GeneratedStream s = plan.stream(i);
    write_object(j, 3005, s.name, s.line_name, s.project);
    if (plan.base(i) >= 0) ++summary.derived_streams;
    if (!s.line_name.empty()) ++summary.renamed_lines;
    for (const Slot& v : s.project)
      if (std::string_view(v.name) == slot::kComponentFlowUnits)
        ++summary.project_component_streams;
  }
  end_file(j);

  begin_file(j, sim);
  for (std::size_t i = 0; i < n; ++i) {
    const GeneratedStream s = plan.stream(i);
    write_object(j, 705, s.name, "", s.sim);
    for (const GenericObject& o : s.sim_extra) write_generic(j, o);
    ++(s.energy ? summary.energy_streams : summary.material_streams);
    if (!s.components.empty()) ++summary.component_streams;
  }
  if (std::string(kind.name) == "tamrel") tamrel_translation(j);
  end_file(j);
  j.end_array();

  j.key("projects");
  j.begin_array();
  j.begin_object();
  j.key("file");
  j.string(prj);
  j.key("name");
  std::string upper = kind.name;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  j.string(upper);
  j.key("sim_cases");
  j.begin_array();
  j.begin_object();
  j.key("name");
  j.string(stprop::object::kSimCaseName);
  j.key("file");
  j.string(sim);
  j.key("sim_type");
  j.integer(kind.sim_type);
  j.end_object();
  j.end_array();
  j.end_object();
  j.end_array();
  j.end_object();
  j.finish();
  summary.bytes = j.bytes();
  return summary;
}

}  // namespace

const std::vector<std::string>& report_kinds() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const KindTable& k : kKinds) out.emplace_back(k.name);
    return out;
  }();
  return names;
}

bool known_report_kind(const std::string& kind) {
  const auto& kinds = report_kinds();
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::string stream_name(std::size_t i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "S%07zu", i + 1);
  return buffer;
}

ReportSummary write_report(const std::string& kind, std::size_t streams, std::uint64_t seed,
                           std::FILE* out) {
  JsonOut j(out);
  return write_all(kind_table(kind), streams, seed, j);
}

std::string report_text(const std::string& kind, std::size_t streams, std::uint64_t seed,
                        ReportSummary* summary) {
  JsonOut j(nullptr);
  ReportSummary s = write_all(kind_table(kind), streams, seed, j);
  if (summary) *summary = s;
  return j.take();
}

}  // namespace stprop_bench

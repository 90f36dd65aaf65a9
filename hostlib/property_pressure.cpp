#include "hostlib/property_pressure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hostlib/iapws.h"

namespace qnhost::prop {
namespace {

constexpr double kPaPerAtm = 101325.0;
constexpr double kJPerCal = 4.1868;
constexpr double kDebye = 3.33564e-30;  // C m
constexpr const char* kWaterCas = "7732-18-5";
// The most of a gas, by moles, that may lack the real-gas constants: the
// rest is corrected as if it were all.
constexpr double kMaxWithoutConstants = 0.05;

// Critical volume (m3/kmol), acentric factor and dipole moment (C m) by CAS
// number: the open ChemSep database (v7.30, chemsep1.xml), for the
// components of the library's data file.
struct Row {
  std::string_view cas;
  double vc_m3_kmol;
  double omega;
  double dipole_cm;
};
constexpr Row kConstants[] = {
    {"7732-18-5", 0.05595, 0.344, 6.17E-30},     // Water
    {"74-82-8", 0.0986, 0.011, 0},               // Methane
    {"74-84-0", 0.1455, 0.099, 0},               // Ethane
    {"74-98-6", 0.2, 0.152, 0},                  // Propane
    {"106-97-8", 0.255, 0.199, 0},               // n-Butane
    {"75-28-5", 0.2627, 0.186, 4.4E-31},         // Isobutane
    {"109-66-0", 0.311, 0.251, 0},               // n-Pentane
    {"110-54-3", 0.368, 0.297, 0},               // n-Hexane
    {"142-82-5", 0.428, 0.35, 0},                // n-Heptane
    {"111-65-9", 0.492, 0.397, 0},               // n-Octane
    {"124-18-5", 0.624, 0.491, 0},               // n-Decane
    {"71-43-2", 0.256, 0.209, 0},                // Benzene
    {"108-88-3", 0.316, 0.264, 1.2E-30},         // Toluene
    {"95-47-6", 0.37, 0.312, 2.1E-30},           // o-Xylene
    {"74-85-1", 0.1311, 0.087, 0},               // Ethylene
    {"115-07-1", 0.185, 0.137588, 1.22E-30},     // Propylene
    {"67-56-1", 0.118, 0.565, 5.67E-30},         // Methanol
    {"64-17-5", 0.167, 0.649, 5.64E-30},         // Ethanol
    {"67-64-1", 0.209, 0.307, 9.61E-30},         // Acetone
    {"64-19-7", 0.171, 0.46, 5.8E-30},           // Acetic acid
    {"7664-41-7", 0.07247, 0.256, 4.9E-30},      // Ammonia
    {"7727-37-9", 0.0901, 0.037, 0},             // Nitrogen
    {"7782-44-7", 0.07337, 0.022, 0},            // Oxygen
    {"1333-74-0", 0.064147, -0.215993, 0},       // Hydrogen
    {"124-38-9", 0.094, 0.223621, 0},            // Carbon dioxide
    {"630-08-0", 0.0931, 0.045, 3.74E-31},       // Carbon monoxide
    {"7783-06-4", 0.0985, 0.0941677, 3.23E-30},  // Hydrogen sulfide
    {"7446-09-5", 0.122, 0.245381, 5.44E-30},    // Sulfur dioxide
    {"7782-50-5", 0.124, 0.073, 0},              // Chlorine
    {"132259-10-0", 0.09147, 0, 0},              // Air
};

// The properties of one stream ask the same state several times over (its
// heat capacity, viscosity and conductivity at one temperature and
// pressure): the last state of each kind is kept with the inputs that gave
// it, compared bit for bit, so that a repeat answers exactly what the
// computation would.
bool same_bits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

template <typename T>
bool same_values(const std::vector<T>& kept, std::span<const T> now) {
  return kept.size() == now.size() && same_bits(kept.data(), now.data(), now.size() * sizeof(T));
}

bool same_number(double a, double b) { return same_bits(&a, &b, sizeof a); }

// Constants are compared as bytes: they must hold no padding.
static_assert(sizeof(realgas::Constants) == 7 * sizeof(double));

struct GasKey {
  std::vector<realgas::Constants> constants;
  std::vector<double> y;
  double t_k = 0.0;

  bool same(const realgas::Gas& gas, double t) const {
    return same_number(t_k, t) && same_values(constants, gas.constants) && same_values(y, gas.y);
  }
  void keep(const realgas::Gas& gas, double t) {
    constants.assign(gas.constants.begin(), gas.constants.end());
    y.assign(gas.y.begin(), gas.y.end());
    t_k = t;
  }
};

std::optional<realgas::EosState> eos_state(const realgas::Gas& gas, double t_k, double p_pa) {
  static GasKey key;
  static double kept_p = 0.0;
  static std::optional<realgas::EosState> kept;
  static bool any = false;
  if (any && same_number(kept_p, p_pa) && key.same(gas, t_k)) return kept;
  kept = realgas::peng_robinson(gas, t_k, p_pa);
  key.keep(gas, t_k);
  kept_p = p_pa;
  any = true;
  return kept;
}

realgas::TransportRatios ratios(const realgas::Gas& gas, const realgas::EosState& s, double t_k,
                                double cv) {
  static GasKey key;
  static realgas::EosState kept_state;
  static double kept_cv = 0.0;
  static realgas::TransportRatios kept;
  static bool any = false;
  if (any && same_number(kept_cv, cv) && same_number(kept_state.z, s.z) &&
      same_number(kept_state.v_m3_mol, s.v_m3_mol) &&
      same_number(kept_state.cp_residual, s.cp_residual) &&
      same_number(kept_state.cv_residual, s.cv_residual) &&
      kept_state.liquid_like == s.liquid_like && key.same(gas, t_k))
    return kept;
  kept = realgas::transport_ratios(gas, s, t_k, cv);
  key.keep(gas, t_k);
  kept_state = s;
  kept_cv = cv;
  any = true;
  return kept;
}

iapws::Result water_state(double t_k, double p_pa, iapws::Phase asked) {
  static double kept_t = 0.0, kept_p = 0.0;
  static iapws::Phase kept_asked = iapws::Phase::Liquid;
  static iapws::Result kept;
  static bool any = false;
  if (any && kept_asked == asked && same_number(kept_t, t_k) && same_number(kept_p, p_pa))
    return kept;
  kept = iapws::state(t_k, p_pa, asked);
  kept_t = t_k;
  kept_p = p_pa;
  kept_asked = asked;
  any = true;
  return kept;
}

using Part = PressurePart;

const Component* resolve(const PropertyData& data, const std::string& name,
                         const ReportSynonyms* own) {
  if (const Component* c = data.find(name)) return c;
  return data.names().component(data, name, own);
}

// Moles of each real component; false when a name names nothing or a
// fraction is unusable.
bool add_moles(const PropertyData& data, const Component* c, double moles, std::vector<Part>& parts,
               int depth = 0) {
  if (!c || depth > 4 || !(moles >= 0.0)) return false;
  if (!c->same_as.empty()) return add_moles(data, data.find(c->same_as), moles, parts, depth + 1);
  if (c->is_mixture()) {
    double sum = 0.0;
    for (const auto& [name, x] : c->mole_fractions) sum += x;
    if (!(sum > 0.0)) return false;
    for (const auto& [name, x] : c->mole_fractions)
      if (!add_moles(data, data.find(name), moles * x / sum, parts, depth + 1)) return false;
    return true;
  }
  for (Part& p : parts) {
    if (p.c == c) {
      p.y += moles;
      return true;
    }
  }
  parts.push_back({c, moles, std::nullopt});
  return true;
}

// The parts of a composition; false when it cannot be resolved.
bool resolve_parts(const PropertyData& data, const std::vector<Share>& shares, Basis basis,
                   const ReportSynonyms* own, std::vector<Part>& parts) {
  parts.clear();
  parts.reserve(shares.size());
  for (const Share& s : shares) {
    if (!(s.fraction >= 0.0)) return false;
    if (s.fraction == 0.0) continue;
    const Component* c = resolve(data, s.component, own);
    if (!c) return false;
    double moles = s.fraction;
    if (basis == Basis::Mass) {
      const double mw = data.molecular_weight(*c);
      if (!(mw > 0.0)) return false;
      moles /= mw;
    }
    if (!add_moles(data, c, moles, parts)) return false;
  }
  double total = 0.0;
  for (const Part& p : parts) total += p.y;
  if (!(total > 0.0)) return false;
  for (Part& p : parts) p.y /= total;
  return true;
}

// IAPWS values in the library's units.
struct WaterValue {
  std::optional<double> value;
  std::string method;
  std::string reason;
};

WaterValue water_value(Quantity q, Phase phase, double t_k, double p_pa) {
  WaterValue w;
  if (q == Quantity::SurfaceTension) {
    w.method = "IAPWS 1994";
    if (phase == Phase::Gas) {
      w.reason = "no surface tension of a gas";
      return w;
    }
    w.value = iapws::surface_tension(t_k);
    if (w.value) {
      *w.value *= 1e3;
    } else {
      w.reason = "no saturated liquid at this temperature";
    }
    return w;
  }
  const iapws::Phase asked = phase == Phase::Liquid ? iapws::Phase::Liquid : iapws::Phase::Gas;
  if (!(p_pa > 0.0)) {
    // No pressure given: liquid water saturated, steam in the low-pressure
    // limit.
    const auto ps = iapws::saturation_pressure(std::min(t_k, 623.15));
    p_pa = phase == Phase::Liquid && ps ? *ps : 1.0;
  }
  const iapws::Result r = water_state(t_k, p_pa, asked);
  w.method = "IAPWS-IF97";
  if (!r.state) {
    w.reason = r.reason;
    return w;
  }
  switch (q) {
    case Quantity::HeatCapacity:
      w.value = r.state->cp / (kJPerCal * 1e3);
      break;
    case Quantity::Viscosity:
      w.method = "IAPWS 2008 with IAPWS-IF97 density";
      w.value = iapws::viscosity(r.state->rho, t_k);
      if (w.value) *w.value *= 10.0;
      break;
    case Quantity::Conductivity:
      w.method = "IAPWS 2011 with IAPWS-IF97 density";
      w.value = iapws::conductivity(*r.state, t_k);
      if (w.value) *w.value /= 418.68;
      break;
    case Quantity::SurfaceTension:
      break;
  }
  if (r.state->metastable) w.method += " (metastable vapour)";
  if (r.state->saturated) w.method += " (saturated liquid)";
  if (!w.value) w.reason = "outside the transport formulation's range (above 1173.15 K)";
  return w;
}

// The rule's basis for a quantity in a phase.
bool by_mass(Quantity q, Phase phase) {
  return q == Quantity::HeatCapacity || (q == Quantity::Conductivity && phase == Phase::Liquid);
}

// Water's own value replaced in a liquid mixing rule: the rule's value
// with water's correlation value swapped for the formulation's.
double substitute(Quantity q, double mix, double f, double formulation, double correlation) {
  switch (q) {
    case Quantity::HeatCapacity:
    case Quantity::SurfaceTension:
      return mix + f * (formulation - correlation);
    case Quantity::Viscosity:
      return mix * std::exp(f * (std::log(formulation) - std::log(correlation)));
    case Quantity::Conductivity:
      return 1.0 / std::sqrt(1.0 / (mix * mix) + f * (1.0 / (formulation * formulation) -
                                                      1.0 / (correlation * correlation)));
  }
  return mix;
}

void liquid_with_water(const PropertyData& data, const std::vector<Part>& parts, const Part& water,
                       Quantity q, double t_k, double p_pa, double p_atm, Estimate& base,
                       PartValues* kept) {
  const WaterValue w = water_value(q, Phase::Liquid, t_k, p_pa);
  const std::optional<double> corr =
      component_value(data, *water.c, q, Phase::Liquid, t_k, p_atm, kept);
  if (!w.value || !corr || !(*corr > 0.0) || !(*w.value > 0.0)) {
    // Water's own correlation stays in the rule.
    return;
  }
  // Water's fraction on the rule's basis, over the share the rule covered.
  double f = water.y;
  if (by_mass(q, Phase::Liquid)) {
    double mass = 0.0;
    for (const Part& p : parts) mass += p.y * p.c->mw;
    f = water.y * water.c->mw / mass;
  }
  if (base.covered > 0.0) f /= base.covered;
  f = std::min(f, 1.0);
  const double v = substitute(q, *base.value, f, *w.value, *corr);
  if (!std::isfinite(v) || !(v > 0.0)) return;
  base.value = v;
  base.method += ", water by ";
  base.method += w.method;
  return;
}

void gas_at_pressure(const PropertyData& data, const std::vector<Part>& parts, Quantity q,
                     double t_k, double p_pa, double p_atm, Estimate& base, PartValues* kept) {
  // Working room kept from call to call, as the kept states above are
  // (nothing this calls comes back here).
  static std::vector<realgas::Constants> constants;
  static std::vector<double> y;
  static std::vector<const Component*> used;
  constants.clear();
  y.clear();
  used.clear();
  double without = 0.0;
  for (const Part& p : parts) {
    const auto& c = p.constants;
    if (!c) {
      without += p.y;
      continue;
    }
    constants.push_back(*c);
    y.push_back(p.y);
    used.push_back(p.c);
  }
  if (without > kMaxWithoutConstants || constants.empty()) {
    base.method += ", no real-gas correction (components without critical constants)";
    return;
  }
  const realgas::Gas gas{constants, y};
  const auto s = eos_state(gas, t_k, p_pa);
  if (!s) {
    base.method += ", no real-gas correction (no equation-of-state root)";
    return;
  }
  double ysum = 0.0, mw = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    ysum += y[i];
    mw += y[i] * constants[i].mw;
  }
  mw /= ysum;
  const char* liquid_like = s->liquid_like ? " (liquid-like state by the equation of state)" : "";
  if (q == Quantity::HeatCapacity) {
    // J/mol/K over g/mol -> J/g/K -> cal/g/K.
    base.value = *base.value + s->cp_residual / mw / kJPerCal;
    base.method += " + Peng-Robinson residual";
    base.method += liquid_like;
    return;
  }
  // The ideal-gas cv of the mixture, for Chung's conductivity.
  double cv = 0.0;
  for (std::size_t i = 0; i < used.size(); ++i) {
    const std::optional<double> cp =
        component_value(data, *used[i], Quantity::HeatCapacity, Phase::Gas, t_k, 0.0, kept);
    if (!cp) {
      base.method += ", no real-gas correction (no ideal-gas heat capacity)";
      return;
    }
    cv += y[i] / ysum * (*cp * kJPerCal * constants[i].mw - realgas::kR);
  }
  const realgas::TransportRatios r = ratios(gas, *s, t_k, cv);
  const double ratio = q == Quantity::Viscosity ? r.viscosity : r.conductivity;
  if (!std::isfinite(ratio) || !(ratio > 0.0)) {
    base.method += ", no real-gas correction (Chung ratio undefined)";
    return;
  }
  base.value = *base.value * ratio;
  base.method += " x Chung dense-gas ratio (Peng-Robinson density)";
  base.method += liquid_like;
  (void)p_atm;
}

}  // namespace

std::optional<realgas::Constants> realgas_constants(const Component& c) {
  if (!(c.tc_k > 0.0 && c.pc_pa > 0.0 && c.mw > 0.0)) return std::nullopt;
  // The table's rows by CAS number (the first of a number, were there two).
  static const std::unordered_map<std::string_view, const Row*> by_cas = [] {
    std::unordered_map<std::string_view, const Row*> rows;
    for (const Row& r : kConstants) rows.emplace(r.cas, &r);
    return rows;
  }();
  // The row found last for a component, kept by its address with the CAS
  // number it was found by.
  struct Kept {
    const Component* c = nullptr;
    std::string cas;
    const Row* row = nullptr;  // null: none in the table
  };
  static std::array<Kept, 64> kept;
  Kept& k = kept[reinterpret_cast<std::uintptr_t>(&c) / sizeof(Component) % kept.size()];
  if (k.c != &c || k.cas != c.cas) {
    k.c = nullptr;
    const auto found = by_cas.find(std::string_view(c.cas));
    k.cas = c.cas;
    k.row = found == by_cas.end() ? nullptr : found->second;
    k.c = &c;
  }
  if (k.row == nullptr) return std::nullopt;
  const Row& r = *k.row;
  return realgas::Constants{c.tc_k, c.pc_pa, r.vc_m3_kmol * 1e-3, r.omega, r.dipole_cm / kDebye,
                            c.mw,   0.0};
}

bool is_water(const PropertyData& data, const Component& c) {
  if (c.cas == kWaterCas) return true;
  if (c.same_as.empty()) return false;
  const Component* target = data.find(c.same_as);
  return target && target->cas == kWaterCas;
}

void resolve_pressure_parts(const PropertyData& data, const std::vector<Share>& shares, Basis basis,
                            const ReportSynonyms* own, PressureParts& out) {
  out.water = -1;
  out.usable = resolve_parts(data, shares, basis, own, out.parts);
  if (!out.usable) {
    out.parts.clear();
    return;
  }
  for (std::size_t i = 0; i < out.parts.size(); ++i) {
    Part& p = out.parts[i];
    if (is_water(data, *p.c)) out.water = static_cast<int>(i);
    p.constants = realgas_constants(*p.c);
  }
}

Estimate at_pressure(const PropertyData& data, const std::vector<Share>& shares, Basis basis,
                     Quantity q, Phase phase, double t_k, double p_atm, Estimate base,
                     const ReportSynonyms* own) {
  PressureParts parts;
  resolve_pressure_parts(data, shares, basis, own, parts);
  return at_pressure(data, parts, q, phase, t_k, p_atm, std::move(base));
}

bool water_alone(const PressureParts& resolved) {
  return resolved.usable && resolved.water >= 0 && resolved.parts.size() == 1;
}

void correct_at_pressure(const PropertyData& data, const PressureParts& resolved, Quantity q,
                         Phase phase, double t_k, double p_atm, Estimate& e, PartValues* kept) {
  if (!resolved.usable) return;
  const std::vector<Part>* parts = &resolved.parts;
  const double p_pa = p_atm > 0.0 ? p_atm * kPaPerAtm : 0.0;
  const Part* water =
      resolved.water >= 0 ? &resolved.parts[static_cast<std::size_t>(resolved.water)] : nullptr;
  if (water && parts->size() == 1) {
    WaterValue w = water_value(q, phase, t_k, p_pa);
    e = Estimate{};
    e.value = w.value;
    e.method = std::move(w.method);
    e.source = "IAPWS";
    e.covered = w.value ? 1.0 : 0.0;
    e.reason = std::move(w.reason);
    return;
  }
  if (!e.value) return;
  if (phase == Phase::Liquid) {
    if (water) liquid_with_water(data, *parts, *water, q, t_k, p_pa, p_atm, e, kept);
    return;
  }
  if (!(p_pa > 0.0) || q == Quantity::SurfaceTension) return;
  gas_at_pressure(data, *parts, q, t_k, p_pa, p_atm, e, kept);
}

Estimate at_pressure(const PropertyData& data, const PressureParts& resolved, Quantity q,
                     Phase phase, double t_k, double p_atm, Estimate base, PartValues* kept) {
  correct_at_pressure(data, resolved, q, phase, t_k, p_atm, base, kept);
  return base;
}

}  // namespace qnhost::prop

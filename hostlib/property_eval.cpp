// Correlation forms, unit conversion to the library's units and mixing.
#include "hostlib/property_eval.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace qnhost::prop {

namespace {

// One International Table calorie, as the units library counts it.
constexpr double kCalorieJ = 4.1868;

double dippr100(const Correlation& k, double t) {
  const auto& c = k.c;
  return c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4])));
}

double dippr101(const Correlation& k, double t) {
  const auto& c = k.c;
  return std::exp(c[0] + c[1] / t + c[2] * std::log(t) + c[3] * std::pow(t, c[4]));
}

double dippr102(const Correlation& k, double t) {
  const auto& c = k.c;
  return c[0] * std::pow(t, c[1]) / (1.0 + c[2] / t + c[3] / (t * t));
}

double dippr106(const Correlation& k, double t) {
  const auto& c = k.c;
  const double tr = t / k.eq_tc_k;
  return c[0] * std::pow(1.0 - tr, c[1] + tr * (c[2] + tr * (c[3] + tr * c[4])));
}

// x / sinh(x) and x / cosh(x), squared; x / sinh(x) tends to 1 at x = 0.
double sinh_term(double x) {
  if (x == 0.0) return 1.0;
  const double r = x / std::sinh(x);
  return r * r;
}
double cosh_term(double x) {
  const double r = x / std::cosh(x);
  return r * r;
}

double dippr107(const Correlation& k, double t) {
  const auto& c = k.c;
  return c[0] + c[1] * sinh_term(c[2] / t) + c[3] * cosh_term(c[4] / t);
}

double dippr114(const Correlation& k, double t) {
  const auto& c = k.c;
  const double tau = 1.0 - t / k.eq_tc_k;
  if (!(tau > 0.0)) return NAN;
  const double t2 = tau * tau, t3 = t2 * tau, t4 = t3 * tau, t5 = t4 * tau;
  return c[0] * c[0] / tau + c[1] - 2.0 * c[0] * c[2] * tau - c[0] * c[3] * t2 -
         c[2] * c[2] * t3 / 3.0 - c[2] * c[3] * t4 / 2.0 - c[3] * c[3] * t5 / 5.0;
}

double mulero(const Correlation& k, double t) {
  const auto& c = k.c;
  const double x = 1.0 - t / k.eq_tc_k;
  if (x <= 0.0) return 0.0;
  return c[0] * std::pow(x, c[1]) + c[2] * std::pow(x, c[3]) + c[4] * std::pow(x, c[5]);
}

double ppds9(const Correlation& k, double t) {
  const auto& c = k.c;
  if (!(t < c[2]) || !(t > c[3])) return NAN;
  const double x = (c[2] - t) / (t - c[3]);
  return c[4] * std::exp(c[0] * std::cbrt(x) + c[1] * std::pow(x, 4.0 / 3.0));
}

double raw(const Correlation& k, double t) {
  const auto& c = k.c;
  switch (k.equation) {
    case Equation::Chemsep1:
      return c[0];
    case Equation::Chemsep2:
      return c[0] + c[1] * t;
    case Equation::Chemsep3:
      return c[0] + t * (c[1] + t * c[2]);
    case Equation::Chemsep4:
      return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
    case Equation::Chemsep10:
      return std::exp(c[0] - c[1] / (c[2] + t));
    case Equation::Chemsep16:
      return c[0] + std::exp(c[1] / t + c[2] + t * (c[3] + t * c[4]));
    case Equation::Dippr100:
      return dippr100(k, t);
    case Equation::Dippr101:
      return dippr101(k, t);
    case Equation::Dippr102:
      return dippr102(k, t);
    case Equation::Dippr106:
      return dippr106(k, t);
    case Equation::Dippr107:
      return dippr107(k, t);
    case Equation::Dippr114:
      return dippr114(k, t);
    case Equation::Mulero:
      return mulero(k, t);
    case Equation::Ppds9:
      return ppds9(k, t);
  }
  return NAN;
}

// From a row's result units to the library's units.
double to_library_units(Quantity q, double value, double mw) {
  switch (q) {
    case Quantity::HeatCapacity:
      return value / mw / (1000.0 * kCalorieJ);  // J/kmol/K
    case Quantity::Viscosity:
      return value * 10.0;  // Pa*s
    case Quantity::Conductivity:
      return value / (100.0 * kCalorieJ);  // W/m/K
    case Quantity::SurfaceTension:
      return value * 1000.0;  // N/m
  }
  return NAN;
}

// Whether a component value can enter the mixing rule of q: the rules of
// viscosity and conductivity take logarithms or inverses.
bool usable(Quantity q, double v) {
  return q == Quantity::HeatCapacity || q == Quantity::SurfaceTension ? v >= 0.0 : v > 0.0;
}

const char* equation_name(Equation e) {
  switch (e) {
    case Equation::Dippr100:
      return "DIPPR 100";
    case Equation::Dippr101:
      return "DIPPR 101";
    case Equation::Dippr102:
      return "DIPPR 102";
    case Equation::Dippr106:
      return "DIPPR 106";
    case Equation::Dippr107:
      return "DIPPR 107";
    case Equation::Dippr114:
      return "DIPPR 114";
    case Equation::Mulero:
      return "Mulero-Cachadina";
    case Equation::Ppds9:
      return "PPDS 9";
    case Equation::Chemsep1:
      return "ChemSep 1";
    case Equation::Chemsep2:
      return "ChemSep 2";
    case Equation::Chemsep3:
      return "ChemSep 3";
    case Equation::Chemsep4:
      return "ChemSep 4";
    case Equation::Chemsep10:
      return "ChemSep 10";
    case Equation::Chemsep16:
      return "ChemSep 16";
  }
  return "";
}

const char* rule_name(Quantity q, Phase phase, bool aqueous) {
  const bool gas = phase == Phase::Gas;
  switch (q) {
    case Quantity::HeatCapacity:
      return "mass-fraction mean";
    case Quantity::Viscosity:
      return gas ? "Wilke" : "Grunberg-Nissan, no interaction";
    case Quantity::Conductivity:
      if (gas) return "Wassiljewa with Mason-Saxena coefficients";
      return aqueous ? "Jamieson, aqueous" : "Vredeveld (DIPPR 9H)";
    case Quantity::SurfaceTension:
      return aqueous ? "Tamura-Kurata-Odani, aqueous" : "mole-fraction mean";
  }
  return "";
}

// Whether a rule mixes by mass fractions (else by mole fractions).
bool by_mass(Quantity q, Phase phase) {
  return q == Quantity::HeatCapacity || (q == Quantity::Conductivity && phase == Phase::Liquid);
}

// "%.3g" of a number from 1 up to 1000, as printf writes it (the exact
// value rounded half to even to three digits, trailing zeros and point
// left out), without the general conversion: v scaled to three digits
// before the point is within 2^-43 of v times its power of ten, far nearer
// than the 1e-9 that must part it from the middle of two integers for its
// nearest integer to be the exact product's. False outside that range,
// that near a middle, or where the rounding reaches the next power of ten:
// the general conversion answers those.
bool three_digits(double v, char* out, std::size_t& size) {
  int decimals = 0;
  double scaled = v;
  if (v >= 100.0 && v < 1000.0) {
    decimals = 0;
  } else if (v >= 10.0 && v < 100.0) {
    decimals = 1;
    scaled = v * 10.0;
  } else if (v >= 1.0 && v < 10.0) {
    decimals = 2;
    scaled = v * 100.0;
  } else {
    return false;
  }
  const double below = std::floor(scaled);
  const double above = scaled - below;  // exact: below <= scaled < 2 below
  if (std::fabs(above - 0.5) < 1e-9) return false;
  const int n = static_cast<int>(below) + (above > 0.5 ? 1 : 0);
  if (n >= 1000) return false;
  int digits[3] = {n / 100, n / 10 % 10, n % 10};
  const int whole = 3 - decimals;  // digits before the point
  int last = 2;                    // the last digit written
  while (last >= whole && digits[last] == 0) --last;
  size = 0;
  for (int i = 0; i <= last; ++i) {
    if (i == whole) out[size++] = '.';
    out[size++] = static_cast<char>('0' + digits[i]);
  }
  return true;
}

// "%.3g %" of a share as a percent, appended to out.
void append_percent(std::string& out, double share) {
  char buffer[40];
  const double v = 100.0 * share;
  std::size_t size = 0;
  if (three_digits(v, buffer, size)) {
    out.append(buffer, size);
    out += " %";
    return;
  }
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer - 2, v, std::chars_format::general, 3);
  if (ec != std::errc()) {
    out += "? %";
    return;
  }
  out.append(buffer, end);
  out += " %";
}

void add_part(ResolvedMixture& r, const Component* c, double x) {
  for (std::size_t i = 0; i < r.parts.size(); ++i)
    if (r.parts[i] == c) {
      r.x[i] += x;
      return;
    }
  r.parts.push_back(c);
  r.x.push_back(x);
}

// The composition resolved into r (its vectors emptied first), or why it
// cannot be used. moles is working room.
std::optional<std::string> resolve(const PropertyData& data, const std::vector<Share>& shares,
                                   Basis basis, const ReportSynonyms* own, ResolvedMixture& r,
                                   std::vector<std::pair<const Component*, double>>& moles) {
  moles.clear();
  double known_moles = 0.0, total = 0.0, unknown = 0.0;
  r.parts.clear();
  r.x.clear();
  r.w.clear();
  r.unknown = 0.0;
  r.unknown_names.clear();
  for (const Share& s : shares) {
    if (!std::isfinite(s.fraction) || s.fraction < 0.0)
      return "the fraction of \"" + s.component + "\" is negative or not a number";
    if (s.fraction == 0.0) continue;
    total += s.fraction;
    const Component* c = data.names().component(data, s.component, own);
    const double mw = c ? data.molecular_weight(*c) : 0.0;
    if (!c || !(mw > 0.0)) {
      unknown += s.fraction;
      r.unknown_names.push_back(s.component);
      continue;
    }
    const double n = basis == Basis::Mole ? s.fraction : s.fraction / mw;
    moles.emplace_back(c, n);
    known_moles += n;
  }
  if (!(total > 0.0) || !std::isfinite(total)) return std::string("the fractions sum to nothing");
  r.unknown = unknown / total;
  if (moles.empty() || !(known_moles > 0.0) || !std::isfinite(known_moles))
    return std::string("no component the library knows");

  for (const auto& [c, n] : moles) {
    const double x = n / known_moles;
    if (!c->same_as.empty()) {
      add_part(r, data.find(c->same_as), x);
    } else if (c->is_mixture()) {
      for (const auto& [name, xi] : c->mole_fractions) add_part(r, data.find(name), x * xi);
    } else {
      add_part(r, c, x);
    }
  }
  double mass = 0.0;
  for (std::size_t i = 0; i < r.parts.size(); ++i) mass += r.x[i] * r.parts[i]->mw;
  for (std::size_t i = 0; i < r.parts.size(); ++i) r.w.push_back(r.x[i] * r.parts[i]->mw / mass);
  return std::nullopt;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Wilke's interaction coefficient of viscosities mu and molecular weights
// m; the same Phi gives the Mason-Saxena coefficients of Wassiljewa's
// conductivity rule (epsilon = 1):
//   Phi_ij = (1 + (mu_i / mu_j)^1/2 (m_j / m_i)^1/4)^2 / (8 (1 + m_i / m_j))^1/2.
// The terms of the molecular weights alone, (m_j / m_i)^1/4 and the
// denominator, are worked out once for the weights of a mixture, and the
// sums over j of x_j Phi_ij once for its fractions and viscosities: a gas's
// viscosity and its conductivity, one after the other, take the same.
// Every term is the same operation on the same inputs as in the formula
// above, so the sums are the formula's, bit for bit.
struct WilkeTerms {
  std::vector<double> m;      // the molecular weights the terms below are of
  std::vector<double> root;   // (m_j / m_i)^1/4, at i * n + j
  std::vector<double> scale;  // (8 (1 + m_i / m_j))^1/2, at i * n + j
  std::vector<double> x, mu;  // the fractions and viscosities the sums are of
  std::vector<double> denom;  // sum_j x_j Phi_ij, by i
  bool sums_kept = false;

  // The terms of a pair of weights, kept by their bits: the mixtures of a
  // report draw on the same components in ever other combinations.
  static void pair(double mi, double mj, double& root_out, double& scale_out) {
    struct Pair {
      std::uint64_t mi = 0, mj = 0;
      bool set = false;
      double root = 0.0, scale = 0.0;
    };
    static std::array<Pair, 256> kept;
    std::uint64_t bi, bj;
    std::memcpy(&bi, &mi, sizeof bi);
    std::memcpy(&bj, &mj, sizeof bj);
    const std::uint64_t h = (bi * 0x9e3779b97f4a7c15u) ^ (bj + (bj >> 29));
    Pair& p = kept[(h ^ (h >> 32)) % kept.size()];
    if (!p.set || p.mi != bi || p.mj != bj) {
      p.root = std::pow(mj / mi, 0.25);
      p.scale = std::sqrt(8.0 * (1.0 + mi / mj));
      p.mi = bi;
      p.mj = bj;
      p.set = true;
    }
    root_out = p.root;
    scale_out = p.scale;
  }

  void prepare(const std::vector<const Component*>& parts, const std::vector<double>& xs,
               const std::vector<double>& mus, std::vector<double>& weights) {
    const std::size_t n = xs.size();
    weights.clear();
    for (std::size_t i = 0; i < n; ++i) weights.push_back(parts[i]->mw);
    if (!same_bits(weights, m)) {
      m = weights;
      root.resize(n * n);
      scale.resize(n * n);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) pair(m[i], m[j], root[i * n + j], scale[i * n + j]);
      sums_kept = false;
    }
    if (sums_kept && same_bits(xs, x) && same_bits(mus, mu)) return;
    sums_kept = false;
    x = xs;
    mu = mus;
    denom.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      double d = 0.0;
      for (std::size_t j = 0; j < n; ++j) {
        const double a = 1.0 + std::sqrt(mu[i] / mu[j]) * root[i * n + j];
        d += x[j] * (a * a / scale[i * n + j]);
      }
      denom[i] = d;
    }
    sums_kept = true;
  }
};

// sum_i x_i v_i / sum_j x_j Phi_ij(mu): Wilke's viscosity with v = mu,
// Wassiljewa's conductivity with v = lambda.
double wilke(const std::vector<const Component*>& parts, const std::vector<double>& x,
             const std::vector<double>& v, const std::vector<double>& mu, WilkeTerms& terms,
             std::vector<double>& weights) {
  terms.prepare(parts, x, mu, weights);
  double sum = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) sum += x[i] * v[i] / terms.denom[i];
  return sum;
}

struct Mix {
  std::vector<const Component*> parts;
  std::vector<const Correlation*> rows;
  std::vector<double> x, w, v, mu;
  double t_k = 0.0;
  int water = -1;  // the index of water among the parts, -1: none
  // Kept from estimate to estimate (the mix's working room is).
  WilkeTerms wilke;
  std::vector<double> weights;
};

// The working vectors of one estimate, kept from call to call: once they
// have grown to a composition's size an estimate allocates nothing for them.
// An estimate begun while another is being made gets fresh ones.
struct Scratch {
  ResolvedMixture resolved;
  std::vector<std::pair<const Component*, double>> moles;
  Mix mix;
  std::vector<const std::string*> sources;
  std::string missing_names;
  bool busy = false;
};

class ScratchLease {
 public:
  ScratchLease() {
    static Scratch kept;
    if (kept.busy) {
      own_ = std::make_unique<Scratch>();
      s_ = own_.get();
    } else {
      s_ = &kept;
    }
    s_->busy = true;
  }
  ~ScratchLease() { s_->busy = false; }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  Scratch* operator->() const { return s_; }
  Scratch& operator*() const { return *s_; }

 private:
  std::unique_ptr<Scratch> own_;
  Scratch* s_ = nullptr;
};

// Water, known by its CAS number (Steam resolves to Water before mixing).
constexpr const char* kWaterCasNumber = "7732-18-5";
bool water_part(const Component& c) { return c.cas == kWaterCasNumber; }

// The number of carbon atoms in a molecular formula ("C2H6O": 2); "Cl" is
// chlorine, not carbon.
int carbon_atoms(const std::string& formula) {
  int carbons = 0;
  for (std::size_t i = 0; i < formula.size();) {
    if (!std::isupper(static_cast<unsigned char>(formula[i]))) return -1;
    std::size_t j = i + 1;
    while (j < formula.size() && std::islower(static_cast<unsigned char>(formula[j]))) ++j;
    const bool carbon = formula.compare(i, j - i, "C") == 0;
    int count = 0;
    while (j < formula.size() && std::isdigit(static_cast<unsigned char>(formula[j])))
      count = count * 10 + (formula[j++] - '0');
    if (carbon) carbons += count == 0 ? 1 : count;
    i = j;
  }
  return carbons;
}

// The saturated liquid's molar volume [cm3/mol] by the Rackett equation
// with Yamada and Gunn's Z_RA = 0.29056 - 0.08775 omega; empty at or above
// the critical temperature or without critical constants.
std::optional<double> rackett_volume(const Component& c, double t_k) {
  if (!(c.tc_k > 0.0) || !(c.pc_pa > 0.0) || !(t_k < c.tc_k)) return std::nullopt;
  constexpr double kR = 8.314462618;  // J/mol/K
  const double zra = 0.29056 - 0.08775 * c.acentric;
  const double v =
      kR * c.tc_k / c.pc_pa * std::pow(zra, 1.0 + std::pow(1.0 - t_k / c.tc_k, 2.0 / 7.0));
  if (!std::isfinite(v) || !(v > 0.0)) return std::nullopt;
  return v * 1e6;
}

// Vredeveld's (sum w / lambda^2)^-1/2 over the parts but skip.
double vredeveld(const Mix& m, int skip) {
  double sum = 0.0, total = 0.0;
  for (std::size_t i = 0; i < m.v.size(); ++i) {
    if (static_cast<int>(i) == skip) continue;
    sum += m.w[i] / (m.v[i] * m.v[i]);
    total += m.w[i];
  }
  return 1.0 / std::sqrt(sum / total);
}

// Jamieson et al.'s binary rule, alpha = 1: lambda = w1 l1 + w2 l2 -
// (l2 - l1)(1 - sqrt w2) w2, component 2 the better conductor. Water is one
// component, the rest (by Vredeveld among themselves) the other.
double jamieson(const Mix& m) {
  const std::size_t iw = static_cast<std::size_t>(m.water);
  const double ww = m.w[iw];
  if (!(ww < 1.0)) return m.v[iw];
  const double lo = vredeveld(m, m.water);
  double w1 = 1.0 - ww, l1 = lo, w2 = ww, l2 = m.v[iw];
  if (l2 < l1) std::swap(w1, w2), std::swap(l1, l2);
  return w1 * l1 + w2 * l2 - (l2 - l1) * (1.0 - std::sqrt(w2)) * w2;
}

// Tamura, Kurata and Odani's rule for an organic solute in water:
// sigma^1/4 = psi_w^s sigma_w^1/4 + psi_o^s sigma_o^1/4, the surface volume
// fractions psi^s from the bulk ones psi = x V / sum x V by
//   log10((psi_w^s)^q / psi_o^s) = log10(psi_w^q / psi_o)
//       + 0.441 (q / T) (sigma_o V_o^2/3 / q - sigma_w V_w^2/3),
// sigma in dyn/cm, V in cm3/mol, q the solute's number of carbon atoms.
// The solutes enter as one: mole-fraction means of their surface tension,
// molar volume and carbon atoms. Empty where the rule has no value (a
// solute without carbon or without a molar volume).
std::optional<double> tamura(const Mix& m) {
  const std::size_t iw = static_cast<std::size_t>(m.water);
  const double xw = m.x[iw];
  if (!(xw < 1.0)) return m.v[iw];
  const auto vw = rackett_volume(*m.parts[iw], m.t_k);
  if (!vw) return std::nullopt;
  double xo = 0.0, so = 0.0, vo = 0.0, q = 0.0;
  for (std::size_t i = 0; i < m.v.size(); ++i) {
    if (i == iw) continue;
    const auto v = rackett_volume(*m.parts[i], m.t_k);
    const int carbons = carbon_atoms(m.parts[i]->formula);
    if (!v || carbons < 1) return std::nullopt;
    xo += m.x[i];
    so += m.x[i] * m.v[i];
    vo += m.x[i] * *v;
    q += m.x[i] * carbons;
  }
  so /= xo, vo /= xo, q /= xo;
  const double sw = m.v[iw];
  const double psi_w = xw * *vw / (xw * *vw + xo * vo);
  const double psi_o = 1.0 - psi_w;
  const double c =
      std::log10(std::pow(psi_w, q) / psi_o) +
      0.441 * (q / m.t_k) * (so * std::pow(vo, 2.0 / 3.0) / q - sw * std::pow(*vw, 2.0 / 3.0));
  // (psi_w^s)^q / (1 - psi_w^s) = 10^C: the left side rises from 0 to
  // infinity on (0, 1), so bisection finds the one root.
  const double target = std::pow(10.0, c);
  double lo = 0.0, hi = 1.0;
  for (int k = 0; k < 200 && hi - lo > 1e-15; ++k) {
    const double mid = 0.5 * (lo + hi);
    (std::pow(mid, q) / (1.0 - mid) < target ? lo : hi) = mid;
  }
  const double ps_w = 0.5 * (lo + hi);
  const double root = ps_w * std::pow(sw, 0.25) + (1.0 - ps_w) * std::pow(so, 0.25);
  return root * root * root * root;
}

double mix(Mix& m, Quantity q, Phase phase, bool aqueous) {
  double sum = 0.0;
  if (aqueous && phase == Phase::Liquid) {
    if (q == Quantity::Conductivity) return jamieson(m);
    if (q == Quantity::SurfaceTension) return tamura(m).value_or(NAN);
  }
  switch (q) {
    case Quantity::HeatCapacity:
      for (std::size_t i = 0; i < m.v.size(); ++i) sum += m.w[i] * m.v[i];
      return sum;
    case Quantity::Viscosity:
      if (phase == Phase::Gas) return wilke(m.parts, m.x, m.v, m.v, m.wilke, m.weights);
      for (std::size_t i = 0; i < m.v.size(); ++i) sum += m.x[i] * std::log(m.v[i]);
      return std::exp(sum);
    case Quantity::Conductivity:
      if (phase == Phase::Gas) return wilke(m.parts, m.x, m.v, m.mu, m.wilke, m.weights);
      for (std::size_t i = 0; i < m.v.size(); ++i) sum += m.w[i] / (m.v[i] * m.v[i]);
      return 1.0 / std::sqrt(sum);
    case Quantity::SurfaceTension:
      for (std::size_t i = 0; i < m.v.size(); ++i) sum += m.x[i] * m.v[i];
      return sum;
  }
  return NAN;
}

// One row's value in the library's units, or why there is none.
PartValue row_value(const Component& c, const Correlation& k, Quantity q, double t_k) {
  PartValue out;
  out.row = &k;
  if (!k.present) {
    out.reason = "no correlation for this property and phase";
    return out;
  }
  if (!std::isfinite(t_k) || t_k < k.tmin_k || t_k > k.tmax_k) {
    out.reason = "temperature outside the correlation's range";
    return out;
  }
  const auto y = evaluate(k, t_k);
  if (!y) {
    out.reason = "correlation undefined at this temperature";
    return out;
  }
  const double v = to_library_units(q, *y, c.mw);
  if (!std::isfinite(v) || !usable(q, v)) {
    out.reason = "correlation gives no usable value at this temperature";
    return out;
  }
  out.value = v;
  return out;
}

// The chosen row's value; where it has none, the other database's row.
PartValue part_value(const Component& c, Quantity q, Phase phase, double t_k) {
  const auto row = row_for(q, phase);
  if (!row) {
    PartValue out;
    out.reason = "no surface tension of a gas";
    return out;
  }
  PartValue chosen = row_value(c, c.correlation(*row), q, t_k);
  if (chosen.value || !c.fallback(*row).present) return chosen;
  PartValue other = row_value(c, c.fallback(*row), q, t_k);
  return other.value ? other : chosen;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same, kept in kept when given: a value asked again at the same
// temperature (bit for bit) is the one worked out first.
PartValue part_value(const Component& c, Quantity q, Phase phase, double t_k, PartValues* kept) {
  if (!kept) return part_value(c, q, phase, t_k);
  // The place: the component, quantity, phase and temperature mixed, so
  // that a mixture's components and a temperature streams share keep
  // places of their own.
  std::uint64_t t_bits;
  std::memcpy(&t_bits, &t_k, sizeof t_bits);
  const std::uint64_t key = reinterpret_cast<std::uintptr_t>(&c) / sizeof(Component) * 8 +
                            static_cast<std::uint64_t>(q) * 2 + static_cast<std::uint64_t>(phase);
  const std::size_t place = static_cast<std::size_t>(
      ((key ^ (t_bits * 0xff51afd7ed558ccdu)) * 0x9e3779b97f4a7c15u) >> 56);
  PartValues::Entry& e = kept->entries[place];
  if (e.c == &c && e.q == q && e.phase == phase && same_bits(e.t_k, t_k)) return e.value;
  e.value = part_value(c, q, phase, t_k);
  e.c = &c;
  e.q = q;
  e.phase = phase;
  e.t_k = t_k;
  return e.value;
}

// The databases whose rows answered, in the order they first did.
void add_source(std::vector<const std::string*>& sources, const Correlation* row) {
  if (!row || row->database.empty()) return;
  for (const std::string* s : sources)
    if (*s == row->database) return;
  sources.push_back(&row->database);
}

std::string joined(const std::vector<const std::string*>& sources) {
  std::string out;
  for (const std::string* s : sources) {
    if (!out.empty()) out += " and ";
    out += *s;
  }
  return out;
}

}  // namespace

std::string percent_text(double share) {
  std::string out;
  append_percent(out, share);
  return out;
}

std::optional<double> evaluate(const Correlation& c, double t_k) {
  if (!c.present || !std::isfinite(t_k) || !(t_k > 0.0) || t_k < c.tmin_k || t_k > c.tmax_k)
    return std::nullopt;
  const double y = raw(c, t_k);
  if (!std::isfinite(y)) return std::nullopt;
  return y;
}

std::optional<Property> row_for(Quantity q, Phase phase) {
  const bool liquid = phase == Phase::Liquid;
  switch (q) {
    case Quantity::HeatCapacity:
      return liquid ? Property::LiquidCp : Property::IdealGasCp;
    case Quantity::Viscosity:
      return liquid ? Property::LiquidViscosity : Property::GasViscosity;
    case Quantity::Conductivity:
      return liquid ? Property::LiquidConductivity : Property::GasConductivity;
    case Quantity::SurfaceTension:
      if (liquid) return Property::SurfaceTension;
      return std::nullopt;
  }
  return std::nullopt;
}

Estimate component_estimate(const PropertyData& data, const Component& c, Quantity q, Phase phase,
                            double t_k, double p_atm, PartValues* kept) {
  if (!c.same_as.empty() || c.is_mixture())
    return mixture_estimate(data, {{c.name, 1.0}}, Basis::Mole, q, phase, t_k, p_atm);
  Estimate e;
  const PartValue v = part_value(c, q, phase, t_k, kept);
  if (!v.value) {
    e.reason = v.reason;
    return e;
  }
  e.value = v.value;
  e.source = v.row->database;
  e.method = equation_name(v.row->equation);
  e.row = v.row;
  e.covered = 1.0;
  return e;
}

std::optional<double> component_value(const PropertyData& data, const Component& c, Quantity q,
                                      Phase phase, double t_k, double p_atm, PartValues* kept) {
  // A real component's value alone needs none of the estimate's texts.
  if (c.same_as.empty() && !c.is_mixture()) return part_value(c, q, phase, t_k, kept).value;
  return component_estimate(data, c, q, phase, t_k, p_atm, kept).value;
}

namespace {

// The estimate of a resolved composition, in the scratch's working vectors.
Estimate estimate_resolved(const ResolvedMixture& r, Basis basis, Quantity q, Phase phase,
                           double t_k, Scratch& scratch, PartValues* kept = nullptr) {
  Estimate e;
  if (!row_for(q, phase)) {
    e.reason = "no surface tension of a gas";
    return e;
  }
  if (r.refused) {
    e.reason = *r.refused;
    return e;
  }
  const bool mass_rule = by_mass(q, phase);
  if (r.unknown > 0.0 && mass_rule != (basis == Basis::Mass)) {
    e.reason = "\"" + r.unknown_names.front() + "\" is no component of the library, and its " +
               (mass_rule ? "mass" : "mole") + " fraction cannot be known";
    return e;
  }

  Mix& m = scratch.mix;
  m.parts.clear();
  m.rows.clear();
  m.x.clear();
  m.w.clear();
  m.v.clear();
  m.mu.clear();
  m.t_k = 0.0;
  m.water = -1;
  std::vector<const std::string*>& sources = scratch.sources;
  sources.clear();
  double missing = 0.0;  // share of the known components without a value
  std::string& missing_names = scratch.missing_names;
  missing_names.clear();
  const bool mason_saxena = q == Quantity::Conductivity && phase == Phase::Gas;
  for (std::size_t i = 0; i < r.parts.size(); ++i) {
    const PartValue v = part_value(*r.parts[i], q, phase, t_k, kept);
    PartValue mu;
    if (mason_saxena) mu = part_value(*r.parts[i], Quantity::Viscosity, Phase::Gas, t_k, kept);
    if (!v.value || (mason_saxena && !mu.value)) {
      missing += mass_rule ? r.w[i] : r.x[i];
      if (!missing_names.empty()) missing_names += ", ";
      missing_names += r.parts[i]->name;
      continue;
    }
    add_source(sources, v.row);
    if (mason_saxena) add_source(sources, mu.row);
    m.parts.push_back(r.parts[i]);
    m.rows.push_back(v.row);
    m.x.push_back(r.x[i]);
    m.w.push_back(r.w[i]);
    m.v.push_back(*v.value);
    m.mu.push_back(mason_saxena ? *mu.value : 0.0);
  }
  const double uncovered = r.unknown + (1.0 - r.unknown) * missing;
  if (m.parts.empty() || uncovered > kMaxUncovered * (1.0 + 1e-12)) {
    static const std::string max_uncovered = percent_text(kMaxUncovered);
    // "<share> of the mixture has no estimate ...: <names without one>, "<name>" (unknown)"
    std::string& reason = e.reason;
    reason.reserve(128 + missing_names.size() + 16 * r.unknown_names.size());
    append_percent(reason, uncovered);
    reason += " of the mixture has no estimate at this phase and temperature, more than the ";
    reason += max_uncovered;
    reason += " that may be left out: ";
    reason += missing_names;
    bool first = missing_names.empty();
    for (const std::string& n : r.unknown_names) {
      reason += first ? "\"" : ", \"";
      reason += n;
      reason += "\" (unknown)";
      first = false;
    }
    return e;
  }
  double sx = 0.0, sw = 0.0;
  for (std::size_t i = 0; i < m.parts.size(); ++i) sx += m.x[i], sw += m.w[i];
  for (std::size_t i = 0; i < m.parts.size(); ++i) m.x[i] /= sx, m.w[i] /= sw;
  m.t_k = t_k;
  for (std::size_t i = 0; i < m.parts.size(); ++i)
    if (water_part(*m.parts[i])) m.water = static_cast<int>(i);
  bool aqueous = phase == Phase::Liquid &&
                 (q == Quantity::Conductivity || q == Quantity::SurfaceTension) && m.water >= 0 &&
                 m.w[static_cast<std::size_t>(m.water)] >= kMostlyWater;
  double value = mix(m, q, phase, aqueous);
  if (aqueous && !std::isfinite(value)) {
    // The aqueous surface tension rule has no value here (a solute without
    // carbon atoms or molar volume): the linear mean answers, and says so.
    aqueous = false;
    value = mix(m, q, phase, false);
  }
  if (!std::isfinite(value) || !usable(q, value)) {
    e.reason = "the mixing rule gives no usable value";
    return e;
  }
  e.value = value;
  e.source = joined(sources);
  if (m.parts.size() == 1 && r.parts.size() == 1) {
    e.row = m.rows.front();
    e.method = equation_name(e.row->equation);
  } else {
    e.method = rule_name(q, phase, aqueous);
  }
  e.covered = 1.0 - uncovered;
  return e;
}

}  // namespace

void resolve_mixture(const PropertyData& data, const std::vector<Share>& shares, Basis basis,
                     const ReportSynonyms* own, ResolvedMixture& out) {
  const ScratchLease scratch;
  out.refused = resolve(data, shares, basis, own, out, scratch->moles);
}

Estimate mixture_estimate(const PropertyData& /*data*/, const ResolvedMixture& resolved,
                          Basis basis, Quantity q, Phase phase, double t_k, PartValues* kept) {
  const ScratchLease scratch;
  return estimate_resolved(resolved, basis, q, phase, t_k, *scratch, kept);
}

Estimate mixture_estimate(const PropertyData& data, const std::vector<Share>& shares, Basis basis,
                          Quantity q, Phase phase, double t_k, double /*p_atm*/,
                          const ReportSynonyms* own) {
  if (!row_for(q, phase)) {
    Estimate e;
    e.reason = "no surface tension of a gas";
    return e;
  }
  const ScratchLease scratch;
  scratch->resolved.refused = resolve(data, shares, basis, own, scratch->resolved, scratch->moles);
  return estimate_resolved(scratch->resolved, basis, q, phase, t_k, *scratch);
}

std::optional<double> mixture_value(const PropertyData& data, const std::vector<Share>& shares,
                                    Basis basis, Quantity q, Phase phase, double t_k,
                                    double p_atm) {
  return mixture_estimate(data, shares, basis, q, phase, t_k, p_atm).value;
}

}  // namespace qnhost::prop

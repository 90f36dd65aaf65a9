// Coefficients are those of the IAPWS releases named in iapws.h, in their
// tables' order; each region's Gibbs equation gives the dimensionless Gibbs
// energy gamma(pi, tau) and its derivatives, from which the properties
// follow by the release's relations.
#include "hostlib/iapws.h"

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

namespace qnhost::iapws {
namespace {

constexpr double kR = 461.526;  // specific gas constant of IF97, J/kg/K
constexpr double kT13 = 623.15;
constexpr double kT25 = 1073.15;
constexpr double kTmax = 2273.15;
constexpr double kTmin = 273.15;

struct Term {
  int i;
  int j;
  double n;
};

// Derivatives of the dimensionless Gibbs energy.
struct Gibbs {
  double g = 0, gp = 0, gpp = 0, gt = 0, gtt = 0, gpt = 0;
};

// Region 1, Table 2.
constexpr std::array<Term, 34> kRegion1{{
    {0, -2, 0.14632971213167},        {0, -1, -0.84548187169114},
    {0, 0, -0.37563603672040e1},      {0, 1, 0.33855169168385e1},
    {0, 2, -0.95791963387872},        {0, 3, 0.15772038513228},
    {0, 4, -0.16616417199501e-1},     {0, 5, 0.81214629983568e-3},
    {1, -9, 0.28319080123804e-3},     {1, -7, -0.60706301565874e-3},
    {1, -1, -0.18990068218419e-1},    {1, 0, -0.32529748770505e-1},
    {1, 1, -0.21841717175414e-1},     {1, 3, -0.52838357969930e-4},
    {2, -3, -0.47184321073267e-3},    {2, 0, -0.30001780793026e-3},
    {2, 1, 0.47661393906987e-4},      {2, 3, -0.44141845330846e-5},
    {2, 17, -0.72694996297594e-15},   {3, -4, -0.31679644845054e-4},
    {3, 0, -0.28270797985312e-5},     {3, 6, -0.85205128120103e-9},
    {4, -5, -0.22425281908000e-5},    {4, -2, -0.65171222895601e-6},
    {4, 10, -0.14341729937924e-12},   {5, -8, -0.40516996860117e-6},
    {8, -11, -0.12734301741641e-8},   {8, -6, -0.17424871230634e-9},
    {21, -29, -0.68762131295531e-18}, {23, -31, 0.14478307828521e-19},
    {29, -38, 0.26335781662795e-22},  {30, -39, -0.11947622640071e-22},
    {31, -40, 0.18228094581404e-23},  {32, -41, -0.93537087292458e-25},
}};

// Region 2, ideal-gas part (Table 10) and residual part (Table 11).
constexpr std::array<Term, 9> kRegion2Ideal{{
    {0, 0, -0.96927686500217e1},
    {0, 1, 0.10086655968018e2},
    {0, -5, -0.56087911283020e-2},
    {0, -4, 0.71452738081455e-1},
    {0, -3, -0.40710498223928},
    {0, -2, 0.14240819171444e1},
    {0, -1, -0.43839511319450e1},
    {0, 2, -0.28408632460772},
    {0, 3, 0.21268463753307e-1},
}};
constexpr std::array<Term, 43> kRegion2Residual{{
    {1, 0, -1.7731742473213e-03},   {1, 1, -1.7834862292358e-02},   {1, 2, -4.5996013696365e-02},
    {1, 3, -5.7581259083432e-02},   {1, 6, -5.0325278727930e-02},   {2, 1, -3.3032641670203e-05},
    {2, 2, -1.8948987516315e-04},   {2, 4, -3.9392777243355e-03},   {2, 7, -4.3797295650573e-02},
    {2, 36, -2.6674547914087e-05},  {3, 0, 2.0481737692309e-08},    {3, 1, 4.3870667284435e-07},
    {3, 3, -3.2277677238570e-05},   {3, 6, -1.5033924542148e-03},   {3, 35, -4.0668253562649e-02},
    {4, 1, -7.8847309559367e-10},   {4, 2, 1.2790717852285e-08},    {4, 3, 4.8225372718507e-07},
    {5, 7, 2.2922076337661e-06},    {6, 3, -1.6714766451061e-11},   {6, 16, -2.1171472321355e-03},
    {6, 35, -2.3895741934104e+01},  {7, 0, -5.9059564324270e-18},   {7, 11, -1.2621808899101e-06},
    {7, 25, -3.8946842435739e-02},  {8, 8, 1.1256211360459e-11},    {8, 36, -8.2311340897998e+00},
    {9, 13, 1.9809712802088e-08},   {10, 4, 1.0406965210174e-19},   {10, 10, -1.0234747095929e-13},
    {10, 14, -1.0018179379511e-09}, {16, 29, -8.0882908646985e-11}, {16, 50, 1.0693031879409e-01},
    {18, 57, -3.3662250574171e-01}, {20, 20, 8.9185845355421e-25},  {20, 35, 3.0629316876232e-13},
    {20, 48, -4.2002467698208e-06}, {21, 21, -5.9056029685639e-26}, {22, 53, 3.7826947613457e-06},
    {23, 39, -1.2768608934681e-15}, {24, 26, 7.3087610595061e-29},  {24, 40, 5.5414715350778e-17},
    {24, 58, -9.4369707241210e-07},
}};

// Supplementary metastable-vapour equation: the ideal-gas part of region 2
// with its first two coefficients replaced (Table 10 note), and its own
// residual part (Table 16).
constexpr double kMetaN01 = -0.96937268393049e1;
constexpr double kMetaN02 = 0.10087275970006e2;
constexpr std::array<Term, 13> kMetaResidual{{
    {1, 0, -0.73362260186506e-2},
    {1, 2, -0.88223831943146e-1},
    {1, 5, -0.72334555213245e-1},
    {1, 11, -0.40813178534455e-2},
    {2, 1, 0.20097803380207e-2},
    {2, 7, -0.53045921898642e-1},
    {2, 16, -0.76190409086970e-2},
    {3, 4, -0.63498037657313e-2},
    {3, 16, -0.86043093028588e-1},
    {4, 7, 0.75321581522770e-2},
    {4, 10, -0.79238375446139e-2},
    {5, 9, -0.22888160778447e-3},
    {5, 10, -0.26456501482810e-2},
}};

// Region 5, ideal-gas part (Table 37) and residual part (Table 38).
constexpr std::array<Term, 6> kRegion5Ideal{{
    {0, 0, -0.13179983674201e2},
    {0, 1, 0.68540841634434e1},
    {0, -3, -0.24805148933466e-1},
    {0, -2, 0.36901534980333},
    {0, -1, -0.31161318213925e1},
    {0, 2, -0.32961626538917},
}};
constexpr std::array<Term, 6> kRegion5Residual{{
    {1, 1, 0.15736404855259e-2},
    {1, 2, 0.90153761673944e-3},
    {1, 3, -0.50270077677648e-2},
    {2, 3, 0.22440037409485e-5},
    {2, 9, -0.41163275453471e-5},
    {3, 7, 0.37919454822955e-7},
}};

// Region 4, Table 34.
constexpr std::array<double, 10> kSat{
    0.11670521452767e4,  -0.72421316703206e6, -0.17073846940092e2, 0.12020824702470e5,
    -0.32325550322333e7, 0.14915108613530e2,  -0.48232657361591e4, 0.40511340542057e6,
    -0.23855557567849,   0.65017534844798e3,
};

// Boundary between regions 2 and 3, Table 1 (p in MPa).
double b23_pressure_mpa(double t_k) {
  return 0.34805185628969e3 - 0.11671859879975e1 * t_k + 0.10192970039326e-2 * t_k * t_k;
}

// x^k for a small integer k, negative ones included.
double ipow(double x, int k) {
  if (k < 0) return 1.0 / ipow(x, -k);
  double r = 1.0;
  double b = x;
  while (k != 0) {
    if ((k & 1) != 0) r *= b;
    b *= b;
    k >>= 1;
  }
  return r;
}

// x^k by ipow for the exponents a series asks, each worked out once: the
// terms of a series share their exponents many times over.
class Powers {
 public:
  explicit Powers(double x) : x_(x) {}
  double operator()(int k) {
    const auto at = static_cast<std::size_t>(k - kLowest);
    if (k < kLowest || at >= kCount) return ipow(x_, k);
    if (!known_[at]) {
      value_[at] = ipow(x_, k);
      known_[at] = true;
    }
    return value_[at];
  }

 private:
  // The tables' exponents, less two for the second derivatives.
  static constexpr int kLowest = -45;
  static constexpr std::size_t kCount = 110;
  double x_;
  std::array<double, kCount> value_;
  std::array<bool, kCount> known_{};
};

// Sum of n a^I b^J and its derivatives by a and b (a, b the equation's own
// shifted variables).
template <std::size_t N>
Gibbs series(const std::array<Term, N>& terms, double a_value, double b_value) {
  Gibbs d;
  Powers a(a_value), b(b_value);
  for (const Term& t : terms) {
    const double ai = a(t.i);
    const double bj = b(t.j);
    const double ai1 = t.i == 0 ? 0.0 : a(t.i - 1);
    const double ai2 = t.i < 2 ? 0.0 : a(t.i - 2);
    const double bj1 = t.j == 0 ? 0.0 : b(t.j - 1);
    const double bj2 = t.j == 0 || t.j == 1 ? 0.0 : b(t.j - 2);
    d.g += t.n * ai * bj;
    d.gp += t.n * t.i * ai1 * bj;
    d.gpp += t.n * t.i * (t.i - 1) * ai2 * bj;
    d.gt += t.n * t.j * ai * bj1;
    d.gtt += t.n * t.j * (t.j - 1) * ai * bj2;
    d.gpt += t.n * t.i * t.j * ai1 * bj1;
  }
  return d;
}

// Properties of a gas-like region (2, metastable 2, 5) from the tau
// derivatives of the ideal part and the residual series.
State gas_state(double t_k, double p_pa, double pi, double tau, double g0t, double g0tt,
                const Gibbs& r) {
  State s;
  const double rt = kR * t_k;
  const double one = 1.0 + pi * r.gp;
  s.rho = p_pa / (rt * one);
  s.h = tau * (g0t + r.gt) * rt;
  s.cp = -kR * tau * tau * (g0tt + r.gtt);
  const double c = one - tau * pi * r.gpt;
  s.cv = s.cp - kR * c * c / (1.0 - pi * pi * r.gpp);
  const double kappa_t = (1.0 - pi * pi * r.gpp) / one / p_pa;
  s.drho_dp = s.rho * kappa_t;
  return s;
}

// Ideal-gas part sum n tau^J: its first and second tau derivatives.
template <std::size_t N>
void ideal_tau(const std::array<Term, N>& terms, double tau, double& gt, double& gtt) {
  gt = 0.0;
  gtt = 0.0;
  for (const Term& t : terms) {
    gt += t.n * t.j * ipow(tau, t.j - 1);
    gtt += t.n * t.j * (t.j - 1) * ipow(tau, t.j - 2);
  }
}

// "%.5g K", as a stream of precision 5 writes it, without the stream.
std::string kelvin(double t) {
  char buffer[32];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, t, std::chars_format::general, 5);
  std::string out(buffer, ec == std::errc() ? end : buffer);
  out += " K";
  return out;
}

Result refuse(std::string why) { return Result{std::nullopt, std::move(why)}; }

}  // namespace

std::optional<double> saturation_pressure(double t_k) {
  if (!(t_k >= kTmin && t_k <= kTcK)) return std::nullopt;
  const auto& n = kSat;
  const double th = t_k + n[8] / (t_k - n[9]);
  const double a = th * th + n[0] * th + n[1];
  const double b = n[2] * th * th + n[3] * th + n[4];
  const double c = n[5] * th * th + n[6] * th + n[7];
  const double x = 2.0 * c / (-b + std::sqrt(b * b - 4.0 * a * c));
  return x * x * x * x * 1e6;
}

std::optional<double> saturation_temperature(double p_pa) {
  const double p = p_pa / 1e6;
  if (!(p >= 611.212677e-6 && p <= kPcPa / 1e6)) return std::nullopt;
  const auto& n = kSat;
  const double beta = std::pow(p, 0.25);
  const double e = beta * beta + n[2] * beta + n[5];
  const double f = n[0] * beta * beta + n[3] * beta + n[6];
  const double g = n[1] * beta * beta + n[4] * beta + n[7];
  const double d = 2.0 * g / (-f - std::sqrt(f * f - 4.0 * e * g));
  return (n[9] + d - std::sqrt((n[9] + d) * (n[9] + d) - 4.0 * (n[8] + n[9] * d))) / 2.0;
}

State region1(double t_k, double p_pa) {
  const double pi = p_pa / 16.53e6;
  const double tau = 1386.0 / t_k;
  // The series is in (7.1 - pi): derivatives by pi change sign once.
  Gibbs d = series(kRegion1, 7.1 - pi, tau - 1.222);
  d.gp = -d.gp;
  d.gpt = -d.gpt;
  State s;
  s.region = 1;
  const double rt = kR * t_k;
  s.rho = p_pa / (rt * pi * d.gp);
  s.h = tau * d.gt * rt;
  s.cp = -kR * tau * tau * d.gtt;
  const double c = d.gp - tau * d.gpt;
  s.cv = kR * (-tau * tau * d.gtt + c * c / d.gpp);
  const double kappa_t = -pi * d.gpp / d.gp / p_pa;
  s.drho_dp = s.rho * kappa_t;
  return s;
}

State region2(double t_k, double p_pa) {
  const double pi = p_pa / 1e6;
  const double tau = 540.0 / t_k;
  double g0t = 0, g0tt = 0;
  ideal_tau(kRegion2Ideal, tau, g0t, g0tt);
  State s = gas_state(t_k, p_pa, pi, tau, g0t, g0tt, series(kRegion2Residual, pi, tau - 0.5));
  s.region = 2;
  return s;
}

State region2_metastable(double t_k, double p_pa) {
  const double pi = p_pa / 1e6;
  const double tau = 540.0 / t_k;
  std::array<Term, 9> ideal = kRegion2Ideal;
  ideal[0].n = kMetaN01;
  ideal[1].n = kMetaN02;
  double g0t = 0, g0tt = 0;
  ideal_tau(ideal, tau, g0t, g0tt);
  State s = gas_state(t_k, p_pa, pi, tau, g0t, g0tt, series(kMetaResidual, pi, tau - 0.5));
  s.region = 2;
  s.metastable = true;
  return s;
}

State region5(double t_k, double p_pa) {
  const double pi = p_pa / 1e6;
  const double tau = 1000.0 / t_k;
  double g0t = 0, g0tt = 0;
  ideal_tau(kRegion5Ideal, tau, g0t, g0tt);
  State s = gas_state(t_k, p_pa, pi, tau, g0t, g0tt, series(kRegion5Residual, pi, tau));
  s.region = 5;
  return s;
}

Result state(double t_k, double p_pa) {
  if (!std::isfinite(t_k) || !std::isfinite(p_pa) || t_k < kTmin || t_k > kTmax)
    return refuse("temperature outside 273.15..2273.15 K");
  if (!(p_pa > 0.0) || p_pa > 100e6) return refuse("pressure outside 0..100 MPa");
  if (t_k <= kT13) {
    if (p_pa >= *saturation_pressure(t_k)) return {region1(t_k, p_pa), {}};
    return {region2(t_k, p_pa), {}};
  }
  if (t_k <= kT25) {
    if (t_k <= 863.15 && p_pa > b23_pressure_mpa(t_k) * 1e6)
      return refuse("near-critical state (region 3), not covered");
    return {region2(t_k, p_pa), {}};
  }
  if (p_pa > 50e6) return refuse("pressure above 50 MPa above 1073.15 K");
  return {region5(t_k, p_pa), {}};
}

Result state(double t_k, double p_pa, Phase asked) {
  Result stable = state(t_k, p_pa);
  if (!stable.state) return stable;
  const int region = stable.state->region;
  if (asked == Phase::Liquid) {
    if (region == 1) return stable;
    if (t_k <= kT13 && t_k - *saturation_temperature(p_pa) <= kSaturationMarginK) {
      State s = region1(t_k, *saturation_pressure(t_k));
      s.saturated = true;
      return {s, {}};
    }
    if (t_k <= kT13) {
      return refuse("liquid asked above its saturation temperature (" +
                    kelvin(*saturation_temperature(p_pa)) +
                    " at this pressure): no metastable liquid is defined");
    }
    return refuse("liquid asked above 623.15 K, outside the liquid region");
  }
  if (region != 1) return stable;
  // Subcooled: the stable state is liquid; at saturation either phase.
  const double psat = *saturation_pressure(t_k);
  if (p_pa == psat) return {region2(t_k, p_pa), {}};
  if (p_pa > 10e6)
    return refuse("gas asked below its saturation temperature above 10 MPa: no metastable vapour");
  const State meta = region2_metastable(t_k, p_pa);
  const double ts = *saturation_temperature(p_pa);
  const double hl = region1(ts, p_pa).h;
  const double hv = region2(ts, p_pa).h;
  const double moisture = (hv - meta.h) / (hv - hl);
  if (moisture > 0.05) {
    return refuse("gas asked below its saturation temperature (" + kelvin(ts) +
                  " at this pressure), beyond the 5 % equilibrium-moisture line");
  }
  return {meta, {}};
}

std::optional<double> viscosity(double rho, double t_k) {
  if (!(rho > 0.0) || !(t_k >= kTmin && t_k <= 1173.15)) return std::nullopt;
  static constexpr std::array<double, 4> h0{1.67752, 2.20462, 0.6366564, -0.241605};
  static constexpr std::array<Term, 21> h1{{
      {0, 0, 5.20094e-1},  {1, 0, 8.50895e-2},  {2, 0, -1.08374},    {3, 0, -2.89555e-1},
      {0, 1, 2.22531e-1},  {1, 1, 9.99115e-1},  {2, 1, 1.88797},     {3, 1, 1.26613},
      {5, 1, 1.20573e-1},  {0, 2, -2.81378e-1}, {1, 2, -9.06851e-1}, {2, 2, -7.72479e-1},
      {3, 2, -4.89837e-1}, {4, 2, -2.57040e-1}, {0, 3, 1.61913e-1},  {1, 3, 2.57399e-1},
      {0, 4, -3.25372e-2}, {3, 4, 6.98452e-2},  {4, 5, 8.72102e-3},  {3, 6, -4.35673e-3},
      {5, 6, -5.93264e-4},
  }};
  const double tr = t_k / kTcK;
  const double d = rho / kRhoC;
  double den = 0.0;
  for (std::size_t i = 0; i < h0.size(); ++i) den += h0[i] / ipow(tr, static_cast<int>(i));
  const double mu0 = 100.0 * std::sqrt(tr) / den;
  double sum = 0.0;
  for (const Term& t : h1) sum += t.n * ipow(1.0 / tr - 1.0, t.i) * ipow(d - 1.0, t.j);
  const double mu1 = std::exp(d * sum);
  return mu0 * mu1 * 1e-6;
}

std::optional<double> conductivity(const State& s, double t_k) {
  if (!(s.rho > 0.0) || !(t_k >= kTmin && t_k <= 1173.15)) return std::nullopt;
  static constexpr std::array<double, 5> l0{2.443221e-3, 1.323095e-2, 6.770357e-3, -3.454586e-3,
                                            4.096266e-4};
  static constexpr std::array<std::array<double, 6>, 5> l1{{
      {1.60397357, -0.646013523, 0.111443906, 0.102997357, -0.0504123634, 0.00609859258},
      {2.33771842, -2.78843778, 1.53616167, -0.463045512, 0.0832827019, -0.00719201245},
      {2.19650529, -4.54580785, 3.55777244, -1.40944978, 0.275418278, -0.0205938816},
      {-1.21051378, 1.60812989, -0.621178141, 0.0716373224, 0.0, 0.0},
      {-2.7203370, 4.57586331, -3.18369245, 1.1168348, -0.19268305, 0.012913842},
  }};
  // Reference-state term (d rho / d p)_T at 1.5 Tc for industrial use, by
  // density range (Table 6 of the 2011 release).
  static constexpr std::array<std::array<double, 6>, 5> a{{
      {6.53786807199516, -5.61149954923348, 3.39624167361325, -2.27492629730878, 10.2631854662709,
       1.97815050331519},
      {6.52717759281799, -6.30816983387575, 8.08379285492595, -9.82240510197603, 12.1358413791395,
       -5.54349664571295},
      {5.35500529896124, -3.96415689925446, 8.91990208918795, -12.0338729505790, 9.19494865194302,
       -2.16866274479712},
      {1.55225959906681, 0.464621290821181, 8.93237374861479, -11.0321960061126, 6.16780999933360,
       -0.965458722086812},
      {1.11999926419994, 0.595748562571649, 9.88952565078920, -10.3255051147040, 4.66861294457414,
       -0.503243546373828},
  }};
  const double tr = t_k / kTcK;
  const double d = s.rho / kRhoC;
  double den = 0.0;
  for (std::size_t k = 0; k < l0.size(); ++k) den += l0[k] / ipow(tr, static_cast<int>(k));
  const double lambda0 = std::sqrt(tr) / den;
  double sum = 0.0;
  const double x = 1.0 / tr - 1.0;
  for (std::size_t i = 0; i < l1.size(); ++i)
    for (std::size_t j = 0; j < 6; ++j)
      sum += l1[i][j] * ipow(x, static_cast<int>(i)) * ipow(d - 1.0, static_cast<int>(j));
  const double lambda1 = std::exp(d * sum);

  // Critical enhancement.
  const std::size_t band = d <= 0.310559006   ? 0
                           : d <= 0.776397516 ? 1
                           : d <= 1.242236025 ? 2
                           : d <= 1.863354037 ? 3
                                              : 4;
  double inv = 0.0;
  for (std::size_t i = 0; i < 6; ++i) inv += a[band][i] * ipow(d, static_cast<int>(i));
  const double zeta_ref = 1.0 / inv;
  const double zeta = kPcPa / kRhoC * s.drho_dp;
  double dchi = d * (zeta - zeta_ref * 1.5 / tr);
  if (dchi < 0.0) dchi = 0.0;
  const double xi = 0.13 * std::pow(dchi / 0.06, 0.630 / 1.239);  // nm
  const double y = xi / 0.40;
  double z = 0.0;
  if (y >= 1.2e-7) {
    const double kappa = s.cp / s.cv;
    z = 2.0 / (std::numbers::pi * y) *
        (((1.0 - 1.0 / kappa) * std::atan(y) + y / kappa) -
         (1.0 - std::exp(-1.0 / (1.0 / y + y * y / (3.0 * d * d)))));
  }
  const double mu_upas = *viscosity(s.rho, t_k) * 1e6;
  const double lambda2 = 177.8514 * d * (s.cp / 461.51805) * tr / mu_upas * z;
  return (lambda0 * lambda1 + lambda2) * 1e-3;
}

std::optional<double> surface_tension(double t_k) {
  if (!(t_k >= kTmin && t_k < kTcK)) return std::nullopt;
  const double tau = 1.0 - t_k / kTcK;
  return 235.8e-3 * std::pow(tau, 1.256) * (1.0 - 0.625 * tau);
}

}  // namespace qnhost::iapws

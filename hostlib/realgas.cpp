/*
 * Corrects ideal-gas properties for pressure: the Peng-Robinson equation yields a gas state with
 * its residual heat capacities, and Chung's correlations yield dense and dilute viscosity and
 * conductivity. A caller first passes a Gas to peng_robinson, then hands the same Gas and the
 * resulting EosState to transport_ratios. That function reduces the mixture to one equivalent
 * ChungFluid and divides its properties at the state's density by those at zero density. Only
 * peng_robinson checks the constants and fractions, so the Chung functions rely on input that has
 * passed it. Nothing is kept between calls.
 */
#include "hostlib/realgas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace qnhost::realgas {
namespace {

// Enters through the factors of v^2 + 2bv - b^2, the Peng-Robinson denominator, which are v + (1 +
// sqrt 2)b and v + (1 - sqrt 2)b.
constexpr double kSqrt2 = std::numbers::sqrt2;

// The tests are written as !(x > 0) so that a NaN is refused too. Acentric factor, dipole and
// kappa are not tested.
bool usable(const Gas& gas) {
  if (gas.constants.empty() || gas.constants.size() != gas.y.size()) return false;
  for (std::size_t i = 0; i < gas.y.size(); ++i) {
    const Constants& c = gas.constants[i];
    if (!(c.tc_k > 0.0 && c.pc_pa > 0.0 && c.vc_m3_mol > 0.0 && c.mw > 0.0)) return false;
    // A zero fraction is accepted; a composition of nothing but zeros is caught later by the sum
    // in peng_robinson.
    if (!(gas.y[i] >= 0.0)) return false;
  }
  return true;
}

// Real roots of z^3 + c2 z^2 + c1 z + c0, ascending.
int cubic_roots(double c2, double c1, double c0, std::array<double, 3>& z) {
  // Substituting z = x - c2/3 leaves x^3 - 3qx + 2r = 0. For z^3 - 6z^2 + 11z - 6, q = 1/3 and r =
  // 0, so the angle is pi/2 and the sorted roots are 1, 2, 3.
  const double q = (c2 * c2 - 3.0 * c1) / 9.0;
  const double r = (2.0 * c2 * c2 * c2 - 9.0 * c2 * c1 + 27.0 * c0) / 54.0;
  const double q3 = q * q * q;
  // The strict test guarantees q3 > 0, so the division below is defined. When r^2 equals q^3 the
  // other branch answers with one root, and a repeated root beside it is not reported.
  if (r * r < q3) {
    // Rounding can carry the ratio just past 1 in size, where acos would give NaN.
    const double th = std::acos(std::clamp(r / std::sqrt(q3), -1.0, 1.0));
    const double m = -2.0 * std::sqrt(q);
    z[0] = m * std::cos(th / 3.0) - c2 / 3.0;
    z[1] = m * std::cos((th + 2.0 * std::numbers::pi) / 3.0) - c2 / 3.0;
    z[2] = m * std::cos((th - 2.0 * std::numbers::pi) / 3.0) - c2 / 3.0;
    std::sort(z.begin(), z.end());
    return 3;
  }
  // The sign is taken from r after adding two non-negative terms, so nothing cancels; the second
  // cube root then follows as q / a.
  const double a = -std::copysign(std::cbrt(std::fabs(r) + std::sqrt(r * r - q3)), r);
  // With r and q both zero the root is triple, and z = -c2/3 comes out without dividing by zero.
  const double b = a == 0.0 ? 0.0 : q / a;
  z[0] = a + b - c2 / 3.0;
  return 1;
}

// Residual Gibbs energy over RT of a root.
double gibbs_residual(double z, double a_big, double b_big) {
  // Needs z > b_big, or the first logarithm has no value. At one temperature and pressure the root
  // with the lower result is the stable phase.
  return z - 1.0 - std::log(z - b_big) -
         a_big / (2.0 * kSqrt2 * b_big) *
             std::log((z + (1.0 + kSqrt2) * b_big) / (z + (1.0 - kSqrt2) * b_big));
}

// Chung's coefficients E1..E10 (viscosity, Table 9-6) and B1..B7
// (conductivity, Table 10-3): a + b omega + c mu_r^4 + d kappa.
constexpr std::array<std::array<double, 4>, 10> kChungE{{
    {6.324, 50.412, -51.680, 1189.0},
    {1.210e-3, -1.154e-3, -6.257e-3, 0.03728},
    {5.283, 254.209, -168.48, 3898.0},
    {6.623, 38.096, -8.464, 31.42},
    {19.745, 7.630, -14.354, 31.53},
    {-1.900, -12.537, 4.985, -18.15},
    {24.275, 3.450, -11.291, 69.35},
    {0.7972, 1.117, 0.01235, -4.117},
    {-0.2382, 0.06770, -0.8163, 4.025},
    {0.06863, 0.3479, 0.5926, -0.727},
}};
constexpr std::array<std::array<double, 4>, 7> kChungB{{
    {2.4166, 7.4824e-1, -9.1858e-1, 1.2172e2},
    {-5.0924e-1, -1.5094, -4.9991e1, 6.9983e1},
    {6.6107, 5.6207, 6.4760e1, 2.7039e1},
    {1.4543e1, -8.9139, -5.6379, 7.4344e1},
    {7.9274e-1, 8.2019e-1, -6.9369e-1, 6.3173},
    {-5.8634, 1.2801e1, 9.5893, 6.5529e1},
    {9.1089e1, 1.2811e2, -5.4217e1, 5.2381e2},
}};

// The terms of a fluid that several of its properties share, each worked
// out once by the same operation on the same inputs as where it is used:
// mu_r^4, Vc^2/3 and Chung's F_c.
struct FluidTerms {
  // Members are initialised in declaration order, and fc reads mu4, so mu4 must stay declared
  // before it.
  double mu4;
  double vc23;
  double fc;
  explicit FluidTerms(const ChungFluid& f)
      : mu4(std::pow(f.dipole_reduced, 4)),
        vc23(std::pow(f.vc_cm3_mol, 2.0 / 3.0)),
        fc(1.0 - 0.2756 * f.omega + 0.059035 * mu4 + f.kappa) {}
};

template <std::size_t N>
std::array<double, N> coefficients(const std::array<std::array<double, 4>, N>& t,
                                   const ChungFluid& f, const FluidTerms& terms) {
  // Indices start at zero, so E7 is e[6] and B6 is bc[5] in the formulas that use these arrays.
  std::array<double, N> e{};
  for (std::size_t i = 0; i < N; ++i)
    e[i] = t[i][0] + t[i][1] * f.omega + t[i][2] * terms.mu4 + t[i][3] * f.kappa;
  return e;
}

// Neufeld's collision integral at T* = kT / epsilon.
double omega_v(double ts) {
  // Needs ts > 0. At ts = 1 the three terms are 1.1615, 0.2422 and 0.1888, together about 1.5925.
  return 1.16145 * std::pow(ts, -0.14874) + 0.52487 * std::exp(-0.77320 * ts) +
         2.16178 * std::exp(-2.43787 * ts);
}

// Chung's G1 at y = rho Vc / 6.
double chung_g1(double y) { return (1.0 - 0.5 * y) / std::pow(1.0 - y, 3); }

// Chung's G2 for coefficients c1..c5 (E1..E5 or B1..B5) at y, G1 given.
double chung_g2(double c1, double c2, double c3, double c4, double c5, double y, double g1) {
  // The quotient tends to c4 as y goes to 0, where it would otherwise be 0/0. With g1 = 1 at y = 0
  // the numerator then equals the denominator and G2 is exactly 1 up to rounding, which the
  // zero-density conductivity depends on.
  const double first = y < 1e-12 ? c4 : (1.0 - std::exp(-c4 * y)) / y;
  return (c1 * first + c2 * g1 * std::exp(c5 * y) + c3 * g1) / (c1 * c4 + c2 + c3);
}

// The dilute gas's viscosity with Neufeld's integral at T* given.
double viscosity_dilute(const ChungFluid& f, const FluidTerms& terms, double t_k, double omega) {
  // Takes Vc in cm3/mol and the molar mass in g/mol; the factor 1e-7 below turns micropoise into
  // Pa s.
  const double micropoise = 40.785 * terms.fc * std::sqrt(f.mw * t_k) / (terms.vc23 * omega);
  return micropoise * 1e-7;
}

// The dense fluid's viscosity with Neufeld's integral and G1 at its y given.
double viscosity_dense(const ChungFluid& f, const FluidTerms& terms, double t_k, double rho_mol_m3,
                       double omega, double g1) {
  const auto e = coefficients(kChungE, f, terms);
  const double ts = 1.2593 * t_k / f.tc_k;
  const double y = rho_mol_m3 * 1e-6 * f.vc_cm3_mol / 6.0;
  const double g2 = chung_g2(e[0], e[1], e[2], e[3], e[4], y, g1);
  const double eta2 = e[6] * y * y * g2 * std::exp(e[7] + e[8] / ts + e[9] / (ts * ts));
  // At zero density G2 is 1 and eta2 is 0, leaving sqrt(ts) / omega * fc. Since 36.344 *
  // sqrt(1.2593) = 40.785, this meets the dilute formula, so the dense-over-dilute ratio tends to
  // 1.
  const double eta_star = std::sqrt(ts) / omega * terms.fc * (1.0 / g2 + e[5] * y) + eta2;
  const double micropoise = eta_star * 36.344 * std::sqrt(f.mw * f.tc_k) / terms.vc23;
  return micropoise * 1e-7;
}

double density_y(const ChungFluid& f, double rho_mol_m3) {
  // The 1e-6 turns mol/m3 into mol/cm3 to match Vc: 1000 mol/m3 with Vc = 90 cm3/mol gives y =
  // 0.015. G1 has a pole at y = 1.
  return rho_mol_m3 * 1e-6 * f.vc_cm3_mol / 6.0;
}

}  // namespace

// Solves the cubic for the compressibility factor, then gets the residuals from analytic
// derivatives of pressure at that volume. Empty for unusable input or when no root exceeds the
// covolume. The sums for a and b are not normalised, so the fractions must already add up to 1.
std::optional<EosState> peng_robinson(const Gas& gas, double t_k, double p_pa) {
  if (!usable(gas) || !(t_k > 0.0) || !(p_pa > 0.0)) return std::nullopt;
  double s = 0, s1 = 0, s2 = 0, b = 0, ysum = 0, tpc = 0;
  for (std::size_t i = 0; i < gas.y.size(); ++i) {
    const Constants& c = gas.constants[i];
    const double y = gas.y[i];
    const double sqrt_ac = std::sqrt(0.45724 * kR * kR * c.tc_k * c.tc_k / c.pc_pa);
    const double k = 0.37464 + 1.54226 * c.omega - 0.26992 * c.omega * c.omega;
    const double rt = std::sqrt(t_k * c.tc_k);
    s += y * sqrt_ac * (1.0 + k * (1.0 - std::sqrt(t_k / c.tc_k)));
    // First and second temperature derivatives of this component's sqrt(a_i), summed like s so
    // that da and d2a follow by the product rule.
    s1 += y * (-sqrt_ac * k / (2.0 * rt));
    s2 += y * (sqrt_ac * k / (4.0 * t_k * rt));
    b += y * 0.07780 * kR * c.tc_k / c.pc_pa;
    ysum += y;
    tpc += y * c.tc_k;
  }
  if (!(ysum > 0.0)) return std::nullopt;
  // With every interaction parameter 0, a = (sum y sqrt(a_i))^2.
  const double a = s * s;
  const double da = 2.0 * s * s1;
  const double d2a = 2.0 * (s1 * s1 + s * s2);
  const double rt = kR * t_k;
  const double a_big = a * p_pa / (rt * rt);
  const double b_big = b * p_pa / rt;

  std::array<double, 3> roots{};
  const int n = cubic_roots(-(1.0 - b_big), a_big - 3.0 * b_big * b_big - 2.0 * b_big,
                            -(a_big * b_big - b_big * b_big - b_big * b_big * b_big), roots);
  // Roots are ascending, so the last of three is the vapour-like one; the state is always built on
  // it, even when the liquid root proves more stable.
  const double z = n == 3 ? roots[2] : roots[0];
  // The molar volume must exceed the covolume b, or v - b and the logarithms below lose their
  // meaning.
  if (!(z > b_big)) return std::nullopt;

  EosState st;
  st.z = z;
  const double v = z * rt / p_pa;
  st.v_m3_mol = v;
  // Pressure is RT / (v - b) - a / d. The lines below differentiate it by volume (p_v, p_vv), by
  // temperature at fixed volume (p_t), and by both (p_vt).
  const double d = v * v + 2.0 * b * v - b * b;
  const double dd = 2.0 * v + 2.0 * b;
  const double vb = v - b;
  const double p_v = -rt / (vb * vb) + a * dd / (d * d);
  const double p_vv =
      2.0 * rt / (vb * vb * vb) + 2.0 * a / (d * d) - 2.0 * a * dd * dd / (d * d * d);
  const double p_t = kR / vb - da / d;
  const double p_vt = -kR / (vb * vb) + da * dd / (d * d);
  st.cv_residual = t_k * d2a / (2.0 * kSqrt2 * b) *
                   std::log((v + (1.0 + kSqrt2) * b) / (v + (1.0 - kSqrt2) * b));
  // Cp - Cv is -T p_t^2 / p_v, and the ideal gas's share R is taken off. For an ideal gas p_t =
  // R/v and p_v = -RT/v^2, so the residual is 0.
  st.cp_residual = st.cv_residual - t_k * p_t * p_t / p_v - kR;
  // Below the pseudo-critical temperature (Kay's rule) only: a supercritical
  // fluid is gas-like to the gas methods however dense.
  const double pip = v * (p_vt / p_t - p_vv / p_v);
  // An ideal gas gives pip = v(-1/v + 2/v) = 1, the dividing value; above it the fluid behaves
  // like a liquid.
  st.liquid_like = t_k < tpc / ysum && pip > 1.0;
  // The smallest of three roots is the liquid one. If its Gibbs energy is lower, the vapour root
  // is only metastable: the flag is set while the volume and residuals stay those of the vapour
  // root.
  if (n == 3 && roots[0] > b_big &&
      gibbs_residual(roots[0], a_big, b_big) < gibbs_residual(z, a_big, b_big)) {
    st.liquid_like = true;
  }
  return st;
}

// Averages over all pairs of components, weighted mostly by sigma cubed. Dividing by ysum squared
// lets fractions have any positive sum. For a pure gas each pair term is the component's own, so
// its Tc, Vc, molar mass and dipole come back unchanged.
ChungFluid chung_fluid(const Gas& gas) {
  double s3 = 0, eps = 0, om = 0, mterm = 0, mu4 = 0, kap = 0, ysum = 0;
  const std::size_t n = gas.y.size();
  for (std::size_t i = 0; i < n; ++i) ysum += gas.y[i];
  // Each component's sigma and epsilon / k, once for all the pairs it is in
  // (on the stack for the usual few components).
  constexpr std::size_t kOnStack = 32;
  // Left uninitialised on purpose of use: only the first n entries are written and read, and none
  // when the vectors serve instead.
  std::array<double, kOnStack> sigmas_here, epsks_here;
  std::vector<double> sigmas_heap, epsks_heap;
  if (n > kOnStack) {
    sigmas_heap.resize(n);
    epsks_heap.resize(n);
  }
  double* const sigmas = n > kOnStack ? sigmas_heap.data() : sigmas_here.data();
  double* const epsks = n > kOnStack ? epsks_heap.data() : epsks_here.data();
  for (std::size_t i = 0; i < n; ++i) {
    sigmas[i] = 0.809 * std::cbrt(gas.constants[i].vc_m3_mol * 1e6);
    epsks[i] = gas.constants[i].tc_k / 1.2593;
  }
  auto sigma = [&](std::size_t i) { return sigmas[i]; };
  auto epsk = [&](std::size_t i) { return epsks[i]; };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double yy = gas.y[i] * gas.y[j] / (ysum * ysum);
      // Skips pairs with an absent component, which would add nothing.
      if (yy == 0.0) continue;
      const Constants& ci = gas.constants[i];
      const Constants& cj = gas.constants[j];
      const double sij = std::sqrt(sigma(i) * sigma(j));
      const double sij3 = sij * sij * sij;
      const double eij = std::sqrt(epsk(i) * epsk(j));
      const double mij = 2.0 * ci.mw * cj.mw / (ci.mw + cj.mw);
      s3 += yy * sij3;
      eps += yy * eij * sij3;
      om += yy * 0.5 * (ci.omega + cj.omega) * sij3;
      mterm += yy * eij * sij * sij * std::sqrt(mij);
      // Divided by sigma cubed here and multiplied by the mixture's s3 when mum is formed, so a
      // pure gas gets its own dipole back.
      mu4 += yy * ci.dipole_debye * ci.dipole_debye * cj.dipole_debye * cj.dipole_debye / sij3;
      kap += yy * std::sqrt(ci.kappa * cj.kappa);
    }
  }
  ChungFluid f;
  const double sm = std::cbrt(s3);
  const double em = eps / s3;
  f.omega = om / s3;
  f.mw = std::pow(mterm / (em * sm * sm), 2);
  const double mum = std::pow(s3 * mu4, 0.25);
  f.kappa = kap;
  f.tc_k = 1.2593 * em;
  f.vc_cm3_mol = std::pow(sm / 0.809, 3);
  // Dimensionless, from debye, cm3/mol and K: 1.85 D with Vc = 56 and Tc = 647 gives about 1.28.
  f.dipole_reduced = 131.3 * mum / std::sqrt(f.vc_cm3_mol * f.tc_k);
  return f;
}

double chung_viscosity_dilute(const ChungFluid& f, double t_k) {
  return viscosity_dilute(f, FluidTerms(f), t_k, omega_v(1.2593 * t_k / f.tc_k));
}

double chung_viscosity_dense(const ChungFluid& f, double t_k, double rho_mol_m3) {
  return viscosity_dense(f, FluidTerms(f), t_k, rho_mol_m3, omega_v(1.2593 * t_k / f.tc_k),
                         chung_g1(density_y(f, rho_mol_m3)));
}

namespace {

// Chung's conductivity with its coefficients, the dilute gas's viscosity
// at t_k and G1 at the density's y given.
double chung_conductivity(const ChungFluid& f, const FluidTerms& terms,
                          const std::array<double, 7>& bc, double eta0, double t_k,
                          double rho_mol_m3, double cv_ideal, double g1) {
  const double tr = t_k / f.tc_k;
  const double mkg = f.mw * 1e-3;
  // Needs the molar ideal-gas Cv in the units of kR. A monatomic gas has Cv = 1.5 R, so alpha is 0
  // and psi is 1; internal motion raises both.
  const double alpha = cv_ideal / kR - 1.5;
  const double beta = 0.7862 - 0.7109 * f.omega + 1.3168 * f.omega * f.omega;
  const double zeta = 2.0 + 10.5 * tr * tr;
  const double psi = 1.0 + alpha * ((0.215 + 0.28288 * alpha - 1.061 * beta + 0.26665 * zeta) /
                                    (0.6366 + beta * zeta + 1.061 * alpha * beta));
  const double y = density_y(f, rho_mol_m3);
  const double g2 = chung_g2(bc[0], bc[1], bc[2], bc[3], bc[4], y, g1);
  const double q = 3.586e-3 * std::sqrt(f.tc_k / mkg) / terms.vc23;
  // At zero density the bracket is 1 and the second term vanishes, leaving the dilute conductivity
  // 31.2 * eta0 * psi / mkg.
  return 31.2 * eta0 * psi / mkg * (1.0 / g2 + bc[5] * y) + q * bc[6] * y * y * std::sqrt(tr) * g2;
}

}  // namespace

double chung_conductivity(const ChungFluid& f, double t_k, double rho_mol_m3, double cv_ideal) {
  const FluidTerms terms(f);
  return chung_conductivity(f, terms, coefficients(kChungB, f, terms),
                            viscosity_dilute(f, terms, t_k, omega_v(1.2593 * t_k / f.tc_k)), t_k,
                            rho_mol_m3, cv_ideal, chung_g1(density_y(f, rho_mol_m3)));
}

TransportRatios transport_ratios(const Gas& gas, const EosState& s, double t_k, double cv_ideal) {
  const ChungFluid f = chung_fluid(gas);
  // The density comes from the equation of state's volume, so s must belong to this gas at this
  // t_k.
  const double rho = 1.0 / s.v_m3_mol;
  TransportRatios r;
  // The fluid's shared terms, Neufeld's integral at t_k, the dilute gas's
  // viscosity, G1 at the density and the conductivity coefficients enter
  // several of the four terms: made once.
  const FluidTerms terms(f);
  const double omega = omega_v(1.2593 * t_k / f.tc_k);
  const double eta0 = viscosity_dilute(f, terms, t_k, omega);
  const double g1 = chung_g1(density_y(f, rho));
  const auto bc = coefficients(kChungB, f, terms);
  r.viscosity = viscosity_dense(f, terms, t_k, rho, omega, g1) / eta0;
  // Numerator and denominator differ only in density and the G1 that goes with it; both use the
  // dilute viscosity eta0, so the ratio tends to 1 as the gas thins.
  r.conductivity =
      chung_conductivity(f, terms, bc, eta0, t_k, rho, cv_ideal, g1) /
      chung_conductivity(f, terms, bc, eta0, t_k, 0.0, cv_ideal, chung_g1(density_y(f, 0.0)));
  return r;
}

}  // namespace qnhost::realgas

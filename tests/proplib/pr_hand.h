// A hand calculation of the Peng-Robinson residual heat capacity, by
// another route than the library's: the closed-form departure enthalpy with
// the vapour root found by Newton's method, differentiated numerically in T.
#ifndef STPROP_TESTS_PROPLIB_PR_HAND_H
#define STPROP_TESTS_PROPLIB_PR_HAND_H

#include <cmath>
#include <vector>

#include "hostlib/realgas.h"

namespace proplib_test {

namespace rg = qnhost::realgas;

// The departure enthalpy of the Peng-Robinson equation, H - H(ideal gas), in
// J/mol, worked out from its closed form with the vapour root found by
// Newton's method from the ideal gas: the hand calculation the residual
// heat capacity is checked against, by a central difference in T.
inline double departure_enthalpy(const std::vector<rg::Constants>& cs, const std::vector<double>& y,
                                 double t, double p) {
  const double r = rg::kR;
  auto a_of = [&](double tt) {
    double s = 0;
    for (std::size_t i = 0; i < cs.size(); ++i) {
      const double k = 0.37464 + 1.54226 * cs[i].omega - 0.26992 * cs[i].omega * cs[i].omega;
      const double alpha = std::pow(1 + k * (1 - std::sqrt(tt / cs[i].tc_k)), 2);
      s += y[i] * std::sqrt(0.45724 * r * r * cs[i].tc_k * cs[i].tc_k / cs[i].pc_pa * alpha);
    }
    return s * s;
  };
  double b = 0;
  for (std::size_t i = 0; i < cs.size(); ++i) b += y[i] * 0.07780 * r * cs[i].tc_k / cs[i].pc_pa;
  const double a = a_of(t);
  const double h = 1e-4;
  const double dadt = (a_of(t + h) - a_of(t - h)) / (2 * h);
  double v = r * t / p;
  for (int it = 0; it < 100; ++it) {
    const double d = v * v + 2 * b * v - b * b;
    const double f = r * t / (v - b) - a / d - p;
    const double df = -r * t / ((v - b) * (v - b)) + a * (2 * v + 2 * b) / (d * d);
    v -= f / df;
  }
  const double z = p * v / (r * t);
  const double s2 = std::sqrt(2.0);
  return r * t * (z - 1) +
         (t * dadt - a) / (2 * s2 * b) * std::log((v + (1 + s2) * b) / (v + (1 - s2) * b));
}

// cp - cp(ideal gas), J/mol/K, by a central difference of the above.
inline double residual_cp_by_hand(const std::vector<rg::Constants>& cs,
                                  const std::vector<double>& y, double t, double p) {
  const double dt = 0.01;
  return (departure_enthalpy(cs, y, t + dt, p) - departure_enthalpy(cs, y, t - dt, p)) / (2 * dt);
}

}  // namespace proplib_test

#endif

// Correlation forms, unit conversion to the library's units and mixing.
#include "hostlib/property_eval.h"

#include <cmath>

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
  switch (k.equation) {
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

// A composition resolved into components with data of their own.
struct Resolved {
  std::vector<const Component*> parts;
  std::vector<double> x;  // mole fractions
  std::vector<double> w;  // mass fractions
};

void add_part(Resolved& r, const Component* c, double x) {
  for (std::size_t i = 0; i < r.parts.size(); ++i)
    if (r.parts[i] == c) {
      r.x[i] += x;
      return;
    }
  r.parts.push_back(c);
  r.x.push_back(x);
}

std::optional<Resolved> resolve(const PropertyData& data, const std::vector<Share>& shares,
                                Basis basis) {
  std::vector<std::pair<const Component*, double>> moles;
  double total = 0.0;
  for (const Share& s : shares) {
    if (!std::isfinite(s.fraction) || s.fraction < 0.0) return std::nullopt;
    if (s.fraction == 0.0) continue;
    const Component* c = data.find(s.component);
    if (!c) return std::nullopt;
    const double mw = data.molecular_weight(*c);
    if (!(mw > 0.0)) return std::nullopt;
    const double n = basis == Basis::Mole ? s.fraction : s.fraction / mw;
    moles.emplace_back(c, n);
    total += n;
  }
  if (!(total > 0.0) || !std::isfinite(total)) return std::nullopt;

  Resolved r;
  for (const auto& [c, n] : moles) {
    const double x = n / total;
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
  return r;
}

// Wilke's interaction coefficient, with v the viscosity (or, for
// Mason-Saxena, the conductivity) and m the molecular weights.
double phi(double vi, double vj, double mi, double mj) {
  const double a = 1.0 + std::sqrt(vi / vj) * std::pow(mj / mi, 0.25);
  return a * a / std::sqrt(8.0 * (1.0 + mi / mj));
}

double wilke(const Resolved& r, const std::vector<double>& v) {
  double sum = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    double denom = 0.0;
    for (std::size_t j = 0; j < v.size(); ++j)
      denom += r.x[j] * phi(v[i], v[j], r.parts[i]->mw, r.parts[j]->mw);
    sum += r.x[i] * v[i] / denom;
  }
  return sum;
}

double mix(const Resolved& r, const std::vector<double>& v, Quantity q, Phase phase) {
  double sum = 0.0;
  switch (q) {
    case Quantity::HeatCapacity:
      for (std::size_t i = 0; i < v.size(); ++i) sum += r.w[i] * v[i];
      return sum;
    case Quantity::Viscosity:
      if (phase == Phase::Gas) return wilke(r, v);
      for (std::size_t i = 0; i < v.size(); ++i) sum += r.x[i] * std::log(v[i]);
      return std::exp(sum);
    case Quantity::Conductivity:
      if (phase == Phase::Gas) return wilke(r, v);
      for (std::size_t i = 0; i < v.size(); ++i) sum += r.w[i] / (v[i] * v[i]);
      return 1.0 / std::sqrt(sum);
    case Quantity::SurfaceTension:
      for (std::size_t i = 0; i < v.size(); ++i) sum += r.x[i] * v[i];
      return sum;
  }
  return NAN;
}

// Whether a component value can enter the mixing rule of q: the rules of
// viscosity and conductivity take logarithms or inverses.
bool usable(Quantity q, double v) {
  return q == Quantity::HeatCapacity || q == Quantity::SurfaceTension ? v >= 0.0 : v > 0.0;
}

}  // namespace

std::optional<double> evaluate(const Correlation& c, double t_k) {
  if (!c.present || !std::isfinite(t_k) || t_k < c.tmin_k || t_k > c.tmax_k) return std::nullopt;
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

std::optional<double> component_value(const PropertyData& data, const Component& c, Quantity q,
                                      Phase phase, double t_k) {
  if (!c.same_as.empty() || c.is_mixture())
    return mixture_value(data, {{c.name, 1.0}}, Basis::Mole, q, phase, t_k);
  const auto row = row_for(q, phase);
  if (!row) return std::nullopt;
  const auto y = evaluate(c.correlation(*row), t_k);
  if (!y) return std::nullopt;
  const double v = to_library_units(q, *y, c.mw);
  if (!std::isfinite(v) || !usable(q, v)) return std::nullopt;
  return v;
}

std::optional<double> mixture_value(const PropertyData& data, const std::vector<Share>& shares,
                                    Basis basis, Quantity q, Phase phase, double t_k) {
  if (!row_for(q, phase)) return std::nullopt;
  const auto r = resolve(data, shares, basis);
  if (!r) return std::nullopt;
  std::vector<double> v;
  for (const Component* c : r->parts) {
    const auto vi = component_value(data, *c, q, phase, t_k);
    if (!vi) return std::nullopt;
    v.push_back(*vi);
  }
  const double m = mix(*r, v, q, phase);
  if (!std::isfinite(m)) return std::nullopt;
  return m;
}

}  // namespace qnhost::prop

// The property library's estimates: the correlation forms, one component's
// value in the library's units, and the mixing rules over a composition.
//
// Library units: heat capacity "CAL/G/DEG K", viscosity "POISE",
// conductivity "CAL/CM/S/DEG K", surface tension "DYNES/CM". An empty
// answer means the library has no estimate: an unknown component, a
// temperature outside a correlation's range, a composition it cannot use.
// Nothing is extrapolated. Pressure plays no part (gas rows are ideal or
// low-pressure values).
#ifndef STPROP_HOSTLIB_PROPERTY_EVAL_H
#define STPROP_HOSTLIB_PROPERTY_EVAL_H

#include <optional>
#include <string>
#include <vector>

#include "hostlib/property_data.h"

namespace qnhost::prop {

enum class Quantity { HeatCapacity, Viscosity, Conductivity, SurfaceTension };
enum class Phase { Liquid, Gas };
enum class Basis { Mass, Mole };

// The correlation at t_k in its result units (J/kmol/K, Pa*s, W/m/K, N/m);
// empty outside [tmin_K, tmax_K] or where the form is undefined.
std::optional<double> evaluate(const Correlation& c, double t_k);

// The data row a quantity takes in a phase; empty for the surface tension
// of a gas.
std::optional<Property> row_for(Quantity q, Phase phase);

// One component (a pseudo-component through its definition) in the
// library's units.
std::optional<double> component_value(const PropertyData& data, const Component& c, Quantity q,
                                      Phase phase, double t_k);

// A composition: fractions by component name, on a mass or mole basis.
// Fractions are normalised by their sum; a zero fraction plays no part.
struct Share {
  std::string component;
  double fraction = 0.0;
};

// The composition's value by the mixing rules: heat capacity by mass
// fractions; liquid viscosity ln mu = sum x ln mu; gas viscosity by Wilke;
// liquid conductivity by Vredeveld, (sum w / lambda^2)^-1/2; gas
// conductivity by Wassiljewa with Mason-Saxena coefficients; surface
// tension by mole fractions. Empty when a fraction is negative or not a
// number, names no component of the library, the fractions sum to
// nothing, or any component present has no estimate.
std::optional<double> mixture_value(const PropertyData& data, const std::vector<Share>& shares,
                                    Basis basis, Quantity q, Phase phase, double t_k);

}  // namespace qnhost::prop

#endif

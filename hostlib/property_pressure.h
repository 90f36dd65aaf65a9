// The property library's estimates at the pressure a call passes:
//  - Water and Steam, and a composition of water alone, by the IAPWS
//    formulations (hostlib/iapws.h): heat capacity "IAPWS-IF97", viscosity
//    "IAPWS 2008", conductivity "IAPWS 2011", surface tension "IAPWS 1994".
//    Water in a liquid mixture takes its own value in the mixing rule by
//    them too. The phase asked for must be the state's, or the
//    formulation's metastable vapour; otherwise there is no estimate.
//  - Other gases and gas mixtures (water included) on the ideal-gas or
//    low-pressure correlations, corrected by the real-gas methods
//    (hostlib/realgas.h): heat capacity plus the Peng-Robinson residual,
//    viscosity and conductivity times Chung's dense-over-dilute ratio.
//  - Liquids other than water keep their saturated-liquid correlations,
//    which do not depend on pressure.
// With no pressure given (0 or less) gases keep the low-pressure value and
// liquid water is taken at its saturation pressure.
#ifndef STPROP_HOSTLIB_PROPERTY_PRESSURE_H
#define STPROP_HOSTLIB_PROPERTY_PRESSURE_H

#include <optional>
#include <string>
#include <vector>

#include "hostlib/property_eval.h"
#include "hostlib/realgas.h"

namespace qnhost::prop {

// Critical volume, acentric factor and dipole moment of a component (by its
// CAS number), for the real-gas methods; empty for one the table lacks.
std::optional<realgas::Constants> realgas_constants(const Component& c);

// Whether a component is water (Water itself, or Steam through its alias).
bool is_water(const PropertyData& data, const Component& c);

// A composition resolved to the library's own (not pseudo) components by
// mole fractions summing to 1, with each one's real-gas constants: once for
// all the estimates of it.
struct PressurePart {
  const Component* c = nullptr;
  double y = 0.0;
  std::optional<realgas::Constants> constants;
};
struct PressureParts {
  bool usable = false;  // false: a name names nothing, or a fraction is unusable
  std::vector<PressurePart> parts;
  int water = -1;  // the index of water among the parts (the last, were there two), -1: none
};

// Resolves a composition into out, as at_pressure does.
void resolve_pressure_parts(const PropertyData& data, const std::vector<Share>& shares, Basis basis,
                            const ReportSynonyms* own, PressureParts& out);

// at_pressure of a composition resolved by resolve_pressure_parts: the same
// answer, without resolving it again. The component values it needs are
// kept in kept when given (see PartValues).
Estimate at_pressure(const PropertyData& data, const PressureParts& parts, Quantity q, Phase phase,
                     double t_k, double p_atm, Estimate base, PartValues* kept = nullptr);
// The same correction made to e where it is.
void correct_at_pressure(const PropertyData& data, const PressureParts& parts, Quantity q,
                         Phase phase, double t_k, double p_atm, Estimate& e,
                         PartValues* kept = nullptr);

// Whether the composition is water alone: at_pressure then answers by the
// water formulations whatever the low-pressure estimate, which a caller
// need not work out.
bool water_alone(const PressureParts& parts);

// The estimate of a composition at p_atm, from the estimate the
// correlations and mixing rules gave at low pressure. The method names what
// answered ("IAPWS-IF97", "mixing rule + Peng-Robinson residual", ...); a
// gas state the equation of state calls liquid-like says so in it.
Estimate at_pressure(const PropertyData& data, const std::vector<Share>& shares, Basis basis,
                     Quantity q, Phase phase, double t_k, double p_atm, Estimate base,
                     const ReportSynonyms* own = nullptr);

}  // namespace qnhost::prop

#endif

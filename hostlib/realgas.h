// Real-gas corrections at pressure for gases and gas mixtures, from the
// pure-component constants alone:
//  - the state and the residual heat capacity by the Peng-Robinson equation
//    of state (Peng and Robinson, Ind. Eng. Chem. Fundam. 15 (1976) 59) with
//    the one-fluid van der Waals mixing rules, all interaction parameters 0;
//  - the phase of the root: below the pseudo-critical temperature (Kay's
//    rule), liquid-like when the phase identification parameter of
//    Venkatarathnam and Oellrich (Fluid Phase Equilib. 301 (2011) 225)
//    exceeds 1, or when of three roots the liquid one has the lower Gibbs
//    energy; a supercritical fluid is never called liquid-like;
//  - viscosity and thermal conductivity of the dense gas by Chung, Ajlan,
//    Lee and Starling (Ind. Eng. Chem. Res. 27 (1988) 671), with the density
//    of that equation of state and, for mixtures, Chung's mixing rules
//    (Poling, Prausnitz, O'Connell, The Properties of Gases and Liquids,
//    5th ed., eqs. 9-5.24 to 9-5.44, 9-6.18 to 9-6.21, 10-5.5 and 10-6.x).
//
// The library's ideal-gas and low-pressure correlations stay the base: the
// heat capacity adds the residual to the ideal-gas value; viscosity and
// conductivity are the low-pressure value times Chung's ratio of the dense
// to the dilute gas at the same temperature, a ratio that tends to 1 as the
// pressure falls. SI units: T in K, p in Pa, heat capacity J/mol/K.
#ifndef STPROP_HOSTLIB_REALGAS_H
#define STPROP_HOSTLIB_REALGAS_H

#include <optional>
#include <span>

namespace qnhost::realgas {

inline constexpr double kR = 8.314462618;  // J/mol/K

// One component's constants.
struct Constants {
  double tc_k = 0.0;
  double pc_pa = 0.0;
  double vc_m3_mol = 0.0;  // critical volume
  double omega = 0.0;      // acentric factor
  double dipole_debye = 0.0;
  double mw = 0.0;  // kg/kmol
  // Chung's association factor: 0 for a component that does not
  // hydrogen-bond (the constants carry none for the others).
  double kappa = 0.0;
};

// A gas at (T, p): its composition by mole fractions summing to 1, one per
// constant set.
struct Gas {
  std::span<const Constants> constants;
  std::span<const double> y;
};

// The Peng-Robinson state of a mixture.
struct EosState {
  double z = 0.0;            // compressibility factor of the root taken
  double v_m3_mol = 0.0;     // molar volume
  double cp_residual = 0.0;  // cp - cp(ideal gas), J/mol/K
  double cv_residual = 0.0;  // cv - cv(ideal gas), J/mol/K
  bool liquid_like = false;  // the equation of state calls the state liquid-like
};

// The vapour root (the largest) at (t_k, p_pa); empty when the inputs
// cannot give one (a non-positive temperature, pressure or constant).
std::optional<EosState> peng_robinson(const Gas& gas, double t_k, double p_pa);

// Chung's one-fluid constants of a mixture (the component's own for one).
struct ChungFluid {
  double tc_k = 0.0;
  double vc_cm3_mol = 0.0;
  double omega = 0.0;
  double mw = 0.0;
  double dipole_reduced = 0.0;  // mu_r
  double kappa = 0.0;
};
ChungFluid chung_fluid(const Gas& gas);

// Chung's viscosity, Pa*s: the dilute gas at t_k, and the dense fluid at a
// molar density (mol/m3).
double chung_viscosity_dilute(const ChungFluid& f, double t_k);
double chung_viscosity_dense(const ChungFluid& f, double t_k, double rho_mol_m3);

// Chung's thermal conductivity, W/m/K, of the dense fluid at a molar
// density; cv_ideal the ideal-gas heat capacity at constant volume
// (J/mol/K). At zero density it is the dilute gas's.
double chung_conductivity(const ChungFluid& f, double t_k, double rho_mol_m3, double cv_ideal);

// The corrections a gas's low-pressure value is multiplied by: dense over
// dilute at the Peng-Robinson density.
struct TransportRatios {
  double viscosity = 1.0;
  double conductivity = 1.0;
};
TransportRatios transport_ratios(const Gas& gas, const EosState& s, double t_k, double cv_ideal);

}  // namespace qnhost::realgas

#endif

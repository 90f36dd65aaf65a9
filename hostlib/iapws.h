// Water and steam by the IAPWS formulations:
//  - thermodynamic properties by the Industrial Formulation 1997 (IF97,
//    revised release 2007): regions 1 (liquid), 2 (vapour, with the
//    supplementary metastable-vapour equation) and 5 (high-temperature
//    steam), and the saturation line of region 4;
//  - viscosity by the IAPWS Formulation 2008, without its critical
//    enhancement (the release's recommendation for industrial use, where
//    the enhancement is negligible outside a small region about the
//    critical point that region 3 covers);
//  - thermal conductivity by the IAPWS Formulation 2011 with its critical
//    enhancement in the release's industrial form (derivatives from IF97,
//    the reference term from the release's polynomial in density);
//  - surface tension by the IAPWS Release 1994 (revised 2014).
//
// Region 3 (623.15 K < T <= 863.15 K above the B23 boundary, the
// near-critical states) is not covered: a state there is refused, never
// answered by extrapolating region 1 or 2. SI units throughout: T in K, p in
// Pa, density kg/m3, heat capacity J/kg/K, viscosity Pa*s, conductivity
// W/m/K, surface tension N/m.
#ifndef STPROP_HOSTLIB_IAPWS_H
#define STPROP_HOSTLIB_IAPWS_H

#include <optional>
#include <string>

namespace qnhost::iapws {

inline constexpr double kTcK = 647.096;    // critical temperature
inline constexpr double kPcPa = 22.064e6;  // critical pressure
inline constexpr double kRhoC = 322.0;     // critical density, kg/m3
inline constexpr double kMolarMass = 18.015268;

// Saturation pressure at t_k, 273.15 K <= T <= Tc; empty outside.
std::optional<double> saturation_pressure(double t_k);
// Saturation temperature at p_pa, 611.213 Pa <= p <= pc; empty outside.
std::optional<double> saturation_temperature(double p_pa);

// A state by one of the formulation's Gibbs equations.
struct State {
  int region = 0;           // 1, 2 or 5
  bool metastable = false;  // the metastable-vapour equation answered
  bool saturated = false;   // liquid taken at the saturation pressure (see state())
  double rho = 0.0;         // kg/m3
  double h = 0.0;           // J/kg
  double cp = 0.0;          // J/kg/K
  double cv = 0.0;          // J/kg/K
  double drho_dp = 0.0;     // (d rho / d p) at constant T, kg/m3/Pa
};

// The equation of one region at (t_k, p_pa), without checking that the
// state lies in it: for tests and for the checked calls below.
State region1(double t_k, double p_pa);
State region2(double t_k, double p_pa);
State region2_metastable(double t_k, double p_pa);
State region5(double t_k, double p_pa);

enum class Phase { Liquid, Gas };

inline constexpr double kSaturationMarginK = 1.0;

// A state or why there is none.
struct Result {
  std::optional<State> state;
  std::string reason;  // with no state
};

// The stable state at (t_k, p_pa): region 1, 2 or 5; refused in region 3
// and outside 273.15..2273.15 K, 0 < p <= 100 MPa (50 MPa above 1073.15 K).
Result state(double t_k, double p_pa);

// The state in the phase asked for. Liquid asked: region 1 only; liquid
// above the saturation temperature (or above 623.15 K) is refused, since
// IF97 defines no metastable (superheated) liquid, except within
// kSaturationMarginK of it: the liquid of a stream at its boiling point,
// whose temperature and pressure are rounded either side of the saturation
// line, is the saturated liquid at that temperature. Gas asked: regions 2 and
// 5; vapour below the saturation temperature at p <= 10 MPa answers the
// metastable-vapour equation within its range of validity (to the 5 %
// equilibrium-moisture line), and is refused beyond it. At exactly the
// saturation temperature either phase answers.
Result state(double t_k, double p_pa, Phase asked);

// Viscosity at a density and temperature, 2008 formulation (no critical
// enhancement); empty outside 273.15..1173.15 K or for rho <= 0.
std::optional<double> viscosity(double rho, double t_k);

// Thermal conductivity of a state at t_k, 2011 formulation with the
// industrial critical enhancement; empty outside 273.15..1173.15 K.
std::optional<double> conductivity(const State& s, double t_k);

// Surface tension of the saturated liquid, 1994 release; empty below
// 273.15 K and at or above the critical temperature.
std::optional<double> surface_tension(double t_k);

}  // namespace qnhost::iapws

#endif

// The property library's estimates: the correlation forms, one component's
// value in the library's units, and the mixing rules over a composition.
//
// Library units: heat capacity "CAL/G/DEG K", viscosity "POISE",
// conductivity "CAL/CM/S/DEG K", surface tension "DYNES/CM". An empty
// answer means the library has no estimate: an unknown component, a
// temperature outside a correlation's range, a composition it cannot use.
// Nothing is extrapolated. Pressure (atm) is passed through for the
// corrections that need it; the correlations themselves take none (gas rows
// are ideal or low-pressure values).
#ifndef STPROP_HOSTLIB_PROPERTY_EVAL_H
#define STPROP_HOSTLIB_PROPERTY_EVAL_H

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/property_data.h"
#include "hostlib/property_names.h"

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

// One real component's value with the row that gave it; the reason when
// there is none.
struct PartValue {
  std::optional<double> value;
  const Correlation* row = nullptr;
  const char* reason = "";
};

// Component values kept for the estimates that ask for them again at the
// same temperature: a stream's gas heat capacity is asked by its heat
// capacity and again by the pressure corrections of its viscosity and
// conductivity, its gas viscosity by its viscosity and again by its
// conductivity's mixing rule. Entries are known by the component's address
// and hold for the data it belongs to as it was: a holder clears them
// whenever that data is replaced or changed. The estimates below take one
// optionally; without it every value is worked out afresh.
struct PartValues {
  struct Entry {
    const Component* c = nullptr;  // null: none
    Quantity q = Quantity::HeatCapacity;
    Phase phase = Phase::Liquid;
    double t_k = 0.0;
    PartValue value;
  };
  // The latest value in each place, a place chosen by the component,
  // quantity, phase and temperature (8 bits of their mix): a few mixtures'
  // components rarely share one.
  static constexpr std::size_t kPlaces = 256;
  std::array<Entry, kPlaces> entries{};
  void clear() { entries.fill(Entry{}); }
};

// One component (a pseudo-component through its definition) in the
// library's units.
std::optional<double> component_value(const PropertyData& data, const Component& c, Quantity q,
                                      Phase phase, double t_k, double p_atm,
                                      PartValues* kept = nullptr);

// A composition: fractions by component name, on a mass or mole basis.
// Fractions are normalised by their sum; a zero fraction plays no part.
struct Share {
  std::string component;
  double fraction = 0.0;
};

// An estimate and where it came from: the databases whose rows gave it
// ("curated", "ChemSep", both joined by " and "), the equation or mixing
// rule, and the share of the composition it covers on the rule's basis.
// With no value, the reason.
struct Estimate {
  std::optional<double> value;
  std::string source;
  std::string method;
  double covered = 0.0;
  std::string reason;
  const Correlation* row = nullptr;  // one component's estimate: the row that gave it
};

// A share as the estimates' reasons write it: its percent by "%.3g", then
// " %" ("12.2 %").
std::string percent_text(double share);

// The most a mixture may leave uncovered, on the rule's basis: components
// without an estimate at the phase and temperature, and components the
// library does not know, are left out and the rest renormalised when
// together they make up at most this share.
inline constexpr double kMaxUncovered = 0.05;

// A liquid is mostly water when water makes up at least this mass fraction
// of its covered components; its conductivity and surface tension then mix
// by rules made for aqueous solutions (below). Water is known by its CAS
// number, so Steam and a report's own name for water count too.
inline constexpr double kMostlyWater = 0.5;

// The composition's value by the mixing rules: heat capacity by mass
// fractions; liquid viscosity ln mu = sum x ln mu (Grunberg-Nissan, no
// interaction); gas viscosity by Wilke; liquid conductivity by Vredeveld,
// (sum w / lambda^2)^-1/2; gas conductivity by Wassiljewa with the
// Mason-Saxena coefficients (Wilke's Phi of the component viscosities);
// surface tension by mole fractions. A liquid that is mostly water takes
// Jamieson et al.'s rule for its conductivity (water against the rest) and
// Tamura, Kurata and Odani's for its surface tension (molar volumes by
// Rackett with Yamada-Gunn's Z_RA); where the latter has no value (a solute
// without carbon atoms or critical constants), the mole-fraction mean. Names are matched as the
// name index matches them, with a report's own synonyms when given. No value when a fraction is
// negative or not a number, the fractions sum to nothing, or more than kMaxUncovered is uncovered;
// an unknown component also refuses the mixture when the rule's basis is not the composition's (its
// share on the rule's basis cannot be known without its molecular weight).
Estimate mixture_estimate(const PropertyData& data, const std::vector<Share>& shares, Basis basis,
                          Quantity q, Phase phase, double t_k, double p_atm,
                          const ReportSynonyms* own = nullptr);

// A composition resolved into the components with data of their own
// (pseudo-components through their definitions), once for all the
// estimates of it: the mole and mass fractions among the known components,
// the share (on the composition's own basis) of the names the library does
// not know, or why the composition cannot be used.
struct ResolvedMixture {
  std::optional<std::string> refused;  // set: the composition cannot be used, and why
  std::vector<const Component*> parts;
  std::vector<double> x;  // mole fractions among the known components
  std::vector<double> w;  // mass fractions among the known components
  double unknown = 0.0;
  std::vector<std::string> unknown_names;
};

// Resolves a composition into out, as mixture_estimate does.
void resolve_mixture(const PropertyData& data, const std::vector<Share>& shares, Basis basis,
                     const ReportSynonyms* own, ResolvedMixture& out);

// mixture_estimate of a composition resolved by resolve_mixture (with the
// same data and basis): the same answer, without resolving it again.
Estimate mixture_estimate(const PropertyData& data, const ResolvedMixture& resolved, Basis basis,
                          Quantity q, Phase phase, double t_k, PartValues* kept = nullptr);

// One component's estimate with its provenance.
Estimate component_estimate(const PropertyData& data, const Component& c, Quantity q, Phase phase,
                            double t_k, double p_atm, PartValues* kept = nullptr);

// mixture_estimate's value alone.
std::optional<double> mixture_value(const PropertyData& data, const std::vector<Share>& shares,
                                    Basis basis, Quantity q, Phase phase, double t_k, double p_atm);

}  // namespace qnhost::prop

#endif

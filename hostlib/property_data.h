// The property library's data: its components with their constants and
// temperature correlations, its pseudo-components, and the generic objects
// of its data file (component maps, component families), as read from the
// data file (data/qnprop.json form).
#ifndef STPROP_HOSTLIB_PROPERTY_DATA_H
#define STPROP_HOSTLIB_PROPERTY_DATA_H

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "hostlib/qnstore.h"

namespace qnhost::prop {

// The seven correlated properties, in the data file's spelling.
enum class Property : std::size_t {
  LiquidCp,
  IdealGasCp,
  LiquidViscosity,
  GasViscosity,
  LiquidConductivity,
  GasConductivity,
  SurfaceTension,
};
inline constexpr std::size_t kPropertyCount = 7;
std::string_view property_key(Property p);

// Equation forms, T in K: the curated data's, and those the ChemSep file
// adds (by its equation numbers: 1 constant, 2 to 4 polynomials, 10
// Antoine, 16).
enum class Equation {
  Dippr100,
  Dippr101,
  Dippr102,
  Dippr106,
  Dippr107,
  Dippr114,
  Mulero,
  Ppds9,
  Chemsep1,
  Chemsep2,
  Chemsep3,
  Chemsep4,
  Chemsep10,
  Chemsep16,
};

struct Correlation {
  bool present = false;
  Equation equation = Equation::Dippr100;
  std::array<double, 6> c{};  // C1..C6; coefficients not given are 0
  double eq_tc_k = 0.0;       // DIPPR106, DIPPR114, MULERO
  double tmin_k = 0.0;
  double tmax_k = 0.0;
  std::string source;    // the table the row comes from
  std::string database;  // the database that holds it: "curated", "ChemSep"
};

struct Component {
  std::string name;
  std::string cas;
  std::string formula;               // empty: none given
  std::vector<std::string> aliases;  // other spellings of the name
  double mw = 0.0;                   // kg/kmol
  double tc_k = 0.0;
  double pc_pa = 0.0;
  double tb_k = 0.0;
  double acentric = 0.0;
  double dipole_cm = 0.0;  // dipole moment, C m
  std::vector<std::string> parents;
  std::string corresponding_gas;     // empty: none
  std::string corresponding_liquid;  // empty: none
  std::array<Correlation, kPropertyCount> correlations;
  // Where both databases have a row: the other database's, answering
  // where the chosen row has no value (outside its range).
  std::array<Correlation, kPropertyCount> fallbacks;
  // Pseudo-components: an alias of another component's data ("Steam"), or
  // a fixed mixture by mole fractions ("Hydrocarbon Gas"). Both name only
  // components with data of their own.
  std::string same_as;
  std::vector<std::pair<std::string, double>> mole_fractions;

  bool is_mixture() const { return !mole_fractions.empty(); }
  const Correlation& correlation(Property p) const {
    return correlations[static_cast<std::size_t>(p)];
  }
  const Correlation& fallback(Property p) const { return fallbacks[static_cast<std::size_t>(p)]; }
};

// A generic object of the data file other than a component.
struct DataObject {
  std::string name;
  std::vector<std::string> parents;
  std::vector<std::pair<std::string, SlotValue>> slots;
};

// Common names of components, each naming one or more library components
// (more than one: the name is ambiguous and is refused with them).
struct Synonym {
  std::string text;
  std::vector<std::string> components;
};

// Where both databases have a row for a component's property, the curated
// row answers unless the data file prefers the other database for it
// ("prefer": measured closer to the reference data).
struct Preference {
  std::string component;
  Property property;
  std::string database;
};

class NameIndex;

struct PropertyData {
  std::string file;            // its path in the store
  unsigned long instance = 0;  // the instance it is opened under
  std::vector<DataObject> objects;
  std::vector<Component> components;
  std::vector<Synonym> synonyms;
  std::vector<Preference> preferences;

  PropertyData();
  PropertyData(PropertyData&&) noexcept;
  PropertyData& operator=(PropertyData&&) noexcept;
  ~PropertyData();

  // The component of that exact name, or null.
  const Component* find(std::string_view name) const;
  // Names as they are written (hostlib/property_names.h); built with the
  // data.
  const NameIndex& names() const { return *names_; }
  // Molecular weight of a component, of a pseudo-component through its
  // definition.
  double molecular_weight(const Component& c) const;

  // Adds a second database's compounds (the ChemSep file): a compound of
  // the same CAS number as a component is that component, its constants
  // now the database's, its rows filling the properties the component has
  // no row for and standing behind the others as fallbacks; any other
  // compound becomes a component of its own, under the database's name.
  void add_database(std::vector<Component> compounds);
  // Synonyms naming no component ("nC9 -> N-nonane" without the ChemSep
  // database); the name index leaves them out.
  std::vector<std::string> unresolved_synonyms() const;

 private:
  friend std::variant<PropertyData, LoadError> parse_property_data(const std::string&,
                                                                   const std::string&);
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
  std::unique_ptr<NameIndex> names_;
};

// Reads and checks a data file. Every component a map, an alias or a
// mixture names must be a component of the file, every parent an object or
// component of it, every correlation complete.
std::variant<PropertyData, LoadError> parse_property_data(const std::string& text,
                                                          const std::string& source);

}  // namespace qnhost::prop

#endif

// The names of a stream table: the slots a stream can carry with the
// quantity each holds, the built-in aliases engineers use for them (kept as
// data in data/column-aliases.csv), a user's mapping file, and the simulator
// a table comes from.
#ifndef STPROP_TOOLS_TABLE_NAMES_H
#define STPROP_TOOLS_TABLE_NAMES_H

#include <map>
#include <string>
#include <vector>

#include "tools/table_units.h"

namespace stprop_tool {

// Slots the importer reads itself rather than storing them as they are.
inline constexpr const char* kKindSlot = "{kind}";
inline constexpr const char* kMolarVaporFraction = "{molar vapor fraction}";
inline constexpr const char* kVaporMolecularWeight = "{vapor molecular weight}";
inline constexpr const char* kLiquidMolecularWeight = "{liquid molecular weight}";
inline constexpr const char* kPhaseViscosity = "{viscosity}";
inline constexpr const char* kPhaseConductivity = "{conductivity}";
inline constexpr const char* kPhaseHeatCapacity = "{heat capacity}";
inline constexpr const char* kLeaveOut = "-";

// The quantity a slot (or one of the slots above) holds, or false when the
// name is no slot a stream carries.
bool slot_quantity(const std::string& slot, Quantity& q);

// The key names are compared by: lower case, punctuation as blanks, one
// blank between words, and the spelling variants folded.
std::string name_key(const std::string& name);

// How one column or row name reads.
struct NameReading {
  enum class Kind { Slot, LeaveOut, Refused, Unknown } kind = Kind::Unknown;
  std::string slot;
  std::string units;    // units written inside the name: "Mass Flow (kg/h)"
  std::string how;      // "slot name", "alias", "mapping file"
  std::string message;  // refused: the advice; unknown: close names
};

class NameTable {
 public:
  // The built-in aliases, for the simulator kind of the table.
  explicit NameTable(const std::string& kind);
  // Adds a mapping file (two columns: column name, slot name; "-" leaves
  // the column out). Its names win over the built-in ones. Throws
  // InputError naming the file's line and column.
  void add_mapping(const std::string& text, const std::string& file);
  // How name reads; for an unknown name, with close names when suggest.
  NameReading read(const std::string& name, bool suggest = true) const;

 private:
  struct Entry {
    std::string slot;
    std::string refusal;
    std::string how;
  };
  std::map<std::string, Entry> user_;
  std::map<std::string, Entry> builtin_;
  bool lookup(const std::string& name, NameReading& out) const;
};

// The simulator a table comes from: the source-type text stored in the
// report and the kind that completes it.
struct TableSource {
  std::string source_type;
  std::string kind;
};
// Accepts a kind name (tamrel, vokel, vokex, quesna, dalvor, morkin, zyk)
// or a source-type text the module identifies; throws InputError otherwise.
TableSource resolve_source(const std::string& text);
// The accepted values, for --help.
std::string source_help();

}  // namespace stprop_tool

#endif

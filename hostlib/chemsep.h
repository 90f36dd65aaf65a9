// The open ChemSep pure component database (data/chemsep/chemsep1.xml):
// each <compound> with its constants and the seven correlations the
// property library uses, read with pugixml.
#ifndef STPROP_HOSTLIB_CHEMSEP_H
#define STPROP_HOSTLIB_CHEMSEP_H

#include <string>
#include <variant>
#include <vector>

#include "hostlib/property_data.h"

namespace qnhost::prop {

// A correlation the reader left out, and why (an equation number it does
// not know, other units than the library converts from, a bad range).
struct SkippedRow {
  std::string compound;
  std::string property;  // the file's element name
  std::string why;
};

struct ChemsepData {
  std::vector<Component> compounds;  // rows with database "ChemSep"
  std::vector<SkippedRow> skipped;
};

// The file's compounds. A compound without a name, a CAS number or a
// positive molecular weight, a file that is no XML or has no <compounds>:
// an error naming the place.
std::variant<ChemsepData, LoadError> read_chemsep(const std::string& path);
std::variant<ChemsepData, LoadError> parse_chemsep(const std::string& text,
                                                   const std::string& source);

}  // namespace qnhost::prop

#endif

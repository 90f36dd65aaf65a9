// Component names as engineers write them: the library's names in any case
// and spelling of blanks and hyphens, CAS numbers, formulas where only one
// component has them, the common names of the data file's synonym table and
// a report's own synonyms.
//
// A text is matched level by level, the first level that matches wins:
//   "name"             the library's name (or another spelling the data
//                      gives), exactly
//   "name in any case" the same, letters compared without case
//   "name spelt apart" the same, with blanks, hyphens and underscores left
//                      out ("n butane", "nbutane"; "C2=" stays "C2=")
//   "CAS number"       "74-82-8"
//   "report synonym"   the report's own table (text -> library name)
//   "synonym"          the data file's synonym table ("nC4", "iC5")
//   "formula"          "CO2", "H2S"; a formula of several components is
//                      ambiguous
// A level that names more than one component refuses the text with them as
// candidates; a text no level knows gets the close names as candidates.
#ifndef STPROP_HOSTLIB_PROPERTY_NAMES_H
#define STPROP_HOSTLIB_PROPERTY_NAMES_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qnhost::prop {

struct PropertyData;
struct Component;

// A report's own synonyms: text as written -> library name (or any text
// the library's names match).
using ReportSynonyms = std::vector<std::pair<std::string, std::string>>;

struct NameMatch {
  const Component* component = nullptr;  // null: no unique match
  std::string how;                       // the level that matched, or "ambiguous"
  std::vector<std::string> candidates;   // library names
};

class NameIndex {
 public:
  explicit NameIndex(const PropertyData& data);

  // The component text names. `close` asks for close names as candidates
  // when nothing matches (that costs a pass over every name).
  // `data` is the data the index was built from.
  NameMatch match(const PropertyData& data, std::string_view text,
                  const ReportSynonyms* own = nullptr, bool close = false) const;

 private:
  using Index = std::unordered_map<std::string, std::vector<std::size_t>>;
  Index exact_, folded_, compact_, cas_, synonym_, formula_;

  NameMatch match_names(const PropertyData& data, std::string_view text) const;
};

// Lower case, outer blanks trimmed.
std::string folded(std::string_view text);
// Lower case, without blanks, hyphens and underscores.
std::string compact(std::string_view text);
// The formula a text writes, in Hill order (C, H, then alphabetical; no C:
// all alphabetical): "OCO" and "CO2" give "CO2", "NH3" gives "H3N". Empty
// when the text is no formula.
std::string hill_formula(std::string_view text);

}  // namespace qnhost::prop

#endif

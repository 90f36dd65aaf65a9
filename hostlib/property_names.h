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

#include <array>
#include <functional>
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

  // The component match() finds for text, without its level or candidates;
  // `ambiguous` (when given) tells a text several components answer to from
  // one no level knows. The answers of the data's own levels are kept per
  // text, so that the names a report repeats on every call are looked up
  // once; a report's own synonyms are taken as given on each call.
  const Component* component(const PropertyData& data, std::string_view text,
                             const ReportSynonyms* own = nullptr, bool* ambiguous = nullptr) const;

 private:
  using Index = std::unordered_map<std::string, std::vector<std::size_t>>;
  Index exact_, folded_, compact_, cas_, synonym_, formula_;

  // What the data's levels answer for one (trimmed) text: the name levels
  // (before a report's own synonyms) and the levels after them.
  struct Answer {
    const Component* component = nullptr;
    bool matched = false;  // a level knew the text (ambiguous when component is null)
  };
  struct Known {
    Answer names;
    Answer rest;
  };
  struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  // Bounded: a report that writes ever new names empties it now and then.
  static constexpr std::size_t kKnownTexts = std::size_t{1} << 14;
  mutable std::unordered_map<std::string, Known, ViewHash, std::equal_to<>> known_;
  // The latest texts looked up, each in a place chosen by its length and a
  // few of its letters: a report's names come again and again, and a text
  // found here is neither hashed in full nor looked for in known_. Entries
  // hold what known_ held for the text (the answers never change for one
  // index).
  struct Recent {
    std::string text;
    Known known;
    bool set = false;
  };
  static constexpr std::size_t kRecentTexts = 64;  // the place takes 6 bits
  mutable std::array<Recent, kRecentTexts> recent_{};

  NameMatch match_names(const PropertyData& data, std::string_view text) const;
  NameMatch match_rest(const PropertyData& data, std::string_view text) const;
  Known known(const PropertyData& data, std::string_view trimmed_text) const;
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

// The name index of the property library's components.
#include "hostlib/property_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>

#include "absl/hash/hash.h"
#include "absl/strings/string_view.h"
#include "hostlib/property_data.h"

namespace qnhost::prop {

namespace {

// The result is a view into the caller's text, so it lives no longer than that text. The casts
// matter because isspace is undefined for negative char values.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

void add(std::unordered_map<std::string, std::vector<std::size_t>>& index, std::string key,
         std::size_t component) {
  // hill_formula gives an empty string for a text that is no formula. Were empty keys stored, each
  // such text would find them in formula_ and match there.
  if (key.empty()) return;
  auto& hits = index[std::move(key)];
  // A name and its aliases often reduce to one key. Listing the component twice would make from()
  // see two hits and call a unique name ambiguous.
  if (std::find(hits.begin(), hits.end(), component) == hits.end()) hits.push_back(component);
}

// Edit distance (insertions, deletions, substitutions), stopping early
// once every path is above limit.
std::size_t distance(std::string_view a, std::string_view b, std::size_t limit) {
  // The difference in length is a lower bound on the edits. It is tested by adding, since
  // subtracting unsigned sizes could wrap.
  if (a.size() > b.size() + limit || b.size() > a.size() + limit) return limit + 1;
  // One row of the table is enough: after round i, row[j] is the distance between the first i
  // letters of a and the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous round's row[j - 1], which the loop has already overwritten by the time a
    // substitution needs it.
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
      best = std::min(best, row[j]);
    }
    // The smallest value of a row never falls in later rows, so the end result would exceed limit
    // too. limit + 1 means only "too far", not the real distance.
    if (best > limit) return limit + 1;
  }
  return row[b.size()];
}

// Expects at least one hit, which add() ensures by creating a list only to put a component in it.
// The component pointer refers into data.components and is valid as long as that storage is.
NameMatch from(const PropertyData& data, const std::vector<std::size_t>& hits, const char* how) {
  NameMatch m;
  if (hits.size() == 1) {
    m.component = &data.components[hits.front()];
    m.how = how;
    return m;
  }
  // With how set and component null, callers that test how stop at this level instead of trying a
  // looser one.
  m.how = "ambiguous";
  for (std::size_t i : hits) m.candidates.push_back(data.components[i].name);
  std::sort(m.candidates.begin(), m.candidates.end());
  return m;
}

// The chemical elements' symbols.
constexpr std::string_view kElements[] = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",
    "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge",
    "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd",
    "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd",
    "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg",
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu",
};

bool is_element(std::string_view symbol) {
  return std::find(std::begin(kElements), std::end(kElements), symbol) != std::end(kElements);
}

// Atom counts of a formula written with element symbols, counts and
// parenthesised groups ("CO2", "HOH", "(CH3)2CHCH3"); false when the text is
// not such a formula.
bool count_atoms(std::string_view text, std::size_t& pos, std::map<std::string, long>& atoms,
                 int depth) {
  // A missing count means 1. A written 0 comes back as 0 and an excessive count as -1, both
  // refused by the callers. Testing after each digit stops n long before it could overflow.
  auto count = [&]() {
    long n = 0;
    bool any = false;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      n = n * 10 + (text[pos++] - '0');
      any = true;
      if (n > 100000) return -1L;
    }
    return any ? n : 1L;
  };
  while (pos < text.size()) {
    const char ch = text[pos];
    // The parenthesis is not consumed here: the call that opened the group checks for it and steps
    // over it. At depth 0 nothing was opened, so the text is no formula.
    if (ch == ')') return depth > 0;
    if (ch == '(') {
      if (depth > 8) return false;
      ++pos;
      std::map<std::string, long> group;
      if (!count_atoms(text, pos, group, depth + 1) || pos >= text.size() || text[pos] != ')')
        return false;
      ++pos;
      const long n = count();
      if (n <= 0) return false;
      // In "(CH3)2CHCH3" the group holds C 1 and H 3, doubled to C 2 and H 6; the remaining
      // letters bring the total to C 4 and H 10.
      for (const auto& [element, k] : group) atoms[element] += k * n;
      continue;
    }
    if (!std::isupper(static_cast<unsigned char>(ch))) return false;
    std::size_t end = pos + 1;
    // A lower-case letter always joins the capital before it, so "Co" is one element while "CO" is
    // two.
    if (end < text.size() && std::islower(static_cast<unsigned char>(text[end]))) ++end;
    const std::string symbol(text.substr(pos, end - pos));
    if (!is_element(symbol)) return false;
    pos = end;
    const long n = count();
    if (n <= 0) return false;
    atoms[symbol] += n;
  }
  // Running out of text inside a group means its closing parenthesis is absent.
  return depth == 0;
}

}  // namespace

std::string hill_formula(std::string_view text) {
  text = trimmed(text);
  std::map<std::string, long> atoms;
  std::size_t pos = 0;
  // "()" parses without error but holds no atoms, hence the last test.
  if (text.empty() || !count_atoms(text, pos, atoms, 0) || pos != text.size() || atoms.empty())
    return "";
  std::string out;
  auto put = [&](const std::string& element) {
    auto it = atoms.find(element);
    if (it == atoms.end()) return;
    out += element;
    if (it->second != 1) out += std::to_string(it->second);
    // Erasing comes last because element may refer to the key of this very entry, as it does in
    // the closing loop.
    atoms.erase(it);
  };
  if (atoms.count("C")) {
    put("C");
    put("H");
  }
  while (!atoms.empty()) put(atoms.begin()->first);
  return out;
}

std::string folded(std::string_view text) {
  std::string out(trimmed(text));
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

std::string compact(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (!std::isspace(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_')
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

NameIndex::NameIndex(const PropertyData& data) {
  for (std::size_t i = 0; i < data.components.size(); ++i) {
    const Component& c = data.components[i];
    std::vector<const std::string*> spellings{&c.name};
    for (const std::string& a : c.aliases) spellings.push_back(&a);
    for (const std::string* s : spellings) {
      add(exact_, *s, i);
      add(folded_, folded(*s), i);
      add(compact_, compact(*s), i);
    }
    add(cas_, std::string(trimmed(c.cas)), i);
    add(formula_, hill_formula(c.formula), i);
  }
  // This needs exact_ complete, so it follows the loop above. Targets that are not an exact
  // spelling are skipped, and a synonym leading to several components becomes ambiguous.
  for (const Synonym& s : data.synonyms)
    for (const std::string& name : s.components)
      if (auto it = exact_.find(name); it != exact_.end())
        for (std::size_t i : it->second) add(synonym_, compact(s.text), i);
}

// An empty how in the result means that no level here knew the text. An exact hit wins even if its
// folded form is shared by several components.
NameMatch NameIndex::match_names(const PropertyData& data, std::string_view text) const {
  const std::string_view t = trimmed(text);
  if (auto it = exact_.find(std::string(t)); it != exact_.end())
    return from(data, it->second, "name");
  if (auto it = folded_.find(folded(t)); it != folded_.end())
    return from(data, it->second, "name in any case");
  if (auto it = compact_.find(compact(t)); it != compact_.end())
    return from(data, it->second, "name spelt apart");
  if (auto it = cas_.find(std::string(t)); it != cas_.end())
    return from(data, it->second, "CAS number");
  return {};
}

NameMatch NameIndex::match_rest(const PropertyData& data, std::string_view t) const {
  if (auto it = synonym_.find(compact(t)); it != synonym_.end())
    return from(data, it->second, "synonym");
  if (auto it = formula_.find(hill_formula(t)); it != formula_.end())
    return from(data, it->second, "formula");
  return {};
}

std::size_t NameIndex::ViewHash::operator()(std::string_view s) const {
  return absl::Hash<absl::string_view>{}(absl::string_view(s.data(), s.size()));
}

// Expects trimmed text and the data the index was built from, as neither is part of the key.
// Though const, it writes recent_ and known_, so calls from several threads need outside locking.
NameIndex::Known NameIndex::known(const PropertyData& data, std::string_view t) const {
  // The place: the length and three letters, mixed.
  const std::size_t n = t.size();
  std::uint64_t h = n;
  if (n != 0) {
    // For "methane" this packs 7, 'm', 'h' and 'e'. An empty text has no letters to read and keeps
    // h at 0.
    h = h << 24 | static_cast<std::uint64_t>(static_cast<unsigned char>(t[0])) << 16 |
        static_cast<std::uint64_t>(static_cast<unsigned char>(t[n / 2])) << 8 |
        static_cast<unsigned char>(t[n - 1]);
  }
  // The product wraps at 64 bits and its top six bits give 0 to 63, so the shift must change along
  // with kRecentTexts.
  Recent& recent = recent_[(h * 0x9e3779b97f4a7c15u) >> 58];
  // Different texts can share a place, so the whole text is compared. The flag tells an unused
  // place from a stored empty text.
  if (recent.set && recent.text == t) return recent.known;
  Known k;
  if (auto it = known_.find(t); it != known_.end()) {
    k = it->second;
  } else {
    const NameMatch names = match_names(data, t);
    k.names = {names.component, !names.how.empty()};
    if (!k.names.matched) {
      const NameMatch rest = match_rest(data, t);
      k.rest = {rest.component, !rest.how.empty()};
    }
    // Texts that matched nothing are stored as well. Clearing does not disturb recent_, which
    // holds its own copies.
    if (known_.size() >= kKnownTexts) known_.clear();
    known_.emplace(std::string(t), k);
  }
  recent.text.assign(t);
  recent.known = k;
  recent.set = true;
  return k;
}

const Component* NameIndex::component(const PropertyData& data, std::string_view text,
                                      const ReportSynonyms* own, bool* ambiguous) const {
  auto answer = [&](const Answer& a) {
    if (ambiguous) *ambiguous = a.matched && !a.component;
    return a.component;
  };
  const std::string_view t = trimmed(text);
  if (t.empty()) return answer({});
  const Known k = known(data, t);
  if (k.names.matched) return answer(k.names);
  if (own && !own->empty()) {
    const std::string key = compact(t);
    for (const auto& [synonym, target] : *own) {
      if (compact(synonym) != key) continue;
      const std::string_view target_text = trimmed(target);
      if (target_text.empty()) continue;
      // The target is tried on the name levels only, so one synonym cannot lead to another. If it
      // matches nothing, later entries with the same key still get their turn.
      if (const Known to = known(data, target_text); to.names.matched) return answer(to.names);
    }
  }
  return answer(k.rest);
}

NameMatch NameIndex::match(const PropertyData& data, std::string_view text,
                           const ReportSynonyms* own, bool close) const {
  const std::string_view t = trimmed(text);
  if (t.empty()) return {};
  if (NameMatch m = match_names(data, t); !m.how.empty()) return m;
  if (own) {
    const std::string key = compact(t);
    for (const auto& [synonym, target] : *own) {
      if (compact(synonym) != key) continue;
      NameMatch m = match_names(data, target);
      // An ambiguous target keeps its how and candidates, and is returned just like a unique one.
      if (m.component) m.how = "report synonym";
      if (!m.how.empty()) return m;
    }
  }
  if (NameMatch m = match_rest(data, t); !m.how.empty() || !close) return m;

  NameMatch none;
  // Close names: within a quarter of the text's length in edits (at least
  // one, at most three), of any name, spelling or synonym.
  const std::string key = compact(t);
  // A key of 3 letters allows 1 edit, one of 9 allows 2, and one of 20 allows 3 rather than 5.
  const std::size_t limit = std::clamp<std::size_t>(key.size() / 4, 1, 3);
  std::vector<std::pair<std::size_t, std::string>> near;
  std::set<std::string> seen;
  auto consider = [&](const Index& index) {
    for (const auto& [k, hits] : index) {
      const std::size_t d = distance(key, k, limit);
      if (d > limit) continue;
      for (std::size_t i : hits)
        if (seen.insert(data.components[i].name).second)
          near.emplace_back(d, data.components[i].name);
    }
  };
  consider(compact_);
  consider(synonym_);
  // Pairs sort by distance first and by name among equals, so the five kept below are the nearest.
  std::sort(near.begin(), near.end());
  for (std::size_t i = 0; i < near.size() && i < 5; ++i) none.candidates.push_back(near[i].second);
  return none;
}

}  // namespace qnhost::prop

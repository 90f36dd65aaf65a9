#include "tools/table_units.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "host/qnunits.h"

namespace stprop_tool {
namespace {

constexpr std::array<QuantityInfo, 16> kQuantities{{
    {"text", "", "no units"},
    {"fraction", "", "no units, \"fraction\" or \"%\""},
    {"ratio", "", "no units"},
    {"mass flow", "LB/H", "KG/H, LB/H, T/H, KG/S"},
    {"molar flow", "LBMOL/H", "KMOL/H, LBMOL/H, MOL/S"},
    {"volumetric flow", "CFH", "M3/H, M3/S, L/S, CFH, GPM"},
    {"mass density", "PCF", "KG/M3, PCF, G/CM3"},
    {"temperature", "DEG F", "DEG C, DEG F, K, DEG R"},
    {"pressure", "PSIA", "BAR, KPA, MPA, PA, PSIA, ATM, MM HG (gauge: BARG, PSIG, KPAG)"},
    {"specific heat capacity", "BTU/LB/DEG F", "KJ/KG/K, BTU/LB/DEG F, CAL/G/DEG K"},
    {"molar heat capacity", "BTU/LBMOL/DEG F", "KJ/KMOL/K, BTU/LBMOL/DEG F"},
    {"viscosity", "CPOISE", "CP, MPA-S, PA-S, POISE"},
    {"thermal conductivity", "BTU/H/FT/DEG F", "W/M/K, BTU/H/FT/DEG F"},
    {"surface tension", "DYNES/CM", "N/M, MN/M, DYNES/CM"},
    {"molar mass", "LB/LBMOL", "no units, KG/KMOL, G/MOL, LB/LBMOL"},
    {"power", "BTU/H", "KW, W, KJ/H, BTU/H, MMBTU/H"},
}};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// Runs of blanks become one, as the units library compares texts.
std::string collapse_blanks(std::string_view s) {
  std::string out;
  for (char c : trim(s)) {
    if (c == '\t') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

bool known(const std::string& text) { return !text.empty() && converts_to(text, text.c_str()); }

// The characters other than ASCII that engineers use in unit texts.
std::string replace_symbols(const std::string& text) {
  static const std::pair<std::string_view, std::string_view> kSymbols[] = {
      {"\xc2\xb0", " deg "},       // degree sign
      {"\xc2\xba", " deg "},       // masculine ordinal, typed for a degree sign
      {"\xe2\x84\x83", " degc "},  // degree Celsius sign
      {"\xe2\x84\x89", " degf "},  // degree Fahrenheit sign
      {"\xc2\xb2", "2"},
      {"\xc2\xb3", "3"},
      {"\xc2\xb7", "."},      // middle dot
      {"\xe2\x8b\x85", "."},  // dot operator
      {"^", ""},
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [from, to] : kSymbols) {
      if (text.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

enum class Tok { Word, Divide, Product, Open, Close };
struct Token {
  Tok kind;
  std::string word;  // lower case
};

std::optional<std::vector<Token>> tokenise(const std::string& text) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c)) {
      std::string word;
      while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])))
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
      tokens.push_back({Tok::Word, word});
      continue;
    }
    ++i;
    if (c == '/') {
      tokens.push_back({Tok::Divide, {}});
    } else if (c == '(' || c == '[') {
      tokens.push_back({Tok::Open, {}});
    } else if (c == ')' || c == ']') {
      tokens.push_back({Tok::Close, {}});
    } else if (c == '.' || c == '*' || c == ' ' || c == '\t' || c == '-') {
      if (!tokens.empty() && tokens.back().kind == Tok::Product) continue;
      tokens.push_back({Tok::Product, {}});
    } else {
      return std::nullopt;
    }
  }
  return tokens;
}

bool is_pressure_word(const std::string& w) {
  return w == "bar" || w == "psi" || w == "kpa" || w == "mpa" || w == "pa" || w == "mbar" ||
         w == "atm";
}

// One word in the units library's spelling.
std::string library_word(const std::string& w) {
  static const std::pair<std::string_view, std::string_view> kWords[] = {
      {"c", "DEG C"},    {"f", "DEG F"},      {"r", "DEG R"},      {"degc", "DEG C"},
      {"degf", "DEG F"}, {"degr", "DEG R"},   {"degk", "K"},       {"kelvin", "K"},
      {"kmole", "KMOL"}, {"kgmole", "KGMOL"}, {"lbmole", "LBMOL"}, {"mole", "MOL"},
      {"gmole", "GMOL"}, {"lbm", "LB"},       {"lbs", "LB"},       {"dyn", "DYNE"},
      {"usgpm", "GPM"},  {"hrs", "H"},        {"secs", "S"},       {"bara", "BAR"},
      {"kpaa", "KPA"},   {"mpaa", "MPA"},     {"cps", "CP"},       {"mmhg", "MMHG"},
      {"litre", "L"},    {"liter", "L"},      {"tonnes", "TONNE"}, {"cal", "CAL"},
  };
  for (const auto& [from, to] : kWords)
    if (w == from) return std::string(to);
  return upper(w);
}

// The spelling rules: degree signs and "deg", C/F/R for temperatures,
// superscripts and "^" for powers, "." " " "·" "*" for products, every
// factor after the first "/" in the denominator ("kJ/kg.K" is kJ/(kg K)),
// "(a)" for absolute. gauge is set for a gauge pressure ("barg", "bar(g)",
// "psig", "kPa g").
std::string spell(const std::string& text, bool& gauge) {
  gauge = false;
  auto tokens = tokenise(replace_symbols(text));
  if (!tokens) return {};
  // Drop an absolute or gauge mark after a pressure: "(a)", "(g)", "abs",
  // "gauge", or a trailing "g" on the word itself.
  std::vector<Token> t;
  for (std::size_t i = 0; i < tokens->size(); ++i) {
    const Token& k = (*tokens)[i];
    if (k.kind == Tok::Word) {
      const std::string& w = k.word;
      const bool after_pressure = [&] {
        for (std::size_t j = t.size(); j-- > 0;) {
          if (t[j].kind == Tok::Word) return is_pressure_word(t[j].word);
          if (t[j].kind != Tok::Product && t[j].kind != Tok::Open) return false;
        }
        return false;
      }();
      if (after_pressure &&
          (w == "a" || w == "abs" || w == "absolute" || w == "g" || w == "gauge" || w == "gage")) {
        if (w[0] == 'g') gauge = true;
        while (!t.empty() && (t.back().kind == Tok::Product || t.back().kind == Tok::Open))
          t.pop_back();
        // the closing bracket of "(a)"
        if (i + 1 < tokens->size() && (*tokens)[i + 1].kind == Tok::Close) ++i;
        continue;
      }
      if (w.size() > 1 && w.back() == 'g' && is_pressure_word(w.substr(0, w.size() - 1))) {
        gauge = true;
        t.push_back({Tok::Word, w.substr(0, w.size() - 1)});
        continue;
      }
    }
    t.push_back(k);
  }
  while (!t.empty() && t.back().kind == Tok::Product) t.pop_back();
  while (!t.empty() && t.front().kind == Tok::Product) t.erase(t.begin());
  // Outer brackets around the whole text: "(kg/h)".
  if (t.size() >= 2 && t.front().kind == Tok::Open && t.back().kind == Tok::Close) {
    t.erase(t.begin());
    t.pop_back();
  }
  // Words that belong together: "deg C", "mm Hg", "lb mol", "kg-mol".
  std::vector<std::string> factors;  // library words, "/" marks a division
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Divide) {
      factors.emplace_back("/");
      continue;
    }
    if (t[i].kind != Tok::Word) continue;
    std::string w = t[i].word;
    auto next_word = [&]() -> const std::string* {
      std::size_t j = i + 1;
      if (j < t.size() && t[j].kind == Tok::Product) ++j;
      return j < t.size() && t[j].kind == Tok::Word ? &t[j].word : nullptr;
    };
    auto skip_next = [&] {
      ++i;
      if (t[i].kind == Tok::Product) ++i;
    };
    const std::string* n = next_word();
    if ((w == "deg" || w == "degree" || w == "degrees") && n &&
        (*n == "c" || *n == "f" || *n == "r" || *n == "k")) {
      w = "deg" + *n;
      skip_next();
    } else if ((w == "mm" || w == "in") && n && *n == "hg") {
      w += "hg";
      skip_next();
      if (w == "inhg") {
        factors.emplace_back("IN HG");
        continue;
      }
    } else if ((w == "lb" || w == "kg" || w == "g" || w == "k") && n &&
               (*n == "mol" || *n == "mole")) {
      w = (w == "k" ? std::string("kmol") : w + "mol");
      skip_next();
    }
    factors.push_back(library_word(w));
  }
  std::string out;
  bool denominator = false, any_numerator = false;
  for (const auto& f : factors) {
    if (f == "/") {
      if (!any_numerator || out.back() == '/') return {};
      denominator = true;
      out += "/";
      continue;
    }
    if (!denominator) {
      if (any_numerator) out += "-";
      any_numerator = true;
    } else if (out.back() != '/') {
      out += "/";
    }
    out += f;
  }
  if (out.empty() || out.back() == '/') return {};
  return out;
}

}  // namespace

const QuantityInfo& quantity_info(Quantity q) { return kQuantities[static_cast<std::size_t>(q)]; }

bool converts_to(const std::string& text, const char* probe) {
  double in = 1.0, out = 0.0;
  char message[256] = {};
  return units_adjust(text.c_str(), probe, &in, &out, message, "", "b") != 0;
}

std::optional<double> convert(double value, const std::string& from, const std::string& to) {
  double out = 0.0;
  char message[256] = {};
  if (units_adjust(from.c_str(), to.c_str(), &value, &out, message, "", "b") == 0)
    return std::nullopt;
  return out;
}

std::string library_spelling(const std::string& text) {
  const std::string plain = upper(collapse_blanks(text));
  if (known(plain)) return plain;
  bool gauge = false;
  std::string spelt = spell(text, gauge);
  if (gauge || !known(spelt)) return {};
  return spelt;
}

namespace {

// What a known unit text measures, for a refusal.
std::string what_it_measures(const std::string& units) {
  char eq[128] = {};
  double in = 1.0, out = 0.0;
  if (units_get_eq_2(units.c_str(), eq, &in, &out, "", "b") == 0) return "a unit of another kind";
  for (const auto& q : kQuantities)
    if (*q.probe && converts_to(eq, q.probe)) return std::string("a ") + q.name + " unit";
  return std::string("a unit of another kind (like ") + eq + ")";
}

bool one_of(const std::string& s, std::initializer_list<std::string_view> texts) {
  return std::find(texts.begin(), texts.end(), s) != texts.end();
}

}  // namespace

std::optional<UnitReading> read_units(const std::string& text, Quantity q, std::string& why) {
  const QuantityInfo& info = quantity_info(q);
  const std::string given = collapse_blanks(text);
  const std::string l = lower(given);
  UnitReading r;
  if (q == Quantity::Text) {
    if (given.empty()) return r;
    why = "a text takes no units";
    return std::nullopt;
  }
  if (q == Quantity::Fraction || q == Quantity::Ratio) {
    if (one_of(l, {"", "-", "fraction", "frac", "mass fraction", "mass frac", "wt frac",
                   "weight fraction", "kg/kg", "lb/lb", "w/w"}))
      return r;
    if (one_of(l, {"%", "wt%", "wt %", "mass %", "mass%", "% mass", "%wt"})) {
      r.scale = 0.01;
      r.percent = true;
      return r;
    }
    if (one_of(l, {"mol frac", "mole frac", "mole fraction", "molar fraction", "mol fraction",
                   "mol%", "mol %", "mole %", "kmol/kmol", "mol/mol"})) {
      why = "\"" + given + "\" is a molar basis; this slot holds a mass " + info.name;
      return std::nullopt;
    }
    why = "\"" + given + "\" is not a unit of a " + info.name + "; a " + info.name + " takes " +
          info.accepted;
    return std::nullopt;
  }
  // Megawatts: the units library has no such unit; a duty in MW is written
  // in KW, the value scaled.
  if (q == Quantity::Power && (l == "mw" || l == "megawatt" || l == "megawatts")) {
    r.units = "KW";
    r.scale = 1000.0;
    return r;
  }
  if (given.empty()) {
    if (q == Quantity::MolarMass) {
      r.units = "KG/KMOL";
      return r;
    }
    why = std::string("no units: a ") + info.name + " needs units (" + info.accepted + ")";
    return std::nullopt;
  }
  // The text as the units library reads it, or spelt by the rules; where
  // both are units, the one of the slot's quantity ("LB-MOL/H" reads as
  // pound times mole per hour, "LBMOL/H" as the molar flow meant).
  bool gauge = false;
  std::string units = upper(given);
  const std::string spelt = spell(given, gauge);
  if (!known(units) ||
      (!converts_to(units, info.probe) && known(spelt) && converts_to(spelt, info.probe))) {
    units = spelt;
  } else {
    gauge = false;
  }
  if (units.empty() || !known(units)) {
    why = "the units library does not know \"" + given + "\"; a " + info.name + " takes " +
          info.accepted;
    return std::nullopt;
  }
  if (!converts_to(units, info.probe)) {
    why = "\"" + given + "\" is " + what_it_measures(units) + ", not a " + info.name + " unit; a " +
          info.name + " takes " + info.accepted;
    return std::nullopt;
  }
  if (gauge) {
    if (q != Quantity::Pressure) {
      why = "\"" + given + "\" is a gauge pressure, not a " + std::string(info.name);
      return std::nullopt;
    }
    const auto atmosphere = convert(1.0, "ATM", units);
    if (!atmosphere) {
      why = "the standard atmosphere cannot be written in \"" + units + "\"";
      return std::nullopt;
    }
    r.gauge = true;
    r.offset = *atmosphere;
  }
  r.units = units;
  return r;
}

}  // namespace stprop_tool

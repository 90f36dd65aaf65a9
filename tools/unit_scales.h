// Conversions a run asks again and again between the same few unit texts,
// each pair worked out once. Most are a plain scale (a property's units,
// a flow's, a density's): such a conversion is the value times the scale
// the units library answers for 1, which is what the library computes
// itself (its value times scale plus a shift of 0), with a result that is
// not a finite number refused as it refuses it. A pair with a shift (a
// temperature's) or one the library refuses is asked of the library at
// each call, as are the pairs past the first kPairs.
#ifndef STPROP_TOOLS_UNIT_SCALES_H
#define STPROP_TOOLS_UNIT_SCALES_H

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/qnunits.h"

namespace stprop_tool {

class UnitScales {
 public:
  // As units_adjust(from, to, &value, out, ...) != 0: whether value
  // converts from one unit text to the other, and to what (a zero's sign
  // aside, which no comparison tells apart).
  bool convert(const std::string& from, const std::string& to, double value, double* out) {
    const Pair* pair = find(from, to);
    if (pair == nullptr || !pair->scale_only) return ask(from.c_str(), to.c_str(), value, out);
    const double result = value * pair->scale;
    if (!std::isfinite(result)) return false;
    *out = result;
    return true;
  }

 private:
  static constexpr std::size_t kPairs = 64;
  struct Pair {
    std::string from, to;
    bool scale_only = false;  // converts, with no shift
    double scale = 0.0;
  };

  static bool ask(const char* from, const char* to, double value, double* out) {
    double in = value;
    return units_adjust(from, to, &in, out, nullptr, "", "") != 0;
  }

  static bool same(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
  }

  const Pair* find(const std::string& from, const std::string& to) {
    for (const Pair& p : pairs_)
      if (same(p.from, from) && same(p.to, to)) return &p;
    if (pairs_.size() >= kPairs) return nullptr;
    Pair p;
    p.from = from;
    p.to = to;
    double zero = 1.0, one = 0.0;
    if (ask(from.c_str(), to.c_str(), 0.0, &zero) && zero == 0.0 &&
        ask(from.c_str(), to.c_str(), 1.0, &one) && std::isfinite(one)) {
      p.scale_only = true;
      p.scale = one;
    }
    pairs_.push_back(std::move(p));
    return &pairs_.back();
  }

  std::vector<Pair> pairs_;
};

}  // namespace stprop_tool

#endif

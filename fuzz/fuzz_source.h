// The fuzz targets' reading of their input: picks from tables, numbers
// that include the awkward ones, and texts that include the ones at and
// around the module's fixed widths.
#ifndef STPROP_FUZZ_FUZZ_SOURCE_H
#define STPROP_FUZZ_FUZZ_SOURCE_H

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace stprop_fuzz {

// Numbers a conversion or a comparison is most likely to get wrong.
inline constexpr double kAwkwardNumbers[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    100.0,
    1000.0,
    -459.67,
    -460.0,
    -273.15,
    14.696,
    1e-20,
    1e20,
    1e308,
    -1e308,
    DBL_MAX,
    -DBL_MAX,
    DBL_MIN,
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    1e-310,
    2147483648.0,
    -2147483649.0,
    9.3e18,
    -9.3e18,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
};

// Lengths at and around the fixed widths (127/128, 255/256, 511/512) and
// well beyond them.
inline constexpr std::size_t kWidthLengths[] = {126, 127, 128, 129, 254, 255,  256,
                                                257, 510, 511, 512, 513, 2000, 4000};

class Source {
 public:
  Source(const std::uint8_t* data, std::size_t size) : fdp_(data, size) {}

  bool empty() { return fdp_.remaining_bytes() == 0; }
  bool flag() { return fdp_.ConsumeBool(); }
  int in_range(int low, int high) { return fdp_.ConsumeIntegralInRange<int>(low, high); }
  std::size_t index(std::size_t count) {
    return count == 0 ? 0 : fdp_.ConsumeIntegralInRange<std::size_t>(0, count - 1);
  }
  template <typename T, std::size_t N>
  const T& pick(const T (&table)[N]) {
    return table[index(N)];
  }
  template <typename T>
  const T& pick(const std::vector<T>& table) {
    return table[index(table.size())];
  }

  // An awkward number, or any bit pattern at all.
  double number() {
    if (flag()) return pick(kAwkwardNumbers);
    return std::bit_cast<double>(fdp_.ConsumeIntegral<std::uint64_t>());
  }

  // Ints around the ranges the exports branch on.
  int integer() {
    static constexpr int kInts[] = {-1,
                                    0,
                                    1,
                                    2,
                                    3,
                                    4,
                                    5,
                                    6,
                                    7,
                                    8,
                                    9,
                                    10,
                                    99,
                                    -5,
                                    std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max()};
    if (flag()) return pick(kInts);
    return fdp_.ConsumeIntegral<int>();
  }

  // Raw bytes without a zero, up to max characters.
  std::string raw_text(std::size_t max) {
    std::string s = fdp_.ConsumeRandomLengthString(max);
    for (char& c : s)
      if (c == '\0') c = ' ';
    return s;
  }

  // A text of one of the width lengths, made of a pool text padded with a
  // repeated character, so that a truncated text may equal a real name.
  std::string long_text(const std::vector<std::string>& pool) {
    std::string s = pool.empty() ? std::string() : pick(pool);
    const std::size_t length = pick(kWidthLengths);
    const char fill = flag() ? 'A' : ' ';
    if (s.size() < length) s.append(length - s.size(), fill);
    s.resize(length);
    return s;
  }

  // A pool text, a long one, or raw bytes.
  std::string text(const std::vector<std::string>& pool) {
    switch (in_range(0, 7)) {
      case 0:
        return long_text(pool);
      case 1:
        return raw_text(48);
      default:
        return pool.empty() ? std::string() : pick(pool);
    }
  }

  FuzzedDataProvider& provider() { return fdp_; }

 private:
  FuzzedDataProvider fdp_;
};

}  // namespace stprop_fuzz

#endif

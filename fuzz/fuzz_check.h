// Checks of the fuzz targets: a broken property ends the run with its
// message, so libFuzzer keeps the input that broke it.
#ifndef STPROP_FUZZ_FUZZ_CHECK_H
#define STPROP_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_FAIL(what)                                                             \
  do {                                                                              \
    std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, what); \
    std::abort();                                                                   \
  } while (0)

#define FUZZ_CHECK(condition)                \
  do {                                       \
    if (!(condition)) FUZZ_FAIL(#condition); \
  } while (0)

#endif

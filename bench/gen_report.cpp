// stprop_gen_report KIND N SEED OUT: writes a seeded report of N streams of
// one simulator kind ("-" for OUT writes to standard output) and prints
// what it holds.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "bench/report_gen.h"

namespace {

// Returns 2 so that main can hand it straight back as the exit code; 1 is kept for a file or
// generator failure.
int usage() {
  std::fprintf(stderr, "usage: stprop_gen_report KIND N SEED OUT\n  KIND:");
  for (const std::string& k : stprop_bench::report_kinds()) std::fprintf(stderr, " %s", k.c_str());
  std::fprintf(stderr, "\n  N: streams (1 to 10000000); SEED: a whole number; OUT: file or -\n");
  return 2;
}

// Takes plain decimal digits only. The first character is tested because strtoull itself would
// skip spaces and accept a sign, "-1" becoming a huge value; errno catches a number over the range
// and end catches trailing text such as "12x".
bool whole_number(const char* text, unsigned long long& value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && end != nullptr && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return usage();
  const std::string kind = argv[1];
  unsigned long long streams = 0;
  unsigned long long seed = 0;
  if (!stprop_bench::known_report_kind(kind) || !whole_number(argv[2], streams) || streams == 0 ||
      streams > 10000000 || !whole_number(argv[3], seed))
    return usage();
  const std::string out_path = argv[4];
  // Opened only once the arguments have passed, since "wb" empties an existing file.
  std::FILE* out = out_path == "-" ? stdout : std::fopen(out_path.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "stprop_gen_report: %s: %s\n", out_path.c_str(), std::strerror(errno));
    return 1;
  }
  try {
    const auto s = stprop_bench::write_report(kind, streams, seed, out);
    // Buffered data may reach the file only in fclose, so a full disk can show up here; standard
    // output is left open.
    if (out != stdout && std::fclose(out) != 0) {
      std::fprintf(stderr, "stprop_gen_report: %s: %s\n", out_path.c_str(), std::strerror(errno));
      return 1;
    }
    // The summary goes to standard error, so with "-" it does not mix with the report.
    std::fprintf(stderr,
                 "%s: %zu material, %zu energy streams; %zu with base streams, %zu renamed lines, "
                 "%zu with component data, %zu project streams with component flows; %llu bytes\n",
                 kind.c_str(), s.material_streams, s.energy_streams, s.derived_streams,
                 s.renamed_lines, s.component_streams, s.project_component_streams,
                 static_cast<unsigned long long>(s.bytes));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stprop_gen_report: %s\n", e.what());
    return 1;
  }
  return 0;
}

// Prints the export table, one row a line: symbol, name, kinds, result,
// separated by tabs. Fails when a row's kinds do not give one kind a
// parameter, or name a kind or result the table does not define.
#include <cstdio>
#include <set>
#include <string>

#include "include/stprop_exports.h"

namespace {

const std::set<std::string> kKinds = {
    "object",       "stream",       "simobject", "baseobject", "handle_a",   "handle_b",
    "list_a",       "list_b",       "null",      "text",       "units",      "file",
    "project_file", "project_name", "buffer",    "out",        "int",        "uint",
    "code",         "double",       "length",    "out_double", "ref_double", "basis",
    "names4",       "locations4",   "parents"};
const std::set<std::string> kResults = {"void",  "one",      "bool", "source",
                                        "phase", "quotient", "flow", "number"};

int failures = 0;

void row(const char* name, const char* symbol, const char* kinds, const char* result,
         std::size_t parameters) {
  const auto parsed = stprop_exports::parse_kinds(kinds);
  if (parsed.size() != parameters) {
    std::fprintf(stderr, "%s: %zu kinds for %zu parameters\n", name, parsed.size(), parameters);
    ++failures;
  }
  for (const auto& k : parsed) {
    if (!kKinds.count(k.kind)) {
      std::fprintf(stderr, "%s: unknown kind \"%s\"\n", name, k.kind.c_str());
      ++failures;
    }
    if ((k.kind == "buffer" || k.kind == "out" || k.kind == "length") && k.width == 0) {
      std::fprintf(stderr, "%s: %s without a width\n", name, k.kind.c_str());
      ++failures;
    }
  }
  if (!kResults.count(result)) {
    std::fprintf(stderr, "%s: unknown result kind \"%s\"\n", name, result);
    ++failures;
  }
  std::printf("%s\t%s\t%s\t%s\n", symbol, name, kinds, result);
}

}  // namespace

int main() {
#define STPROP_DUMP_ROW(fn, name, symbol, sig, kinds, result) \
  row(name, symbol, kinds, result, stprop_exports::arity(STPROP_EXPORT_POINTER(fn, sig)));
  STPROP_EXPORT_TABLE(STPROP_DUMP_ROW)
#undef STPROP_DUMP_ROW
  return failures == 0 ? 0 : 1;
}

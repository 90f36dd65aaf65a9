// `stprop call STORE EXPORT ARGS...`: calls any one export of the module on
// objects of a store, prints its result, its out-parameters, the module's
// messages and the slots that changed, and writes the store with -o.
//
// Arguments by kind:
//   object     CLASS:NAME, looked up in the project's file, then the
//              simulator case's file; CLASS:NAME@FILE names the file;
//              "null" passes a null object
//   handles    an object as above, passed as its two procedural handles
//   lists      an object as above, passed as its slot-name and value lists
//   text       passed as written ("null" is not special)
//   buffer     an in/out text buffer starting with the text written
//   int, double, basis (0, 1 or 2)
// Out-parameters (numbers, texts, the four names and locations of the
// composition exports, a parents list) take no argument and are printed.
#ifndef STPROP_TOOLS_CALL_H
#define STPROP_TOOLS_CALL_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace stprop_tool {

struct CallOptions {
  std::string store;
  std::string export_name;
  std::vector<std::string> args;
  std::string output;
  bool in_place = false;
  bool list = false;
};

// An existing file, or "-" for standard input.
CLI::Validator file_or_stdin();

void add_call_options(CLI::App& app, CallOptions& options);
int run_call(const CallOptions& options);

}  // namespace stprop_tool

#endif

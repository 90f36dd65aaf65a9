// The results of a run as the tool shows them: per stream, every quantity
// with the value as stored, its units and where it came from, and the
// findings about the input. The table, the CSV, the results file and the
// HTML report are all written from this one model.
#ifndef STPROP_TOOLS_RESULTS_H
#define STPROP_TOOLS_RESULTS_H

#include <optional>
#include <string>
#include <vector>

namespace stprop_tool {

// Where a shown value came from.
enum class Source {
  Absent,     // the stream has no such value
  Report,     // as the simulator gave it, untouched
  Derived,    // written by a stream check or a flow or density derivation
  Kept,       // a simulator value the estimator kept
  Estimated,  // a property-library estimate (detail: by what)
  Fallback,   // the module's fixed default, the library having none (detail: why)
  NoInput,    // written as 0 because a required input was missing
};

inline const char* source_name(Source s) {
  switch (s) {
    case Source::Absent:
      return "";
    case Source::Report:
      return "report";
    case Source::Derived:
      return "derived";
    case Source::Kept:
      return "kept";
    case Source::Estimated:
      return "estimated";
    case Source::Fallback:
      return "fallback";
    case Source::NoInput:
      return "no input";
  }
  return "";
}

struct ResultValue {
  std::string quantity;         // "mass flow", "density", "volumetric flow", "heat capacity", ...
  std::string phase;            // "liquid", "vapour", "solid", "total", or "" when none applies
  std::string slot;             // the slot it was read from, "" when absent
  std::optional<double> value;  // as stored; empty when absent or not a number
  std::string text;             // a text value as stored (a component's name), else ""
  std::string units;            // as stored
  Source source = Source::Absent;
  std::string detail;  // how it was estimated, or why it fell back
};

// Something in the input that will give a wrong or empty result.
struct Finding {
  std::string file;
  std::string object;  // "" when the finding is about the file
  std::string slot;    // "" when it is about the object
  std::string message;
};

struct StreamResult {
  std::string name;
  unsigned long class_id = 0;
  bool energy = false;
  std::vector<ResultValue> values;
};

struct RunResults {
  std::string report;  // the report's file name
  std::string project;
  std::string simulator;  // the kind that ran, "(not run)"
  int unit_type = 0;      // the project's unit type for the run
  std::vector<StreamResult> streams;
  std::vector<Finding> findings;
};

}  // namespace stprop_tool

#endif

// The results of a run as the tool shows them: per stream, every quantity
// with the value as stored, its units and where it came from, and the
// findings about the input. The table, the CSV, the results file and the
// HTML report are all written from this one model.
#ifndef STPROP_TOOLS_RESULTS_H
#define STPROP_TOOLS_RESULTS_H

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace stprop_tool {

// A text of the results. A run repeats the same quantities, phases, slots,
// units and details across its streams, so each distinct text is kept once
// for the life of the process and a value holds only a pointer to it. The
// pool has no lock: texts are made on one thread at a time (in `complete`,
// the results' thread while it runs, else the main thread).
class Text {
 public:
  Text() = default;                                         // ""
  Text(const char* text) : Text(std::string_view(text)) {}  // NOLINT: implicit, as a string's
  Text(const std::string& text) : Text(std::string_view(text)) {}  // NOLINT
  Text(std::string_view text);                                     // NOLINT

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT
  const char* c_str() const { return text_->c_str(); }
  bool empty() const { return text_->empty(); }
  std::size_t size() const { return text_->size(); }
  Text& operator+=(std::string_view more);

  // The same text is the same pointer.
  friend bool operator==(const Text& a, const Text& b) { return a.text_ == b.text_; }
  friend bool operator==(const Text& a, const char* b) { return *a.text_ == b; }
  friend bool operator==(const Text& a, const std::string& b) { return *a.text_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const Text& t) { return out << *t.text_; }

 private:
  static const std::string* empty_text();
  const std::string* text_ = empty_text();
};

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
  Text quantity;                // "mass flow", "density", "volumetric flow", "heat capacity", ...
  Text phase;                   // "liquid", "vapour", "solid", "total", or "" when none applies
  Text slot;                    // the slot it was read from, "" when absent
  std::optional<double> value;  // as stored; empty when absent or not a number
  Text text;                    // a text value as stored (a component's name), else ""
  Text units;                   // as stored
  Source source = Source::Absent;
  Text detail;  // how it was estimated, or why it fell back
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

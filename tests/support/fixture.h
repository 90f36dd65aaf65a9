// Test fixtures: a small store built in a line or two.
//
// ModuleTest resets the store and builds one project "demo.prj" / "DEMO"
// whose simulator case "proc" lives in "demo.sim" with the simulator type
// given to the constructor, then initialises the module on it. Tests add
// streams and simulator-case objects with the helpers and open host
// handles on them.
#ifndef STPROP_TESTS_SUPPORT_FIXTURE_H
#define STPROP_TESTS_SUPPORT_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/qnobject.h"
#include "hostlib/qnstore.h"

namespace stprop_test {

inline constexpr const char* kProjectFile = "demo.prj";
inline constexpr const char* kProjectName = "DEMO";
inline constexpr const char* kSimCaseFile = "demo.sim";
inline constexpr unsigned long kUserInstance = 1;

// Builds the demo project in an empty store (no module initialisation).
void build_demo_project(int sim_type, int unit_type = 0);

// Slot value shorthands.
inline qnhost::SlotValue num(double v, const char* units = "") {
  return qnhost::SlotValue::Number(v, units);
}
inline qnhost::SlotValue text(const char* t) { return qnhost::SlotValue::Text(t); }
inline qnhost::SlotValue list(std::vector<std::string> items) {
  return qnhost::SlotValue::List(std::move(items));
}

class ModuleTest : public ::testing::Test {
 protected:
  explicit ModuleTest(int sim_type = 1, int unit_type = 0)
      : sim_type_(sim_type), unit_type_(unit_type) {}
  void SetUp() override;     // reset, build the project, initialise the module
  void TearDown() override;  // terminate the module, reset the store

  // Records in the project file (streams, generic objects) and in the
  // simulator case file (simulator-case objects).
  qnhost::ObjectRef add_stream(const std::string& name, unsigned long class_id = 3005);
  qnhost::ObjectRef add_sim_object(const std::string& name, unsigned long class_id = 705);
  qnhost::ObjectRef add_generic(const std::string& name, const std::string& file = kProjectFile);

  // Host handles (owned by the test).
  std::unique_ptr<CqnStream> open_stream(const std::string& name, unsigned long class_id = 3005);
  std::unique_ptr<CqnSimCaseObject> open_sim_object(const std::string& name,
                                                    unsigned long class_id = 705);
  std::unique_ptr<CqnGenericObject> open_generic(const std::string& name,
                                                 const std::string& file = kProjectFile);

  // Slot access on records.
  static void set(const qnhost::ObjectRef& ref, const std::string& slot,
                  const qnhost::SlotValue& v) {
    qnhost::set_slot(ref, slot, v);
  }
  static std::optional<qnhost::SlotValue> get(const qnhost::ObjectRef& ref,
                                              const std::string& slot) {
    return qnhost::get_slot(ref, slot);
  }
  // The number of a number slot (fails the test when absent or not a number).
  static double number(const qnhost::ObjectRef& ref, const std::string& slot);
  static std::string units(const qnhost::ObjectRef& ref, const std::string& slot);

  CqnSimCase* sim_case();  // a handle on "proc", owned by the fixture

  int sim_type_;
  int unit_type_;

 private:
  std::unique_ptr<CqnSimCase> sim_case_;
};

}  // namespace stprop_test

#endif

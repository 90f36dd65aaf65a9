#include "support/fixture.h"

#include "include/stprop.h"

namespace stprop_test {

void build_demo_project(int sim_type, int unit_type) {
  qnhost::reset();
  qnhost::add_file(kProjectFile, kUserInstance);
  qnhost::add_file(kSimCaseFile, kUserInstance);
  qnhost::add_project(kProjectFile, kProjectName);
  qnhost::add_sim_case(kProjectFile, "proc", kSimCaseFile, sim_type);
  qnhost::set_unit_type(unit_type);
}

void ModuleTest::SetUp() {
  build_demo_project(sim_type_, unit_type_);
  ASSERT_EQ(st_prop_Initialize_api_init(kUserInstance, kProjectFile, kProjectName), 1);
  qnhost::reset_counters();
  qnhost::clear_messages();
}

void ModuleTest::TearDown() {
  sim_case_.reset();
  st_prop_terminate_init();
  qnhost::reset();
}

qnhost::ObjectRef ModuleTest::add_stream(const std::string& name, unsigned long class_id) {
  return qnhost::add_object(kProjectFile, class_id, name);
}

qnhost::ObjectRef ModuleTest::add_sim_object(const std::string& name, unsigned long class_id) {
  return qnhost::add_object(kSimCaseFile, class_id, name);
}

qnhost::ObjectRef ModuleTest::add_generic(const std::string& name, const std::string& file) {
  return qnhost::add_object(file, QN_CLASS_GENERIC, name);
}

CqnSimCase* ModuleTest::sim_case() {
  if (!sim_case_)
    sim_case_.reset(new CqnSimCase(kUserInstance, "proc", kProjectFile, kProjectName, 0, 4));
  return sim_case_.get();
}

std::unique_ptr<CqnStream> ModuleTest::open_stream(const std::string& name,
                                                   unsigned long class_id) {
  CqnProject project(kUserInstance, kProjectFile, kProjectName, 0, nullptr, nullptr, 0);
  return std::unique_ptr<CqnStream>(new CqnStream(name.c_str(), class_id, &project, 0));
}

std::unique_ptr<CqnSimCaseObject> ModuleTest::open_sim_object(const std::string& name,
                                                              unsigned long class_id) {
  return std::unique_ptr<CqnSimCaseObject>(
      new CqnSimCaseObject(name.c_str(), class_id, sim_case(), 0));
}

std::unique_ptr<CqnGenericObject> ModuleTest::open_generic(const std::string& name,
                                                           const std::string& file) {
  return std::unique_ptr<CqnGenericObject>(
      new CqnGenericObject(kUserInstance, file.c_str(), name.c_str(), 0, nullptr, 0));
}

double ModuleTest::number(const qnhost::ObjectRef& ref, const std::string& slot) {
  auto v = qnhost::get_slot(ref, slot);
  EXPECT_TRUE(v.has_value()) << "slot \"" << slot << "\" of " << ref.name << " is absent";
  if (!v) return 0.0;
  EXPECT_EQ(v->kind, qnhost::SlotValue::Kind::Number) << "slot \"" << slot << "\"";
  return v->number;
}

std::string ModuleTest::units(const qnhost::ObjectRef& ref, const std::string& slot) {
  auto v = qnhost::get_slot(ref, slot);
  return v ? v->text : std::string();
}

}  // namespace stprop_test

// Start-up and shut-down of the module, seen through the host's counters:
// what is created, kept, released and started.
#include <gtest/gtest.h>

#include "core/module_state.h"
#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

using stprop_test::kProjectFile;
using stprop_test::kProjectName;
using stprop_test::kUserInstance;

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stprop_test::build_demo_project(QN_SIM_DALVOR);
    qnhost::reset_counters();
  }
  void TearDown() override {
    st_prop_terminate_init();
    qnhost::reset();
  }
  static int init() {
    return st_prop_Initialize_api_init(kUserInstance, kProjectFile, kProjectName);
  }
  static const qnhost::Counters& count() { return qnhost::counters(); }
};

TEST_F(LifecycleTest, InitialisationKeepsProjectAndSimulatorCase) {
  EXPECT_EQ(init(), 1);
  EXPECT_TRUE(stprop::module_initialised());
  ASSERT_NE(stprop::module_project(), nullptr);
  ASSERT_NE(stprop::module_sim_case(), nullptr);
  EXPECT_TRUE(stprop::module_project()->IsValid());
  EXPECT_EQ(stprop::module_sim_type(), QN_SIM_DALVOR);  // the stored type wins
  EXPECT_EQ(count().prop_initialize, 1u);
  EXPECT_GT(count().heap_blocks_live, 0);
}

TEST_F(LifecycleTest, SecondInitialisationCreatesNothingButStartsTheLibraryAgain) {
  ASSERT_EQ(init(), 1);
  const CqnProject* project = stprop::module_project();
  const CqnSimCase* sim_case = stprop::module_sim_case();
  const auto live = count().heap_blocks_live;
  const auto opened = count().handles_opened;

  EXPECT_EQ(init(), 1);
  EXPECT_EQ(count().prop_initialize, 2u);
  EXPECT_EQ(count().heap_blocks_live, live);
  EXPECT_EQ(count().handles_opened, opened);
  EXPECT_EQ(stprop::module_project(), project);
  EXPECT_EQ(stprop::module_sim_case(), sim_case);
}

TEST_F(LifecycleTest, TerminationReleasesBothObjects) {
  const auto before = count().heap_blocks_live;
  ASSERT_EQ(init(), 1);
  st_prop_terminate_init();
  EXPECT_FALSE(stprop::module_initialised());
  EXPECT_EQ(stprop::module_project(), nullptr);
  EXPECT_EQ(stprop::module_sim_case(), nullptr);
  EXPECT_EQ(stprop::module_sim_type(), 0);
  EXPECT_EQ(count().prop_terminate, 1u);
  EXPECT_EQ(count().heap_blocks_live, before);
}

TEST_F(LifecycleTest, TerminationWhenNotInitialisedOnlyStopsTheLibrary) {
  const auto live = count().heap_blocks_live;
  st_prop_terminate_init();
  EXPECT_EQ(count().prop_terminate, 1u);
  EXPECT_EQ(count().heap_blocks_live, live);
  EXPECT_FALSE(stprop::module_initialised());
}

TEST_F(LifecycleTest, InvalidProjectLeavesModuleUninitialisedAndNextCallTriesAgain) {
  const auto before = count().heap_blocks_live;
  EXPECT_EQ(st_prop_Initialize_api_init(kUserInstance, "absent.prj", "ABSENT"), 0);
  EXPECT_FALSE(stprop::module_initialised());
  EXPECT_EQ(stprop::module_project(), nullptr);
  EXPECT_EQ(stprop::module_sim_case(), nullptr);
  EXPECT_EQ(count().heap_blocks_live, before);  // nothing of the attempt is kept
  EXPECT_EQ(count().prop_initialize, 1u);

  EXPECT_EQ(init(), 1);
  EXPECT_TRUE(stprop::module_initialised());
}

TEST_F(LifecycleTest, ValidProjectWithoutSimulatorCaseStillInitialises) {
  qnhost::reset();
  qnhost::add_file(kProjectFile, kUserInstance);
  qnhost::add_project(kProjectFile, kProjectName);  // no "proc"
  const auto before = count().heap_blocks_live;

  EXPECT_EQ(init(), 0);
  EXPECT_TRUE(stprop::module_initialised());
  EXPECT_NE(stprop::module_project(), nullptr);
  EXPECT_EQ(stprop::module_sim_case(), nullptr);
  EXPECT_EQ(stprop::module_sim_type(), 0);
  EXPECT_EQ(init(), 1);  // initialised: not tried again
  st_prop_terminate_init();
  EXPECT_EQ(count().heap_blocks_live, before);
}

TEST_F(LifecycleTest, InitialiseTerminateInitialiseAgain) {
  const auto before = count().heap_blocks_live;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(init(), 1) << "round " << round;
    EXPECT_TRUE(stprop::module_initialised());
    EXPECT_EQ(stprop::module_sim_type(), QN_SIM_DALVOR);
    st_prop_terminate_init();
    EXPECT_FALSE(stprop::module_initialised());
    EXPECT_EQ(count().heap_blocks_live, before) << "round " << round;
  }
}

TEST_F(LifecycleTest, FailedAllocationIsQuietAndLeavesNothing) {
  const auto before = count().heap_blocks_live;
  qnhost::fail_allocation_after(2);  // the project
  EXPECT_EQ(init(), 0);
  EXPECT_FALSE(stprop::module_initialised());
  EXPECT_EQ(count().heap_blocks_live, before);
  qnhost::fail_allocation_after(0);
  EXPECT_EQ(init(), 1);
}

}  // namespace

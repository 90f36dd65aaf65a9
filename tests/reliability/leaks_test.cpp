// No growth in memory: a thousand initialisations and terminations, and
// the whole road over every bundled example again and again, end with as
// many host objects and as many heap blocks live as they started with.
//
// This executable replaces the global allocation functions to count the
// blocks live in the whole process (the store's and the module's own
// included); LeakSanitizer in the sanitizer build reports any block lost.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "reliability/reliability_support.h"
#include "support/fixture.h"

namespace {
std::atomic<long> g_blocks_live{0};
}  // namespace

// The replacements below free with std::free what they allocated with
// std::malloc; gcc sees operator new's blocks reach free() once they are
// inlined together and would warn of a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
void* counted_allocation(std::size_t size) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++g_blocks_live;
  return p;
}
void counted_release(void* p) noexcept {
  if (p == nullptr) return;
  --g_blocks_live;
  std::free(p);
}
}  // namespace

// Every form of the global allocation functions goes through the counted
// pair, so that no block is allocated by one allocator and freed by another.
void* operator new(std::size_t size) {
  if (void* p = counted_allocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}
void operator delete(void* p) noexcept { counted_release(p); }
void operator delete[](void* p) noexcept { counted_release(p); }
void operator delete(void* p, std::size_t) noexcept { counted_release(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_release(p); }

namespace {

using stprop_reliability::example_reports;
using stprop_reliability::load_report;
using stprop_reliability::run_road;

TEST(Leaks, ThousandInitialiseTerminateCycles) {
  stprop_test::build_demo_project(1);
  const std::int64_t host_start = qnhost::counters().heap_blocks_live;
  // The first cycle loads the property library's data; later ones must
  // leave the process exactly as the first left it.
  ASSERT_EQ(st_prop_Initialize_api_init(1, stprop_test::kProjectFile, stprop_test::kProjectName),
            1);
  st_prop_terminate_init();
  const long blocks_after_first = g_blocks_live.load();
  for (int cycle = 0; cycle < 1000; ++cycle) {
    ASSERT_EQ(st_prop_Initialize_api_init(1, stprop_test::kProjectFile, stprop_test::kProjectName),
              1);
    ASSERT_EQ(qnhost::counters().heap_blocks_live, host_start + 2) << "cycle " << cycle;
    st_prop_terminate_init();
    ASSERT_EQ(qnhost::counters().heap_blocks_live, host_start) << "cycle " << cycle;
  }
  EXPECT_EQ(g_blocks_live.load(), blocks_after_first);
  // Terminating twice, and initialising on a project that is not there,
  // keep nothing either.
  st_prop_terminate_init();
  EXPECT_EQ(st_prop_Initialize_api_init(1, "absent.prj", "ABSENT"), 0);
  EXPECT_EQ(qnhost::counters().heap_blocks_live, host_start);
  qnhost::reset();
}

// One round: every example loaded, its road run, the module terminated and
// the store emptied. Answers the streams it ran.
int road_round() {
  int streams = 0;
  for (const std::string& path : example_reports()) {
    const qnhost::ProjectInfo project = load_report(path);
    const std::int64_t host_start = qnhost::counters().heap_blocks_live;
    EXPECT_EQ(st_prop_Initialize_api_init(static_cast<std::uint32_t>(project.user_instance),
                                          project.file.c_str(), project.name.c_str()),
              1)
        << path;
    streams += run_road(project);
    st_prop_terminate_init();
    EXPECT_EQ(qnhost::counters().heap_blocks_live, host_start) << path;
  }
  qnhost::reset();
  return streams;
}

TEST(Leaks, RoadOverEveryExampleDoesNotGrow) {
  ASSERT_GE(example_reports().size(), 6u);
  const int streams = road_round();
  EXPECT_GE(streams, 15);
  // Rounds after the second: the containers the first rounds sized keep
  // their size, so the process holds exactly as many blocks after each.
  EXPECT_EQ(road_round(), streams);
  const long blocks_after_second = g_blocks_live.load();
  for (int round = 3; round <= 5; ++round) {
    EXPECT_EQ(road_round(), streams);
    EXPECT_EQ(g_blocks_live.load(), blocks_after_second) << "round " << round;
  }
}

}  // namespace

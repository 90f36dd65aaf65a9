// The hot reads of the object database allocate nothing: a number read in
// its own units, also through inheritance when the object holds the slot
// itself, and a unit-converting read asked in the slot's own units; nor does
// a number written over a slot in units the store already holds.
//
// This executable replaces the global allocation functions to count every
// allocation of the process, the store's included.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "host/qnobject.h"
#include "host/qnprop.h"
#include "host/qnunits.h"
#include "hostlib/qnstore.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

long allocations_during(const std::function<void()>& op) {
  const long before = g_allocations.load();
  op();
  return g_allocations.load() - before;
}

TEST(ReadAllocation, OwnUnitReadsAllocateNothing) {
  qnhost::reset();
  qnhost::add_file("demo.prj", 1);
  qnhost::add_project("demo.prj", "DEMO");
  const auto feed = qnhost::add_object("demo.prj", 3005, "FEED");
  qnhost::set_slot(feed, "TOTAL MASS FLOW", qnhost::SlotValue::Number(1000, "LB/H"));
  qnhost::set_parents(feed, {"BASE"});
  qnhost::add_object("demo.prj", QN_CLASS_GENERIC, "BASE");
  CqnProject project(1, "demo.prj", "DEMO", 0, nullptr, nullptr, 0);
  CqnStream stream("FEED", 3005, &project, 0);
  ASSERT_TRUE(stream.IsValid());
  void *a, *b;
  qnhost::object_handles(feed, &a, &b);

  double x = 0;
  char units[QN_NAME_LEN];
  struct Case {
    const char* what;
    std::function<int()> read;
  };
  const Case cases[] = {
      {"GetValue", [&] { return stream.GetValue("TOTAL MASS FLOW", x, units); }},
      {"GetValueWithInheritance, own slot",
       [&] { return stream.GetValueWithInheritance("TOTAL MASS FLOW", x, units, nullptr); }},
      {"GetSlotValueInUnits, own units",
       [&] { return GetSlotValueInUnits(&stream, "TOTAL MASS FLOW", x, "LB/H"); }},
      {"ob_get_number_and_units",
       [&] { return ob_get_number_and_units(a, b, "TOTAL MASS FLOW", &x, units); }},
      {"ob_get_and_adjust, own units",
       [&] { return ob_get_and_adjust(a, b, "TOTAL MASS FLOW", &x, "LB/H"); }},
  };
  for (const Case& c : cases) {
    int ok = 0;
    EXPECT_EQ(allocations_during([&] { ok = c.read(); }), 0) << c.what;
    EXPECT_EQ(ok, 1) << c.what;
    EXPECT_EQ(x, 1000) << c.what;
  }
  // A number written over a slot, in units the store already holds, takes
  // no allocation either (units longer than a short text's inline room).
  const std::string long_units = "LB/H PER SQUARE FOOT OF AREA";
  qnhost::set_slot(feed, "FLUX", qnhost::SlotValue::Number(1, long_units));
  const Case writes[] = {
      {"SetValue, known long units",
       [&] { return stream.SetValue("FLUX", 2, long_units.c_str(), 0); }},
      {"SetValue, known units",
       [&] { return stream.SetValue("TOTAL MASS FLOW", 1000, "LB/H", 0); }},
      {"SetValue, no units", [&] { return stream.SetValue("TOTAL MASS FLOW", 1000, nullptr, 0); }},
      {"ob_adjust_and_add, known units",
       [&] { return ob_adjust_and_add(a, b, "TOTAL MASS FLOW", 1000, "LB/H", nullptr, nullptr); }},
  };
  for (const Case& c : writes) {
    int ok = 0;
    EXPECT_EQ(allocations_during([&] { ok = c.read(); }), 0) << c.what;
    EXPECT_EQ(ok, 1) << c.what;
  }
  // The counting itself works: an inherited miss does allocate, of a name
  // another object holds (one no slot ever had is looked for nowhere).
  qnhost::set_slot(qnhost::add_object("demo.prj", QN_CLASS_GENERIC, "OTHER"), "NONE",
                   qnhost::SlotValue::Number(1));
  EXPECT_GT(allocations_during([&] { stream.GetValueWithInheritance("NONE", x, units, nullptr); }),
            0);
  qnhost::reset();
}

}  // namespace

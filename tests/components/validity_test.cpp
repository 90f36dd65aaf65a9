// Composition validity and removal: reuse of a built composition object,
// the rebuilds, the location data read back, the routes by class and the
// removal of the object and its bookkeeping slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/comp_internal.h"
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

using stprop_test::list;
using stprop_test::num;
using stprop_test::text;
namespace slot = stprop::slot;
using Strings = std::vector<std::string>;

// Belongs to the stream named S alone. Tests with other stream names check slots instead of this
// object.
constexpr const char* kObjectName = "S - Composition Temp Object";

// The tests build a stream with known contents, call the validity check and then use the host's
// write counters to tell a reused composition from a rebuilt one. The arrays show what the caller
// gets in either case.
class ValidityTest : public stprop_test::ModuleTest {
 protected:
  // A stream with three known components covering 95 % of its total.
  qnhost::ObjectRef make_stream(const std::string& name, unsigned long class_id = 3005,
                                const char* file = stprop_test::kProjectFile) {
    // The file can be chosen so that ValueObjectRoutesByClass can give an object in the simulator
    // case the same contents as a stream in the project.
    auto ref = qnhost::add_object(file, class_id, name);
    const char* components[] = {"Methane", "Ethane", "Propane"};
    // The flows add up to 95 of 100, which leaves 0.05 for Water. The rebuild test relies on that
    // figure.
    const double flows[] = {50, 30, 15};
    for (int n = 0; n < 3; ++n) {
      set(ref, slot::kComponentName_[n], text(components[n]));
      set(ref, slot::kComponentFlow_[n], num(flows[n]));
    }
    set(ref, slot::kTotalMassFlow, num(100, "KG/H"));
    set(ref, slot::kComponentFlowUnits, text("KG/H"));
    set(ref, slot::kPrimaryFluidComponent, text("Water"));
    return ref;
  }
  int check(const std::string& name, unsigned long class_id = 3005) {
    auto stream = open_stream(name, class_id);
    // The call does more than check: when no usable composition exists it builds one, and returns
    // 1 if that succeeds.
    return st_prop_has_valid_comp(stream.get(), names_, locations_, BASIS_DIRECT);
  }
  Strings names() const {
    Strings out;
    for (const CqnString& n : names_) out.push_back(n.Text());
    return out;
  }
  Strings codes() const {
    Strings out;
    for (std::uint32_t code : locations_) out.push_back(std::to_string(code));
    return out;
  }
  void reset_arrays() {
    // These values, like the code 9 below, are ones the library is not expected to return, so
    // entries the call leaves alone can be told from those it fills.
    for (CqnString& n : names_) n = "caller";
    for (std::uint32_t& code : locations_) code = 9;
  }

  // This is only a reference by file, class and name. The object itself appears with the first
  // successful check.
  const qnhost::ObjectRef object_{stprop_test::kProjectFile, QN_CLASS_GENERIC, kObjectName};
  CqnString names_[4];
  std::uint32_t locations_[4] = {};
};

TEST_F(ValidityTest, ReusesBuiltObjectWithoutReadingComponentsAgain) {
  auto stream = make_stream("S");
  // The first check builds. The edits that follow, Benzene on the stream and 0.9 in the object,
  // would both be undone or picked up by a rebuild.
  ASSERT_EQ(check("S"), 1);
  ASSERT_TRUE(qnhost::object_exists(object_));
  set(stream, slot::kComponentName_[0], text("Benzene"));
  set(object_, "Methane", num(0.9));
  reset_arrays();
  qnhost::reset_counters();
  EXPECT_EQ(check("S"), 1);
  // No writes means reuse, yet the arrays must still be filled, from the lists stored on the
  // stream.
  EXPECT_EQ(qnhost::counters().writes(), 0u);
  EXPECT_EQ(qnhost::counters().create_object, 0u);
  EXPECT_EQ(codes(), (Strings{"2001", "2001", "2001", "2004"}));
  // Read back from the list, the unused fourth name is the stored blank; after a build the same
  // entry is an empty string.
  EXPECT_EQ(names(), (Strings{"Methane", "Ethane", "Propane", " "}));
  // The changed fraction stays. Together with 0.3, 0.15 and 0.05 it makes 1.4, so reuse does not
  // depend on the fractions adding up to one.
  EXPECT_DOUBLE_EQ(number(object_, "Methane"), 0.9);
}

TEST_F(ValidityTest, RebuildsWhenObjectOrLocationDataAreUnusable) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Those that ignore an
    // argument leave it unnamed.
    void (*spoil)(const qnhost::ObjectRef& stream, const qnhost::ObjectRef& object);
  };
  // Each row damages one thing the reuse depends on: the object, the reference to it, or one of
  // the two lists. Five entries are one more than the caller's arrays hold, and a name of 128
  // characters is one over the limit.
  const Case cases[] = {
      {"object gone", [](auto&, auto& o) { qnhost::remove_object(o); }},
      {"five location entries",
       [](auto& s, auto&) {
         qnhost::set_slot(s, slot::kCompLocData, list({"2001", "2001", "2001", "2001", "2001"}));
       }},
      {"five name entries",
       [](auto& s, auto&) {
         qnhost::set_slot(s, slot::kCompLocNameData, list({"a", "b", "c", "d", "e"}));
       }},
      {"no location data", [](auto& s, auto&) { qnhost::erase_slot(s, slot::kCompLocData); }},
      {"no name data", [](auto& s, auto&) { qnhost::erase_slot(s, slot::kCompLocNameData); }},
      {"name data a number",
       [](auto& s, auto&) { qnhost::set_slot(s, slot::kCompLocNameData, num(3)); }},
      {"name entry beyond 127 characters",
       [](auto& s, auto&) {
         qnhost::set_slot(s, slot::kCompLocNameData, list({std::string(128, 'n')}));
       }},
      {"composition object names nothing",
       [](auto& s, auto&) { qnhost::set_slot(s, slot::kCompositionObject, text("")); }},
  };
  auto stream = make_stream("S");
  for (const Case& c : cases) {
    // Each round needs an intact composition before it is damaged. This call confirms one, which
    // the previous round's rebuild has normally left behind.
    ASSERT_EQ(check("S"), 1);
    c.spoil(stream, object_);
    reset_arrays();
    qnhost::reset_counters();
    EXPECT_EQ(check("S"), 1) << c.what;
    // The result is 1 for reuse as well, so the writes are what proves that a rebuild took place.
    EXPECT_GT(qnhost::counters().writes(), 0u) << c.what;
    EXPECT_TRUE(qnhost::object_exists(object_)) << c.what;
    EXPECT_EQ(get(stream, slot::kCompLocData)->list, (Strings{"2001", "2001", "2001", "2004"}))
        << c.what;
    // Adding to an old object would give 0.10 for Water instead of 0.05.
    EXPECT_NEAR(number(object_, "Water"), 0.05, 1e-12) << c.what;  // not added to a stale one
  }
}

TEST_F(ValidityTest, SingleTextLocationData) {
  auto stream = make_stream("S");
  ASSERT_EQ(check("S"), 1);
  set(stream, slot::kCompLocData, text("2003"));
  set(stream, slot::kCompLocNameData, text("Methane"));
  reset_arrays();
  qnhost::reset_counters();
  EXPECT_EQ(check("S"), 1);
  EXPECT_EQ(qnhost::counters().writes(), 0u);
  // A single text counts as a list with one entry. The other three positions keep the caller's
  // values and are not cleared.
  EXPECT_EQ(codes(), (Strings{"2003", "9", "9", "9"}));
  EXPECT_EQ(names(), (Strings{"Methane", "caller", "caller", "caller"}));
}

TEST_F(ValidityTest, LocationCodesReadAsDecimalIntegers) {
  auto stream = add_stream("S");
  set(stream, slot::kCompLocNameData, list({"A"}));
  // One handle serves all rounds although the slot is rewritten in each, so the reader has to
  // fetch the list anew on every call.
  auto handle = open_stream("S");
  struct Case {
    const char* what;
    Strings written;  // the stream's location entries
    Strings codes;    // the codes the caller gets
  };
  // The number ends at the first character that is not a digit, so 42abc gives 42. The largest
  // value accepted is 4294967295. The -1 entry is the one that exposes wrapping, since it would
  // turn into 4294967295 instead of 0. The entry 20012 guards against taking the first four digits
  // for the code 2001.
  const Case cases[] = {
      {"trailing text after a number stops it; no digits read as 0",
       {"2001", "x12", "42abc", " 7"},
       {"2001", "0", "42", "7"}},
      {"outside the 32-bit range a code reads as 0, never wrapped",
       {"4294967296", "-1", "99999999999999999999", "4294967295"},
       {"0", "0", "0", "4294967295"}},
      {"a sign, leading white space and leading zeros as a decimal reader takes them",
       {"+12", "-0", "\t\n9", "00042"},
       {"12", "0", "9", "42"}},
      {"four digits as written, and texts that only begin like them",
       {"2003", "20012", "0042", "2001 "},
       {"2003", "20012", "42", "2001"}},
  };
  for (const Case& c : cases) {
    set(stream, slot::kCompLocData, list(c.written));
    reset_arrays();
    // The reader is called directly, so no composition object is needed and no rebuild can hide a
    // misread code.
    EXPECT_EQ(stprop::st_prop_read_stream_comp_loc_data(nullptr, handle.get(), names_, locations_,
                                                        BASIS_DIRECT),
              1)
        << c.what;
    EXPECT_EQ(codes(), c.codes) << c.what;
  }
  EXPECT_EQ(names(), (Strings{"A", "caller", "caller", "caller"}));
}

TEST_F(ValidityTest, AcceptsCompositionObjectOfBaseStream) {
  auto base = make_stream("B");
  ASSERT_EQ(check("B"), 1);
  // This stream has no component data of its own, so a result of 1 can come only through its base
  // stream.
  auto stream = add_stream("S");
  set(stream, slot::kBaseStream, text("$B"));
  set(stream, slot::kType, text("B"));
  qnhost::reset_counters();
  EXPECT_EQ(check("S"), 1);
  EXPECT_EQ(qnhost::counters().writes(), 0u);
  // The composition is used where it lies: no reference to it is copied to the derived stream.
  EXPECT_FALSE(get(stream, slot::kCompositionObject).has_value());
  EXPECT_EQ(names(), (Strings{"Methane", "Ethane", "Propane", " "}));
}

TEST_F(ValidityTest, ValueObjectRoutesByClass) {
  struct Case {
    const char* what;
    unsigned long object_class;
    unsigned long stream_class;      // the project stream of the same name
    const char* composition_holder;  // "stream" or "object"
  };
  const Case cases[] = {
      {"705 through its 3005 stream", 705, 3005, "stream"},
      {"905 through its 3205 stream", 905, 3205, "stream"},
      {"805 by the general path", 805, 3005, "object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "S";
    // A separate name for each class keeps the rounds apart, since the composition object is named
    // after its owner.
    name += std::to_string(c.object_class);
    // The object and the stream carry the same complete data, so either could be built from. Which
    // of them holds the reference afterwards shows the route taken.
    auto sim_object = make_stream(name, c.object_class, stprop_test::kSimCaseFile);
    auto stream = make_stream(name, c.stream_class);
    auto handle = open_sim_object(name, c.object_class);
    EXPECT_EQ(st_prop_has_valid_comp(handle.get()), 1);
    const bool on_stream = std::string(c.composition_holder) == "stream";
    EXPECT_EQ(get(stream, slot::kCompositionObject).has_value(), on_stream);
    EXPECT_EQ(get(sim_object, slot::kCompositionObject).has_value(), !on_stream);
    EXPECT_TRUE(get(stream, slot::kCompLocData).has_value());  // both variants list on the stream
  }
}

TEST_F(ValidityTest, StreamAsValueObjectAndFailures) {
  make_stream("S");
  auto stream = open_stream("S");
  // The cast selects the overload for value objects, which must handle an object that is in fact a
  // stream.
  EXPECT_EQ(st_prop_has_valid_comp(static_cast<CqnValueObject*>(stream.get())), 1);
  EXPECT_TRUE(qnhost::object_exists(object_));

  auto missing = open_stream("missing");
  EXPECT_EQ(st_prop_has_valid_comp(missing.get()), 0);
  // Both overloads accept a null pointer, so the casts are needed to say which one is meant.
  EXPECT_EQ(st_prop_has_valid_comp(static_cast<CqnStream*>(nullptr)), 0);
  EXPECT_EQ(st_prop_has_valid_comp(static_cast<CqnValueObject*>(nullptr)), 0);
  add_stream("T", 3005);  // no component data: nothing to build
  EXPECT_EQ(check("T"), 0);
}

TEST_F(ValidityTest, RemovalThenCheckRebuilds) {
  auto stream = make_stream("S");
  ASSERT_EQ(check("S"), 1);
  auto handle = open_stream("S");
  // Removal takes away the object and the three slots that describe it but leaves the component
  // data, so the next check can build again.
  st_prop_remove_comp(handle.get());
  EXPECT_FALSE(qnhost::object_exists(object_));
  for (const char* name : {slot::kCompositionObject, slot::kCompLocData, slot::kCompLocNameData})
    EXPECT_FALSE(get(stream, name).has_value()) << name;
  EXPECT_EQ(check("S"), 1);
  EXPECT_TRUE(qnhost::object_exists(object_));
}

TEST_F(ValidityTest, RemovalOfNothingTouchesOnlyFractionBasis) {
  auto object = add_generic("G");
  set(object, slot::kFractionBasis, text("mass"));
  set(object, "other", num(1));
  // Bears exactly the name that a composition object of G would have. Removal must follow the slot
  // on G, which is absent, and not a name put together from G's own.
  auto bystander = add_generic("G - Composition Temp Object");
  auto handle = open_generic("G");
  qnhost::reset_counters();
  st_prop_remove_comp(handle.get());
  EXPECT_EQ(qnhost::counters().delete_object, 0u);
  // The fraction basis goes even though there is no composition to remove, while the unrelated
  // slot stays.
  EXPECT_FALSE(get(object, slot::kFractionBasis).has_value());
  EXPECT_TRUE(get(object, "other").has_value());
  EXPECT_TRUE(qnhost::object_exists(bystander));
  EXPECT_TRUE(qnhost::printed_messages().empty());
  st_prop_remove_comp(static_cast<CqnValueObject*>(nullptr));  // quiet
}

}  // namespace

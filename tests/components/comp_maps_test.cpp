// Component maps: dispatch by class and simulator type, the tamrel
// two-level lookup, the direct lookups and their text limits, and the
// parents of a property-data object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/property_file.h"
#include "core/text.h"
#include "core/vocabulary.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

using stprop_test::set_map_entry;
using stprop_test::text;
namespace object = stprop::object;

// Fills the component maps with answers that differ by map, so the text returned shows which
// lookup ran. The dispatch tests run once for each simulator type and compare the overload for
// streams with the one for value objects. The later tests call the individual lookups directly,
// spoil one link of the tamrel path at a time and try texts at the length limit. Result buffers
// start with an old text, so a miss has to write an empty one.
constexpr const char* kSimName = "C1";
constexpr const char* kOtherCaseFile = "other.sim";

// What each simulator type's map gives for kSimName (index = type).
const char* const kExpected[] = {"", "Methane", "Ethane", "Propane", "Water", "Benzene", ""};

// Each map gives a different name for kSimName, so a result shows which map
// answered. tamrel goes through "_component_info_" and a translation
// object; its map also holds kSimName itself, which must not be used.
void build_maps() {
  // These four maps are keyed directly by the simulator's component name, without a translation
  // step.
  set_map_entry(object::kCompMapMorkin, kSimName, "Ethane");
  set_map_entry(object::kCompMapDalvor, kSimName, "Propane");
  set_map_entry(object::kCompMapVokel, kSimName, "Water");
  set_map_entry(object::kCompMapQuesna, kSimName, "Benzene");
  set_map_entry(object::kCompMapTamrel, "k1", "Methane");
  set_map_entry(object::kCompMapTamrel, kSimName, "Toluene");
  // C2 is in the map but not in the translation object, so a lookup that skipped the translation
  // would wrongly return a name.
  set_map_entry(object::kCompMapTamrel, "C2", "Toluene");
  auto info =
      qnhost::add_object(stprop_test::kSimCaseFile, QN_CLASS_GENERIC, object::kComponentInfo);
  // Completes the tamrel path: NAME holds "trans", that object turns "C1" into "k1", and the map
  // turns "k1" into "Methane".
  qnhost::set_slot(info, stprop::slot::kName, text("trans"));
  auto translation = qnhost::add_object(stprop_test::kSimCaseFile, QN_CLASS_GENERIC, "trans");
  qnhost::set_slot(translation, kSimName, text("k1"));
}

// A template so that the pointer keeps its static type: a stream pointer selects the stream
// overload, and a CqnValueObject pointer the other, even if it points to a stream.
template <typename Object>
std::string map_all(Object* object, const char* sim_name = kSimName) {
  // The lookups take a writable char pointer, so the constant is copied first. 128 bytes hold 127
  // characters and the terminator.
  char name[128];
  stprop::copy_bounded(name, sizeof name, sim_name);
  char result[128] = "stale";
  st_prop_get_comp_map_all(object, name, result);
  return result;
}

class MapDispatchTest : public stprop_test::ModuleTest, public ::testing::WithParamInterface<int> {
 protected:
  // The parameter becomes the simulator type of the module's own case, before SetUp runs.
  MapDispatchTest() : ModuleTest(GetParam()) {}
  void SetUp() override {
    ModuleTest::SetUp();
    build_maps();
  }
};

// Three stream classes give the answer of the module's type, while 3105 gives an empty text under
// every type.
TEST_P(MapDispatchTest, StreamOverloadUsesModuleSimulatorType) {
  const int type = GetParam();
  struct Case {
    unsigned long class_id;
    const char* expected;
  };
  const Case cases[] = {
      {3005, kExpected[type]}, {3205, kExpected[type]}, {3305, kExpected[type]}, {3105, ""}};
  for (const Case& c : cases) {
    add_stream("S", c.class_id);
    auto stream = open_stream("S", c.class_id);
    EXPECT_EQ(map_all(stream.get()), c.expected) << "class " << c.class_id;
  }
}

// Here the type comes from the case the object belongs to, and fewer classes are accepted: a 3205
// stream, which the stream overload answers for, gives an empty text.
TEST_P(MapDispatchTest, ValueObjectOverloadUsesObjectsOwnType) {
  const int type = GetParam();
  // The result stays within 1 to 5 and differs from type: 1 gives 2, 5 gives 1 and 6 gives 2.
  const int other_type = type % 5 + 1;  // another type that has a map
  qnhost::add_file(kOtherCaseFile, stprop_test::kUserInstance);
  qnhost::add_sim_case(stprop_test::kProjectFile, "other", kOtherCaseFile, other_type);
  qnhost::add_object(kOtherCaseFile, 705, "X");
  // Declared before the object built on its address, so it is destroyed after that object.
  CqnSimCase other(stprop_test::kUserInstance, "other", stprop_test::kProjectFile,
                   stprop_test::kProjectName, 0, 4);
  std::unique_ptr<CqnSimCaseObject> foreign(new CqnSimCaseObject("X", 705, &other, 0));
  // One name is used for all objects, so class and owning case alone tell them apart.
  add_sim_object("X", 705);
  add_sim_object("X", 905);
  add_stream("X", 3005);
  add_stream("X", 3205);
  add_generic("X");

  struct Case {
    const char* what;
    std::unique_ptr<CqnValueObject> object;
    const char* expected;
  };
  Case cases[] = {
      {"705 of the module case", open_sim_object("X", 705), kExpected[type]},
      {"705 of another case", std::move(foreign), kExpected[other_type]},
      {"3005 stream", open_stream("X", 3005), kExpected[type]},
      {"905", open_sim_object("X", 905), ""},
      {"3205 stream", open_stream("X", 3205), ""},
      {"generic", open_generic("X"), ""},
  };
  // The elements are CqnValueObject pointers, so the stream rows also go through the value-object
  // overload.
  for (const Case& c : cases) EXPECT_EQ(map_all(c.object.get()), c.expected) << c.what;
}

// The end of Range is exclusive, so types 1 to 6 run; 6 has no map and expects an empty text.
INSTANTIATE_TEST_SUITE_P(SimulatorTypes, MapDispatchTest, ::testing::Range(1, 7));

class ZykMapTest : public stprop_test::ModuleTest {
 protected:
  ZykMapTest() : ModuleTest(QN_SIM_ZYK) {}
};

// The maps are filled, so the empty result is not due to missing data. Both overloads must return
// it without opening or reading an object.
TEST_F(ZykMapTest, TouchesNoObject) {
  build_maps();
  add_stream("S", 3005);
  auto stream = open_stream("S", 3005);
  // Comes after the stream is opened, so the setup does not count.
  qnhost::reset_counters();
  EXPECT_EQ(map_all(stream.get()), "");
  // The cast selects the value-object overload for the same stream.
  EXPECT_EQ(map_all(static_cast<CqnValueObject*>(stream.get())), "");
  EXPECT_EQ(qnhost::counters().handles_opened, 0u);
  EXPECT_EQ(qnhost::counters().reads(), 0u);
  EXPECT_EQ(qnhost::counters().lib_calls, 0u);
}

class TamrelMapTest : public stprop_test::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    build_maps();
    add_sim_object("X", 705);
  }
  // Calls the tamrel lookup directly, past the dispatch by class and type.
  std::string lookup(const char* sim_name) {
    auto object = open_sim_object("X", 705);
    char name[128];
    stprop::copy_bounded(name, sizeof name, sim_name);
    char result[128] = "stale";
    st_prop_get_comp_map_tamrel(object.get(), name, result);
    return result;
  }
};

// Breaks the path at each link in turn. Every break must give an empty text and never fall back to
// the map's own "C1" entry, "Toluene".
TEST_F(TamrelMapTest, TwoLevelLookup) {
  using qnhost::ObjectRef;
  const ObjectRef info{stprop_test::kSimCaseFile, QN_CLASS_GENERIC, object::kComponentInfo};
  const ObjectRef translation{stprop_test::kSimCaseFile, QN_CLASS_GENERIC, "trans"};
  const ObjectRef map{stprop_test::kPropertyFile, QN_CLASS_GENERIC, object::kCompMapTamrel};
  struct Case {
    const char* what;
    void (*spoil)(const ObjectRef& info, const ObjectRef& translation, const ObjectRef& map);
    const char* sim_name;
    const char* expected;
  };
  const Case cases[] = {
      {"intact", [](auto&, auto&, auto&) {}, kSimName, "Methane"},
      {"name missing from the translation, present in the map", [](auto&, auto&, auto&) {}, "C2",
       ""},
      {"no _component_info_", [](auto& i, auto&, auto&) { qnhost::remove_object(i); }, kSimName,
       ""},
      {"no NAME", [](auto& i, auto&, auto&) { qnhost::erase_slot(i, "NAME"); }, kSimName, ""},
      {"no translation object", [](auto&, auto& t, auto&) { qnhost::remove_object(t); }, kSimName,
       ""},
      {"key missing from the map",
       [](auto&, auto& t, auto&) { qnhost::set_slot(t, kSimName, text("k9")); }, kSimName, ""},
      {"no map object", [](auto&, auto&, auto& m) { qnhost::remove_object(m); }, kSimName, ""},
  };
  for (const Case& c : cases) {
    // Puts back what the previous case removed or changed, so the cases do not add up.
    build_maps();
    c.spoil(info, translation, map);
    EXPECT_EQ(lookup(c.sim_name), c.expected) << c.what;
  }
}

using DirectMapTest = stprop_test::ModuleTest;

// The object passed is null: these four lookups depend on the name alone.
TEST_F(DirectMapTest, LooksUpOwnMapWhateverTheObject) {
  build_maps();
  using Lookup = void (*)(CqnValueObject*, char*, char*);
  struct Case {
    Lookup lookup;
    const char* expected;
  };
  const Case cases[] = {{st_prop_get_comp_map_morkin, "Ethane"},
                        {st_prop_get_comp_map_dalvor, "Propane"},
                        {st_prop_get_comp_map_vokel, "Water"},
                        {st_prop_get_comp_map_quesna, "Benzene"}};
  for (const Case& c : cases) {
    for (const char* sim_name : {kSimName, "absent"}) {
      char name[128];
      stprop::copy_bounded(name, sizeof name, sim_name);
      char result[128] = "stale";
      c.lookup(nullptr, name, result);
      // Compares pointers, which works because the loop variable holds kSimName itself or the
      // other literal.
      EXPECT_EQ(std::string(result), sim_name == kSimName ? c.expected : "") << sim_name;
    }
  }
}

// The longer texts start with the shorter ones, so cutting would show: the 128-character key would
// find "Water", and the 128-character value would come back as 127.
TEST_F(DirectMapTest, RefusesTextsBeyond127Characters) {
  const std::string key127(127, 'K');
  const std::string key128 = key127 + "Z";
  const std::string value127(127, 'v');
  const std::string value128 = value127 + "w";
  set_map_entry(object::kCompMapVokel, key127.c_str(), "Water");
  set_map_entry(object::kCompMapVokel, "long", value128.c_str());
  set_map_entry(object::kCompMapVokel, "fits", value127.c_str());
  struct Case {
    std::string sim_name;
    std::string expected;
  };
  const Case cases[] = {{key127, "Water"}, {key128, ""}, {"long", ""}, {"fits", value127}};
  for (const Case& c : cases) {
    // A std::string is used because map_all's 128-byte buffer has no room for 128 characters and a
    // terminator.
    std::string name = c.sim_name;  // the lookup takes a writable buffer
    char result[128] = "stale";
    st_prop_get_comp_map_vokel(nullptr, name.data(), result);
    EXPECT_EQ(std::string(result), c.expected) << c.sim_name.size() << " characters";
  }
}

using ParentsTest = stprop_test::ModuleTest;

TEST_F(ParentsTest, ListsParentsOfPropertyObjects) {
  qnhost::set_parents(stprop_test::property_object("family"), {"P1", "P2"});
  CStrList parents;
  EXPECT_NE(st_prop_get_comp_parents("family", parents), 0);
  EXPECT_EQ(parents.Items(), (std::vector<std::string>{"P1", "P2"}));

  // Neither an unknown name nor one of 128 characters may change the list, so the entry put in
  // beforehand must still be alone there.
  for (const std::string& name : {std::string("absent"), std::string(128, 'f')}) {
    CStrList untouched;
    untouched.Append("keep");
    EXPECT_EQ(st_prop_get_comp_parents(name.c_str(), untouched), 0);
    EXPECT_EQ(untouched.GetLength(), 1);
  }
  // A null name is an accepted input and reports 0, like a name that is not found.
  CStrList none;
  EXPECT_EQ(st_prop_get_comp_parents(nullptr, none), 0);
}

}  // namespace

// Slot lookup along base-stream chains: where a slot is found, the code it
// is reported with under each basis, the end of a chain, and chains that
// loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "components/base_chain.h"
#include "components/object_reads.h"
#include "core/vocabulary.h"
#include "support/fixture.h"

namespace {

using stprop_test::text;

// Builds small chains of streams, runs one lookup from the first stream and checks the slot found
// and the code reported for it. A table row holds the streams to create, the caller's basis and
// the expected outcome; the fixture turns the streams into project objects, adding a
// simulator-case object where the class has a pairing. "Type" names the next stream down, and the
// first character of "BASE STREAM" sets the basis for the level below. The remaining tests cover
// the class probing that decides which stream a bare name opens.
constexpr const char* kSlot = "Component 1";
// Starting value of the location argument. Rows that expect a miss also expect this number back,
// which proves that a failed lookup leaves the caller's variable alone.
constexpr std::uint32_t kUntouched = 7777;

// Both puts a different text on each of the two objects, so the value found tells which one wins:
// "S/stream" rather than "S/sim".
enum class At { None, Stream, SimObject, Both };

// One stream of a chain: its "BASE STREAM" and "Type" texts (null: no
// slot) and where the looked-for slot sits on it.
struct Link {
  // A name may occur twice in one chain under different classes, because name and class together
  // identify a stream.
  const char* name;
  unsigned long class_id;
  // An empty text is not the same as null: it creates the slot, and the chain then goes on as a
  // direct reference instead of ending.
  const char* base;
  // Holds only a name, so the class of the next stream has to be found by probing. A class given
  // later in the chain decides what exists, not what gets opened.
  const char* type;
  // SimObject has no effect on a class without a pairing, because build creates no object to carry
  // the slot.
  At slot;
};

struct ChainCase {
  const char* what;
  // The basis the caller passes in. It affects hits below the first stream; a hit on the first
  // stream or its own simulator-case object keeps its own code.
  BasisType basis;
  std::vector<Link> links;  // links[0] is the stream the lookup starts at
  bool found;
  // Expected code, or kUntouched in the rows where nothing is found.
  std::uint32_t location;
  std::string value;  // the value found: "<stream>/stream" or "<stream>/sim"
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChainCase. Without it, a failing row would be shown as raw bytes instead of its description.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.what; }

// A result of 0 stands for a stream class without a simulator-case counterpart, such as 3105;
// build relies on that to skip the object.
unsigned long sim_class_of(unsigned long stream_class) {
  return stprop::pairing_for_stream_class(stream_class).sim_class;
}

// The parameter is one table row. The chain is built inside the test body rather than in SetUp, so
// rows can reuse names such as "S" and "B" on a fresh fixture.
class BaseChainTest : public stprop_test::ModuleTest,
                      public ::testing::WithParamInterface<ChainCase> {
 protected:
  // Creates the streams in the order listed, though the lookup follows names and not this order.
  // Links that close a loop need no extra handling here, since "Type" is plain text and may name a
  // stream created earlier or later.
  void build(const std::vector<Link>& links) {
    for (const Link& link : links) {
      auto stream = add_stream(link.name, link.class_id);
      if (link.base) set(stream, stprop::slot::kBaseStream, text(link.base));
      if (link.type) set(stream, stprop::slot::kType, text(link.type));
      // The text names both the stream and the kind of object, so a hit one level too early or on
      // the wrong object shows up as a wrong value.
      if (link.slot == At::Stream || link.slot == At::Both)
        set(stream, kSlot, text((std::string(link.name) + "/stream").c_str()));
      unsigned long sim_class = sim_class_of(link.class_id);
      if (sim_class == 0) continue;
      // Created even when the slot is not placed on it, so the lookup also meets paired objects
      // that exist but lack the slot.
      auto sim_object = add_sim_object(link.name, sim_class);
      if (link.slot == At::SimObject || link.slot == At::Both)
        set(sim_object, kSlot, text((std::string(link.name) + "/sim").c_str()));
    }
  }
};

TEST_P(BaseChainTest, FindsSlotAndReportsLocation) {
  const ChainCase& c = GetParam();
  build(c.links);
  auto stream = open_stream(c.links[0].name, c.links[0].class_id);
  // The lookup takes the stream and its paired object separately, because at the first level the
  // slot may sit on either one.
  std::unique_ptr<CqnSimCaseObject> sim_object = stprop::open_paired_sim_object(stream.get());
  CqnSlot result;
  std::uint32_t location = kUntouched;
  int found = stprop::st_prop_find_slot_in_base_chain(sim_object.get(), stream.get(),
                                                      CqnString(kSlot), result, location, c.basis);
  EXPECT_EQ(found != 0, c.found);
  EXPECT_EQ(location, c.location);
  if (c.found) {
    // Stops the test here if the slot holds no text, before Text() is used to build a string.
    ASSERT_TRUE(result.IsText());
    EXPECT_EQ(std::string(result.Text()), c.value);
  } else {
    // A miss must also leave the result slot without a value, not holding something picked up on
    // the way down.
    EXPECT_FALSE(result.IsText() || result.IsNumber() || result.IsList());
  }
}

// Both strings must be defined before the table: initialisation within a file runs in order, and
// the links keep the pointers from c_str() rather than copies.
const std::string kLongName(511, 'L');
// Its first 511 characters equal kLongName, which exists as a stream in the last row. A lookup
// that cut the text would therefore find that stream instead of missing.
const std::string kTooLongType = kLongName + "X";

// A hit starts as 2001 on a stream or 2000 on a simulator-case object. On the way back up, each
// level with basis 1 turns it into 2001, basis 0 into 2003, and basis 2 leaves it. In "basis 2
// then '@'", C's object gives 2000, the '@' on S makes B's level report 2003, and the caller's
// basis 2 keeps 2003. The outermost basis of 0 or 1 therefore decides.
const ChainCase kChainCases[] = {
    // Direct search.
    {"on stream and its simulator-case object: the stream's",
     BASIS_DIRECT,
     {{"S", 3005, nullptr, nullptr, At::Both}},
     true,
     2001,
     "S/stream"},
    {"on the simulator-case object only",
     BASIS_DIRECT,
     {{"S", 3005, nullptr, nullptr, At::SimObject}},
     true,
     2000,
     "S/sim"},
    {"905 pairs with 3205",
     BASIS_AT_REFERENCE,
     {{"S", 3205, nullptr, nullptr, At::SimObject}},
     true,
     2000,
     "S/sim"},
    {"direct hit ignores the caller's basis 0",
     BASIS_AT_REFERENCE,
     {{"S", 3005, nullptr, nullptr, At::Stream}},
     true,
     2001,
     "S/stream"},
    {"3105 has no simulator-case object",
     BASIS_DIRECT,
     {{"S", 3105, nullptr, nullptr, At::None}},
     false,
     kUntouched,
     ""},
    // End of the chain.
    {"no BASE STREAM",
     BASIS_DIRECT,
     {{"S", 3005, nullptr, "B", At::None}, {"B", 3005, nullptr, nullptr, At::Stream}},
     false,
     kUntouched,
     ""},
    {"BASE STREAM without Type",
     BASIS_DIRECT,
     {{"S", 3005, "$B", nullptr, At::None}, {"B", 3005, nullptr, nullptr, At::Stream}},
     false,
     kUntouched,
     ""},
    {"Type names no stream",
     BASIS_DIRECT,
     {{"S", 3005, "$B", "nowhere", At::None}},
     false,
     kUntouched,
     ""},
    {"blank Type", BASIS_DIRECT, {{"S", 3005, "$B", "   ", At::None}}, false, kUntouched, ""},
    {"slot nowhere on a two-stream chain",
     BASIS_DIRECT,
     {{"S", 3005, "$B", "B", At::None}, {"B", 3005, nullptr, nullptr, At::None}},
     false,
     kUntouched,
     ""},
    // One level down: the caller's basis reports.
    {"empty BASE STREAM is a direct reference",
     BASIS_DIRECT,
     {{"S", 3305, "", "B", At::None}, {"B", 3005, nullptr, nullptr, At::SimObject}},
     true,
     2001,
     "B/sim"},
    {"basis 1, base's simulator-case object",
     BASIS_DIRECT,
     {{"S", 3005, "@B", "B", At::None}, {"B", 3005, nullptr, nullptr, At::SimObject}},
     true,
     2001,
     "B/sim"},
    {"basis 0, base's simulator-case object",
     BASIS_AT_REFERENCE,
     {{"S", 3005, "$B", "B", At::None}, {"B", 3005, nullptr, nullptr, At::SimObject}},
     true,
     2003,
     "B/sim"},
    {"basis 0, base stream",
     BASIS_AT_REFERENCE,
     {{"S", 3005, "xB", "B", At::None}, {"B", 3205, nullptr, nullptr, At::Stream}},
     true,
     2003,
     "B/stream"},
    {"basis 2 keeps the base's own code (sim)",
     BASIS_OTHER,
     {{"S", 3005, "@B", "B", At::None}, {"B", 3005, nullptr, nullptr, At::SimObject}},
     true,
     2000,
     "B/sim"},
    {"basis 2 keeps the base's own code (stream)",
     BASIS_OTHER,
     {{"S", 3005, "xB", "B", At::None}, {"B", 3105, nullptr, nullptr, At::Stream}},
     true,
     2001,
     "B/stream"},
    // Two levels down: the outermost level of basis 0 or 1 reports.
    {"basis 2 then '@'",
     BASIS_OTHER,
     {{"S", 3005, "@B", "B", At::None},
      {"B", 3005, "xC", "C", At::None},
      {"C", 3005, nullptr, nullptr, At::SimObject}},
     true,
     2003,
     "C/sim"},
    {"basis 2 then '$'",
     BASIS_OTHER,
     {{"S", 3005, "$B", "B", At::None},
      {"B", 3005, "@C", "C", At::None},
      {"C", 3005, nullptr, nullptr, At::SimObject}},
     true,
     2001,
     "C/sim"},
    {"basis 2 then other",
     BASIS_OTHER,
     {{"S", 3005, "xB", "B", At::None},
      {"B", 3005, "xC", "C", At::None},
      {"C", 3205, nullptr, nullptr, At::SimObject}},
     true,
     2000,
     "C/sim"},
    {"basis 1 outranks a deeper '@'",
     BASIS_DIRECT,
     {{"S", 3005, "@B", "B", At::None},
      {"B", 3005, "@C", "C", At::None},
      {"C", 3005, nullptr, nullptr, At::Stream}},
     true,
     2001,
     "C/stream"},
    {"basis 0 outranks a deeper '$'",
     BASIS_AT_REFERENCE,
     {{"S", 3005, "$B", "B", At::None},
      {"B", 3005, "$C", "C", At::None},
      {"C", 3005, nullptr, nullptr, At::Stream}},
     true,
     2003,
     "C/stream"},
    // Which stream a name opens: 3305, 3105, 3005, 3205 in that order.
    {"3005 before 3205",
     BASIS_OTHER,
     {{"S", 3305, "xB", "B", At::None},
      {"B", 3205, nullptr, nullptr, At::Stream},
      {"B", 3005, nullptr, nullptr, At::SimObject}},
     true,
     2000,
     "B/sim"},
    // Loops end as not found.
    {"a stream naming itself",
     BASIS_DIRECT,
     {{"S", 3005, "$S", "S", At::None}},
     false,
     kUntouched,
     ""},
    {"a two-stream loop",
     BASIS_DIRECT,
     {{"S", 3005, "$B", "B", At::None}, {"B", 3005, "$S", "S", At::None}},
     false,
     kUntouched,
     ""},
    {"a loop below the first stream",
     BASIS_DIRECT,
     {{"S", 3005, "$B", "B", At::None},
      {"B", 3005, "$C", "C", At::None},
      {"C", 3305, "$B", "B", At::None}},
     false,
     kUntouched,
     ""},
    // Chains longer than a few streams: the found slot's code, and loops
    // back to an early and to a late stream.
    {"a seven-stream chain",
     BASIS_OTHER,
     {{"S", 3005, "xB", "B", At::None},
      {"B", 3005, "xC", "C", At::None},
      {"C", 3005, "xD", "D", At::None},
      {"D", 3005, "xE", "E", At::None},
      {"E", 3005, "@F", "F", At::None},
      {"F", 3005, "xG", "G", At::None},
      {"G", 3005, nullptr, nullptr, At::SimObject}},
     true,
     2003,
     "G/sim"},
    {"a long chain looping back to its second stream",
     BASIS_DIRECT,
     {{"S", 3005, "$B", "B", At::None},
      {"B", 3005, "$C", "C", At::None},
      {"C", 3005, "$D", "D", At::None},
      {"D", 3005, "$E", "E", At::None},
      {"E", 3005, "$F", "F", At::None},
      {"F", 3005, "$B", "B", At::None}},
     false,
     kUntouched,
     ""},
    {"a long chain looping back to its sixth stream",
     BASIS_DIRECT,
     {{"S", 3005, "$B", "B", At::None},
      {"B", 3005, "$C", "C", At::None},
      {"C", 3005, "$D", "D", At::None},
      {"D", 3005, "$E", "E", At::None},
      {"E", 3005, "$F", "F", At::None},
      {"F", 3005, "$G", "G", At::None},
      {"G", 3005, "$H", "H", At::None},
      {"H", 3005, "$F", "F", At::None}},
     false,
     kUntouched,
     ""},
    {"a name resolving to the stream itself, though another class has it",
     BASIS_OTHER,
     {{"S", 3305, "xS", "S", At::None}, {"S", 3005, nullptr, nullptr, At::SimObject}},
     false,
     kUntouched,
     ""},
    {"same name under another class is no loop",
     BASIS_OTHER,
     {{"S", 3005, "xS", "S", At::None}, {"S", 3305, nullptr, nullptr, At::Stream}},
     true,
     2001,
     "S/stream"},
    // Texts beyond 511 characters are refused, not truncated.
    {"Type of 511 characters",
     BASIS_DIRECT,
     {{"S", 3005, "$", kLongName.c_str(), At::None},
      {kLongName.c_str(), 3005, nullptr, nullptr, At::Stream}},
     true,
     2001,
     kLongName + "/stream"},
    {"Type of 512 characters",
     BASIS_DIRECT,
     {{"S", 3005, "$", kTooLongType.c_str(), At::None},
      {kLongName.c_str(), 3005, nullptr, nullptr, At::Stream}},
     false,
     kUntouched,
     ""},
};

// Makes each row a separate test, so objects from one chain can't answer a lookup in another.
INSTANTIATE_TEST_SUITE_P(Chains, BaseChainTest, ::testing::ValuesIn(kChainCases));

using StreamClassTest = stprop_test::ModuleTest;

// Names with several classes show that the probing order decides, not the order of creation:
// "no3305" gets 3205 first and still gives 3105.
TEST_F(StreamClassTest, ProbesClassesInOrder) {
  struct Case {
    const char* name;
    // The blank name really has a stream under 3005 but expects 0, so blank text is refused before
    // any match could count.
    std::vector<unsigned long> classes;  // the classes a stream of that name exists under
    unsigned long expected;
  };
  const Case cases[] = {
      {"all", {3005, 3105, 3205, 3305}, 3305},
      {"no3305", {3205, 3105, 3005}, 3105},
      {"pair", {3205, 3005}, 3005},
      {"only3205", {3205}, 3205},
      {"missing", {}, 0},
      {"", {}, 0},
      {"  ", {3005}, 0},
  };
  // All streams are created before the first lookup, so each name is probed among the others.
  for (const Case& c : cases)
    for (unsigned long class_id : c.classes) add_stream(c.name, class_id);
  for (const Case& c : cases)
    EXPECT_EQ(stprop::st_prop_find_stream_class(CqnString(c.name)), c.expected) << c.name;
}

TEST_F(StreamClassTest, NothingWithoutProject) {
  // The stream exists when the module is shut down, so the 0 comes from the missing project and
  // not from a missing stream.
  add_stream("S", 3005);
  st_prop_terminate_init();
  EXPECT_EQ(stprop::st_prop_find_stream_class(CqnString("S")), 0u);
}

}  // namespace

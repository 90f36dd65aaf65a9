// Fixed widths: every text the module copies into a buffer of 128, 256 or
// 512 bytes, at one below, at and above the characters the buffer holds
// (127, 255, 511). Nothing is written past a buffer (AddressSanitizer in
// the sanitizer build); the list readers and the messages cut a long text
// at the width; the slot-value cache keeps no text of 128 characters or
// more; names, lookups and composition names longer than their widths are
// refused, never cut into a different name: each refusal case also holds
// an object under the cut name, which a cut would find.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/cache.h"
#include "core/vocabulary.h"
#include "host/qnprop.h"
#include "include/stprop.h"
#include "support/fixture.h"

namespace {

namespace slot = stprop::slot;
using stprop_test::list;
using stprop_test::num;
using stprop_test::text;

// A text of length characters that no shorter text of the pattern equals.
std::string pattern(std::size_t length) {
  // The letters run a to z and start again, so pattern(28) ends in "zab". A shorter pattern is a
  // prefix of a longer one: cutting pattern(128) at 127 gives exactly pattern(127), the name the
  // refusal cases plant as a decoy.
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// substr stops at the end of the text, so a text within the width comes back whole.
std::string cut(const std::string& s, std::size_t width) { return s.substr(0, width); }

// What a case observed: whether the module took the text (a value found, a
// composition built, a read answered from the cache) and what it delivered.
struct Outcome {
  // Each case decides what counts as taken; delivered is compared as well, so a text taken but cut
  // at the wrong place still fails.
  bool taken = false;
  std::string delivered;
  bool operator==(const Outcome& o) const = default;
};

// The length is printed because two long patterns that differ by one character are hard to tell
// apart by eye.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.taken ? "taken" : "not taken") << ", \"" << o.delivered << "\" (" << o.delivered.size()
      << " characters)";
}

// The using lines make the fixture's helpers public, since the lambdas in kCases are not members
// and reach them through a Limits reference.
class Limits : public stprop_test::ModuleTest {
 public:
  Limits() : ModuleTest(4) {}
  using ModuleTest::add_generic;
  using ModuleTest::add_sim_object;
  using ModuleTest::add_stream;
  using ModuleTest::get;
  using ModuleTest::open_sim_object;
  using ModuleTest::open_stream;
  using ModuleTest::set;

  // An object of the property library's data file (created when absent).
  qnhost::ObjectRef property_object(const std::string& name) {
    // The module itself is asked for the file name, so the object lands in the same file its
    // lookups go to.
    unsigned long instance = 0;
    char file[QN_MESSAGE_LEN] = {};
    EXPECT_EQ(lib_prop_init_get_pxprop_file_name_api(&instance, file, sizeof file), 1);
    return qnhost::add_object(file, QN_CLASS_GENERIC, name);
  }

  // Lists as LoadAllSlots fills them for one slot "V" holding value_text.
  void lists_with(const std::string& value_text) {
    // Name and value belong together by position, so both lists are emptied before one entry is
    // appended to each.
    names_.RemoveAll();
    values_.RemoveAll();
    names_.Append("V");
    values_.Append(value_text.c_str());
  }

  // The slots a stream needs for a composition of one component of 100 of
  // its 100 LB/H total.
  void composition_inputs(const qnhost::ObjectRef& stream) {
    set(stream, slot::kComponentFlowUnits, text("LB/H"));
    set(stream, slot::kTotalMassFlow, num(100, "LB/H"));
    set(stream, slot::kComponentFlow_[0], num(100, "LB/H"));
    set(stream, slot::kPrimaryFluidComponent, text("Water"));
  }

  // names starts out empty, so a refused build has to leave its first entry empty to match the
  // {false, ""} of refused_beyond.
  Outcome create_composition(const std::string& stream_name) {
    CqnString names[4];
    std::uint32_t locations[4] = {};
    auto stream = open_stream(stream_name);
    const bool built = st_prop_create_comp(stream.get(), names, locations, BASIS_DIRECT) == 1;
    return {built, names[0].Text()};
  }

  // A stream that names an existing composition object and keeps its
  // location lists, with nothing to build one from: has_valid_comp answers
  // 1 only when it can take the lists as they are.
  Outcome check_kept_composition(const std::string& composition, const std::string& stored) {
    // The stream gets no flows and no component names, so a positive answer cannot come from a
    // newly built composition. The object is added under its full name, whatever its length.
    const auto s = add_stream("S");
    add_generic(composition);
    set(s, slot::kCompositionObject, text(composition.c_str()));
    set(s, slot::kCompLocData, list({"2001"}));
    set(s, slot::kCompLocNameData, list({stored}));
    CqnString names[4];
    std::uint32_t locations[4] = {};
    const int ok = st_prop_has_valid_comp(open_stream("S").get(), names, locations, BASIS_DIRECT);
    return {ok == 1, names[0].Text()};
  }

  // Reads a cached entry twice; taken when the second read asked the host
  // for no slot (the line name a line reader compares is no slot read).
  Outcome read_twice(const std::function<std::string()>& read) {
    // The cache must start empty, or an entry from an earlier read could answer the first call.
    stprop::st_prop_cache_clear();
    const std::string first = read();
    // The count is taken between the two reads: the first may go to the host, and only the second
    // shows whether the value was kept.
    const std::uint64_t reads = slot_reads();
    const std::string second = read();
    EXPECT_EQ(first, second);
    return {slot_reads() == reads, second};
  }
  // Line-name reads are taken out of the total because a line reader makes one even when the cache
  // answers.
  static std::uint64_t slot_reads() {
    return qnhost::counters().reads() - qnhost::counters().read_line_name;
  }

  CStrList names_;
  CStrList values_;
};

// A row gives the same text to the module, through run, and to a plain string rule, through
// expected; the two outcomes must be equal.
struct WidthCase {
  const char* what;
  // Counted in characters without the terminating null, so a buffer of 128 bytes has width 127.
  std::size_t width;
  // The text of the case for a length: the text the module copies.
  std::function<std::string(std::size_t)> input;
  std::function<Outcome(Limits&, const std::string&)> run;
  std::function<Outcome(const std::string&, std::size_t)> expected;
};

// Expectations by the three rules.
Outcome cut_at_width(const std::string& s, std::size_t width) { return {true, cut(s, width)}; }
// At width 127 a text of 127 characters yields taken_text and one of 128 yields nothing at all.
// taken_text need not be the input: many cases deliver a fixed "Water" or "Mapped".
Outcome refused_beyond(const std::string& s, std::size_t width, const std::string& taken_text) {
  return s.size() <= width ? Outcome{true, taken_text} : Outcome{false, ""};
}

// The module puts this ahead of the text it is given. It is 62 characters long, so a message of
// 511 carries a pattern of 449.
const std::string kMessagePrefix =
    "This item cannot be sized because of incomplete information.\n ";

// Order is free: each row runs on a newly set up fixture and shares nothing with the others.
const WidthCase kCases[] = {
    // ---- the list readers and the messages cut
    {"units of a listed value", 127, pattern,
     [](Limits& t, const std::string& units) {
       // The length under test is that of the units alone. The longest listed text is 2 + 381 =
       // 383 characters, below the 511 of the value text, so only the units buffer can cut here.
       t.lists_with("1 " + units);
       double value = 0;
       char out[QN_NAME_LEN];
       st_prop_get_value_and_units_from_list2(&t.names_, &t.values_, "V", &value, out);
       return Outcome{value == 1, out};
     },
     cut_at_width},
    {"value text of the value-and-units reader", 511,
     [](std::size_t n) { return std::string(n - 3, ' ') + "7 X"; },
     [](Limits& t, const std::string& value_text) {
       // The blanks push "7 X" to the very end of the text, so each character beyond the width
       // costs one character of it.
       t.lists_with(value_text);
       double value = 0;
       char out[QN_NAME_LEN];
       st_prop_get_value_and_units_from_list2(&t.names_, &t.values_, "V", &value, out);
       return Outcome{value == 7, out};
     },
     [](const std::string& s, std::size_t width) {
       const std::string kept = cut(s, width);  // blanks, then what is left of "7 X"
       // At 511 characters "7 X" survives whole. At 512 the X is lost and the units are empty, at
       // 513 only the 7 is left, and at 1533 nothing but blanks remains, so no value is found.
       const std::size_t seven = kept.find('7');
       const bool units = seven != std::string::npos && kept.size() == seven + 3;
       return Outcome{seven != std::string::npos, units ? "X" : ""};
     }},
    {"first item of a listed value", 255, pattern,
     [](Limits& t, const std::string& item) {
       t.lists_with(item);
       char slot_name[QN_TEXT_LEN] = "V";
       char first[QN_TEXT_LEN];
       double value = 0;
       return Outcome{
           st_prop_get_value_from_list2(&t.names_, &t.values_, slot_name, first, value) == 1,
           first};
     },
     cut_at_width},
    {"value text of the summing readers", 255,
     [](std::size_t n) { return std::string(n - 5, ' ') + "12345"; },
     [](Limits& t, const std::string& value_text) {
       // The digits stand at the end, so a cut shortens the number instead of dropping it: 256
       // characters leave 1234 and 257 leave 123.
       t.lists_with(value_text);
       const double sum = st_prop_add_slot_values(&t.names_, &t.values_, "V", nullptr, nullptr);
       // The same list goes through a second reader, which must find a value exactly when the cut
       // text still holds a positive number.
       const double volume = st_prop_get_volume(&t.names_, &t.values_, "V", "V");
       return Outcome{volume == 1, std::to_string(static_cast<long>(sum))};
     },
     [](const std::string& s, std::size_t width) {
       // atol gives 0 for the blanks that remain of 765 characters, which the case expects as not
       // taken.
       const long kept = std::atol(cut(s, width).c_str());
       return Outcome{kept > 0, std::to_string(kept)};
     }},
    {"message shown to the user", 511,
     [](std::size_t n) { return kMessagePrefix + pattern(n - kMessagePrefix.size()); },
     [](Limits&, const std::string& message) {
       // Cleared so that a count of one proves this call, and not an earlier one, produced the
       // message.
       qnhost::clear_messages();
       // Only the part after the prefix is passed; the whole input, prefix included, is what must
       // come out, cut at the width.
       st_prop_write_error_message(nullptr, nullptr, nullptr,
                                   message.c_str() + kMessagePrefix.size(), "-CAS");
       const auto& shown = qnhost::printed_messages();
       return Outcome{shown.size() == 1, shown.empty() ? "" : shown.back()};
     },
     cut_at_width},
    {"message recorded with the item", 511,
     [](std::size_t n) { return kMessagePrefix + pattern(n - kMessagePrefix.size()); },
     [](Limits&, const std::string& message) {
       qnhost::clear_messages();
       // The address only serves as a non-null pointer for the three arguments. The message is
       // then looked for among those recorded with the item, not among the printed ones.
       int item = 0;
       st_prop_write_error_message(&item, &item, &item, message.c_str() + kMessagePrefix.size(),
                                   "");
       const auto& recorded = qnhost::item_messages();
       return Outcome{recorded.size() == 1, recorded.empty() ? "" : recorded.back().text};
     },
     cut_at_width},
    {"units found by the probe", 127, pattern,
     [](Limits& t, const std::string& units) {
       const auto s = t.add_stream("S");
       t.set(s, slot::kTotalMassFlow, num(1, units.c_str()));
       char out[QN_NAME_LEN];
       return Outcome{CheckSlotForUnits(t.open_stream("S").get(), slot::kTotalMassFlow, out) == 1,
                      out};
     },
     cut_at_width},
    {"units of a placeholder list found by the probe", 127, pattern,
     [](Limits& t, const std::string& units) {
       // The slot holds a list instead of a number: "?" in place of the value, then the units the
       // probe has to find.
       const auto s = t.add_stream("S");
       t.set(s, slot::kTotalMassDensity, list({"?", units}));
       char out[QN_NAME_LEN];
       return Outcome{
           CheckSlotForUnits(t.open_stream("S").get(), slot::kTotalMassDensity, out) == 1, out};
     },
     cut_at_width},

    // ---- the slot-value cache keeps no text of 128 characters or more
    {"cached primary fluid component", 127, pattern,
     [](Limits& t, const std::string& component) {
       // The slot holds the full text at each length; what changes beyond the width is whether the
       // second read has to go back to the host.
       t.set(t.add_sim_object("S"), slot::kPrimaryFluidComponent, text(component.c_str()));
       auto object = t.open_sim_object("S");
       return t.read_twice([&] {
         char out[QN_NAME_LEN];
         EXPECT_EQ(stprop::cached::primary_fluid_component(object.get(), out), 1);
         return std::string(out);
       });
     },
     [](const std::string& s, std::size_t width) {
       // Beyond 127 characters the reader still delivers the text, cut to 127; only the caching is
       // refused. So taken is false while delivered is not empty.
       return Outcome{s.size() <= width, cut(s, width)};
     }},
    {"object name keying the cache", 127, pattern,
     [](Limits& t, const std::string& name) {
       // Here the long text is the key and not the value, so the flow of 100 must come back at
       // each length, cached or not.
       t.set(t.add_sim_object(name), slot::kTotalMassFlow, num(100, "LB/H"));
       auto object = t.open_sim_object(name);
       return t.read_twice([&] {
         double v = 0;
         EXPECT_EQ(stprop::cached::total_mass_flow(object.get(), "LB/H", &v), 1);
         return std::to_string(v);
       });
     },
     [](const std::string& s, std::size_t width) {
       return Outcome{s.size() <= width, std::to_string(100.0)};
     }},
    {"line name keying the cache", 127, pattern,
     [](Limits& t, const std::string& line) {
       const auto s = t.add_stream("S");
       // The object keeps the short name "S", so only the length of the line name can stop the
       // caching.
       qnhost::set_line_name(s, line);
       t.set(s, slot::kVaporFraction, num(0.25));
       auto stream = t.open_stream("S");
       return t.read_twice([&] {
         double v = 0;
         EXPECT_EQ(stprop::cached::line_vapor_fraction(stream.get(), &v), 1);
         return std::to_string(v);
       });
     },
     [](const std::string& s, std::size_t width) {
       return Outcome{s.size() <= width, std::to_string(0.25)};
     }},

    // ---- names, lookups and composition names are refused beyond their width
    {"simulator name looked up in a component map", 127, pattern,
     [](Limits& t, const std::string& name) {
       const auto map = t.property_object("_comp_map_vokel_");
       t.set(map, name, text("Mapped"));
       // The decoy: a lookup that cut the name would find "Cut" and be reported as taken.
       if (name.size() > 127) t.set(map, cut(name, 127), text("Cut"));
       std::string buffer = name;  // the caller's buffer holds the whole name
       // Filled beforehand so that a refusal has to empty the buffer; one left untouched would
       // still read "before" and count as taken.
       char result[QN_NAME_LEN] = "before";
       st_prop_get_comp_map_vokel(nullptr, buffer.data(), result);
       return Outcome{result[0] != '\0', result};
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, "Mapped"); }},
    {"library name a component map answers", 127, pattern,
     [](Limits& t, const std::string& mapped) {
       // The key is short and the answer long, so this row tests the width of the result, not that
       // of the lookup.
       t.set(t.property_object("_comp_map_vokel_"), "KEY", text(mapped.c_str()));
       char key[QN_NAME_LEN] = "KEY";
       char result[QN_NAME_LEN] = "before";
       st_prop_get_comp_map_all(t.open_stream("S").get(), key, result);
       return Outcome{result[0] != '\0', result};
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, s); }},
    {"object whose parents are asked", 127, pattern,
     [](Limits& t, const std::string& name) {
       qnhost::set_parents(t.property_object(name), {"P"});
       if (name.size() > 127) qnhost::set_parents(t.property_object(cut(name, 127)), {"Cut"});
       CStrList parents;
       const int ok = st_prop_get_comp_parents(name.c_str(), parents);
       // The first parent tells the two objects apart: "P" belongs to the full name, "Cut" to the
       // cut one.
       return Outcome{ok == 1, parents.GetLength() > 0 ? parents.GetTextAt(0) : ""};
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, "P"); }},
    {"composition object name", 255,
     [](std::size_t n) { return pattern(n - 26) + " - Composition Temp Object"; },
     [](Limits& t, const std::string& composition) {
       // The suffix is 26 characters long, so a composition name of 255 belongs to a stream name
       // of 229. The input describes the name the module forms, not one it is given.
       const std::string stream_name = composition.substr(0, composition.size() - 26);
       const auto s = t.add_stream(stream_name);
       t.composition_inputs(s);
       t.set(s, slot::kComponentName_[0], text("Water"));
       const Outcome built = t.create_composition(stream_name);
       const auto named = t.get(s, slot::kCompositionObject);
       // A refusal must leave nothing behind: the stream may name a composition object only when
       // one was built.
       EXPECT_EQ(named.has_value(), built.taken);
       return Outcome{built.taken, named ? named->text : ""};
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, s); }},
    {"component name of a composition", 127, pattern,
     [](Limits& t, const std::string& component) {
       const auto s = t.add_stream("S");
       // The inputs make Water the primary fluid component, which is where the flow of an unknown
       // but accepted name ends up.
       t.composition_inputs(s);
       t.set(s, slot::kComponentName_[0], text(component.c_str()));
       return t.create_composition("S");
     },
     // a name the library does not know goes to the primary fluid component
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, "Water"); }},
    {"line name naming the simulator-case object", 511, pattern,
     [](Limits& t, const std::string& line) {
       const auto s = t.add_stream("S");
       qnhost::set_line_name(s, line);
       t.composition_inputs(s);
       // Within the width both names are the same. Beyond it the second is a decoy with usable
       // data, so a cut name would build a composition and fail the row.
       for (const std::string& name : {line, cut(line, 511)})
         t.set(t.add_sim_object(name), slot::kComponentName_[0], text("Water"));
       return t.create_composition("S");
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, "Water"); }},
    {"base stream named by \"Type\"", 511, pattern,
     [](Limits& t, const std::string& type) {
       const auto s = t.add_stream("S");
       t.composition_inputs(s);
       // The reference itself is short, so only the length of "Type" can lead to a refusal.
       t.set(s, slot::kBaseStream, text("$ base"));
       t.set(s, slot::kType, text(type.c_str()));
       for (const std::string& name : {type, cut(type, 511)})
         t.set(t.add_stream(name), slot::kComponentName_[0], text("Water"));
       return t.create_composition("S");
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, "Water"); }},
    {"\"BASE STREAM\" reference", 511, [](std::size_t n) { return "$" + pattern(n - 1); },
     [](Limits& t, const std::string& reference) {
       // The leading "$" counts towards the width. The stream BASE exists at each length, so a
       // reference that was cut and followed would wrongly build a composition.
       const auto s = t.add_stream("S");
       t.composition_inputs(s);
       t.set(s, slot::kBaseStream, text(reference.c_str()));
       t.set(s, slot::kType, text("BASE"));
       t.set(t.add_stream("BASE"), slot::kComponentName_[0], text("Water"));
       return t.create_composition("S");
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, "Water"); }},
    {"name stored in the location lists", 127, pattern,
     [](Limits& t, const std::string& stored) {
       return t.check_kept_composition("S - Composition Temp Object", stored);
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, s); }},
    {"composition object a stream names", 255, pattern,
     [](Limits& t, const std::string& composition) {
       // Only the decoy is added here; check_kept_composition adds the object under its full name.
       if (composition.size() > 255) t.add_generic(cut(composition, 255));
       return t.check_kept_composition(composition, "Water");
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, "Water"); }},
    {"component flow object of the component import", 127, pattern,
     [](Limits& t, const std::string& flow_object) {
       const auto o = t.add_sim_object("S");
       t.set(o, slot::kComponentFlowRates, text(flow_object.c_str()));
       t.set(o, slot::kComponentFlowUnits, text("LB/H"));
       // Each flow object carries its own component slot, so the name imported shows which one was
       // opened: "Water" from the full name, "Cut" from the decoy.
       t.set(t.add_generic(flow_object, stprop_test::kSimCaseFile), "Water", num(10));
       if (flow_object.size() > 127)
         t.set(t.add_generic(cut(flow_object, 127), stprop_test::kSimCaseFile), "Cut", num(10));
       st_prop_get_comp_info_tamrel(t.open_sim_object("S").get());
       // The import returns nothing to test, so its effect is read back from the stream; on a
       // refusal the first component slot must not exist.
       const auto first = t.get(o, slot::kComponentName_[0]);
       return Outcome{first.has_value(), first ? first->text : ""};
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, "Water"); }},
    {"component name of the component import", 127, pattern,
     [](Limits& t, const std::string& component) {
       const auto o = t.add_sim_object("S");
       t.set(o, slot::kComponentFlowRates, text("FLOWS"));
       t.set(o, slot::kComponentFlowUnits, text("LB/H"));
       // The component's name is the name of the slot that holds its flow. No decoy is needed, as
       // a cut name would itself appear in the stream's first component slot.
       t.set(t.add_generic("FLOWS", stprop_test::kSimCaseFile), component, num(10));
       st_prop_get_comp_info_tamrel(t.open_sim_object("S").get());
       const auto first = t.get(o, slot::kComponentName_[0]);
       return Outcome{first.has_value(), first ? first->text : ""};
     },
     [](const std::string& s, std::size_t width) { return refused_beyond(s, width, s); }},
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.what; }

// Limits supplies the module and the host store, WithParamInterface the row; joining them here
// lets the lambdas work on a plain Limits.
class LimitsAtWidths : public Limits, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(LimitsAtWidths, BelowAtAndAboveTheWidth) {
  const WidthCase& c = GetParam();
  // For a width of 127 these are 126, 127, 128, 129 and 381 characters. Two beyond shows an error
  // of one that a single step could hide, and three times the width runs far past the buffer.
  for (std::size_t length : {c.width - 1, c.width, c.width + 1, c.width + 2, 3 * c.width}) {
    // googletest sets the fixture up once per test, so it is renewed by hand for each length;
    // otherwise objects and cached values of the previous length would remain. The pairs still
    // balance with googletest's own SetUp and TearDown.
    TearDown();
    SetUp();
    const std::string input = c.input(length);
    // Guards the row's generator: a prefix or suffix counted wrongly would move the test off the
    // width without a failure showing it.
    ASSERT_EQ(input.size(), length);
    EXPECT_EQ(c.run(*this, input), c.expected(input, c.width))
        << c.what << ", " << length << " characters";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWidth, LimitsAtWidths, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // Only letters, digits and underscores may appear in a test name, so
                           // the row for the "BASE STREAM" reference becomes
                           // _BASE_STREAM__reference. Rows must still differ after this.
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace

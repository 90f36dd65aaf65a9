// The store's JSON form: the canonical save, byte-identical round trips,
// and documents that are refused with their place named while the store
// stays exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/qnobject.h"
#include "hostlib/load_tuning.h"
#include "hostlib/qnstore.h"
#include "proplib/proplib_support.h"

namespace {

using qnhost::SlotValue;

class JsonTest : public ::testing::Test {
 protected:
  void SetUp() override { qnhost::reset(); }
  void TearDown() override { qnhost::reset(); }
};

// A store holding every kind of slot, parents, line names, a property file
// and a project with two simulator cases.
void build_full_store() {
  qnhost::add_file("plant/demo.prj", 1);
  qnhost::add_file("plant/demo.sim", 1);
  qnhost::add_file("qnprop.db", 7);
  qnhost::set_property_file("qnprop.db", 3);
  qnhost::set_unit_type(1);
  qnhost::add_project("plant/demo.prj", "DEMO");
  qnhost::add_sim_case("plant/demo.prj", "proc", "plant/demo.sim", 4);
  qnhost::add_sim_case("plant/demo.prj", "untyped", "plant/demo.sim", -1);

  auto feed = qnhost::add_object("plant/demo.prj", 3005, "FEED");
  qnhost::set_line_name(feed, "LINE 1");
  qnhost::set_parents(feed, {"BASE", "OTHER"});
  qnhost::set_slot(feed, "TOTAL MASS FLOW", SlotValue::Number(1000, "LB/H"));
  qnhost::set_slot(feed, "VAPOR FRACTION", SlotValue::Number(0.1));
  qnhost::set_slot(feed, "TINY", SlotValue::Number(-2.5e-300, "ATM"));
  qnhost::set_slot(feed, "NEGATIVE ZERO", SlotValue::Number(-0.0));
  qnhost::set_slot(feed, "NOT A NUMBER", SlotValue::Number(std::nan("")));
  qnhost::set_slot(feed, "INFINITE", SlotValue::Number(-std::numeric_limits<double>::infinity()));
  qnhost::set_slot(feed, "PRIMARY FLUID COMPONENT", SlotValue::Text("WATER"));
  qnhost::set_slot(feed, "EMPTY TEXT", SlotValue::Text(""));
  qnhost::set_slot(feed, "UNICODE",
                   SlotValue::Text("\xc2\xb0"
                                   "C \"quoted\" \\ back"));
  qnhost::set_slot(feed, "COMPONENT NAME", SlotValue::List({"A", "", "B C"}));
  qnhost::set_slot(feed, "EMPTY LIST", SlotValue::List({}));
  qnhost::add_object("plant/demo.prj", QN_CLASS_GENERIC, "FEED");  // same name, other class
  qnhost::set_slot(qnhost::add_object("plant/demo.sim", 705, "FEED"), "TEMPERATURE",
                   SlotValue::Number(300, "DEG K"));
  qnhost::add_object("qnprop.db", QN_CLASS_GENERIC, "_comp_map_tamrel_");
}

TEST_F(JsonTest, SaveLoadSaveIsByteIdentical) {
  build_full_store();
  const std::string first = qnhost::save_json();
  ASSERT_EQ(first.back(), '\n');
  const auto before = qnhost::slots({"plant/demo.prj", 3005, "FEED"});
  qnhost::reset();
  const auto error = qnhost::load_json(first, "full.json");
  ASSERT_FALSE(error.has_value()) << error->place << ": " << error->message;
  EXPECT_EQ(qnhost::save_json(), first);

  // The values themselves came back, kinds and units included.
  EXPECT_EQ(qnhost::slots({"plant/demo.prj", 3005, "FEED"}), before);
  EXPECT_TRUE(
      std::signbit(qnhost::get_slot({"plant/demo.prj", 3005, "FEED"}, "NEGATIVE ZERO")->number));
  EXPECT_EQ(qnhost::unit_type(), 1);
  const auto projects = qnhost::projects();
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].sim_case_file, "plant/demo.sim");
  EXPECT_EQ(projects[0].sim_type, 4);
  CqnSimCase untyped(1, "untyped", "plant/demo.prj", "DEMO", 0, 6);
  EXPECT_EQ(untyped.SimType(), 6) << "a case saved without a type came back with one";
  CqnSysGenericObject map(3, "qnprop.db", "_comp_map_tamrel_", 0, nullptr);
  EXPECT_TRUE(map.IsValid()) << "the property file lost its mark or instance";
}

// The save is the JSON library's own pretty print (indent 2) of the
// document it holds: every escape, number form, empty container and line
// of it, with texts that are not UTF-8 written with replacement characters.
TEST_F(JsonTest, SaveIsTheLibrarysPrettyPrintOfItsDocument) {
  build_full_store();
  auto odd = qnhost::add_object("plant/demo.prj", 3005, "ODD \"1\"\t\x01");
  qnhost::set_parents(odd, {"tab\there", "bad \xff byte", std::string("nul\0in", 6)});
  qnhost::set_slot(odd, "ctl \x1f", SlotValue::Text("line\nend \x7f"));
  for (const double v : {1e21, 1e-7, 123456789012345680.0, 0.1 + 0.2, -1.0, 5e-324, 1.7e308})
    qnhost::set_slot(odd, "N " + std::to_string(v), SlotValue::Number(v, "M\u00b5"));
  for (const bool with_property_file : {true, false}) {
    const std::string saved =
        with_property_file ? qnhost::save_json() : qnhost::save_json_without_property_file();
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(saved);
    EXPECT_EQ(document.dump(2) + "\n", saved) << "with the property file: " << with_property_file;
  }
}

// The canonical form itself: what a hand-written document looks like when
// it is already canonical. Loading and saving it reproduces it exactly.
// The streamed save hands over the same bytes as the whole one, in pieces
// of bounded size, and stops at the first piece its writer refuses.
TEST_F(JsonTest, StreamedSaveGivesTheSameBytesInBoundedPieces) {
  build_full_store();
  for (int i = 0; i < 6000; ++i) {
    auto ref = qnhost::add_object("plant/demo.prj", 3005, "S" + std::to_string(i));
    for (int k = 0; k < 8; ++k)
      qnhost::set_slot(ref, "SLOT " + std::to_string(k), SlotValue::Number(i * k + 0.5, "LB/H"));
  }
  for (const bool with_property_file : {true, false}) {
    const std::string whole =
        with_property_file ? qnhost::save_json() : qnhost::save_json_without_property_file();
    std::string joined;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    ASSERT_TRUE(qnhost::write_json(
        [&](const char* data, std::size_t size) {
          joined.append(data, size);
          ++pieces;
          largest = std::max(largest, size);
          return true;
        },
        with_property_file));
    EXPECT_EQ(joined, whole) << "with the property file: " << with_property_file;
    EXPECT_GE(pieces, 3u) << "a text of " << whole.size() << " bytes in one piece";
    EXPECT_LT(largest, (std::size_t{1} << 20) + 4096);
  }
  int calls = 0;
  EXPECT_FALSE(qnhost::write_json([&](const char*, std::size_t) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1) << "pieces were handed over after the writer refused one";
}

TEST_F(JsonTest, CanonicalDocumentReproducesItself) {
  const std::string canonical = R"({
  "unit_type": 0,
  "files": [
    {
      "path": "demo.prj",
      "user_instance": 1,
      "objects": [
        {
          "class": 3005,
          "name": "FEED",
          "line_name": "FEED-1",
          "parents": [
            "BASE"
          ],
          "slots": {
            "COMPONENT NAME": {
              "list": [
                "WATER",
                ""
              ]
            },
            "PRIMARY FLUID COMPONENT": {
              "text": "WATER"
            },
            "TOTAL MASS FLOW": {
              "number": 1000.0,
              "units": "LB/H"
            },
            "VAPOR FRACTION": {
              "number": 0.25
            }
          }
        },
        {
          "class": 100,
          "name": "BASE",
          "slots": {}
        }
      ]
    },
    {
      "path": "demo.sim",
      "user_instance": 1,
      "objects": []
    }
  ],
  "projects": [
    {
      "file": "demo.prj",
      "name": "DEMO",
      "sim_cases": [
        {
          "name": "proc",
          "file": "demo.sim",
          "sim_type": 1
        }
      ]
    }
  ]
}
)";
  const auto error = qnhost::load_json(canonical);
  ASSERT_FALSE(error.has_value()) << error->place << ": " << error->message;
  EXPECT_EQ(qnhost::save_json(), canonical);
}

TEST_F(JsonTest, ShortFormsAreAcceptedAndSavedCanonically) {
  // Optional members left out, whole numbers for numbers, members in another
  // order, an empty units text: all loaded; the save is the canonical form.
  const std::string doc = R"({"files": [{"objects": [{"name": "A", "class": 100,
      "slots": {"n": {"units": "", "number": 3}}}], "path": "x.prj"}]})";
  ASSERT_FALSE(qnhost::load_json(doc).has_value());
  EXPECT_EQ(qnhost::get_slot({"x.prj", 100, "A"}, "n"), SlotValue::Number(3, ""));
  const std::string saved = qnhost::save_json();
  EXPECT_NE(saved.find("\"number\": 3.0"), std::string::npos) << saved;
  ASSERT_FALSE(qnhost::load_json(saved).has_value());
  EXPECT_EQ(qnhost::save_json(), saved);
}

// Values a load keeps once each: texts of one size that differ only in a
// few characters stay apart, each slot reads back its own, and the save
// gives the document again.
TEST_F(JsonTest, LookalikeValuesLoadApart) {
  qnhost::add_file("x.prj", 1);
  const qnhost::ObjectRef ref = qnhost::add_object("x.prj", 100, "A");
  const std::vector<std::pair<std::string, SlotValue>> slots{
      {"a", SlotValue::Number(1.0, "LB/H")},    {"b", SlotValue::Number(2.0, "LX/H")},
      {"c", SlotValue::Number(3.0, "LB/H")},    {"d", SlotValue::Text("LX/D")},
      {"e", SlotValue::Text("LB/D")},           {"f", SlotValue::List({"LX/H", "LB/H"})},
      {"g", SlotValue::List({"LB/H", "LX/H"})}, {"h", SlotValue::List({"LX/H", "LB/H"})}};
  for (const auto& [name, value] : slots) qnhost::set_slot(ref, name, value);
  const std::string saved = qnhost::save_json();
  qnhost::reset();
  const auto error = qnhost::load_json(saved);
  ASSERT_FALSE(error.has_value()) << error->place << ": " << error->message;
  for (const auto& [name, value] : slots) EXPECT_EQ(qnhost::get_slot(ref, name), value) << name;
  EXPECT_EQ(qnhost::save_json(), saved);
}

// Each bad document is refused, names its place, and leaves the store as it
// was before the attempt.
// A report in the save's own layout is read the fast way; one in another
// layout, or with texts outside plain ASCII, another way. Both must give
// the same store: each document here loads to the store of its canonical
// form, and its numbers read back as the JSON texts say.
TEST_F(JsonTest, EveryLayoutLoadsToTheSameStore) {
  const std::string canonical = R"({"unit_type": 2, "files": [
    {"path": "p.prj", "user_instance": 1, "objects": [
      {"class": 3005, "name": "S", "line_name": "L", "parents": ["B"], "slots": {
        "a": {"number": 1.5, "units": "LB/H"}, "b": {"text": "x"}, "c": {"list": ["u", "v"]}}},
      {"class": 100, "name": "B", "slots": {}}]},
    {"path": "p.sim", "user_instance": 1, "objects": []}],
    "projects": [{"file": "p.prj", "name": "P",
                  "sim_cases": [{"name": "proc", "file": "p.sim", "sim_type": 1}]}]})";
  ASSERT_FALSE(qnhost::load_json(canonical).has_value());
  const std::string expected = qnhost::save_json();
  const struct {
    const char* what;
    std::string doc;
  } cases[] = {
      {"members in another order", R"({"projects": [{"sim_cases": [{"sim_type": 1, "file": "p.sim",
        "name": "proc"}], "name": "P", "file": "p.prj"}], "files": [
        {"objects": [{"slots": {"c": {"list": ["u", "v"]}, "b": {"text": "x"},
          "a": {"units": "LB/H", "number": 1.5}}, "name": "S", "parents": ["B"], "class": 3005,
          "line_name": "L"}, {"name": "B", "class": 100}], "path": "p.prj"},
        {"user_instance": 1, "path": "p.sim"}], "unit_type": 2})"},
      {"whitespace and escapes",
       "{\"unit_type\":2,\"files\":[{\"path\":\"p.prj\",\"objects\":"
       "[{\"class\":3005,\"name\":\"\\u0053\",\"line_name\":\"L\",\"parents\":[\"B\"],"
       "\"slots\":{\"a\":{\"number\":15e-1,\"units\":\"LB\\/H\"},\"b\":{\"text\":\"x\"},"
       "\"c\":{\"list\":[\"u\",\"v\"]}}},{\"class\":100,\"name\":\"B\"}]},"
       "{\"path\":\"p.sim\"}],\r\n\t\"projects\":[{\"file\":\"p.prj\",\"name\":\"P\","
       "\"sim_cases\":[{\"name\":\"proc\",\"file\":\"p.sim\",\"sim_type\":1}]}]}\n"},
  };
  for (const auto& c : cases) {
    qnhost::reset();
    const auto error = qnhost::load_json(c.doc);
    ASSERT_FALSE(error.has_value()) << c.what << ": " << error->place << ": " << error->message;
    EXPECT_EQ(qnhost::save_json(), expected) << c.what;
  }

  // Numbers as the JSON texts say, in the fast way's layout and outside it.
  const struct {
    const char* text;
    double value;
    bool negative;
  } numbers[] = {
      {"-0", 0.0, false},  // a whole number: no sign on zero
      {"-0.0", -0.0, true},
      {"1e-320", 1e-320, false},
      {"18446744073709551615", 18446744073709551615.0, false},
      {"18446744073709551616", 18446744073709551616.0, false},
      {"-9223372036854775809", -9223372036854775809.0, true},
      {"123456789012345678901234567890", 123456789012345678901234567890.0, false},
      {"0.1", 0.1, false},
      {"1.7976931348623157e308", 1.7976931348623157e308, false},
      {"4.9406564584124654e-324", 4.9406564584124654e-324, false},
      {"1e-400", 0.0, false},  // below the least double: zero
      {"-2.5E+3", -2500.0, true},
      {"3.14159265358979323846264338", 3.14159265358979323846264338, false},
  };
  for (const char* slot_text : {"plain", "caf\u00e9"}) {
    for (const auto& n : numbers) {
      qnhost::reset();
      const std::string doc = std::string(R"({"files": [{"path": "p.prj", "objects": [)") +
                              R"({"class": 100, "name": "N", "slots": {")" + slot_text +
                              R"(": {"number": )" + n.text + "}}}]}]}";
      const auto error = qnhost::load_json(doc);
      ASSERT_FALSE(error.has_value()) << n.text << ": " << error->place << ": " << error->message;
      const std::string name = std::string(slot_text) == "plain" ? "plain" : "caf\xc3\xa9";
      const auto v = qnhost::get_slot({"p.prj", 100, "N"}, name);
      ASSERT_TRUE(v.has_value()) << n.text;
      EXPECT_EQ(v->number, n.value) << n.text;
      EXPECT_EQ(std::signbit(v->number), n.negative) << n.text;
    }
  }
}

TEST_F(JsonTest, MalformedDocumentsAreRefusedWithTheirPlace) {
  struct Case {
    const char* what;
    const char* doc;
    const char* place;
    const char* message_part;
  };
  const Case cases[] = {
      {"not JSON", "{\n  \"files\": [,]\n}", "line 2, column 13", "not valid JSON"},
      {"empty text", "", "line 1, column 1", "not valid JSON"},
      {"not an object", "[]", "top level", "JSON object"},
      {"unknown top-level key", R"({"file": []})", "top level", "unknown key \"file\""},
      {"duplicate key", R"({"unit_type": 0, "unit_type": 1})", "top level", "appears twice"},
      {"unit type not whole", R"({"unit_type": 0.5})", "top level", "unit_type"},
      {"files not a list", R"({"files": {}})", "top level", "\"files\" must be a list"},
      {"file without path", R"({"files": [{"user_instance": 1}]})", "files[0]",
       "\"path\" is missing"},
      {"file path not a text", R"({"files": [{"path": 5}]})", "files[0]", "must be a text"},
      {"file twice", R"({"files": [{"path": "a.prj"}, {"path": "a.prj"}]})", "file a.prj",
       "appears twice"},
      {"negative user instance", R"({"files": [{"path": "a.prj", "user_instance": -1}]})",
       "file a.prj", "user_instance"},
      {"unknown file key", R"({"files": [{"path": "a.prj", "records": []}]})", "file a.prj",
       "unknown key \"records\""},
      {"two property files",
       R"({"files": [{"path": "a.db", "property_file": true}, {"path": "b.db", "property_file": true}]})",
       "file b.db", "second property file"},
      {"property instance without the flag",
       R"({"files": [{"path": "a.db", "property_instance": 3}]})", "file a.db",
       "property_instance"},
      {"unknown class id",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 3006, "name": "X"}]}]})",
       "file a.prj, objects[0]", "unknown class id 3006"},
      {"object without name", R"({"files": [{"path": "a.prj", "objects": [{"class": 3005}]}]})",
       "file a.prj, objects[0]", "\"name\" is missing"},
      {"object with empty name",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 3005, "name": ""}]}]})",
       "file a.prj, objects[0]", "must not be empty"},
      {"object twice",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 3005, "name": "FEED"}, {"class": 3005, "name": "FEED"}]}]})",
       "file a.prj, object 3005:FEED", "appears twice"},
      {"parents not texts",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 100, "name": "G", "parents": [1]}]}]})",
       "file a.prj, object 100:G", "parents"},
      {"slots not an object",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 100, "name": "G", "slots": []}]}]})",
       "file a.prj, object 100:G", "\"slots\""},
      {"slot of two kinds",
       R"({"files": [{"path": "demo.prj", "objects": [{"class": 3005, "name": "FEED", "slots": {"TOTAL MASS FLOW": {"number": 1, "text": "x"}}}]}]})",
       "file demo.prj, object 3005:FEED, slot \"TOTAL MASS FLOW\"", "exactly one"},
      {"slot of no kind",
       R"({"files": [{"path": "demo.prj", "objects": [{"class": 3005, "name": "FEED", "slots": {"T": {}}}]}]})",
       "file demo.prj, object 3005:FEED, slot \"T\"", "exactly one"},
      {"number that is a text",
       R"({"files": [{"path": "demo.prj", "objects": [{"class": 3005, "name": "FEED", "slots": {"T": {"number": "12"}}}]}]})",
       "file demo.prj, object 3005:FEED, slot \"T\"", "\"number\" must be a number"},
      {"units not a text",
       R"({"files": [{"path": "demo.prj", "objects": [{"class": 3005, "name": "FEED", "slots": {"T": {"number": 1, "units": 2}}}]}]})",
       "file demo.prj, object 3005:FEED, slot \"T\"", "\"units\""},
      {"units on a text",
       R"({"files": [{"path": "demo.prj", "objects": [{"class": 3005, "name": "FEED", "slots": {"T": {"text": "x", "units": "KG"}}}]}]})",
       "file demo.prj, object 3005:FEED, slot \"T\"", "only a number"},
      {"list of numbers",
       R"({"files": [{"path": "demo.prj", "objects": [{"class": 3005, "name": "FEED", "slots": {"L": {"list": ["a", 2]}}}]}]})",
       "file demo.prj, object 3005:FEED, slot \"L\"", "must be a text"},
      {"empty slot name",
       R"({"files": [{"path": "demo.prj", "objects": [{"class": 3005, "name": "FEED", "slots": {"": {"text": "x"}}}]}]})",
       "file demo.prj, object 3005:FEED", "slot name"},
      {"project of a missing file", R"({"projects": [{"file": "b.prj", "name": "DEMO"}]})",
       "project b.prj/DEMO", "not in the store"},
      {"project twice",
       R"({"files": [{"path": "a.prj"}], "projects": [{"file": "a.prj", "name": "P"}, {"file": "a.prj", "name": "P"}]})",
       "project a.prj/P", "appears twice"},
      {"simulator case of a missing file",
       R"({"files": [{"path": "a.prj"}], "projects": [{"file": "a.prj", "name": "P", "sim_cases": [{"name": "proc", "file": "a.sim"}]}]})",
       "project a.prj/P, simulator case \"proc\"", "not in the store"},
      {"simulator type not whole",
       R"({"files": [{"path": "a.prj"}], "projects": [{"file": "a.prj", "name": "P", "sim_cases": [{"name": "proc", "file": "a.prj", "sim_type": "4"}]}]})",
       "project a.prj/P, simulator case \"proc\"", "sim_type"},
      {"simulator type past 32 bits",
       R"({"files": [{"path": "a.prj"}], "projects": [{"file": "a.prj", "name": "P", "sim_cases": [{"name": "proc", "file": "a.prj", "sim_type": 4294967297}]}]})",
       "project a.prj/P, simulator case \"proc\"", "sim_type"},
      {"user instance past 32 bits",
       R"({"files": [{"path": "a.prj", "user_instance": 4294967296}]})", "file a.prj",
       "from 0 to 4294967295"},
      {"property instance past 32 bits",
       R"({"files": [{"path": "a.db", "property_file": true, "property_instance": 4294967296}]})",
       "file a.db", "property_instance"},
      {"class id past 64 bits",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 18446744073709551621, "name": "X"}]}]})",
       "file a.prj, objects[0]", "class"},
      {"NUL in a file path", R"({"files": [{"path": "a.prj\u0000x"}]})", "files[0]", "NUL byte"},
      {"NUL in an object name",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 3005, "name": "FEED\u0000X"}]}]})",
       "file a.prj, objects[0]", "NUL byte"},
      {"NUL in a slot name",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 3005, "name": "FEED", "slots": {"T\u0000X": {"text": "x"}}}]}]})",
       "file a.prj, object 3005:FEED", "NUL byte"},
      {"NUL in a unit text",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 3005, "name": "FEED", "slots": {"T": {"number": 1, "units": "LB/H\u0000X"}}}]}]})",
       "file a.prj, object 3005:FEED, slot \"T\"", "NUL byte"},
      {"NUL in a parent",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 100, "name": "G", "parents": ["P\u0000"]}]}]})",
       "file a.prj, object 100:G", "NUL byte"},
      {"NUL in a line name",
       R"({"files": [{"path": "a.prj", "objects": [{"class": 3005, "name": "F", "line_name": "L\u0000"}]}]})",
       "file a.prj, object 3005:F", "NUL byte"},
      {"NUL in a project name",
       R"({"files": [{"path": "a.prj"}], "projects": [{"file": "a.prj", "name": "P\u0000Q"}]})",
       "projects[0]", "NUL byte"},
      {"NUL in a project's file",
       R"({"files": [{"path": "a.prj"}], "projects": [{"file": "a.prj\u0000", "name": "P"}]})",
       "projects[0]", "NUL byte"},
      {"NUL in a simulator case name",
       R"({"files": [{"path": "a.prj"}], "projects": [{"file": "a.prj", "name": "P", "sim_cases": [{"name": "proc\u0000", "file": "a.prj"}]}]})",
       "project a.prj/P, sim_cases[0]", "NUL byte"},
      {"NUL in a simulator case's file",
       R"({"files": [{"path": "a.prj"}], "projects": [{"file": "a.prj", "name": "P", "sim_cases": [{"name": "proc", "file": "a.prj\u0000"}]}]})",
       "project a.prj/P, simulator case \"proc\"", "NUL byte"},
  };

  build_full_store();
  const std::string before = qnhost::save_json();
  for (const Case& c : cases) {
    const auto error = qnhost::load_json(c.doc, "bad.json");
    ASSERT_TRUE(error.has_value()) << c.what << ": accepted";
    EXPECT_EQ(error->place, c.place) << c.what << ": " << error->message;
    EXPECT_NE(error->message.find(c.message_part), std::string::npos)
        << c.what << ": " << error->message;
    EXPECT_EQ(qnhost::save_json(), before) << c.what << ": the store changed";
  }
  CqnSysGenericObject map(3, "qnprop.db", "_comp_map_tamrel_", 0, nullptr);
  EXPECT_TRUE(map.IsValid()) << "a refused load replaced the store";
}

// Nesting is limited before the tree is built: 64 levels are read (and the
// document refused for what it holds), one more is refused with the place
// where the limit is passed, and a nesting far deeper is refused the same
// way instead of exhausting the stack.
TEST_F(JsonTest, NestingDeeperThanTheLimitIsRefusedWithItsPlace) {
  const auto nested = [](std::size_t lists) {
    return "{\"unit_type\": 0, \"files\": " + std::string(lists, '[') + std::string(lists, ']') +
           ", \"projects\": []}";
  };
  build_full_store();
  const std::string before = qnhost::save_json();
  const auto at_limit = qnhost::load_json(nested(63), "deep.json");
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->message.find("deeper"), std::string::npos) << at_limit->message;
  for (std::size_t lists : {64, 100000}) {
    const auto error = qnhost::load_json(nested(lists), "deep.json");
    ASSERT_TRUE(error.has_value()) << lists;
    EXPECT_EQ(error->place, "line 1, column 90") << error->message;
    EXPECT_NE(error->message.find("deeper than 64 levels"), std::string::npos) << error->message;
    EXPECT_EQ(qnhost::save_json(), before);
  }
}

// A property file read from a document is the document's: the report save
// keeps it byte for byte. Only the file the property library put in the
// store from its own data file is left out, and a file of the document's
// under the data file's name is never replaced by the library.
TEST_F(JsonTest, ReportSaveKeepsTheDocumentsPropertyFileAndDropsOnlyTheLibrarys) {
  build_full_store();
  const std::string saved = qnhost::save_json();
  qnhost::reset();
  ASSERT_FALSE(qnhost::load_json(saved, "carried.json").has_value());
  EXPECT_EQ(qnhost::save_json_without_property_file(), saved);

  qnhost::reset();
  qnhost::add_file("plant/demo.prj", 1);
  qnhost::add_object("plant/demo.prj", 3005, "FEED");
  const std::string report = qnhost::save_json();
  ASSERT_FALSE(qnhost::load_property_data(proplib_test::data_file_text(), "qnprop.json"));
  EXPECT_NE(qnhost::save_json().find("qnprop.pxp"), std::string::npos);
  EXPECT_EQ(qnhost::save_json_without_property_file(), report);

  qnhost::reset();
  qnhost::add_file("qnprop.pxp", 1);
  qnhost::set_slot(qnhost::add_object("qnprop.pxp", QN_CLASS_GENERIC, "MINE"), "X",
                   SlotValue::Text("kept"));
  const std::string own = qnhost::save_json();
  const auto error = qnhost::load_property_data(proplib_test::data_file_text(), "qnprop.json");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->place, "file qnprop.pxp");
  EXPECT_EQ(qnhost::save_json_without_property_file(), own);
}

// A multi-byte character cut off by the end of the text is refused, and
// read only within the text (the sanitizer build watches).
TEST_F(JsonTest, TextEndingInsideACharacterIsRefused) {
  for (const char* doc :
       {"{\"files\":[{\"path\":\"\xf0", "{\"files\":[{\"path\":\"\xef", "\"66666666\xef"}) {
    const auto error = qnhost::load_json(doc, "cut.json");
    ASSERT_TRUE(error.has_value()) << doc;
    EXPECT_NE(error->message.find("not valid JSON"), std::string::npos) << error->message;
  }
}

// A document read in pieces loads as its whole text does. One in the save's
// own layout is loaded as it is read, however the pieces cut it, and is
// never asked for whole; one that is not (a value longer than the reader's
// window, a text outside plain ASCII, a refusal of any kind, ...) is then
// read whole and loaded or refused exactly as its text is.
struct Pieces {
  const std::string& text;
  std::size_t size;  // of each piece
  std::size_t at = 0;
  int wholes = 0;
  std::optional<qnhost::LoadError> load() {
    return qnhost::load_json(
        [this](char* buffer, std::size_t room) {
          const std::size_t n = std::min({size, room, text.size() - at});
          std::copy_n(text.data() + at, n, buffer);
          at += n;
          return n;
        },
        [this] {
          ++wholes;
          return text;
        },
        "pieces.json");
  }
};

TEST_F(JsonTest, DocumentReadInPiecesLoadsAsItsWholeText) {
  qnhost::add_file("big.prj", 1);
  qnhost::add_file("big.sim", 2);
  qnhost::add_file("qnprop.db", 7);
  qnhost::set_property_file("qnprop.db", 3);
  qnhost::set_unit_type(1);
  qnhost::add_project("big.prj", "BIG");
  qnhost::add_sim_case("big.prj", "proc", "big.sim", 4);
  for (int i = 0; i < 12000; ++i) {
    auto ref = qnhost::add_object(i % 2 ? "big.prj" : "big.sim", 3005, "S" + std::to_string(i));
    qnhost::set_line_name(ref, "LINE " + std::to_string(i % 7));
    qnhost::set_parents(ref, {"B" + std::to_string(i % 3)});
    qnhost::set_slot(ref, "TOTAL MASS FLOW", SlotValue::Number(i * 1.25e-3 - 7, "LB/H"));
    qnhost::set_slot(ref, "NOTE", SlotValue::Text("a \"quoted\" \\ note\t" + std::to_string(i)));
    qnhost::set_slot(ref, "COMPONENTS", SlotValue::List({"Water", "", "Nitrogen"}));
    qnhost::set_slot(ref, "SPECIAL",
                     SlotValue::Number(i % 3 == 0   ? -0.0
                                       : i % 3 == 1 ? std::nan("")
                                                    : -std::numeric_limits<double>::infinity()));
  }
  const std::string text = qnhost::save_json();
  ASSERT_GT(text.size(), std::size_t{3} << 20) << "the window would never drop text";
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, text.size()}) {
    qnhost::reset();
    Pieces in{text, size};
    const auto error = in.load();
    ASSERT_FALSE(error.has_value()) << size << ": " << error->place << ": " << error->message;
    EXPECT_EQ(in.wholes, 0) << "pieces of " << size << ": the text was asked for whole";
    EXPECT_EQ(qnhost::save_json(), text) << "pieces of " << size;
  }

  // Out of the fast way's reach, still loaded as the text is.
  const std::string head =
      R"({"files": [{"path": "a.prj", "objects": [{"class": 100, "name": "G", )";
  std::string long_list = head + R"("slots": {"L": {"list": [)";
  for (int i = 0; i < 120000; ++i) long_list += (i ? ", \"" : "\"") + std::to_string(i) + "\"";
  long_list += "]}}}]}]}";
  const std::string long_text =
      head + R"("slots": {"T": {"text": ")" + std::string(3u << 20, 'x') + "\"}}}]}]}";
  const std::string far_key =
      R"({"files": [{"path": "a.prj", "objects": []}])" + std::string(3u << 20, ' ') + "}";
  for (const std::string* doc : {&std::as_const(long_list), &long_text, &far_key}) {
    qnhost::reset();
    ASSERT_FALSE(qnhost::load_json(*doc).has_value());
    const std::string expected = qnhost::save_json();
    qnhost::reset();
    Pieces in{*doc, 4096};
    ASSERT_FALSE(in.load().has_value()) << doc->substr(0, 120);
    EXPECT_EQ(in.wholes, 1);
    EXPECT_EQ(qnhost::save_json(), expected) << doc->substr(0, 120);
  }
}

// Texts are read as they were written, wherever an escape or a run of
// plain bytes falls and however the pieces cut them, and so are the
// blanks between the values, whatever their length.
TEST_F(JsonTest, TextsAndBlanksReadAsWrittenWhereverThePiecesCut) {
  const struct {
    const char* json;  // as written in the document, between the quotes
    const char* text;  // as read
  } texts[] = {
      {"seven b", "seven b"},
      {"eight by", "eight by"},
      {"nine byte", "nine byte"},
      {R"(\\ then a long plain run of bytes)", "\\ then a long plain run of bytes"},
      {R"(a long plain run of bytes then \")", "a long plain run of bytes then \""},
      {R"(\"\\\/\t\u0041\")", "\"\\/\tA\""},
      {R"(x\\yyyyyyyyyyyyyyyy\\zzzzzzzzzzzzzzzz\u0042)", "x\\yyyyyyyyyyyyyyyy\\zzzzzzzzzzzzzzzzB"},
      {R"(tab\tinside a text of more than eight)", "tab\tinside a text of more than eight"},
  };
  const std::string blanks[] = {
      "", " ", "        ", "         ", "\n                 \t ", "\r\n\t\t                \n"};
  std::string doc = R"({"files": [{"path": "t.prj", "objects": [)";
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const std::string& b = blanks[i % std::size(blanks)];
    const std::string t = std::string("\"") + texts[i].json + "\"";
    doc += std::string(i ? "," : "") + b + "{" + b + R"("class":)" + b + "100," + b +
           R"("name": )" + t + "," + b + R"("slots": {)" + b + t + ":" + b + R"({"text":)" + b + t +
           "}," + b + R"("list": {"list": [)" + b + t + "," + b + t + b + "]}}}" + b;
  }
  doc += "]}]}";
  for (std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{8}, doc.size()}) {
    qnhost::reset();
    Pieces in{doc, size};
    const auto error = in.load();
    ASSERT_FALSE(error.has_value()) << size << ": " << error->place << ": " << error->message;
    EXPECT_EQ(in.wholes, 0) << "pieces of " << size << ": the text was asked for whole";
    for (const auto& t : texts) {
      const qnhost::ObjectRef ref{"t.prj", 100, t.text};
      EXPECT_EQ(qnhost::get_slot(ref, t.text), SlotValue::Text(t.text)) << size << ": " << t.json;
      EXPECT_EQ(qnhost::get_slot(ref, "list"), SlotValue::List({t.text, t.text}))
          << size << ": " << t.json;
    }
  }
}

// Slot names are kept apart however alike they are: many names of the same
// length and the same first and last eight bytes, more names than a record
// of a report usually has, each read back with its own value; one met twice
// in a record is still refused as the checked way refuses it.
TEST_F(JsonTest, AlikeSlotNamesAreKeptApart) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i)
    names.push_back("Component " + std::to_string(1000 + i) + " mass flow");
  for (int i = 0; i < 300; ++i) names.push_back(std::to_string(i));
  std::string doc = R"({"files": [{"path": "n.prj", "objects": [)";
  for (const char* object : {"A", "B"}) {
    doc += std::string(*object == 'A' ? "" : ",") + R"({"class": 100, "name": ")" + object +
           R"(", "slots": {)";
    for (std::size_t i = 0; i < names.size(); ++i)
      doc += std::string(i ? ", " : "") + "\"" + names[i] + R"(": {"number": )" +
             std::to_string(i) + (*object == 'A' ? "" : ".5") + "}";
    doc += "}}";
  }
  doc += "]}]}";
  for (std::size_t size : {std::size_t{5}, doc.size()}) {
    qnhost::reset();
    Pieces in{doc, size};
    const auto error = in.load();
    ASSERT_FALSE(error.has_value()) << size << ": " << error->place << ": " << error->message;
    EXPECT_EQ(in.wholes, 0) << "pieces of " << size;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto a = qnhost::get_slot({"n.prj", 100, "A"}, names[i]);
      const auto b = qnhost::get_slot({"n.prj", 100, "B"}, names[i]);
      ASSERT_TRUE(a.has_value() && b.has_value()) << names[i];
      EXPECT_EQ(a->number, static_cast<double>(i)) << names[i];
      EXPECT_EQ(b->number, static_cast<double>(i) + 0.5) << names[i];
    }
    EXPECT_EQ(qnhost::slots({"n.prj", 100, "A"}).size(), names.size());
  }

  const std::string twice =
      R"({"files": [{"path": "n.prj", "objects": [{"class": 100, "name": "A", "slots": {)"
      R"("Component 1001 mass flow": {"number": 1}, "Component 1002 mass flow": {"number": 2}, )"
      R"("Component 1001 mass flow": {"number": 3}}}]}]})";
  qnhost::reset();
  const auto whole = qnhost::load_json(twice, "pieces.json");
  ASSERT_TRUE(whole.has_value());
  EXPECT_NE(whole->message.find("twice"), std::string::npos) << whole->message;
  Pieces in{twice, 4};
  const auto error = in.load();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->place, whole->place);
  EXPECT_EQ(error->message, whole->message);
  EXPECT_TRUE(qnhost::objects("n.prj").empty());
}

TEST_F(JsonTest, DocumentReadInPiecesIsRefusedOrTakenAsItsWholeText) {
  const std::string good =
      R"({"files": [{"path": "a.prj", "objects": [{"class": 3005, "name": "F"}]}]})";
  const std::string big_number =
      R"({"files": [{"path": "a.prj", "objects": [{"class": 100, "name": "G", "slots": {"n": {"number": 1e999}}}]}]})";
  const struct {
    std::string doc;
    bool refused;
  } cases[] = {
      {"{\n  \"files\": [,]\n}", true},
      {"", true},
      {R"({"unit_type": 0, "unit_type": 1})", true},
      {R"({"files": [{"path": "a.prj", "objects": [{"class": 3005, "name": "F", "colour": 1}]}]})",
       true},
      {"{\"unit_type\": 0, \"files\": " + std::string(100, '[') + std::string(100, ']') + "}",
       true},
      {std::string("{\"files\": [{\"path\": \"a\0b\"}]}", 28), true},
      {good + std::string("\0", 1), true},
      {good + std::string("\0x", 2), true},
      {R"({"files": [{"path": "a.prj\u0000x"}]})", true},
      {"{\"files\": [{\"path\": \"a.prj\", \"objects\": [{\"class\": 100, \"name\": \"G\", "
       "\"slots\": {\"t\": {\"text\": \"\xff\"}}}]}]}",
       true},
      {big_number, true},
      // Past half the reader's window with no value in between: the rest is
      // still read, and refused.
      {good + std::string(3u << 20, ' ') + "x", true},
      {good.substr(0, good.size() - 3), true},
  };
  qnhost::add_file("kept.prj", 1);
  qnhost::add_object("kept.prj", 3005, "KEPT");
  const std::string before = qnhost::save_json();
  for (const auto& [doc, refused] : cases) {
    ASSERT_FALSE(qnhost::load_json(before).has_value());
    const auto whole = qnhost::load_json(doc, "pieces.json");
    const std::string after = qnhost::save_json();
    EXPECT_EQ(whole.has_value(), refused) << doc.substr(0, 120);
    EXPECT_EQ(after == before, refused) << doc.substr(0, 120);
    for (std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
      ASSERT_FALSE(qnhost::load_json(before).has_value());
      Pieces in{doc, size};
      const auto error = in.load();
      ASSERT_EQ(error.has_value(), whole.has_value()) << size << ": " << doc.substr(0, 120);
      if (error) {
        EXPECT_EQ(error->place, whole->place) << doc.substr(0, 120);
        EXPECT_EQ(error->message, whole->message) << doc.substr(0, 120);
      }
      EXPECT_EQ(qnhost::save_json(), after) << doc.substr(0, 120);
    }
  }
  ASSERT_FALSE(qnhost::load_json(before).has_value());
  // What follows a NUL byte is never read: the byte is refused where it is.
  const auto nul = qnhost::load_json(good + "\n" + std::string("\0}", 2), "nul.json");
  ASSERT_TRUE(nul.has_value());
  EXPECT_EQ(nul->place, "line 2, column 1");
  EXPECT_EQ(nul->message, "nul.json is not valid JSON: a NUL byte after the document");

  // A reader that fails stops the load and leaves the store as it was.
  std::size_t calls = 0;
  EXPECT_THROW(qnhost::load_json(
                   [&](char* buffer, std::size_t) -> std::size_t {
                     if (++calls > 1) throw std::runtime_error("read failed");
                     std::copy_n(good.data(), 10, buffer);
                     return 10;
                   },
                   [&] { return good; }, "failing.json"),
               std::runtime_error);
  EXPECT_EQ(qnhost::save_json(), before);
}

// The store is built the same on one thread as beside the parse, on a
// thread of its own, and as with the files' objects cut into runs parsed
// on threads of their own: a report of many batches and runs loads to the
// same store, laid out as the save lays it out or on one line, with an
// object longer than a run or not, and a fault
// found late (a record twice, a slot twice, an unknown key in a file's
// head, a list of objects in an object, text cut short, a reader that
// fails) is refused, or thrown, as when the whole text is loaded on one
// thread, the store left as it was.
TEST_F(JsonTest, StoreBuiltBesideTheParseIsTheOneBuiltOnOneThread) {
  using qnhost::detail::LoadTuning;
  struct Restore {
    ~Restore() { qnhost::detail::set_load_tuning(LoadTuning{}); }
  } restore;
  const LoadTuning ways[] = {{LoadTuning::Thread::Always, 0},
                             {LoadTuning::Thread::Always, 3},
                             {LoadTuning::Thread::Never, -1}};
  // The saved text of two files holding objects objects, four in five in
  // the first; the first file's last object is named S<objects * 4 / 5 - 1>.
  std::vector<std::string> big;
  for (int i = 0; i < 15000; ++i) big.push_back("item " + std::to_string(i));
  const auto saved = [&big](int objects) {
    qnhost::reset();
    qnhost::add_file("big.prj", 1);
    qnhost::add_file("big.sim", 2);
    qnhost::add_project("big.prj", "BIG");
    qnhost::add_sim_case("big.prj", "proc", "big.sim", 4);
    for (int i = 0; i < objects; ++i) {
      auto ref = qnhost::add_object(i < objects * 4 / 5 ? "big.prj" : "big.sim", 3005,
                                    "S" + std::to_string(i));
      if (i % 5 == 0) qnhost::set_line_name(ref, "LINE " + std::to_string(i));
      if (i % 7 == 0) qnhost::set_parents(ref, {"B" + std::to_string(i % 3)});
      qnhost::set_slot(ref, "TOTAL MASS FLOW", SlotValue::Number(i * 0.5, "LB/H"));
      qnhost::set_slot(ref, "NOTE", SlotValue::Text("note }] },{ " + std::to_string(i % 11)));
      qnhost::set_slot(ref, "SLOT " + std::to_string(i % 13), SlotValue::List({"A", "B"}));
      // Names first met far into the text, in each file.
      if (i == objects * 2 / 5 || i == objects * 9 / 10)
        qnhost::set_slot(ref, "LATE " + std::to_string(i), SlotValue::Text("x"));
      // An object longer than a run (about 350 kB laid out).
      if (i == objects / 2) qnhost::set_slot(ref, "BIG", SlotValue::List(big));
    }
    return qnhost::save_json();
  };
  // Longer than the reader's window: read by two threads when one is asked
  // for. The faults go in a shorter text of several runs and batches.
  const std::string good = saved(4000);
  ASSERT_GT(good.size(), std::size_t{5} << 18) << "the text would fit one window";
  const std::string small = saved(1200);
  ASSERT_GT(small.size(), std::size_t{3} << 17) << "the text would be one run";
  std::string one_line;
  for (char c : good)
    if (c != '\n') one_line += c;
  const auto changed = [&](const std::string& from, const std::string& to) {
    std::string doc = small;
    const std::size_t at = doc.rfind(from);
    EXPECT_NE(at, std::string::npos) << from;
    return doc.replace(at, from.size(), to);
  };
  const std::string docs[] = {
      good,
      one_line,
      changed("\"name\": \"S959\"", "\"name\": \"S958\""),
      changed("\"NOTE\":", "\"TOTAL MASS FLOW\":"),
      changed("\"path\": \"big.sim\",", "\"path\": \"big.sim\", \"colour\": 1,"),
      changed("\"parents\": [", "\"parents\": [\n{},\n{"),
      small.substr(0, small.size() - 3),
  };
  qnhost::reset();
  qnhost::add_file("kept.prj", 1);
  qnhost::add_object("kept.prj", 3005, "KEPT");
  const std::string before = qnhost::save_json();
  for (const std::string& doc : docs) {
    qnhost::detail::set_load_tuning(LoadTuning{LoadTuning::Thread::Never});
    ASSERT_FALSE(qnhost::load_json(before).has_value());
    const auto expected = qnhost::load_json(doc, "pieces.json");
    const std::string after = qnhost::save_json();
    EXPECT_EQ(expected.has_value(), doc != good && doc != one_line);
    for (const LoadTuning& way : ways) {
      qnhost::detail::set_load_tuning(way);
      ASSERT_FALSE(qnhost::load_json(before).has_value());
      Pieces in{doc, 4096};
      const auto error = in.load();
      ASSERT_EQ(error.has_value(), expected.has_value()) << way.run_parsers;
      if (error) {
        EXPECT_EQ(error->place, expected->place);
        EXPECT_EQ(error->message, expected->message);
      }
      EXPECT_EQ(in.wholes, expected ? 1 : 0) << way.run_parsers;
      EXPECT_EQ(qnhost::save_json(), after) << expected.value_or(qnhost::LoadError{}).message;
    }
  }

  // A reader that fails late, with the parse on its own thread or not.
  const std::thread::id caller = std::this_thread::get_id();
  for (const LoadTuning& way : ways) {
    qnhost::detail::set_load_tuning(way);
    ASSERT_FALSE(qnhost::load_json(before).has_value());
    std::size_t at = 0;
    bool elsewhere = false;
    EXPECT_THROW(qnhost::load_json(
                     [&](char* buffer, std::size_t room) -> std::size_t {
                       elsewhere = elsewhere || std::this_thread::get_id() != caller;
                       if (at > (std::size_t{5} << 18)) throw std::runtime_error("read failed");
                       const std::size_t n = std::min({room, std::size_t{65536}, good.size() - at});
                       std::copy_n(good.data() + at, n, buffer);
                       at += n;
                       return n;
                     },
                     [&] { return good; }, "failing.json"),
                 std::runtime_error);
    EXPECT_EQ(elsewhere, way.build_thread == LoadTuning::Thread::Always);
    EXPECT_EQ(qnhost::save_json(), before);
  }
}

TEST_F(JsonTest, SaveNeverFailsOnTextsThatAreNotUtf8) {
  qnhost::add_file("a.prj");
  qnhost::set_slot(qnhost::add_object("a.prj", 100, "G"), "bytes", SlotValue::Text("\xff\xfe"));
  std::string saved;
  ASSERT_NO_THROW(saved = qnhost::save_json());
  EXPECT_FALSE(qnhost::load_json(saved).has_value());
}

}  // namespace

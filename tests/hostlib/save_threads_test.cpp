// The save spread over threads: the same bytes as the single-threaded save
// whatever the thread count and the size of the runs of records, and a
// writer that refuses, a writer that throws and a thread that runs out of
// memory all end the save with every thread joined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/qnobject.h"
#include "hostlib/qnstore.h"
#include "hostlib/save_tuning.h"
#include "proplib/proplib_support.h"

namespace {

using qnhost::SlotValue;
using qnhost::detail::SaveTuning;

class SaveThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { qnhost::reset(); }
  void TearDown() override {
    qnhost::detail::set_save_tuning(SaveTuning{});
    qnhost::reset();
  }
};

// Texts the serializer escapes, or that are not UTF-8, beside plain ones.
const std::vector<std::string> kTexts = {"plain",
                                         "",
                                         "say \"so\"",
                                         "back\\slash",
                                         "tab\there\nnew line",
                                         std::string("nul\0in", 6),
                                         "\xc2\xb0"
                                         "C",
                                         "bad \xff byte",
                                         "\x01\x1f control"};

// Files of many records with every kind of slot, line names, parents and
// a varying number of slots; removed records among them (the first of a
// file too, so that the first record printed is not the first added); an
// empty file; a property file; and the property library's own data file.
void build_varied_store(int records) {
  qnhost::add_file("plant/a.prj", 1);
  qnhost::add_file("plant/empty.prj", 1);
  qnhost::add_file("plant/b.sim", 2);
  qnhost::add_file("props.db", 7);
  qnhost::set_property_file("props.db", 3);
  qnhost::add_project("plant/a.prj", "PLANT");
  qnhost::add_sim_case("plant/a.prj", "proc", "plant/b.sim", 4);
  qnhost::set_slot(qnhost::add_object("props.db", QN_CLASS_GENERIC, "_map_"), "MAP",
                   SlotValue::List({"A", "B \"b\""}));
  std::vector<qnhost::ObjectRef> removed;
  for (int i = 0; i < records; ++i) {
    const char* file = i % 3 == 2 ? "plant/b.sim" : "plant/a.prj";
    const unsigned long class_id = i % 2 ? 3005 : static_cast<unsigned long>(QN_CLASS_GENERIC);
    auto ref = qnhost::add_object(file, class_id, "R" + std::to_string(i));
    const std::string& text = kTexts[static_cast<std::size_t>(i) % kTexts.size()];
    if (i % 7 == 0) qnhost::set_line_name(ref, "LINE " + text);
    if (i % 11 == 0) qnhost::set_parents(ref, {"BASE", text});
    for (int k = 0; k < i % 13; ++k)
      qnhost::set_slot(ref, "SLOT " + std::to_string(k * 7 % 13),
                       SlotValue::Number(i * 0.1 + k, k % 2 ? "LB/H" : ""));
    qnhost::set_slot(ref, "NAME " + text, SlotValue::Text(text));
    qnhost::set_slot(ref, "ITEMS", SlotValue::List(std::vector<std::string>(i % 4, text)));
    if (i % 5 == 0)
      qnhost::set_slot(ref, "ODD", SlotValue::Number(i % 10 ? std::nan("") : -HUGE_VAL));
    if (i < 2 || i % 17 == 0) removed.push_back(ref);
  }
  for (const auto& ref : removed) qnhost::remove_object(ref);
  ASSERT_FALSE(qnhost::load_property_data(proplib_test::data_file_text(), "qnprop.json"));
}

std::string streamed(bool with_property_file, std::size_t* largest = nullptr) {
  std::string joined;
  EXPECT_TRUE(qnhost::write_json(
      [&](const char* data, std::size_t size) {
        joined.append(data, size);
        if (largest != nullptr) *largest = std::max(*largest, size);
        return true;
      },
      with_property_file));
  return joined;
}

// Empty when the texts are the same, else where they part (a short report
// rather than both texts whole).
std::string difference(const std::string& got, const std::string& expected) {
  if (got == expected) return {};
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return "they part at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) +
         ": got \"" + got.substr(at, 60) + "\", expected \"" + expected.substr(at, 60) + "\"";
}

struct Saves {
  std::string whole;
  std::string report;
};

Saves single_threaded() {
  qnhost::detail::set_save_tuning(SaveTuning{1, 0, 0});
  return {qnhost::save_json(), qnhost::save_json_without_property_file()};
}

TEST_F(SaveThreadsTest, EveryThreadCountAndRunSizeSavesTheSameBytes) {
  build_varied_store(600);
  const Saves expected = single_threaded();
  ASSERT_NE(expected.whole, expected.report) << "the library's data file was not in the store";
  ASSERT_NE(expected.whole.find("\\u0000"), std::string::npos);

  struct Case {
    unsigned threads;
    std::size_t piece_bytes;
  };
  // A run of one record, of a few records, and of many; the default.
  for (const Case c :
       {Case{2, 1}, Case{3, 700}, Case{8, 1}, Case{8, 4096}, Case{2, 65536}, Case{0, 0}}) {
    qnhost::detail::set_save_tuning(SaveTuning{c.threads, c.piece_bytes, 0});
    const std::string what =
        std::to_string(c.threads) + " threads, runs of " + std::to_string(c.piece_bytes);
    EXPECT_EQ(difference(qnhost::save_json(), expected.whole), "") << what;
    EXPECT_EQ(difference(qnhost::save_json_without_property_file(), expected.report), "") << what;
    std::size_t largest = 0;
    EXPECT_EQ(difference(streamed(true, &largest), expected.whole), "") << what;
    EXPECT_EQ(difference(streamed(false), expected.report), "") << what;
    EXPECT_LE(largest, (std::size_t{1} << 20) + 4096) << what;
  }

  // A slot name new since the last save changes the names' order: the
  // threads sort by the order made again before they start (under the
  // thread sanitizer, not made again first, their sorts race to make it).
  qnhost::set_slot(qnhost::add_object("plant/a.prj", 3005, "LATE"), "AAA FIRST",
                   SlotValue::Number(1));
  qnhost::detail::set_save_tuning(SaveTuning{8, 1, 0});
  const std::string threaded = qnhost::save_json();
  EXPECT_EQ(difference(threaded, single_threaded().whole), "");
}

// The writer refuses its sixth piece: nothing is handed over after it, what
// it took is the start of the save, and the next save is whole.
TEST_F(SaveThreadsTest, AWriterThatRefusesStopsTheSave) {
  build_varied_store(400);
  const Saves expected = single_threaded();
  qnhost::detail::set_save_tuning(SaveTuning{8, 1, 0});
  std::string taken;
  int calls = 0;
  EXPECT_FALSE(qnhost::write_json([&](const char* data, std::size_t size) {
    if (++calls == 6) return false;
    taken.append(data, size);
    return true;
  }));
  EXPECT_EQ(calls, 6) << "pieces were handed over after the writer refused one";
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(expected.whole.compare(0, taken.size(), taken), 0);
  EXPECT_EQ(difference(streamed(true), expected.whole), "");
}

// An exception from the writer, or from a thread formatting records,
// reaches the caller once every thread is joined (a thread left running
// would end the process); the store is as it was.
TEST_F(SaveThreadsTest, AFailureInTheWriterOrInAThreadReachesTheCaller) {
  build_varied_store(400);
  const Saves expected = single_threaded();
  qnhost::detail::set_save_tuning(SaveTuning{8, 1, 0});
  int calls = 0;
  EXPECT_THROW(qnhost::write_json([&](const char*, std::size_t) {
                 if (++calls == 4) throw std::runtime_error("disk full");
                 return true;
               }),
               std::runtime_error);
  for (const std::size_t run : {std::size_t{1}, std::size_t{9}, std::size_t{150}}) {
    qnhost::detail::set_save_tuning(SaveTuning{3, 1, run});
    EXPECT_THROW(qnhost::save_json(), std::bad_alloc) << "run " << run;
    EXPECT_THROW(streamed(true), std::bad_alloc) << "run " << run;
  }
  qnhost::detail::set_save_tuning(SaveTuning{8, 1, 0});
  EXPECT_EQ(difference(qnhost::save_json(), expected.whole), "");
}

}  // namespace

// The object database through its handles: binding and validity, user
// instances, inheritance, writes, the procedural layer, counters, trace and
// fault injection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/qnobject.h"
#include "host/qnprop.h"
#include "host/qnunits.h"
#include "host/qnutil.h"
#include "hostlib/qnstore.h"

namespace {

using qnhost::ObjectRef;
using qnhost::SlotValue;

// Checks the object database by building a store with the qnhost functions, opening handles on its
// records and comparing what the handles, the pointer pairs of the procedural calls and the qnhost
// functions report. All of them work on one global store, which the StoreTest fixture empties and
// refills before each test; its static helpers open handles by name. A handle is tied to the
// record found when it was constructed, whereas an ObjectRef is looked up again at each use. Many
// tests therefore depend on whether a record was made, removed or reloaded before or after a
// handle was opened.
constexpr const char* kPrj = "projects/demo.prj";
constexpr const char* kSim = "projects/demo.sim";

class StoreTest : public ::testing::Test {
 protected:
  // The file of a project and the file of a simulator case must exist before either is added,
  // since both calls refuse a file the store lacks. The sink is cleared explicitly because one
  // test installs a sink that refers to its own local vector.
  void SetUp() override {
    qnhost::reset();
    qnhost::set_message_sink(nullptr);
    qnhost::add_file(kPrj, 1);
    qnhost::add_file(kSim, 1);
    qnhost::add_project(kPrj, "DEMO");
    qnhost::add_sim_case(kPrj, "proc", kSim, QN_SIM_TAMREL);
  }
  void TearDown() override { qnhost::reset(); }

  // The result names a file, a class and a name, not one particular record: after the record is
  // removed and added again, the same reference reaches the new one.
  static ObjectRef generic(const std::string& name, const std::string& file = kPrj) {
    return qnhost::add_object(file, QN_CLASS_GENERIC, name);
  }
  // Each call constructs a new handle and so takes one block of the host heap, which the tests on
  // live blocks and allocation faults rely on.
  static std::unique_ptr<CqnProject> project(unsigned long ui = 1) {
    return std::unique_ptr<CqnProject>(new CqnProject(ui, kPrj, "DEMO", 0, nullptr, nullptr, 0));
  }
  // The default type differs from the QN_SIM_TAMREL that SetUp stores, so SimType shows whether
  // the stored type or the opener's was used. The handle is opened through the project's file, but
  // the objects of the case live in kSim.
  static std::unique_ptr<CqnSimCase> sim_case(int type = QN_SIM_VOKEL, unsigned long ui = 1) {
    return std::unique_ptr<CqnSimCase>(new CqnSimCase(ui, "proc", kPrj, "DEMO", 0, type));
  }
  // The project handle is destroyed when this function returns, while the stream is used
  // afterwards. Every test that calls this helper thus also requires that a stream does not depend
  // on its project handle staying alive.
  static std::unique_ptr<CqnStream> stream(const char* name, unsigned long class_id = 3005) {
    auto p = project();
    return std::unique_ptr<CqnStream>(new CqnStream(name, class_id, p.get(), 0));
  }
  // With create set to 0 a missing record gives an invalid handle; with 1 the record is made if
  // the file exists, belongs to the instance ui and the name is not empty.
  static std::unique_ptr<CqnGenericObject> open_generic(const char* name, int create = 0,
                                                        unsigned long ui = 1,
                                                        const char* file = kPrj) {
    return std::unique_ptr<CqnGenericObject>(
        new CqnGenericObject(ui, file, name, create, nullptr, 0));
  }
  static std::string text_of(CqnValueObject& o, const char* slot, bool inherit) {
    char buffer[QN_TEXT_LEN] = "untouched";
    const int ok =
        inherit ? o.GetValueWithInheritance(slot, buffer, nullptr) : o.GetValue(slot, buffer);
    return ok ? std::string(buffer) : std::string("<none>");
  }
};

// ---------------------------------------------------------------------------
// Binding and validity

TEST_F(StoreTest, HandlesAnswerTheirRecordAndFile) {
  qnhost::add_object(kPrj, 3005, "FEED");
  auto s = stream("FEED");
  ASSERT_TRUE(s->IsValid());
  EXPECT_STREQ(s->ObjectName(), "FEED");
  EXPECT_EQ(s->ClassId(), 3005u);
  EXPECT_STREQ(s->FnWithPath(), kPrj);
  EXPECT_STREQ(s->Fn(), "demo.prj");
  EXPECT_EQ(s->UserInstance(), 1u);
}

// Which constructions give a valid handle: the record must exist in the
// right file under the right class family, and every pointer may be null.
TEST_F(StoreTest, ConstructionValidity) {
  // FEED exists both as a stream in the project's file and as an object in the simulator case's
  // file, so a lookup that ignored the class or the file would find a record where the table
  // expects none.
  qnhost::add_object(kPrj, 3005, "FEED");
  qnhost::add_object(kPrj, 3105, "UTIL");
  qnhost::add_object(kSim, 705, "FEED");
  generic("OPTIONS");
  auto p = project();
  auto c = sim_case();
  // Each make function returns a new object that the loop below takes over and deletes through
  // CqnBase. The handles are built inside the loop, so p and c must outlive it.
  struct Case {
    const char* what;
    std::function<CqnBase*()> make;
    bool valid;
  };
  // A stream is refused when its record has another class, even if both are stream classes, and
  // when it is asked for as class 705. A file is matched by its whole path, so demo.prj alone
  // finds nothing. A project may be opened with an empty name, which takes the one in the file,
  // but a name that differs is refused.
  const Case cases[] = {
      {"stream", [&] { return new CqnStream("FEED", 3005, p.get(), 0); }, true},
      {"stream of another stream class", [&] { return new CqnStream("UTIL", 3105, p.get(), 0); },
       true},
      {"stream asked with the wrong class", [&] { return new CqnStream("FEED", 3305, p.get(), 0); },
       false},
      {"stream asked as a simulator-case class",
       [&] { return new CqnStream("FEED", 705, p.get(), 0); }, false},
      {"stream without project", [&] { return new CqnStream("FEED", 3005, nullptr, 0); }, false},
      {"stream with null name", [&] { return new CqnStream(nullptr, 3005, p.get(), 0); }, false},
      {"missing stream", [&] { return new CqnStream("NONE", 3005, p.get(), 0); }, false},
      {"simulator-case object", [&] { return new CqnSimCaseObject("FEED", 705, c.get(), 0); },
       true},
      {"simulator-case object asked as a stream",
       [&] { return new CqnSimCaseObject("FEED", 3005, c.get(), 0); }, false},
      {"simulator-case object without case",
       [&] { return new CqnSimCaseObject("FEED", 705, nullptr, 0); }, false},
      {"generic", [&] { return new CqnGenericObject(1, kPrj, "OPTIONS", 0, nullptr, 0); }, true},
      {"generic of a null file",
       [&] { return new CqnGenericObject(1, nullptr, "OPTIONS", 0, nullptr, 0); }, false},
      {"generic by the file's short name",
       [&] { return new CqnGenericObject(1, "demo.prj", "OPTIONS", 0, nullptr, 0); }, false},
      {"project", [&] { return new CqnProject(1, kPrj, "DEMO", 0, nullptr, nullptr, 0); }, true},
      {"project matched by file alone",
       [&] { return new CqnProject(1, kPrj, "", 0, nullptr, nullptr, 0); }, true},
      {"project of another name",
       [&] { return new CqnProject(1, kPrj, "OTHER", 0, nullptr, nullptr, 0); }, false},
      {"project of a file that holds none",
       [&] { return new CqnProject(1, kSim, "DEMO", 0, nullptr, nullptr, 0); }, false},
      {"simulator case", [&] { return new CqnSimCase(1, "proc", kPrj, "DEMO", 0, 4); }, true},
      {"missing simulator case", [&] { return new CqnSimCase(1, "other", kPrj, "DEMO", 0, 4); },
       false},
      {"database", [&] { return new CqnODB(1, kPrj, 0); }, true},
      {"database of a missing file", [&] { return new CqnODB(1, "none.prj", 0); }, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CqnBase> h(c.make());
    EXPECT_EQ(h->IsValid() != 0, c.valid) << c.what;
  }
}

// Every kind of handle answers the name and the file it was opened with,
// bound or not, and still after its record's store is gone: the file's last
// part is the text after its last '/'.
TEST_F(StoreTest, HandlesAnswerTheTextsTheyWereOpenedWith) {
  // These two paths cover both ends of the rule for the short name: without a slash the whole path
  // is the short name, and with a slash at the end the short name is empty.
  const char* bare = "bare.prj";
  const char* slash_end = "dir/";
  qnhost::add_file(bare, 1);
  qnhost::add_project(bare, "BARE");
  qnhost::add_object(bare, 3005, "IN BARE");
  qnhost::add_object(kPrj, 3005, "FEED");
  qnhost::add_object(kSim, 705, "FEED");
  generic("OPTIONS");
  auto p = project();
  auto c = sim_case();
  // Opened with an empty name, this handle still answers BARE, taken from the project found in the
  // file. It also serves as the parent of the stream in that file.
  CqnProject bare_project(1, bare, "", 0, nullptr, nullptr, 0);
  struct Case {
    const char* what;
    std::function<CqnBaseObject*()> make;
    bool valid;
    const char* name;
    const char* file;
    const char* fn;
  };
  // An invalid handle still answers texts, but where they come from differs. A missing stream
  // knows its file from the project handle it was given. A missing simulator case has no record to
  // name its own file, so its file is empty, not the project's. Null pointers are answered as
  // empty texts.
  const Case cases[] = {
      {"stream", [&] { return new CqnStream("FEED", 3005, p.get(), 0); }, true, "FEED", kPrj,
       "demo.prj"},
      {"missing stream: its project's file",
       [&] { return new CqnStream("NONE", 3005, p.get(), 0); }, false, "NONE", kPrj, "demo.prj"},
      {"stream of a file without a directory",
       [&] { return new CqnStream("IN BARE", 3005, &bare_project, 0); }, true, "IN BARE", bare,
       bare},
      {"stream without project", [&] { return new CqnStream("FEED", 3005, nullptr, 0); }, false,
       "FEED", "", ""},
      {"simulator-case object", [&] { return new CqnSimCaseObject("FEED", 705, c.get(), 0); }, true,
       "FEED", kSim, "demo.sim"},
      {"missing simulator-case object",
       [&] { return new CqnSimCaseObject("NONE", 705, c.get(), 0); }, false, "NONE", kSim,
       "demo.sim"},
      {"generic", [&] { return new CqnGenericObject(1, kPrj, "OPTIONS", 0, nullptr, 0); }, true,
       "OPTIONS", kPrj, "demo.prj"},
      {"generic of a missing file",
       [&] { return new CqnGenericObject(1, "x/y/none.prj", "N", 0, nullptr, 0); }, false, "N",
       "x/y/none.prj", "none.prj"},
      {"generic of a file text ending in '/'",
       [&] { return new CqnGenericObject(1, slash_end, "N", 0, nullptr, 0); }, false, "N",
       slash_end, ""},
      {"generic of a null file",
       [&] { return new CqnGenericObject(1, nullptr, "N", 0, nullptr, 0); }, false, "N", "", ""},
      {"project", [&] { return new CqnProject(1, kPrj, "DEMO", 0, nullptr, nullptr, 0); }, true,
       "DEMO", kPrj, "demo.prj"},
      {"project asked without a name: the file's project's",
       [&] { return new CqnProject(1, bare, "", 0, nullptr, nullptr, 0); }, true, "BARE", bare,
       bare},
      {"project of another name",
       [&] { return new CqnProject(1, kPrj, "OTHER", 0, nullptr, nullptr, 0); }, false, "OTHER",
       kPrj, "demo.prj"},
      {"project of another instance",
       [&] { return new CqnProject(2, kPrj, "DEMO", 0, nullptr, nullptr, 0); }, false, "DEMO", kPrj,
       "demo.prj"},
      {"project of a null file",
       [&] { return new CqnProject(1, nullptr, "DEMO", 0, nullptr, nullptr, 0); }, false, "DEMO",
       "", ""},
      {"simulator case: its own file",
       [&] { return new CqnSimCase(1, "proc", kPrj, "DEMO", 0, 4); }, true, "proc", kSim,
       "demo.sim"},
      {"missing simulator case", [&] { return new CqnSimCase(1, "other", kPrj, "DEMO", 0, 4); },
       false, "other", "", ""},
  };
  // The handles are kept past the loop because the second half of the test asks them again, after
  // their records are gone.
  std::vector<std::unique_ptr<CqnBaseObject>> kept;
  const auto check = [](const CqnBaseObject& h, const Case& c) {
    EXPECT_STREQ(h.ObjectName(), c.name) << c.what;
    EXPECT_STREQ(h.FnWithPath(), c.file) << c.what;
    EXPECT_STREQ(h.Fn(), c.fn) << c.what;
  };
  for (const Case& c : cases) {
    kept.emplace_back(c.make());
    EXPECT_EQ(kept.back()->IsValid() != 0, c.valid) << c.what;
    check(*kept.back(), c);
  }
  // Records and files disappear here while the handles live on. The same texts must come back, so
  // a handle may not depend on strings that belong to the store.
  qnhost::reset();
  // Handles were added in table order, so kept[i] belongs to cases[i].
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE("after the store was reset");
    EXPECT_FALSE(kept[i]->IsValid()) << cases[i].what;
    check(*kept[i], cases[i]);
  }
}

// A name a lookup missed is found as soon as a record of that name is made,
// whichever way it is made, and one made in another file or class is not
// the one missed.
TEST_F(StoreTest, ANameMissedIsFoundOnceMade) {
  // This database handle is opened before any of the records exist, so its misses come from the
  // same handle that was asked earlier, not from a fresh one.
  CqnODB db(1, kPrj, 0);
  ASSERT_EQ(db.Open(0), 1);
  struct Case {
    const char* what;
    std::function<void(const char*)> make;
  };
  const Case makers[] = {
      {"by the building interface", [](const char* n) { generic(n); }},
      {"by a handle that creates it", [](const char* n) { open_generic(n, 1); }},
      {"by a load",
       [](const char* n) {
         // The record is made, and then the whole store is written out and read back, which
         // replaces every record. The load has to stay the last maker: handles opened before a
         // load lapse, so db could say nothing about a later round.
         generic(n);
         const std::string saved = qnhost::save_json();
         ASSERT_FALSE(qnhost::load_json(saved).has_value());
       }},
  };
  int round = 0;
  for (const Case& m : makers) {
    SCOPED_TRACE(m.what);
    // A new name for each round keeps the records and misses of an earlier round from answering
    // for this one.
    const std::string name = "COMP " + std::to_string(round++);
    // Missed by every kind of lookup, and in another file and class.
    EXPECT_FALSE(open_generic(name.c_str())->IsValid());
    EXPECT_EQ(db.ObjectExists(name.c_str()), 0);
    EXPECT_FALSE(qnhost::object_exists({kPrj, QN_CLASS_GENERIC, name}));
    EXPECT_FALSE(open_generic(name.c_str(), 0, 1, kSim)->IsValid());
    EXPECT_FALSE(stream(name.c_str())->IsValid());
    // The same name is now made twice, but in another file and under another class. The remembered
    // miss must survive both, since neither is the generic object that was asked for.
    generic(name, kSim);
    qnhost::add_object(kPrj, 3005, name);
    EXPECT_EQ(db.ObjectExists(name.c_str()), 0) << "found a record of another file or class";
    EXPECT_FALSE(open_generic(name.c_str())->IsValid());
    // More misses than a lookup remembers, then the record made.
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(db.ObjectExists(("OTHER " + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(db.ObjectExists(name.c_str()), 0);
    m.make(name.c_str());
    // A second database handle is needed because the maker may have replaced the store, after
    // which db no longer answers.
    CqnODB after(1, kPrj, 0);
    ASSERT_EQ(after.Open(0), 1);
    EXPECT_EQ(after.ObjectExists(name.c_str()), 1);
    EXPECT_TRUE(open_generic(name.c_str())->IsValid());
    EXPECT_TRUE(qnhost::object_exists({kPrj, QN_CLASS_GENERIC, name}));
    // The name goes through the opposite change as well: a lookup that found it must not be
    // remembered once the record is deleted, and making it again must be noticed in turn.
    EXPECT_EQ(after.DeleteObjects(name.c_str()), 1);
    EXPECT_EQ(after.ObjectExists(name.c_str()), 0) << "a deleted object is still found";
    EXPECT_FALSE(open_generic(name.c_str())->IsValid());
    EXPECT_TRUE(open_generic(name.c_str(), 1)->IsValid()) << "made again after its deletion";
    EXPECT_EQ(after.ObjectExists(name.c_str()), 1);
  }
}

// Adding a name the file already holds under the class answers that
// record and adds none, whether it was looked up just before or many other
// names were looked up since; the record added next is a record of its own.
TEST_F(StoreTest, AddingANameTheFileHoldsAnswersItsRecord) {
  // The text "first" marks the record: if a later add made a second A or replaced this one,
  // reading the slot would no longer give it.
  qnhost::set_slot(qnhost::add_object(kPrj, 3005, "A"), "v", SlotValue::Text("first"));
  for (int others_since = 0; others_since < 2; ++others_since) {
    SCOPED_TRACE(others_since);
    if (others_since) {
      // Three thousand other names are added and opened, so A is neither a recent lookup nor close
      // to the last record added, and the file has grown well beyond its first size.
      for (int i = 0; i < 3000; ++i) {
        const std::string name = "X" + std::to_string(i);
        qnhost::add_object(kPrj, 3005, name);
        ASSERT_TRUE(stream(name.c_str())->IsValid());
      }
    } else {
      ASSERT_TRUE(stream("A")->IsValid());
    }
    // Counted after the extra names were added, so the two comparisons below see only the effect
    // of adding A again and then one new name.
    const std::size_t before = qnhost::objects(kPrj).size();
    qnhost::add_object(kPrj, 3005, "A");
    EXPECT_EQ(qnhost::objects(kPrj).size(), before);
    EXPECT_EQ(text_of(*stream("A"), "v", false), "first");
    // Adding an existing name must leave nothing behind that the next add could pick up. The new
    // record therefore gets its own slot value and must differ from A in RecordId, while A still
    // reads "first".
    const std::string next = "B" + std::to_string(others_since);
    qnhost::set_slot(qnhost::add_object(kPrj, 3005, next), "v", SlotValue::Text(next));
    EXPECT_EQ(qnhost::objects(kPrj).size(), before + 1);
    auto b = stream(next.c_str());
    ASSERT_TRUE(b->IsValid());
    EXPECT_NE(b->RecordId(), stream("A")->RecordId());
    EXPECT_EQ(text_of(*b, "v", false), next);
    EXPECT_EQ(text_of(*stream("A"), "v", false), "first");
  }
}

// The name tables through growth, removals and names added again: every
// name is found as the record last made under it, in its own file and class
// only, looked for in an order that no recent lookup serves.
TEST_F(StoreTest, NameTablesFindEveryNameThroughGrowthAndRemovals) {
  constexpr int kNames = 5000;
  const auto name_of = [](int i) { return "S" + std::to_string(i); };
  // A record that does not exist and one without the slot both answer -1. No number stored in this
  // test is negative, so -1 cannot be mistaken for a value.
  const auto number_of = [&](const ObjectRef& ref) {
    const std::optional<SlotValue> v = qnhost::get_slot(ref, "n");
    return v ? v->number : -1.0;
  };
  for (int i = 0; i < kNames; ++i) {
    qnhost::set_slot(qnhost::add_object(kPrj, 3005, name_of(i)), "n", SlotValue::Number(i));
    // Every second name also exists in the other file under class 705, which lets the loop below
    // check that removals in one file leave the other alone.
    if (i % 2 == 0) qnhost::add_object(kSim, 705, name_of(i));
  }
  // Every third stream goes; half of those come back with a new value.
  for (int i = 0; i < kNames; i += 3) qnhost::remove_object(ObjectRef{kPrj, 3005, name_of(i)});
  // Multiples of 6 return with the value 5000 + i. Odd multiples of 3 stay removed, and all others
  // keep i.
  for (int i = 0; i < kNames; i += 6)
    qnhost::set_slot(qnhost::add_object(kPrj, 3005, name_of(i)), "n",
                     SlotValue::Number(kNames + i));
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < kNames; ++k) {
      // 7919 shares no factor with 5000, so the product visits every index once but jumps about:
      // 0, 2919, 838 and so on. No name is near the one looked up before it.
      const int i = static_cast<int>((static_cast<long>(k) * 7919) % kNames);
      // For example i = 6 was added again and gives 5006, i = 3 is gone and gives -1, and i = 4
      // was never touched and gives 4.
      const double expected = i % 6 == 0 ? kNames + i : i % 3 == 0 ? -1 : i;
      ASSERT_EQ(number_of(ObjectRef{kPrj, 3005, name_of(i)}), expected) << name_of(i);
      ASSERT_EQ(qnhost::object_exists(ObjectRef{kSim, 705, name_of(i)}), i % 2 == 0) << name_of(i);
      ASSERT_FALSE(qnhost::object_exists(ObjectRef{kPrj, 3105, name_of(i)})) << name_of(i);
    }
  }
  // Adding every seventh name again makes only those that were gone.
  std::size_t streams = qnhost::objects(kPrj).size();
  // Of the multiples of 7, only those that are odd multiples of 3 are absent at this point, such
  // as 21 and 63. The file must grow by exactly that many, because the other adds find their
  // record.
  std::size_t gone = 0;
  for (int i = 0; i < kNames; i += 7) {
    if (i % 3 == 0 && i % 6 != 0) ++gone;
    qnhost::add_object(kPrj, 3005, name_of(i));
  }
  EXPECT_EQ(qnhost::objects(kPrj).size(), streams + gone);
  // The records just made have no slot yet, so they still answer -1. A 21 here would mean that the
  // removed record's value had come back with its name.
  for (int i = 0; i < kNames; i += 7)
    EXPECT_EQ(number_of(ObjectRef{kPrj, 3005, name_of(i)}), i % 6 == 0   ? kNames + i
                                                            : i % 3 == 0 ? -1
                                                                         : i);
}

TEST_F(StoreTest, HandleOnRemovedRecordTurnsInvalidAndStaysSo) {
  const ObjectRef ref = qnhost::add_object(kPrj, 3005, "FEED");
  qnhost::set_slot(ref, "TOTAL MASS FLOW", SlotValue::Number(1000, "LB/H"));
  auto s = stream("FEED");
  ASSERT_TRUE(s->IsValid());
  qnhost::remove_object(ref);
  EXPECT_FALSE(s->IsValid());
  // The 7 shows that a failed read leaves the caller's number as it was. Everything asked of the
  // handle from here on must fail quietly, by answering 0.
  double x = 7;
  EXPECT_EQ(s->GetValue("TOTAL MASS FLOW", x, nullptr), 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(s->SetValue("TOTAL MASS FLOW", 5.0, "LB/H", 0), 0);
  EXPECT_FALSE(qnhost::object_exists(ref)) << "a write through a stale handle recreated the record";
  char line[QN_MESSAGE_LEN];
  EXPECT_EQ(s->GetLineName(line), 0);

  // A new record of the same name is another record: the old handle does
  // not come back to life on it.
  qnhost::add_object(kPrj, 3005, "FEED");
  EXPECT_FALSE(s->IsValid());
  EXPECT_TRUE(stream("FEED")->IsValid());
}

TEST_F(StoreTest, HandlesLapseWhenTheStoreIsReplaced) {
  const ObjectRef feed = qnhost::add_object(kPrj, 3005, "FEED");
  qnhost::set_slot(feed, "T", SlotValue::Number(1, "DEG F"));
  auto s = stream("FEED");
  auto c = sim_case();
  void *old_a, *old_b;
  // The pair is taken before the save so that it can be tried against the reloaded store, where a
  // record with the same file, class and name exists.
  qnhost::object_handles(feed, &old_a, &old_b);
  const std::string saved = qnhost::save_json();
  // load_json answers a value only when it fails, so no value means that the store was replaced.
  ASSERT_FALSE(qnhost::load_json(saved).has_value());
  EXPECT_FALSE(s->IsValid());
  EXPECT_FALSE(c->IsValid());
  // The reloaded record is where the old one was, and still another record:
  // neither the old pair nor the old record with the new file finds it.
  void *new_a, *new_b;
  qnhost::object_handles(feed, &new_a, &new_b);
  EXPECT_NE(new_b, old_b);
  double x = 7;
  EXPECT_EQ(ob_get_number_and_units(new_a, new_b, "T", &x, nullptr), 1);
  EXPECT_EQ(ob_get_number_and_units(old_a, old_b, "T", &x, nullptr), 0);
  // A file pointer of the new store combined with a record pointer of the old one must fail too.
  // It is the record's own pointer that has to differ between stores, not just the pair as a
  // whole.
  EXPECT_EQ(ob_get_number_and_units(new_a, old_b, "T", &x, nullptr), 0);
  // The rebuilt store has the same file, project and stream. If record pointers started over from
  // the same values after a reset, an old handle or pair could match again, so the new one is
  // compared with both earlier ones.
  qnhost::reset();
  EXPECT_FALSE(stream("FEED")->IsValid());
  qnhost::add_file(kPrj, 1);
  qnhost::add_project(kPrj, "DEMO");
  qnhost::add_object(kPrj, 3005, "FEED");
  EXPECT_TRUE(stream("FEED")->IsValid());
  EXPECT_FALSE(s->IsValid()) << "a handle came back to life on a rebuilt store";
  void *rebuilt_a, *rebuilt_b;
  qnhost::object_handles(feed, &rebuilt_a, &rebuilt_b);
  EXPECT_NE(rebuilt_b, old_b);
  EXPECT_NE(rebuilt_b, new_b);
}

TEST_F(StoreTest, UserInstanceMustMatchTheFile) {
  generic("OPTIONS");
  // The file is added with user instance 9 but named as the property file with instance 42. The
  // two numbers differ so that the table can show which one a CqnSysGenericObject is checked
  // against: 42 opens it and 9 does not.
  qnhost::add_file("sys/qnprop.db", 9);
  qnhost::add_object("sys/qnprop.db", QN_CLASS_GENERIC, "_comp_map_");
  qnhost::set_property_file("sys/qnprop.db", 42);
  struct Case {
    const char* what;
    std::function<CqnBase*()> make;
    bool valid;
  };
  // The instance is checked for every way of opening, creation included. A CqnSysGenericObject
  // opens only objects of the property file, so the project's file is refused even with its right
  // instance.
  const Case cases[] = {
      {"generic, same instance",
       [] { return new CqnGenericObject(1, kPrj, "OPTIONS", 0, nullptr, 0); }, true},
      {"generic, other instance",
       [] { return new CqnGenericObject(2, kPrj, "OPTIONS", 0, nullptr, 0); }, false},
      {"creating generic, other instance",
       [] { return new CqnGenericObject(2, kPrj, "NEW", 1, nullptr, 0); }, false},
      {"project, other instance",
       [] { return new CqnProject(2, kPrj, "DEMO", 0, nullptr, nullptr, 0); }, false},
      {"simulator case, other instance",
       [] { return new CqnSimCase(2, "proc", kPrj, "DEMO", 0, 4); }, false},
      {"database, other instance", [] { return new CqnODB(2, kPrj, 0); }, false},
      {"property file object, its instance",
       [] { return new CqnSysGenericObject(42, "sys/qnprop.db", "_comp_map_", 0, nullptr); }, true},
      {"property file object, the file's user instance",
       [] { return new CqnSysGenericObject(9, "sys/qnprop.db", "_comp_map_", 0, nullptr); }, false},
      {"system object of a file that is not the property file",
       [] { return new CqnSysGenericObject(1, kPrj, "OPTIONS", 0, nullptr); }, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CqnBase> h(c.make());
    EXPECT_EQ(h->IsValid() != 0, c.valid) << c.what;
  }
  // The refused creation in the table must not have left a record behind, which an invalid handle
  // alone would not show.
  EXPECT_FALSE(qnhost::object_exists({kPrj, QN_CLASS_GENERIC, "NEW"}));
}

TEST_F(StoreTest, GenericCreateFlag) {
  auto absent = open_generic("COMP FLOWS", 0);
  EXPECT_FALSE(absent->IsValid());
  EXPECT_FALSE(qnhost::object_exists({kPrj, QN_CLASS_GENERIC, "COMP FLOWS"}));
  // The counter counts records made, not attempts: it stays 0 for the plain lookup, becomes 1 for
  // the creation and stays 1 when the same name is opened with the flag again.
  EXPECT_EQ(qnhost::counters().create_object, 0u);

  auto made = open_generic("COMP FLOWS", 1);
  EXPECT_TRUE(made->IsValid());
  EXPECT_TRUE(qnhost::object_exists({kPrj, QN_CLASS_GENERIC, "COMP FLOWS"}));
  EXPECT_EQ(qnhost::counters().create_object, 1u);

  auto again = open_generic("COMP FLOWS", 1);
  EXPECT_TRUE(again->IsValid());
  EXPECT_EQ(qnhost::counters().create_object, 1u) << "an existing object was created again";

  // The flag does not override the other conditions. An empty name gives no record, and a file the
  // store does not hold is not added for the sake of the object.
  EXPECT_FALSE(open_generic("", 1)->IsValid());
  EXPECT_FALSE(open_generic("X", 1, 1, "missing.prj")->IsValid());
  EXPECT_FALSE(qnhost::has_file("missing.prj"));
}

TEST_F(StoreTest, DatabaseDeletesGenericObjectsByName) {
  generic("COMP");
  qnhost::add_object(kPrj, 3005, "COMP");
  auto held = open_generic("COMP");
  // A valid database handle is not yet an open one: until Open is called, both the existence check
  // and the deletion answer 0 and change nothing.
  CqnODB db(1, kPrj, 0);
  ASSERT_TRUE(db.IsValid());
  EXPECT_EQ(db.ObjectExists("COMP"), 0) << "a closed database answered";
  EXPECT_EQ(db.DeleteObjects("COMP"), 0);
  ASSERT_EQ(db.Open(0), 1);
  EXPECT_EQ(db.ObjectExists("COMP"), 1);
  EXPECT_EQ(db.ObjectExists("NONE"), 0);
  // The answer is 1 for the deletion and 0 when nothing of that name is left. The generic handle
  // opened earlier turns invalid, but the stream that shares the name stays, since only generic
  // objects are deleted.
  EXPECT_EQ(db.DeleteObjects("COMP"), 1);
  EXPECT_EQ(db.ObjectExists("COMP"), 0);
  EXPECT_EQ(db.DeleteObjects("COMP"), 0);
  EXPECT_FALSE(held->IsValid());
  EXPECT_TRUE(qnhost::object_exists({kPrj, 3005, "COMP"})) << "a stream went with the generic";
  EXPECT_EQ(db.Close(0), 1);
  // A second Close answers 0 because the database is closed already.
  EXPECT_EQ(db.Close(0), 0);
}

TEST_F(StoreTest, SimulatorTypeIsTheStoredOneElseTheOpeners) {
  EXPECT_EQ(sim_case(QN_SIM_VOKEL)->SimType(), QN_SIM_TAMREL);
  // Adding a case that exists updates it: the stored type goes from QN_SIM_TAMREL to none, written
  // as -1. From then on each handle answers the type it was opened with.
  qnhost::add_sim_case(kPrj, "proc", kSim, -1);  // none stored
  EXPECT_EQ(sim_case(QN_SIM_VOKEL)->SimType(), QN_SIM_VOKEL);
  EXPECT_EQ(sim_case(QN_SIM_ZYK)->SimType(), QN_SIM_ZYK);

  qnhost::add_sim_case(kPrj, "proc", kSim, QN_SIM_QUESNA);
  qnhost::add_object(kSim, 805, "S1");
  // The case is opened with QN_SIM_VOKEL while QN_SIM_QUESNA is stored, so the object's answer
  // shows that it takes the stored type through its case.
  auto c = sim_case();
  CqnSimCaseObject o("S1", 805, c.get(), 0);
  EXPECT_EQ(o.SimType(), QN_SIM_QUESNA);
  CqnSimCaseObject missing("S2", 805, c.get(), 0);
  // An object without a record answers 0, although the case it was opened through is valid and has
  // a type.
  EXPECT_EQ(missing.SimType(), 0);
  EXPECT_STREQ(o.FnWithPath(), kSim);
}

TEST_F(StoreTest, LineNameDefaultsToTheObjectName) {
  const ObjectRef a = qnhost::add_object(kPrj, 3005, "S-1");
  qnhost::add_object(kPrj, 3005, "S-2");
  qnhost::set_line_name(a, "LINE 100");
  char line[QN_MESSAGE_LEN] = "";
  ASSERT_EQ(stream("S-1")->GetLineName(line), 1);
  EXPECT_STREQ(line, "LINE 100");
  ASSERT_EQ(stream("S-2")->GetLineName(line), 1);
  EXPECT_STREQ(line, "S-2");
  // Five bytes hold LINE and the closing zero, so the longer line name is cut to fit and the call
  // still answers 1.
  char small[5];
  ASSERT_EQ(stream("S-1")->GetLineName(small, sizeof small), 1);
  EXPECT_STREQ(small, "LINE");
}

// ---------------------------------------------------------------------------
// Inheritance

TEST_F(StoreTest, InheritanceIsDepthFirstInParentOrder) {
  // O -> [A, B]; A -> [C]; C and B both hold "x": C comes first.
  const ObjectRef o = generic("O");
  const ObjectRef a = generic("A");
  const ObjectRef b = generic("B");
  const ObjectRef c = generic("C");
  qnhost::set_parents(o, {"A", "B"});
  qnhost::set_parents(a, {"C"});
  qnhost::set_slot(c, "x", SlotValue::Text("from C"));
  qnhost::set_slot(b, "x", SlotValue::Text("from B"));
  qnhost::set_slot(b, "y", SlotValue::Text("from B"));
  qnhost::set_slot(a, "z", SlotValue::Text("from A"));
  qnhost::set_slot(o, "z", SlotValue::Text("own"));
  // A parent name is the generic object of that name first, then a record
  // of any class of that name in the same file.
  qnhost::set_parents(b, {"S", "T", "ELSEWHERE"});
  qnhost::set_slot(generic("S"), "s", SlotValue::Text("generic S"));
  // S names a generic object and a stream, and the generic one wins. T exists only as a stream, so
  // the search falls back to it. ELSEWHERE exists only in the other file and is not found, because
  // parents are looked for in the child's own file.
  qnhost::set_slot(qnhost::add_object(kPrj, 3005, "S"), "s", SlotValue::Text("stream S"));
  qnhost::set_slot(qnhost::add_object(kPrj, 3205, "T"), "t", SlotValue::Text("stream T"));
  qnhost::set_slot(generic("ELSEWHERE", kSim), "e", SlotValue::Text("other file"));

  struct Case {
    const char* slot;
    const char* inherited;
    const char* own;
  };
  const Case cases[] = {
      {"x", "from C", "<none>"},       {"y", "from B", "<none>"},   {"z", "own", "own"},
      {"s", "generic S", "<none>"},    {"t", "stream T", "<none>"}, {"e", "<none>", "<none>"},
      {"missing", "<none>", "<none>"},
  };
  // Each slot is read twice through the same handle, with and without inheritance. Only z is O's
  // own, so it is the only one that the plain read finds, and it hides the z of A.
  auto obj = open_generic("O");
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(*obj, c.slot, true), c.inherited) << c.slot;
    EXPECT_EQ(text_of(*obj, c.slot, false), c.own) << c.slot;
  }
}

TEST_F(StoreTest, ParentCycleEndsAndEveryKindInherits) {
  const ObjectRef a = generic("A");
  const ObjectRef b = generic("B");
  const ObjectRef c = generic("C");
  // The links form loops: B and C name each other, B names A again and C names itself. Asking for
  // a slot that nobody holds visits them all, so the search ends only if it does not enter a
  // record twice.
  qnhost::set_parents(a, {"B"});
  qnhost::set_parents(b, {"C", "A"});
  qnhost::set_parents(c, {"B", "C"});
  qnhost::set_slot(c, "number", SlotValue::Number(2.5, "ATM"));
  qnhost::set_slot(c, "list", SlotValue::List({"p", "q"}));
  auto obj = open_generic("A");
  EXPECT_EQ(text_of(*obj, "missing", true), "<none>");

  double x = 0;
  char units[QN_NAME_LEN] = "";
  ASSERT_EQ(obj->GetValueWithInheritance("number", x, units, nullptr), 1);
  EXPECT_EQ(x, 2.5);
  EXPECT_STREQ(units, "ATM");
  CqnSlot slot;
  ASSERT_EQ(obj->GetValueWithInheritance("list", slot, nullptr), 1);
  ASSERT_TRUE(slot.IsList());
  EXPECT_EQ(slot.List().Items(), (std::vector<std::string>{"p", "q"}));
  // Inherited reads are counted once per call, not once per record visited. The failed text read,
  // the number and the list make three.
  EXPECT_EQ(qnhost::counters().read_inherited, 3u);
}

TEST_F(StoreTest, GetParentsListsThemInOrder) {
  qnhost::set_parents(generic("O"), {"B", "A"});
  CStrList names;
  // The list is filled afresh on success and emptied on failure, so neither this entry nor the
  // parents of the object asked before can remain.
  names.Append("stale");
  ASSERT_EQ(open_generic("O")->GetParents(names), 1);
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(open_generic("NONE")->GetParents(names), 0);
  EXPECT_EQ(names.GetLength(), 0);
}

// ---------------------------------------------------------------------------
// Writes

TEST_F(StoreTest, SetValueReplacesValueAndKind) {
  const ObjectRef ref = generic("O");
  auto o = open_generic("O");
  CStrList list;
  list.Append("a");
  list.Append("b c");

  // One slot is taken from number to text to list and back to number. After each step get_slot
  // must show only the new kind, and a read of another kind must fail instead of converting.
  ASSERT_EQ(o->SetValue("v", 12.5, "LB/H", 0), 1);
  EXPECT_EQ(qnhost::get_slot(ref, "v"), SlotValue::Number(12.5, "LB/H"));
  ASSERT_EQ(o->SetValue("v", "text", 0), 1);
  EXPECT_EQ(qnhost::get_slot(ref, "v"), SlotValue::Text("text"));
  double x = 0;
  EXPECT_EQ(o->GetValue("v", x, nullptr), 0) << "a text read as a number";
  ASSERT_EQ(o->SetValue("v", list, 0), 1);
  EXPECT_EQ(qnhost::get_slot(ref, "v"), SlotValue::List({"a", "b c"}));
  char text[QN_TEXT_LEN];
  EXPECT_EQ(o->GetValue("v", text), 0) << "a list read as a text";
  // Null units are stored as empty units, and the slot then reports that it has none.
  ASSERT_EQ(o->SetValue("v", 3.0, nullptr, 0), 1);
  EXPECT_EQ(qnhost::get_slot(ref, "v"), SlotValue::Number(3.0, ""));
  CqnSlot slot;
  ASSERT_EQ(o->GetValue("v", slot), 1);
  EXPECT_TRUE(slot.IsNumber());
  EXPECT_FALSE(slot.HasUnits());

  EXPECT_EQ(o->SetValue("", 1.0, "", 0), 0);
  EXPECT_EQ(o->SetValue(nullptr, "t", 0), 0);
  // The cast picks the overload that takes a text, since a bare null would fit more than one. A
  // null text is refused and must not create an empty slot w.
  EXPECT_EQ(o->SetValue("w", static_cast<const char*>(nullptr), 0), 0);
  EXPECT_FALSE(qnhost::get_slot(ref, "w").has_value());

  EXPECT_EQ(o->DeleteAttribute("v"), 1);
  EXPECT_EQ(o->DeleteAttribute("v"), 0);
  EXPECT_FALSE(qnhost::get_slot(ref, "v").has_value());
  // The slot variable still holds the number read above. A failed read into it clears it, unlike a
  // failed read into a plain number, which leaves the caller's variable as it was.
  EXPECT_EQ(o->GetValue("v", slot), 0);
  EXPECT_FALSE(slot.IsNumber() || slot.IsText() || slot.IsList()) << "a failed read kept a value";
}

// Equal values written to many slots are kept once by the store: a write to
// one slot must never show through another that held the same value, and a
// value read before thousands of others were written still reads the same.
TEST_F(StoreTest, SlotsHoldingEqualValuesStayIndependent) {
  auto a = open_generic("A", 1);
  auto b = open_generic("B", 1);
  CStrList list;
  list.Append("x");
  list.Append("y");
  // Both objects receive equal values of all three kinds, so a store that keeps equal values once
  // has each of them shared by two slots before one side is changed.
  for (CqnGenericObject* o : {a.get(), b.get()}) {
    ASSERT_EQ(o->SetValue("n", 2.0, "LB/H", 0), 1);
    ASSERT_EQ(o->SetValue("t", "same", 0), 1);
    ASSERT_EQ(o->SetValue("l", list, 0), 1);
  }
  CStrList other;
  other.Append("x");
  ASSERT_EQ(a->SetValue("n", 3.0, "KG/H", 0), 1);
  ASSERT_EQ(a->SetValue("t", "changed", 0), 1);
  ASSERT_EQ(a->SetValue("l", other, 0), 1);
  const ObjectRef ra{kPrj, QN_CLASS_GENERIC, "A"};
  const ObjectRef rb{kPrj, QN_CLASS_GENERIC, "B"};
  EXPECT_EQ(qnhost::get_slot(ra, "n"), SlotValue::Number(3.0, "KG/H"));
  EXPECT_EQ(qnhost::get_slot(ra, "t"), SlotValue::Text("changed"));
  EXPECT_EQ(qnhost::get_slot(ra, "l"), SlotValue::List({"x"}));
  EXPECT_EQ(qnhost::get_slot(rb, "n"), SlotValue::Number(2.0, "LB/H"));
  EXPECT_EQ(qnhost::get_slot(rb, "t"), SlotValue::Text("same"));
  EXPECT_EQ(qnhost::get_slot(rb, "l"), SlotValue::List({"x", "y"}));

  // Lists that differ only in how their items split, and empty values.
  qnhost::set_slot(ra, "l1", SlotValue::List({"ab", "c"}));
  qnhost::set_slot(ra, "l2", SlotValue::List({"a", "bc"}));
  qnhost::set_slot(ra, "l3", SlotValue::List({}));
  qnhost::set_slot(ra, "e", SlotValue::Text(""));
  EXPECT_EQ(qnhost::get_slot(ra, "l1"), SlotValue::List({"ab", "c"}));
  EXPECT_EQ(qnhost::get_slot(ra, "l2"), SlotValue::List({"a", "bc"}));
  EXPECT_EQ(qnhost::get_slot(ra, "l3"), SlotValue::List({}));
  EXPECT_EQ(qnhost::get_slot(ra, "e"), SlotValue::Text(""));

  // The s slots keep all 5000 texts at once, while u and m are overwritten each time, so 4999 of
  // their values fall out of use. Values must stay right both while the kept ones grow in number
  // and while others are dropped.
  for (int i = 0; i < 5000; ++i) {
    const std::string v = "value number " + std::to_string(i) + " of many";
    ASSERT_EQ(b->SetValue(("s" + std::to_string(i)).c_str(), v.c_str(), 0), 1);
    ASSERT_EQ(b->SetValue("u", 1.0 * i, v.c_str(), 0), 1);
    CStrList items;
    items.Append(v.c_str());
    ASSERT_EQ(b->SetValue("m", items, 0), 1);
  }
  for (int i = 0; i < 5000; ++i)
    ASSERT_EQ(text_of(*b, ("s" + std::to_string(i)).c_str(), false),
              "value number " + std::to_string(i) + " of many");
  EXPECT_EQ(qnhost::get_slot(rb, "u"), SlotValue::Number(4999.0, "value number 4999 of many"));
  EXPECT_EQ(qnhost::get_slot(rb, "m"), SlotValue::List({"value number 4999 of many"}));
  // This value was written before the thousands of others and must not have been moved or reused
  // by them.
  EXPECT_EQ(qnhost::get_slot(rb, "t"), SlotValue::Text("same"));

  // Thousands of lists held at once, each written twice (the second time
  // finds the kept one), among them the same items in another order and
  // lists that are the start of another: each slot reads back its own.
  const auto list_of = [](int i) {
    // The two items encode i as remainder and quotient by 7, then are varied. 33 starts as c5, n4,
    // is swapped to n4, c5 and gets an empty item at its end; 15 starts as c1, n2, is swapped and
    // loses its last item, leaving n2 alone. Several lists such as c6 come up for more than one i
    // and are shared.
    std::vector<std::string> items{"c" + std::to_string(i % 7), "n" + std::to_string(i / 7)};
    if (i % 3 == 0) std::swap(items[0], items[1]);
    if (i % 5 == 0) items.pop_back();
    if (i % 11 == 0) items.push_back("");
    return items;
  };
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 3000; ++i) {
      CStrList items;
      for (const std::string& item : list_of(i)) items.Append(item.c_str());
      ASSERT_EQ(a->SetValue(("list " + std::to_string(i)).c_str(), items, 0), 1);
    }
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(qnhost::get_slot(ra, "list " + std::to_string(i)), SlotValue::List(list_of(i))) << i;
}

// The write observer hears of every slot written or deleted through a
// handle, once, in order, with the object's and the slot's names; of no
// write that did nothing; and of nothing once removed or after a reset.
TEST_F(StoreTest, WriteObserverHearsEachWriteOnceInOrder) {
  auto o = open_generic("OBSERVED", 1);
  qnhost::add_object(kPrj, 3005, "FEED");
  auto s = stream("FEED");
  ASSERT_EQ(s->IsValid(), 1);
  std::vector<std::string> heard;
  // Kept as a function because the observer is installed twice: once for the main sequence and
  // once more just before the reset that must remove it.
  const auto listen = [&] {
    qnhost::set_write_observer([&](const qnhost::SlotWriteEvent& e) {
      // Each event becomes one line of text, so the comparison below checks class, object, slot,
      // kind of change, number of events and order all at once.
      heard.push_back(std::to_string(e.class_id) + ":" + std::string(e.name) + " " +
                      std::string(e.slot) + (e.deleted ? " deleted" : ""));
    });
  };
  listen();
  CStrList list;
  list.Append("x");
  // The slot name is passed from a buffer that is overwritten between two writes, so an event has
  // to carry the name as it was at its own write.
  char slot[16] = "FLOW";
  ASSERT_EQ(o->SetValue(slot, 1.0, "LB/H", 0), 1);
  std::strcpy(slot, "BASIS");
  ASSERT_EQ(o->SetValue(slot, "mass", 0), 1);
  ASSERT_EQ(o->SetValue("NAMES", list, 0), 1);
  ASSERT_EQ(o->DeleteAttribute("FLOW"), 1);
  // Writes that do nothing: no slot name, no text, a slot not there, an
  // invalid handle.
  EXPECT_EQ(o->SetValue("", 1.0, "", 0), 0);
  EXPECT_EQ(o->SetValue(nullptr, list, 0), 0);
  EXPECT_EQ(o->SetValue("T", static_cast<const char*>(nullptr), 0), 0);
  EXPECT_EQ(o->DeleteAttribute("FLOW"), 0);
  EXPECT_EQ(o->DeleteAttribute(nullptr), 0);
  auto gone = open_generic("NOT THERE");
  EXPECT_EQ(gone->SetValue("FLOW", 1.0, "", 0), 0);
  // A real write follows the ones that did nothing. If any of those had been reported, its event
  // would stand before this one.
  ASSERT_EQ(s->SetValue("TOTAL MASS FLOW", 2.0, "KG/H", 0), 1);
  const std::vector<std::string> expected{"100:OBSERVED FLOW", "100:OBSERVED BASIS",
                                          "100:OBSERVED NAMES", "100:OBSERVED FLOW deleted",
                                          "3005:FEED TOTAL MASS FLOW"};
  EXPECT_EQ(heard, expected);

  heard.clear();
  qnhost::set_write_observer(nullptr);
  // With the observer removed, a write that succeeds must leave the record of events empty. The
  // final check covers this one and the write after the reset.
  ASSERT_EQ(o->SetValue("FLOW", 1.0, "LB/H", 0), 1);
  listen();
  qnhost::reset();
  qnhost::add_file(kPrj, 1);
  auto after = open_generic("AFTER", 1);
  ASSERT_EQ(after->SetValue("FLOW", 1.0, "LB/H", 0), 1);
  // The text after << is evaluated only when the check fails, and then the vector has a first
  // element.
  EXPECT_TRUE(heard.empty()) << heard.front();
}

// Visiting a record's slots reads, in place, what copying them all gives:
// every slot once, each kind whole, in name order when asked; a record that
// is not there has none.
TEST_F(StoreTest, VisitingSlotsReadsWhatCopyingThemGives) {
  const ObjectRef ref = generic("V");
  qnhost::set_slot(ref, "zeta", SlotValue::Number(-1.5, "DEG F"));
  qnhost::set_slot(ref, "alpha", SlotValue::Text("water"));
  qnhost::set_slot(ref, "mid", SlotValue::List({"a", "", "c"}));
  qnhost::set_slot(ref, "Beta", SlotValue::Number(2.0));
  qnhost::set_slot(ref, "empty", SlotValue::Text(""));
  qnhost::set_slot(ref, "alpha", SlotValue::Number(7.0, "PSIA"));  // replaced, kind and all
  // Six writes give five slots, because alpha was written twice. The copy is in byte order, where
  // Beta comes before alpha, and serves as the expected result for both visits.
  const auto copied = qnhost::slots(ref);
  ASSERT_EQ(copied.size(), 5u);

  // One vector must match as visited, since order was asked for. The other is sorted by name
  // first, because a visit without order may present the slots in any sequence.
  std::vector<std::pair<std::string, SlotValue>> in_order, any_order;
  qnhost::visit_slots(ref, true, [&](const qnhost::SlotRead& s) {
    in_order.emplace_back(s.name, s.value());
    // The fields read in place are the value's own.
    const SlotValue v = s.value();
    EXPECT_EQ(s.kind, v.kind) << s.name;
    EXPECT_EQ(s.text, v.text) << s.name;
    EXPECT_EQ(s.list, v.list) << s.name;
  });
  EXPECT_EQ(in_order, copied);
  qnhost::visit_slots(
      ref, false, [&](const qnhost::SlotRead& s) { any_order.emplace_back(s.name, s.value()); });
  std::sort(any_order.begin(), any_order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(any_order, copied);

  // An absent record and an absent file are both passed over without calling the function and
  // without an exception.
  int calls = 0;
  qnhost::visit_slots(ObjectRef{kPrj, QN_CLASS_GENERIC, "absent"}, true,
                      [&](const qnhost::SlotRead&) { ++calls; });
  qnhost::visit_slots(ObjectRef{"no/such.prj", QN_CLASS_GENERIC, "V"}, false,
                      [&](const qnhost::SlotRead&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// A caller may name slots from one buffer whose text changes between calls:
// every call reads the name it holds now.
TEST_F(StoreTest, SlotNameIsTheTextTheCallersBufferHoldsNow) {
  auto o = open_generic("O", 1);
  // All these names start at the same address. A lookup that remembered names by address, without
  // comparing the characters, would answer AAAA's number for AAAB.
  char name[8] = "AAAA";
  ASSERT_EQ(o->SetValue(name, 1.0, "KG", 0), 1);
  double x = 0;
  ASSERT_EQ(o->GetValue(name, x, nullptr), 1);
  EXPECT_EQ(x, 1.0);
  std::strcpy(name, "AAAB");
  EXPECT_EQ(o->GetValue(name, x, nullptr), 0) << "read AAAA under the name AAAB";
  ASSERT_EQ(o->SetValue(name, 2.0, "KG", 0), 1);
  std::strcpy(name, "AAAA");
  ASSERT_EQ(o->GetValue(name, x, nullptr), 1);
  EXPECT_EQ(x, 1.0);
  // A comparison limited to the length of one of the two texts would accept AAA or AAAAB as AAAA,
  // so both a shorter and a longer text are tried at that address.
  std::strcpy(name, "AAA");
  EXPECT_EQ(o->GetValue(name, x, nullptr), 0) << "a shorter text in the same place";
  std::strcpy(name, "AAAA");
  ASSERT_EQ(o->GetValue(name, x, nullptr), 1);
  std::strcpy(name, "AAAAB");
  EXPECT_EQ(o->GetValue(name, x, nullptr), 0) << "a longer text in the same place";
  const ObjectRef ref{kPrj, QN_CLASS_GENERIC, "O"};
  EXPECT_EQ(qnhost::get_slot(ref, "AAAB"), SlotValue::Number(2.0, "KG"));
  // A name holding a zero byte (the building interface takes any text) is
  // not the text that ends there, read from the same place right after.
  const std::string with_zero("AB\0C", 4);
  qnhost::set_slot(ref, with_zero, SlotValue::Number(4.0, "KG"));
  for (int round = 0; round < 3; ++round) {
    // get_slot receives all four characters, while GetValue receives a plain C string that ends
    // after AB. The two calls alternate on the same address, so neither may take over what the
    // other found there.
    ASSERT_EQ(qnhost::get_slot(ref, with_zero), SlotValue::Number(4.0, "KG"));
    EXPECT_EQ(o->GetValue(with_zero.c_str(), x, nullptr), 0) << "read AB\\0C under the name AB";
  }
  // AB now becomes a slot of its own, and each of the two names must still give its own number, 4
  // and 5.
  ASSERT_EQ(o->SetValue("AB", 5.0, "KG", 0), 1);
  ASSERT_EQ(qnhost::get_slot(ref, with_zero), SlotValue::Number(4.0, "KG"));
  ASSERT_EQ(o->GetValue(with_zero.c_str(), x, nullptr), 1);
  EXPECT_EQ(x, 5.0);
  // Names are forgotten with the store; one read from the same place after
  // a reset finds nothing until it is written again.
  std::strcpy(name, "AAAA");
  qnhost::reset();
  qnhost::add_file(kPrj, 1);
  auto fresh = open_generic("N", 1);
  EXPECT_EQ(fresh->GetValue(name, x, nullptr), 0);
  // Another name is written first after the reset. If the old address were still tied to an id of
  // the earlier store, reading AAAA could now end at this new slot.
  ASSERT_EQ(fresh->SetValue("other", 3.0, "KG", 0), 1);
  EXPECT_EQ(fresh->GetValue(name, x, nullptr), 0);
}

// Every reader resolves the name its caller's buffer holds at the call, and
// searches each record it goes through (own, parent, simulator-case object,
// the stream behind a value object) by that name: a name no slot ever had
// is found nowhere and still counts as a read.
TEST_F(StoreTest, EveryReaderTakesTheNameItsBufferHoldsNow) {
  // The four setup steps spread three numbers over three places: OWN is 1 in the stream, FROM BASE
  // is 2 in its parent and FROM SIM is 3 in the simulator-case object of the same name. The value
  // read tells where a reader got it.
  const ObjectRef feed = qnhost::add_object(kPrj, 3005, "FEED");
  qnhost::set_parents(feed, {"BASE"});
  qnhost::set_slot(generic("BASE"), "FROM BASE", SlotValue::Number(2, "ATM"));
  qnhost::set_slot(qnhost::add_object(kSim, 705, "FEED"), "FROM SIM", SlotValue::Number(3, "ATM"));
  qnhost::set_slot(feed, "OWN", SlotValue::Number(1, "ATM"));
  auto s = stream("FEED");
  auto c = sim_case();
  CqnSimCaseObject sim("FEED", 705, c.get(), 0);
  void *a, *b;
  qnhost::object_handles(feed, &a, &b);
  char name[32];
  double x = 0;
  char units[QN_NAME_LEN];
  CqnSlot slot;
  struct Reader {
    const char* what;
    const char* slot;  // where the value read is, 1 ATM
    double expected;
    std::function<int()> read;
  };
  // The functions refer to the shared name buffer, so each reads whatever the loop copied there
  // last. The third one shows that a stream's inherited read also reaches the simulator-case
  // object with the stream's name.
  const Reader readers[] = {
      {"GetValue into a slot", "OWN", 1, [&] { return s->GetValue(name, slot); }},
      {"inherited from the parent", "FROM BASE", 2,
       [&] { return s->GetValueWithInheritance(name, x, units, nullptr); }},
      {"inherited from the simulator-case object", "FROM SIM", 3,
       [&] { return s->GetValueWithInheritance(name, x, units, nullptr); }},
      {"in units, from the stream behind the object", "OWN", 1,
       [&] { return GetSlotValueInUnits(&sim, s.get(), name, x, "ATM"); }},
      {"by handles in units", "OWN", 1, [&] { return ob_get_and_adjust(a, b, name, &x, "ATM"); }},
      {"by handles with units", "OWN", 1,
       [&] { return ob_get_number_and_units(a, b, name, &x, units, sizeof units); }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.what);
    std::strcpy(name, "NEVER WRITTEN");
    // Taken anew for every reader, so that the check covers a single call: a name unknown to the
    // whole store may end the search early but must still be counted as one read.
    const std::uint64_t reads = qnhost::counters().reads();
    EXPECT_EQ(r.read(), 0);
    EXPECT_EQ(qnhost::counters().reads(), reads + 1);
    std::strcpy(name, r.slot);
    x = 0;
    ASSERT_EQ(r.read(), 1);
    // Only the first reader fills the slot variable; the others fill x. Clearing it afterwards is
    // necessary, since otherwise the next readers would be compared with the first one's number.
    EXPECT_EQ(slot.IsNumber() ? slot.Number() : x, r.expected);
    slot.Clear();
    std::strcpy(name, "OWNER");  // starts as a written name does
    EXPECT_EQ(r.read(), 0);
  }
}

// Slot names take ids as they are first written: a record read for names
// written after all of its own, before and after it holds them, finds its
// last slot and no name beyond it.
TEST_F(StoreTest, ReadsOfNamesWrittenLaterFindTheRecordsOwnSlotsOnly) {
  // Names are first written in the order FIRST, LATER, LAST. At each failing read, O's own slots
  // all come before the name asked for, so the search runs off the end of its table and must not
  // take the last slot for a match.
  auto o = open_generic("O", 1);
  auto other = open_generic("P", 1);
  ASSERT_EQ(o->SetValue("FIRST", 1.0, "KG", 0), 1);
  ASSERT_EQ(other->SetValue("LATER", 2.0, "KG", 0), 1);
  double x = 0;
  EXPECT_EQ(o->GetValue("LATER", x, nullptr), 0);
  ASSERT_EQ(o->SetValue("LATER", 3.0, "KG", 0), 1);
  ASSERT_EQ(other->SetValue("LAST", 4.0, "KG", 0), 1);
  EXPECT_EQ(o->GetValue("LAST", x, nullptr), 0);
  ASSERT_EQ(o->GetValue("LATER", x, nullptr), 1);
  EXPECT_EQ(x, 3.0);
  ASSERT_EQ(o->GetValue("FIRST", x, nullptr), 1);
  EXPECT_EQ(x, 1.0);
  ASSERT_EQ(other->GetValue("LAST", x, nullptr), 1);
  EXPECT_EQ(x, 4.0);
  // A record without slots has no last one to compare with, so it is tried separately.
  auto empty = open_generic("E", 1);
  EXPECT_EQ(empty->GetValue("FIRST", x, nullptr), 0);
}

// The building interface finds each reference's record again: of its own
// file and class, and never one removed or of a replaced store.
TEST_F(StoreTest, ReferencesFindTheirOwnRecordEveryTime) {
  const ObjectRef in_prj = qnhost::add_object(kPrj, 3005, "S");
  const ObjectRef in_sim = qnhost::add_object(kSim, 705, "S");
  const ObjectRef generic_s = generic("S");
  qnhost::set_slot(in_prj, "v", SlotValue::Number(1));
  qnhost::set_slot(in_sim, "v", SlotValue::Number(2));
  qnhost::set_slot(generic_s, "v", SlotValue::Number(3));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(qnhost::get_slot(in_prj, "v"), SlotValue::Number(1));
    EXPECT_EQ(qnhost::get_slot(in_sim, "v"), SlotValue::Number(2));
    EXPECT_EQ(qnhost::get_slot(generic_s, "v"), SlotValue::Number(3));
    // These two combine the file of one record with the class of another. S exists in both files
    // and under both classes, but not in these pairs.
    EXPECT_FALSE(qnhost::get_slot(ObjectRef{kSim, 3005, "S"}, "v").has_value());
    EXPECT_FALSE(qnhost::get_slot(ObjectRef{kPrj, 705, "S"}, "v").has_value());
  }
  qnhost::remove_object(in_prj);
  EXPECT_FALSE(qnhost::object_exists(in_prj));
  EXPECT_FALSE(qnhost::get_slot(in_prj, "v").has_value());
  // The reference now reaches a new record that has no slots. Finding the 1 here would mean that
  // the lookup had kept the removed record.
  qnhost::add_object(kPrj, 3005, "S");
  EXPECT_FALSE(qnhost::get_slot(in_prj, "v").has_value()) << "the removed record's slot";
  qnhost::set_slot(in_prj, "v", SlotValue::Number(4));

  qnhost::reset();
  qnhost::add_file(kPrj, 1);
  EXPECT_FALSE(qnhost::object_exists(in_prj));
  // Reading through a reference without a record answers nothing, but writing through it throws.
  // The file was added back before this, so it is the record that is lacking and not the file.
  EXPECT_THROW(qnhost::set_slot(in_prj, "v", SlotValue::Number(5)), std::invalid_argument);
  qnhost::add_object(kPrj, 3005, "S");
  EXPECT_FALSE(qnhost::get_slot(in_prj, "v").has_value()) << "a slot of the store before reset";
}

// Handles found by name in any order: in the order the records were added
// (the store looks a few places past the last one found first), backwards,
// with gaps, across files and classes sharing names, and after a record
// was removed and added again at the end.
TEST_F(StoreTest, HandlesFindTheirRecordByNameInAnyOrder) {
  // Each group has its own range of numbers: streams 0 to 7, simulator-case objects from 100,
  // generic flows from 200, then 300 and 500. A wrong number in a failure therefore shows which
  // record was found instead.
  qnhost::set_slot(generic("T"), "n", SlotValue::Number(500));
  for (int i = 0; i < 8; ++i) {
    const std::string name = "S" + std::to_string(i);
    qnhost::set_slot(qnhost::add_object(kPrj, 3005, name), "n", SlotValue::Number(i));
    qnhost::set_slot(qnhost::add_object(kSim, 705, name), "n", SlotValue::Number(100 + i));
    qnhost::set_slot(generic(name + " flows", kSim), "n", SlotValue::Number(200 + i));
  }
  qnhost::set_slot(generic("S3"), "n", SlotValue::Number(300));
  auto p = project();
  auto sc = sim_case(QN_SIM_TAMREL);
  struct Case {
    const char* file;
    unsigned long class_id;
    const char* name;
    double n;  // -1: no record of that file, class and name
  };
  // The answers below zero tell failures apart: -1 is no record, -3 a record without the slot, and
  // -2 would mean a read that claimed success without setting the number.
  const auto read = [&](const Case& c) -> double {
    std::unique_ptr<CqnValueObject> h;
    if (c.class_id == 3005)
      h.reset(new CqnStream(c.name, c.class_id, p.get(), 0));
    else if (c.class_id == 705)
      h.reset(new CqnSimCaseObject(c.name, c.class_id, sc.get(), 0));
    else
      h.reset(new CqnGenericObject(1, c.file, c.name, 0, nullptr, 0));
    double n = -2;
    if (!h->IsValid()) return -1;
    return h->GetValue("n", n, nullptr) ? n : -3;
  };
  // The sequence mixes steps to the next record, jumps ahead, steps back and names that do not
  // exist in that file or class. A search that starts near the last record found must fall back to
  // a full one without giving up or accepting a neighbour.
  const std::vector<Case> cases = {
      {kPrj, 100, "T", 500},  {kPrj, 100, "S0 flows", -1},  {kSim, 705, "S0", 100},
      {kSim, 705, "S1", 101}, {kPrj, 3005, "S1", 1},        {kSim, 100, "S1 flows", 201},
      {kSim, 705, "S2", 102}, {kPrj, 3005, "S2", 2},        {kSim, 100, "S2 flows", 202},
      {kSim, 705, "S3", 103}, {kPrj, 100, "S3", 300},       {kPrj, 3005, "S3", 3},
      {kSim, 100, "S3", -1},  {kPrj, 3005, "S3 flows", -1}, {kSim, 705, "S7", 107},
      {kSim, 705, "S6", 106}, {kSim, 705, "S4", 104},       {kPrj, 3005, "S0", 0},
      {kPrj, 3005, "S7", 7},  {kSim, 705, "S8", -1},        {kPrj, 3005, "S4", 4},
      {kPrj, 3005, "S5", 5},  {kSim, 100, "S7 flows", 207},
  };
  // The second round starts from wherever the first one ended, so the same lookups are made from
  // another starting point.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases)
      EXPECT_EQ(read(c), c.n) << c.file << " " << c.class_id << ":" << c.name << ", round "
                              << round;

  // S5 was the last stream found, S6 is next: removed, then added again
  // at the end, each is the new record (no slot yet) or none.
  EXPECT_EQ(read({kPrj, 3005, "S5", 5}), 5);
  qnhost::remove_object(ObjectRef{kPrj, 3005, "S6"});
  EXPECT_EQ(read({kPrj, 3005, "S6", -1}), -1);
  EXPECT_EQ(read({kPrj, 3005, "S7", 7}), 7);
  qnhost::remove_object(ObjectRef{kPrj, 3005, "S5"});
  EXPECT_EQ(read({kPrj, 3005, "S5", -1}), -1);
  qnhost::add_object(kPrj, 3005, "S5");
  // Both names return in a new place behind all others. S5 and S6 must answer -3, the new records
  // without a slot, while S4 and S7 on either side of the gap keep their numbers.
  qnhost::add_object(kPrj, 3005, "S6");
  EXPECT_EQ(read({kPrj, 3005, "S4", 4}), 4);
  EXPECT_EQ(read({kPrj, 3005, "S5", -3}), -3);
  EXPECT_EQ(read({kPrj, 3005, "S6", -3}), -3);
  EXPECT_EQ(read({kPrj, 3005, "S7", 7}), 7);
}

// Handles opened by the same name again and again, alternating between
// files whose paths differ only at their start and between classes, each
// find their own record; a record removed and made again under the same
// name is a new record; a simulator case moved to another file leaves its
// old handle invalid.
TEST_F(StoreTest, HandlesOpenedAgainFindTheirOwnRecordEveryTime) {
  const char* other_prj = "PROJECTS/demo.prj";  // the length and end of kPrj
  qnhost::add_file(other_prj, 1);
  qnhost::add_project(other_prj, "OMED");
  qnhost::set_slot(qnhost::add_object(kPrj, 3005, "S"), "v", SlotValue::Text("prj stream"));
  qnhost::set_slot(qnhost::add_object(other_prj, 3005, "S"), "v", SlotValue::Text("omed stream"));
  qnhost::set_slot(qnhost::add_object(kSim, 705, "S"), "v", SlotValue::Text("sim object"));
  qnhost::set_slot(generic("S"), "v", SlotValue::Text("prj generic"));
  qnhost::set_slot(generic("S", other_prj), "v", SlotValue::Text("omed generic"));
  CqnProject omed(1, other_prj, "OMED", 0, nullptr, nullptr, 0);
  auto c = sim_case();
  // Repeating the mix makes every lookup follow one for the same name S in another file or class.
  // An answer remembered by name alone would be wrong from the second handle on.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(text_of(*stream("S"), "v", false), "prj stream");
    CqnStream in_omed("S", 3005, &omed, 0);
    EXPECT_EQ(text_of(in_omed, "v", false), "omed stream");
    EXPECT_EQ(text_of(*open_generic("S"), "v", false), "prj generic");
    EXPECT_EQ(text_of(*open_generic("S", 0, 1, other_prj), "v", false), "omed generic");
    CqnSimCaseObject sim("S", 705, c.get(), 0);
    EXPECT_EQ(text_of(sim, "v", false), "sim object");
    EXPECT_FALSE(stream("S", 3105)->IsValid()) << "a record of another class";
    CqnODB db(1, other_prj, 0);
    ASSERT_EQ(db.Open(0), 1);
    EXPECT_EQ(db.ObjectExists("S"), 1);
    EXPECT_EQ(db.ObjectExists("T"), 0);
  }
  qnhost::remove_object(ObjectRef{kPrj, 3005, "S"});
  EXPECT_FALSE(stream("S")->IsValid());
  qnhost::add_object(kPrj, 3005, "S");
  auto again = stream("S");
  EXPECT_TRUE(again->IsValid());
  EXPECT_EQ(text_of(*again, "v", false), "<none>") << "the removed record's slot";

  // The case handle was opened before the loop and must still be valid here; otherwise the check
  // after the move would prove nothing.
  ASSERT_TRUE(c->IsValid());
  qnhost::add_file("projects/demo2.sim", 1);
  // Adding the case under its old name with another file changes where it points. The old handle
  // was tied to the first file, so it lapses, and opening a new handle must not revive it.
  qnhost::add_sim_case(kPrj, "proc", "projects/demo2.sim", QN_SIM_TAMREL);
  EXPECT_FALSE(c->IsValid()) << "the case moved to another file";
  EXPECT_TRUE(sim_case()->IsValid());
  EXPECT_FALSE(c->IsValid());
}

// A writer may pass units and texts from one buffer whose text changes
// between calls: every write keeps the text the buffer holds now.
TEST_F(StoreTest, ValuesAreTheTextTheCallersBufferHoldsNow) {
  auto o = open_generic("O", 1);
  char units[8] = "LB/H";
  char text[8] = "mass";
  const ObjectRef ref{kPrj, QN_CLASS_GENERIC, "O"};
  // Texts of one size that differ only in a few of their characters too.
  for (const char* now : {"KG/H", "LB/H", "LX/H", "LB/H", "LB/D", "LX/D", ""}) {
    std::strcpy(units, now);
    std::strcpy(text, now);
    ASSERT_EQ(o->SetValue("flow", 1.0, units, 0), 1);
    ASSERT_EQ(o->SetValue("basis", text, 0), 1);
    EXPECT_EQ(qnhost::get_slot(ref, "flow"), SlotValue::Number(1.0, now));
    EXPECT_EQ(qnhost::get_slot(ref, "basis"), SlotValue::Text(now));
  }
  // Units that pick the same remembered place, written in turns, and more
  // of them than there are places: each slot reads back the units it was
  // given last, whichever of a place's two it was.
  std::vector<std::string> all;
  // Three hundred different units of five characters each, U1000 to U1299, are more than the store
  // remembers at a time, so remembered entries have to be replaced throughout the loop.
  for (int i = 0; i < 300; ++i) all.push_back("U" + std::to_string(1000 + i));
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 300; ++i) {
      // 7 and 13 share no factor with 300, so each round goes through all units in two different
      // orders. In round 1 with i = 0, flow gets U1131 and duty gets U1001.
      const std::string& now = all[(i * 7 + round * 131) % all.size()];
      const std::string& then = all[(i * 13 + round) % all.size()];
      std::strcpy(units, now.c_str());
      ASSERT_EQ(o->SetValue("flow", 1.0, units, 0), 1);
      // The buffer is overwritten while flow still holds the units written from it. Reading flow
      // back afterwards shows that the slot did not keep a pointer to the buffer.
      std::strcpy(units, then.c_str());
      ASSERT_EQ(o->SetValue("duty", 2.0, units, 0), 1);
      ASSERT_EQ(qnhost::get_slot(ref, "flow"), SlotValue::Number(1.0, now)) << round << " " << i;
      ASSERT_EQ(qnhost::get_slot(ref, "duty"), SlotValue::Number(2.0, then)) << round << " " << i;
    }
}

// Every slot of a table of any size is found, and names between, before and
// after its own are not, however the table was built: by insertions at its
// front, by appends, by insertions anywhere, and with every slot written
// again.
TEST_F(StoreTest, SlotTablesOfEverySizeFindEachSlotAndNoOther) {
  // Interned in this order, so every other name sits between two of the
  // table's own.
  std::vector<std::string> names;
  for (int i = 0; i < 80; ++i) names.push_back("n" + std::to_string(i));
  // This object writes all eighty names in numeric order, which fixes their order in the store
  // before any table is built. The tables then use only the odd ones, n1, n3 and so on.
  auto keeper = open_generic("KEEPER", 1);
  for (const std::string& n : names) ASSERT_EQ(keeper->SetValue(n.c_str(), 0.0, "", 0), 1);
  enum class Order { Descending, Ascending, Scattered, Twice };
  for (const Order order : {Order::Descending, Order::Ascending, Order::Scattered, Order::Twice}) {
    // Size 0 is included, where no name may be found, and 40 is the largest that fits: slot j uses
    // name 2j + 1, and j = 39 gives n79, the last one.
    for (std::size_t size = 0; size <= 40; ++size) {
      SCOPED_TRACE(testing::Message() << "order " << static_cast<int>(order) << " size " << size);
      const std::string name =
          "T" + std::to_string(static_cast<int>(order)) + "_" + std::to_string(size);
      auto o = open_generic(name.c_str(), 1);
      // The k-th write's slot; 7 and 41 have no common factor with any
      // size up to 40, so the scattered order visits every slot once.
      const auto slot_of = [&](std::size_t k) {
        switch (order) {
          case Order::Descending:
            return size - 1 - k;
          case Order::Ascending:
          case Order::Twice:
            return k;
          case Order::Scattered:
            return k * 7 % 41 % size;
        }
        // Each case of the switch has returned before this point. The line gives the function a
        // result on every path for compilers that do not see this.
        return k;
      };
      std::vector<bool> written(size, false);
      for (std::size_t k = 0; k < size; ++k) {
        std::size_t j = slot_of(k);
        // The scattered formula can give the same position twice once it is reduced to the size,
        // so a taken one moves on to the next free one. With size 10, k = 3 gives 1 and k = 6
        // gives 42 % 41 = 1 again, which becomes 2.
        if (order == Order::Scattered) {
          while (written[j]) j = (j + 1) % size;
        }
        written[j] = true;
        // In the order Twice the first pass stores -1 everywhere, and the second pass writes the
        // real numbers from the back. A slot that kept its first value, or was added again instead
        // of replaced, shows up in the checks below.
        const double value = order == Order::Twice ? -1.0 : static_cast<double>(j);
        ASSERT_EQ(o->SetValue(names[2 * j + 1].c_str(), value, "", 0), 1);
      }
      if (order == Order::Twice) {
        for (std::size_t j = size; j-- > 0;)
          ASSERT_EQ(o->SetValue(names[2 * j + 1].c_str(), static_cast<double>(j), "", 0), 1);
      }
      for (std::size_t i = 0; i < names.size(); ++i) {
        double x = -1;
        // Odd names up to the size belong to the table: with size 3 those are n1, n3 and n5, with
        // the numbers 0, 1 and 2. Every other name must be refused, the even ones in between
        // included.
        const bool own = i % 2 == 1 && i / 2 < size;
        EXPECT_EQ(o->GetValue(names[i].c_str(), x, nullptr), own ? 1 : 0) << names[i];
        if (own) {
          EXPECT_EQ(x, static_cast<double>(i / 2)) << names[i];
        }
      }
      CStrList all_names;
      CStrList all_values;
      ASSERT_EQ(o->LoadAllSlots(all_names, all_values, 0, 0), 1);
      // Finding each slot does not exclude a duplicate, so the number of slots is checked as well.
      EXPECT_EQ(all_names.Items().size(), size);
    }
  }
}

// Names passed from ever new places (copies, items of a list) are found by
// their characters: names of one size that share their first, middle and
// last bytes stay apart, and none outlives a reset.
TEST_F(StoreTest, SlotNamesFromNewPlacesAreFoundByTheirCharacters) {
  auto o = open_generic("O", 1);
  // The first four share the letters at places 1, 3 and 5 and differ only at 2 and 4. A quick
  // comparison by size and those three characters would take them for one name.
  const std::vector<std::string> names = {"A1C2E", "A9C8E", "A1C8E", "A9C2E", "AE", "A"};
  // A deque does not move its elements when it grows at the end, so each c_str stays valid and
  // every copy has an address no other copy has. Short strings kept in a vector would move with
  // it.
  std::deque<std::string> places;  // every copy kept, so each has a place of its own
  const auto at_new_place = [&](const std::string& name) {
    return places.emplace_back(name).c_str();
  };
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The number gives both round and name: 21 is the second name in the third round. A value
      // left from an earlier round differs by a multiple of ten.
      const double value = static_cast<double>(round * 10) + static_cast<double>(i);
      ASSERT_EQ(o->SetValue(at_new_place(names[i]), value, "", 0), 1);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      double x = -1;
      ASSERT_EQ(o->GetValue(at_new_place(names[i]), x, nullptr), 1) << names[i];
      EXPECT_EQ(x, static_cast<double>(round * 10) + static_cast<double>(i)) << names[i];
    }
  }
  double x = -1;
  // Never written, but with the same size and the same first, middle and last characters as four
  // names that were.
  EXPECT_EQ(o->GetValue(at_new_place("A5C5E"), x, nullptr), 0);
  qnhost::reset();
  qnhost::add_file(kPrj, 1);
  auto fresh = open_generic("N", 1);
  for (const std::string& n : names)
    EXPECT_EQ(fresh->GetValue(at_new_place(n), x, nullptr), 0) << n << " after a reset";
  // Interned again in another order, so each name has another id.
  ASSERT_EQ(fresh->SetValue(at_new_place("Z"), 1.0, "", 0), 1);
  // Z was written just before, so A9C8E is now the second name of the store instead of the second
  // of six in another order. Reading A1C2E afterwards must fail even if its old position now
  // belongs to another name.
  ASSERT_EQ(fresh->SetValue(at_new_place("A9C8E"), 7.0, "", 0), 1);
  ASSERT_EQ(fresh->GetValue(at_new_place("A9C8E"), x, nullptr), 1);
  EXPECT_EQ(x, 7.0);
  EXPECT_EQ(fresh->GetValue(at_new_place("A1C2E"), x, nullptr), 0);
  CStrList all_names;
  CStrList all_values;
  ASSERT_EQ(fresh->LoadAllSlots(all_names, all_values, 0, 0), 1);
  // LoadAllSlots sorts by name, so A9C8E comes first although Z was written first.
  EXPECT_EQ(all_names.Items(), (std::vector<std::string>{"A9C8E", "Z"}));
}

TEST_F(StoreTest, TextReadsAreBoundedByTheCallersBuffer) {
  qnhost::set_slot(generic("O"), "t", SlotValue::Text("abcdefgh"));
  qnhost::set_slot(generic("O"), "n", SlotValue::Number(1, "KG/H"));
  auto o = open_generic("O");
  // The buffer starts without a zero, so reading abc from it proves that the call wrote one in the
  // last of the four bytes.
  char small[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(o->GetValue("t", small, sizeof small), 1);
  EXPECT_STREQ(small, "abc");
  double x = 0;
  // Units are bounded in the same way: KG/H is cut to two characters and a zero, and the read
  // still succeeds.
  char units[3];
  ASSERT_EQ(o->GetValue("n", x, units, sizeof units), 1);
  EXPECT_STREQ(units, "KG");
}

// ---------------------------------------------------------------------------
// Procedural layer and unit-converting reads

TEST_F(StoreTest, ProceduralHandlesReadAndWriteTheRecord) {
  const ObjectRef ref = qnhost::add_object(kPrj, 3005, "FEED");
  qnhost::set_slot(ref, "TOTAL MASS FLOW", SlotValue::Number(1000, "LB/H"));
  qnhost::set_slot(ref, "BARE", SlotValue::Number(5));
  void* a = nullptr;
  void* b = nullptr;
  qnhost::object_handles(ref, &a, &b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  void* ha = nullptr;
  void* hb = nullptr;
  // The same pair must come from a reference and from an open handle, so that code may mix the two
  // ways of getting it.
  qnhost::object_handles(*stream("FEED"), &ha, &hb);
  EXPECT_EQ(ha, a);
  EXPECT_EQ(hb, b);

  double x = 0;
  char units[QN_NAME_LEN] = "";
  ASSERT_EQ(ob_get_number_and_units(a, b, "TOTAL MASS FLOW", &x, units), 1);
  EXPECT_EQ(x, 1000);
  EXPECT_STREQ(units, "LB/H");

  struct Case {
    const char* slot;
    const char* units;
    int ok;
    double value;
  };
  // 1000 pounds are 453.59237 kilograms, and the time unit is the same on both sides. Asking with
  // empty units gives the number as stored, and so does a slot without units. Units of another
  // dimension make the read fail and leave the -1 in place.
  const Case cases[] = {
      {"TOTAL MASS FLOW", "LB/H", 1, 1000},
      {"TOTAL MASS FLOW", "KG/H", 1, 453.59237},
      {"TOTAL MASS FLOW", "", 1, 1000},
      {"TOTAL MASS FLOW", "DEG F", 0, -1},  // another dimension
      {"BARE", "LB/H", 1, 5},               // no units of its own: as it is
      {"MISSING", "LB/H", 0, -1},
  };
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_EQ(ob_get_and_adjust(a, b, c.slot, &v, c.units), c.ok) << c.slot << " " << c.units;
    EXPECT_NEAR(v, c.value, 1e-9) << c.slot << " " << c.units;
  }

  char message[QN_NAME_LEN] = "";
  // ob_adjust_and_add creates the slot if it does not exist and stores the number with the units
  // given, without converting it.
  ASSERT_EQ(ob_adjust_and_add(a, b, "LIQUID MASS FLOW", 12.0, "KG/H", nullptr, message), 1);
  EXPECT_EQ(qnhost::get_slot(ref, "LIQUID MASS FLOW"), SlotValue::Number(12.0, "KG/H"));
}

TEST_F(StoreTest, ProceduralHandlesThatNameNoRecordDoNothing) {
  const ObjectRef feed = qnhost::add_object(kPrj, 3005, "FEED");
  const ObjectRef other = qnhost::add_object(kSim, 705, "FEED");
  qnhost::set_slot(feed, "T", SlotValue::Number(1, "DEG F"));
  void *fa, *fb, *oa, *ob, *na, *nb;
  qnhost::object_handles(feed, &fa, &fb);
  qnhost::object_handles(other, &oa, &ob);
  // Asking for the handles of a record that does not exist sets both pointers to null instead of
  // leaving them unset.
  qnhost::object_handles(ObjectRef{kPrj, 3005, "NONE"}, &na, &nb);
  EXPECT_EQ(na, nullptr);
  EXPECT_EQ(nb, nullptr);

  struct Case {
    const char* what;
    void* a;
    void* b;
  };
  // None of the made-up values needs to point at readable memory, so a pair has to be recognised
  // by its value and not by following it. Several differ from a real record pointer by one bit, by
  // a small distance or only in the lower half, which a partial comparison would let through.
  const Case cases[] = {
      {"null handles", nullptr, nullptr},
      {"file of one record, record of another file", fa, ob},
      {"made up", reinterpret_cast<void*>(std::uintptr_t{0xdead}), fb},
      {"made up record beside a real one", fa,
       reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(fb) + 1000)},
      {"made up record next to a real one", fa,
       reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(fb) ^ 1)},
      {"made up record, upper half kept", fa,
       reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(fb) & ~std::uintptr_t{0xffffffff})},
  };
  // All four calls get the same bad pair. The reads leave number, units and text alone, and the
  // write explains itself in the message.
  for (const Case& c : cases) {
    double x = 7;
    char units[QN_NAME_LEN] = "kept";
    char text[QN_TEXT_LEN] = "kept";
    char message[QN_NAME_LEN] = "";
    EXPECT_EQ(ob_get_and_adjust(c.a, c.b, "T", &x, "DEG F"), 0) << c.what;
    EXPECT_EQ(ob_get_number_and_units(c.a, c.b, "T", &x, units), 0) << c.what;
    EXPECT_EQ(_qn_ld_10(c.a, c.b, "T", text, "inherit"), 0) << c.what;
    EXPECT_EQ(ob_adjust_and_add(c.a, c.b, "W", 1.0, "KG", nullptr, message), 0) << c.what;
    EXPECT_EQ(x, 7) << c.what;
    EXPECT_STREQ(units, "kept") << c.what;
    EXPECT_STREQ(message, "no such object") << c.what;
  }
  // Beyond answering 0, the write must not have landed on either of the two real records whose
  // pointers were used in the mixed pairs.
  EXPECT_FALSE(qnhost::get_slot(feed, "W").has_value());
  EXPECT_FALSE(qnhost::get_slot(other, "W").has_value());
  qnhost::remove_object(feed);
  double x = 7;
  EXPECT_EQ(ob_get_number_and_units(fa, fb, "T", &x, nullptr), 0) << "stale handles";
}

TEST_F(StoreTest, ValueTextByHandlesTakesInheritedValuesWhenAsked) {
  const ObjectRef s = qnhost::add_object(kPrj, 3005, "FEED");
  qnhost::set_parents(s, {"BASE"});
  qnhost::set_slot(generic("BASE"), "SUSPENDED SOLID TO LIQUOR RATIO",
                   SlotValue::Number(0.25, "mm Hg"));
  qnhost::set_slot(s, "NAME", SlotValue::Text("a \"quoted\" text"));
  void *a, *b;
  qnhost::object_handles(s, &a, &b);
  char text[QN_TEXT_LEN] = "";
  // Inheritance is chosen by the last argument: with an empty text only the record itself is
  // searched, and with "inherit" its parent is searched too.
  EXPECT_EQ(_qn_ld_10(a, b, "SUSPENDED SOLID TO LIQUOR RATIO", text, ""), 0);
  ASSERT_EQ(_qn_ld_10(a, b, "SUSPENDED SOLID TO LIQUOR RATIO", text, "inherit"), 1);
  // The text follows the same rule as LoadAllSlots: units that hold a blank are quoted, so the
  // number and its units stay two items.
  EXPECT_STREQ(text, "0.25 \"mm Hg\"");
  ASSERT_EQ(_qn_ld_10(a, b, "NAME", text, "inherit"), 1);
  EXPECT_STREQ(text, "a \"quoted\" text") << "a text is its own value text";
}

TEST_F(StoreTest, SlotValueInUnitsThroughAPair) {
  // Each of the two records holds a slot that the other lacks, so the test can tell which of them
  // a value came from.
  qnhost::set_slot(qnhost::add_object(kSim, 705, "FEED"), "TEMPERATURE",
                   SlotValue::Number(300, "DEG K"));
  qnhost::set_slot(qnhost::add_object(kPrj, 3005, "FEED"), "PRESSURE", SlotValue::Number(1, "ATM"));
  auto c = sim_case();
  CqnSimCaseObject o("FEED", 705, c.get(), 0);
  auto s = stream("FEED");
  struct Case {
    const char* slot;
    const char* units;
    int ok;
    double value;
  };
  const Case cases[] = {
      {"TEMPERATURE", "DEG K", 1, 300},  // the value object's own
      {"PRESSURE", "ATM", 1, 1},         // from the stream
      {"MISSING", "ATM", 0, -1},
  };
  // With two objects the first is asked before the stream, and if neither has the slot the number
  // stays at -1.
  for (const Case& k : cases) {
    double v = -1;
    EXPECT_EQ(GetSlotValueInUnits(&o, s.get(), k.slot, v, k.units), k.ok) << k.slot;
    EXPECT_NEAR(v, k.value, 1e-9) << k.slot;
  }
  double v = -1;
  EXPECT_EQ(GetSlotValueInUnits(&o, "PRESSURE", v, "ATM"), 0)
      << "the single overload looked further";
  EXPECT_EQ(GetSlotValueInUnits(nullptr, "PRESSURE", v, "ATM"), 0);
  EXPECT_EQ(GetSlotValueInUnits(nullptr, nullptr, "PRESSURE", v, "ATM"), 0);
  EXPECT_EQ(v, -1);
  // Three calls in the loop and three after it make six. Calls that were given null objects are
  // counted as reads too.
  EXPECT_EQ(qnhost::counters().read_in_units, 6u);
}

// ---------------------------------------------------------------------------
// Messages

TEST_F(StoreTest, MessagesReachTheListAndTheSinkWhole) {
  std::vector<std::string> sunk;
  qnhost::set_message_sink([&](const std::string& m) { sunk.push_back(m); });
  // A thousand characters exceed what a small fixed formatting buffer would hold. With the bar,
  // the 7 and the percent sign the full length is 1003, which is also what m_printf returns.
  const std::string long_text(1000, 'x');
  EXPECT_EQ(m_printf("%s|%d%%", long_text.c_str(), 7), 1003);
  ASSERT_EQ(qnhost::printed_messages().size(), 1u);
  EXPECT_EQ(qnhost::printed_messages()[0], long_text + "|7%");
  EXPECT_EQ(sunk, qnhost::printed_messages());

  int item = 0;
  // Item messages go to a list of their own, together with the address they were given. The
  // address is only compared here, so any variable will do.
  EXPECT_EQ(_qn_ld_13(&item, nullptr, &item, "cannot be sized"), 1);
  ASSERT_EQ(qnhost::item_messages().size(), 1u);
  EXPECT_EQ(qnhost::item_messages()[0].text, "cannot be sized");
  EXPECT_EQ(qnhost::item_messages()[0].item_a, &item);
  qnhost::clear_messages();
  EXPECT_TRUE(qnhost::printed_messages().empty());
  EXPECT_TRUE(qnhost::item_messages().empty());
}

// ---------------------------------------------------------------------------
// Counters, trace, heap and fault injection

TEST_F(StoreTest, CountersMoveOneStepPerOperation) {
  qnhost::set_slot(qnhost::add_object(kPrj, 3005, "FEED"), "T", SlotValue::Number(1, "DEG F"));
  qnhost::set_slot(generic("G"), "name", SlotValue::Text("x"));
  auto s = stream("FEED");
  auto g = open_generic("G");
  double x = 0;
  char text[QN_TEXT_LEN];
  CqnSlot slot;
  CStrList names, values;
  using Field = std::uint64_t qnhost::Counters::*;
  // Each operation moves its own counter by one, and reads() + writes() by
  // io.
  struct Case {
    const char* what;
    std::function<void()> op;
    Field field;
    std::uint64_t io;
  };
  // The entries run in order and some depend on earlier ones: reading all slots fills names, which
  // the list write then stores, and the deletion removes that list. Failed reads and a deletion
  // that finds nothing still count.
  const Case cases[] = {
      {"number read", [&] { s->GetValue("T", x, nullptr); }, &qnhost::Counters::read_number, 1},
      {"failed number read", [&] { s->GetValue("NONE", x, nullptr); },
       &qnhost::Counters::read_number, 1},
      {"text read", [&] { g->GetValue("name", text); }, &qnhost::Counters::read_text, 1},
      {"slot read", [&] { g->GetValue("name", slot); }, &qnhost::Counters::read_slot, 1},
      {"inherited read", [&] { g->GetValueWithInheritance("name", text, nullptr); },
       &qnhost::Counters::read_inherited, 1},
      {"read in units", [&] { GetSlotValueInUnits(s.get(), "T", x, "DEG F"); },
       &qnhost::Counters::read_in_units, 1},
      {"line name", [&] { s->GetLineName(text); }, &qnhost::Counters::read_line_name, 1},
      {"all slots", [&] { g->LoadAllSlots(names, values, 0, 0); },
       &qnhost::Counters::read_all_slots, 1},
      {"number write", [&] { s->SetValue("T", 2.0, "DEG F", 0); }, &qnhost::Counters::write_number,
       1},
      {"text write", [&] { g->SetValue("name", "y", 0); }, &qnhost::Counters::write_text, 1},
      {"list write", [&] { g->SetValue("list", names, 0); }, &qnhost::Counters::write_list, 1},
      {"slot deletion", [&] { g->DeleteAttribute("list"); }, &qnhost::Counters::delete_slot, 0},
      {"object deletion",
       [&] {
         CqnODB db(1, kPrj, 0);
         db.Open(0);
         db.DeleteObjects("NONE");
       },
       &qnhost::Counters::delete_object, 0},
      {"handle", [&] { open_generic("G"); }, &qnhost::Counters::handles_opened, 0},
      {"wait cursor", [] { qn_show_wait_cursor(); }, &qnhost::Counters::wait_cursor, 0},
  };
  for (const Case& c : cases) {
    // Both states are copied, since the difference can only be taken if the first one does not
    // change while the operation runs.
    const qnhost::Counters before = qnhost::counters();
    c.op();
    const qnhost::Counters after = qnhost::counters();
    EXPECT_EQ(after.*(c.field) - before.*(c.field), 1u) << c.what;
    // This sum catches an operation that also moves the counter of another read or write.
    // Deletions, handles and the wait cursor are not part of it, so their io is 0.
    EXPECT_EQ((after.reads() + after.writes()) - (before.reads() + before.writes()), c.io)
        << c.what;
  }
  // The store-building interface counts nothing.
  const qnhost::Counters before = qnhost::counters();
  // get_slot and set_slot on references do the same work as handle calls but leave the counters
  // alone, so a test can inspect the store without disturbing its counts.
  qnhost::set_slot({kPrj, QN_CLASS_GENERIC, "G"}, "z", SlotValue::Text("z"));
  qnhost::get_slot({kPrj, QN_CLASS_GENERIC, "G"}, "z");
  EXPECT_EQ(qnhost::counters().reads(), before.reads());
  EXPECT_EQ(qnhost::counters().writes(), before.writes());
}

TEST_F(StoreTest, TraceRecordsOperationsOnlyWhenOn) {
  qnhost::add_object(kPrj, 3005, "FEED");
  auto s = stream("FEED");
  double x = 0;
  // This read happens with the trace off and must not appear later, when the trace is turned on.
  s->GetValue("T", x, nullptr);
  EXPECT_TRUE(qnhost::trace().empty());
  qnhost::set_trace(true);
  s->GetValue("T", x, nullptr);
  s->SetValue("T", 1.5, "DEG F", 0);
  char text[QN_TEXT_LEN];
  CqnSlot slot;
  s->GetValue("NAME", text);
  s->GetValueWithInheritance("T", slot, nullptr);
  GetSlotValueInUnits(s.get(), "T", x, "DEG C");
  GetSlotValueInUnits(nullptr, s.get(), "T", x, "DEG C");
  // Calls are recorded whether or not they succeed: the first line is the read made before T was
  // written, of a slot that did not exist. The overloads are told apart by the kind at the end,
  // and a null object is written as null.
  const std::vector<std::string> expected = {
      "GetValue(3005:FEED, \"T\", number)",
      "SetValue(3005:FEED, \"T\", 1.5, \"DEG F\")",
      "GetValue(3005:FEED, \"NAME\", text)",
      "GetValueWithInheritance(3005:FEED, \"T\", slot)",
      "GetSlotValueInUnits(3005:FEED, \"T\", \"DEG C\")",
      "GetSlotValueInUnits(null, 3005:FEED, \"T\", \"DEG C\")",
  };
  EXPECT_EQ(qnhost::trace(), expected);
  qnhost::clear_trace();
  EXPECT_TRUE(qnhost::trace().empty());
  qnhost::reset();
  // The project has to be built again after the reset, or the stream helper would have no project
  // to open.
  qnhost::add_file(kPrj);
  qnhost::add_project(kPrj, "DEMO");
  stream("FEED");
  EXPECT_TRUE(qnhost::trace().empty()) << "reset left the trace on";
}

TEST_F(StoreTest, HostHeapCountsLiveBlocks) {
  const std::int64_t start = qnhost::counters().heap_blocks_live;
  // A list and a project handle are created outside any store operation, and each counts as one
  // block, so the level rises by two and returns once both are deleted.
  auto* list = new CStrList;
  auto p = project();
  EXPECT_EQ(qnhost::counters().heap_blocks_live, start + 2);
  delete list;
  p.reset();
  EXPECT_EQ(qnhost::counters().heap_blocks_live, start);
  auto* kept = new CqnString("x");
  // Unlike the other counters, the live level describes blocks that still exist. If it were set to
  // zero here, deleting the kept text would take it below its true value.
  qnhost::reset_counters();
  EXPECT_EQ(qnhost::counters().heap_blocks_live, start + 1) << "the live level was zeroed";
  delete kept;
  EXPECT_EQ(qnhost::counters().heap_blocks_live, start);
}

TEST_F(StoreTest, InjectedFaultsThrowOnceWhenDue) {
  qnhost::set_slot(qnhost::add_object(kPrj, 3005, "FEED"), "T", SlotValue::Number(1, "DEG F"));
  auto s = stream("FEED");
  double x = 0;

  // The argument is the number of the read that throws: with 2 the first read succeeds and the
  // second throws. After that the fault is spent, so the third succeeds again.
  qnhost::fail_read_after(2);
  EXPECT_EQ(s->GetValue("T", x, nullptr), 1);
  EXPECT_THROW(s->GetValue("T", x, nullptr), std::runtime_error);
  EXPECT_EQ(s->GetValue("T", x, nullptr), 1) << "the fault fired twice";

  // Arming with 0 cancels what was armed before, so the next read goes through.
  qnhost::fail_read_after(1);
  qnhost::fail_read_after(0);
  EXPECT_EQ(s->GetValue("T", x, nullptr), 1) << "0 did not disarm";

  // Reads by pointer pair share the same countdown as reads by handle.
  qnhost::fail_read_after(1);
  void *a, *b;
  qnhost::object_handles(*s, &a, &b);
  EXPECT_THROW(ob_get_and_adjust(a, b, "T", &x, "DEG F"), std::runtime_error);

  // The project is opened before the fault is armed, because its handle is an allocation too and
  // would otherwise use up the first step.
  auto p = project();
  const std::int64_t live = qnhost::counters().heap_blocks_live;
  qnhost::fail_allocation_after(2);
  std::unique_ptr<CqnStream> first(new CqnStream("FEED", 3005, p.get(), 0));
  EXPECT_THROW(new CqnStream("FEED", 3005, p.get(), 0), std::bad_alloc);
  // Only the first stream is left: the failed one never came into being, so its allocation must
  // not be counted as live.
  EXPECT_EQ(qnhost::counters().heap_blocks_live, live + 1);
  std::unique_ptr<CqnStream> later(new CqnStream("FEED", 3005, p.get(), 0));
  EXPECT_TRUE(later->IsValid());

  // Both kinds of fault are armed for the very next operation and left unused, so the reset has to
  // disarm them. The project handle below needs an allocation and would throw if it had not.
  qnhost::fail_read_after(1);
  qnhost::fail_allocation_after(1);
  qnhost::reset();
  qnhost::add_file(kPrj);
  qnhost::add_project(kPrj, "DEMO");
  EXPECT_NO_THROW(project()) << "reset left a fault armed";
}

TEST_F(StoreTest, BuildingInterfaceRefusesWhatTheStoreCannotHold) {
  // An unknown class, an unknown file and an empty name are each refused with the same exception.
  // This is unlike the handles, which turn invalid without throwing.
  EXPECT_THROW(qnhost::add_object(kPrj, 999, "X"), std::invalid_argument);
  EXPECT_THROW(qnhost::add_object("missing.prj", 3005, "X"), std::invalid_argument);
  EXPECT_THROW(qnhost::add_object(kPrj, 3005, ""), std::invalid_argument);
  EXPECT_THROW(qnhost::set_slot({kPrj, 3005, "NONE"}, "T", SlotValue::Text("x")),
               std::invalid_argument);
  EXPECT_THROW(qnhost::add_project("missing.prj", "P"), std::invalid_argument);
  EXPECT_THROW(qnhost::add_sim_case(kPrj, "proc", "missing.sim", 1), std::invalid_argument);
  EXPECT_THROW(qnhost::set_property_file("missing.db", 1), std::invalid_argument);
  // Adding what exists finds it.
  const ObjectRef a = qnhost::add_object(kPrj, 3005, "FEED");
  // The slot marks the record, so finding it after the second add shows that the existing record
  // was kept and not replaced by an empty one.
  qnhost::set_slot(a, "T", SlotValue::Number(1));
  qnhost::add_object(kPrj, 3005, "FEED");
  EXPECT_TRUE(qnhost::get_slot(a, "T").has_value());
  // Exactly one record remains in the file, so none of the refused calls above left anything
  // behind.
  EXPECT_EQ(qnhost::objects(kPrj).size(), 1u);
}

}  // namespace

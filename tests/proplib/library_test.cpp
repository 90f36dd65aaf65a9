// The property library in a store: its start, where it finds its data
// file, estimates by stream composition (and which object's composition a
// simulator-case object stands for), component lookups, and the call
// record and override that tests of the module use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/qnobject.h"
#include "host/qnprop.h"
#include "hostlib/qnstore.h"
#include "proplib_support.h"
#include "support/fixture.h"

namespace {

using namespace proplib_test;
using qnhost::SlotValue;
using stprop_test::kProjectFile;
using stprop_test::kProjectName;
using stprop_test::kSimCaseFile;
using stprop_test::kUserInstance;

using ByStream = double (*)(CqnValueObject*, double, double, const char*);
using ByPhase = double (*)(const char*, double, double, const char*);

// The component is used as the slot name on the composition object. Values are raw slot contents
// that need not sum to one or be positive, as several tests rely on.
struct Fraction {
  const char* component;
  double value;
};

// Gives each test a store with the demo project and a started library, and offers helpers for the
// two-step link the library follows: a stream names a composition object in a slot, and that
// object holds a basis and one slot for each component.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stprop_test::build_demo_project(QN_SIM_TAMREL);
    Prop32_Initialize();
    // Done last so that the start above is not counted. Tests that expect exactly one initialize
    // or four library calls depend on counting from zero here.
    qnhost::reset_counters();
  }
  // The store is global, so whatever a test leaves in it, an override or its records included,
  // would otherwise reach the next one.
  void TearDown() override { qnhost::reset(); }

  // A composition object in file.
  static void composition(const std::string& name, const char* basis,
                          const std::vector<Fraction>& fractions,
                          const std::string& file = kProjectFile) {
    // The file matters as much as the name: a stream finds its composition object in its own file,
    // so tests place an object elsewhere to make the link fail.
    const auto ref = qnhost::add_object(file, QN_CLASS_GENERIC, name);
    // A null basis leaves the slot absent, which is a different case from a basis the library does
    // not recognise. Both occur among the unusable compositions.
    if (basis) qnhost::set_slot(ref, "fraction basis", SlotValue::Text(basis));
    for (const Fraction& f : fractions)
      qnhost::set_slot(ref, f.component, SlotValue::Number(f.value));
  }
  // A record naming its composition object.
  static qnhost::ObjectRef holder(const std::string& file, unsigned long class_id,
                                  const std::string& name, const char* composition_name) {
    // The reference is returned so that a test can later redirect the slot, give the record
    // parents or remove it. With a null composition name the slot stays unset, which lets
    // inheritance supply it.
    const auto ref = qnhost::add_object(file, class_id, name);
    if (composition_name)
      qnhost::set_slot(ref, "composition object", SlotValue::Text(composition_name));
    return ref;
  }

  // Opens a handle by name and class without adding a record. A test can therefore hold a stream
  // that is not in the store, as "NO SUCH STREAM" does.
  std::unique_ptr<CqnStream> stream(const char* name, unsigned long class_id = 3005) {
    CqnProject project(kUserInstance, kProjectFile, kProjectName, 0, nullptr, nullptr, 0);
    return std::unique_ptr<CqnStream>(new CqnStream(name, class_id, &project, 0));
  }
  // The simulator case is opened at first use and kept in the fixture, because the objects are
  // given a pointer to it and it has to outlive them.
  std::unique_ptr<CqnSimCaseObject> sim_object(const char* name, unsigned long class_id) {
    if (!sim_case_)
      sim_case_.reset(new CqnSimCase(kUserInstance, "proc", kProjectFile, kProjectName, 0, 1));
    return std::unique_ptr<CqnSimCaseObject>(
        new CqnSimCaseObject(name, class_id, sim_case_.get(), 0));
  }

  // The estimate of a stream whose composition object holds fractions.
  double by_composition(ByStream fn, const char* basis, const std::vector<Fraction>& fractions,
                        double t_k, const char* phase) {
    // The counter gives each call a stream and composition of its own, such as S1 and "S1 -
    // Composition Temp Object". Nothing kept from an earlier estimate can then stand in for this
    // one, so other tests use the result as the fresh reference value.
    const std::string name = "S" + std::to_string(++streams_);
    composition(name + " - Composition Temp Object", basis, fractions);
    holder(kProjectFile, 3005, name, (name + " - Composition Temp Object").c_str());
    // The temporary handle lives until the end of the full expression, so it is still open while
    // fn runs. Pressure is fixed at 1 atm; comparisons with a by-phase estimate have to use the
    // same.
    return fn(stream(name.c_str()).get(), t_k, 1.0, phase);
  }

 private:
  std::unique_ptr<CqnSimCase> sim_case_;
  int streams_ = 0;
};

// ---------------------------------------------------------------------------
// Start, stop and the data file

TEST_F(StoreTest, InitializeLoadsTheDataFileOnlyWhenTheStoreHasNone) {
  // The start in SetUp has already loaded the file, so the one below is a second start on a store
  // that has it. The edited slot then shows whether the objects were written again.
  EXPECT_TRUE(qnhost::has_file("qnprop.pxp"));
  const auto map = qnhost::ObjectRef{"qnprop.pxp", QN_CLASS_GENERIC, "_comp_map_vokel_"};
  qnhost::set_slot(map, "H2O", SlotValue::Text("Steam"));  // the store's own edit
  Prop32_Initialize();
  Prop32_Terminate();
  EXPECT_EQ(qnhost::get_slot(map, "H2O")->text, "Steam");
  // One, not two: SetUp cleared the counters after its own start.
  EXPECT_EQ(qnhost::counters().prop_initialize, 1u);
  EXPECT_EQ(qnhost::counters().prop_terminate, 1u);
}

// Two things are told apart here: the objects of the property file, which are saved with the
// store, and the tables the library computes from, which are not.
TEST_F(StoreTest, AStoreThatHasTheFileKeepsItsObjectsAndTheLibraryReadsItsTables) {
  const auto map = qnhost::ObjectRef{"qnprop.pxp", QN_CLASS_GENERIC, "_comp_map_vokel_"};
  qnhost::set_slot(map, "H2O", SlotValue::Text("Steam"));
  // A saved store brought back: its property file is there, the library's
  // tables are not.
  const std::string saved = qnhost::save_json();
  qnhost::reset();
  // load_json returns a message on failure, so an empty result means success.
  ASSERT_FALSE(qnhost::load_json(saved, "saved.json").has_value());
  // A negative number is the library's way of saying that it has no estimate. It is expected here
  // because the objects came back from the saved text without the tables.
  EXPECT_LT(lib_cp_for_phase("Water", 300, 1, "liquid"), 0.0);
  Prop32_Initialize();
  // The start has to do one half of its work and leave the other: the edited object stays while
  // the tables are read, which the next line shows.
  EXPECT_EQ(qnhost::get_slot(map, "H2O")->text, "Steam");
  EXPECT_GT(lib_cp_for_phase("Water", 300, 1, "liquid"), 0.0);
}

// The copy differs from the source data in file name and instance, so the reply below tells which
// of the two was read.
TEST_F(DataDirTest, TheEnvironmentNamesTheDirectoryFirst) {
  nlohmann::json doc = nlohmann::json::parse(data_file_text());
  doc["file"] = "elsewhere.pxp";
  doc["instance"] = 9;
  std::ofstream(dir_ / "qnprop.json") << doc.dump();
  ::setenv("STPROP_DATA_DIR", dir_.c_str(), 1);
  // The data file is loaded only into a store that has none, so the store is emptied before the
  // start that should read the new directory.
  qnhost::reset();
  Prop32_Initialize();
  unsigned long instance = 0;
  char name[QN_NAME_LEN] = {};
  ASSERT_EQ(lib_prop_init_get_pxprop_file_name_api(&instance, name, sizeof name), 1);
  EXPECT_EQ(instance, 9u);
  EXPECT_STREQ(name, "elsewhere.pxp");
}

// The variable names a directory that exists but holds no data file. That must not end the search:
// the instance 7 and the name qnprop.pxp are those of the source data.
TEST_F(DataDirTest, ADirectoryWithoutTheFileFallsBackToTheSourceData) {
  ::setenv("STPROP_DATA_DIR", dir_.c_str(), 1);
  qnhost::reset();
  Prop32_Initialize();
  unsigned long instance = 0;
  char name[QN_NAME_LEN] = {};
  ASSERT_EQ(lib_prop_init_get_pxprop_file_name_api(&instance, name, sizeof name), 1);
  EXPECT_EQ(instance, 7u);
  EXPECT_STREQ(name, "qnprop.pxp");
}

// ---------------------------------------------------------------------------
// By stream composition

const ByStream kByStream[] = {lib_cp_for_stream, lib_vis_for_stream, lib_cond_for_stream,
                              lib_st_for_stream};
// Runs parallel to kByStream: an index means the same property in both. Surface tension stands
// last so that loops over gases can stop at 3, a gas having none. Reordering one array or moving
// that entry breaks those loops.
const ByPhase kByPhase[] = {lib_cp_for_phase, lib_vis_for_phase, lib_cond_for_phase,
                            lib_st_for_phase};

// With one component the mixing rules have to reduce to the pure value, and the basis cannot
// matter, since a fraction of 1 is the same by mass and by mole.
TEST_F(StoreTest, OneComponentIsThatComponent) {
  for (int q = 0; q < 4; ++q) {
    const double pure = kByPhase[q]("Water", 320, 1, "liquid");
    ASSERT_GT(pure, 0.0);
    EXPECT_DOUBLE_EQ(by_composition(kByStream[q], "mass", {{"Water", 1.0}}, 320, "liquid"), pure);
    EXPECT_DOUBLE_EQ(by_composition(kByStream[q], "mole", {{"Water", 1.0}}, 320, "liquid"), pure);
  }
}

TEST_F(StoreTest, MassAndMoleBasisGiveTheSameMixture) {
  // These weights have to match those in the data. With a bound of 1e-12 even a small difference
  // in one of them would shift the mole fractions enough to fail.
  const double mw_water = 18.015, mw_methanol = 32.042;
  const std::vector<Fraction> mass{{"Water", 0.6}, {"Methanol", 0.4}};
  // Moles per unit mass: 0.6 / 18.015 = 0.03331 and 0.4 / 32.042 = 0.01248, so the mole fraction
  // of water is 0.03331 / 0.04579 = 0.7274.
  const double n_w = 0.6 / mw_water, n_m = 0.4 / mw_methanol;
  const std::vector<Fraction> mole{{"Water", n_w / (n_w + n_m)}, {"Methanol", n_m / (n_w + n_m)}};
  // The same mixture in other amounts: 3 / 5 = 0.6 and 2 / 5 = 0.4. The library has to divide by
  // the sum and not require it to be one.
  const std::vector<Fraction> unnormalised{{"Water", 3.0}, {"Methanol", 2.0}};
  for (int q = 0; q < 4; ++q) {
    const double by_mass = by_composition(kByStream[q], "mass", mass, 310, "liquid");
    ASSERT_GT(by_mass, 0.0) << q;
    EXPECT_NEAR(by_composition(kByStream[q], "mole", mole, 310, "liquid"), by_mass,
                1e-12 * by_mass);
    EXPECT_NEAR(by_composition(kByStream[q], "mass", unnormalised, 310, "liquid"), by_mass,
                1e-12 * by_mass);
  }
  // Stops before surface tension, which has no estimate for a gas.
  for (int q = 0; q < 3; ++q) {
    const double by_mass = by_composition(kByStream[q], "mass", mass, 400, "gas");
    ASSERT_GT(by_mass, 0.0) << q;
    EXPECT_NEAR(by_composition(kByStream[q], "mole", mole, 400, "gas"), by_mass, 1e-12 * by_mass);
  }
}

// The mixing rules that are plain sums, against the pure components (a
// liquid with less than half water by mass, so the linear surface tension
// mean applies).
TEST_F(StoreTest, HeatCapacityByMassAndLiquidViscosityByMoleFractions) {
  // Here 0.02220 / (0.02220 + 0.01873) gives a water mole fraction of 0.5425 from a mass fraction
  // of 0.4. The two lie far enough apart that a rule using the wrong kind of fraction would miss
  // the 1e-12 bound.
  const double w_water = 0.4, x_water = (0.4 / 18.015) / (0.4 / 18.015 + 0.6 / 32.042);
  const std::vector<Fraction> mass{{"Water", 0.4}, {"Methanol", 0.6}};
  const double cp = w_water * lib_cp_for_phase("Water", 310, 1, "liquid") +
                    (1 - w_water) * lib_cp_for_phase("Methanol", 310, 1, "liquid");
  EXPECT_NEAR(by_composition(lib_cp_for_stream, "mass", mass, 310, "liquid"), cp, 1e-12 * cp);
  // The logarithms of the viscosities are averaged by mole fraction, and the mean is taken back
  // through exp.
  const double mu =
      std::exp(x_water * std::log(lib_vis_for_phase("Water", 310, 1, "liquid")) +
               (1 - x_water) * std::log(lib_vis_for_phase("Methanol", 310, 1, "liquid")));
  EXPECT_NEAR(by_composition(lib_vis_for_stream, "mass", mass, 310, "liquid"), mu, 1e-12 * mu);
  // The limit on water is by mass: this liquid is more than half water by mole and still gets the
  // linear mean.
  const double st = x_water * lib_st_for_phase("Water", 310, 1, "liquid") +
                    (1 - x_water) * lib_st_for_phase("Methanol", 310, 1, "liquid");
  EXPECT_NEAR(by_composition(lib_st_for_stream, "mass", mass, 310, "liquid"), st, 1e-12 * st);
}

TEST_F(StoreTest, PseudoComponentsEnterThroughTheirDefinitions) {
  // The mole fractions by which the data defines "Hydrocarbon Gas"; they sum to 1. Changing that
  // definition in the data means changing this list too.
  const std::vector<Fraction> constituents{
      {"Methane", 0.900},   {"Ethane", 0.050},   {"Propane", 0.020},        {"n-Butane", 0.005},
      {"Isobutane", 0.005}, {"Nitrogen", 0.010}, {"Carbon dioxide", 0.010},
  };
  for (int q = 0; q < 3; ++q) {
    // The same gas is asked for in three ways: by its name, as the single component of a stream,
    // and as its constituents spelled out. A difference would mean that the expansion or the
    // mixing depends on the route.
    const double pseudo = kByPhase[q]("Hydrocarbon Gas", 300, 1, "gas");
    ASSERT_GT(pseudo, 0.0);
    EXPECT_NEAR(by_composition(kByStream[q], "mole", {{"Hydrocarbon Gas", 1.0}}, 300, "gas"),
                pseudo, 1e-12 * pseudo);
    EXPECT_NEAR(by_composition(kByStream[q], "mole", constituents, 300, "gas"), pseudo,
                1e-12 * pseudo);
    // "Steam" is accepted as a component name in a composition and has to lead to the same tables
    // as "Water".
    const double steam = kByPhase[q]("Water", 450, 1, "gas");
    EXPECT_DOUBLE_EQ(by_composition(kByStream[q], "mass", {{"Steam", 1.0}}, 450, "gas"), steam);
  }
}

// The text in what does three jobs: it appears in the failure message, gives the test its name,
// and selects the property in the test body.
struct Unusable {
  const char* what;
  const char* basis;
  std::vector<Fraction> fractions;
  double t_k;
  const char* phase;
};

// Each row spoils one thing. The negative fraction still sums to one (1.2 - 0.2), so a check of
// the sum would not catch it. Methane at 0.1 is too large a share to leave out, whereas the
// provenance test accepts 0.001 without an estimate.
const Unusable kUnusable[] = {
    {"a fraction on an unknown component",
     "mass",
     {{"Water", 0.9}, {"Unobtainium", 0.1}},
     300,
     "liquid"},
    {"no fraction basis", nullptr, {{"Water", 1.0}}, 300, "liquid"},
    {"another fraction basis", "volume", {{"Water", 1.0}}, 300, "liquid"},
    {"a basis spelt otherwise", "Mass", {{"Water", 1.0}}, 300, "liquid"},
    {"a negative fraction", "mass", {{"Water", 1.2}, {"Methanol", -0.2}}, 300, "liquid"},
    {"fractions summing to zero", "mass", {{"Water", 0.0}}, 300, "liquid"},
    {"no fractions at all", "mass", {}, 300, "liquid"},
    {"a component outside its range", "mass", {{"Water", 0.9}, {"Methane", 0.1}}, 300, "liquid"},
    {"a temperature outside every range", "mass", {{"Water", 1.0}}, 200, "liquid"},
    {"surface tension of a gas", "mass", {{"Water", 1.0}}, 400, "gas"},
};

// Joins the store fixture with the parameter, so each row gets a newly built store.
class UnusableTest : public StoreTest, public ::testing::WithParamInterface<Unusable> {};

TEST_P(UnusableTest, HasNoEstimate) {
  const Unusable& c = GetParam();
  // The gas row would have a heat capacity, so it has to ask for surface tension. Rewording its
  // text in the table without changing it here would turn the row into a heat capacity that is
  // answered.
  ByStream fn =
      std::string(c.what) == "surface tension of a gas" ? lib_st_for_stream : lib_cp_for_stream;
  EXPECT_LT(by_composition(fn, c.basis, c.fractions, c.t_k, c.phase), 0.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableTest, ::testing::ValuesIn(kUnusable), NameByWhat());

// What a by-stream call records: the database, the rule, the share covered
// ("estimated by composition, 99.9 % covered"), or why there is none.
TEST_F(StoreTest, AStreamEstimateRecordsItsProvenance) {
  // In the first row methane has no liquid viscosity at 300 K; its share of 0.001 is left out and
  // the covered share is 0.999. In the second the missing share is 0.1 and the whole estimate is
  // refused, which leaves source and method empty.
  const struct {
    ByStream fn;
    std::vector<Fraction> fractions;
    const char* source;
    const char* method;
    double covered;  // 0: no answer
  } cases[] = {
      {lib_vis_for_stream,
       {{"n-Hexane", 0.999}, {"Methane", 0.001}},
       "curated",
       "Grunberg-Nissan, no interaction",
       0.999},
      {lib_vis_for_stream, {{"n-Hexane", 0.9}, {"Methane", 0.1}}, "", "", 0.0},
      {lib_st_for_stream,
       {{"N-nonane", 0.5}, {"n-Decane", 0.5}},
       "ChemSep and curated",
       "mole-fraction mean",
       1.0},
      // Water alone is answered by the water formulations.
      {lib_cp_for_stream, {{"Water", 1.0}}, "IAPWS", "IAPWS-IF97", 1.0},
      {lib_cp_for_stream,
       {{"Water", 0.5}, {"Methanol", 0.5}},
       "curated",
       "mass-fraction mean, water by IAPWS-IF97",
       1.0},
  };
  for (const auto& c : cases) {
    const double v = by_composition(c.fn, "mole", c.fractions, 300, "liquid");
    // Taken after the estimate, since the record it refers to is the one that call has just added.
    // The next iteration fetches it again because the list grows.
    const qnhost::PropertyCall& call = qnhost::property_calls().back();
    // The record holds the number the caller received, negative answers included, so the
    // comparison is exact.
    EXPECT_EQ(call.answer, v);
    EXPECT_EQ(call.source, c.source) << c.fractions[0].component;
    EXPECT_EQ(call.method, c.method) << c.fractions[0].component;
    EXPECT_NEAR(call.covered, c.covered, 1e-12) << c.fractions[0].component;
    // A reason is given exactly when there is no answer: empty with a covered share above zero,
    // filled with a share of zero.
    EXPECT_EQ(call.reason.empty(), c.covered > 0.0) << call.reason;
  }
}

// An unknown name is an obstacle only when it carries a share. The same name with a fraction of
// 0.1 has no estimate.
TEST_F(StoreTest, AZeroFractionOnAnUnknownComponentPlaysNoPart) {
  const double water = by_composition(lib_cp_for_stream, "mass", {{"Water", 1.0}}, 300, "liquid");
  EXPECT_DOUBLE_EQ(by_composition(lib_cp_for_stream, "mass", {{"Water", 1.0}, {"Unobtainium", 0.0}},
                                  300, "liquid"),
                   water);
}

TEST_F(StoreTest, WithoutACompositionObjectThereIsNoEstimate) {
  holder(kProjectFile, 3005, "BARE", nullptr);
  holder(kProjectFile, 3005, "DANGLING", "gone - Composition Temp Object");
  // This object exists and is usable, but in the simulator-case file, while the stream that names
  // it is in the project file. The name alone must not be enough to find it.
  composition("elsewhere", "mass", {{"Water", 1.0}}, kSimCaseFile);
  holder(kProjectFile, 3005, "OTHER FILE", "elsewhere");
  // Four breaks in the same chain: no slot, a slot naming an absent object, an object in another
  // file, and no stream record at all.
  for (const char* name : {"BARE", "DANGLING", "OTHER FILE", "NO SUCH STREAM"})
    EXPECT_LT(lib_cp_for_stream(stream(name).get(), 300, 1, "liquid"), 0.0) << name;
  // A null object is answered as having no estimate and must not be dereferenced.
  EXPECT_LT(lib_cp_for_stream(nullptr, 300, 1, "liquid"), 0.0);
}

TEST_F(StoreTest, TheCompositionObjectSlotIsInherited) {
  composition("shared", "mass", {{"Water", 1.0}});
  const auto base = qnhost::add_object(kProjectFile, QN_CLASS_GENERIC, "BASE");
  qnhost::set_slot(base, "composition object", SlotValue::Text("shared"));
  // CHILD has no slot of its own, so the name can only come from BASE. The composition object is
  // then looked up as if CHILD had named it.
  const auto s = holder(kProjectFile, 3005, "CHILD", nullptr);
  qnhost::set_parents(s, {"BASE"});
  EXPECT_DOUBLE_EQ(lib_cp_for_stream(stream("CHILD").get(), 300, 1, "liquid"),
                   lib_cp_for_phase("Water", 300, 1, "liquid"));
}

// The estimates of one stream reuse the resolution of its composition
// while the composition is the same: every change between two estimates of
// the same stream must give the answer a stream holding the changed
// composition from the start gets.
TEST_F(StoreTest, AnEstimateFollowsItsCompositionWhenASlotChangesInBetween) {
  const std::vector<Fraction> before{{"Water", 0.6}, {"Methanol", 0.4}};
  // Only a reference: the object does not exist until the synonym part below adds it, and it is
  // removed through this same reference.
  const auto synonyms = qnhost::ObjectRef{kProjectFile, QN_CLASS_GENERIC, "_component_synonyms_"};
  // Each row pairs a change with the composition that should result from it. Fractions need not
  // sum to one afterwards: 0.6 and 0.3 count as 0.667 and 0.333, so changing one slot shifts both
  // shares.
  const struct {
    const char* what;
    const char* basis;  // the composition after the change
    std::vector<Fraction> fractions;
    std::function<void(const qnhost::ObjectRef& composition, const qnhost::ObjectRef& stream)>
        change;
  } cases[] = {
      {"a fraction",
       "mass",
       {{"Water", 0.6}, {"Methanol", 0.3}},
       [](const auto& c, const auto&) { qnhost::set_slot(c, "Methanol", SlotValue::Number(0.3)); }},
      {"the basis", "mole", before,
       [](const auto& c, const auto&) {
         qnhost::set_slot(c, "fraction basis", SlotValue::Text("mole"));
       }},
      {"a component added",
       "mass",
       {{"Water", 0.6}, {"Methanol", 0.4}, {"Ethanol", 0.2}},
       [](const auto& c, const auto&) { qnhost::set_slot(c, "Ethanol", SlotValue::Number(0.2)); }},
      {"a component replaced",
       "mass",
       {{"Water", 0.6}, {"Ethanol", 0.4}},
       [](const auto& c, const auto&) {
         // The slot is erased, not set to zero, so the set of components changes as well as their
         // values.
         qnhost::erase_slot(c, "Methanol");
         qnhost::set_slot(c, "Ethanol", SlotValue::Number(0.4));
       }},
      {"another composition object",
       "mass",
       {{"Water", 0.5}, {"Ethanol", 0.5}},
       [this](const auto&, const auto& s) {
         // The first composition object stays as it was and only the stream's slot changes.
         // Noticing changes in the composition alone would miss this case.
         composition("other", "mass", {{"Water", 0.5}, {"Ethanol", 0.5}});
         qnhost::set_slot(s, "composition object", SlotValue::Text("other"));
       }},
  };
  for (const ByStream fn : kByStream) {
    const double old_value = by_composition(fn, "mass", before, 310, "liquid");
    for (const auto& c : cases) {
      // The reference value comes from a stream that has held the changed composition from the
      // start, under a name not used before.
      const double expected = by_composition(fn, c.basis, c.fractions, 310, "liquid");
      ASSERT_GT(expected, 0.0) << c.what;
      // Without a real difference between the two values, a stale answer would pass unnoticed.
      ASSERT_NE(expected, old_value) << c.what;
      composition("changing", "mass", before);
      const auto s = holder(kProjectFile, 3005, "CHANGING", "changing");
      // This estimate is what gives the library something to keep. Without it the one after the
      // change would be a first estimate and prove nothing.
      EXPECT_EQ(fn(stream("CHANGING").get(), 310, 1.0, "liquid"), old_value) << c.what;
      c.change(qnhost::ObjectRef{kProjectFile, QN_CLASS_GENERIC, "changing"}, s);
      // Compared exactly: a refreshed resolution has to go through the same arithmetic as a fresh
      // one, not merely come close.
      EXPECT_EQ(fn(stream("CHANGING").get(), 310, 1.0, "liquid"), expected) << c.what;
      // The next row uses the same names again and has to begin from the original composition and
      // slot. The object "other" is made by one row, but it is removed after each.
      qnhost::remove_object(s);
      qnhost::remove_object({kProjectFile, QN_CLASS_GENERIC, "changing"});
      qnhost::remove_object({kProjectFile, QN_CLASS_GENERIC, "other"});
    }
  }
  // A composition object without a basis is not usable until it has one.
  for (const ByStream fn : kByStream) {
    composition("late", nullptr, before);
    const auto s = holder(kProjectFile, 3005, "LATE", "late");
    EXPECT_LT(fn(stream("LATE").get(), 310, 1.0, "liquid"), 0.0);
    // Asked twice on purpose: if the first failure was kept, the second call returns it, and the
    // estimate after the basis is set must still not be held to it.
    EXPECT_LT(fn(stream("LATE").get(), 310, 1.0, "liquid"), 0.0);
    qnhost::set_slot({kProjectFile, QN_CLASS_GENERIC, "late"}, "fraction basis",
                     SlotValue::Text("mass"));
    EXPECT_EQ(fn(stream("LATE").get(), 310, 1.0, "liquid"),
              by_composition(fn, "mass", before, 310, "liquid"));
    qnhost::remove_object(s);
    qnhost::remove_object({kProjectFile, QN_CLASS_GENERIC, "late"});
  }
  // A report's own synonym added in between makes a name known.
  composition("named", "mole", {{"Water", 0.5}, {"MeOH-x", 0.5}});
  holder(kProjectFile, 3005, "NAMED", "named");
  // MeOH-x is not yet known under any name, and its share of one half is far too large to leave
  // out.
  const double unknown = lib_cp_for_stream(stream("NAMED").get(), 310, 1.0, "liquid");
  EXPECT_LT(unknown, 0.0);
  // The composition and the stream stay untouched; what changes is how a name in them is
  // understood. A kept resolution therefore depends on the synonyms too.
  qnhost::set_slot(qnhost::add_object(kProjectFile, QN_CLASS_GENERIC, "_component_synonyms_"),
                   "MeOH-x", SlotValue::Text("Methanol"));
  EXPECT_EQ(lib_cp_for_stream(stream("NAMED").get(), 310, 1.0, "liquid"),
            by_composition(lib_cp_for_stream, "mole", {{"Water", 0.5}, {"Methanol", 0.5}}, 310,
                           "liquid"));
  qnhost::remove_object(synonyms);
  // Removing the synonyms has to take the name away again, so the kept answer must not outlive the
  // object it rested on.
  EXPECT_LT(lib_cp_for_stream(stream("NAMED").get(), 310, 1.0, "liquid"), 0.0);
  // Synonyms in a file that becomes a project's file only after an
  // estimate found none: no record is added in between, the project is.
  qnhost::add_file("other.prj", kUserInstance);
  qnhost::set_slot(qnhost::add_object("other.prj", QN_CLASS_GENERIC, "_component_synonyms_"),
                   "MeOH-x", SlotValue::Text("Methanol"));
  // The synonym is in the store, but its file does not yet belong to a project, so it is not
  // consulted.
  EXPECT_LT(lib_cp_for_stream(stream("NAMED").get(), 310, 1.0, "liquid"), 0.0);
  qnhost::add_project("other.prj", "OTHER");
  // Adding the project alone makes the synonym count.
  EXPECT_GT(lib_cp_for_stream(stream("NAMED").get(), 310, 1.0, "liquid"), 0.0);
}

// The data replaced between two estimates: the second answers from the new
// data (a resolution kept from the old data would point into freed memory).
TEST_F(StoreTest, AnEstimateAfterTheDataIsReplacedUsesTheNewData) {
  // Two estimates are watched: a liquid mixture through a stream and a pure gas by phase. Each
  // reaches the data by its own path, and either might hold on to the old tables.
  composition("c", "mass", {{"Water", 0.6}, {"Methanol", 0.4}});
  holder(kProjectFile, 3005, "FEED", "c");
  const double old_stream = lib_cp_for_stream(stream("FEED").get(), 310, 1.0, "liquid");
  const double old_phase = lib_cp_for_phase("Methanol", 310, 1.0, "gas");
  nlohmann::json doc = nlohmann::json::parse(data_file_text());
  for (auto& c : doc["components"])
    if (c["name"] == "Methanol") {
      // The leading coefficient of each correlation is replaced, the liquid one for the stream
      // estimate and the ideal-gas one for the by-phase estimate. Both answers must therefore
      // move.
      c["correlations"]["liquid_cp"]["c"][0] = 120000.0;
      c["correlations"]["ideal_gas_cp"]["c"][0] = 45000.0;
    }
  // Replaces the tables in a running library, with the stream and its composition unchanged. An
  // empty result means the data was accepted.
  ASSERT_FALSE(qnhost::load_property_data(doc.dump(), "qnprop.json").has_value());
  const double new_stream = lib_cp_for_stream(stream("FEED").get(), 310, 1.0, "liquid");
  const double new_phase = lib_cp_for_phase("Methanol", 310, 1.0, "gas");
  EXPECT_GT(new_stream, 0.0);
  EXPECT_NE(new_stream, old_stream);
  EXPECT_GT(new_phase, 0.0);
  EXPECT_NE(new_phase, old_phase);
  // A fresh start on the new data gives the same answers.
  qnhost::reset();
  // The reset also removed the project, so it is built again. The data goes in directly, without a
  // library start, which would read the unmodified file.
  stprop_test::build_demo_project(QN_SIM_TAMREL);
  ASSERT_FALSE(qnhost::load_property_data(doc.dump(), "qnprop.json").has_value());
  composition("c", "mass", {{"Water", 0.6}, {"Methanol", 0.4}});
  holder(kProjectFile, 3005, "FEED", "c");
  // Exact equality rules out a mixture of old and new tables in the earlier answer, which the
  // inequality above could not.
  EXPECT_EQ(lib_cp_for_stream(stream("FEED").get(), 310, 1.0, "liquid"), new_stream);
  EXPECT_EQ(lib_cp_for_phase("Methanol", 310, 1.0, "gas"), new_phase);
}

// A simulator-case object stands for the project stream its class pairs
// with; one that names a composition itself (the general path of the
// module for class 805) is answered from its own.
TEST_F(StoreTest, SimulatorCaseObjectsUseTheirPairedProjectStream) {
  // The first two objects are in the project file beside the streams and the third is in the
  // simulator-case file beside its object. Three different components let the answer show which
  // composition was used.
  composition("water comp", "mass", {{"Water", 1.0}});
  composition("methanol comp", "mass", {{"Methanol", 1.0}});
  composition("own comp", "mass", {{"Ethanol", 1.0}}, kSimCaseFile);
  const double water = lib_cp_for_phase("Water", 300, 1, "liquid");
  const double methanol = lib_cp_for_phase("Methanol", 300, 1, "liquid");
  const double ethanol = lib_cp_for_phase("Ethanol", 300, 1, "liquid");

  // The pairs are 705 with 3005, 905 with 3205 and 805 with 3305, matched by name. Row D has a
  // stream of the right name in the wrong class and gets no estimate. Row E shows the order: the
  // stream's methanol is used before the object's own ethanol.
  const struct {
    const char* name;
    unsigned long sim_class;
    unsigned long stream_class;  // 0: no project stream
    const char* stream_composition;
    const char* own_composition;  // on the simulator-case object
    double expected;              // negative: none
  } cases[] = {
      {"A", 705, 3005, "water comp", nullptr, water},
      {"B", 905, 3205, "water comp", nullptr, water},
      {"C", 805, 3305, "water comp", nullptr, water},
      {"D", 705, 3205, "water comp", nullptr, -1},              // not its pair
      {"E", 705, 3005, "methanol comp", "own comp", methanol},  // the stream first
      {"F", 805, 0, nullptr, "own comp", ethanol},              // no stream: its own
      {"G", 905, 3205, nullptr, "own comp", ethanol},           // stream names none: its own
      {"H", 705, 0, nullptr, nullptr, -1},
  };
  for (const auto& c : cases) {
    holder(kSimCaseFile, c.sim_class, c.name, c.own_composition);
    // A class of zero adds no project stream. In row G the stream exists but names no composition,
    // which also has to lead on to the object's own.
    if (c.stream_class) holder(kProjectFile, c.stream_class, c.name, c.stream_composition);
    const double v = lib_cp_for_stream(sim_object(c.name, c.sim_class).get(), 300, 1, "liquid");
    if (c.expected < 0)
      EXPECT_LT(v, 0.0) << c.name;
    else
      EXPECT_DOUBLE_EQ(v, c.expected) << c.name;
  }
}

// The library reads a simulator-case object's composition through the
// handles a host would open for it (a project, its stream, the composition
// object twice) and one inherited read: the host counts, traces and injects
// faults into them as it does for anyone's.
TEST_F(StoreTest, AStreamEstimateOpensAndReadsAsAHostWould) {
  composition("water comp", "mass", {{"Water", 1.0}});
  holder(kSimCaseFile, 705, "A", nullptr);
  holder(kProjectFile, 3005, "A", "water comp");
  // Opened before the counters are reset, so that the four handles counted below are those the
  // library opens itself.
  const auto object = sim_object("A", 705);
  qnhost::reset_counters();
  qnhost::clear_trace();
  qnhost::set_trace(true);
  EXPECT_GT(lib_cp_for_stream(object.get(), 300, 1, "liquid"), 0.0);
  qnhost::set_trace(false);
  // The order shows the path: from object to project, to the paired stream, to its slot, then to
  // the composition object. A host sees these lines in its own trace, so a shortcut that bypassed
  // the handles would change what it observes.
  EXPECT_EQ(qnhost::trace(), (std::vector<std::string>{
                                 "lib_cp_for_stream(705:A, 300, 1, \"liquid\")",
                                 "CqnProject(\"demo.prj\", \"DEMO\")",
                                 "CqnStream(\"A\", 3005)",
                                 "GetValueWithInheritance(3005:A, \"composition object\", text)",
                                 "CqnGenericObject(1, \"demo.prj\", \"water comp\", 0)",
                                 "CqnGenericObject(1, \"demo.prj\", \"water comp\", 0)",
                             }));
  const qnhost::Counters n = qnhost::counters();
  // The project, the stream and the composition object twice. The slot read counts both as a text
  // read and as an inherited one.
  EXPECT_EQ(n.handles_opened, 4u);
  EXPECT_EQ(n.read_text, 1u);
  EXPECT_EQ(n.read_inherited, 1u);

  // The two heap handles (the stream, the composition object read) and the
  // read each meet an injected fault; the call after one answers as before.
  const double answer = lib_cp_for_stream(object.get(), 300, 1, "liquid");
  // Taken after a successful call and compared after the three faults. A handle not released while
  // an exception passes through would leave this count higher.
  const auto live = qnhost::counters().heap_blocks_live;
  // The first allocation is the stream handle. With 2 the stream is opened and the composition
  // object fails, so the stream has to be released on the way out.
  qnhost::fail_allocation_after(1);
  EXPECT_THROW(lib_cp_for_stream(object.get(), 300, 1, "liquid"), std::bad_alloc);
  qnhost::fail_allocation_after(2);
  EXPECT_THROW(lib_cp_for_stream(object.get(), 300, 1, "liquid"), std::bad_alloc);
  qnhost::fail_read_after(1);
  // Faults pass through to the caller as exceptions and are not turned into the negative answer
  // that means no estimate.
  EXPECT_THROW(lib_cp_for_stream(object.get(), 300, 1, "liquid"), std::runtime_error);
  EXPECT_EQ(qnhost::counters().heap_blocks_live, live);
  // A call that failed halfway must leave nothing half built for the next one to use.
  EXPECT_EQ(lib_cp_for_stream(object.get(), 300, 1, "liquid"), answer);
}

// Each component's parts for the pressure corrections are kept apart: the
// estimates of several components asked for in turn, in any order, answer
// what each one's first estimate did.
TEST_F(StoreTest, EstimatesByComponentInTurnKeepEachOnesAnswer) {
  // The names mix a pure component, the alias Steam, a pseudo-component and others. At 20 atm the
  // gas estimates need the pressure corrections whose parts are kept for each component.
  const char* const names[] = {"Water", "Methane", "Steam", "Hydrocarbon Gas", "nC4", "Ethanol"};
  const ByPhase fns[] = {lib_cp_for_phase, lib_vis_for_phase, lib_cond_for_phase};
  std::vector<double> first;
  for (const char* name : names)
    for (const ByPhase fn : fns) first.push_back(fn(name, 400, 20, "gas"));
  // Not every pair of name and property needs an answer, but at least 12 of the 18 must have one.
  // Otherwise the comparison below could be between refusals alone.
  std::size_t known = 0;
  for (const double v : first) known += v > 0.0;
  EXPECT_GE(known, 12u);
  // Runs backwards so that each component follows a different one than before; parts shared by
  // mistake would then show. The index counts down inside the condition because an unsigned value
  // would wrap at zero. The first answers are stored in rows of three, so i and j map to i * 3 +
  // j.
  for (std::size_t i = std::size(names); i-- > 0;)
    for (std::size_t j = 0; j < std::size(fns); ++j)
      EXPECT_EQ(fns[j](names[i], 400, 20, "gas"), first[i * std::size(fns) + j]) << names[i];
}

// ---------------------------------------------------------------------------
// Components

TEST_F(StoreTest, CorrespondingGasAndLiquid) {
  const struct {
    const char* name;
    const char* gas;  // what the buffer holds afterwards
    const char* liquid;
  } cases[] = {
      {"Water", "Steam", "Water"},
      {"Steam", "Steam", "Water"},
      {"Methane", "Methane", "Methane"},
      {"Unobtainium", "Unobtainium", "Unobtainium"},
  };
  for (const auto& c : cases) {
    char buffer[QN_NAME_LEN];
    // The buffer holds the name itself before the call. A component without a counterpart may thus
    // be left as it is, and the expected text is still that name.
    std::snprintf(buffer, sizeof buffer, "%s", c.name);
    lib_comp_get_corsp_gas(c.name, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.gas) << c.name;
    std::snprintf(buffer, sizeof buffer, "%s", c.name);
    lib_comp_get_corsp_liq(c.name, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.liquid) << c.name;
  }
  // The size includes the terminating null, so three bytes take "St" of "Steam". The result is cut
  // but still terminated.
  char small[3] = "Wa";
  lib_comp_get_corsp_gas("Water", small, sizeof small);
  EXPECT_STREQ(small, "St");
  char untouched[8] = "keep";
  // Without a name there is nothing to look up, and the buffer has to keep what it held.
  lib_comp_get_corsp_liq(nullptr, untouched, sizeof untouched);
  EXPECT_STREQ(untouched, "keep");
  lib_comp_get_corsp_gas("Water", nullptr, 0);  // no buffer: nothing written, no crash
}

// ---------------------------------------------------------------------------
// Call record and override

TEST_F(StoreTest, EveryEstimateIsRecordedAndCounted) {
  composition("c", "mass", {{"Water", 1.0}});
  holder(kProjectFile, 3005, "FEED", "c");
  // Every call differs in temperature and pressure, so a record that is out of order or mixed up
  // with another cannot match its row.
  lib_cp_for_phase("Water", 300, 2, "liquid");
  // A call without an answer is recorded like any other.
  lib_st_for_phase("Unobtainium", 250, 3, "gas");
  lib_vis_for_stream(stream("FEED").get(), 310, 4, "liquid");
  // With no object there is no name to record, so the component is empty and the call still
  // counts.
  lib_cond_for_stream(nullptr, 320, 5, "gas");

  const auto& calls = qnhost::property_calls();
  // The loop below indexes the expected rows by the number of calls, so a longer list has to stop
  // the test here.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(qnhost::counters().lib_calls, 4u);
  const struct {
    const char* function;
    const char* component;
    double t_k, p_atm;
    const char* phase;
  } expected[] = {
      {"lib_cp_for_phase", "Water", 300, 2, "liquid"},
      {"lib_st_for_phase", "Unobtainium", 250, 3, "gas"},
      {"lib_vis_for_stream", "FEED", 310, 4, "liquid"},
      {"lib_cond_for_stream", "", 320, 5, "gas"},
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // For a by-stream call the component field holds the stream's name, FEED, and not what the
    // stream is made of.
    EXPECT_EQ(calls[i].function, expected[i].function) << i;
    EXPECT_EQ(calls[i].component, expected[i].component) << i;
    EXPECT_EQ(calls[i].t_k, expected[i].t_k) << i;
    EXPECT_EQ(calls[i].p_atm, expected[i].p_atm) << i;
    EXPECT_EQ(calls[i].phase, expected[i].phase) << i;
  }
}

TEST_F(StoreTest, AnOverrideAnswersInsteadOfTheLibraryWhenItHasAValue) {
  // Measured before the override is set, to have the library's own answer to compare with.
  const double own = lib_vis_for_phase("Water", 300, 1, "liquid");
  std::vector<std::string> seen;
  // An empty result hands the call back to the library; a value is taken as the answer. The
  // function captures seen by reference, so seen has to last until the override is cleared by the
  // reset below.
  qnhost::set_property_override([&](const qnhost::PropertyCall& call) -> std::optional<double> {
    seen.push_back(call.function + " " + call.component);
    if (call.function == "lib_cp_for_phase") return 0.42;
    if (call.function == "lib_st_for_stream") return -1.0;
    return std::nullopt;
  });
  // The library has no data for this name, so the number can only come from the override.
  EXPECT_EQ(lib_cp_for_phase("Unobtainium", 300, 1, "liquid"), 0.42);
  EXPECT_EQ(lib_vis_for_phase("Water", 300, 1, "liquid"), own);
  // A negative value from the override is an answer too and is passed on unchanged. That lets a
  // test simulate a missing estimate.
  EXPECT_EQ(lib_st_for_stream(nullptr, 300, 1, "liquid"), -1.0);
  EXPECT_EQ(seen, (std::vector<std::string>{"lib_cp_for_phase Unobtainium",
                                            "lib_vis_for_phase Water", "lib_st_for_stream "}));
  // Calls answered by the override are recorded as well: three after it was set and one before.
  EXPECT_EQ(qnhost::property_calls().size(), 4u);  // the first call, before the override, too

  qnhost::reset();  // clears the override and the record
  EXPECT_TRUE(qnhost::property_calls().empty());
  // The reset emptied the store and dropped the library's tables, so both have to be set up again
  // before an estimate is possible.
  stprop_test::build_demo_project(QN_SIM_TAMREL);
  Prop32_Initialize();
  EXPECT_GT(lib_cp_for_phase("Water", 300, 1, "liquid"), 0.0);
  EXPECT_NE(lib_cp_for_phase("Water", 300, 1, "liquid"), 0.42);
}

TEST_F(StoreTest, AnOverrideThatRemovesTheObjectLeavesNoEstimateOfIt) {
  composition("c", "mass", {{"Water", 1.0}});
  const qnhost::ObjectRef feed_ref = holder(kProjectFile, 3005, "FEED", "c");
  const auto feed = stream("FEED");
  // The first estimate shows that the stream is usable and lets the library keep its resolution.
  // The later refusal then cannot come from a faulty setup.
  ASSERT_GT(lib_cp_for_stream(feed.get(), 300, 1, "liquid"), 0.0);
  qnhost::set_property_override([&](const qnhost::PropertyCall&) -> std::optional<double> {
    // The record disappears in the middle of a call, after the library was entered and before it
    // computes. What it read about the object before the override ran no longer holds.
    qnhost::remove_object(feed_ref);
    return std::nullopt;
  });
  // The handle is still open, but the object behind it is gone. The library has to look again
  // after the override returns and must not answer from the kept composition.
  EXPECT_EQ(lib_cp_for_stream(feed.get(), 300, 1, "liquid"), -1.0);
  EXPECT_EQ(qnhost::property_calls().back().reason, "no object or phase");
}

TEST_F(StoreTest, EstimatesAppearInTheTrace) {
  qnhost::set_trace(true);
  lib_cp_for_phase("Water", 298.15, 1, "liquid");
  qnhost::set_trace(false);
  // Checked first because back() on an empty trace is undefined.
  ASSERT_FALSE(qnhost::trace().empty());
  // Numbers are written in their short form, 298.15 and 1 without trailing zeros, while text
  // arguments are quoted. Other expected traces depend on the same format.
  EXPECT_EQ(qnhost::trace().back(), "lib_cp_for_phase(\"Water\", 298.15, 1, \"liquid\")");
}

}  // namespace

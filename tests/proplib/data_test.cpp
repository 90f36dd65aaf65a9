// The property library's data file: it agrees with its published source,
// loads into the store as a file of its own with the component maps and
// parents, and a broken file is refused with the place at fault.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "host/qnobject.h"
#include "host/qnprop.h"
#include "hostlib/property_data.h"
#include "proplib_support.h"

namespace {

using namespace proplib_test;
using nlohmann::json;
using qnhost::prop::PropertyData;

constexpr const char* kFile = "qnprop.pxp";
constexpr unsigned long kInstance = 7;

// A CSV line split into fields (double quotes enclose fields with commas).
std::vector<std::string> split_csv(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted && ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (ch == '"') {
      quoted = !quoted;
    } else if (ch == ',' && !quoted) {
      fields.emplace_back();
    } else if (ch != '\r') {
      fields.back() += ch;
    }
  }
  return fields;
}

PropertyData parsed(const std::string& text) {
  auto result = qnhost::prop::parse_property_data(text, "qnprop.json");
  if (auto* e = std::get_if<qnhost::LoadError>(&result)) {
    ADD_FAILURE() << e->place << ": " << e->message;
    return {};
  }
  return std::get<PropertyData>(std::move(result));
}

// ---------------------------------------------------------------------------
// The file against components.csv

TEST(DataFile, CorrelationsAreThoseOfComponentsCsv) {
  const PropertyData data = parsed(data_file_text());
  std::istringstream lines(read_text(data_path("components.csv")));
  std::string line;
  std::getline(lines, line);
  const std::vector<std::string> header = split_csv(line);
  ASSERT_EQ(header.size(), 20u);
  auto col = [&](const char* name) {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return std::size_t{0};
  };
  int rows = 0;
  std::set<std::string> names;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const auto f = split_csv(line);
    ASSERT_EQ(f.size(), header.size()) << line;
    const std::string where = f[col("component")] + " " + f[col("property")];
    const auto* c = data.find(f[col("component")]);
    ASSERT_NE(c, nullptr) << where;
    names.insert(c->name);
    EXPECT_EQ(c->cas, f[col("cas")]) << where;
    EXPECT_EQ(c->mw, std::stod(f[col("mw")])) << where;
    EXPECT_EQ(c->tc_k, std::stod(f[col("tc_K")])) << where;
    EXPECT_EQ(c->tb_k, std::stod(f[col("tb_K")])) << where;

    std::size_t p = 0;
    while (p < qnhost::prop::kPropertyCount &&
           qnhost::prop::property_key(qnhost::prop::Property(p)) != f[col("property")])
      ++p;
    ASSERT_LT(p, qnhost::prop::kPropertyCount) << where;
    const auto& k = c->correlations[p];
    ASSERT_TRUE(k.present) << where;
    for (int i = 0; i < 6; ++i) {
      const std::string& text = f[col("C1") + i];
      EXPECT_EQ(k.c[i], text.empty() ? 0.0 : std::stod(text)) << where << " C" << i + 1;
    }
    if (!f[col("eq_tc_K")].empty()) {
      EXPECT_EQ(k.eq_tc_k, std::stod(f[col("eq_tc_K")])) << where;
    }
    EXPECT_EQ(k.tmin_k, std::stod(f[col("tmin_K")])) << where;
    EXPECT_EQ(k.tmax_k, std::stod(f[col("tmax_K")])) << where;
    EXPECT_EQ(k.source, f[col("source")]) << where;
    ++rows;
  }
  EXPECT_EQ(rows, 210);
  EXPECT_EQ(names.size(), 30u);
  EXPECT_EQ(data.components.size(), 32u);
  EXPECT_NE(data.find("Steam"), nullptr);
  EXPECT_NE(data.find("Hydrocarbon Gas"), nullptr);
  EXPECT_NEAR(data.molecular_weight(*data.find("Hydrocarbon Gas")), 18.12, 0.01);
}

// ---------------------------------------------------------------------------
// Loaded into the store

std::string map_text(const char* map, const char* key) {
  std::unique_ptr<CqnSysGenericObject> object(
      new CqnSysGenericObject(kInstance, kFile, map, 0, nullptr));
  char text[QN_TEXT_LEN] = {};
  if (!object->IsValid() || !object->GetValue(key, text, sizeof text)) return "<none>";
  return text;
}

TEST_F(LibraryTest, TheFiveMapsHaveEntriesNamingLibraryComponents) {
  const char* maps[] = {"_comp_map_tamrel_", "_comp_map_vokel_", "_comp_map_quesna_",
                        "_comp_map_dalvor_", "_comp_map_morkin_"};
  for (const char* map : maps) {
    const auto slots = qnhost::slots({kFile, QN_CLASS_GENERIC, map});
    EXPECT_GE(slots.size(), 25u) << map;
    for (const auto& [key, value] : slots) {
      ASSERT_EQ(value.kind, qnhost::SlotValue::Kind::Text) << map << " " << key;
      EXPECT_TRUE(lib_comp_is_qnd_map(value.text.c_str())) << map << " " << key;
    }
  }
  const struct {
    const char* map;
    const char* key;
    const char* name;
  } samples[] = {
      {"_comp_map_vokel_", "H2O", "Water"},
      {"_comp_map_vokel_", "N-HEXANE", "n-Hexane"},
      {"_comp_map_vokel_", "METHANE", "Methane"},
      {"_comp_map_quesna_", "NC6", "n-Hexane"},
      {"_comp_map_quesna_", "C1", "Methane"},
      {"_comp_map_dalvor_", "n-C6H14", "n-Hexane"},
      {"_comp_map_morkin_", "WATER", "Water"},
      {"_comp_map_morkin_", "FUELGAS", "Hydrocarbon Gas"},
      {"_comp_map_tamrel_", "TDB0001", "Water"},
      {"_comp_map_tamrel_", "TDB0900", "Steam"},
      {"_comp_map_vokel_", "n-hexane", "<none>"},
      {"_comp_map_nobody_", "H2O", "<none>"},
  };
  for (const auto& s : samples) EXPECT_EQ(map_text(s.map, s.key), s.name) << s.map << " " << s.key;
}

// The module stores a simulator's name as it is when the library
// recognises it, and asks the map otherwise: a recognised simulator name
// must mean what its map says.
TEST_F(LibraryTest, NamesTheLibraryRecognisesMeanWhatTheMapsSay) {
  for (const char* map : {"_comp_map_tamrel_", "_comp_map_vokel_", "_comp_map_quesna_",
                          "_comp_map_dalvor_", "_comp_map_morkin_"}) {
    for (const auto& [key, value] : qnhost::slots({kFile, QN_CLASS_GENERIC, map})) {
      const qnhost::ComponentMatch m = qnhost::find_component(key);
      if (m.name.empty()) continue;
      EXPECT_EQ(m.name, qnhost::find_component(value.text).name) << map << " " << key;
    }
  }
}

TEST_F(LibraryTest, FileNameAndInstanceAreAnswered) {
  unsigned long instance = 0;
  char name[QN_NAME_LEN] = "old";
  ASSERT_EQ(lib_prop_init_get_pxprop_file_name_api(&instance, name, sizeof name), 1);
  EXPECT_EQ(instance, kInstance);
  EXPECT_STREQ(name, kFile);

  char small[4] = "xyz";
  ASSERT_EQ(lib_prop_init_get_pxprop_file_name_api(&instance, small, sizeof small), 1);
  EXPECT_STREQ(small, "qnp");  // bounded copy

  qnhost::reset();
  EXPECT_EQ(lib_prop_init_get_pxprop_file_name_api(&instance, name, sizeof name), 0);
}

TEST_F(LibraryTest, ParentsAndInheritedConstants) {
  const struct {
    const char* object;
    std::vector<std::string> parents;
  } cases[] = {
      {"Steam", {"Water"}},
      {"Methane", {"_paraffin_"}},
      {"_paraffin_", {"_hydrocarbon_"}},
      {"_comp_map_vokel_", {"_comp_map_"}},
      {"Hydrocarbon Gas", {"_pseudo_component_", "_paraffin_"}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<CqnSysGenericObject> object(
        new CqnSysGenericObject(kInstance, kFile, c.object, 0, nullptr));
    ASSERT_TRUE(object->IsValid()) << c.object;
    CStrList parents;
    EXPECT_TRUE(object->GetParents(parents)) << c.object;
    EXPECT_EQ(parents.Items(), c.parents) << c.object;
  }

  std::unique_ptr<CqnSysGenericObject> steam(
      new CqnSysGenericObject(kInstance, kFile, "Steam", 0, nullptr));
  double mw = 0;
  char units[QN_NAME_LEN] = {};
  EXPECT_FALSE(steam->GetValue("MOLECULAR WEIGHT", mw, units));
  ASSERT_TRUE(steam->GetValueWithInheritance("MOLECULAR WEIGHT", mw, units, nullptr));
  EXPECT_DOUBLE_EQ(mw, 18.015);
  char corresponding[QN_TEXT_LEN] = {};
  ASSERT_TRUE(steam->GetValue("CORRESPONDING LIQUID", corresponding));
  EXPECT_STREQ(corresponding, "Water");
}

TEST_F(LibraryTest, ReloadReplacesTheFileInsteadOfAddingToIt) {
  const std::size_t before = qnhost::objects(kFile).size();
  json doc = json::parse(data_file_text());
  for (json& o : doc["objects"])
    if (o["name"] == "_comp_map_vokel_") o["slots"] = json{{"H2O", "Steam"}};
  ASSERT_FALSE(qnhost::load_property_data(doc.dump(), "edited.json").has_value());
  EXPECT_EQ(qnhost::objects(kFile).size(), before);
  EXPECT_EQ(map_text("_comp_map_vokel_", "H2O"), "Steam");
  EXPECT_EQ(map_text("_comp_map_vokel_", "N-HEXANE"), "<none>");
}

// ---------------------------------------------------------------------------
// Broken files

json& object_named(json& doc, const char* key, const char* name) {
  for (json& o : doc[key])
    if (o["name"] == name) return o;
  throw std::runtime_error(std::string("no ") + name);
}

struct Broken {
  const char* what;
  std::function<void(json&)> edit;
  const char* place;  // part of the error's place
};

const Broken kBroken[] = {
    {"a map to an unknown component",
     [](json& d) { object_named(d, "objects", "_comp_map_vokel_")["slots"]["XX"] = "Unobtainium"; },
     "_comp_map_vokel_"},
    {"a MULERO row without its critical temperature",
     [](json& d) {
       object_named(d, "components", "Water")["correlations"]["surface_tension"].erase("eq_tc_K");
     },
     "component \"Water\", surface_tension"},
    {"an unknown equation",
     [](json& d) {
       object_named(d, "components", "Methane")["correlations"]["liquid_cp"]["equation"] =
           "DIPPR999";
     },
     "Methane\", liquid_cp"},
    {"other result units",
     [](json& d) {
       object_named(d, "components", "Ethane")["correlations"]["gas_viscosity"]["result_units"] =
           "cP";
     },
     "Ethane\", gas_viscosity"},
    {"an empty range",
     [](json& d) {
       auto& r = object_named(d, "components", "Propane")["correlations"]["liquid_viscosity"];
       r["tmin_K"] = r["tmax_K"];
     },
     "Propane\", liquid_viscosity"},
    {"a range beyond the equation's critical temperature",
     [](json& d) {
       object_named(d, "components", "Methane")["correlations"]["liquid_cp"]["tmax_K"] = 200.0;
     },
     "Methane\", liquid_cp"},
    {"seven coefficients",
     [](json& d) {
       object_named(d, "components", "Water")["correlations"]["liquid_cp"]["c"] =
           json::array({1, 2, 3, 4, 5, 6, 7});
     },
     "Water\", liquid_cp"},
    {"a row without its source",
     [](json& d) {
       object_named(d, "components", "Air")["correlations"]["liquid_cp"]["source"] = "";
     },
     "Air\", liquid_cp"},
    {"a parent not in the file",
     [](json& d) {
       object_named(d, "components", "Toluene")["parents"] = json::array({"_nowhere_"});
     },
     "component \"Toluene\""},
    {"a name used twice",
     [](json& d) {
       d["objects"].push_back(json{{"name", "Water"}, {"parents", json::array()}});
     },
     "\"Water\""},
    {"mole fractions not summing to 1",
     [](json& d) {
       object_named(d, "components", "Hydrocarbon Gas")["mole_fractions"]["Methane"] = 0.8;
     },
     "Hydrocarbon Gas"},
    {"an alias of a pseudo-component",
     [](json& d) { object_named(d, "components", "Steam")["same_as"] = "Hydrocarbon Gas"; },
     "Steam"},
    {"a corresponding gas the library does not know",
     [](json& d) { object_named(d, "components", "Water")["corresponding_gas"] = "Vapour"; },
     "Water"},
    {"another format", [](json& d) { d["format"] = "qnprop 2"; }, "document"},
    {"instance 0", [](json& d) { d["instance"] = 0; }, "document"},
};

class BrokenFileTest : public LibraryTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenFileTest, IsRefusedAndChangesNothing) {
  const Broken& b = GetParam();
  json doc = json::parse(data_file_text());
  b.edit(doc);
  const std::size_t objects_before = qnhost::objects(kFile).size();
  const double cp_before = lib_cp_for_phase("Water", 300, 1, "liquid");

  const auto error = qnhost::load_property_data(doc.dump(), "broken.json");
  ASSERT_TRUE(error.has_value()) << b.what;
  EXPECT_NE(error->place.find(b.place), std::string::npos) << b.what << ": " << error->place;
  EXPECT_NE(error->place.find("broken.json"), std::string::npos) << error->place;
  EXPECT_FALSE(error->message.empty());

  EXPECT_EQ(qnhost::objects(kFile).size(), objects_before) << b.what;
  EXPECT_EQ(map_text("_comp_map_vokel_", "H2O"), "Water") << b.what;
  EXPECT_EQ(lib_cp_for_phase("Water", 300, 1, "liquid"), cp_before) << b.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenFileTest, ::testing::ValuesIn(kBroken), NameByWhat());

TEST(DataFile, TextThatIsNoJsonIsRefusedByPosition) {
  qnhost::reset();
  const auto error = qnhost::load_property_data("{\"format\": ", "cut.json");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->place.find("cut.json: byte"), std::string::npos) << error->place;
  EXPECT_FALSE(qnhost::has_file(kFile));
  qnhost::reset();
}

}  // namespace

// Component maps: translating a simulator's component names into the
// property library's names through the map objects of the library's data
// file, and the parents of an object of that file.
//
// Each simulator kind has one map object whose text slots are named by the
// simulator's component names (tamrel: by keys that a translation object
// of the simulator case gives) and hold the library's names. A failed
// lookup, or a name or result longer than 127 characters, gives the empty
// text.
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "components/object_reads.h"
#include "core/boundary.h"
#include "core/module_state.h"
#include "core/text.h"
#include "core/vocabulary.h"
#include "host/qnprop.h"
#include "include/stprop.h"

namespace stprop {

namespace {

constexpr std::size_t kResultCap = QN_NAME_LEN;
constexpr std::size_t kParentsFileWidth = 511;

struct PropertyFile {
  unsigned long instance = 0;
  std::string name;
};

std::optional<PropertyFile> property_file(std::size_t width) {
  std::string buffer(width + 2, '\0');
  unsigned long instance = 0;
  if (!lib_prop_init_get_pxprop_file_name_api(&instance, buffer.data(), buffer.size()))
    return std::nullopt;
  std::size_t length = std::strlen(buffer.c_str());
  if (length == 0 || length > width) return std::nullopt;
  return PropertyFile{instance, std::string(buffer.c_str(), length)};
}

std::unique_ptr<CqnSysGenericObject> open_property_object(const PropertyFile& file,
                                                          const char* name) {
  return std::unique_ptr<CqnSysGenericObject>(
      new CqnSysGenericObject(file.instance, file.name.c_str(), name, 0, nullptr));
}

bool usable_name(const char* name) {
  return name != nullptr && name[0] != '\0' && fits_in(name, kResultCap);
}

// The text of slot key of the map object, or the empty text.
std::string map_entry(const char* map_object, const char* key) {
  std::string result;
  if (!usable_name(key)) return result;
  std::optional<PropertyFile> file = property_file(kCompNameWidth);
  if (!file) return result;
  std::unique_ptr<CqnSysGenericObject> map = open_property_object(*file, map_object);
  if (!map->IsValid() || !read_text(map.get(), key, kCompNameWidth, result)) result.clear();
  return result;
}

// tamrel: "_component_info_" of the module simulator case's file names the
// translation object, whose slot of the simulator name is the key into the
// map object.
std::string tamrel_entry(CqnValueObject* object, const char* sim_name) {
  std::string result;
  if (!usable_name(sim_name) || object == nullptr) return result;
  std::optional<PropertyFile> file = property_file(kCompNameWidth);
  if (!file) return result;
  std::unique_ptr<CqnSysGenericObject> map = open_property_object(*file, object::kCompMapTamrel);
  CqnSimCase* sim_case = module_sim_case();
  if (!map->IsValid() || sim_case == nullptr) return result;
  const unsigned long user_instance = object->UserInstance();
  const char* case_file = sim_case->FnWithPath();
  std::unique_ptr<CqnGenericObject> info(
      new CqnGenericObject(user_instance, case_file, object::kComponentInfo, 0, nullptr, 0));
  std::string translation_name;
  if (!info->IsValid() || !read_text(info.get(), slot::kName, kCompNameWidth, translation_name))
    return result;
  std::unique_ptr<CqnGenericObject> translation(
      new CqnGenericObject(user_instance, case_file, translation_name.c_str(), 0, nullptr, 0));
  std::string key;
  if (!translation->IsValid() || !read_text(translation.get(), sim_name, kCompNameWidth, key) ||
      !usable_name(key.c_str()))
    return result;
  if (!read_text(map.get(), key.c_str(), kCompNameWidth, result)) result.clear();
  return result;
}

struct MapKind {
  int sim_type;
  const char* map_object;  // null: the two-level tamrel lookup
};

constexpr MapKind kMapKinds[] = {
    {QN_SIM_TAMREL, nullptr},
    {QN_SIM_MORKIN, object::kCompMapMorkin},
    {QN_SIM_DALVOR, object::kCompMapDalvor},
    {QN_SIM_VOKEL, object::kCompMapVokel},
    {QN_SIM_QUESNA, object::kCompMapQuesna},
};

std::string entry_for_sim_type(int sim_type, CqnValueObject* object, const char* sim_name) {
  for (const MapKind& kind : kMapKinds) {
    if (kind.sim_type != sim_type) continue;
    return kind.map_object == nullptr ? tamrel_entry(object, sim_name)
                                      : map_entry(kind.map_object, sim_name);
  }
  return std::string();  // zyk, none and unknown types have no map
}

// A simulator-case object (705) or a stream of its pair (3005) answers its
// own simulator type; a stream handle carries none, so it answers the type
// of the simulator case it belongs to, the module's.
int value_object_sim_type(CqnValueObject* object) {
  if (object == nullptr) return QN_SIM_NONE;
  const unsigned long class_id = object->ClassId();
  if (class_id != QN_CLASS_SIMCASE_705 && class_id != QN_CLASS_STREAM_3005) return QN_SIM_NONE;
  if (auto* sim_object = dynamic_cast<CqnSimCaseObject*>(object)) return sim_object->SimType();
  return module_sim_type();
}

int stream_sim_type(CqnStream* stream) {
  if (stream == nullptr) return QN_SIM_NONE;
  switch (stream->ClassId()) {
    case QN_CLASS_STREAM_3005:
    case QN_CLASS_STREAM_3205:
    case QN_CLASS_STREAM_3305:
      return module_sim_type();
    default:
      return QN_SIM_NONE;
  }
}

void answer(char* result, const std::string& text) {
  NameText own;
  if (!own.assign(text.c_str())) own.assign("");
  copy_bounded(result, kResultCap, own.c_str());
}

// Every map export empties the caller's result first, so that a failure
// anywhere leaves the empty text.
template <typename Lookup>
void map_export(char* result, Lookup&& lookup) {
  guarded_void([&] {
    if (result == nullptr) return;
    result[0] = '\0';
    answer(result, lookup());
  });
}

}  // namespace

}  // namespace stprop

using stprop::map_export;

void st_prop_get_comp_map_all(CqnValueObject* object, char* sim_name, char* result) {
  map_export(result, [&] {
    return stprop::entry_for_sim_type(stprop::value_object_sim_type(object), object, sim_name);
  });
}

void st_prop_get_comp_map_all(CqnStream* stream, char* sim_name, char* result) {
  map_export(result, [&] {
    return stprop::entry_for_sim_type(stprop::stream_sim_type(stream), stream, sim_name);
  });
}

void st_prop_get_comp_map_tamrel(CqnValueObject* object, char* sim_name, char* result) {
  map_export(result, [&] { return stprop::tamrel_entry(object, sim_name); });
}

void st_prop_get_comp_map_vokel(CqnValueObject*, char* sim_name, char* result) {
  map_export(result, [&] { return stprop::map_entry(stprop::object::kCompMapVokel, sim_name); });
}

void st_prop_get_comp_map_quesna(CqnValueObject*, char* sim_name, char* result) {
  map_export(result, [&] { return stprop::map_entry(stprop::object::kCompMapQuesna, sim_name); });
}

void st_prop_get_comp_map_dalvor(CqnValueObject*, char* sim_name, char* result) {
  map_export(result, [&] { return stprop::map_entry(stprop::object::kCompMapDalvor, sim_name); });
}

void st_prop_get_comp_map_morkin(CqnValueObject*, char* sim_name, char* result) {
  map_export(result, [&] { return stprop::map_entry(stprop::object::kCompMapMorkin, sim_name); });
}

int st_prop_get_comp_parents(const char* object_name, CStrList& parents) {
  return stprop::guarded(0, [&] {
    if (!stprop::usable_name(object_name)) return 0;
    std::optional<stprop::PropertyFile> file = stprop::property_file(stprop::kParentsFileWidth);
    if (!file) return 0;
    std::unique_ptr<CqnSysGenericObject> object = stprop::open_property_object(*file, object_name);
    if (!object->IsValid()) return 0;
    return object->GetParents(parents);
  });
}

// Whether a stream (or value object) has a usable composition object, and
// its removal.
//
// A composition object is usable while the object its "composition
// object" slot names exists in the stream's database file and the location
// lists written with it read back; the fractions are not looked at again.
// Otherwise the check builds the composition object anew. Removal deletes
// the object and the bookkeeping slots, so that the next check rebuilds.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "components/base_chain.h"
#include "components/comp_internal.h"
#include "components/object_reads.h"
#include "core/boundary.h"
#include "core/vocabulary.h"

namespace stprop {

namespace {

constexpr int kEntries = 4;

// A location code as written: a decimal integer; a text without leading
// digits, and a number outside the codes' 32-bit range (never wrapped into
// it), read as 0.
std::uint32_t parse_code(const char* text) {
  if (text == nullptr) return 0;
  // The form every build writes: four digits.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (digit(text[0]) && digit(text[1]) && digit(text[2]) && digit(text[3]) && text[4] == '\0')
    return static_cast<std::uint32_t>(((text[0] - '0') * 10 + (text[1] - '0')) * 100 +
                                      (text[2] - '0') * 10 + (text[3] - '0'));
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // A negative code, -0 included, reads as 0.
  if (*p == '-') return 0;
  if (*p == '+') ++p;
  std::uint64_t code = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    code = code * 10 + static_cast<std::uint64_t>(*p - '0');
    if (code > UINT32_MAX) return 0;
  }
  return static_cast<std::uint32_t>(code);
}

bool entry_fits(const char* text) { return text == nullptr || std::strlen(text) <= kCompNameWidth; }

// Applies each entry of a location-data slot (a single text or a list of
// at most four) to position i; false when the slot holds neither or too
// many entries, or an entry is too long.
template <typename Apply>
bool apply_entries(const CqnSlot& value, Apply&& apply) {
  if (value.IsText()) {
    if (!entry_fits(value.Text())) return false;
    apply(0, value.Text());
    return true;
  }
  if (!value.IsList()) return false;
  const CStrList& list = value.List();
  if (list.GetLength() > kEntries) return false;
  for (int i = 0; i < list.GetLength(); ++i)
    if (!entry_fits(list.GetTextAt(i))) return false;
  for (int i = 0; i < list.GetLength(); ++i) apply(i, list.GetTextAt(i));
  return true;
}

// Reads both location-data slots through find(slot name, value).
template <typename Find>
int read_location_data(Find&& find, CqnString* names, std::uint32_t* locations) {
  CqnSlot codes;
  if (!find(slot::kCompLocData, codes)) return 0;
  if (!apply_entries(codes, [&](int i, const char* t) { locations[i] = parse_code(t); })) return 0;
  CqnSlot stored;
  if (!find(slot::kCompLocNameData, stored)) return 0;
  if (!apply_entries(stored, [&](int i, const char* t) { names[i] = t != nullptr ? t : ""; }))
    return 0;
  return 1;
}

// Whether the database file of object holds an object of that name.
bool object_exists_beside(CqnValueObject* object, const char* name) {
  if (name[0] == '\0') return false;
  CqnODB database(object->UserInstance(), object->FnWithPath(), 0);
  database.Open(0);
  bool exists = database.ObjectExists(name) != 0;
  database.Close(0);
  return exists;
}

// The composition object's name from a "composition object" slot: a text
// within the width a build names it with, else the empty text. It lives
// as long as value.
const char* composition_name(const CqnSlot& value) {
  if (!value.IsText() || std::strlen(value.Text()) > kCompObjectWidth) return "";
  return value.Text();
}

int check_stream(CqnStream* stream, CqnString* names, std::uint32_t* locations, BasisType basis) {
  if (stream == nullptr) return 0;
  const bool valid = stream->IsValid() != 0;
  if (!pairing_for_stream_class(stream->ClassId()).accepted) return 0;
  std::unique_ptr<CqnSimCaseObject> sim_object = open_paired_sim_object(stream);

  int answer = 0;
  CqnSlot value;
  std::uint32_t scratch = COMP_LOC_NOT_FOUND;
  if (st_prop_find_slot_in_base_chain(sim_object.get(), stream, slot::kCompositionObject, value,
                                      scratch, basis) &&
      object_exists_beside(stream, composition_name(value)))
    answer = st_prop_read_stream_comp_loc_data(sim_object.get(), stream, names, locations, basis);
  if (answer == 0) answer = st_prop_create_comp(stream, names, locations, basis);
  return valid && answer != 0 ? 1 : 0;
}

int check_general_object(CqnValueObject* object, CqnString* names, std::uint32_t* locations) {
  if (object == nullptr) return 0;
  const bool valid = object->IsValid() != 0;
  int answer = 0;
  BoundedText<kCompObjectWidth> name;
  if (read_text(object, slot::kCompositionObject, name) &&
      object_exists_beside(object, name.c_str()))
    answer = st_prop_read_comp_loc_data(object, names, locations);
  if (answer == 0) answer = st_prop_create_comp(object, names, locations);
  return valid && answer != 0 ? 1 : 0;
}

// How a value object of each class is checked: as the stream it is (or
// the stream of its pair), or by the general path.
struct CheckRoute {
  unsigned long object_class;
  unsigned long stream_class;  // 0: the object itself is the stream
};

constexpr CheckRoute kRoutes[] = {
    {QN_CLASS_STREAM_3005, 0},
    {QN_CLASS_STREAM_3105, 0},
    {QN_CLASS_STREAM_3205, 0},
    {QN_CLASS_STREAM_3305, 0},
    {QN_CLASS_SIMCASE_705, QN_CLASS_STREAM_3005},
    {QN_CLASS_SIMCASE_905, QN_CLASS_STREAM_3205},
};

int check_value_object(CqnValueObject* object, CqnString* names, std::uint32_t* locations) {
  if (object == nullptr) return 0;
  const unsigned long class_id = object->ClassId();
  for (const CheckRoute& route : kRoutes) {
    if (route.object_class != class_id) continue;
    if (route.stream_class == 0) {
      if (auto* stream = dynamic_cast<CqnStream*>(object))
        return check_stream(stream, names, locations, BASIS_DIRECT);
    }
    std::unique_ptr<CqnStream> stream = open_project_stream(
        object->ObjectName(), route.stream_class != 0 ? route.stream_class : class_id);
    return stream ? check_stream(stream.get(), names, locations, BASIS_DIRECT) : 0;
  }
  return check_general_object(object, names, locations);
}

bool has_slot(CqnValueObject* object, const char* slot_name) {
  CqnSlot value;
  return object->GetValue(slot_name, value) != 0;
}

void remove_composition(CqnValueObject* object) {
  if (object == nullptr) return;
  CqnODB database(object->UserInstance(), object->FnWithPath(), 0);
  database.Open(0);
  CqnSlot value;
  if (object->GetValue(slot::kCompositionObject, value) && value.IsText()) {
    // A name longer than a build writes is none of ours: no object of a
    // truncated name is deleted, only the slot.
    const char* name = composition_name(value);
    if (name[0] != '\0') database.DeleteObjects(name);
    object->DeleteAttribute(slot::kCompositionObject);
  }
  if (has_slot(object, slot::kCompLocData)) object->DeleteAttribute(slot::kCompLocData);
  if (has_slot(object, slot::kCompLocNameData)) object->DeleteAttribute(slot::kCompLocNameData);
  object->DeleteAttribute(slot::kFractionBasis);
  database.Close(0);
}

}  // namespace

int st_prop_read_stream_comp_loc_data(CqnSimCaseObject* sim_object, CqnStream* stream,
                                      CqnString* names, std::uint32_t* locations, BasisType basis) {
  auto find = [&](const char* slot_name, CqnSlot& value) {
    std::uint32_t discarded = COMP_LOC_NOT_FOUND;
    return st_prop_find_slot_in_base_chain(sim_object, stream, slot_name, value, discarded,
                                           basis) != 0;
  };
  return read_location_data(find, names, locations);
}

int st_prop_read_comp_loc_data(CqnValueObject* object, CqnString* names, std::uint32_t* locations) {
  if (object == nullptr || !object->IsValid()) return 0;
  auto find = [&](const char* slot_name, CqnSlot& value) {
    return object->GetValue(slot_name, value) != 0;
  };
  return read_location_data(find, names, locations);
}

}  // namespace stprop

int st_prop_has_valid_comp(CqnStream* stream, CqnString* names, std::uint32_t* locations,
                           BasisType basis) {
  return stprop::guarded(0, [&] {
    if (names == nullptr || locations == nullptr) return 0;
    return stprop::check_stream(stream, names, locations, basis);
  });
}

int st_prop_has_valid_comp(CqnStream* stream) {
  return stprop::guarded(0, [&] {
    CqnString names[4];
    std::uint32_t locations[4] = {};
    return stprop::check_stream(stream, names, locations, BASIS_DIRECT);
  });
}

int st_prop_has_valid_comp(CqnValueObject* object, CqnString* names, std::uint32_t* locations) {
  return stprop::guarded(0, [&] {
    if (names == nullptr || locations == nullptr) return 0;
    return stprop::check_value_object(object, names, locations);
  });
}

int st_prop_has_valid_comp(CqnValueObject* object) {
  return stprop::guarded(0, [&] {
    CqnString names[4];
    std::uint32_t locations[4] = {};
    return stprop::check_value_object(object, names, locations);
  });
}

void st_prop_remove_comp(CqnValueObject* object) {
  stprop::guarded_void([&] { stprop::remove_composition(object); });
}

void st_prop_remove_comp(CqnStream* stream) {
  stprop::guarded_void([&] { stprop::remove_composition(stream); });
}

// Composition objects: the fractions of a stream's (at most four)
// components, under names the property library knows, in a generic object
// named "<stream> - Composition Temp Object" that the stream's
// "composition object" slot names.
//
// Each component's share is its flow over the total mass flow (in the
// component flow units), capped at 1; a negative flow counts as none. A component the library knows
// as a fluid keeps its name; one the stream's simulator maps to a known name takes that name; any
// other goes to the primary fluid component, as does the remainder up to 1. Shares that land on the
// same name add up. The stream records where each component was found and the name its share was
// stored under ("__COMP_LOC_DATA__", "__COMP_LOC_NAME_DATA__"), so that
// the composition can be reused without being built again.
//
// No composition is built when no component is found, when the total mass
// flow is missing or not positive, or when the components cover less than
// half of it.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/base_chain.h"
#include "components/object_reads.h"
#include "core/boundary.h"
#include "core/module_state.h"
#include "core/slot_access.h"
#include "core/text.h"
#include "core/vocabulary.h"
#include "host/qnprop.h"
#include "host/qnunits.h"

namespace stprop {

namespace {

constexpr int kComponents = 4;
constexpr const char* kCompositionSuffix = " - Composition Temp Object";
constexpr double kMinimumCoverage = 0.5;
constexpr double kMinimumRemainder = 0.0001;

// The components a build found: names by component number (empty when the
// number was not found or its slot held no text) and how many were found.
struct FoundComponents {
  std::array<std::string, kComponents> names;
  int count = 0;
};

// How the stream build and the value-object build differ.
struct Variant {
  CqnValueObject* source;          // flow units, flows and total are read here
  Inherit inherit;                 // ... with or without inheritance
  CqnValueObject* holder;          // gets "composition object"; its file holds the object
  CqnValueObject* list_holder;     // gets the two location lists (may be null)
  CqnValueObject* primary_source;  // "PRIMARY FLUID COMPONENT", with inheritance
  bool strip_line_feed;            // remove one trailing line feed from the primary
  CqnStream* map_stream;           // the stream map overload, or
  CqnValueObject* map_object;      // the value-object map overload
  const char* empty_name;          // listed for a component whose share was not stored
};

// Fractions in the order their names were first stored: at most one per
// component and the primary fluid component. The names are the caller's
// texts, alive until the fractions are written.
class Fractions {
 public:
  void add(const char* name, double share) {
    if (double* value = find(name)) {
      *value += share;
      return;
    }
    entries_[count_++] = Entry{name, share};
  }
  bool has(const char* name) { return find(name) != nullptr; }
  template <typename Write>
  void each(Write&& write) const {
    for (int i = 0; i < count_; ++i) write(entries_[i].name, entries_[i].share);
  }

 private:
  struct Entry {
    const char* name;
    double share;
  };
  double* find(const char* name) {
    for (int i = 0; i < count_; ++i)
      if (std::strcmp(entries_[i].name, name) == 0) return &entries_[i].share;
    return nullptr;
  }
  std::array<Entry, kComponents + 1> entries_{};
  int count_ = 0;
};

bool flows_are_molar(const std::string& flow_units) {
  char equivalent[QN_NAME_LEN] = {};
  double value = 100.0;
  units_get_eq_2(flow_units.c_str(), equivalent, &value, &value, "", "b", sizeof equivalent);
  return std::strlen(equivalent) >= 3 && (equivalent[2] == 'M' || equivalent[2] == 'm');
}

// The total mass flow in the component flow units; false when it is
// missing or not positive (no share can be formed then).
bool total_in_flow_units(const Variant& v, const std::string& flow_units, double& total) {
  std::string total_units;
  if (!read_number(v.source, slot::kTotalMassFlow, total, &total_units, v.inherit)) return false;
  if (!equals_nocase(total_units.c_str(), flow_units.c_str())) {
    UnitsBracket bracket;
    char message[QN_NAME_LEN] = {};
    units_adjust(total_units.c_str(), flow_units.c_str(), &total, &total, message, "", "b");
  }
  return total > 0.0;
}

// The library name a component's share is stored under: its own name when
// the library knows it as a fluid, the mapped name (kept in mapped) when
// that is a known map target, else the primary fluid component (empty when
// there is none).
const char* storage_name(const Variant& v, const std::string& name, const std::string& primary,
                         NameText& mapped) {
  if (lib_comp_is_qnd_fluid(name.c_str())) return name.c_str();
  NameText sim_name;
  sim_name.assign(name.c_str());
  if (v.map_stream != nullptr)
    st_prop_get_comp_map_all(v.map_stream, sim_name.buffer(), mapped.buffer());
  else
    st_prop_get_comp_map_all(v.map_object, sim_name.buffer(), mapped.buffer());
  if (!mapped.empty() && lib_comp_is_qnd_map(mapped.c_str())) return mapped.c_str();
  return primary.c_str();
}

bool read_primary(const Variant& v, std::string& primary) {
  if (!read_text(v.primary_source, slot::kPrimaryFluidComponent, kCompNameWidth, primary,
                 Inherit::Yes)) {
    primary.clear();
    return false;
  }
  if (v.strip_line_feed && !primary.empty() && primary.back() == '\n') primary.pop_back();
  return true;
}

// Opens the composition object afresh: fractions of an earlier build (of
// components the stream no longer has, or under the primary fluid
// component) must not leak into this one.
std::unique_ptr<CqnGenericObject> open_fresh_object(CqnValueObject* holder, const char* name) {
  CqnODB database(holder->UserInstance(), holder->FnWithPath(), 0);
  database.Open(0);
  if (database.ObjectExists(name)) database.DeleteObjects(name);
  database.Close(0);
  return std::unique_ptr<CqnGenericObject>(
      new CqnGenericObject(holder->UserInstance(), holder->FnWithPath(), name, 1, nullptr, 0));
}

void write_location_lists(const Variant& v, const CqnString* names,
                          const std::uint32_t* locations) {
  if (v.list_holder == nullptr) return;
  CStrList codes;
  CStrList stored;
  for (int n = 0; n < kComponents; ++n) {
    char code[16];
    const auto written =
        std::to_chars(code, code + sizeof code - 1, static_cast<int>(locations[n]));
    *written.ptr = '\0';
    codes.Append(code);
    stored.Append(names[n].IsEmpty() ? v.empty_name : names[n].Text());
  }
  v.list_holder->SetValue(slot::kCompLocData, codes, 0);
  v.list_holder->SetValue(slot::kCompLocNameData, stored, 0);
}

// Builds the composition object from the components found; 1 when it was
// built without error, 0 otherwise.
int build_composition(const Variant& v, const FoundComponents& found, const std::string& flow_units,
                      CqnString* names, std::uint32_t* locations) {
  const int k = found.count;
  std::array<double, kComponents> flows{};
  for (int p = 0; p < k; ++p) {
    // A flow that is missing, no number or negative counts as none: a
    // fraction stays within [0, 1].
    if (!read_number(v.source, slot::kComponentFlow_[p], flows[p], nullptr, v.inherit))
      flows[p] = 0.0;
    flows[p] = std::max(flows[p], 0.0);
  }
  double total = 0.0;
  if (!total_in_flow_units(v, flow_units, total)) return 0;
  double covered = 0.0;
  for (int p = 0; p < k; ++p) covered += flows[p];
  if (covered / total < kMinimumCoverage) return 0;

  // "<holder> - Composition Temp Object", within the width of its slot.
  const char* holder_name = v.holder->ObjectName();
  const std::size_t holder_length = std::strlen(holder_name);
  const std::size_t suffix_length = std::strlen(kCompositionSuffix);
  if (holder_length + suffix_length > kCompObjectWidth) return 0;
  char object_name[kCompObjectWidth + 1];
  std::memcpy(object_name, holder_name, holder_length);
  std::memcpy(object_name + holder_length, kCompositionSuffix, suffix_length + 1);
  v.holder->SetValue(slot::kCompositionObject, object_name, 0);
  std::unique_ptr<CqnGenericObject> composition = open_fresh_object(v.holder, object_name);
  bool ok = composition->IsValid() != 0;
  composition->SetValue(slot::kFractionBasis, flows_are_molar(flow_units) ? "mole" : "mass", 0);
  std::string primary;
  ok = read_primary(v, primary) && ok;

  Fractions fractions;
  std::array<NameText, kComponents> mapped;
  double sum = 0.0;
  for (int p = 0; p < k; ++p) {
    double share = std::min(flows[p] / total, 1.0);
    sum += share;
    if (found.names[p].empty()) continue;
    const char* name = storage_name(v, found.names[p], primary, mapped[p]);
    if (name[0] == '\0') continue;  // no primary fluid component to take it
    fractions.add(name, share);
    names[p] = name;
  }
  double remainder = 1.0 - sum;
  if (sum < 1.0 && remainder >= kMinimumRemainder && !primary.empty() &&
      (fractions.has(primary.c_str()) || k < kComponents))
    fractions.add(primary.c_str(), remainder);
  fractions.each(
      [&](const char* name, double fraction) { composition->SetValue(name, fraction, "", 0); });
  write_location_lists(v, names, locations);
  return ok ? 1 : 0;
}

// "Component 1".."Component 4" through the base-stream chain.
FoundComponents find_chain_components(CqnSimCaseObject* sim_object, CqnStream* stream,
                                      std::uint32_t* locations, BasisType basis) {
  FoundComponents found;
  for (int n = 0; n < kComponents; ++n) {
    CqnSlot value;
    bool hit = st_prop_find_slot_in_base_chain(sim_object, stream, slot::kComponentName_[n], value,
                                               locations[n], basis) != 0;
    if (hit && value.IsText() && std::strlen(value.Text()) > kCompNameWidth) hit = false;
    if (!hit) {
      locations[n] = COMP_LOC_NOT_FOUND;
      continue;
    }
    ++found.count;
    if (value.IsText()) found.names[n] = value.Text();
  }
  return found;
}

// "Component 1".."Component 4" on the value object itself.
FoundComponents find_own_components(CqnValueObject* object, std::uint32_t* locations) {
  FoundComponents found;
  for (int n = 0; n < kComponents; ++n) {
    if (!read_text(object, slot::kComponentName_[n], kCompNameWidth, found.names[n])) {
      found.names[n].clear();
      locations[n] = COMP_LOC_NOT_FOUND;
      continue;
    }
    locations[n] = COMP_LOC_SIMCASE;
    ++found.count;
  }
  return found;
}

// A vokel utility stream takes its total mass flow and duty from its
// simulator-case object.
void copy_utility_flows(CqnStream* stream, CqnSimCaseObject* sim_object) {
  if (module_sim_type() != QN_SIM_VOKEL || sim_object == nullptr) return;
  SlotText utility;
  if (!sim_object->GetValueWithInheritance(slot::kUtilityId, utility.buffer(), nullptr,
                                           utility.capacity()) ||
      utility.empty())
    return;
  const bool us_units = units_get_unit_type() == 0;
  const char* mass_units = us_units ? units::kLbPerHour : units::kKgPerHour;
  const char* duty_units = us_units ? units::kBtuPerHour : units::kKjPerHour;
  double total = 0.0;
  double duty = 0.0;
  read_in_units(sim_object, slot::kTotalMassFlow, mass_units, &total);
  read_in_units(sim_object, slot::kDutySim, duty_units, &duty);
  stream->SetValue(slot::kTotalMassFlow, total, mass_units, 0);
  stream->SetValue(slot::kDuty, duty, duty_units, 0);
}

int create_for_stream(CqnStream* stream, CqnString* names, std::uint32_t* locations,
                      BasisType basis) {
  if (stream == nullptr || !stream->IsValid()) return 0;
  std::string flow_units;
  if (!read_text(stream, slot::kComponentFlowUnits, kCompNameWidth, flow_units, Inherit::Yes))
    return 0;
  if (!pairing_for_stream_class(stream->ClassId()).accepted) return 0;
  std::unique_ptr<CqnSimCaseObject> sim_object = open_paired_sim_object(stream);

  FoundComponents found = find_chain_components(sim_object.get(), stream, locations, basis);
  int built = 0;
  if (found.count > 0) {
    Variant v{stream, Inherit::Yes, stream, stream, stream, true, stream, nullptr, " "};
    built = build_composition(v, found, flow_units, names, locations);
  }
  copy_utility_flows(stream, sim_object.get());
  return built;
}

int create_for_value_object(CqnValueObject* object, CqnString* names, std::uint32_t* locations) {
  if (object == nullptr) return 0;
  std::unique_ptr<CqnStream> stream =
      open_project_stream(object->ObjectName(), QN_CLASS_STREAM_3005);
  const bool inputs_valid = object->IsValid() && stream && stream->IsValid();
  std::string flow_units;
  if (!read_text(object, slot::kComponentFlowUnits, kCompNameWidth, flow_units)) return 0;

  FoundComponents found = find_own_components(object, locations);
  if (found.count == 0) return 0;
  Variant v{object, Inherit::No, object, stream.get(), stream.get(), false, nullptr, object, ""};
  int built = build_composition(v, found, flow_units, names, locations);
  return inputs_valid && built ? 1 : 0;
}

}  // namespace

}  // namespace stprop

int st_prop_create_comp(CqnStream* stream, CqnString* names, std::uint32_t* locations,
                        BasisType basis) {
  return stprop::guarded(0, [&] {
    if (names == nullptr || locations == nullptr) return 0;
    return stprop::create_for_stream(stream, names, locations, basis);
  });
}

int st_prop_create_comp(CqnStream* stream) {
  return stprop::guarded(0, [&] {
    CqnString names[4];
    std::uint32_t locations[4] = {};
    return stprop::create_for_stream(stream, names, locations, BASIS_DIRECT);
  });
}

int st_prop_create_comp(CqnValueObject* object, CqnString* names, std::uint32_t* locations) {
  return stprop::guarded(0, [&] {
    if (names == nullptr || locations == nullptr) return 0;
    return stprop::create_for_value_object(object, names, locations);
  });
}

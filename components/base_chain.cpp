#include "components/base_chain.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/object_reads.h"
#include "core/vocabulary.h"

namespace stprop {

namespace {

constexpr unsigned long kStreamClassProbeOrder[] = {
    QN_CLASS_STREAM_3305,
    QN_CLASS_STREAM_3105,
    QN_CLASS_STREAM_3005,
    QN_CLASS_STREAM_3205,
};

// The kind of reference a "BASE STREAM" text makes, by its first character.
BasisType reference_kind(const std::string& base_stream) {
  if (base_stream.empty()) return BASIS_DIRECT;
  switch (base_stream.front()) {
    case '@':
      return BASIS_AT_REFERENCE;
    case '$':
      return BASIS_DIRECT;
    default:
      return BASIS_OTHER;
  }
}

// The code a slot found below the first stream is reported with: the
// outermost level reached directly or through '@' decides; levels reached
// through other references keep the code found.
std::uint32_t reported_location(const std::vector<BasisType>& levels, std::uint32_t found) {
  for (BasisType basis : levels) {
    if (basis == BASIS_DIRECT) return COMP_LOC_STREAM;
    if (basis == BASIS_AT_REFERENCE) return COMP_LOC_BASE_AT;
  }
  return found;
}

// Reads the object's own slot straight into result (no copy of the
// value); a read that finds nothing leaves result empty.
bool copy_own_slot(CqnValueObject* object, const char* name, CqnSlot& result) {
  if (object == nullptr || !object->IsValid()) return false;
  if (object->GetValue(name, result)) return true;
  result.Clear();
  return false;
}

// One searched level: the stream (and its simulator-case object), owned
// unless it is the caller's.
struct Level {
  CqnSimCaseObject* sim_object = nullptr;
  CqnStream* stream = nullptr;
  std::unique_ptr<CqnSimCaseObject> owned_sim_object;
  std::unique_ptr<CqnStream> owned_stream;
};

using Visited = std::vector<std::pair<unsigned long, std::string>>;

bool seen(const Visited& visited, unsigned long class_id, const std::string& name) {
  for (const auto& entry : visited)
    if (entry.first == class_id && entry.second == name) return true;
  return false;
}

// Opens the base stream of level's stream into next; false at the end of
// the chain. kind receives the kind of the reference.
bool open_base(const Level& level, Visited& visited, Level& next, BasisType& kind) {
  CqnStream* stream = level.stream;
  if (stream == nullptr || !stream->IsValid()) return false;
  std::string base_stream;
  std::string type;
  if (!read_text(stream, slot::kBaseStream, kLineWidth, base_stream)) return false;
  kind = reference_kind(base_stream);
  if (!read_text(stream, slot::kType, kLineWidth, type)) return false;
  unsigned long class_id = st_prop_find_stream_class(CqnString(type.c_str()));
  if (class_id == 0 || seen(visited, class_id, type)) return false;
  next.owned_stream = open_project_stream(type.c_str(), class_id);
  if (!next.owned_stream || !next.owned_stream->IsValid()) return false;
  visited.emplace_back(class_id, type);
  next.stream = next.owned_stream.get();
  next.owned_sim_object =
      open_sim_case_object(type.c_str(), pairing_for_stream_class(class_id).sim_class);
  next.sim_object = next.owned_sim_object.get();
  return true;
}

}  // namespace

int st_prop_find_slot_in_base_chain(CqnSimCaseObject* sim_object, CqnStream* stream,
                                    const CqnString& slot_name, CqnSlot& result,
                                    std::uint32_t& location, BasisType basis) {
  return st_prop_find_slot_in_base_chain(sim_object, stream, slot_name.Text(), result, location,
                                         basis);
}

int st_prop_find_slot_in_base_chain(CqnSimCaseObject* sim_object, CqnStream* stream,
                                    const char* slot_name, CqnSlot& result, std::uint32_t& location,
                                    BasisType basis) {
  result.Clear();
  const char* name = slot_name != nullptr ? slot_name : "";
  Level level;
  level.sim_object = sim_object;
  level.stream = stream;
  // The first stream joins the visited ones only when a base is opened:
  // most slots are found on the first level, where nothing is compared.
  Visited visited;
  bool first_level = true;
  std::vector<BasisType> levels;  // the bases of the levels above the current one
  BasisType current = basis;
  for (;;) {
    if (copy_own_slot(level.stream, name, result)) {
      location = reported_location(levels, COMP_LOC_STREAM);
      return 1;
    }
    if (copy_own_slot(level.sim_object, name, result)) {
      location = reported_location(levels, COMP_LOC_SIMCASE);
      return 1;
    }
    if (first_level) {
      first_level = false;
      if (stream != nullptr && stream->IsValid())
        visited.emplace_back(stream->ClassId(), stream->ObjectName());
    }
    Level next;
    BasisType kind = BASIS_DIRECT;
    if (!open_base(level, visited, next, kind)) {
      result.Clear();
      return 0;
    }
    levels.push_back(current);
    current = kind;
    level = std::move(next);
  }
}

unsigned long st_prop_find_stream_class(const CqnString& name) {
  if (name.IsEmpty() || name.IsBlank() || static_cast<std::size_t>(name.GetLength()) > kLineWidth)
    return 0;
  for (unsigned long class_id : kStreamClassProbeOrder) {
    std::unique_ptr<CqnStream> stream = open_project_stream(name.Text(), class_id);
    if (stream && stream->IsValid()) return class_id;
  }
  return 0;
}

}  // namespace stprop

#include "components/base_chain.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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
BasisType reference_kind(const char* base_stream) {
  switch (base_stream[0]) {
    case '\0':
    case '$':
      return BASIS_DIRECT;
    case '@':
      return BASIS_AT_REFERENCE;
    default:
      return BASIS_OTHER;
  }
}

// The code a slot found below the first stream is reported with: the
// outermost level reached directly or through '@' decides; levels reached
// through other references keep the code found. Fed the bases of the
// levels above the current one, outermost first.
class ReportedLocation {
 public:
  void pass(BasisType basis) noexcept {
    if (code_ != 0) return;
    if (basis == BASIS_DIRECT) code_ = COMP_LOC_STREAM;
    if (basis == BASIS_AT_REFERENCE) code_ = COMP_LOC_BASE_AT;
  }
  std::uint32_t of(std::uint32_t found) const noexcept { return code_ != 0 ? code_ : found; }

 private:
  std::uint32_t code_ = 0;
};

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

// The streams searched so far, by class and name: the caller's stream by
// its own name (alive for the whole search), then the bases opened. Chains
// are short: the first few bases are kept in place, in storage that is
// only written as they are added (a search that opens no base costs
// nothing here), any further ones in a vector.
class Visited {
 public:
  void add_first(unsigned long class_id, const char* name) {
    first_class_ = class_id;
    first_name_ = name;
    has_first_ = true;
  }
  // name: a base's "Type" text, at most kLineWidth characters.
  void add(unsigned long class_id, std::string_view name) {
    if (count_ < kInPlace && name.size() <= kLineWidth) {
      InPlace& entry = in_place_[count_];
      entry.class_id = class_id;
      entry.length = name.size();
      std::memcpy(entry.name, name.data(), name.size());
      ++count_;
    } else {
      more_.push_back(Entry{class_id, std::string(name)});
    }
  }
  bool seen(unsigned long class_id, std::string_view name) const {
    if (has_first_ && first_class_ == class_id && first_name_ == name) return true;
    for (std::size_t i = 0; i < count_; ++i)
      if (in_place_[i].class_id == class_id && in_place_[i].view() == name) return true;
    for (const Entry& entry : more_)
      if (entry.class_id == class_id && entry.name == name) return true;
    return false;
  }

 private:
  struct InPlace {
    unsigned long class_id;
    std::size_t length;
    char name[kLineWidth];
    std::string_view view() const noexcept { return {name, length}; }
  };
  struct Entry {
    unsigned long class_id = 0;
    std::string name;
  };
  static constexpr std::size_t kInPlace = 4;
  bool has_first_ = false;
  unsigned long first_class_ = 0;
  std::string_view first_name_;
  std::size_t count_ = 0;  // entries of in_place_ written
  InPlace in_place_[kInPlace];
  std::vector<Entry> more_;
};

// Opens the base stream of level's stream into next; false at the end of
// the chain. kind receives the kind of the reference.
bool open_base(const Level& level, Visited& visited, Level& next, BasisType& kind) {
  CqnStream* stream = level.stream;
  if (stream == nullptr || !stream->IsValid()) return false;
  BoundedText<kLineWidth> base_stream;
  if (!read_text(stream, slot::kBaseStream, base_stream)) return false;
  kind = reference_kind(base_stream.c_str());
  BoundedText<kLineWidth> type;
  if (!read_text(stream, slot::kType, type)) return false;
  unsigned long class_id = st_prop_find_stream_class(CqnString(type.c_str()));
  if (class_id == 0 || visited.seen(class_id, type.view())) return false;
  next.owned_stream = open_project_stream(type.c_str(), class_id);
  if (!next.owned_stream || !next.owned_stream->IsValid()) return false;
  visited.add(class_id, type.view());
  next.stream = next.owned_stream.get();
  next.owned_sim_object =
      open_sim_case_object(type.c_str(), pairing_for_stream_class(class_id).sim_class);
  next.sim_object = next.owned_sim_object.get();
  return true;
}

// The search below the first level, where neither the stream nor its
// simulator-case object holds the slot: the first stream joins the
// visited ones, then each base is opened and searched in turn.
[[gnu::noinline]] int search_bases(CqnStream* stream, const char* name, CqnSlot& result,
                                   std::uint32_t& location, BasisType basis) {
  Visited visited;
  if (stream != nullptr && stream->IsValid())
    visited.add_first(stream->ClassId(), stream->ObjectName());
  Level level;
  level.stream = stream;
  ReportedLocation reported;  // fed the bases of the levels above the current one
  BasisType current = basis;
  for (;;) {
    Level next;
    BasisType kind = BASIS_DIRECT;
    if (!open_base(level, visited, next, kind)) {
      result.Clear();
      return 0;
    }
    reported.pass(current);
    current = kind;
    level = std::move(next);
    if (copy_own_slot(level.stream, name, result)) {
      location = reported.of(COMP_LOC_STREAM);
      return 1;
    }
    if (copy_own_slot(level.sim_object, name, result)) {
      location = reported.of(COMP_LOC_SIMCASE);
      return 1;
    }
  }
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
  // Most slots are found on the first level, where nothing is compared.
  if (copy_own_slot(stream, name, result)) {
    location = COMP_LOC_STREAM;
    return 1;
  }
  if (copy_own_slot(sim_object, name, result)) {
    location = COMP_LOC_SIMCASE;
    return 1;
  }
  return search_bases(stream, name, result, location, basis);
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

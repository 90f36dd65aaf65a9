/*
 * Turns the text trace of host calls into a list of small ops and makes the same calls again from
 * it. take parses entries into ops, with texts interned and objects replaced by slot numbers;
 * replay walks the ops with a table of live objects indexed by those slots. What is taken before
 * the first begin_stream is the run's start, and its objects stay open across streams;
 * begin_stream must precede each stream's entries, since it drops the names of the stream before.
 * Parsing depends on order, because an entry refers to the objects opened most recently.
 */
#include "bench/host_calls.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "host/qnobject.h"
#include "host/qnprop.h"
#include "host/qnunits.h"
#include "host/qnutil.h"
#include "hostlib/text_form.h"

namespace stprop_bench {

// parse and replay share one contract per code: which Op fields hold what. flag, for instance, is
// the inheritance choice for the Get codes, a constructor argument for NewGeneric and an index
// into the function tables for the Lib codes. A new code needs both a keep in parse and a case in
// replay.
enum class HostCallLog::Code : std::uint8_t {
  BeginStream,
  NewSimCaseObject,
  NewStream,
  NewGeneric,
  NewSysGeneric,
  NewProject,
  NewSimCase,
  NewDatabase,
  DbOpen,
  DbExists,
  DbDelete,
  DbClose,
  GetText,
  GetNumber,
  GetSlot,
  SetNumber,
  SetText,
  SetList,
  DeleteAttribute,
  LoadAllSlots,
  GetParents,
  GetLineName,
  InUnits,
  PairInUnits,
  UnitsIsOpen,
  UnitsOpen,
  UnitsClose,
  UnitType,
  UnitsAdjust,
  UnitsEquivalent,
  LibForPhase,
  LibForStream,
  CorrespondingGas,
  CorrespondingLiquid,
  IsFluid,
  IsMap,
  PropertyFileName,
  PropInitialize,
  PropTerminate,
  ListPopFirst,
  List2Value,
  List2Sort,
  ConvertToDouble,
  Message,
  ItemMessage,
  WaitCursor,
};

namespace {

// "Name(a, b, ...)": the name and the arguments, split at ", " outside
// quoted texts. A list written by SetValue ("list ...") runs to the end.
bool split_entry(std::string_view entry, std::string_view& name,
                 std::vector<std::string_view>& args) {
  args.clear();
  const std::size_t open = entry.find('(');
  // Anything not shaped like a call is refused, and parse then files it under unknown_.
  if (open == std::string_view::npos || entry.empty() || entry.back() != ')') return false;
  name = entry.substr(0, open);
  std::string_view body = entry.substr(open + 1, entry.size() - open - 2);
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t end = pos;
    // A quote closes the text only before ", " or at the end of the body, so inner quotes and
    // commas survive: the body "a"b, c", 2 gives two arguments, "a"b, c" and 2.
    if (body[pos] == '"') {
      end = pos + 1;
      while (end < body.size() &&
             !(body[end] == '"' && (end + 1 == body.size() || body.compare(end + 1, 2, ", ") == 0)))
        ++end;
      end = end < body.size() ? end + 1 : end;
    } else if (body.compare(pos, 5, "list ") == 0) {
      end = body.size();
    } else {
      end = body.find(", ", pos);
      if (end == std::string_view::npos) end = body.size();
    }
    args.push_back(body.substr(pos, end - pos));
    pos = end < body.size() ? end + 2 : end;
  }
  return true;
}

// The size test keeps a lone quote from counting as both ends, which would make the length in
// unquoted wrap round.
bool is_quoted(std::string_view t) { return t.size() >= 2 && t.front() == '"' && t.back() == '"'; }
std::string_view unquoted(std::string_view t) {
  return is_quoted(t) ? t.substr(1, t.size() - 2) : t;
}

// from_chars leaves v alone when it finds no number or one out of range, so such a token gives 0;
// text after the number is ignored.
double number_of(std::string_view t) {
  double v = 0.0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

// The index is stored in the op and picks the function at replay, so each name table must keep the
// order of its function table: index 1 is lib_vis_for_phase in both phase tables.
struct Library {
  const char* name;
  std::uint8_t index;
};
constexpr Library kByPhase[] = {{"lib_cp_for_phase", 0},
                                {"lib_vis_for_phase", 1},
                                {"lib_cond_for_phase", 2},
                                {"lib_st_for_phase", 3}};
constexpr Library kByStream[] = {{"lib_cp_for_stream", 0},
                                 {"lib_vis_for_stream", 1},
                                 {"lib_cond_for_stream", 2},
                                 {"lib_st_for_stream", 3}};

using PhaseFn = double (*)(const char*, double, double, const char*);
using StreamFn = double (*)(CqnValueObject*, double, double, const char*);
constexpr PhaseFn kPhaseFns[] = {lib_cp_for_phase, lib_vis_for_phase, lib_cond_for_phase,
                                 lib_st_for_phase};
constexpr StreamFn kStreamFns[] = {lib_cp_for_stream, lib_vis_for_stream, lib_cond_for_stream,
                                   lib_st_for_stream};

}  // namespace

// The current simulator case and project fall back to the ones opened before the first stream,
// because the replay deletes the previous stream's objects when it meets the BeginStream op. No
// database carries over.
void HostCallLog::begin_stream() {
  in_stream_ = true;
  stream_names_.clear();
  stream_handles_ = 0;
  nested_ = false;
  sim_case_ = start_sim_case_;
  project_ = start_project_;
  database_ = kNull;
  ops_.push_back(Op{Code::BeginStream});
}

void HostCallLog::take(const std::vector<std::string>& entries) {
  for (const std::string& e : entries) parse(e);
}

// Returns the id of an equal text already stored, else stores it. Ids are positions in texts_, so
// nothing may be removed from it or reordered while ops exist.
std::uint32_t HostCallLog::text(std::string_view t) {
  auto it = text_ids_.find(std::string(t));
  if (it != text_ids_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace_back(t);
  text_ids_.emplace(texts_.back(), id);
  return id;
}

// The test is made before the quotes go, so the bare token null becomes kNull while a quoted
// "null" stays a text of four letters.
std::uint32_t HostCallLog::text_or_null(std::string_view token) {
  return token == "null" ? kNull : text(unquoted(token));
}

// The stream's own names are looked up first and hide equal names from the run's start. slot is
// left unchanged when the name is unknown.
bool HostCallLog::handle_of(std::string_view desc, std::uint32_t& slot) const {
  const std::string key(desc);
  if (in_stream_) {
    auto it = stream_names_.find(key);
    if (it != stream_names_.end()) return slot = it->second, true;
  }
  auto it = start_names_.find(key);
  if (it == start_names_.end()) return false;
  slot = it->second;
  return true;
}

// Each new handle takes a slot of its own: the one its name had in this
// stream (whose earlier handle the replay then deletes), else the next.
std::uint32_t HostCallLog::new_handle(std::string_view desc) {
  // Slots below kStreamBase belong to the run's start and the rest to the current stream. In a
  // stream, opening A, B and A again gives kStreamBase, kStreamBase + 1 and kStreamBase once more.
  const std::string key(desc);
  if (!in_stream_) {
    auto [it, added] = start_names_.emplace(key, start_handles_);
    // Throws as the count reaches kStreamBase, before a start slot could run into the stream
    // slots.
    if (added && ++start_handles_ == kStreamBase)
      throw std::length_error("too many handles before the first stream");
    return it->second;
  }
  auto [it, added] = stream_names_.emplace(key, kStreamBase + stream_handles_);
  if (added) {
    ++stream_handles_;
    // The largest count over all streams sets the size of the table in replay.
    if (stream_handles_ > max_stream_handles_) max_stream_handles_ = stream_handles_;
  }
  return it->second;
}

// Inside a by-stream estimate the property library opens the project
// stream paired with the object and the composition object its
// "composition object" names, and reads that slot: those handles and reads
// are the library's own, replayed by replaying the estimate. The module
// itself goes on with the units library or another estimate.
bool HostCallLog::library_nested(std::string_view name, const std::vector<std::string_view>& args) {
  // After lib_cp_for_stream, a CqnProject entry and then a CqnStream entry are swallowed and leave
  // project_ and the known names as they were. The first entry of another kind clears nested_ and
  // is parsed as usual, so a later CqnProject counts again.
  if (!nested_) return false;
  const bool composition_read = name == "GetValueWithInheritance" && args.size() == 3 &&
                                unquoted(args[1]) == "composition object" && args[2] == "text";
  if (composition_read || name == "CqnProject" || name == "CqnStream" || name == "CqnGenericObject")
    return true;
  nested_ = false;
  return false;
}

void HostCallLog::parse(const std::string& entry) {
  std::string_view name;
  std::vector<std::string_view> args;
  if (!split_entry(entry, name, args)) {
    unknown_.push_back(entry);
    return;
  }
  if (library_nested(name, args)) return;
  // A missing argument reads as an empty view, which number_of turns into 0.
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string_view(); };
  auto handle = [&](std::size_t i, std::uint32_t& slot) { return handle_of(arg(i), slot); };
  Op op{Code::BeginStream};
  // Copies op as it stands, so its fields must be filled in before the call.
  auto keep = [&](Code c) {
    op.code = c;
    ops_.push_back(op);
  };
  // An entry that is understood but cannot be replayed is only counted.
  auto skip = [&] { ++skipped_; };

  // Handles.
  if (name == "CqnSimCaseObject") {
    op.s1 = text(unquoted(arg(0)));
    op.x = number_of(arg(1));
    op.b = sim_case_;
    // Later entries name an object by class number and name, so CqnSimCaseObject("S1", 705) is
    // filed as 705:S1.
    op.a = new_handle(std::string(arg(1)) + ":" + std::string(unquoted(arg(0))));
    return sim_case_ == kNull ? skip() : keep(Code::NewSimCaseObject);
  }
  if (name == "CqnStream") {
    op.s1 = text(unquoted(arg(0)));
    op.x = number_of(arg(1));
    op.b = project_;
    op.a = new_handle(std::string(arg(1)) + ":" + std::string(unquoted(arg(0))));
    return project_ == kNull ? skip() : keep(Code::NewStream);
  }
  if (name == "CqnGenericObject" || name == "CqnSysGenericObject") {
    const bool sys = name == "CqnSysGenericObject";
    op.x = number_of(arg(0));
    op.s1 = text_or_null(arg(1));
    op.s2 = text_or_null(arg(2));
    op.flag = !sys && arg(3) != "0";
    // The key starts with 100 whatever number the first argument gives.
    op.a = new_handle("100:" + std::string(unquoted(arg(2))));
    return keep(sys ? Code::NewSysGeneric : Code::NewGeneric);
  }
  if (name == "CqnProject") {
    op.s1 = text_or_null(arg(0));
    op.s2 = text_or_null(arg(1));
    // The projects of one stream share one key and so one slot: a second one replaces the first in
    // the replay, and CqnStream objects opened afterwards take it as their parent.
    op.a = project_ = new_handle("project");
    if (!in_stream_) start_project_ = project_;
    return keep(Code::NewProject);
  }
  if (name == "CqnSimCase") {
    op.s1 = text_or_null(arg(0));
    op.s2 = text_or_null(arg(1));
    op.s3 = text_or_null(arg(2));
    op.x = number_of(arg(3));
    op.a = sim_case_ = new_handle("simcase");
    if (!in_stream_) start_sim_case_ = sim_case_;
    return keep(Code::NewSimCase);
  }
  if (name == "CqnODB") {
    op.x = number_of(arg(0));
    op.s1 = text_or_null(arg(1));
    op.a = database_ = new_handle("database");
    return keep(Code::NewDatabase);
  }
  if (name.substr(0, 7) == "CqnODB:") {
    // The database methods show no handle in the trace and so go to the database opened last; with
    // none open the entry is skipped.
    if (database_ == kNull) return skip();
    op.a = database_;
    if (name == "CqnODB::Open") return keep(Code::DbOpen);
    if (name == "CqnODB::Close") return keep(Code::DbClose);
    op.s1 = text_or_null(arg(0));
    if (name == "CqnODB::ObjectExists") return keep(Code::DbExists);
    if (name == "CqnODB::DeleteObjects") return keep(Code::DbDelete);
  }

  // Reads and writes of value objects.
  if (name == "GetValue" || name == "GetValueWithInheritance") {
    if (!handle(0, op.a)) return skip();
    op.s1 = text_or_null(arg(1));
    op.flag = name == "GetValueWithInheritance";
    // The third argument tells which overload was called; whatever is neither text nor number is
    // replayed with a CqnSlot.
    if (arg(2) == "text") return keep(Code::GetText);
    if (arg(2) == "number") return keep(Code::GetNumber);
    return keep(Code::GetSlot);
  }
  if (name == "SetValue") {
    if (!handle(0, op.a)) return skip();
    op.s1 = text_or_null(arg(1));
    // Four arguments mean the number form, with its units last. split_entry keeps a list as one
    // argument, so commas in it cannot raise the count.
    if (args.size() == 4) {
      op.x = number_of(arg(2));
      op.s2 = text_or_null(arg(3));
      return keep(Code::SetNumber);
    }
    if (arg(2).substr(0, 5) == "list ") {
      const auto items = qnhost::detail::split_list(arg(2).substr(5));
      // The items' text ids lie next to each other in list_texts_, with the first position in s3
      // and the count in y: with five ids stored already, a list of three gets 5 and 3, and the
      // replay reads positions 5, 6 and 7.
      op.s3 = static_cast<std::uint32_t>(list_texts_.size());
      op.y = static_cast<double>(items.size());
      for (const std::string& item : items) list_texts_.push_back(text(item));
      return keep(Code::SetList);
    }
    op.s2 = text_or_null(arg(2));
    return keep(Code::SetText);
  }
  if (name == "DeleteAttribute") {
    if (!handle(0, op.a)) return skip();
    op.s1 = text_or_null(arg(1));
    return keep(Code::DeleteAttribute);
  }
  if (name == "LoadAllSlots" || name == "GetParents" || name == "GetLineName") {
    if (!handle(0, op.a)) return skip();
    return keep(name == "LoadAllSlots" ? Code::LoadAllSlots
                : name == "GetParents" ? Code::GetParents
                                       : Code::GetLineName);
  }
  if (name == "GetSlotValueInUnits") {
    if (!handle(0, op.a)) return skip();
    // Four arguments mean the overload that takes a stream as its second object; both handles must
    // be known.
    if (args.size() == 4) {
      if (!handle(1, op.b)) return skip();
      op.s1 = text_or_null(arg(2));
      op.s2 = text_or_null(arg(3));
      return keep(Code::PairInUnits);
    }
    op.s1 = text_or_null(arg(1));
    op.s2 = text_or_null(arg(2));
    return keep(Code::InUnits);
  }

  // Units library.
  if (name == "units_is_open") return keep(Code::UnitsIsOpen);
  if (name == "units_open") return keep(Code::UnitsOpen);
  if (name == "units_close") return keep(Code::UnitsClose);
  if (name == "units_get_unit_type") return keep(Code::UnitType);
  if (name == "units_adjust") {
    op.s1 = text(arg(0));
    op.s2 = text(arg(1));
    return keep(Code::UnitsAdjust);
  }
  if (name == "units_get_eq_2") {
    op.s1 = text(arg(0));
    return keep(Code::UnitsEquivalent);
  }

  // Property library.
  for (const Library& l : kByPhase) {
    if (name != l.name) continue;
    op.flag = l.index;
    op.s1 = text_or_null(arg(0));
    op.x = number_of(arg(1));
    op.y = number_of(arg(2));
    op.s2 = text_or_null(arg(3));
    return keep(Code::LibForPhase);
  }
  for (const Library& l : kByStream) {
    if (name != l.name) continue;
    if (!handle(0, op.a)) return skip();
    op.flag = l.index;
    op.x = number_of(arg(1));
    op.y = number_of(arg(2));
    op.s2 = text_or_null(arg(3));
    // Set once the handle is known and the op is sure to be kept, so that library_nested drops the
    // calls the estimate makes itself; replaying both would do that work twice.
    nested_ = true;
    return keep(Code::LibForStream);
  }
  if (name == "lib_comp_get_corsp_gas" || name == "lib_comp_get_corsp_liq" ||
      name == "lib_comp_is_qnd_fluid" || name == "lib_comp_is_qnd_map") {
    op.s1 = text_or_null(arg(0));
    return keep(name == "lib_comp_get_corsp_gas"   ? Code::CorrespondingGas
                : name == "lib_comp_get_corsp_liq" ? Code::CorrespondingLiquid
                : name == "lib_comp_is_qnd_fluid"  ? Code::IsFluid
                                                   : Code::IsMap);
  }
  if (name == "lib_prop_init_get_pxprop_file_name_api") return keep(Code::PropertyFileName);
  if (name == "Prop32_Initialize") return keep(Code::PropInitialize);
  if (name == "Prop32_Terminate") return keep(Code::PropTerminate);

  // Lists and utilities.
  if (name == "list_pop_first" || name == "list2_get_slot_value" || name == "convert_todouble" ||
      name == "m_printf" || name == "_qn_ld_13") {
    op.s1 = text_or_null(arg(0));
    return keep(name == "list_pop_first"         ? Code::ListPopFirst
                : name == "list2_get_slot_value" ? Code::List2Value
                : name == "convert_todouble"     ? Code::ConvertToDouble
                : name == "m_printf"             ? Code::Message
                                                 : Code::ItemMessage);
  }
  if (name == "list2_sort_slots_numeric") return keep(Code::List2Sort);
  if (name == "qn_show_wait_cursor") return keep(Code::WaitCursor);
  // The procedural layer's operations by handles do not show their object.
  if (name.substr(0, 3) == "ob_" || name == "_qn_ld_10") return skip();
  // The whole entry is kept, so a call that has no branch above can be seen by its text.
  unknown_.push_back(entry);
}

void HostCallLog::replay(unsigned long user_instance) const {
  // Owns every replayed object; the slot numbers given out by new_handle index it, and an empty
  // slot is null.
  std::vector<std::unique_ptr<CqnBase>> handles(kStreamBase + max_stream_handles_);
  // The cast is unchecked: the slot must hold a value object at this point in the ops.
  auto value = [&](std::uint32_t slot) {
    return static_cast<CqnValueObject*>(handles[slot].get());
  };
  auto t = [&](std::uint32_t id) { return id == kNull ? nullptr : texts_[id].c_str(); };
  // Both lists live for the whole replay, because LoadAllSlots is given them and the list2 calls
  // recorded after it are passed the same two. The buffers and number below are scratch space
  // shared by the cases.
  CStrList names;
  CStrList values;
  char text_buffer[QN_MESSAGE_LEN];
  char units_buffer[QN_NAME_LEN];
  double number = 0.0;
  for (const Op& op : ops_) {
    switch (op.code) {
      case Code::BeginStream:
        // Start objects sit below kStreamBase and are spared, so projects and cases opened before
        // the first stream remain usable as parents.
        for (std::uint32_t i = kStreamBase; i < handles.size(); ++i) handles[i].reset();
        break;
      case Code::NewSimCaseObject:
        // The separate reset deletes the slot's old object before the new one is built; reset(new
        // ...) alone would build first and have both alive for a moment. The other New cases do
        // the same.
        handles[op.a].reset();
        handles[op.a].reset(new CqnSimCaseObject(t(op.s1), static_cast<unsigned long>(op.x),
                                                 static_cast<CqnSimCase*>(handles[op.b].get()), 0));
        break;
      case Code::NewStream:
        handles[op.a].reset();
        handles[op.a].reset(new CqnStream(t(op.s1), static_cast<unsigned long>(op.x),
                                          static_cast<CqnProject*>(handles[op.b].get()), 0));
        break;
      case Code::NewGeneric:
        handles[op.a].reset();
        handles[op.a].reset(new CqnGenericObject(static_cast<unsigned long>(op.x), t(op.s1),
                                                 t(op.s2), op.flag, nullptr, 0));
        break;
      case Code::NewSysGeneric:
        handles[op.a].reset();
        handles[op.a].reset(new CqnSysGenericObject(static_cast<unsigned long>(op.x), t(op.s1),
                                                    t(op.s2), 0, nullptr));
        break;
      case Code::NewProject:
        handles[op.a].reset();
        handles[op.a].reset(
            new CqnProject(user_instance, t(op.s1), t(op.s2), 0, nullptr, nullptr, 0));
        break;
      case Code::NewSimCase:
        handles[op.a].reset();
        handles[op.a].reset(
            new CqnSimCase(user_instance, t(op.s1), t(op.s2), t(op.s3), 0, static_cast<int>(op.x)));
        break;
      case Code::NewDatabase:
        handles[op.a].reset();
        handles[op.a].reset(new CqnODB(static_cast<unsigned long>(op.x), t(op.s1), 0));
        break;
      case Code::DbOpen:
        static_cast<CqnODB*>(handles[op.a].get())->Open(0);
        break;
      case Code::DbExists:
        static_cast<CqnODB*>(handles[op.a].get())->ObjectExists(t(op.s1));
        break;
      case Code::DbDelete:
        static_cast<CqnODB*>(handles[op.a].get())->DeleteObjects(t(op.s1));
        break;
      case Code::DbClose:
        static_cast<CqnODB*>(handles[op.a].get())->Close(0);
        break;
      case Code::GetText:
        if (op.flag)
          value(op.a)->GetValueWithInheritance(t(op.s1), text_buffer, nullptr, QN_TEXT_LEN);
        else
          value(op.a)->GetValue(t(op.s1), text_buffer, QN_TEXT_LEN);
        break;
      case Code::GetNumber:
        if (op.flag)
          value(op.a)->GetValueWithInheritance(t(op.s1), number, units_buffer, nullptr,
                                               QN_NAME_LEN);
        else
          value(op.a)->GetValue(t(op.s1), number, units_buffer, QN_NAME_LEN);
        break;
      case Code::GetSlot: {
        CqnSlot slot;
        if (op.flag)
          value(op.a)->GetValueWithInheritance(t(op.s1), slot, nullptr);
        else
          value(op.a)->GetValue(t(op.s1), slot);
        break;
      }
      case Code::SetNumber:
        value(op.a)->SetValue(t(op.s1), op.x, t(op.s2), 0);
        break;
      case Code::SetText:
        value(op.a)->SetValue(t(op.s1), t(op.s2), 0);
        break;
      case Code::SetList: {
        CStrList list;
        for (std::size_t i = 0; i < static_cast<std::size_t>(op.y); ++i)
          list.Append(t(list_texts_[op.s3 + i]));
        value(op.a)->SetValue(t(op.s1), list, 0);
        break;
      }
      case Code::DeleteAttribute:
        value(op.a)->DeleteAttribute(t(op.s1));
        break;
      case Code::LoadAllSlots:
        value(op.a)->LoadAllSlots(names, values, 0, 0);
        break;
      case Code::GetParents: {
        CStrList parents;
        static_cast<CqnGenericObject*>(handles[op.a].get())->GetParents(parents);
        break;
      }
      case Code::GetLineName:
        static_cast<CqnStream*>(handles[op.a].get())->GetLineName(text_buffer, QN_MESSAGE_LEN);
        break;
      case Code::InUnits:
        GetSlotValueInUnits(value(op.a), t(op.s1), number, t(op.s2));
        break;
      case Code::PairInUnits:
        GetSlotValueInUnits(value(op.a), static_cast<CqnStream*>(handles[op.b].get()), t(op.s1),
                            number, t(op.s2));
        break;
      case Code::UnitsIsOpen:
        units_is_open();
        break;
      case Code::UnitsOpen:
        units_open();
        break;
      case Code::UnitsClose:
        units_close();
        break;
      case Code::UnitType:
        units_get_unit_type();
        break;
      case Code::UnitsAdjust: {
        // parse keeps just the first two arguments of the call, so the amount converted here is a
        // fixed 1.
        double in = 1.0;
        double out = 0.0;
        units_adjust(t(op.s1), t(op.s2), &in, &out, units_buffer, "", "b");
        break;
      }
      case Code::UnitsEquivalent: {
        double in = 100.0;
        double out = 0.0;
        units_get_eq_2(t(op.s1), units_buffer, &in, &out, "", "b", QN_NAME_LEN);
        break;
      }
      case Code::LibForPhase:
        kPhaseFns[op.flag](t(op.s1), op.x, op.y, t(op.s2));
        break;
      case Code::LibForStream:
        kStreamFns[op.flag](value(op.a), op.x, op.y, t(op.s2));
        break;
      case Code::CorrespondingGas:
      case Code::CorrespondingLiquid: {
        char component[QN_NAME_LEN];
        // The name is copied into a local buffer, because the call is given it as a writable
        // argument with its size; a null text becomes an empty one.
        qnhost::detail::copy_out(component, sizeof component, t(op.s1) ? t(op.s1) : "");
        if (op.code == Code::CorrespondingGas)
          lib_comp_get_corsp_gas(t(op.s1), component, sizeof component);
        else
          lib_comp_get_corsp_liq(t(op.s1), component, sizeof component);
        break;
      }
      case Code::IsFluid:
        lib_comp_is_qnd_fluid(t(op.s1));
        break;
      case Code::IsMap:
        lib_comp_is_qnd_map(t(op.s1));
        break;
      case Code::PropertyFileName: {
        unsigned long instance = 0;
        lib_prop_init_get_pxprop_file_name_api(&instance, units_buffer, QN_NAME_LEN);
        break;
      }
      case Code::PropInitialize:
        Prop32_Initialize();
        break;
      case Code::PropTerminate:
        Prop32_Terminate();
        break;
      case Code::ListPopFirst: {
        // list_pop_first is given a writable copy, since the stored text is shared by all ops with
        // the same id.
        qnhost::detail::copy_out(text_buffer, sizeof text_buffer, t(op.s1) ? t(op.s1) : "");
        list_pop_first(text_buffer, units_buffer, QN_NAME_LEN);
        break;
      }
      case Code::List2Value:
        list2_get_slot_value(&names, &values, t(op.s1), nullptr);
        break;
      case Code::List2Sort:
        list2_sort_slots_numeric(&values, &names, 0);
        break;
      case Code::ConvertToDouble:
        convert_todouble(t(op.s1), &number);
        break;
      case Code::Message:
        // The text goes in as the argument of %s, so a percent sign in it is not taken as a
        // format.
        m_printf("%s", t(op.s1) ? t(op.s1) : "");
        break;
      case Code::ItemMessage:
        _qn_ld_13(nullptr, nullptr, nullptr, t(op.s1));
        break;
      case Code::WaitCursor:
        qn_show_wait_cursor();
        break;
    }
  }
  // Handles go in the reverse order of their slots: the run's start last.
  for (std::size_t i = handles.size(); i-- > 0;) handles[i].reset();
}

}  // namespace stprop_bench

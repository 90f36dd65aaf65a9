// The stand-in host's own interface, for a host program and for tests: the
// process-wide store of database files, its JSON form, counters, the
// message sinks and the test seams. The module never includes this header;
// it reaches the store only through the declarations in host/.
//
// Store model
// - A *file* is keyed by its path (what FnWithPath() answers; Fn() is the
//   part after the last '/'). It belongs to one user instance.
// - A file holds *records*: (class id, object name) -> slots, plus an ordered
//   list of parent names (inheritance, looked up as generic objects first,
//   then any record of that name in the same file) and a line name (streams;
//   empty = the object name).
// - A slot holds exactly one of: a number with a units text (empty = none),
//   a text, or a list of texts. Slot names match exactly (case matters).
// - A *project* is named by the two project texts: its file path and its
//   name. Its file holds its streams (3005, 3105, 3205, 3305) and generic
//   objects such as "QUARNEL sizer options". Its simulator cases (normally
//   one, "proc") each name a file of their own holding simulator-case
//   objects (705, 805, 905) and a stored simulator type.
// - The property library's data file is a file like any other, flagged as
//   the property file and opened under its own instance number.
#ifndef STPROP_HOSTLIB_QNSTORE_H
#define STPROP_HOSTLIB_QNSTORE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../host/qnobject.h"

namespace qnhost {

// ---------------------------------------------------------------------------
// Slot values

struct SlotValue {
  enum class Kind { Number, Text, List };
  Kind kind = Kind::Number;
  double number = 0.0;
  std::string text;  // units of a number, or the text
  std::vector<std::string> list;

  static SlotValue Number(double v, std::string units = {});
  static SlotValue Text(std::string t);
  static SlotValue List(std::vector<std::string> items);
  bool operator==(const SlotValue& o) const;
  // The value text (LoadAllSlots form): "1000 LB/H", a text as is, a list in
  // text form.
  std::string ValueText() const;
};

// ---------------------------------------------------------------------------
// Building and inspecting the store (host programs and tests)

struct ObjectRef {
  std::string file;  // file path
  unsigned long class_id = 0;
  std::string name;
};

// Empties the store: files, projects, unit system, counters, messages,
// seams and fault injections all back to their start.
QNHOST_API void reset();

// Files.
QNHOST_API void add_file(const std::string& path, unsigned long user_instance = 1);
QNHOST_API bool has_file(const std::string& path);
// Marks path as the property library's data file, opened under instance.
QNHOST_API void set_property_file(const std::string& path, unsigned long instance);

// Projects and their simulator cases.
QNHOST_API void add_project(const std::string& file, const std::string& name);
QNHOST_API void add_sim_case(const std::string& project_file, const std::string& case_name,
                             const std::string& case_file, int sim_type);
QNHOST_API void set_unit_type(int unit_type);
QNHOST_API int unit_type();

// Records. add_object creates (or finds) the record and answers its ref.
QNHOST_API ObjectRef add_object(const std::string& file, unsigned long class_id,
                                const std::string& name);
QNHOST_API bool object_exists(const ObjectRef& ref);
QNHOST_API void remove_object(const ObjectRef& ref);
QNHOST_API void set_slot(const ObjectRef& ref, const std::string& slot, const SlotValue& v);
QNHOST_API std::optional<SlotValue> get_slot(const ObjectRef& ref, const std::string& slot);
QNHOST_API void erase_slot(const ObjectRef& ref, const std::string& slot);
// All slots of a record, in name order.
QNHOST_API std::vector<std::pair<std::string, SlotValue>> slots(const ObjectRef& ref);
// A slot of a record read where it is stored, nothing copied: its name, the
// kind of its value, a number's value, the units of a number or the text
// (empty for a list) and a list's items. It holds only during the visit.
struct SlotRead {
  const std::string& name;
  SlotValue::Kind kind;
  double number;
  const std::string& text;
  const std::vector<std::string>& list;
  SlotValue value() const;
};
// Calls visit with each slot of a record (none when there is no such
// record), in name order when in_name_order, else in the record's own
// order. visit must not write the store.
QNHOST_API void visit_slots(const ObjectRef& ref, bool in_name_order,
                            const std::function<void(const SlotRead&)>& visit);
QNHOST_API void set_parents(const ObjectRef& ref, const std::vector<std::string>& parents);
QNHOST_API void set_line_name(const ObjectRef& ref, const std::string& line_name);
// Every record of a file, in the order they were added.
QNHOST_API std::vector<ObjectRef> objects(const std::string& file);

// Convenience: the project's file and its "proc" simulator case file.
struct ProjectInfo {
  std::string file;
  std::string name;
  std::string sim_case_file;  // empty when the project has no "proc" case
  int sim_type = 0;
  unsigned long user_instance = 1;
};
QNHOST_API std::vector<ProjectInfo> projects();

// The two procedural handles of an object (null, null when it does not
// exist), and of an open handle.
QNHOST_API void object_handles(const ObjectRef& ref, void** handle_a, void** handle_b);
QNHOST_API void object_handles(const CqnBaseObject& object, void** handle_a, void** handle_b);

// ---------------------------------------------------------------------------
// JSON form of the whole store

struct LoadError {
  std::string place;    // "object 3005:FEED, slot \"TOTAL MASS FLOW\"" or a JSON position
  std::string message;  // what is wrong
};

// Replaces the store with the document. On error the store is left exactly
// as it was and the error names the place. `source` names the document in
// messages (a file name).
QNHOST_API std::optional<LoadError> load_json(const std::string& text,
                                              const std::string& source = "document");
// A document read in pieces: read puts up to size bytes of it into buffer
// and answers how many, 0 at its end (it may throw to stop the load).
using JsonReader = std::function<std::size_t(char* buffer, std::size_t size)>;
// As load_json(text, source), the document read through read: a store in
// the save's own layout is loaded as its pieces come, and its text is
// never held whole. Any other document is loaded or refused as
// load_json(whole(), source) would, whole() giving its whole text again.
QNHOST_API std::optional<LoadError> load_json(const JsonReader& read,
                                              const std::function<std::string()>& whole,
                                              const std::string& source = "document");
QNHOST_API std::string save_json();
// As save_json, without the file the property library put in the store from
// its own data file: the store as a report (that file is the host's own).
// Every file read from a document is kept, a property file among them.
QNHOST_API std::string save_json_without_property_file();
// The save handed to write in pieces of about 1 MiB, in order, so that the
// whole text is never in memory: the bytes are save_json()'s, or
// save_json_without_property_file()'s. Answers false when write refused a
// piece (answered false); nothing more is handed to it after that. The
// records of a large store are formatted on several threads (see
// docs/store-format.md), but write is called on the calling thread only,
// and no thread outlives the call; the store must not change meanwhile.
using JsonWriter = std::function<bool(const char* data, std::size_t size)>;
QNHOST_API bool write_json(const JsonWriter& write, bool with_property_file = true);
// Loads the property library's data file (data/qnprop.json form) into the
// store without touching the rest of it. A file of that name already in the
// store that the library did not put there is never replaced: the tables
// are read, and the error says so.
QNHOST_API std::optional<LoadError> load_property_data(const std::string& text,
                                                       const std::string& source);
// The property library's data file and its component database read ahead,
// on a thread of their own, while the caller does other work (a report's
// load): the next Prop32_Initialize takes what was read, says what the
// reading said, and keeps the data, as it would have read them itself then
// (it reads them again if the data directories have changed since). The
// thread touches neither the store nor the library's state. One lives at a
// time (a second, or one that cannot start a thread, reads nothing and the
// start reads for itself); ending it waits for its thread.
class QNHOST_API PropertyDataReadAhead {
 public:
  PropertyDataReadAhead();
  PropertyDataReadAhead(const PropertyDataReadAhead&) = delete;
  PropertyDataReadAhead& operator=(const PropertyDataReadAhead&) = delete;
  ~PropertyDataReadAhead();

 private:
  bool own_ = false;
};

// ---------------------------------------------------------------------------
// Counters: what the store, the units library and the property library did.

struct Counters {
  // database reads, by kind of value asked for
  std::uint64_t read_text = 0;
  std::uint64_t read_number = 0;
  std::uint64_t read_slot = 0;
  std::uint64_t read_inherited = 0;  // reads that went through inheritance (subset)
  std::uint64_t read_in_units = 0;   // GetSlotValueInUnits and ob_get_and_adjust
  std::uint64_t read_line_name = 0;
  std::uint64_t read_all_slots = 0;
  // writes and deletions
  std::uint64_t write_number = 0;
  std::uint64_t write_text = 0;
  std::uint64_t write_list = 0;
  std::uint64_t delete_slot = 0;
  std::uint64_t delete_object = 0;
  std::uint64_t create_object = 0;
  // object handles constructed and host-heap blocks live
  std::uint64_t handles_opened = 0;
  std::int64_t heap_blocks_live = 0;
  // units library
  std::uint64_t units_opens = 0;
  std::uint64_t units_closes = 0;
  std::uint64_t conversions = 0;
  std::uint64_t conversions_while_closed = 0;
  std::uint64_t conversion_cache_misses = 0;
  // property library
  std::uint64_t prop_initialize = 0;
  std::uint64_t prop_terminate = 0;
  std::uint64_t lib_calls = 0;
  // busy cursor requests
  std::uint64_t wait_cursor = 0;

  std::uint64_t reads() const {
    return read_text + read_number + read_slot + read_in_units + read_line_name + read_all_slots;
  }
  std::uint64_t writes() const { return write_number + write_text + write_list; }
};
QNHOST_API const Counters& counters();
QNHOST_API void reset_counters();

// ---------------------------------------------------------------------------
// Messages

// m_printf output; by default also written to stderr.
QNHOST_API const std::vector<std::string>& printed_messages();
// Messages recorded with sizing items by _qn_ld_13.
struct ItemMessage {
  void* item_a;
  void* item_b;
  void* item_c;
  std::string text;
};
QNHOST_API const std::vector<ItemMessage>& item_messages();
QNHOST_API void clear_messages();
// Where m_printf writes besides the list: null = nowhere; the default writes
// to stderr.
QNHOST_API void set_message_sink(std::function<void(const std::string&)> sink);

// ---------------------------------------------------------------------------
// Call trace: when on, every host operation appends "name(args)".
QNHOST_API void set_trace(bool on);
QNHOST_API const std::vector<std::string>& trace();
QNHOST_API void clear_trace();

// Write observer: when set, told of every slot written or deleted through an
// object handle (SetValue, DeleteAttribute), whether or not the trace is on;
// far cheaper than the trace for a host that only needs to know what was
// written. Null removes it; reset() removes it too. The event's texts are
// the writer's own and hold only during the call: an observer that keeps
// one copies it.
struct SlotWriteEvent {
  unsigned long class_id;
  std::string_view name;  // the object's name
  std::string_view slot;
  bool deleted;
};
QNHOST_API void set_write_observer(std::function<void(const SlotWriteEvent&)> observer);

// ---------------------------------------------------------------------------
// Test seams

// Property library answers: when set, every lib_*_for_stream and
// lib_*_for_phase call asks the override first; an engaged answer is
// returned instead of the library's own.
struct PropertyCall {
  std::string function;   // "lib_cp_for_stream", "lib_vis_for_phase", ...
  std::string component;  // by-phase calls; by-stream calls: the object name
  double t_k = 0.0;
  double p_atm = 0.0;
  std::string phase;
  // Filled when the call returns: the answer (-1 = no estimate) and where it
  // came from, so that a host can tell an estimate from a fallback.
  double answer = -1.0;
  // What answered: the database ("curated", "ChemSep", "curated and
  // ChemSep" for a mixture drawing on both) or "override"; empty with no
  // answer.
  std::string source;
  std::string method;    // the equation ("DIPPR 100") or mixing rule ("Wilke"); "" when not known
  double covered = 0.0;  // share of the composition the answer covers, on the rule's basis
  std::string reason;    // with no answer: why ("unknown component", "outside range", ...)
};
QNHOST_API void set_property_override(
    std::function<std::optional<double>(const PropertyCall&)> override_fn);
// The calls since reset(), in order; of a long run only the latest (at
// least 65536) are kept.
QNHOST_API const std::vector<PropertyCall>& property_calls();

// The property library's data file after Prop32_Initialize: the file read
// ("" when none was), what went wrong when none could be used, and the
// files searched for it, best first ($STPROP_DATA_DIR first when set).
struct PropertyDataStatus {
  bool loaded = false;
  std::string path;
  std::string problem;
  std::vector<std::string> searched;
};
QNHOST_API PropertyDataStatus property_data_status();

// Component names as a host or a user writes them: the library's own name
// for text, how it was matched ("name", "name in any case", "name spelt
// apart", "CAS number", "report synonym", "synonym", "formula"; "ambiguous"
// when several components match), and when nothing matched uniquely the
// candidates (those of an ambiguous text, or close names). A report's own
// synonyms are the text slots of a generic object "_component_synonyms_" in
// a project's file. Needs the library's data (Prop32_Initialize).
struct ComponentMatch {
  std::string name;  // empty: no unique match
  std::string how;
  std::vector<std::string> candidates;
};
QNHOST_API ComponentMatch find_component(const std::string& text);

// Fault injection: the n-th next host-heap allocation (1 = the next one)
// throws std::bad_alloc; the n-th next slot read throws std::runtime_error.
// 0 disarms.
QNHOST_API void fail_allocation_after(int n);
QNHOST_API void fail_read_after(int n);

}  // namespace qnhost

#endif

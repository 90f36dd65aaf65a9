// The object database's in-memory model, shared by the parts of the stand-in
// host that read and write it (handles, procedural layer, JSON form).
//
// Ids: every file, project and simulator case gets an id from one
// process-wide counter that never goes back, not even when the store is
// reset or replaced by a load. A record's id is its store's generation
// (another such counter, one step per store made) and its place in the
// store's flat array of records, which only grows: a removed record leaves
// its place empty for good. So no id is ever given twice, and an id leads
// to its record without a lookup. A handle keeps the ids it was bound to,
// so a handle whose record was removed (or whose store was replaced) finds
// nothing and answers IsValid() 0; no handle ever points into the store.
#ifndef STPROP_HOSTLIB_STORE_MODEL_H
#define STPROP_HOSTLIB_STORE_MODEL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/node_hash_map.h"
#include "hostlib/internal.h"
#include "hostlib/qnstore.h"
#include "hostlib/slot_table.h"

namespace qnhost::detail {

// Record ids by name, keyed by views of the records' own names (a record
// never moves, and its entry goes before its name does): a flat table, whose
// lookup reads one group of hash bytes and then the entry, where a node
// table reads a bucket, a node and the name.
using NameMap = absl::flat_hash_map<std::string_view, unsigned long>;

struct Record {
  unsigned long id = 0;
  unsigned long file_id = 0;
  unsigned long class_id = 0;
  std::string name;
  SlotTable slots;  // its values in the pool of the store that holds the record

  SlotView find_slot(std::string_view slot) const { return slots.find(slot); }
  SlotView find_slot(const char* slot) const { return slots.find(slot); }
  // The line name (empty = the object name) and the parent names, which
  // few records have: kept apart, made only when one is set. Read inline;
  // the empty ones are made once, not on first use behind a guard.
  const std::string& line_name() const { return extra_ ? extra_->line_name : kNoLineName; }
  const std::vector<std::string>& parents() const { return extra_ ? extra_->parents : kNoParents; }
  void set_line_name(std::string line_name);
  void set_parents(std::vector<std::string> parents);

 private:
  struct Extra {
    std::string line_name;
    std::vector<std::string> parents;
  };
  Extra& extra();
  std::unique_ptr<Extra> extra_;
  static const std::string kNoLineName;
  static const std::vector<std::string> kNoParents;
};

struct File {
  unsigned long id = 0;
  std::string path;
  std::string fn;  // the part after the last '/'
  unsigned long user_instance = 1;
  bool property_file = false;
  unsigned long property_instance = 0;
  // Put in the store by the property library from its own data file (not
  // read from a document): the host's, and left out of a report.
  bool library_data = false;
  std::vector<unsigned long> order;                     // record ids, as added
  std::unordered_map<unsigned long, NameMap> by_class;  // class -> name -> id
};

struct SimCaseEntry {
  unsigned long id = 0;
  std::string name;
  std::string file;
  std::optional<int> sim_type;  // none = the opener's type is used
};

struct ProjectEntry {
  unsigned long id = 0;
  std::string file;
  std::string name;
  std::vector<SimCaseEntry> cases;

  const SimCaseEntry* find_case(std::string_view case_name) const;
};

// Class ids the store keeps; a record of any other class is refused.
bool known_class(unsigned long class_id);
// Asked by every handle opened and every inherited read: answered inline.
inline bool stream_class(unsigned long class_id) {
  return class_id == QN_CLASS_STREAM_3005 || class_id == QN_CLASS_STREAM_3105 ||
         class_id == QN_CLASS_STREAM_3205 || class_id == QN_CLASS_STREAM_3305;
}
inline bool sim_object_class(unsigned long class_id) {
  return class_id == QN_CLASS_SIMCASE_705 || class_id == QN_CLASS_SIMCASE_805 ||
         class_id == QN_CLASS_SIMCASE_905;
}

// Whether a kept name is the text asked for. Names of one report mostly
// differ in their last bytes (S0000123, S0000124), so those are compared
// first, by one load each; a name of up to 16 bytes is then compared by
// one more load from its start (the two may overlap), a longer one by the
// rest of its bytes. A name that is not the one costs no call.
inline bool same_name(const std::string& kept, std::string_view name) {
  const std::size_t n = name.size();
  if (kept.size() != n) return false;
  const char* a = kept.data();
  const char* b = name.data();
  if (n >= 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    if (x != y) return false;
    if (n > 16) return std::memcmp(a, b, n - 8) == 0;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
  }
  if (n >= 4) {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::memcpy(&x, a + n - 4, 4);
    std::memcpy(&y, b + n - 4, 4);
    if (x != y) return false;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x == y;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Where a name's lookup is remembered: its length, its class and its last
// bytes (names of one report mostly differ at their ends), mixed. The
// bytes are read by at most two loads of fixed width, never a copy of a
// length known only at run time.
inline std::uint64_t recent_hash(std::string_view name, unsigned long salt) {
  const std::size_t n = name.size();
  const char* bytes = name.data();
  std::uint64_t tail = 0;
  if (n >= 8) {
    std::memcpy(&tail, bytes + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, bytes + n - 4, 4);
    tail = first | static_cast<std::uint64_t>(last) << 32;
  } else if (n != 0) {
    tail = static_cast<unsigned char>(bytes[0]) |
           static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[n / 2])) << 8 |
           static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[n - 1])) << 16;
  }
  // Mixed both ways (a product alone carries its input's bits only
  // upwards, so its low bits would not tell apart names that differ only
  // in their last bytes), so that every bit below depends on every byte.
  std::uint64_t h = tail ^ (static_cast<std::uint64_t>(salt) << 40) ^ n;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

unsigned long next_id();

// Records by their place in the store, in chunks that never move: a
// record's address holds while others are added.
class RecordArray {
 public:
  RecordArray() = default;
  RecordArray(RecordArray&& o) noexcept
      : chunks_(std::move(o.chunks_)), size_(std::exchange(o.size_, 0)) {}
  RecordArray& operator=(RecordArray&& o) noexcept {
    chunks_ = std::move(o.chunks_);
    size_ = std::exchange(o.size_, 0);
    return *this;
  }
  std::size_t size() const { return size_; }
  Record& operator[](std::size_t i) { return chunks_[i >> kShift][i & kMask]; }
  const Record& operator[](std::size_t i) const { return chunks_[i >> kShift][i & kMask]; }
  Record& emplace_back();
  // Empties the last record and gives its place back (only for one that
  // nothing has seen yet).
  void pop_back();

 private:
  static constexpr std::size_t kShift = 10;
  static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
  std::vector<std::unique_ptr<Record[]>> chunks_;
  std::size_t size_ = 0;
};

class Store {
 public:
  Store();

  // Files.
  File* file(std::string_view path);
  const File* file(std::string_view path) const;
  // A file by id: the one found last in its place is tried inline.
  File* file(unsigned long id) {
    File* recent = recent_files_by_id_[id % kRecentFiles];
    return recent != nullptr && recent->id == id ? recent : file_not_recent(id);
  }
  const File* file(unsigned long id) const { return const_cast<Store*>(this)->file(id); }
  File& add_file(const std::string& path, unsigned long user_instance);
  const std::vector<unsigned long>& file_order() const { return file_order_; }
  // The file marked as the property library's data file, if any.
  const File* property_file() const;
  void mark_property_file(File& f, unsigned long instance);

  // Records. A record's id: its store's generation above, its place plus
  // one below.
  static constexpr unsigned kPlaceBits = 32;
  static constexpr unsigned long kPlaceMask = (1UL << kPlaceBits) - 1;
  const Record* record(unsigned long file_id, unsigned long record_id) const {
    if ((record_id >> kPlaceBits) != generation_) return nullptr;
    // Place 0 (no record) wraps to the largest index and is refused as well.
    const std::size_t place = (record_id & kPlaceMask) - 1;
    if (place >= records_.size()) return nullptr;
    const Record& r = records_[place];
    return r.id == record_id && r.file_id == file_id ? &r : nullptr;
  }
  Record* record(unsigned long file_id, unsigned long record_id) {
    return const_cast<Record*>(std::as_const(*this).record(file_id, record_id));
  }
  // The id the next record added will get: it changes with every record
  // added and with the store itself, so that a lookup by name that found
  // nothing finds nothing while it stays the same.
  unsigned long next_record_id() const {
    return (generation_ << kPlaceBits) | (records_.size() + 1);
  }
  // A record by its file, class and name, or null. The record found last
  // under that name and class is tried inline; the other ways are not.
  const Record* find(const File& f, unsigned long class_id, std::string_view name) const {
    const std::uint64_t hash = recent_hash(name, class_id);
    if (const Record* r = recent_record(f, class_id, name, hash)) return r;
    return find_elsewhere(f, class_id, name, hash);
  }
  Record* find(const File& f, unsigned long class_id, std::string_view name) {
    return const_cast<Record*>(std::as_const(*this).find(f, class_id, name));
  }
  Record& add_record(File& f, unsigned long class_id, const std::string& name);
  // Asks for the memory that adding or finding a record of that name in
  // the file and class will read (a loader that knows the next name while
  // it builds the record before).
  void fetch_name_place(const File& f, unsigned long class_id, std::string_view name) const {
    const auto names = f.by_class.find(class_id);
    if (names != f.by_class.end()) names->second.prefetch(name);
  }
  bool remove_record(unsigned long file_id, unsigned long record_id);
  // The record a parent name stands for: the generic object of that name in
  // the same file, else a record of that name of the other classes, in class
  // order.
  const Record* resolve_parent(unsigned long file_id, std::string_view name) const;
  // A slot of the record or, when absent, of its parents: depth first, in
  // parent order, each record visited once.
  SlotView find_inherited(const Record& r, std::string_view slot) const;
  // The same for a name given by its interned id (slot_name_id), which
  // each record on the way is searched for without resolving it again.
  SlotView find_inherited(const Record& r, std::uint32_t slot) const;
  // A stream's inheritance: its own slots and parents, then its
  // simulator-case object (3005 -> 705, 3205 -> 905, 3305 -> 805, named by
  // the stream's line name) in the "proc" simulator case of the project
  // whose file holds the stream, with that object's own inheritance.
  SlotView find_stream_inherited(const Record& r, std::string_view slot) const;
  SlotView find_stream_inherited(const Record& r, std::uint32_t slot) const;
  // The simulator-case object a stream record pairs with, or null.
  const Record* paired_sim_object(const Record& stream) const;

  // Projects and simulator cases.
  const ProjectEntry* project(std::string_view file, std::string_view name) const;
  ProjectEntry* project(std::string_view file, std::string_view name);
  ProjectEntry& add_project(const std::string& file, const std::string& name);
  SimCaseEntry& add_sim_case(ProjectEntry& p, const std::string& case_name,
                             const std::string& case_file, std::optional<int> sim_type);
  const std::vector<ProjectEntry>& projects() const { return projects_; }

  // Whether the (file id, id) pair a handle was bound to still names a
  // record, a project or a simulator case.
  bool alive(unsigned long file_id, unsigned long id) const {
    if (record(file_id, id) != nullptr) return true;
    return id != 0 && entity_alive(file_id, id);
  }

  int unit_type = 0;

 private:
  absl::node_hash_map<unsigned long, File> files_;                 // a file never moves
  absl::flat_hash_map<std::string_view, unsigned long> file_ids_;  // views of the files' paths
  std::vector<unsigned long> file_order_;
  RecordArray records_;
  unsigned long generation_;
  std::vector<ProjectEntry> projects_;
  absl::flat_hash_map<unsigned long, unsigned long> entities_;  // project/case id -> file id
  // Lookups made lately, tried first (a record by name: the one found
  // lately under that name and class, then the places after the last one
  // found, below, then the tables). A caller opens the same one or two
  // objects of the same one or two files again and again, and comparing a
  // name with the one found there last time costs less than hashing it and
  // probing a table of every record of the class. Like the
  // rest of the store they are one thread's. A record entry keeps ids only,
  // so a removed record (or one of another store) is no longer found
  // through it; a record's name and class, and a file's id and path, never
  // change, and a file is never removed. The entry keeps the lookup's hash
  // as well: a place whose record is of another name (in a large store,
  // most often one not read for long, in no cache) is passed by without
  // reading that record.
  struct RecentRecord {
    unsigned long file_id = 0;
    unsigned long record_id = 0;
    std::uint64_t hash = 0;
  };
  static constexpr std::size_t kRecentRecords = 256;
  const Record* recent_record(const File& f, unsigned long class_id, std::string_view name,
                              std::uint64_t hash) const {
    const RecentRecord& recent = recent_records_[hash % kRecentRecords];
    if (recent.file_id != f.id || recent.hash != hash) return nullptr;
    const Record* r = record(f.id, recent.record_id);
    return r != nullptr && r->class_id == class_id && same_name(r->name, name) ? r : nullptr;
  }
  // A lookup whose name the recent records do not hold: the names missed
  // lately, the places after the last found, then the tables.
  const Record* find_elsewhere(const File& f, unsigned long class_id, std::string_view name,
                               std::uint64_t hash) const;
  static constexpr std::size_t kRecentFiles = 4;
  mutable std::array<RecentRecord, kRecentRecords> recent_records_{};
  mutable std::array<File*, kRecentFiles> recent_files_by_id_{};
  File* file_not_recent(unsigned long id);
  mutable std::array<File*, kRecentFiles> recent_files_by_path_{};
  mutable std::size_t recent_file_next_ = 0;
  // Entries of entities_ read lately (id 0 is no entity).
  mutable std::array<std::pair<unsigned long, unsigned long>, 4> recent_entities_{};
  mutable std::size_t recent_entity_next_ = 0;
  // Where the last record of a class in a file was found by name, for the
  // few (file, class) pairs asked for lately. Callers go through a file's
  // objects in the order they were added, so the record asked for next is
  // most often a few places after the last one: a look at those places
  // reads records next to one just read, where a probe of the name table
  // reads a place of its own, far from anything touched lately once the
  // store is large. An entry keeps ids and a place only; a record found
  // there is checked by its file, class and name, and a removed record's
  // place holds none.
  struct LastFound {
    unsigned long file_id = 0;
    unsigned long class_id = 0;
    std::size_t place = 0;
  };
  static constexpr std::size_t kLookAhead = 4;
  const Record* find_after_last(const File& f, unsigned long class_id, std::string_view name) const;
  void remember_found(const Record& r) const;
  mutable std::array<LastFound, 8> last_found_{};
  mutable std::size_t last_found_next_ = 0;
  // Names asked for lately that name no record of their file and class
  // (callers ask again and again whether an optional object is there, or
  // look for an object before making it): one comparison of the name
  // answers such a lookup where the tables would hash it and probe. An
  // entry holds until a record of its file, class and name is added (only
  // add_record adds one, and it drops the entry, which its name's hash
  // places where add_record looks); a record removed makes no name appear,
  // and records of other names leave it true.
  struct RecentMiss {
    unsigned long file_id = 0;
    unsigned long class_id = 0;
    std::string name;
  };
  static constexpr std::size_t kRecentMisses = 16;
  // The name tables alone; a record found there is remembered as the
  // recent one of its name and as the last found of its file and class.
  const Record* find_in_tables(const File& f, unsigned long class_id, std::string_view name,
                               std::uint64_t hash) const;
  mutable std::array<RecentMiss, kRecentMisses> recent_misses_{};
  // One step for every record, project or simulator case added, moved or
  // removed.
  std::uint64_t changes_ = 0;
  // Pairs of streams and their simulator-case objects found lately.
  struct KeptPair {
    unsigned long stream_id = 0;
    std::uint64_t epoch = 0;
    unsigned long sim_file_id = 0;
    unsigned long sim_id = 0;
  };
  static constexpr std::size_t kKeptPairs = 4;
  mutable std::array<KeptPair, kKeptPairs> kept_pairs_{};
  const Record* pair_sim_object(const Record& stream, unsigned long sim_class) const;
  unsigned long property_file_id_ = 0;
  bool entity_alive(unsigned long file_id, unsigned long id) const;
  // The texts and lists of every record's slots; its own allocation, so a
  // move of the store (a load) leaves the records' pointers to it good.
  std::unique_ptr<ValuePool> values_ = std::make_unique<ValuePool>();
};

// The process-wide store, and replacing it as a whole (a load). The store
// is made on first use and never destroyed: a process that ends with a
// large store need not free it record by record on the way out (the
// system takes the memory back whole); reset() and a load still free every
// record of the store they replace. Reaching it is a load of a
// constant-initialised pointer, with no guard for first use: every host
// operation reaches it several times; hidden, as the flags of internal.h.
extern constinit QNHOST_INTERNAL Store* g_store;
Store& make_store();
inline Store& store() {
  Store* s = g_store;
  return s != nullptr ? *s : make_store();
}
void replace_store(Store&& fresh);

// The record named by two procedural handles, or null.
const Record* record_of_handles(void* handle_a, void* handle_b);
Record* mutable_record_of_handles(void* handle_a, void* handle_b);
void handles_of(const Record& r, void** handle_a, void** handle_b);

// Host heap fault injection: true when the allocation being made must fail.
bool allocation_fault_due();

// Messages recorded by m_printf and _qn_ld_13 (reset_store empties them).
void clear_all_messages();

// Trace entry builder: the text is only made when the trace is on, and
// made out of line, so that the operation that traces carries none of its
// work (nor the registers and stack that work takes) on its way when off.
template <typename Make>
[[gnu::noinline, gnu::cold]] void trace_made(Make& make) {
  trace_call(make());
}
template <typename Make>
inline void trace_lazy(Make&& make) {
  if (tracing()) [[unlikely]]
    trace_made(make);
}
std::string quoted(const char* text);  // "text", or null
std::string describe(unsigned long class_id, const std::string& name);

}  // namespace qnhost::detail

#endif

// The host operations of a run, taken from the stand-in host's call trace
// and kept in a compact form, and their replay: the same operations with
// the same arguments, in the same order, against the same store, without
// the module. The replay's time is the floor under the module's own.
//
// What the trace does not show cannot be replayed: the handles' plain
// accessors (IsValid, ObjectName, ClassId, ...), the host's value types
// (CqnSlot, CStrList, CqnString) and the destruction of handles (a replayed
// handle lives until the next handle of the same name replaces it or its
// stream ends). Operations the trace names without their object (the
// procedural layer's reads by handles) are counted and skipped.
#ifndef STPROP_BENCH_HOST_CALLS_H
#define STPROP_BENCH_HOST_CALLS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace stprop_bench {

class HostCallLog {
 public:
  // Entries taken before the first stream belong to the run's start, and
  // their handles live to the end; each stream's handles end with it.
  void begin_stream();
  // Parses and keeps trace entries (in order).
  void take(const std::vector<std::string>& entries);

  std::size_t operations() const { return ops_.size(); }
  std::size_t skipped() const { return skipped_; }
  // Entries that named a host operation this log does not know.
  const std::vector<std::string>& unknown() const { return unknown_; }

  // Replays every operation. user_instance stands for the instance the
  // trace does not show (project and simulator case handles).
  void replay(unsigned long user_instance) const;

 private:
  enum class Code : std::uint8_t;
  struct Op {
    Code code;
    std::uint8_t flag = 0;  // inherit, create, which property, ...
    std::uint32_t a = 0;    // handle slots
    std::uint32_t b = 0;
    std::uint32_t s1 = 0;  // texts
    std::uint32_t s2 = 0;
    std::uint32_t s3 = 0;
    double x = 0.0;
    double y = 0.0;
  };
  static constexpr std::uint32_t kNull = 0xFFFFFFFFu;
  // Slots below this are the run's start's; a stream's handles follow.
  static constexpr std::uint32_t kStreamBase = 4096;

  void parse(const std::string& entry);
  std::uint32_t text(std::string_view t);
  std::uint32_t text_or_null(std::string_view token);
  // The handle slot of an object named "class:name": its latest handle.
  bool handle_of(std::string_view desc, std::uint32_t& slot) const;
  std::uint32_t new_handle(std::string_view desc);
  bool library_nested(std::string_view name, const std::vector<std::string_view>& args);

  std::vector<Op> ops_;
  std::vector<std::string> texts_;
  std::unordered_map<std::string, std::uint32_t> text_ids_;
  std::vector<std::uint32_t> list_texts_;  // items of lists written, by op (s3 = first, x = count)

  // Handle slots: those of the run's start, then one range reused by every
  // stream.
  bool in_stream_ = false;
  std::uint32_t start_handles_ = 0;
  std::uint32_t stream_handles_ = 0;
  std::uint32_t max_stream_handles_ = 0;
  std::unordered_map<std::string, std::uint32_t> start_names_;
  std::unordered_map<std::string, std::uint32_t> stream_names_;
  // The simulator case and project a new handle is opened under (the
  // latest opened; a stream's own ones end with it), and the latest
  // database handle.
  std::uint32_t sim_case_ = kNull;
  std::uint32_t project_ = kNull;
  std::uint32_t database_ = kNull;
  std::uint32_t start_sim_case_ = kNull;
  std::uint32_t start_project_ = kNull;

  // Inside a by-stream estimate: the entries are the library's own.
  bool nested_ = false;

  std::size_t skipped_ = 0;
  std::vector<std::string> unknown_;
};

}  // namespace stprop_bench

#endif

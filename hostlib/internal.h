// Shared internals of the stand-in host's libraries: the counters every
// part increments, the call trace, fault injection, and the reset hooks
// that qnhost::reset() calls in each part.
#ifndef STPROP_HOSTLIB_INTERNAL_H
#define STPROP_HOSTLIB_INTERNAL_H

#include <string>
#include <string_view>

#include "hostlib/qnstore.h"

namespace qnhost::detail {

// The counters qnhost::counters() answers and whether the call trace is
// on. Both are constant-initialised, so a bump or a test is a plain memory
// access with no guard for first use. These flags and counters are this
// library's alone (hidden): read where they lie, not through its table of
// addresses.
#define QNHOST_INTERNAL __attribute__((visibility("hidden")))
extern constinit QNHOST_INTERNAL Counters g_counters;
extern constinit QNHOST_INTERNAL bool g_tracing;

inline Counters& mutable_counters() { return g_counters; }

// Whether the call trace is on, and appending one entry.
inline bool tracing() { return g_tracing; }
void trace_call(const std::string& entry);
// Tells the write observer, when one is set, of a slot written or deleted:
// the object's name and the slot's as the writer has them (the texts are
// not measured again). Without an observer it is one test.
extern constinit QNHOST_INTERNAL bool g_write_observed;
void notify_write(unsigned long class_id, std::string_view name, std::string_view slot,
                  bool deleted);
inline void observe_write(unsigned long class_id, std::string_view name, std::string_view slot,
                          bool deleted) {
  if (g_write_observed) notify_write(class_id, name, slot, deleted);
}

// Fault injection: throws std::runtime_error when an armed read fault is
// due (store reads call it once per slot read). Disarmed, it is one test.
extern constinit QNHOST_INTERNAL int g_reads_to_fault;
void fail_read_step();
inline void maybe_fail_read() {
  if (g_reads_to_fault > 0) fail_read_step();
}

// Reset hooks, called by qnhost::reset().
void reset_units();             // units library: closed, conversion cache emptied
void reset_property_library();  // property library: seam, calls, initialised state
void reset_store();             // object database: files, projects, messages

// Units conversion used by the store's unit-converting reads.
// Answers false (value untouched) when the conversion is refused.
bool convert_units(std::string_view from, std::string_view to, double& value);

}  // namespace qnhost::detail

#endif

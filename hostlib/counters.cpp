// Counters, the call trace, fault injection, and the reset of the whole
// stand-in host.
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostlib/internal.h"
#include "hostlib/qnstore.h"
#include "hostlib/store_model.h"

namespace qnhost {

namespace {

struct Diagnostics {
  Counters counters;
  bool tracing = false;
  std::vector<std::string> trace;
  std::function<void(const SlotWriteEvent&)> write_observer;
  int allocations_to_fault = 0;  // 0 = disarmed
  int reads_to_fault = 0;
};

Diagnostics& diagnostics() {
  static Diagnostics d;
  return d;
}

// One step of an armed countdown: true when this is the one that fails.
bool countdown_due(int& left) {
  if (left <= 0) return false;
  return --left == 0;
}

}  // namespace

const Counters& counters() { return diagnostics().counters; }

// The live heap blocks are a level, not a count: they stay as they are.
void reset_counters() {
  Counters& c = diagnostics().counters;
  const std::int64_t live = c.heap_blocks_live;
  c = Counters{};
  c.heap_blocks_live = live;
}

void set_trace(bool on) { diagnostics().tracing = on; }

const std::vector<std::string>& trace() { return diagnostics().trace; }

void clear_trace() { diagnostics().trace.clear(); }

void set_write_observer(std::function<void(const SlotWriteEvent&)> observer) {
  diagnostics().write_observer = std::move(observer);
}

void fail_allocation_after(int n) { diagnostics().allocations_to_fault = n > 0 ? n : 0; }

void fail_read_after(int n) { diagnostics().reads_to_fault = n > 0 ? n : 0; }

void reset() {
  detail::reset_units();
  detail::reset_property_library();
  detail::reset_store();
  reset_counters();
  Diagnostics& d = diagnostics();
  d.tracing = false;
  d.trace.clear();
  d.write_observer = nullptr;
  d.allocations_to_fault = 0;
  d.reads_to_fault = 0;
}

namespace detail {

Counters& mutable_counters() { return diagnostics().counters; }

bool tracing() { return diagnostics().tracing; }

void observe_write(unsigned long class_id, const char* name, const char* slot, bool deleted) {
  const auto& observer = diagnostics().write_observer;
  if (observer) observer({class_id, name ? name : "", slot ? slot : "", deleted});
}

void trace_call(const std::string& entry) { diagnostics().trace.push_back(entry); }

void maybe_fail_read() {
  if (countdown_due(diagnostics().reads_to_fault))
    throw std::runtime_error("injected fault: slot read failed");
}

bool allocation_fault_due() { return countdown_due(diagnostics().allocations_to_fault); }

}  // namespace detail

}  // namespace qnhost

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
  std::vector<std::string> trace;
  std::function<void(const SlotWriteEvent&)> write_observer;
};

int allocations_to_fault = 0;  // 0 = disarmed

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

namespace detail {
constinit Counters g_counters{};
constinit bool g_tracing = false;
constinit bool g_write_observed = false;
constinit int g_reads_to_fault = 0;  // 0 = disarmed
}  // namespace detail

const Counters& counters() { return detail::g_counters; }

// The live heap blocks are a level, not a count: they stay as they are.
void reset_counters() {
  Counters& c = detail::g_counters;
  const std::int64_t live = c.heap_blocks_live;
  c = Counters{};
  c.heap_blocks_live = live;
}

void set_trace(bool on) { detail::g_tracing = on; }

const std::vector<std::string>& trace() { return diagnostics().trace; }

void clear_trace() { diagnostics().trace.clear(); }

void set_write_observer(std::function<void(const SlotWriteEvent&)> observer) {
  Diagnostics& d = diagnostics();
  d.write_observer = std::move(observer);
  detail::g_write_observed = static_cast<bool>(d.write_observer);
}

void fail_allocation_after(int n) { allocations_to_fault = n > 0 ? n : 0; }

void fail_read_after(int n) { detail::g_reads_to_fault = n > 0 ? n : 0; }

void reset() {
  detail::reset_units();
  detail::reset_property_library();
  detail::reset_store();
  reset_counters();
  Diagnostics& d = diagnostics();
  detail::g_tracing = false;
  d.trace.clear();
  d.write_observer = nullptr;
  detail::g_write_observed = false;
  allocations_to_fault = 0;
  detail::g_reads_to_fault = 0;
}

namespace detail {

void notify_write(unsigned long class_id, std::string_view name, std::string_view slot,
                  bool deleted) {
  const auto& observer = diagnostics().write_observer;
  if (observer) observer({class_id, name, slot, deleted});
}

void trace_call(const std::string& entry) { diagnostics().trace.push_back(entry); }

void fail_read_step() {
  if (countdown_due(g_reads_to_fault)) throw std::runtime_error("injected fault: slot read failed");
}

bool allocation_fault_due() { return countdown_due(allocations_to_fault); }

}  // namespace detail

}  // namespace qnhost

// Whether the load (qnhost::load_json) builds the store on a thread of its
// own beside the parse: for tests, which compare loads made both ways. Not
// part of the library's interface.
#ifndef STPROP_HOSTLIB_LOAD_TUNING_H
#define STPROP_HOSTLIB_LOAD_TUNING_H

namespace qnhost::detail {

struct LoadTuning {
  // Auto: the text is parsed on a thread of its own while the calling
  // thread builds the store, on a machine of two cores or more and for a
  // text longer than the reader's window (1 MiB); else both on the calling
  // thread. Never / Always: so whatever the text and the machine.
  enum class Thread { Auto, Never, Always };
  Thread build_thread = Thread::Auto;
  // With the build on its own thread, threads that parse the files'
  // objects in runs beside the one reading the text. -1: one per core but
  // two, at most 4, none on fewer than four cores; n: n (0: none).
  int run_parsers = -1;
};

// Applies to every load from now on; LoadTuning{} gives back the default.
void set_load_tuning(const LoadTuning& tuning);

}  // namespace qnhost::detail

#endif

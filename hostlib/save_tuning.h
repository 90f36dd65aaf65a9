// How the save (qnhost::write_json, save_json) spreads its work over
// threads: for tests, which compare saves made in different ways. Not part
// of the library's interface.
#ifndef STPROP_HOSTLIB_SAVE_TUNING_H
#define STPROP_HOSTLIB_SAVE_TUNING_H

#include <cstddef>

namespace qnhost::detail {

struct SaveTuning {
  // Threads that format records. 0: one per core the process may run on
  // but one, at most kMaxSaveThreads; none (the single-threaded save) on
  // one or two cores and for a store of fewer than a few pieces. n: n
  // threads whatever the store's size; 1 is the single-threaded save.
  unsigned threads = 0;
  // The text a thread formats at a time, about; 0: about 1 MiB.
  std::size_t piece_bytes = 0;
  // n > 0: the thread formatting the n-th run of records throws
  // std::bad_alloc there, as if its memory ran out (a save on one thread
  // is not affected).
  std::size_t fail_run = 0;
};

inline constexpr unsigned kMaxSaveThreads = 8;

// Applies to every save from now on; SaveTuning{} gives back the default.
void set_save_tuning(const SaveTuning& tuning);

}  // namespace qnhost::detail

#endif

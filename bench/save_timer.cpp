// The save alone: loads a report into the store, then times
// qnhost::write_json writing it to a file (as the tool writes a completed
// report) with each thread count asked, best of three each, and checks
// that every count wrote the same bytes.
//
//   stprop_save_timer REPORT OUT [--piece BYTES] [THREADS...]
//
// THREADS: a count (1 is the single-threaded save) or "auto" (the save's
// own choice); default "1 2 4 8 auto". --piece: the text a thread formats
// at a time (default the save's own). Prints "threads T seconds S bytes
// N" per count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostlib/qnstore.h"
#include "hostlib/save_tuning.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "stprop_save_timer: %s\n", what.c_str());
  std::exit(1);
}

// Writes the save to path; its size, and the seconds it took.
std::pair<std::size_t, double> save_to(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) die("cannot write " + path);
  std::size_t size = 0;
  const auto start = Clock::now();
  const bool taken = qnhost::write_json(
      [&](const char* data, std::size_t n) {
        size += n;
        return std::fwrite(data, 1, n, f) == n;
      },
      false);
  const bool closed = std::fclose(f) == 0;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!taken || !closed) die("writing " + path + " failed");
  return {size, seconds};
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) die("usage: stprop_save_timer REPORT OUT [--piece BYTES] [THREADS...]");
  const std::string out = argv[2];
  std::vector<std::string> counts(argv + 3, argv + argc);
  std::size_t piece = 0;
  if (counts.size() >= 2 && counts[0] == "--piece") {
    piece = std::stoul(counts[1]);
    counts.erase(counts.begin(), counts.begin() + 2);
  }
  if (counts.empty()) counts = {"1", "2", "4", "8", "auto"};
  {
    const std::string text = contents(argv[1]);
    if (const auto error = qnhost::load_json(text, argv[1]))
      die(std::string(argv[1]) + ": " + error->place + ": " + error->message);
  }
  std::string first;
  for (const std::string& count : counts) {
    qnhost::detail::SaveTuning tuning;
    tuning.piece_bytes = piece;
    if (count != "auto") tuning.threads = static_cast<unsigned>(std::stoul(count));
    qnhost::detail::set_save_tuning(tuning);
    double best = 1e300;
    std::size_t size = 0;
    for (int run = 0; run < 3; ++run) {
      const auto [bytes, seconds] = save_to(out);
      size = bytes;
      best = std::min(best, seconds);
    }
    const std::string saved = contents(out);
    if (first.empty()) first = saved;
    if (saved != first) die("the save with threads " + count + " differs");
    std::printf("threads %s seconds %.3f bytes %zu\n", count.c_str(), best, size);
  }
  std::remove(out.c_str());
  return 0;
}

// The load alone: reads a report into the store the way the tool does (the
// file read in pieces through qnhost::load_json's reader, read again whole
// only when the fast way gives up), best of RUNS, and prints the seconds
// with a digest of the store that was built (its canonical save hashed), so
// two builds can be compared on the same file.
//
//   stprop_load_timer REPORT [RUNS] [--no-digest]
//
// Prints "seconds S digest D records N" (digest 0 with --no-digest).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "hostlib/qnstore.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "stprop_load_timer: %s\n", what.c_str());
  std::exit(1);
}

std::size_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) die(std::string("read: ") + std::strerror(errno));
  }
}

std::string whole(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) die("cannot read the file again");
  std::string text;
  char chunk[1 << 16];
  while (const std::size_t n = read_some(fd, chunk, sizeof chunk)) text.append(chunk, n);
  return text;
}

// The seconds one load of path took.
double load_once(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("cannot open " + path);
  const auto start = Clock::now();
  const auto error = qnhost::load_json(
      [fd](char* buffer, std::size_t size) { return read_some(fd, buffer, size); },
      [fd] { return whole(fd); }, path);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(fd);
  if (error) die(path + ": " + error->place + ": " + error->message);
  return seconds;
}

// FNV-1a of the store's canonical save.
std::uint64_t digest() {
  std::uint64_t h = 1469598103934665603ULL;
  const bool taken = qnhost::write_json(
      [&h](const char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
          h ^= static_cast<unsigned char>(data[i]);
          h *= 1099511628211ULL;
        }
        return true;
      },
      true);
  if (!taken) die("the save failed");
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) die("usage: stprop_load_timer REPORT [RUNS] [--no-digest]");
  const std::string path = argv[1];
  int runs = 3;
  bool with_digest = true;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-digest") == 0)
      with_digest = false;
    else
      runs = std::max(1, std::atoi(argv[i]));
  }
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    // Each load starts from an empty store, as the tool's does.
    qnhost::reset();
    best = std::min(best, load_once(path));
  }
  std::size_t records = 0;
  for (const auto& project : qnhost::projects())
    for (const std::string& file : {project.file, project.sim_case_file})
      if (!file.empty()) records += qnhost::objects(file).size();
  std::printf("seconds %.3f digest %016llx records %zu\n", best,
              static_cast<unsigned long long>(with_digest ? digest() : 0), records);
  return 0;
}

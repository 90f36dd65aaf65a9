// The I/O floor of `stprop complete`: what a tool that did no work of its
// own would cost on the same files. It reads the input report and parses it
// with RapidJSON's SAX reader (every event counted, nothing kept), then
// writes the completed report's bytes to a file in 1 MiB blocks and syncs
// it. The completed report is read into memory before the clock starts:
// those are the bytes a tool would have ready to write.
//
//   stprop_io_floor INPUT COMPLETED OUT [--dom]
//
// prints "floor SECONDS read_parse SECONDS write SECONDS events N". With
// --dom it also times a RapidJSON DOM parse of the completed report and its
// pretty write (indent 2) to OUT, and prints "dom SECONDS" after: a
// reference for a tool that keeps the whole document as a tree.
#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "stprop_io_floor: %s\n", what.c_str());
  std::exit(1);
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) die(path + ": " + std::strerror(errno));
  const std::streamoff size = in.tellg();
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  in.seekg(0);
  if (size > 0 && !in.read(text.data(), size)) die(path + ": read failed");
  return text;
}

// Counts every event and keeps nothing.
struct Counter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Counter> {
  unsigned long long events = 0;
  bool Default() {
    ++events;
    return true;
  }
};

void write_blocks(const std::string& path, const char* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die(path + ": " + std::strerror(errno));
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = std::min(kBlock, size - at);
    const ssize_t written = ::write(fd, data + at, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      die(path + ": " + std::strerror(errno));
    }
    at += static_cast<std::size_t>(written);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) die(path + ": " + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  const bool dom = argc == 5 && std::string(argv[4]) == "--dom";
  if (argc != 4 && !dom) {
    std::fprintf(stderr, "usage: stprop_io_floor INPUT COMPLETED OUT [--dom]\n");
    return 2;
  }
  const std::string completed = read_whole(argv[2]);

  const Clock::time_point start = Clock::now();
  std::string input = read_whole(argv[1]);
  Counter counter;
  rapidjson::Reader reader;
  rapidjson::StringStream stream(input.c_str());
  const rapidjson::ParseResult ok = reader.Parse(stream, counter);
  if (!ok)
    die(std::string(argv[1]) + ": " + rapidjson::GetParseError_En(ok.Code()) + " at byte " +
        std::to_string(ok.Offset()));
  const double read_parse = seconds_since(start);
  input = std::string();
  const Clock::time_point write_start = Clock::now();
  write_blocks(argv[3], completed.data(), completed.size());
  const double write = seconds_since(write_start);
  std::printf("floor %.4f read_parse %.4f write %.4f events %llu\n", read_parse + write, read_parse,
              write, counter.events);

  if (dom) {
    const Clock::time_point dom_start = Clock::now();
    rapidjson::Document doc;
    doc.Parse(completed.c_str(), completed.size());
    if (doc.HasParseError()) die(std::string(argv[2]) + ": not valid JSON");
    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent(' ', 2);
    doc.Accept(writer);
    write_blocks(argv[3], out.GetString(), out.GetSize());
    std::printf("dom %.4f\n", seconds_since(dom_start));
  }
  return 0;
}

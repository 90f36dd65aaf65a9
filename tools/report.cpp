#include "tools/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/qnobject.h"
#include "host/qnunits.h"

namespace stprop_tool {

std::string input_name(const std::string& path) {
  return path == "-" ? std::string("standard input") : path;
}

namespace {

// An input opened for reading: standard input ("-") or a file, closed with
// this.
class Input {
 public:
  explicit Input(const std::string& path)
      : path_(path),
        from_stdin_(path == "-"),
        fd_(from_stdin_ ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw InputError(path + ": cannot read the file: " + std::strerror(errno));
    if (::fstat(fd_, &st_) != 0) st_ = {};
    if (!S_ISREG(st_.st_mode) && !S_ISFIFO(st_.st_mode) && !from_stdin_) {
      ::close(fd_);
      throw InputError(path + ": not a regular file; give a file, a pipe or - for standard input");
    }
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (!from_stdin_) ::close(fd_);
  }

  // A file that can be read again from its start (not standard input).
  bool rereadable() const { return !from_stdin_ && S_ISREG(st_.st_mode); }

  // Up to size bytes; 0 at the end.
  std::size_t read(char* buffer, std::size_t size) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) fault(errno);
    }
  }

  // What is left to read.
  std::string rest() {
    std::string text;
    if (S_ISREG(st_.st_mode) && st_.st_size > 0)
      text.reserve(static_cast<std::size_t>(st_.st_size));
    char chunk[1 << 16];
    while (const std::size_t n = read(chunk, sizeof chunk)) text.append(chunk, n);
    return text;
  }

  // The whole file, read again from its start.
  std::string again() {
    if (::lseek(fd_, 0, SEEK_SET) != 0) fault(errno);
    return rest();
  }

 private:
  [[noreturn]] void fault(int error) const {
    throw InputError(input_name(path_) + ": cannot read the file: " + std::strerror(error));
  }

  std::string path_;
  bool from_stdin_;
  int fd_;
  struct stat st_ = {};
};

}  // namespace

std::string read_file(const std::string& path) { return Input(path).rest(); }

namespace {

bool unit_text_known(const std::string& units) {
  double x = 1.0;
  return units_adjust(units.c_str(), units.c_str(), &x, &x, nullptr, "", "b") != 0;
}

void check_unit_texts(const std::string& path) {
  for (const auto& project : qnhost::projects()) {
    for (const std::string& file : {project.file, project.sim_case_file}) {
      if (file.empty()) continue;
      for (const auto& ref : qnhost::objects(file)) {
        for (const auto& [slot, value] : qnhost::slots(ref)) {
          if (value.kind != qnhost::SlotValue::Kind::Number || value.text.empty()) continue;
          if (!unit_text_known(value.text))
            throw InputError(path + ": file " + file + ", object " + std::to_string(ref.class_id) +
                             ":" + ref.name + ", slot \"" + slot +
                             "\": the units library does not know the unit text \"" + value.text +
                             "\"");
        }
      }
    }
  }
}

}  // namespace

void check_units_fit(const std::string& what, const std::string& units,
                     const std::string& reference, const std::string& quantity) {
  double in = 1.0;
  double out = 0.0;
  if (!unit_text_known(units))
    throw InputError(what + " " + units + ": the units library does not know this unit text");
  if (units_adjust(reference.c_str(), units.c_str(), &in, &out, nullptr, "", "b") == 0)
    throw InputError(what + " " + units + " is not " + quantity + " unit (" + reference +
                     " is one)");
}

qnhost::ProjectInfo load_report(const std::string& file, bool check_units) {
  const std::string path = input_name(file);
  // A file is read in pieces and its text never held whole, unless it is
  // not in the save's own layout (then it is read again, whole, to be
  // checked); standard input and pipes are read whole. No text outlives
  // the load.
  std::optional<qnhost::LoadError> error;
  {
    Input in(file);
    if (in.rereadable()) {
      error =
          qnhost::load_json([&in](char* buffer, std::size_t size) { return in.read(buffer, size); },
                            [&in] { return in.again(); }, path);
    } else {
      error = qnhost::load_json(in.rest(), path);
    }
  }
  if (error) throw InputError(path + ": " + error->place + ": " + error->message);
  auto projects = qnhost::projects();
  if (projects.empty()) throw InputError(path + ": the report holds no project");
  const auto& project = projects.front();
  if (project.sim_case_file.empty())
    throw InputError(path + ": project " + project.name + " (file " + project.file +
                     ") has no simulator case \"proc\"");
  for (const auto& [f, what] : {std::pair{project.file, "project file"},
                                std::pair{project.sim_case_file, "simulator case file"}}) {
    CqnODB odb(project.user_instance, f.c_str(), 0);
    if (!odb.IsValid())
      throw InputError(path + ": file " + f + " (the " + what + " of project " + project.name +
                       ") is not under user instance " + std::to_string(project.user_instance) +
                       ", the project's; the module opens both under one instance");
  }
  if (check_units) check_unit_texts(path);
  return project;
}

// The property library's data file is the host's, not the report's.
void write_report(Output& out) {
  qnhost::write_json(
      [&out](const char* data, std::size_t size) {
        out.write(std::string_view(data, size));
        return out.ok();
      },
      false);
}

}  // namespace stprop_tool

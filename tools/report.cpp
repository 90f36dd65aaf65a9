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

std::string read_file(const std::string& path) {
  const bool from_stdin = path == "-";
  const int fd = from_stdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError(path + ": cannot read the file: " + std::strerror(errno));
  std::string text;
  struct stat st;
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !from_stdin) {
    ::close(fd);
    throw InputError(path + ": not a regular file; give a file, a pipe or - for standard input");
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (!from_stdin) ::close(fd);
      throw InputError(input_name(path) + ": cannot read the file: " + std::strerror(error));
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  if (!from_stdin) ::close(fd);
  return text;
}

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
  std::string text = read_file(file);
  if (auto error = qnhost::load_json(text, path))
    throw InputError(path + ": " + error->place + ": " + error->message);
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
std::string report_text() { return qnhost::save_json_without_property_file(); }

void write_report(Output& out) {
  qnhost::write_json(
      [&out](const char* data, std::size_t size) {
        out.write(std::string_view(data, size));
        return out.ok();
      },
      false);
}

}  // namespace stprop_tool

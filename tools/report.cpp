#include "tools/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/qnunits.h"

namespace stprop_tool {
namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw InputError(path + ": cannot read the file: " + std::strerror(errno));
  const std::streamoff size = in.tellg();
  std::string text;
  if (size > 0) text.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(text.data(), size))
    throw InputError(path + ": cannot read the file: " + std::strerror(errno));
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

qnhost::ProjectInfo load_report(const std::string& path) {
  std::string text = read_file(path);
  if (auto error = qnhost::load_json(text, path))
    throw InputError(path + ": " + error->place + ": " + error->message);
  auto projects = qnhost::projects();
  if (projects.empty()) throw InputError(path + ": the report holds no project");
  const auto& project = projects.front();
  if (project.sim_case_file.empty())
    throw InputError(path + ": project " + project.name + " (file " + project.file +
                     ") has no simulator case \"proc\"");
  check_unit_texts(path);
  return project;
}

// The property library's data file is the host's, not the report's.
std::string report_text() { return qnhost::save_json_without_property_file(); }

void check_output_path(const std::string& input, const std::string& output, bool in_place) {
  std::error_code ec;
  if (!in_place && fs::exists(output, ec) && fs::equivalent(input, output, ec))
    throw InputError(output + ": refusing to write over the input report (use --in-place)");
}

void write_whole_file(const std::string& path, const std::string& text) {
  fs::path target(path);
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(pattern.data());
  if (fd < 0)
    throw JobError(path + ": cannot create a temporary file beside it: " + std::strerror(errno));
  const char* p = text.data();
  std::size_t left = text.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  int saved = errno;
  if (ok && ::fsync(fd) != 0) ok = false, saved = errno;
  if (::close(fd) != 0 && ok) ok = false, saved = errno;
  if (ok) {
    ::chmod(pattern.c_str(), 0644);
    if (std::rename(pattern.c_str(), path.c_str()) != 0) ok = false, saved = errno;
  }
  if (!ok) {
    ::unlink(pattern.c_str());
    throw JobError(path + ": cannot write the file: " + std::strerror(saved));
  }
}

}  // namespace stprop_tool

#include "hostlib/data_dir.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qnhost::detail {
namespace {

namespace fs = std::filesystem;

// The directory of the image (shared library or executable) that holds
// this code, resolved; empty when the loader cannot tell.
fs::path own_image_directory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&own_image_directory), &info) == 0 || !info.dli_fname ||
      !*info.dli_fname)
    return {};
  std::error_code ec;
  fs::path image = fs::canonical(info.dli_fname, ec);
  if (ec) return {};
  return image.parent_path();
}

bool is_within(const fs::path& dir, const fs::path& root) {
  if (dir.empty() || root.empty()) return false;
  auto d = dir.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++d) {
    if (r->empty()) continue;  // a trailing separator
    if (d == dir.end() || *d != *r) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> data_directories() {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("STPROP_DATA_DIR"); env && *env) dirs.emplace_back(env);
  const fs::path here = own_image_directory();
#if defined(QNHOST_BUILD_DIR) && defined(QNHOST_DATA_DIR)
  std::error_code ec;
  const fs::path build = fs::weakly_canonical(QNHOST_BUILD_DIR, ec);
  if (!ec && is_within(here, build)) {
    dirs.emplace_back(QNHOST_DATA_DIR);
    return dirs;
  }
#endif
#ifdef QNHOST_DATA_DIR_FROM_LIBRARY
  if (!here.empty()) dirs.push_back((here / QNHOST_DATA_DIR_FROM_LIBRARY).lexically_normal());
#endif
#ifdef QNHOST_INSTALLED_DATA_DIR
  dirs.emplace_back(QNHOST_INSTALLED_DATA_DIR);
#endif
  return dirs;
}

}  // namespace qnhost::detail

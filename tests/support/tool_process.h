// Running the host tool as a child process with a file-size limit, a
// standard input of the test's choosing and a clean signal state, and
// snapshots of a directory to tell what a run changed.
#ifndef STPROP_TESTS_SUPPORT_TOOL_PROCESS_H
#define STPROP_TESTS_SUPPORT_TOOL_PROCESS_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace stprop_test {
namespace fs = std::filesystem;

// What a directory holds: per entry its type, mode and (for files and
// links) its bytes or link text.
struct Entry {
  fs::file_type type;
  mode_t mode;
  std::string bytes;
  uid_t uid;
  gid_t gid;
  bool operator==(const Entry& o) const {
    return type == o.type && mode == o.mode && bytes == o.bytes && uid == o.uid && gid == o.gid;
  }
};
using Snapshot = std::map<std::string, Entry>;

inline Snapshot snapshot(const fs::path& dir) {
  Snapshot out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st;
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    Entry entry{e.symlink_status().type(), st.st_mode & 07777, {}, st.st_uid, st.st_gid};
    if (entry.type == fs::file_type::regular) entry.bytes = slurp(e.path());
    if (entry.type == fs::file_type::symlink) entry.bytes = fs::read_symlink(e.path()).string();
    out[e.path().lexically_relative(dir).string()] = entry;
  }
  return out;
}

// Names of hidden staged files (".NAME.XXXXXX") anywhere under dir.
inline std::vector<std::string> staged_files(const Snapshot& s) {
  std::vector<std::string> out;
  for (const auto& [name, entry] : s) {
    const std::string base = fs::path(name).filename().string();
    if (base.size() > 8 && base[0] == '.' && base[base.size() - 7] == '.') out.push_back(name);
  }
  return out;
}

struct ToolResult {
  int code = -1;    // exit code, or -1 when killed
  int signal = 0;   // the signal that ended it
  std::string err;  // standard error
};

struct RunSetup {
  rlim_t file_size_limit = RLIM_INFINITY;
  int stdin_fd = -1;        // -1: /dev/null
  std::string stdout_path;  // empty: stdout.txt of the log directory
};

inline pid_t spawn(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& log,
                   const RunSetup& setup) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: a clean signal state, the limit, its files.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setup.file_size_limit != RLIM_INFINITY) {
    struct rlimit lim = {setup.file_size_limit, setup.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  if (::chdir(cwd.c_str()) != 0) ::_exit(127);
  const int in = setup.stdin_fd >= 0 ? setup.stdin_fd : ::open("/dev/null", O_RDONLY);
  const std::string out_path =
      setup.stdout_path.empty() ? (log / "stdout.txt").string() : setup.stdout_path;
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open((log / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  std::vector<char*> argv;
  const std::string tool = stprop_test::tool_path();
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(tool.c_str(), argv.data());
  ::_exit(127);
}

inline ToolResult finish(pid_t pid, const fs::path& log) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  ToolResult r;
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.err = slurp(log / "stderr.txt");
  return r;
}

}  // namespace stprop_test

#endif

// The replayable corpus of hostile inputs (tests/data/hostile/cases.json):
// every case gives its documented exit code and message, leaves no staged
// file, and changes nothing but the files it is meant to write.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/tool_process.h"
#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using stprop_test::slurp;
using stprop_test::snapshot;
using stprop_test::Snapshot;

const fs::path kSource = STPROP_SOURCE_DIR;

int signal_named(const std::string& name) {
  if (name == "TERM") return SIGTERM;
  if (name == "INT") return SIGINT;
  if (name == "HUP") return SIGHUP;
  ADD_FAILURE() << "unknown signal " << name;
  return SIGTERM;
}

fs::file_type type_named(const std::string& name) {
  if (name == "symlink") return fs::file_type::symlink;
  if (name == "fifo") return fs::file_type::fifo;
  if (name == "char") return fs::file_type::character;
  if (name == "regular") return fs::file_type::regular;
  ADD_FAILURE() << "unknown file type " << name;
  return fs::file_type::unknown;
}

// Runs with standard input a pipe held open, so that the tool waits with its
// outputs staged; sends the signal once a staged file exists.
stprop_test::ToolResult run_and_signal(const std::vector<std::string>& args, const fs::path& work,
                                       const fs::path& log, int sig) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  stprop_test::RunSetup setup;
  setup.stdin_fd = fds[0];
  const pid_t pid = stprop_test::spawn(args, work, log, setup);
  ::close(fds[0]);
  bool staged = false;
  for (int i = 0; i < 1000 && !staged; ++i) {
    staged = !stprop_test::staged_files(snapshot(work)).empty();
    if (!staged) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(staged) << "no staged file appeared";
  ::kill(pid, sig);
  stprop_test::ToolResult r = stprop_test::finish(pid, log);
  ::close(fds[1]);
  return r;
}

TEST(HostileCorpus, EveryCaseFailsCleanOrWritesOnlyWhatItShould) {
  const json manifest = json::parse(slurp(kSource / "tests/data/hostile/cases.json"));
  ASSERT_FALSE(manifest.at("cases").empty());
  stprop_test::ScratchDir scratch("hostile");
  const fs::path work = scratch.path() / "w";
  const fs::path log = scratch.path();
  for (const json& c : manifest.at("cases")) {
    const std::string name = c.at("name").get<std::string>();
    SCOPED_TRACE(name);
    if (c.value("root_only", false) && ::geteuid() != 0) continue;
    fs::remove_all(work);
    fs::create_directories(work);
    for (const auto& [file, from] : c.at("files").items())
      fs::copy_file(kSource / from.get<std::string>(), work / file);
    if (c.contains("setup")) {
      const std::string cmd = "cd '" + work.string() + "' && " + c.at("setup").get<std::string>();
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    const Snapshot before = snapshot(work);
    const auto args = c.at("args").get<std::vector<std::string>>();

    stprop_test::ToolResult r;
    if (c.contains("signal")) {
      const int sig = signal_named(c.at("signal").get<std::string>());
      r = run_and_signal(args, work, log, sig);
      EXPECT_EQ(r.signal, sig) << r.err;
    } else {
      stprop_test::RunSetup setup;
      if (c.contains("file_size_limit"))
        setup.file_size_limit = c.at("file_size_limit").get<rlim_t>();
      setup.stdout_path = c.value("stdout", std::string());
      int in = -1;
      if (c.contains("stdin")) {
        in = ::open((work / c.at("stdin").get<std::string>()).c_str(), O_RDONLY);
        EXPECT_GE(in, 0) << c.at("stdin");
        setup.stdin_fd = in;
      }
      r = stprop_test::finish(stprop_test::spawn(args, work, log, setup), log);
      if (in >= 0) ::close(in);
      EXPECT_EQ(r.code, c.at("code").get<int>()) << r.err;
    }
    const std::string pattern = c.at("message").get<std::string>();
    std::string err = r.err;
    if (!err.empty() && err.back() == '\n') err.pop_back();
    EXPECT_TRUE(std::regex_search(err, std::regex(pattern)))
        << "message: " << r.err << "\nwanted: " << pattern;
    if (c.contains("output")) {
      const std::string out = slurp(log / "stdout.txt");
      const std::string wanted = c.at("output").get<std::string>();
      EXPECT_TRUE(std::regex_search(out, std::regex(wanted)))
          << "standard output: " << out.substr(0, 400) << "\nwanted: " << wanted;
    }

    const Snapshot after = snapshot(work);
    EXPECT_EQ(stprop_test::staged_files(after), std::vector<std::string>{});
    std::set<std::string> changed;
    for (const json& f : c.value("changed", json::array())) changed.insert(f.get<std::string>());
    for (const auto& [file, entry] : before) {
      if (changed.count(file)) continue;
      const auto it = after.find(file);
      EXPECT_TRUE(it != after.end() && it->second == entry) << file << " changed or went";
    }
    for (const auto& [file, entry] : after)
      EXPECT_TRUE(before.count(file) || changed.count(file)) << file << " appeared";
    for (const std::string& file : changed)
      EXPECT_TRUE(after.count(file)) << file << " was not written";

    for (const json& e : c.value("expect", json::array())) {
      const std::string file = e.at("file").get<std::string>();
      const auto it = after.find(file);
      if (it == after.end()) {
        ADD_FAILURE() << file << " is missing";
        continue;
      }
      if (e.contains("type")) {
        EXPECT_EQ(it->second.type, type_named(e.at("type"))) << file;
      }
      if (e.contains("mode")) {
        EXPECT_EQ(it->second.mode, std::stoul(e.at("mode").get<std::string>(), nullptr, 8)) << file;
      }
      if (e.contains("owner")) {
        EXPECT_EQ(std::to_string(it->second.uid) + ":" + std::to_string(it->second.gid),
                  e.at("owner").get<std::string>())
            << file;
      }
      if (e.contains("contains")) {
        EXPECT_NE(it->second.bytes.find(e.at("contains").get<std::string>()), std::string::npos)
            << file << " lacks " << e.at("contains");
      }
    }
  }
}

}  // namespace

// Every kind of output the tool writes, under every fault a file system or
// a user can put in its way: the input stays byte for byte as it was, no
// staged file is left behind, and the exit code and message are the
// documented ones. Success cases (a link written through) change only the
// file the output names.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/tool_process.h"
#include "support/tool_runner.h"

namespace {
namespace fs = std::filesystem;

using stprop_test::finish;
using stprop_test::RunSetup;
using stprop_test::slurp;
using stprop_test::snapshot;
using stprop_test::Snapshot;
using stprop_test::spawn;
using stprop_test::staged_files;
using stprop_test::ToolResult;
const fs::path kSource = STPROP_SOURCE_DIR;

// An output kind: the command that writes OUT from the input file IN.
struct Kind {
  const char* name;
  const char* input;   // file name of the input in the work directory
  const char* source;  // the input's source, relative to the source tree
  std::function<std::vector<std::string>(const std::string& in, const std::string& out)> args;
};

const Kind kKinds[] = {
    {"report", "r.json", "examples/tamrel.json",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"complete", in, "-o", out, "-q"};
     }},
    {"csv", "r.json", "examples/tamrel.json",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"complete", in, "--csv", out, "-q"};
     }},
    {"results JSON", "r.json", "examples/tamrel.json",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"complete", in, "--json", out, "-q"};
     }},
    {"HTML report", "r.json", "examples/tamrel.json",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"complete", in, "--html", out, "-q"};
     }},
    {"import-table", "t.csv", "examples/tamrel-table.csv",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"import-table", in,  "--source", "TamrelTech",
                                       "--project",    "T", "-o",       out};
     }},
    {"call", "r.json", "examples/tamrel.json",
     [](const std::string& in, const std::string& out) {
       return std::vector<std::string>{"call",        "-o", out, in, "check_which_sim_used",
                                       "Tamrel VOKEX"};
     }},
};

enum class Fault {
  MissingDir,
  ReadOnlyDir,
  FileSizeLimit,
  Sigterm,
  IsInput,
  HardLink,
  Symlink,
  Fifo
};

struct FaultCase {
  Fault fault;
  const char* name;
  int code;             // expected exit code (-1: killed by SIGTERM)
  const char* message;  // part of the message
};

const FaultCase kFaults[] = {
    {Fault::MissingDir, "missing directory", 2, "does not exist"},
    {Fault::ReadOnlyDir, "read-only directory", 1, "cannot create a file in"},
    {Fault::FileSizeLimit, "file-size limit", 1, "File too large"},
    {Fault::Sigterm, "SIGTERM", -1, "stopped by SIGTERM"},
    {Fault::IsInput, "output is the input", 2, "is the input"},
    {Fault::HardLink, "output is a hard link to the input", 2, "is the input"},
    {Fault::Symlink, "output is a link to the input", 2, "is the input"},
    {Fault::Fifo, "output is a FIFO", 2, "a FIFO"},
};

class FaultMatrix : public ::testing::Test {
 protected:
  stprop_test::ScratchDir scratch_{"fault-matrix"};
  fs::path work_ = scratch_.path() / "w";
  fs::path log_ = scratch_.path();

  void SetUp() override { fs::create_directories(work_); }
  void fresh(const Kind& k) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    fs::copy_file(kSource / k.source, work_ / k.input);
  }
};

TEST_F(FaultMatrix, EveryOutputKindUnderEveryFaultLosesNothing) {
  const bool root = ::geteuid() == 0;
  for (const Kind& k : kKinds) {
    for (const FaultCase& f : kFaults) {
      SCOPED_TRACE(std::string(k.name) + " x " + f.name);
      if (f.fault == Fault::ReadOnlyDir && root) continue;  // root writes anywhere
      fresh(k);
      std::string out = "out";
      std::string in = k.input;
      RunSetup setup;
      switch (f.fault) {
        case Fault::MissingDir:
          out = "nodir/out";
          break;
        case Fault::ReadOnlyDir:
          fs::create_directory(work_ / "ro");
          fs::permissions(work_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
          out = "ro/out";
          break;
        case Fault::FileSizeLimit:
          setup.file_size_limit = 512;
          break;
        case Fault::IsInput:
          out = k.input;
          break;
        case Fault::HardLink:
          fs::create_hard_link(work_ / k.input, work_ / "hard");
          out = "hard";
          break;
        case Fault::Symlink:
          fs::create_symlink(k.input, work_ / "link");
          out = "link";
          break;
        case Fault::Fifo:
          ASSERT_EQ(::mkfifo((work_ / "fifo").c_str(), 0644), 0);
          out = "fifo";
          break;
        case Fault::Sigterm:
          in = "-";  // the tool waits on standard input with its outputs staged
          break;
      }
      const Snapshot before = snapshot(work_);
      ToolResult r;
      if (f.fault == Fault::Sigterm) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        setup.stdin_fd = pipe_fds[0];
        const pid_t pid = spawn(k.args(in, out), work_, log_, setup);
        ::close(pipe_fds[0]);
        bool staged = false;
        for (int i = 0; i < 1000 && !staged; ++i) {
          staged = !staged_files(snapshot(work_)).empty();
          if (!staged) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(staged) << "no staged file appeared";
        ::kill(pid, SIGTERM);
        r = finish(pid, log_);
        ::close(pipe_fds[1]);
        EXPECT_EQ(r.signal, SIGTERM) << r.err;
      } else {
        r = finish(spawn(k.args(in, out), work_, log_, setup), log_);
        EXPECT_EQ(r.code, f.code) << r.err;
      }
      EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
      if (f.fault == Fault::ReadOnlyDir) fs::permissions(work_ / "ro", fs::perms::owner_all);
      const Snapshot after = snapshot(work_);
      EXPECT_EQ(staged_files(after), std::vector<std::string>{});
      EXPECT_TRUE(after == before) << "the work directory changed";
    }
  }
}

// A link as output is written through: the link stays and the file it
// names is replaced, keeping its mode. A device node (made here, in the
// scratch directory) is refused like a FIFO.
TEST_F(FaultMatrix, LinksAreWrittenThroughAndDevicesRefused) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    fresh(k);
    { std::ofstream(work_ / "real") << "old"; }
    fs::permissions(work_ / "real", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real", work_ / "link");
    const std::string input = slurp(work_ / k.input);
    ToolResult r = finish(spawn(k.args(k.input, "link"), work_, log_, {}), log_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(work_ / "link"));
    EXPECT_EQ(fs::read_symlink(work_ / "link"), "real");
    EXPECT_NE(slurp(work_ / "real"), "old");
    EXPECT_FALSE(slurp(work_ / "real").empty());
    EXPECT_EQ(fs::status(work_ / "real").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(slurp(work_ / k.input), input);
    EXPECT_EQ(staged_files(snapshot(work_)), std::vector<std::string>{});

    if (::geteuid() != 0) continue;  // mknod needs root
    ASSERT_EQ(::mknod((work_ / "dev").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    const Snapshot before = snapshot(work_);
    r = finish(spawn(k.args(k.input, "dev"), work_, log_, {}), log_);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("a character device"), std::string::npos) << r.err;
    EXPECT_TRUE(snapshot(work_) == before);
    struct stat st;
    ASSERT_EQ(::lstat((work_ / "dev").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// --in-place writes through a link to the report and keeps the report's
// mode; under a fault the report is left as it was.
TEST_F(FaultMatrix, InPlaceKeepsModeWritesThroughLinksAndFailsClean) {
  const Kind& k = kKinds[0];
  fresh(k);
  fs::permissions(work_ / "r.json", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("r.json", work_ / "l.json");
  const std::string input = slurp(work_ / "r.json");
  ToolResult r = finish(spawn({"complete", "l.json", "--in-place", "-q"}, work_, log_, {}), log_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(work_ / "l.json"));
  EXPECT_NE(slurp(work_ / "r.json"), input) << "the report the link names was not completed";
  EXPECT_EQ(fs::status(work_ / "r.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  fresh(k);
  const Snapshot before = snapshot(work_);
  RunSetup limited;
  limited.file_size_limit = 512;
  r = finish(spawn({"complete", "r.json", "--in-place", "-q"}, work_, log_, limited), log_);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_TRUE(snapshot(work_) == before);

  r = finish(spawn({"complete", "r.json", "--in-place", "-o", "x.json"}, work_, log_, {}), log_);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("give one of them"), std::string::npos) << r.err;
  EXPECT_TRUE(snapshot(work_) == before);
}

// Two outputs of one command are both written or neither: when the
// report cannot be put in place, the table written with it is gone too.
TEST_F(FaultMatrix, OutputsOfOneCommandAreAllOrNothing) {
  const Kind& k = kKinds[0];
  fresh(k);
  const Snapshot before = snapshot(work_);
  ToolResult r = finish(
      spawn({"complete", "r.json", "--csv", "t.csv", "-o", "nodir/o.json", "-q"}, work_, log_, {}),
      log_);
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(snapshot(work_) == before);

  RunSetup limited;
  limited.file_size_limit = 4096;  // room for the table, not for the report
  r = finish(
      spawn({"complete", "r.json", "--csv", "t.csv", "-o", "o.json", "-q"}, work_, log_, limited),
      log_);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(snapshot(work_) == before) << "a table was left without its report";

  // The other way round: the report (about 18 kB) fits, the HTML report
  // (about 44 kB), written on its own thread while the report is saved,
  // does not.
  limited.file_size_limit = 24 * 1024;
  r = finish(
      spawn({"complete", "r.json", "--html", "t.html", "--csv", "t.csv", "-o", "o.json", "-q"},
            work_, log_, limited),
      log_);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("t.html"), std::string::npos) << r.err;
  EXPECT_TRUE(snapshot(work_) == before) << "a report was left without its HTML report";

  r = finish(spawn({"complete", "r.json", "--csv", "o.json", "-o", "o.json"}, work_, log_, {}),
             log_);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("named twice"), std::string::npos) << r.err;
  EXPECT_TRUE(snapshot(work_) == before);
}

}  // namespace

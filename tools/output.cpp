/*
 * Writes each output to a hidden temporary file beside its target and moves it into place only
 * when the whole set has succeeded. OutputSet::add checks the name against the inputs and outputs
 * recorded so far and stages a file; callers then fill it through Output, which remembers the
 * first error instead of throwing. OutputSet::commit finishes the files, copies the standard
 * output text, then renames, while discard removes what is still staged. A table of staged paths
 * is shared with a signal handler, so that an interrupted run also removes its temporary files.
 */
#include "tools/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace stprop_tool {
namespace fs = std::filesystem;

namespace {

// The staged files a signal must remove: each slot holds a path (heap
// text, never freed while registered) or null.
constexpr int kSlots = 64;
std::atomic<const char*> g_staged[kSlots];

// Handler mask and SignalsHeld are both built from this list. A signal added here also needs its
// name in remove_staged_on_signal, which calls anything but the first two SIGHUP.
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Runs inside a signal handler, hence plain unlink and write on fixed text rather than streams or
// strings. Restoring the default action and raising the signal again lets the parent process see a
// death by that signal.
void remove_staged_on_signal(int sig) {
  for (auto& slot : g_staged)
    if (const char* path = slot.load()) ::unlink(path);
  const char* what = sig == SIGINT ? "interrupt" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
  static const char head[] = "stprop: stopped by ";
  static const char tail[] = "; no output was written\n";
  [[maybe_unused]] ssize_t n = ::write(2, head, sizeof head - 1);
  n = ::write(2, what, std::strlen(what));
  n = ::write(2, tail, sizeof tail - 1);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  return set;
}

// Holds the cleanup signals off while it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set = cleanup_signal_set();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Claims the first null slot and returns its index, which the caller gives back to
// unregister_staged. The slot owns a heap copy, independent of the caller's string. With all 64
// slots taken it throws JobError.
int register_staged(const std::string& path) {
  char* copy = ::strdup(path.c_str());
  if (copy == nullptr) throw std::bad_alloc();
  for (int i = 0; i < kSlots; ++i) {
    // Reset on each turn, because a failed exchange stores the slot's present pointer here.
    const char* expected = nullptr;
    if (g_staged[i].compare_exchange_strong(expected, copy)) return i;
  }
  std::free(copy);
  throw JobError(path + ": too many outputs staged at once");
}

void unregister_staged(int slot) {
  // Minus one marks an output with no registered path: standard output, or a file already renamed
  // or discarded.
  if (slot < 0) return;
  // Null goes in before the text is freed, so a handler that runs afterwards does not find the old
  // pointer.
  const char* path = g_staged[slot].exchange(nullptr);
  std::free(const_cast<char*>(path));
}

// The umask can only be read by setting it, so it is set to 0 and put back at once, a single time
// per process. A mask of 022 gives 0666 & ~022 = 0644.
mode_t creation_mode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string errno_text(int error) { return std::strerror(error); }

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string directory_of(const std::string& path) {
  const fs::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// The file an output replaces: the path itself, or what its chain of
// symbolic links names. Fills `st` when the file exists.
std::string resolve_target(const std::string& name, struct stat& st, bool& exists) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(path.c_str(), &st) != 0) {
      const int error = errno;
      if (error != ENOENT)
        throw JobError(name + ": cannot look at the output file: " + errno_text(error));
      // A link whose target is missing also ends here: the output is then created where the link
      // points, provided that directory exists.
      exists = false;
      const std::string dir = directory_of(path);
      struct stat dst;
      if (::stat(dir.c_str(), &dst) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
          throw InputError(name + ": the directory " + dir + " does not exist");
        throw JobError(name + ": cannot look at the directory " + dir + ": " + errno_text(errno));
      }
      if (!S_ISDIR(dst.st_mode)) throw InputError(name + ": " + dir + " is not a directory");
      return path;
    }
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      const fs::path to = fs::read_symlink(path, ec);
      if (ec) throw JobError(name + ": cannot read the link " + path + ": " + ec.message());
      // A relative link counts from the directory holding it: out/a linking to b leads to out/b.
      path = to.is_absolute() ? to.string() : (fs::path(directory_of(path)) / to).string();
      continue;
    }
    if (!S_ISREG(st.st_mode))
      throw InputError(name + (path == name ? std::string() : " (" + path + ")") + ": " +
                       kind_of(st.st_mode) +
                       "; an output must be a regular file, or - for standard output");
    exists = true;
    return path;
  }
  throw InputError(name + ": too many levels of symbolic links");
}

}  // namespace

// The static initialiser makes repeated calls harmless. SIGXFSZ is ignored so that exceeding the
// file size limit comes back as a write error, which note_error records, instead of killing the
// process with files staged.
void install_output_signal_handlers() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = remove_staged_on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_mask = cleanup_signal_set();
    for (int sig : kCleanupSignals) {
      struct sigaction old {};
      sigaction(sig, nullptr, &old);
      // A signal ignored by whoever started the tool stays ignored.
      if (old.sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)installed;
}

// ---------------------------------------------------------------------------
// Output

namespace {
// How much is written before the disk is asked to start on it: large
// enough that the requests cost nothing beside the writes.
constexpr std::uint64_t kWritebackStep = std::uint64_t{16} << 20;
}  // namespace

Output::Output(std::string name, std::string target, int slot)
    : name_(std::move(name)), target_(std::move(target)), slot_(slot) {}

Output::~Output() {
  if (file_ != nullptr) std::fclose(file_);
  unregister_staged(slot_);
}

// Keeps the first error, since later ones are often its consequences. Callers clear errno
// beforehand; if it is still 0 after a failure, EIO stands in, so error_ never stays 0.
void Output::note_error(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

void Output::write(std::string_view text) {
  if (text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) note_error(errno);
  written_ += text.size();
  // With writeback_ at 0 and 20 MiB written, the 16 MiB step is passed: the request covers all 20
  // MiB and the next comes at 36 MiB or later.
  if (written_ - writeback_ >= kWritebackStep) start_writeback();
}

void Output::start_writeback() {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  if (to_stdout() || error_ != 0) return;
  // Only what reached the file: the stream's buffer is flushed first. The
  // request is a hint; a fault of the disk is reported by the sync.
  errno = 0;
  if (std::fflush(file_) != 0) {
    note_error(errno);
    return;
  }
  ::sync_file_range(fileno(file_), static_cast<off64_t>(writeback_),
                    static_cast<off64_t>(written_ - writeback_), SYNC_FILE_RANGE_WRITE);
#endif
  writeback_ = written_;
}

Output::Buf::int_type Output::Buf::overflow(int_type c) {
  // An eof argument carries no character to write, so success is reported with any value other
  // than eof.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  errno = 0;
  if (std::fputc(traits_type::to_char_type(c), out_.file_) == EOF) {
    out_.note_error(errno);
    return traits_type::eof();
  }
  return c;
}

std::streamsize Output::Buf::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  errno = 0;
  const std::size_t wrote = std::fwrite(s, 1, static_cast<std::size_t>(n), out_.file_);
  if (wrote != static_cast<std::size_t>(n)) out_.note_error(errno);
  // A short count makes the stream go bad; the reason is kept in error_ for finish.
  return static_cast<std::streamsize>(wrote);
}

// Returns 0 or the first error met since the output was opened. A file output is closed here even
// after an error, and a second call just repeats the result. The standard output temporary stays
// open, because commit reads it back.
int Output::finish() {
  if (file_ == nullptr) return error_;
  stream_.flush();
  errno = 0;
  if (std::fflush(file_) != 0) note_error(errno);
  if (std::ferror(file_)) note_error(EIO);
  if (!to_stdout()) {
    const int fd = fileno(file_);
    // Comes before fchmod because changing the owner can clear the set-user-ID and set-group-ID
    // bits.
    if (error_ == 0 && keep_owner_ && ::fchown(fd, uid_, gid_) != 0) {
      // Owner and group are kept where permitted; the mode always.
    }
    if (error_ == 0 && ::fchmod(fd, mode_) != 0) note_error(errno);
    // The contents go to disk before commit renames the file, so the final name does not point at
    // data that a power loss could still drop.
    if (error_ == 0 && ::fsync(fd) != 0) note_error(errno);
    errno = 0;
    if (std::fclose(file_) != 0) note_error(errno);
    file_ = nullptr;
  }
  return error_;
}

// ---------------------------------------------------------------------------
// OutputSet

OutputSet::OutputSet() { install_output_signal_handlers(); }

OutputSet::~OutputSet() {
  if (!done_) discard();
}

// Records device and inode, so add recognises the same file under another path or hard link.
// Inputs must be given before the outputs they are to be checked against.
void OutputSet::input(const std::string& path) {
  struct stat st;
  if (path == "-") {
    if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode))
      inputs_.push_back({st.st_dev, st.st_ino, "standard input"});
    return;
  }
  // An input that cannot be looked at is reported when it is read.
  if (::stat(path.c_str(), &st) == 0) inputs_.push_back({st.st_dev, st.st_ino, path});
}

// The returned reference stays valid as more outputs are added, since the vector holds pointers;
// it ends with the set.
Output& OutputSet::add(const std::string& path, bool replaces_input) {
  if (path.empty()) throw InputError("an output file name must not be empty");
  if (path == "-") {
    for (const auto& out : outputs_)
      if (out->to_stdout()) throw InputError("only one output can go to standard output (-)");
    std::FILE* f = std::tmpfile();
    if (f == nullptr)
      throw JobError("standard output: cannot create a temporary file: " + errno_text(errno));
    outputs_.push_back(std::unique_ptr<Output>(new Output(path, std::string(), -1)));
    outputs_.back()->file_ = f;
    return *outputs_.back();
  }
  struct stat st {};
  bool exists = false;
  const std::string target = resolve_target(path, st, exists);
  if (exists) {
    for (const Identity& in : inputs_)
      if (in.dev == st.st_dev && in.ino == st.st_ino && !replaces_input)
        throw InputError(path + ": is the input " + in.name +
                         "; refusing to write over an input (--in-place writes over the report)");
    for (const Identity& out : existing_outputs_)
      if (out.dev == st.st_dev && out.ino == st.st_ino)
        throw InputError(path + ": is also the output " + out.name +
                         "; every output needs a file of its own");
    existing_outputs_.push_back({st.st_dev, st.st_ino, path});
  } else {
    // A file that does not exist yet has no inode to compare, so its name is normalised: in /w,
    // both a and ./a become /w/a.
    const std::string normal = fs::absolute(fs::path(target)).lexically_normal().string();
    for (const std::string& other : new_outputs_)
      if (other == normal)
        throw InputError(path + ": named twice as an output; every output needs a file of its own");
    new_outputs_.push_back(normal);
  }

  const fs::path t(target);
  // Built by appending: gcc 12 warns (falsely) of an overlapping copy in
  // "." + name at -O3.
  std::string hidden = ".";
  hidden += t.filename().string();
  hidden += ".XXXXXX";
  // Staged in the target's own directory because rename cannot cross file systems. For report.txt
  // the pattern is .report.txt.XXXXXX, whose last six characters mkstemp replaces in this string.
  std::string staged = (fs::path(directory_of(target)) / hidden).string();
  int fd = -1;
  int slot = -1;
  {
    // The staged file is registered before a signal can find it unnamed.
    SignalsHeld held;
    fd = ::mkstemp(staged.data());
    if (fd < 0) {
      const int error = errno;
      throw JobError(path + ": cannot create a file in " + directory_of(target) + ": " +
                     errno_text(error));
    }
    // Without a slot neither the handler nor discard knows of the file, so it has to be removed
    // here.
    try {
      slot = register_staged(staged);
    } catch (...) {
      ::close(fd);
      ::unlink(staged.c_str());
      throw;
    }
  }
  // From here the Output owns the slot, and its destructor releases it if fdopen fails; the
  // descriptor and the file still need cleaning by hand.
  std::unique_ptr<Output> out(new Output(path, target, slot));
  out->staged_ = staged;
  out->file_ = ::fdopen(fd, "w");
  if (out->file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(staged.c_str());
    throw JobError(path + ": cannot write the file: " + errno_text(error));
  }
  std::setvbuf(out->file_, nullptr, _IOFBF, 1 << 16);
  if (exists) {
    out->mode_ = st.st_mode & 07777;
    // A change of owner is tried only if the old file's user or group differs from what a new file
    // would normally get from this process.
    out->keep_owner_ = st.st_uid != ::geteuid() || st.st_gid != ::getegid();
    out->uid_ = st.st_uid;
    out->gid_ = st.st_gid;
  } else {
    out->mode_ = creation_mode();
  }
  outputs_.push_back(std::move(out));
  return *outputs_.back();
}

// May be called repeatedly: closed streams are null and committed files have an empty staged_, so
// both are passed over.
void OutputSet::discard() {
  for (auto& out : outputs_) {
    if (out->file_ != nullptr) {
      std::fclose(out->file_);
      out->file_ = nullptr;
    }
    if (!out->staged_.empty()) {
      SignalsHeld held;
      ::unlink(out->staged_.c_str());
      unregister_staged(out->slot_);
      out->slot_ = -1;
    }
  }
  done_ = true;
}

void OutputSet::commit() {
  for (auto& out : outputs_) {
    if (out->to_stdout()) continue;
    // The error is held in a local, as discard makes calls that can overwrite errno.
    if (const int error = out->finish()) {
      discard();
      throw JobError(out->name() + ": cannot write the file: " + errno_text(error));
    }
  }
  // Standard output before the renames: when it fails, no file is put in
  // place.
  for (auto& out : outputs_) {
    if (!out->to_stdout()) continue;
    int error = out->finish();
    if (error == 0) {
      std::rewind(out->file_);
      char chunk[1 << 16];
      std::size_t n;
      while (error == 0 && (n = std::fread(chunk, 1, sizeof chunk, out->file_)) > 0) {
        errno = 0;
        if (std::fwrite(chunk, 1, n, stdout) != n) error = errno != 0 ? errno : EIO;
      }
      // A read of 0 bytes means either the end or a failure; ferror tells them apart.
      if (error == 0 && std::ferror(out->file_)) error = EIO;
      errno = 0;
      if (error == 0 && std::fflush(stdout) != 0) error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
      discard();
      throw JobError("standard output: cannot write: " + errno_text(error));
    }
  }
  {
    // Held across the whole loop, so a cleanup signal cannot stop the tool between two renames.
    SignalsHeld held;
    for (auto& out : outputs_) {
      if (out->to_stdout()) continue;
      if (std::rename(out->staged_.c_str(), out->target_.c_str()) != 0) {
        const int error = errno;
        discard();
        throw JobError(out->name() + ": cannot put the file in place: " + errno_text(error));
      }
      unregister_staged(out->slot_);
      out->slot_ = -1;
      // The staged name no longer exists; emptying it keeps discard from unlinking it.
      out->staged_.clear();
    }
  }
  // The renames reach the disk with their directories.
  for (auto& out : outputs_) {
    if (out->to_stdout()) continue;
    // Failure to open or sync a directory is not reported, as the files already bear their final
    // names.
    const int dir = ::open(directory_of(out->target_).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  // Nothing is staged any more, so this only closes the standard output temporary and sets done_
  // for the destructor.
  discard();
}

}  // namespace stprop_tool

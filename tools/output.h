// Staged outputs: every file the tool writes goes through one OutputSet, so
// that a command writes all of its files or none of them and never touches
// its inputs.
//
//   OutputSet outputs;
//   outputs.input(report_path);                  // every input, first
//   Output& report = outputs.add(output_path);   // every output, before reading
//   Output& csv = outputs.add(csv_path);
//   ... read the inputs, do the job ...
//   report.stream() << text;                     // or std::fputs(.., report.file())
//   csv.write(table);
//   outputs.commit();                            // all in place, or none
//
// - add() refuses (InputError, exit 2) before anything is read: an output
//   that is the same file as an input (after following links; hard links
//   too), two outputs naming the same file, a target that exists and is
//   not a regular file (a directory, FIFO, device, socket), a target in a
//   directory that does not exist. "-" is standard output.
// - An existing target that is a symbolic link is written through: the
//   link stays and the file it names is replaced. An existing regular
//   target keeps its mode and, where permitted, its owner and group; a new
//   one gets 0666 less the umask.
// - Each output is staged in a hidden temporary file in its target's
//   directory (".NAME.XXXXXX"), created by add(); a directory where it
//   cannot be created is a JobError (exit 1). Standard output is staged in
//   an unnamed temporary file and copied out by commit().
// - commit() flushes, syncs and closes every staged file, then renames them
//   all into place with the signals below held off; any failure (a write
//   error recorded earlier, a full disk, EFBIG under a file-size limit, a
//   failed rename) removes every staged file and throws JobError.
// - The destructor of an OutputSet that was not committed removes its
//   staged files, so an exception thrown anywhere in the job loses nothing.
// - SIGINT, SIGTERM and SIGHUP remove every staged file, print a message
//   and end the tool by the same signal; SIGXFSZ is ignored so that writing
//   past a file-size limit fails with EFBIG and takes the error path.
#ifndef STPROP_TOOLS_OUTPUT_H
#define STPROP_TOOLS_OUTPUT_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "tools/errors.h"

namespace stprop_tool {

// Installs the signal handling described above; idempotent. An OutputSet
// installs it too.
void install_output_signal_handlers();

class OutputSet;

// One staged output. Write through file(), stream() or write(), in any mix;
// a failed write is remembered and reported by OutputSet::commit().
class Output {
 public:
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The name the user gave ("-" for standard output).
  const std::string& name() const { return name_; }
  bool to_stdout() const { return name_ == "-"; }
  // The staged file, fully buffered.
  std::FILE* file() { return file_; }
  // The same file as a stream.
  std::ostream& stream() { return stream_; }
  void write(std::string_view text);
  // No write has failed so far (a streaming writer may stop early).
  bool ok() const { return error_ == 0; }

 private:
  friend class OutputSet;
  class Buf : public std::streambuf {
   public:
    explicit Buf(Output& out) : out_(out) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    Output& out_;
  };

  Output(std::string name, std::string target, int slot);
  void note_error(int error);
  int finish();  // flush, sync, close; 0 or an errno value
  // Asks the kernel to start writing what has been written so far to the
  // disk, so that the sync at the end waits for less.
  void start_writeback();

  std::string name_;
  std::string target_;  // the file to replace (links followed); empty for stdout
  std::string staged_;  // the staged file's path; empty for stdout
  std::FILE* file_ = nullptr;
  Buf buf_{*this};
  std::ostream stream_{&buf_};
  int error_ = 0;                // the first write error
  std::uint64_t written_ = 0;    // bytes given to the staged file
  std::uint64_t writeback_ = 0;  // bytes whose writeback has been started
  int slot_ = -1;                // in the table the signal handler cleans
  bool keep_owner_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  mode_t mode_ = 0;
};

class OutputSet {
 public:
  OutputSet();
  ~OutputSet();  // removes every staged file unless committed
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // An input of the command ("-" = standard input). Give every input before
  // the outputs.
  void input(const std::string& path);
  // An output; `replaces_input` allows it to be an input (--in-place).
  // Throws InputError or JobError as described above.
  Output& add(const std::string& path, bool replaces_input = false);
  // Puts every output in place, or none. Throws JobError.
  void commit();
  // Removes every staged file (as the destructor does).
  void discard();

 private:
  struct Identity {
    dev_t dev;
    ino_t ino;
    std::string name;
  };
  std::vector<Identity> inputs_;
  std::vector<Identity> existing_outputs_;
  std::vector<std::string> new_outputs_;  // normalised paths of targets that do not exist yet
  std::vector<std::unique_ptr<Output>> outputs_;
  bool done_ = false;
};

}  // namespace stprop_tool

#endif

// SPDX-License-Identifier: MIT
// Shared pieces of the `orvane` commands: errors, argument reading, finding modules.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"

namespace orv::cli {

// Bad input from the user: printed as one line, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

/// The built plug-in folder next to this program (bin/../plugins).
std::string DefaultPluginDir();

/// Removes "--plugins DIR" from args and returns DIR (the default when absent).
std::string TakePluginDir(Args& args);

/// Removes every "--NAME VALUE" (or "--NAME=VALUE") from args and returns the values.
std::vector<std::string> TakeOption(Args& args, const std::string& name);

/// Removes "--NAME VALUE" (or "--NAME=VALUE") of an option that takes one value and returns the
/// value, if given (a list of none or one). Throws UsageError when it is given more than once.
std::vector<std::string> TakeSingleOption(Args& args, const std::string& name);

/// Reads the whole of a file the user named; `what` names it in messages ("--mouse"). A folder, a
/// FIFO or a device, a file that cannot be read or one larger than kUserFileLimit is refused
/// (UsageError), a FIFO without waiting for a writer.
std::string ReadUserFile(const std::string& path, const std::string& what);

/// The most a file of answers, mouse points or instance data may hold.
constexpr size_t kUserFileLimit = size_t(16) << 20;

/// Removes "--NAME" from args; true when it was there. Throws UsageError when it is given more
/// than once, or with a value.
bool TakeFlag(Args& args, const std::string& name);

/// Whether the option word ("--set") takes the word after it as its value, in any command.
bool TakesValue(const std::string& option);

/// Removes "--help" and "-h" from args; true when either was there.
bool TakeHelp(Args& args);

/// Throws UsageError naming the first argument left that looks like an option ("-x", "--name"),
/// then drops the "--" that ends the options, leaving the operands. Call it once a command has
/// taken every option it knows. (Every Take... function looks only before that "--".)
void RefuseUnknownOptions(Args& args);

/// A module given as a path, or by its file name or display name in the plug-in folder (either
/// without regard to case). An unknown name is refused with the folder's module names.
std::string ResolveModule(const std::string& module, const std::string& pluginDir);

/// Refuses, before any work, an output path that cannot take a written file: an empty name, one
/// that exists and is not a regular file (a folder, a FIFO, a device) or that this user may not
/// write, or whose folder is missing or may not be written; `what` names it in the message ("--out", or "" for a
/// plain argument).
void CheckOutputPath(const std::string& path, const std::string& what = "");

/// CheckOutputPath's check of the name alone (its length, and the temporary name's beside it), for
/// files of a folder CheckOutputPath has seen: it looks at nothing on disk.
void CheckOutputName(const std::string& path, const std::string& what = "");

/// A --file answer may be opened or saved, which the front end cannot tell in advance: an
/// existing file must be a regular file (a save into one that cannot be written fails then), a new
/// one can only be saved, so it is checked as an output.
void CheckFileAnswerPath(const std::string& path);

/// A file a command reads or writes, and how its messages name it ("the input", "--layer").
struct NamedFile {
  std::string path, what;
};

/// Refuses, before any work, an output that is an input or another output: the same file (a link
/// or another spelling included) where both exist, else the same absolute path once normalised.
void CheckOutputsApart(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

/// Refuses an output picture whose name does not end in ".png" (any case): only PNGs are written.
void CheckPngName(const std::string& path);

/// Writes the bytes as the whole file, replacing it only once all is written; throws UsageError.
void WriteWholeFile(const std::string& path, std::string_view bytes);

/// A command's outputs, put in place together once every one is written whole: a failure before
/// then leaves them all as they were. Files still held when it goes are dropped.
class OutputSet {
 public:
  /// A file to write the output at `path` into; throws UsageError, naming it as `what`, when it
  /// cannot be opened or later put in place.
  host::AtomicFile& Open(const std::string& path, const std::string& what = "the file");
  /// Writes the bytes as the whole of the output at `path`; throws UsageError.
  void Add(const std::string& path, std::string_view bytes);
  /// Readies every file, then renames each over its target; throws UsageError naming the file
  /// that failed (only a rename failing after the others could leave some in place).
  void Commit();

 private:
  struct Output {
    std::string path, what;
    std::unique_ptr<host::AtomicFile> file;
  };
  std::vector<Output> files_;
};

/// The module files (*.so) of a folder, of any kind, sorted. Throws UsageError when `dir` is no
/// folder.
std::vector<std::string> ModuleFiles(const std::string& dir);

/// The command that runs ("render"), for messages.
extern const char* gCommandName;

/// Readies standard output for StandardOutputLoss, first thing in main: /dev/null, opened
/// read-only, takes each standard descriptor (0, 1, 2) the program was started without, so that no
/// file a command opens gets its number and what is printed there fails; and what is printed goes
/// through a stream that keeps why a write failed. Throws std::runtime_error when a closed
/// descriptor cannot be taken.
void GuardStandardOutput();

/// Flushes standard output and answers why what was printed there could not all be written
/// ("No space left on device", "Broken pipe", "it is closed"), or "" when it was.
std::string StandardOutputLoss();

/// Prints "orvane COMMAND: warning: WHY; passed over" on stderr for a module file of the plug-in
/// folder that a command leaves out (`why` names the file), once per file per run.
void WarnPassedOver(const std::string& path, const std::string& why);

/// A number as people write it: 0.5, 12, 0.04 (six significant digits, or as many as asked).
std::string NumberText(double value, int digits = 6);

}  // namespace orv::cli

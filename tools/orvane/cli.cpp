// SPDX-License-Identifier: MIT
#include "cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "atomic_file.h"
#include "file_identity.h"
#include "module_file.h"
#include "read_file.h"
#include "mac_roman.h"
#include "text_match.h"

namespace fs = std::filesystem;

namespace orv::cli {

// Takes a command line apart for the `orvane` commands and guards the files and streams they read
// and write. The Take functions each pull their own words out of one shared argument list, and
// RefuseUnknownOptions has to follow them, because it rejects any option still there and then
// drops the separator they stop at. Bad input leaves as a UsageError. Output paths can be checked
// before work starts, and OutputSet holds written files until Commit puts them in place. A failed
// write to standard output is remembered in file-level state, which StandardOutputLoss turns into
// words.
std::string DefaultPluginDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "plugins";
  // Two levels up from the program: /opt/orvane/bin/orvane gives /opt/orvane/plugins.
  return (exe.parent_path().parent_path() / "plugins").string();
}

namespace {

// Options end at the first "--": what follows is operands only, however it is spelt.
Args::iterator OptionsEnd(Args& args) { return std::find(args.begin(), args.end(), std::string("--")); }

}  // namespace

// One pass that keeps what is not taken, so that many repeated options cost no more than their
// number.
std::vector<std::string> TakeOption(Args& args, const std::string& name) {
  std::vector<std::string> values;
  const std::string flag = "--" + name;
  // Stays valid through the loop: words are moved out of args, but its size does not change until
  // the final assignment.
  const Args::iterator end = OptionsEnd(args);
  Args kept;
  for (Args::iterator a = args.begin(); a != end; ++a) {
    if (*a == flag) {
      // The value has to lie before the separator, so "--set -- x" is refused instead of taking
      // "--" or "x" as the value.
      if (a + 1 == end) throw UsageError(flag + " needs a value");
      // The next word is taken whatever it looks like: "--set --layer" yields the value "--layer".
      values.push_back(std::move(*++a));
    } else if (a->rfind(flag + "=", 0) == 0) {
      // Cuts at the first "=" only, so "--set=A=1" yields "A=1" and "--set=" yields an empty
      // value.
      values.push_back(a->substr(flag.size() + 1));
    } else {
      kept.push_back(std::move(*a));
    }
  }
  // The separator goes back along with the operands, so the next Take call still stops at the same
  // place.
  kept.insert(kept.end(), std::make_move_iterator(end), std::make_move_iterator(args.end()));
  args = std::move(kept);
  return values;
}

// An option that takes one value, or a flag, given twice is refused rather than one of the two
// picked silently.
std::vector<std::string> TakeSingleOption(Args& args, const std::string& name) {
  std::vector<std::string> values = TakeOption(args, name);
  if (values.size() > 1) throw UsageError("--" + name + " given more than once");
  return values;
}

// Compares the whole word: "--set" answers true, while "--set=A=1" answers false, since that form
// already carries its value.
bool TakesValue(const std::string& option) {
  static const char* const kValued[] = {"answers", "area-ref", "command", "dialog", "file", "fps", "frames",
                                        "key", "layer", "load-instance", "mouse", "out", "plugins", "press",
                                        "quality", "save-instance", "seed", "set", "time", "window"};
  for (const char* name : kValued)
    if (option == std::string("--") + name) return true;
  return false;
}

bool TakeFlag(Args& args, const std::string& name) {
  const std::string flag = "--" + name;
  const Args::iterator end = OptionsEnd(args);
  if (std::any_of(args.begin(), end, [&](const std::string& a) { return a.rfind(flag + "=", 0) == 0; }))
    throw UsageError(flag + " takes no value");
  // std::remove closes up the kept words and leaves the surplus just before `end`; erasing that
  // stretch keeps "--" and the operands untouched.
  const Args::iterator kept = std::remove(args.begin(), end, flag);
  // Counted before the erase, which invalidates both iterators.
  const long count = end - kept;
  args.erase(kept, end);
  if (count > 1) throw UsageError(flag + " given more than once");
  return count != 0;
}

std::string ReadUserFile(const std::string& path, const std::string& what) {
  std::string bytes;
  // ReadWholeFile answers with the reason it failed; an empty reason means the bytes are there.
  const std::string why = host::ReadWholeFile(path, kUserFileLimit, bytes);
  if (!why.empty()) throw UsageError(what + " \"" + path + "\": " + why);
  return bytes;
}

// Unlike TakeFlag, this accepts repeats: "-h --help" counts as one request.
bool TakeHelp(Args& args) {
  const Args::iterator end = OptionsEnd(args);
  const Args::iterator kept =
      std::remove_if(args.begin(), end, [](const std::string& a) { return a == "--help" || a == "-h"; });
  const bool taken = kept != end;
  args.erase(kept, end);
  return taken;
}

// A lone "-" passes as an operand because of the size test. Only the first "--" is dropped, so "--
// a -- b" leaves a, -- and b. After this call an operand such as "--x" can no longer be told from
// an option, so no Take function may follow.
void RefuseUnknownOptions(Args& args) {
  const Args::iterator end = OptionsEnd(args);
  for (Args::iterator a = args.begin(); a != end; ++a)
    if (a->size() > 1 && (*a)[0] == '-')
      throw UsageError("unknown option " + a->substr(0, a->find('=')) +
                       " (a file whose name begins with \"-\" is given after \"--\", which ends the options)");
  if (end != args.end()) args.erase(end);
}

std::string TakePluginDir(Args& args) {
  const std::vector<std::string> dirs = TakeSingleOption(args, "plugins");
  return dirs.empty() ? DefaultPluginDir() : dirs.front();
}

namespace {

void RefuseOutput(const std::string& path, const std::string& what, const std::string& refusal) {
  if (!refusal.empty())
    throw UsageError((what.empty() ? "" : what + " ") + "\"" + path + "\": " + refusal + "; nothing was written");
}

}  // namespace

void CheckOutputPath(const std::string& path, const std::string& what) {
  // Answered here so that the message speaks of an empty name instead of quoting nothing.
  if (path.empty())
    throw UsageError((what.empty() ? "the output" : what) + ": an empty name names no file; nothing was written");
  RefuseOutput(path, what, host::OutputRefusal(path));
}

void CheckOutputName(const std::string& path, const std::string& what) {
  RefuseOutput(path, what, host::NameRefusal(path));
}

void CheckFileAnswerPath(const std::string& path) {
  // access follows links, so a link whose target is missing counts as a new file and gets the
  // stricter output check.
  const std::string refusal = access(path.c_str(), F_OK) == 0 ? host::KindRefusal(path) : host::OutputRefusal(path);
  if (!refusal.empty()) throw UsageError("--file \"" + path + "\": " + refusal + "; nothing was written");
}

namespace {

std::string Named(const NamedFile& file) { return file.what + " \"" + file.path + "\""; }

}  // namespace

void CheckOutputsApart(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
  host::FileIdentity identity;
  std::map<std::string, const NamedFile*> seen;
  // An input named twice is allowed: try_emplace keeps the first entry and ignores the second. The
  // map points into the caller's vectors, which outlive it.
  for (const NamedFile& in : inputs) seen.try_emplace(identity.Of(in.path), &in);
  for (const NamedFile& out : outputs) {
    // Outputs join the same map one by one, so each is compared with the inputs and with the
    // outputs before it. With outputs a.png and a.png, the second finds the first and is refused.
    const auto [it, added] = seen.try_emplace(identity.Of(out.path), &out);
    if (!added)
      throw UsageError(Named(out) + " is the same file as " + Named(*it->second) +
                       ": an output may not overwrite an input or another output; nothing was written");
  }
}

void CheckPngName(const std::string& path) {
  // Only the last extension counts, so "a.b.PNG" passes. A file called just ".png" has no
  // extension by the library's rules and is refused.
  std::string extension = fs::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char above 127 may be; hence the cast.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".png")
    throw UsageError("\"" + path + "\": the output is a PNG, so its name ends in .png (a sequence: name-%04d.png)");
}

namespace {

[[noreturn]] void CannotWrite(const std::string& path, const std::string& what, const std::string& why) {
  throw UsageError(path + ": cannot write " + what + " (" + why + ")");
}

}  // namespace

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::string why = host::WriteFileAtomically(path, bytes);
  if (!why.empty()) CannotWrite(path, "the file", why);
}

host::AtomicFile& OutputSet::Open(const std::string& path, const std::string& what) {
  auto file = std::make_unique<host::AtomicFile>(path);
  if (!file->ok()) CannotWrite(path, what, file->error());
  files_.push_back({path, what, std::move(file)});
  // The reference survives later Open calls: when the vector grows it moves the pointers, not the
  // files. It ends when Commit clears the list.
  return *files_.back().file;
}

void OutputSet::Add(const std::string& path, std::string_view bytes) {
  host::AtomicFile& file = Open(path);
  if (!file.Write(bytes.data(), bytes.size())) CannotWrite(path, "the file", file.error());
}

void OutputSet::Commit() {
  // Each file is readied before the first rename, so a failure here, such as a full disk, still
  // leaves the targets as they were.
  for (const Output& o : files_)
    if (!o.file->Ready()) CannotWrite(o.path, o.what, o.file->error());
  for (const Output& o : files_)
    if (!o.file->Commit()) CannotWrite(o.path, o.what, o.file->error());
  files_.clear();
}

std::vector<std::string> ModuleFiles(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw UsageError(dir + ": not a folder");
  return host::ModuleFilesIn(dir);
}

const char* gCommandName = "";

namespace {

bool gOutputClosed = false;  // the program was started without standard output
int gOutputError = 0;        // why the first write to it failed

// Standard output's writes: stdio drops a failed write's reason, and a later flush with nothing
// left to write succeeds, so the reason is kept here.
ssize_t WriteOutput(void*, const char* data, size_t size) {
  size_t done = 0;
  // write may take only part of the data, so the loop goes on from where it stopped; an
  // interrupted call is simply repeated.
  while (done < size) {
    const ssize_t n = write(STDOUT_FILENO, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only the first reason is kept. A return of zero sets no errno, so EIO stands in for it.
      if (gOutputError == 0) gOutputError = n < 0 ? errno : EIO;
      return ssize_t(done);  // short: stdio marks the stream failed (a negative count it cannot take)
    }
    done += size_t(n);
  }
  return ssize_t(done);
}

}  // namespace

void GuardStandardOutput() {
  // Descriptors go lowest first: taken in order, each closed one gets its own number. A folder
  // opened read-only fails writes as well, where /dev/null is missing (a bare chroot).
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF means the descriptor is closed; an open one is left as it is.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    gOutputClosed = gOutputClosed || fd == 1;
    int taken = open("/dev/null", O_RDONLY);
    if (taken < 0) taken = open("/", O_RDONLY | O_DIRECTORY);
    if (taken != fd)
      throw std::runtime_error("cannot stand in for the closed standard descriptor " + std::to_string(fd) + " (" +
                               std::strerror(taken < 0 ? errno : EBADF) + ")");
  }
  std::FILE* const out = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, WriteOutput, nullptr, nullptr});
  if (out == nullptr) return;  // the plain stream then, its failures told without their reason
  // Buffered as stdio buffers standard output: by lines on a terminal, else in blocks.
  setvbuf(out, nullptr, isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF, BUFSIZ);
  // glibc lets stdout be assigned, so later printf calls go through WriteOutput.
  stdout = out;
}

std::string StandardOutputLoss() {
  errno = 0;
  // Flushing can succeed with nothing pending although an earlier write failed, which is why
  // ferror is asked as well. errno is saved at once, before another call can change it.
  const bool flushed = std::fflush(stdout) == 0;
  const int why = errno;
  if (flushed && !std::ferror(stdout)) return "";
  if (gOutputClosed) return "it is closed";
  if (gOutputError != 0) return std::strerror(gOutputError);
  return why != 0 ? std::strerror(why) : "a write failed";
}

void WarnPassedOver(const std::string& path, const std::string& why) {
  static std::set<std::string> warned;
  if (warned.insert(path).second) std::fprintf(stderr, "orvane %s: warning: %s; passed over\n", gCommandName, why.c_str());
}

std::string ResolveModule(const std::string& module, const std::string& pluginDir) {
  // A file that is there in any form is the one named: reading it says what is wrong with it.
  std::error_code ec;
  // symlink_status does not follow the link, so a dangling link counts as present.
  const auto there = [&ec](const fs::path& p) { return fs::exists(fs::symlink_status(p, ec)); };
  // A slash makes the word a path. Without one, a regular file of that name in the current folder
  // wins over the plug-in folder.
  if (module.find('/') != std::string::npos || fs::is_regular_file(module, ec)) {
    if (!there(module)) throw UsageError(module + ": no such module file");
    return module;
  }
  const fs::path byFile = fs::path(pluginDir) / (module + ".so");
  if (there(byFile)) return byFile.string();
  if (!fs::is_directory(pluginDir, ec)) throw UsageError(module + ": no such module (no plug-in folder " + pluginDir + ")");
  // The file's name first, then the name `list` shows; each exactly, then without regard to case.
  const std::vector<std::string> files = ModuleFiles(pluginDir);
  // `list` must run parallel to `files`, as a match at i returns files[i]. The exact pass covers
  // the whole list first, so "Blur" prefers a later "Blur" to an earlier "blur".
  const auto find = [&files, &module](const std::vector<std::string>& list) -> const std::string* {
    for (const bool exact : {true, false})
      for (size_t i = 0; i < files.size(); ++i)
        if (exact ? list[i] == module : host::SameText(list[i], module)) return &files[i];
    return nullptr;
  };
  std::vector<std::string> stems, names;
  for (const std::string& file : files) stems.push_back(fs::path(file).stem().string());
  if (const std::string* found = find(stems)) return *found;
  for (const std::string& file : files) {
    try {
      names.push_back(host::ReadPropertyList(file).Name());
    } catch (const host::ModuleError& e) {
      WarnPassedOver(file, e.what());
      // The empty entry keeps names[i] in step with files[i].
      names.push_back("");
    }
  }
  if (const std::string* found = find(names)) return *found;
  if (stems.empty()) throw UsageError(module + ": no such module in " + pluginDir + " (it holds no modules)");
  // The names as `list` shows them, the nearest to what was typed first.
  std::vector<std::pair<size_t, std::string>> byDistance;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string shown = names[i].empty() ? stems[i] : host::MacRomanToUtf8(names[i]);
    byDistance.emplace_back(host::TypingDistance(module, shown), shown);
  }
  // Stable, so names at equal distance keep the folder's order.
  std::stable_sort(byDistance.begin(), byDistance.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> nearest;
  for (const auto& [distance, name] : byDistance) nearest.push_back(name);
  throw UsageError(module + ": no such module in " + pluginDir + " (the nearest: " + host::NameList(nearest) + ")");
}

std::string NumberText(double value, int digits) {
  std::ostringstream text;
  // Precision counts significant digits: with 6, 0.5 stays "0.5" and 1234567 becomes
  // "1.23457e+06".
  text.precision(digits);
  text << value;
  return text.str();
}

}  // namespace orv::cli

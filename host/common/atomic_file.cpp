// SPDX-License-Identifier: MIT
#include "atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orv::host {
namespace {

// The temporary files a signal removes. The handler reads them, so each name is complete before
// its entry is marked used, and the entry is unmarked before the name changes.
struct LiveFile {
  volatile sig_atomic_t used = 0;
  char name[PATH_MAX] = {};
};
constexpr int kMaxLive = 8;
LiveFile gLive[kMaxLive];
int gLiveCount = 0;

// Signals whose default ends the process: the handler removes the temporary files, then lets the
// signal have the effect it had before. One ignored before stays ignored.
bool EndsTheProcess(int signal) {
  switch (signal) {
    case SIGHUP: case SIGINT: case SIGQUIT: case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS:
    case SIGFPE: case SIGUSR1: case SIGSEGV: case SIGUSR2: case SIGPIPE: case SIGALRM: case SIGTERM:
    case SIGSTKFLT: case SIGXCPU: case SIGVTALRM: case SIGPROF: case SIGIO: case SIGPWR: case SIGSYS:
      return true;
    default:
      return signal >= SIGRTMIN && signal <= SIGRTMAX;
  }
}
struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG];

extern "C" void RemoveLiveFiles(int signal, siginfo_t* info, void*) {
  RemoveTemporaryFiles();
  sigaction(signal, &gPrevious[signal], nullptr);
  // A fault of the program's own (a bad access, say) comes back when the handler returns, and
  // reaches the earlier handler with what it needs to report; a signal sent is sent again.
  if (info && info->si_code > 0 && (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE))
    return;
  raise(signal);
}

// Beyond a file size limit the write then fails with EFBIG, and its writer cleans up.
extern "C" void IgnoreFileSizeSignal(int) {}

void Install(int signal, struct sigaction& now) {
  if (sigaction(signal, nullptr, &gPrevious[signal]) != 0 || gPrevious[signal].sa_handler == SIG_IGN) return;
  sigemptyset(&now.sa_mask);
  gInstalled[signal] = sigaction(signal, &now, nullptr) == 0;
}

void InstallHandlers() {
  struct sigaction removing {};
  removing.sa_sigaction = RemoveLiveFiles;
  removing.sa_flags = SA_SIGINFO;
  for (int s = 1; s < NSIG; ++s)
    if (EndsTheProcess(s)) Install(s, removing);
  struct sigaction ignoring {};
  ignoring.sa_handler = IgnoreFileSizeSignal;
  Install(SIGXFSZ, ignoring);
}

void RestoreHandlers() {
  for (int s = 1; s < NSIG; ++s)
    if (gInstalled[s]) {
      sigaction(s, &gPrevious[s], nullptr);
      gInstalled[s] = false;
    }
}

int Register(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kMaxLive; ++i) {
    if (gLive[i].used) continue;
    std::memcpy(gLive[i].name, name.c_str(), name.size() + 1);
    if (gLiveCount++ == 0) InstallHandlers();
    gLive[i].used = 1;
    return i;
  }
  return -1;
}

void Unregister(int slot) {
  gLive[slot].used = 0;
  if (--gLiveCount == 0) RestoreHandlers();
}

std::string FolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? "" : target.substr(0, slash + 1);
}

// The path with its folder as the file system resolves it, where the folder exists: a link's
// target as messages show it.
std::string InCanonicalFolder(const std::string& path) {
  const std::string folder = FolderOf(path);
  char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (!real) return path;
  const std::string resolved = std::string(real) + (real[1] == 0 ? "" : "/") + path.substr(folder.size());
  std::free(real);
  return resolved;
}

// The file a write replaces: a link's target, so the link stays. Links are followed one by one
// as the kernel follows them, so a dangling link is written through as a live one is; "" for a
// loop, or a chain longer than the kernel follows.
std::string Target(const std::string& path) {
  std::string at = path;
  for (int links = 0; links <= 40; ++links) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return links == 0 ? at : InCanonicalFolder(at);
    char to[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), to, sizeof to);
    if (n <= 0 || size_t(n) >= sizeof to) return at;
    const size_t slash = at.rfind('/');
    at = (to[0] == '/' || slash == std::string::npos ? "" : at.substr(0, slash + 1)) + std::string(to, size_t(n));
  }
  return "";
}

// The temporary file beside the target: its name cut so that it stays within a name's 255 bytes.
std::string TemporaryName(const std::string& target) {
  static unsigned counter = 0;
  const std::string base = target.substr(FolderOf(target).size()).substr(0, 200);
  return FolderOf(target) + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

// The longest temporary name beside a target in `folder` ("." 200 bytes "." pid "-" count ".tmp").
constexpr size_t kTemporaryNameBytes = 1 + 200 + 1 + 10 + 1 + 10 + 4;

// Why the target's folder takes no new file though it looks as if it could (a read-only mount, a
// folder of the kernel's such as /proc/self/fd): a file is made there and removed at once.
std::string ProbeRefusal(const std::string& target) {
  const std::string probe = TemporaryName(target);
  const int slot = Register(probe);
  if (slot < 0) return "too many files being written at once";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const int why = errno;
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
  }
  Unregister(slot);
  if (fd >= 0 || why == EEXIST) return "";
  return "no file can be made in its folder \"" + (FolderOf(target).empty() ? "." : FolderOf(target)) + "\" (" +
         std::strerror(why) + ")";
}

// OutputRefusal's reasons but the probe, for the target links lead to (where the file goes).
std::string TargetRefusal(const std::string& path, const std::string& target) {
  if (path.empty()) return "no file name";
  if (target.empty()) return "it is a link that leads round in a loop (or through more than 40 links)";
  if (std::string refusal = NameRefusal(target); !refusal.empty()) return refusal;
  if (std::string refusal = KindRefusal(path); !refusal.empty()) return refusal;
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0)
    return std::string("the file cannot be written (") + std::strerror(errno) + ")";
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0)
    return "its folder \"" + dir + "\" " + (errno == ENOENT ? std::string("does not exist") : std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return "\"" + dir + "\" is not a folder";
  if (access(dir.c_str(), W_OK | X_OK) != 0)
    return "its folder \"" + dir + "\" cannot be written (" + std::strerror(errno) + ")";
  return "";
}

}  // namespace

void RemoveTemporaryFiles() {
  for (LiveFile& f : gLive)
    if (f.used) unlink(f.name);
}

std::string KindRefusal(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  return S_ISDIR(st.st_mode) ? "a folder, not a file" : kNotARegularFile;
}

std::string NameRefusal(const std::string& path) {
  const std::string name = path.substr(FolderOf(path).size());
  if (name.size() > NAME_MAX)
    return "its file name is " + std::to_string(name.size()) + " bytes, past the " + std::to_string(NAME_MAX) +
           " a name may hold";
  if (FolderOf(path).size() + std::max(name.size(), kTemporaryNameBytes) >= PATH_MAX)
    return "the path is " + std::to_string(path.size()) + " bytes, past the " + std::to_string(PATH_MAX - 1) +
           " a path may hold with the temporary file's name beside it";
  return "";
}

std::string OutputRefusal(const std::string& path) {
  const std::string target = Target(path);
  if (std::string refusal = TargetRefusal(path, target); !refusal.empty()) return refusal;
  return ProbeRefusal(target);
}

AtomicFile::AtomicFile(const std::string& path) : target_(Target(path)) {
  if (path.empty()) {
    error_ = "no file name";
    return;
  }
  if (std::string refusal = TargetRefusal(path, target_); !refusal.empty()) {
    error_ = std::move(refusal);
    return;
  }
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp_ = TemporaryName(target_);
    slot_ = Register(temp_);
    if (slot_ < 0) {
      error_ = "too many files being written at once";
      return;
    }
    fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    const int why = errno;
    Unregister(slot_);
    slot_ = -1;
    if (why != EEXIST) {
      error_ = std::strerror(why);
      return;
    }
  }
  if (fd < 0) {
    error_ = "no free temporary file name";
    return;
  }
  // A replaced file keeps its permissions; a new one gets those the umask leaves.
  struct stat st;
  if (stat(target_.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    close(fd);
    Fail(std::strerror(errno));
  }
}

AtomicFile::~AtomicFile() { Release(); }

void AtomicFile::Release() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  ready_ = false;
  if (slot_ >= 0) {
    unlink(temp_.c_str());
    Unregister(slot_);
    slot_ = -1;
  }
}

void AtomicFile::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  Release();
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (!stream_) return false;
  if (size > 0 && std::fwrite(data, 1, size, stream_) != size) Fail(std::strerror(errno));
  return ok();
}

bool AtomicFile::Ready() {
  if (ready_) return true;
  if (!stream_) return false;
  if (std::ferror(stream_) || std::fflush(stream_) != 0 || fsync(fileno(stream_)) != 0) {
    Fail(std::strerror(errno ? errno : EIO));
    return false;
  }
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (closed != 0) {
    Fail(std::strerror(errno));
    return false;
  }
  // The target may have changed kind since the file was opened; rename would replace a FIFO too.
  if (std::string refusal = OutputRefusal(target_); !refusal.empty()) {
    Fail(refusal);
    return false;
  }
  ready_ = true;
  return true;
}

bool AtomicFile::Commit() {
  if (!Ready()) return false;
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail(std::strerror(errno));
    return false;
  }
  Unregister(slot_);
  slot_ = -1;
  ready_ = false;
  return true;
}

bool IsTemporaryNameFor(const std::string& entry, const std::string& name) {
  std::string prefix(1, '.');
  prefix.append(name, 0, 200).push_back('.');
  if (entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - 4, 4, ".tmp") != 0)
    return false;
  const std::string numbers = entry.substr(prefix.size(), entry.size() - prefix.size() - 4);
  const size_t dash = numbers.find('-');
  const auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string::npos && digits(std::string_view(numbers).substr(0, dash)) &&
         digits(std::string_view(numbers).substr(dash + 1));
}

std::string WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  if (file.Write(bytes.data(), bytes.size())) file.Commit();
  return file.error();
}

}  // namespace orv::host

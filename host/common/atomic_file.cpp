// SPDX-License-Identifier: MIT
#include "atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Signals that end the process: the handler removes the temporary files, then lets the signal
// have the effect it had before. One ignored before stays ignored.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG];

extern "C" void RemoveLiveFiles(int signal) {
  RemoveTemporaryFiles();
  sigaction(signal, &gPrevious[signal], nullptr);
  raise(signal);
}

// Beyond a file size limit the write then fails with EFBIG, and its writer cleans up.
extern "C" void IgnoreFileSizeSignal(int) {}

void Install(int signal, void (*handler)(int)) {
  struct sigaction now {};
  if (sigaction(signal, nullptr, &gPrevious[signal]) != 0 || gPrevious[signal].sa_handler == SIG_IGN) return;
  now.sa_handler = handler;
  sigemptyset(&now.sa_mask);
  gInstalled[signal] = sigaction(signal, &now, nullptr) == 0;
}

void InstallHandlers() {
  for (int s : kEndingSignals) Install(s, RemoveLiveFiles);
  Install(SIGXFSZ, IgnoreFileSizeSignal);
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

// The file a write replaces: a link's target, so the link stays.
std::string Target(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;  // a dangling link is replaced
  std::string target = resolved;
  std::free(resolved);
  return target;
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

std::string OutputRefusal(const std::string& path) {
  if (std::string refusal = KindRefusal(path); !refusal.empty()) return refusal;
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0)
    return std::string("the file cannot be written (") + std::strerror(errno) + ")";
  const std::string target = Target(path);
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

AtomicFile::AtomicFile(const std::string& path) : target_(Target(path)) {
  if (path.empty()) {
    error_ = "no file name";
    return;
  }
  if (std::string refusal = OutputRefusal(target_); !refusal.empty()) {
    error_ = std::move(refusal);
    return;
  }
  const size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  // Cut so that the temporary name stays within a file name's 255 bytes.
  const std::string base = target_.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  static unsigned counter = 0;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp_ = dir + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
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

std::string WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  if (file.Write(bytes.data(), bytes.size())) file.Commit();
  return file.error();
}

}  // namespace orv::host

// SPDX-License-Identifier: MIT
#include "atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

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

// Marks an entry used for a temporary file named `name`, or "" for one without a name yet (only the
// file size signal concerns it); -1 when all are taken.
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

// Gives an entry the name its file now has.
void Rename(int slot, const std::string& name) {
  gLive[slot].used = 0;
  std::memcpy(gLive[slot].name, name.c_str(), std::min(name.size() + 1, sizeof gLive[slot].name));
  gLive[slot].name[PATH_MAX - 1] = 0;
  gLive[slot].used = 1;
}

void Unregister(int slot) {
  gLive[slot].used = 0;
  if (--gLiveCount == 0) RestoreHandlers();
}

std::string FolderOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? "" : target.substr(0, slash + 1);
}

// The folder as messages and system calls name it: "." or "/" where the path names none.
std::string FolderName(const std::string& target) {
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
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

std::string OwnerName(uid_t uid, gid_t gid) {
  const passwd* user = getpwuid(uid);
  std::string name = user ? user->pw_name : std::to_string(uid);
  const group* g = getgrgid(gid);
  return name + ":" + (g ? g->gr_name : std::to_string(gid));
}

// The extended attributes of the file at `path` (a link's target; ACLs among them), or of the
// open file `fd` where `path` is null: names and values; false, errno set, when they cannot be read.
bool ExtendedAttributes(const char* path, int fd, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  std::string names;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = path ? llistxattr(path, nullptr, 0) : flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them: none to keep
    names.resize(size_t(size));
    const ssize_t got = path ? llistxattr(path, names.data(), names.size()) : flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(size_t(got));
      break;
    }
    if (errno != ERANGE) return false;
  }
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    std::string value;
    ssize_t got = -1;
    for (int attempt = 0; attempt < 8 && got < 0; ++attempt) {
      const ssize_t size = path ? lgetxattr(path, name, nullptr, 0) : fgetxattr(fd, name, nullptr, 0);
      if (size < 0) break;
      value.resize(size_t(size));
      got = path ? lgetxattr(path, name, value.data(), value.size()) : fgetxattr(fd, name, value.data(), value.size());
      if (got < 0 && errno != ERANGE) break;
    }
    if (got < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    value.resize(size_t(got));
    out.emplace_back(name, std::move(value));
  }
  return true;
}

std::string AttributeWords(const std::string& name) {
  return name == "system.posix_acl_access" ? "its access control list" : "its extended attribute \"" + name + "\"";
}

// Gives the new file `fd` what the file it replaces has: owner, group, permissions and extended
// attributes (the access control list among them), so that the replacement gives no one access
// the earlier file did not give, and takes none away. "" when done or when there is no earlier
// file; else why it cannot be done.
std::string KeepAttributes(int fd, const std::string& target) {
  struct stat was;
  if (stat(target.c_str(), &was) != 0) return "";
  std::vector<std::pair<std::string, std::string>> kept, now;
  if (!ExtendedAttributes(target.c_str(), -1, kept))
    return std::string("its extended attributes cannot be read to keep them (") + std::strerror(errno) + ")";
  struct stat st;
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if ((st.st_uid != was.st_uid || st.st_gid != was.st_gid) && fchown(fd, was.st_uid, was.st_gid) != 0)
    return "its owner and group (" + OwnerName(was.st_uid, was.st_gid) +
           ") cannot be kept: this user may not give a file to them (" + std::strerror(errno) + ")";
  if (!ExtendedAttributes(nullptr, fd, now))
    return std::string("the new file's extended attributes cannot be read (") + std::strerror(errno) + ")";
  // What the new file got from its folder (a default access control list) and the earlier file
  // lacks goes; what the earlier file has is given, where the new file does not have it already.
  for (const auto& attribute : now) {
    const std::string& name = attribute.first;
    const bool wanted = std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == name; });
    if (!wanted && fremovexattr(fd, name.c_str()) != 0)
      return AttributeWords(name) + " cannot be left off (" + std::strerror(errno) + ")";
  }
  for (const auto& [name, value] : kept) {
    const bool same = std::find(now.begin(), now.end(), std::pair(name, value)) != now.end();
    if (!same && fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
      return AttributeWords(name) + " cannot be kept (" + std::strerror(errno) + ")";
  }
  if (fchmod(fd, was.st_mode & 07777) != 0 || fstat(fd, &st) != 0)
    return std::string("its permissions cannot be kept (") + std::strerror(errno) + ")";
  if ((st.st_mode & 07777) != (was.st_mode & 07777)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(was.st_mode & 07777));
    return std::string("its permissions ") + mode + " cannot be kept by this user";
  }
  return "";
}

// Where a file was opened without a name, the path through which the process still reaches it.
std::string OpenFilePath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

// A new file in the target's folder. Where the file system allows it the file has no name until it
// is put in place, so that no end of the process, SIGKILL included, can leave it behind; elsewhere
// it is a hidden file beside the target, which a signal that ends the process removes. It is
// opened with no access for others where it replaces a file, whose attributes it then takes.
class TemporaryFile {
 public:
  ~TemporaryFile() { Discard(); }
  /// 0, or the errno of the failure (-1 when no entry is free to note it for the signals).
  int Open(const std::string& target) {
    struct stat st;
    const mode_t mode = stat(target.c_str(), &st) == 0 ? 0600 : 0666;
    slot_ = Register("");
    if (slot_ < 0) return -1;
    fd_ = open(FolderName(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    char shown[PATH_MAX];
    // Linking it into place goes through /proc; without it the file could never be named.
    if (fd_ >= 0 && readlink(OpenFilePath(fd_).c_str(), shown, sizeof shown) > 0) return 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
      name_ = TemporaryName(target);
      Rename(slot_, name_);
      fd_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ >= 0) return 0;
    const int why = errno;
    name_.clear();  // the name is not this file's: another's, or none
    Discard();
    return why;
  }
  int fd() const { return fd_; }
  bool named() const { return !name_.empty(); }
  /// Hands the open file over to a stream, which closes it; its number still names it.
  void Release() { owns_ = false; }

  /// Puts the file at `target` (its descriptor still open, or already closed where it has a name):
  /// 0 or the errno of the failure.
  int Place(const std::string& target) {
    if (!named()) {
      // A new target takes the file's first name itself, so nothing is ever beside it.
      struct stat st;
      if (lstat(target.c_str(), &st) != 0 &&
          linkat(AT_FDCWD, OpenFilePath(fd_).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return Done();
      int linked = -1;
      for (int attempt = 0; linked != 0 && attempt < 100; ++attempt) {
        name_ = TemporaryName(target);
        Rename(slot_, name_);
        linked = linkat(AT_FDCWD, OpenFilePath(fd_).c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno != EEXIST) break;
      }
      if (linked != 0) {
        const int why = errno;
        name_.clear();  // the name is not this file's: another's, or none
        return why;
      }
    }
    if (rename(name_.c_str(), target.c_str()) != 0) return errno;
    return Done();
  }

  /// Closes the file and removes its name, if it has one.
  void Discard() {
    if (fd_ >= 0 && owns_) close(fd_);
    fd_ = -1;
    if (slot_ < 0) return;
    if (named()) unlink(name_.c_str());
    name_.clear();
    Unregister(slot_);
    slot_ = -1;
  }

 private:
  int Done() {
    name_.clear();
    Discard();
    return 0;
  }
  int fd_ = -1;
  bool owns_ = true;
  int slot_ = -1;
  std::string name_;
};

namespace {

// Whether the file system keeps `path` from being renamed or removed: "append-only" or
// "immutable", else null.
const char* Locked(const std::string& path) {
  struct statx st;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &st) != 0) return nullptr;
  if (st.stx_attributes_mask & st.stx_attributes & STATX_ATTR_IMMUTABLE) return "immutable";
  if (st.stx_attributes_mask & st.stx_attributes & STATX_ATTR_APPEND) return "append-only";
  return nullptr;
}

// Why the new file `temp` cannot be put in place of `target` as the last step does it: a name
// must be removed from a folder that keeps its names (the earlier file's, or the temporary
// file's), or the new file cannot take the earlier one's owner, group, permissions or attributes.
std::string PlacementRefusal(const TemporaryFile& temp, const std::string& target) {
  struct stat st;
  if (temp.named() || stat(target.c_str(), &st) == 0)
    if (const char* how = Locked(FolderName(target)))
      return "its folder \"" + FolderName(target) + "\" is " + how + ": no name there can be replaced or removed";
  return KeepAttributes(temp.fd(), target);
}

// Why the target's folder takes no new file though it looks as if it could (a read-only mount, a
// folder of the kernel's such as /proc/self/fd), or what keeps a new file from being put in place
// (PlacementRefusal): a file is made there, given what the last step gives it and removed at once.
std::string ProbeRefusal(const std::string& target) {
  TemporaryFile probe;
  const int why = probe.Open(target);
  if (why < 0) return "too many files being written at once";
  if (why > 0)
    return "no file can be made in its folder \"" + FolderName(target) + "\" (" + std::strerror(why) + ")";
  return PlacementRefusal(probe, target);
}

// OutputRefusal's reasons but the probe, for the target links lead to (where the file goes).
std::string TargetRefusal(const std::string& path, const std::string& target) {
  if (path.empty()) return "no file name";
  if (target.empty()) return "it is a link that leads round in a loop (or through more than 40 links)";
  if (std::string refusal = NameRefusal(target); !refusal.empty()) return refusal;
  if (std::string refusal = KindRefusal(path); !refusal.empty()) return refusal;
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0)
    return std::string("the file cannot be written (") + std::strerror(errno) + ")";
  const std::string dir = FolderName(target);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0)
    return "its folder \"" + dir + "\" " + (errno == ENOENT ? std::string("does not exist") : std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return "\"" + dir + "\" is not a folder";
  if (access(dir.c_str(), W_OK | X_OK) != 0)
    return "its folder \"" + dir + "\" cannot be written (" + std::strerror(errno) + ")";
  if (const char* how = Locked(target)) return std::string("the file is ") + how + ": it cannot be replaced";
  return "";
}

}  // namespace

void RemoveTemporaryFiles() {
  for (LiveFile& f : gLive)
    if (f.used && f.name[0]) unlink(f.name);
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

AtomicFile::AtomicFile(const std::string& path) : target_(Target(path)), temp_(std::make_unique<TemporaryFile>()) {
  if (path.empty()) {
    error_ = "no file name";
    return;
  }
  if (std::string refusal = TargetRefusal(path, target_); !refusal.empty()) {
    error_ = std::move(refusal);
    return;
  }
  if (const int why = temp_->Open(target_)) {
    error_ = why < 0 ? "too many files being written at once" : std::strerror(why);
    return;
  }
  if (std::string refusal = PlacementRefusal(*temp_, target_); !refusal.empty()) {
    Fail(refusal);
    return;
  }
  stream_ = fdopen(temp_->fd(), "wb");
  if (!stream_) Fail(std::strerror(errno));
}

AtomicFile::~AtomicFile() { Release(); }

void AtomicFile::Release() {
  // The stream owns the descriptor once made: it closes it, and the temporary file forgets it.
  if (stream_) {
    temp_->Release();
    std::fclose(stream_);
  }
  stream_ = nullptr;
  ready_ = false;
  temp_->Discard();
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
  // The target may have changed since the file was opened: its kind (rename would replace a FIFO
  // too), its folder, or its owner, permissions and attributes, which the new file takes again.
  std::string refusal = OutputRefusal(target_);
  if (refusal.empty()) refusal = KeepAttributes(fileno(stream_), target_);
  if (!refusal.empty()) {
    Fail(refusal);
    return false;
  }
  ready_ = true;
  return true;
}

bool AtomicFile::Commit() {
  if (!Ready()) return false;
  if (const int why = temp_->Place(target_)) {
    Fail(std::strerror(why));
    return false;
  }
  // Synced and in place: closing can no longer lose what was written.
  std::fclose(stream_);
  stream_ = nullptr;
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

// SPDX-License-Identifier: MIT
// Files written whole or not at all: a temporary file beside the target, synced and renamed over it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace orv::host {

/// Why `path` is no file to replace, or "" when it is one or does not exist: it exists (links
/// followed) and is not a regular file (a folder, a FIFO, a device). Nothing is opened.
std::string KindRefusal(const std::string& path);
/// KindRefusal's words for what is neither a regular file nor a folder.
inline constexpr char kNotARegularFile[] = "not a regular file (a FIFO, a device or a socket)";

/// Why the name `path` cannot be written, or "" when it can: a file name past 255 bytes, or a path
/// that with the temporary file's name beside it passes what a path may hold. Nothing is looked at.
std::string NameRefusal(const std::string& path);

/// Why `path` cannot take a written file, or "" when it can: NameRefusal's and KindRefusal's
/// reasons, an existing file this user may not write (as cp refuses it), a link that leads round
/// in a loop, or a folder (the link's target's, where the temporary file goes) that is missing,
/// that this user may not write or where no file can be made (a read-only mount, /proc): a
/// temporary file is made there and removed at once to see. A link, dangling or not, is written
/// through: the file it leads to is written and the link stays.
std::string OutputRefusal(const std::string& path);

/// A file that replaces `path` only when Commit succeeds. Until then the target keeps what it
/// held; a failed write, destruction without Commit, or a signal whose default ends the process
/// (SIGINT, SIGTERM, SIGALRM, SIGPIPE, SIGUSR1, ...) removes the temporary file. While one is open, a file size limit
/// makes the write fail (EFBIG) instead of ending the process. Not for use across threads.
class AtomicFile {
 public:
  /// Opens the temporary file; check ok(). Refuses a target that OutputRefusal refuses (but for
  /// its probe: the temporary file itself is the test).
  explicit AtomicFile(const std::string& path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool ok() const { return error_.empty(); }
  /// Why the file failed, e.g. "File too large"; "" while it has not.
  const std::string& error() const { return error_; }
  /// The open temporary file, for writers that take a stream; null once failed or committed.
  std::FILE* stream() const { return stream_; }

  bool Write(const void* data, size_t size);
  /// Flushes, syncs and closes the file and checks its target again: all but the rename, so that
  /// several files can be made ready before any is put in place. False (and error(), the temporary
  /// file gone) when any of it fails or a write through stream() failed.
  bool Ready();
  /// Readies the file where that is not done and renames it over the target; false (and error())
  /// when any of it fails. The temporary file is gone either way.
  bool Commit();

 private:
  void Fail(const std::string& why);
  void Release();  // closes and removes the temporary file

  std::string target_, temp_, error_;
  std::FILE* stream_ = nullptr;
  bool ready_ = false;
  int slot_ = -1;  // the temporary file's entry among those a signal removes
};

/// Removes the temporary files of every AtomicFile not yet committed, as a signal that ends the
/// process does: for a process about to end without running destructors. Async-signal-safe.
void RemoveTemporaryFiles();

/// Whether `entry`, a name in a folder, is the name an AtomicFile gives a temporary file beside
/// `name` in that folder (".NAME.PID-N.tmp", NAME cut to 200 bytes): one a run cut short left.
bool IsTemporaryNameFor(const std::string& entry, const std::string& name);

/// Writes `bytes` as the whole of `path` through an AtomicFile; "" when done, else why not.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace orv::host

// SPDX-License-Identifier: MIT
// Files written whole or not at all: a new file in the target's folder, without a name where the
// file system allows it, synced, given the earlier file's owner and attributes and put in its place.
#pragma once

#include <cstdio>
#include <memory>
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
/// reasons, an existing file this user may not write (as cp refuses it) or that is immutable or
/// append-only, a link that leads round in a loop, a folder (the link's target's, where the
/// temporary file goes) that is missing, that this user may not write, where no file can be made
/// (a read-only mount, /proc) or whose names cannot be removed (append-only), or an earlier file
/// whose owner, group, permissions or extended attributes a new file cannot be given: a temporary
/// file is made there, given them and removed at once to see. A link, dangling or not, is written
/// through: the file it leads to is written and the link stays.
std::string OutputRefusal(const std::string& path);

class TemporaryFile;

/// A file that replaces `path` only when Commit succeeds, with the owner, group, permissions and
/// extended attributes (ACLs among them) the earlier file had. Until then the target keeps what it
/// held. The temporary file has no name where the file system allows it, so no end of the process
/// can leave it; elsewhere a failed write, destruction without Commit, or a signal whose default
/// ends the process (SIGINT, SIGTERM, SIGALRM, SIGPIPE, SIGUSR1, ...) removes it. While one is
/// open, a file size limit makes the write fail (EFBIG) instead of ending the process. Not for use
/// across threads.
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
  /// Flushes and syncs the file, checks its target again and gives the file the target's
  /// attributes again: all but putting it in place, so that several files can be made ready
  /// before any is. False (and error(), the temporary
  /// file gone) when any of it fails or a write through stream() failed.
  bool Ready();
  /// Readies the file where that is not done and puts it in place of the target; false (and
  /// error()) when any of it fails. The temporary file is gone either way.
  bool Commit();

 private:
  void Fail(const std::string& why);
  void Release();  // closes and removes the temporary file

  std::string target_, error_;
  std::unique_ptr<TemporaryFile> temp_;
  std::FILE* stream_ = nullptr;
  bool ready_ = false;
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

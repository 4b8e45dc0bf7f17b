// SPDX-License-Identifier: MIT
// Files written whole or not at all: the earlier file stays until the new one is complete, and no
// temporary file outlives a failure, a file size limit or a signal that ends the process.
#include "atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "scratch_dir.h"

namespace orv::host {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::FreshDir;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

TEST(AtomicFile, ReplacesTheFileKeepingItsPermissionsAndLinks) {
  const std::string dir = FreshDir("replace");
  std::ofstream(dir + "target") << "earlier";
  ASSERT_EQ(chmod((dir + "target").c_str(), 0640), 0);
  ASSERT_EQ(symlink("target", (dir + "link").c_str()), 0);
  EXPECT_EQ(WriteFileAtomically(dir + "link", "new bytes"), "");
  EXPECT_EQ(Slurp(dir + "target"), "new bytes");
  EXPECT_TRUE(fs::is_symlink(dir + "link"));
  struct stat st;
  ASSERT_EQ(stat((dir + "target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(WriteFileAtomically(dir + "fresh", ""), "");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"fresh", "link", "target"}));
}

// Links are treated alike: a dangling one, and one of a chain, is written through to the file it
// leads to and stays a link; a loop cannot be written through and is refused before anything is
// made.
TEST(AtomicFile, LinksAreWrittenThroughAndALoopIsRefused) {
  const std::string dir = FreshDir("links");
  ASSERT_EQ(mkdir((dir + "elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink("elsewhere/gone.png", (dir + "dangling").c_str()), 0);
  ASSERT_EQ(symlink("dangling", (dir + "chain").c_str()), 0);
  ASSERT_EQ(symlink((dir + "elsewhere/absolute").c_str(), (dir + "absolute").c_str()), 0);
  for (const char* link : {"dangling", "chain", "absolute"}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(OutputRefusal(dir + link), "");
    EXPECT_EQ(WriteFileAtomically(dir + link, link), "");
    EXPECT_TRUE(fs::is_symlink(dir + link));
    EXPECT_EQ(Slurp(dir + link), link);
  }
  EXPECT_EQ(Entries(dir + "elsewhere"), (std::vector<std::string>{"absolute", "gone.png"}));

  ASSERT_EQ(symlink("l2", (dir + "l1").c_str()), 0);
  ASSERT_EQ(symlink("l1", (dir + "l2").c_str()), 0);
  ASSERT_EQ(symlink("nowhere/x", (dir + "no-folder").c_str()), 0);
  EXPECT_EQ(OutputRefusal(dir + "l1"), "it is a link that leads round in a loop (or through more than 40 links)");
  EXPECT_NE(WriteFileAtomically(dir + "l1", "x").find("loop"), std::string::npos);
  EXPECT_NE(OutputRefusal(dir + "no-folder").find("nowhere\" does not exist"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(dir + "l1") && fs::is_symlink(dir + "l2") && fs::is_symlink(dir + "no-folder"));
}

// What the kernel would refuse only once the work is done is refused by name beforehand: a name
// past 255 bytes, a path too long to hold the temporary file's name beside it, and a folder where
// no file can be made though it looks writable.
TEST(AtomicFile, NamesAndFoldersThatCannotTakeAFileAreRefusedBeforehand) {
  const std::string dir = FreshDir("names");
  EXPECT_EQ(NameRefusal(dir + std::string(255, 'n')), "");
  EXPECT_EQ(NameRefusal(dir + std::string(256, 'n')), "its file name is 256 bytes, past the 255 a name may hold");
  EXPECT_NE(OutputRefusal(dir + std::string(256, 'n')).find("past the 255"), std::string::npos);
  std::string deep = dir;
  while (deep.size() < 4000) deep += std::string(200, 'd') + "/";
  EXPECT_NE(NameRefusal(deep + "x.png").find("a path may hold"), std::string::npos);
  EXPECT_NE(OutputRefusal("/proc/self/fd/1.png").find("no file can be made in its folder"), std::string::npos);
  EXPECT_EQ(OutputRefusal(dir + "fine.png"), "");
  EXPECT_TRUE(Entries(dir).empty()) << "the look at the folder leaves nothing behind";
}

TEST(AtomicFile, UncommittedOrRefusedWritesLeaveEverythingAsItWas) {
  const std::string dir = FreshDir("refuse");
  std::ofstream(dir + "target") << "earlier";
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "folder").c_str(), 0700), 0);
  {
    AtomicFile file(dir + "target");
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_TRUE(file.Write("half", 4));
    EXPECT_EQ(Entries(dir).size(), 3u) << "the file being written has no name yet";
  }
  EXPECT_EQ(Slurp(dir + "target"), "earlier");
  const struct {
    const char* path;
    const char* says;
  } refusals[] = {{"fifo", "not a regular file"}, {"folder", "a folder"}, {"no-such-folder/x", "does not exist"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.path);
    EXPECT_NE(WriteFileAtomically(dir + r.path, "x").find(r.says), std::string::npos);
  }
  EXPECT_EQ(OutputRefusal(dir + "fifo"), "not a regular file (a FIFO, a device or a socket)");
  EXPECT_EQ(OutputRefusal(dir + "target"), "");
  EXPECT_EQ(OutputRefusal(dir + "absent"), "");
  struct stat st;
  ASSERT_EQ(stat((dir + "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"fifo", "folder", "target"}));
}

// The refusals of each path, worked out as an ordinary user: this one, or under root (whom no
// permission stops) a child process as nobody, on files given to nobody first.
std::vector<std::string> RefusalsAsAnOrdinaryUser(const std::string& dir, const std::vector<std::string>& paths) {
  const auto refusals = [&] {
    std::string text;
    for (const std::string& path : paths) text += OutputRefusal(path) + "\n";
    return text;
  };
  std::string text;
  if (geteuid() != 0) {
    text = refusals();
  } else {
    constexpr uid_t kNobody = 65534;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(lchown(dir.c_str(), kNobody, kNobody), 0);
    int fds[2];
    if (pipe(fds) != 0) return {"pipe failed"};
    const int status = InChild([&] {
      close(fds[0]);
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
      const std::string found = refusals();
      _exit(write(fds[1], found.data(), found.size()) == ssize_t(found.size()) ? 0 : 1);
    });
    close(fds[1]);
    char block[4096];
    for (ssize_t got; (got = read(fds[0], block, sizeof block)) > 0;) text.append(block, size_t(got));
    close(fds[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
  return lines;
}

// As cp refuses it: a file this user may not write, or one whose folder (where the temporary file
// goes; a link's target's) is missing, is no folder or may not be written.
TEST(AtomicFile, AnOutputThisUserMayNotWriteIsRefused) {
  const std::string dir = FreshDir("permissions");
  ASSERT_EQ(mkdir((dir + "open").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "shut").c_str(), 0755), 0);
  for (const char* file : {"open/writable", "open/read-only", "shut/kept"}) std::ofstream(dir + file) << "earlier";
  ASSERT_EQ(chmod((dir + "open/read-only").c_str(), 0444), 0);
  ASSERT_EQ(chmod((dir + "shut").c_str(), 0555), 0);
  ASSERT_EQ(symlink("../shut/kept", (dir + "open/link").c_str()), 0);
  const std::string linked = fs::canonical(dir).string() + "/shut";  // the link's target's folder, resolved
  const struct {
    std::string path, says;
  } cases[] = {
      {"open/writable", ""},
      {"open/new", ""},
      {"open/read-only", "the file cannot be written (Permission denied)"},
      {"shut/kept", "its folder \"" + dir + "shut\" cannot be written (Permission denied)"},
      {"shut/new", "its folder \"" + dir + "shut\" cannot be written (Permission denied)"},
      {"open/link", "its folder \"" + linked + "\" cannot be written (Permission denied)"},
      {"missing/new", "its folder \"" + dir + "missing\" does not exist"},
      {"open/writable/new", "\"" + dir + "open/writable\" is not a folder"},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) paths.push_back(dir + c.path);
  const std::vector<std::string> found = RefusalsAsAnOrdinaryUser(dir, paths);
  ASSERT_EQ(found.size(), std::size(cases));
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], cases[i].says) << cases[i].path;
  EXPECT_EQ(Slurp(dir + "open/read-only"), "earlier");
  chmod((dir + "shut").c_str(), 0755);  // so that the folder can be removed
}

// Beyond a file size limit the write fails with a reason, whether SIGXFSZ was ignored or not, and
// the process goes on.
TEST(AtomicFile, AFileSizeLimitFailsTheWriteAndKeepsTheEarlierFile) {
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default");
    const std::string dir = FreshDir("limit");
    std::ofstream(dir + "target") << "earlier";
    const int status = InChild([&] {
      const rlimit limit{1000, 1000};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
      const std::string why = WriteFileAtomically(dir + "target", std::string(5000, 'x'));
      struct sigaction after {};
      sigaction(SIGXFSZ, nullptr, &after);
      const bool restored = after.sa_handler == (ignored ? SIG_IGN : SIG_DFL);
      _exit(why == "File too large" && restored ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Slurp(dir + "target"), "earlier");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"target"});
  }
}

// Every signal whose default ends the process (a timeout's SIGALRM, a closed pipe's SIGPIPE, a
// fault sent by another process) still ends it mid-write, and the temporary file goes first.
TEST(AtomicFile, ASignalThatEndsTheProcessRemovesTheTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF,
                        SIGXCPU, SIGABRT, SIGRTMIN + 2}) {
    SCOPED_TRACE(sig);
    const std::string dir = FreshDir("signal");
    std::ofstream(dir + "target") << "earlier";
    const int status = InChild([&] {
      const rlimit noCore{0, 0};  // the signals that dump a core leave none here
      setrlimit(RLIMIT_CORE, &noCore);
      AtomicFile file(dir + "target");
      file.Write("half", 4);
      raise(sig);
      _exit(1);  // not reached
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Slurp(dir + "target"), "earlier");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"target"});
  }
}

// Whether this file system makes files without a name (the temporary files a kill cannot leave).
bool MakesUnnamedFiles(const std::string& dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A file being written has no name until it is put in place, so not even SIGKILL, which no
// handler sees, can leave it beside the output; the earlier file stays whole.
TEST(AtomicFile, AKilledWriteLeavesNothingBeside) {
  const std::string dir = FreshDir("kill");
  if (!MakesUnnamedFiles(dir)) GTEST_SKIP() << "this file system makes no file without a name";
  std::ofstream(dir + "target") << "earlier";
  for (const char* name : {"target", "new"}) {
    SCOPED_TRACE(name);
    const int status = InChild([&] {
      AtomicFile file(dir + name);
      file.Write(std::string(100000, 'x').data(), 100000);
      file.Ready();
      raise(SIGKILL);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"target"});
    EXPECT_EQ(Slurp(dir + "target"), "earlier");
  }
}

// An ACL in the kernel's own form: user::rw- user:nobody:r-- group::--- mask::r-- other::---.
std::string NobodyMayReadAcl() {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, 65534}, {0x04, 0, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  const uint32_t version = 2;
  std::string bytes(reinterpret_cast<const char*>(&version), 4);
  bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return bytes;
}

struct Kept {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  std::string comment, acl;
  bool operator==(const Kept&) const = default;
};
Kept WhatTheFileHas(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  const auto attribute = [&](const char* name) {
    char value[256];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, size_t(n));
  };
  return {st.st_uid, st.st_gid, st.st_mode & 07777, attribute("user.comment"), attribute("system.posix_acl_access")};
}

// A replaced file is still its owner's, with the group, permissions, extended attributes and ACL
// it had: access neither widens (the ACL mask is not taken for the group's bits) nor narrows. A
// default ACL its folder would give a new file is not added to a file that had none.
TEST(AtomicFile, AReplacedFileKeepsItsOwnerPermissionsAndAttributes) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string dir = FreshDir("owner");
  std::ofstream(dir + "acl") << "earlier";
  std::ofstream(dir + "plain") << "earlier";
  ASSERT_EQ(chown((dir + "acl").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown((dir + "plain").c_str(), 0, 50), 0);
  ASSERT_EQ(chmod((dir + "plain").c_str(), 02660), 0);
  if (setxattr((dir + "acl").c_str(), "user.comment", "kept", 4, 0) != 0 ||
      setxattr((dir + "acl").c_str(), "system.posix_acl_access", NobodyMayReadAcl().data(), NobodyMayReadAcl().size(), 0) != 0)
    GTEST_SKIP() << "this file system holds no extended attributes or ACLs";
  // The folder's default ACL, which a new file takes and the plain file did not have.
  std::string defaults = NobodyMayReadAcl();
  ASSERT_EQ(setxattr(dir.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0), 0);
  for (const char* name : {"acl", "plain"}) {
    SCOPED_TRACE(name);
    const Kept before = WhatTheFileHas(dir + name);
    EXPECT_EQ(OutputRefusal(dir + name), "");
    EXPECT_EQ(WriteFileAtomically(dir + name, "new bytes"), "");
    EXPECT_EQ(Slurp(dir + name), "new bytes");
    EXPECT_EQ(WhatTheFileHas(dir + name), before);
  }
  EXPECT_EQ(WhatTheFileHas(dir + "acl").mode, 0640u) << "group bits are the mask's";
  EXPECT_EQ(WhatTheFileHas(dir + "plain").acl, "(none)");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"acl", "plain"}));
}

// What the last step could not do is refused before the work, and nothing is left: a file of
// another user's this one may write but cannot give back (in a shared sticky folder, as /tmp, the
// rename itself would fail too), a folder whose names cannot be removed (append-only) and a file
// that cannot be replaced. A new file in an append-only folder takes its name directly.
TEST(AtomicFile, WhatTheLastStepCannotDoIsRefusedBeforeTheWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: a second user, and chattr";
  const std::string dir = FreshDir("last-step");
  ASSERT_EQ(mkdir((dir + "shared").c_str(), 01777), 0);
  ASSERT_EQ(chmod((dir + "shared").c_str(), 01777), 0);
  std::ofstream(dir + "shared/theirs.png") << "earlier";
  ASSERT_EQ(chmod((dir + "shared/theirs.png").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int status = InChild([&] {
    close(fds[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    AtomicFile file(dir + "shared/theirs.png");
    const std::string found = OutputRefusal(dir + "shared/theirs.png") + "\n" + file.error();
    _exit(write(fds[1], found.data(), found.size()) == ssize_t(found.size()) ? 0 : 1);
  });
  close(fds[1]);
  char found[1024] = {};
  const ssize_t got = read(fds[0], found, sizeof found - 1);
  close(fds[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && got > 0);
  const std::string owner =
      "its owner and group (root:root) cannot be kept: this user may not give a file to them (Operation not permitted)";
  EXPECT_EQ(std::string(found), owner + "\n" + owner);
  EXPECT_EQ(Entries(dir + "shared"), std::vector<std::string>{"theirs.png"});
  EXPECT_EQ(Slurp(dir + "shared/theirs.png"), "earlier");

  ASSERT_EQ(mkdir((dir + "kept").c_str(), 0755), 0);
  std::ofstream(dir + "kept/earlier.png") << "earlier";
  std::ofstream(dir + "locked.png") << "earlier";
  if (std::system(("chattr +a '" + dir + "kept' && chattr +i '" + dir + "locked.png'").c_str()) != 0)
    GTEST_SKIP() << "chattr cannot mark files on this file system";
  EXPECT_EQ(OutputRefusal(dir + "kept/earlier.png"),
            "its folder \"" + dir + "kept\" is append-only: no name there can be replaced or removed");
  EXPECT_NE(WriteFileAtomically(dir + "kept/earlier.png", "x").find("append-only"), std::string::npos);
  EXPECT_EQ(OutputRefusal(dir + "locked.png"), "the file cannot be written (Operation not permitted)");
  if (MakesUnnamedFiles(dir)) {
    EXPECT_EQ(WriteFileAtomically(dir + "kept/new.png", "new"), "");
  }
  EXPECT_EQ(std::system(("chattr -a '" + dir + "kept' && chattr -i '" + dir + "locked.png'").c_str()), 0);
  EXPECT_EQ(Slurp(dir + "kept/earlier.png"), "earlier");
  EXPECT_EQ(Entries(dir + "kept"),
            (MakesUnnamedFiles(dir) ? std::vector<std::string>{"earlier.png", "new.png"} : std::vector<std::string>{"earlier.png"}));
}

}  // namespace
}  // namespace orv::host

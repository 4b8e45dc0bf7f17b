// SPDX-License-Identifier: MIT
// Files written whole or not at all: the earlier file stays until the new one is complete, and no
// temporary file outlives a failure, a file size limit or a signal that ends the process.
#include "atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
    EXPECT_EQ(Entries(dir).size(), 4u) << "the temporary file sits beside the target";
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

}  // namespace
}  // namespace orv::host

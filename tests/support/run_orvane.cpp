// SPDX-License-Identifier: MIT
#include "run_orvane.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace orv::test {
namespace {

// Per process: ctest runs the cases of a test program side by side.
std::string Capture(const char* name) {
  return ::testing::TempDir() + "orvane_run_" + std::to_string(getpid()) + "_" + name;
}

std::string Command(const std::string& args) {
  return OrvaneCommand(args) + " >'" + Capture("stdout.txt") + "' 2>'" + Capture("stderr.txt") + "'";
}

Outcome Finished(int raw) {
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(Capture("stdout.txt"));
  r.err = Slurp(Capture("stderr.txt"));
  return r;
}

// Writes all of `bytes` to a FIFO; false when the reader went away first.
bool Feed(int fd, const std::string& bytes) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  sigaction(SIGPIPE, &before, nullptr);
  return done == bytes.size();
}

}  // namespace

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string OrvaneCommand(const std::string& args) {
  return std::string("'") + ORVANE_RUN32 + "' '" + ORVANE_PROGRAM + "' " + args;
}

Outcome Orvane(const std::string& args) { return Finished(std::system(Command(args).c_str())); }

Outcome OrvaneWithFileSizeLimit(const std::string& args, rlim_t bytes, const std::string& fifo,
                                const std::string& input) {
  unlink(fifo.c_str());
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    ADD_FAILURE() << "cannot make the FIFO " << fifo;
    return {};
  }
  // exec keeps the process whose limit is set: the shell becomes the launcher, which becomes orvane.
  const std::string command = "exec " + Command(args);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = -1;
  bool ended = child < 0;
  int fd = -1;
  // Opening the FIFO to write succeeds once orvane has it open to read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!ended && (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
    if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "orvane did not open " << fifo;
      kill(child, SIGKILL);
      break;
    }
    ended = waitpid(child, &raw, WNOHANG) == child;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (fd >= 0) {
    const rlimit limit{bytes, bytes};
    EXPECT_EQ(prlimit(child, RLIMIT_FSIZE, &limit, nullptr), 0);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Feed(fd, input);
    close(fd);
  }
  if (!ended && child > 0) waitpid(child, &raw, 0);
  unlink(fifo.c_str());
  return Finished(raw);
}

Outcome OrvaneWithFullFolder(const std::string& args, const std::string& folder, const std::string& file,
                             std::string& after) {
  const std::string script = Capture("full.sh"), report = Capture("full.txt");
  std::ofstream(script) << "mount -t tmpfs -o size=4k orvane-full '" << folder << "' && printf 'earlier\\n' >'"
                        << folder << "/" << file << "' || exit 99\n"
                        << Command(args) << "\nstatus=$?\n(ls -A '" << folder << "'; cat '" << folder << "/" << file
                        << "') >'" << report << "'\nexit $status\n";
  const Outcome r =
      Finished(std::system(("unshare -m true 2>/dev/null || exit 99; unshare -m sh '" + script + "'").c_str()));
  after = Slurp(report);
  unlink(script.c_str());
  unlink(report.c_str());
  return r;
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

void ExpectRefused(const Outcome& r, const std::string& says) {
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
}

}  // namespace orv::test

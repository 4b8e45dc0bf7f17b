// SPDX-License-Identifier: MIT
#include "run_orvane.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace orv::test {
namespace {

// Per process: ctest runs the cases of a test program side by side.
std::string Capture(const char* name) {
  return ::testing::TempDir() + "orvane_run_" + std::to_string(getpid()) + "_" + name;
}

// The command's output and error go to files, read once it ends.
std::string Redirected(const std::string& command) {
  return command + " >'" + Capture("stdout.txt") + "' 2>'" + Capture("stderr.txt") + "'";
}

std::string Command(const std::string& args) { return Redirected(OrvaneCommand(args)); }

Outcome Finished(int raw) {
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(Capture("stdout.txt"));
  r.err = Slurp(Capture("stderr.txt"));
  return r;
}

// Whether orvane runs under emulation here, as the launcher decides.
bool Emulated() {
  static const bool emulated = std::system(("'" + std::string(ORVANE_RUN32) + "' --emulated").c_str()) == 0;
  return emulated;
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

Outcome OrvaneAsNobody(const std::string& args) {
  return Finished(std::system(Redirected("setpriv --reuid=65534 --regid=65534 --clear-groups " + OrvaneCommand(args)).c_str()));
}

Outcome OrvaneWithin(const std::string& args, int seconds) {
  return Finished(std::system(("timeout -s KILL " + std::to_string(seconds) + " " + Command(args)).c_str()));
}

Outcome OrvaneWithFileSizeLimit(const std::string& args, rlim_t bytes) {
  // Only orvane's own loader may see the library: a 64-bit shell or emulator on the way would
  // refuse it aloud. The emulator hands it on to orvane; without one, env puts it there. The
  // sanitizer's check that its own library is loaded first is off, as this one comes before it.
  const std::string preload = std::string("LD_PRELOAD='") + ORVANE_LIMIT_FILE_SIZE + "'";
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string command =
      "ORVANE_TEST_FILE_SIZE_LIMIT=" + std::to_string(bytes) + " ASAN_OPTIONS='" +
      (sanitizer && *sanitizer ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0' " +
      (Emulated() ? "QEMU_SET_ENV=" + preload + " " + Command(args)
                  : Redirected(std::string("'") + ORVANE_RUN32 + "' env " + preload + " '" + ORVANE_PROGRAM + "' " +
                               args));
  return Finished(std::system(("trap '' XFSZ; " + command).c_str()));
}

// The descriptors are set up here, not by the shell: a shell's own redirection would take the
// closed descriptor 1 for its file.
Outcome OrvaneLosingOutput(const std::string& args, LostOutput to) {
  const std::string command = OrvaneCommand(args), errFile = Capture("stderr.txt");
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int out = -1;
  if (to == LostOutput::FullDevice) {
    out = open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else if (to == LostOutput::ClosedPipe) {
    // The reader is gone before orvane starts, so every write fails whenever it comes.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      close(ends[0]);
      out = ends[1];
    }
  }
  if (err < 0 || (to != LostOutput::Closed && out < 0)) {
    ADD_FAILURE() << "cannot set up the run's descriptors";
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err, STDERR_FILENO);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    else close(STDOUT_FILENO);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts a pipeline's command
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err);
  if (out >= 0) close(out);
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid) {
    ADD_FAILURE() << "cannot run orvane";
    return {};
  }
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = Slurp(errFile);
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

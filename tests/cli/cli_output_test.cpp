// SPDX-License-Identifier: MIT
// What a command prints on standard output is its result: when it cannot be written (a full
// device, a closed descriptor, a pipe whose reader has gone) the command says so and fails, and
// no file it opens takes the place of a closed standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "cli.h"
#include "png_io.h"
#include "run_orvane.h"
#include "scratch_dir.h"

namespace orv {
namespace {

using test::LostOutput;
using test::Outcome;

const struct {
  LostOutput to;
  const char* what;
  const char* reason;  // as the message gives it
} kLosses[] = {
    {LostOutput::FullDevice, "a full device", "No space left on device"},
    {LostOutput::Closed, "a closed descriptor", "it is closed"},
    {LostOutput::ClosedPipe, "a pipe whose reader has gone", "Broken pipe"},
};

// Each group of commands that print their result, the closing line naming the command; those that
// write a file first keep it written.
TEST(CliOutput, ACommandWhoseOutputIsLostSaysSoAndFails) {
  const std::string dir = test::FreshDir("output_lost");
  host::Image layer(60, 45);
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 60; ++x) layer.at(x, y) = x < 30 ? ArgbPixel{255, 10, 200, 30} : ArgbPixel{255, 250, 0, 0};
  cli::WritePng(dir + "in.png", layer);
  const std::string zoom = std::string(ORVANE_ASSIST_DATA) + "/zoom-project.json";
  const struct {
    std::string args, name;  // name: the command as the message gives it
    std::string written;     // a file the command puts in place before it prints
  } commands[] = {
      {"list", "list", ""},
      {"info Arithmetic", "info", ""},
      {"params Arithmetic", "params", ""},
      {"params Glyphline", "params", ""},  // an effect's options dialog
      {"params Zezududi", "params", ""},   // an assistant's dialog
      {"about Arithmetic", "about", ""},
      {"--version", "", ""},
      {"render --help", "render", ""},
      {"control Linear '" + dir + "in.png' '" + dir + "control.png' --press 10,10", "control", "control.png"},
      {"assist Zoomcurve '" + zoom + "' --out '" + dir + "z.json'", "assist", "z.json"},
  };
  for (const auto& c : commands) {
    for (const auto& loss : kLosses) {
      SCOPED_TRACE(c.args + ", standard output to " + loss.what);
      if (!c.written.empty()) std::ofstream(dir + c.written) << "earlier\n";
      const Outcome r = test::OrvaneLosingOutput(c.args, loss.to);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "orvane" + (c.name.empty() ? "" : " " + c.name) + ": cannot write standard output (" +
                           loss.reason + ")\n");
      if (c.written.empty()) continue;
      const std::string bytes = test::Slurp(dir + c.written);
      EXPECT_NE(bytes, "earlier\n") << c.written << " was not written";
      if (c.written == "control.png") EXPECT_EQ(cli::ReadPng(dir + c.written).width, 300);
      else EXPECT_EQ(bytes.rfind("{\"compositions\"", 0), 0u) << bytes.substr(0, 80);
    }
  }
  EXPECT_EQ(test::Entries(dir), (std::vector<std::string>{"control.png", "in.png", "z.json"}))
      << "no temporary file is left";
}

// Nothing printed, nothing lost: a render prints nothing and succeeds whatever its output is.
TEST(CliOutput, ACommandThatPrintsNothingLosesNothing) {
  const std::string dir = test::FreshDir("output_none");
  cli::WritePng(dir + "in.png", host::Image(4, 2));
  for (const auto& loss : kLosses) {
    SCOPED_TRACE(loss.what);
    const Outcome r =
        test::OrvaneLosingOutput("render Arithmetic '" + dir + "in.png' '" + dir + "out.png'", loss.to);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(cli::ReadPng(dir + "out.png").width, 4);
  }
}

// The guard changes the process's standard output for good: each case runs in a child, whose
// exit status is the first check that failed (0: none).
int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw)) return -1;
  return WEXITSTATUS(raw);
}

// A program started without standard output: the first file it opens would get descriptor 1, and
// the printed text would go into it.
TEST(CliOutput, AClosedStandardOutputIsTakenSoNoFileGetsItsNumber) {
  const std::string file = test::FreshDir("output_taken") + "file.txt";
  EXPECT_EQ(InChild([&] {
              close(STDOUT_FILENO);
              cli::GuardStandardOutput();
              const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
              if (fd < 0) return 1;
              if (fd == STDOUT_FILENO) return 2;
              std::printf("the command's result\n");
              if (cli::StandardOutputLoss() != "it is closed") return 3;
              return close(fd) == 0 ? 0 : 4;
            }),
            0);
  EXPECT_EQ(test::Slurp(file), "");
}

// A write that fails while the command still prints (more than stdio holds) is told with its
// reason, though the flush at the end finds nothing left to write; output that was written whole
// is no loss.
TEST(CliOutput, AWriteThatFailsPartWayKeepsItsReason) {
  EXPECT_EQ(InChild([] {
              const int full = open("/dev/full", O_WRONLY);
              if (full < 0 || dup2(full, STDOUT_FILENO) != STDOUT_FILENO) return 1;
              cli::GuardStandardOutput();
              const std::string block(100000, 'x');
              std::printf("%s", block.c_str());
              return cli::StandardOutputLoss() == std::strerror(ENOSPC) ? 0 : 2;
            }),
            0);
  const std::string file = test::FreshDir("output_whole") + "file.txt";
  EXPECT_EQ(InChild([&] {
              const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
              if (fd < 0 || dup2(fd, STDOUT_FILENO) != STDOUT_FILENO) return 1;
              cli::GuardStandardOutput();
              for (int i = 0; i < 10000; ++i) std::printf("line %d\n", i);
              return cli::StandardOutputLoss().empty() ? 0 : 2;
            }),
            0);
  EXPECT_EQ(test::Lines(test::Slurp(file)), 10000);
}

}  // namespace
}  // namespace orv

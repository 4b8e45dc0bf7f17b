// SPDX-License-Identifier: MIT
// Peak memory of `orvane render` on a 1920x1080 PNG sequence of 1, 80 and 1000 frames (hard links
// to one picture): one frame from the middle with --time, and the whole of the 80 frames. The
// figure is the child's peak resident size; ORVANE_BENCH_ORVANE names another orvane to measure.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "png_io.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

// A folder holding seq-0000.png onwards, `count` links to one 1080p picture.
std::string SequenceOf(int32_t count) {
  const fs::path dir = fs::temp_directory_path() / ("orvane_bench_seq_" + std::to_string(getpid()) + "_" +
                                                   std::to_string(count));
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  const fs::path picture = dir / "picture.png";
  cli::WritePng(picture.string(), Frame());
  for (int32_t n = 0; n < count; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "seq-%04d.png", int(n));
    fs::create_hard_link(picture, dir / name);
  }
  return dir.string();
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

void SequencePeakMemory(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  const bool whole = state.range(1) != 0;
  const std::string dir = SequenceOf(count);
  const char* other = std::getenv("ORVANE_BENCH_ORVANE");
  const std::string orvane = other != nullptr ? other : ORVANE_PROGRAM;
  const std::string command =
      Quoted(ORVANE_RUN32) + " " + Quoted(orvane) + " render --plugins " + Quoted(ORVANE_PLUGIN_DIR) +
      " Arithmetic " + Quoted(dir + "/seq-%04d.png") + " " +
      (whole ? Quoted(dir + "/out/o-%04d.png") : Quoted(dir + "/out/one.png") + " --time " + std::to_string(count / 2)) +
      " --fps 1 --quiet --set Operator=Add --set 'Red Value=1' >/dev/null";
  long peakKiB = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The shell's peak covers the program it waited for (the emulator, where there is one).
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
    peakKiB = usage.ru_maxrss;
  }
  state.counters["peak_MiB"] = double(peakKiB) / 1024;
  fs::remove_all(dir);
}

BENCHMARK(SequencePeakMemory)
    ->ArgNames({"frames", "whole"})
    ->Args({1, 0})
    ->Args({80, 0})
    ->Args({1000, 0})
    ->Args({80, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace orv::bench

// SPDX-License-Identifier: MIT
// Peak memory of `orvane render` on a 1920x1080 PNG sequence of 1, 80 and 1000 frames (hard links
// to one picture): one frame from the middle with --time, and the whole of the 80 frames.
#include <unistd.h>

#include <cstdio>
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

void SequencePeakMemory(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  const bool whole = state.range(1) != 0;
  const std::string dir = SequenceOf(count);
  OrvanePeakMemory(state, "render --plugins " + Quoted(ORVANE_PLUGIN_DIR) + " Arithmetic " +
                              Quoted(dir + "/seq-%04d.png") + " " +
                              (whole ? Quoted(dir + "/out/o-%04d.png")
                                     : Quoted(dir + "/out/one.png") + " --time " + std::to_string(count / 2)) +
                              " --fps 1 --quiet --set Operator=Add --set 'Red Value=1'");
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

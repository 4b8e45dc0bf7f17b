// SPDX-License-Identifier: MIT
#include "bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "param_text.h"
#include "png_io.h"

namespace orv::bench {

// Gives the benchmarks their shared picture and timing loops. Frame builds its colour ramps on the
// first call and hands the same image to later callers. RenderBench opens a module, applies
// settings, layers and the optional hook, prepares once and then times only the render command.
// ConvertBench and OrvanePeakMemory run shell commands instead, one for time and the other for
// peak memory. Failures go to SkipWithError, which marks the benchmark as failed and stops its
// loop.
const host::Image& Frame() {
  static const host::Image image = [] {
    host::Image i(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) i.at(x, y) = {255, uint8_t(x), uint8_t(y), uint8_t(x ^ y)};
    return i;
  }();
  return image;
}

void RenderBench(benchmark::State& state, const char* module, const Settings& settings, int32_t quality,
                 double seconds, const std::function<void(host::EffectSession&)>& setUp) {
  host::EffectSession s(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + module + ".so"));
  s.Open();
  for (const auto& [name, value] : settings) {
    const int32_t index = s.FindParam(name);
    if (index < 0) {
      state.SkipWithError(("no parameter " + std::string(name)).c_str());
      return;
    }
    // Parameter indices count from 1 here, so index 3 is element 2 of params().
    host::SetParamFromText(s.params()[size_t(index) - 1], value);
  }
  // Layer 0 is the effect's own input and has no entry in params(), so it must be tested before i
  // - 1 is used as a subscript.
  for (int32_t i = 0; i < s.paramCount(); ++i)
    if (i == 0 || s.params()[size_t(i) - 1].definition.kind == ParamLayer) s.SetLayer(i, Frame());
  // The hook runs after settings and layers are in place but before prepare-frame, so what it
  // changes is there when the frame is prepared.
  if (setUp) setUp(s);
  host::RenderRequest request;
  request.quality = quality;
  request.seconds = seconds;
  host::PreparedFrame frame = s.PrepareFrame(request);
  if (frame.result.error != 0) {
    state.SkipWithError("prepare-frame failed");
    return;
  }
  for (auto _ : state) {
    if (s.RenderPrepared(frame) != 0) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(frame.result.output.record().data);
  }
  // Items are output pixels; widening to 64 bits first keeps the product from overflowing over
  // many iterations.
  state.SetItemsProcessed(state.iterations() * int64_t(frame.result.output.width()) * frame.result.output.height());
}

void ConvertBench(benchmark::State& state, const std::string& arguments) {
  // Debian's own program, ahead of any other `convert` on the path.
  const std::string program = std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
  if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0) {
    state.SkipWithError("ImageMagick's convert is not installed (scripts/install-deps.sh installs it)");
    return;
  }
  // The process id keeps benchmark programs running at the same time out of each other's files.
  const std::string dir = std::filesystem::temp_directory_path().string() + "/orvane_bench_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string in = dir + "/frame.png", out = dir + "/out.png";
  cli::WritePng(in, Frame());
  const std::string command = program + " '" + in + "' " + arguments + " '" + out + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
  std::filesystem::remove_all(dir);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

void OrvanePeakMemory(benchmark::State& state, const std::string& arguments, bool mayRefuse) {
  const char* other = std::getenv("ORVANE_BENCH_ORVANE");
  const std::string command = Quoted(ORVANE_RUN32) + " " + Quoted(other != nullptr ? other : ORVANE_PROGRAM) + " " +
                              arguments + " >/dev/null";
  long peakKiB = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails; _exit leaves the parent's copied stdio buffers unflushed, and
      // 127 is then reported as a failure.
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The shell's peak covers the program it waited for (the emulator, where there is one).
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        (WEXITSTATUS(status) != 0 && !(mayRefuse && WEXITSTATUS(status) == 2))) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
    // wait4 reports this child alone, and the last iteration's figure is the one kept. Linux gives
    // it in KiB, so 65536 becomes 64 MiB below.
    peakKiB = usage.ru_maxrss;
    if (mayRefuse) state.counters["refused"] = WEXITSTATUS(status) == 2;
  }
  state.counters["peak_MiB"] = double(peakKiB) / 1024;
}

namespace {

void BM_CopyRows(benchmark::State& state) {
  host::World src = host::World::FromImage(Frame());
  host::World dst(kWidth, kHeight);
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y)
      std::memcpy(PixelAt(dst.record(), 0, y), PixelAt(src.record(), 0, y), size_t(kWidth) * 4);
    benchmark::DoNotOptimize(dst.record().data);
    // Makes the compiler treat the copied pixels as read, so the memcpy calls cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_CopyRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

BENCHMARK_MAIN();

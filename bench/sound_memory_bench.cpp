// SPDX-License-Identifier: MIT
// Peak memory of `orvane assist` on a project whose layer has a long mono WAV (30 and 300 MB of
// silence, sparse files): Zoomcurve, which never asks for sound, and Kinescript running a program
// that asks for the layer's sound at each step. Neither holds the file, only the spans it asks for.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

void Put32(std::ofstream& out, uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.write(b, 4);
}

// A 44100 Hz 16-bit mono WAV of `megabytes` MB of silence, its samples left as a hole in the file.
void WriteSilence(const fs::path& path, uint32_t megabytes) {
  const uint32_t bytes = megabytes * 1000000u;
  {
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4), Put32(out, 36 + bytes), out.write("WAVEfmt ", 8), Put32(out, 16);
    Put32(out, 1 | 1u << 16), Put32(out, 44100), Put32(out, 88200), Put32(out, 2 | 16u << 16);
    out.write("data", 4), Put32(out, bytes);
  }
  fs::resize_file(path, 44 + uint64_t(bytes));
}

std::string Slurp(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// A folder holding the test project `project` with "sound.wav" as the sound of the layer whose
// text `at` is the first of, and the sound itself.
std::string ProjectWithSound(const char* project, const std::string& at, const std::string& becomes,
                             uint32_t megabytes) {
  const fs::path dir = fs::temp_directory_path() / ("orvane_bench_sound_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string text = Slurp(fs::path(ORVANE_TEST_DATA) / project);
  text.replace(text.find(at), at.size(), becomes);
  std::ofstream(dir / "project.json", std::ios::binary) << text;
  WriteSilence(dir / "sound.wav", megabytes);
  return dir.string();
}

void ZoomcurveSoundPeakMemory(benchmark::State& state) {
  const std::string dir = ProjectWithSound("zoom-project.json", "\"name\": \"Photo\",",
                                           "\"name\": \"Photo\", \"source\": {\"audio\": \"sound.wav\"},",
                                           uint32_t(state.range(0)));
  OrvanePeakMemory(state, "assist --plugins " + Quoted(ORVANE_PLUGIN_DIR) + " Zoomcurve " +
                              Quoted(dir + "/project.json") + " --out " + Quoted(dir + "/out.json"));
  fs::remove_all(dir);
}

// The program asks for the first layer's sound over each step of the composition.
void KinescriptSoundPeakMemory(benchmark::State& state) {
  const std::string dir = ProjectWithSound("kinescript-project.json", "\"source\": {",
                                           "\"source\": {\"audio\": \"sound.wav\", ", uint32_t(state.range(0)));
  OrvanePeakMemory(state, "assist --plugins " + Quoted(ORVANE_PLUGIN_DIR) + " Kinescript " +
                              Quoted(dir + "/project.json") + " --out " + Quoted(dir + "/out.json") +
                              " --dialog '3=r = layer_audio(1);' --ok");
  fs::remove_all(dir);
}

BENCHMARK(ZoomcurveSoundPeakMemory)->ArgNames({"MB"})->Arg(30)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(KinescriptSoundPeakMemory)->ArgNames({"MB"})->Arg(30)->Arg(300)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench

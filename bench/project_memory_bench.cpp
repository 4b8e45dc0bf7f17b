// SPDX-License-Identifier: MIT
// Peak memory and output size of `orvane assist Zoomcurve` on generated projects: the zoom test's
// layer (whose selected scale keys the command reworks) and after it many empty layers, or layers
// each with a rotation stream of many keys, written as compactly as a hand would (72 layers of
// 32767 keys come just within the 64 MiB a project file may be). Past the hosts'
// limits (32767 layers, 32767 keys) the project is refused, counted as refused = 1. Then the
// project a script makes: Kinescript setting each of 12 layers' position at every frame of 327 s.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"

namespace orv::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kZoomLayer =
    R"({"name":"Photo","offset":[1,2],"streams":[{"index":3,"name":"Position","dimensions":2,"spatial":true,)"
    R"("constant":[160,120]},{"index":4,"name":"Scale","dimensions":2,"keys":[{"time":0,"value":[1,1]},)"
    R"({"time":300,"value":[1.5,1.5]},{"time":600,"value":[4,2]},{"time":900,"value":[4,2]}]}]})";

// Writes the project into `path`: `layers` layers after the zoom layer, each with `keys` keys.
void WriteProject(const std::string& path, int64_t layers, int64_t keys) {
  std::ofstream out(path);
  out << R"({"compositions":[{"name":"Zoom","width":320,"height":240,"frameDuration":[1,30],"duration":[2,1],)"
      << R"("layers":[)" << kZoomLayer;
  for (int64_t l = 0; l < layers; ++l) {
    out << ",{";
    if (keys > 0) {
      out << R"("streams":[{"index":5,"dimensions":1,"keys":[)";
      for (int64_t k = 0; k < keys; ++k) out << (k ? "," : "") << R"({"time":)" << k << R"(,"value":[)" << k % 360 << "]}";
      out << "]}]";
    }
    out << "}";
  }
  out << R"(],"selection":[{"layer":0,"stream":4,"keys":[0,2]}]}],"active":{"composition":0,"layer":0}})";
}

void ProjectPeakMemory(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("orvane_bench_project_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string in = (dir / "project.json").string(), out = (dir / "out.json").string();
  WriteProject(in, state.range(0), state.range(1));
  OrvanePeakMemory(state, "assist --plugins " + Quoted(ORVANE_PLUGIN_DIR) + " Zoomcurve " + Quoted(in) + " --out " +
                              Quoted(out) + " 2>/dev/null",
                   true);
  std::error_code error;
  const double mib = 1024.0 * 1024.0, inSize = double(fs::file_size(in)), outSize = double(fs::file_size(out, error));
  state.counters["in_MiB"] = inSize / mib;
  state.counters["out_MiB"] = error ? 0 : outSize / mib;
  fs::remove_all(dir);
}

BENCHMARK(ProjectPeakMemory)
    ->ArgNames({"layers", "keys"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({72, 32767})
    ->Args({1, 1000000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void ScriptedProjectPeakMemory(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("orvane_bench_script_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string in = (dir / "project.json").string(), out = (dir / "out.json").string(),
                    program = (dir / "keys.KS").string();
  {
    std::ofstream project(in);
    project << R"({"compositions":[{"name":"Keys","frameDuration":[1,30],"duration":[327,1],"layers":[)";
    for (int l = 1; l <= 12; ++l) project << (l > 1 ? "," : "") << R"({"name":"L)" << l << R"(","source":{"width":100,"height":50}})";
    project << R"(]}],"active":{"composition":0,"layer":0}})";
    std::ofstream(program) << "i = 1;\nwhile (i <= 12) {\n  value(i, 3) = {time(), i};\n  i = i + 1;\n}\n";
  }
  OrvanePeakMemory(state, "assist --plugins " + Quoted(ORVANE_PLUGIN_DIR) + " Kinescript " + Quoted(in) + " --out " +
                              Quoted(out) + " --file " + Quoted(program) + " --dialog 20=1 --ok 2>/dev/null",
                   false);
  std::error_code error;
  const double outSize = double(fs::file_size(out, error));
  state.counters["out_MiB"] = error ? 0 : outSize / (1024.0 * 1024.0);
  fs::remove_all(dir);
}

BENCHMARK(ScriptedProjectPeakMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench

// SPDX-License-Identifier: MIT
// A mouse file (`assist ... --mouse FILE`: lines "TICK H V") through the front end's assist
// command: the file is read, and a script it passes drives Gesturepath's capture of the mouse
// in the composition window of a small project, which is written back. Input: the file.
#include <dlfcn.h>

#include <cstdio>

#include "assist_command.h"
#include "fuzz_input.h"
#include "module_file.h"

namespace {

// A composition of 10 frames with one layer, as the sketch example has it.
constexpr char kProject[] = R"({
  "compositions": [{
    "name": "Board", "width": 320, "height": 240, "frameDuration": [1, 30], "duration": [2, 1],
    "workArea": [[0, 30], [10, 30]],
    "layers": [{
      "name": "Puck", "source": {"width": 40, "height": 40},
      "streams": [
        {"index": 2, "name": "Anchor Point", "dimensions": 2, "constant": [20, 20]},
        {"index": 3, "name": "Position", "dimensions": 2, "spatial": true, "constant": [160, 120]}
      ]
    }]
  }],
  "active": {"composition": 0, "layer": 0}
})";

struct Setup {
  std::string plugins, project, out;
  Setup() {
    // Held loaded, so the command's own loading and unloading only counts references: a module
    // loaded anew would register its coverage counters with libFuzzer again on every input.
    if (!dlopen(ORVANE_PLUGIN_DIR "/Gesturepath.so", RTLD_NOW | RTLD_LOCAL)) orv::fuzz::Fault("cannot load Gesturepath");
    // The command reads the plug-in folder on every run: it holds Gesturepath alone.
    plugins = orv::fuzz::WorkDir() + "/plugins";
    std::filesystem::create_directory(plugins);
    std::filesystem::create_symlink(ORVANE_PLUGIN_DIR "/Gesturepath.so", plugins + "/Gesturepath.so");
    project = orv::fuzz::WriteWorkFile("project.json", kProject);
    out = orv::fuzz::WorkDir() + "/out.json";
    // What the command prints ("wrote ...") is of no use here.
    if (!std::freopen("/dev/null", "w", stdout)) orv::fuzz::Fault("cannot quiet the standard output");
  }
};

}  // namespace

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  static const Setup setup;
  const std::string mouse = WriteWorkFile("mouse.txt", {reinterpret_cast<const char*>(data), size});
  try {
    orv::cli::RunAssist({setup.plugins + "/Gesturepath.so", setup.project, "--out", setup.out, "--mouse", mouse,
                         "--ok", "--plugins", setup.plugins});
  } catch (const orv::cli::UsageError&) {
  } catch (const orv::host::ModuleError&) {
  } catch (const std::runtime_error&) {  // the command's report of a module that failed (as on a wait too long)
  }
}

// SPDX-License-Identifier: MIT
#include "demo_inputs.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "png_io.h"
#include "png_sequence.h"
#include "sample_image.h"

namespace fs = std::filesystem;

namespace orv::cli::demo {
namespace {

// A project of one 320 x 240 composition at 30 frames a second, `seconds` long, whose one layer
// (160 x 120, anchored at its centre) has the streams given; `selection` selects keys.
std::string OneLayerProject(const std::string& name, int seconds, const std::string& streams,
                            const std::string& selection = "") {
  return R"({"compositions": [{"name": ")" + name + R"(", "width": 320, "height": 240, "frameDuration": [1, 30],
    "duration": [)" + std::to_string(seconds) + R"(, 1],
    "layers": [{"name": "Layer", "source": {"width": 160, "height": 120},
    "streams": [{"index": 2, "name": "Anchor Point", "dimensions": 2, "constant": [80, 60]},
      )" + streams + "]}]" + (selection.empty() ? "" : ", \"selection\": [" + selection + "]") + R"(}],
  "active": {"composition": 0, "layer": 0}}
)";
}

constexpr char kPosition[] =
    R"({"index": 3, "name": "Position", "dimensions": 2, "spatial": true, "constant": [160, 120]})";

// A stream of one dimension with keys (time in 600ths of a second, value) and all of them
// selected.
std::string KeyedStream(int index, const std::string& name, const std::vector<std::pair<int, double>>& keys,
                        std::string* selection) {
  char head[160];
  std::snprintf(head, sizeof head,
                "{\"index\": %d, \"name\": \"%s\", \"dimensions\": 1, \"keyTimeScale\": 600, \"keys\": [", index,
                name.c_str());
  std::string text = head;
  std::snprintf(head, sizeof head, "{\"layer\": 0, \"stream\": %d, \"keys\": [", index);
  *selection = head;
  for (size_t i = 0; i < keys.size(); ++i) {
    char key[80];
    std::snprintf(key, sizeof key, "%s{\"time\": %d, \"value\": [%.3f]}", i ? ", " : "", keys[i].first,
                  keys[i].second);
    text += key;
    selection->append(i ? ", " : "").append(std::to_string(i));
  }
  *selection += "]}";
  return text + "]}";
}

// Zoomcurve: a scale from 100 % to 400 % in a second, its three keys selected.
std::string ZoomProject() {
  return OneLayerProject("Zoom", 2, std::string(kPosition) + R"(,
      {"index": 4, "name": "Scale", "dimensions": 2, "keyTimeScale": 600, "keys": [
        {"time": 0, "value": [1, 1]}, {"time": 300, "value": [1.8, 1.8]}, {"time": 600, "value": [4, 4]}]})",
                         R"({"layer": 0, "stream": 4, "keys": [0, 1, 2]})");
}

// Zezududi: a rotation keyed by a shaky hand, a key every other frame for a second.
std::string SmoothProject() {
  std::vector<std::pair<int, double>> keys;
  for (int k = 0; k <= 15; ++k) {
    const double t = k / 15.0;
    keys.push_back({k * 40, 90 * t * t * (3 - 2 * t) + 6 * std::sin(k * 2.7) + 3 * std::cos(k * 5.3)});
  }
  std::string selection;
  const std::string rotation = KeyedStream(5, "Rotation", keys, &selection);
  return OneLayerProject("Shaky turn", 2, std::string(kPosition) + ",\n      " + rotation, selection);
}

// Rozidad: a rotation from 0 to 90 degrees in two seconds, two keys.
std::string WiggleProject() {
  std::string selection;
  const std::string rotation = KeyedStream(5, "Rotation", {{0, 0}, {1200, 90}}, &selection);
  return OneLayerProject("Steady turn", 2, std::string(kPosition) + ",\n      " + rotation, selection);
}

// Gesturepath: the mouse draws a figure of eight round the composition's centre in two seconds.
std::string SketchMouse() {
  std::string text = "# tick h v: a figure of eight drawn in two seconds\n";
  for (int tick = 0; tick <= 120; tick += 2) {
    const double a = 2 * M_PI * tick / 120.0;
    char line[48];
    std::snprintf(line, sizeof line, "%d %ld %ld\n", tick + 5, std::lround(160 + 110 * std::sin(a)),
                  std::lround(120 + 60 * std::sin(2 * a)));
    text += line;
  }
  return text;
}

// Kinescript: the layer of row 1 on a circle of 80 pixels about the composition's centre.
constexpr char kOrbitText[] =
    "// The layer of row 1 goes round a circle of 80 pixels once a second.\r"
    "angle = time() * 6.2831853;\r"
    "value(pop_layer(1), pop_property(1)) = {160 + 80 * cos(angle), 120 + 80 * sin(angle)};\r";

// The tracker's plate fills a composition of its own size; a small title layer takes the motion.
std::string TrackingProject() {
  const std::string w = std::to_string(kTrackingWidth), h = std::to_string(kTrackingHeight);
  const std::string cw = std::to_string(kTrackingWidth / 2), ch = std::to_string(kTrackingHeight / 2);
  return R"({"compositions": [{"name": "Tracking", "width": )" + w + R"(, "height": )" + h + R"(,
    "frameDuration": [1, 30], "duration": [1, 1], "layers": [
      {"name": "Plate", "source": {"footage": ")" + std::string(kTrackingPlate) + R"(", "fps": 30},
       "streams": [{"index": 2, "name": "Anchor Point", "dimensions": 2, "constant": [)" + cw + ", " + ch + R"(]},
         {"index": 3, "name": "Position", "dimensions": 2, "spatial": true, "constant": [)" + cw + ", " + ch + R"(]},
         {"index": 4, "name": "Scale", "dimensions": 2, "constant": [1, 1]},
         {"index": 5, "name": "Rotation", "dimensions": 1, "constant": [0]}]},
      {"name": "Title", "source": {"width": 32, "height": 16},
       "streams": [{"index": 2, "name": "Anchor Point", "dimensions": 2, "constant": [16, 8]},
         {"index": 3, "name": "Position", "dimensions": 2, "spatial": true, "constant": [)" + cw + ", " + ch + R"(]},
         {"index": 4, "name": "Scale", "dimensions": 2, "constant": [1, 1]},
         {"index": 5, "name": "Rotation", "dimensions": 1, "constant": [0]}]}]}],
  "active": {"composition": 0, "layer": 0}}
)";
}

// Each input by its file name in the folder, with what writes it there.
struct Input {
  std::string file;
  std::function<void(const fs::path&)> write;
};

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  const struct {
    const char* file;
    host::Image (*make)(int32_t, int32_t);
  } pictures[] = {{kSample, SampleImage},        {kPlate, SamplePlate},   {kCutout, SampleCutout},
                  {kMatte, SampleMatte},         {kStripes, SampleStripes}, {kRamp, SampleRamp},
                  {kDisplacementMap, SampleDisplacementMap}};
  for (const auto& p : pictures)
    inputs.push_back({p.file, [make = p.make](const fs::path& file) { WritePng(file.string(), make(320, 240)); }});
  for (int k = 0; k < kMovingFrames; ++k)
    inputs.push_back({SequenceFileName(kMoving, k), [k](const fs::path& file) {
                        WritePng(file.string(), SampleMovingFrame(k, kMovingFrames));
                      }});
  for (int k = 0; k < kTrackingFrames; ++k)
    inputs.push_back({SequenceFileName(kTrackingPlate, k), [k](const fs::path& file) {
                        WritePng(file.string(), SampleTrackingFrame(k, kTrackingWidth, kTrackingHeight));
                      }});
  const std::pair<const char*, std::string> texts[] = {
      {kZoomProject, ZoomProject()},
      {kSmoothProject, SmoothProject()},
      {kWiggleProject, WiggleProject()},
      {kSketchProject, OneLayerProject("Sketch", 3, kPosition)},
      {kSketchMouse, SketchMouse()},
      {kOrbitProject, OneLayerProject("Orbit", 2, kPosition)},
      {kOrbitProgram, kOrbitText},
      {kTrackingProject, TrackingProject()}};
  for (const auto& [name, text] : texts)
    inputs.push_back({name, [text](const fs::path& file) { WriteWholeFile(file.string(), text); }});
  return inputs;
}

}  // namespace

std::vector<std::string> DemoInputFiles() {
  std::vector<std::string> files;
  for (const Input& input : Inputs()) files.push_back(input.file);
  return files;
}

void WriteDemoInputs(const fs::path& dir) {
  for (const Input& input : Inputs()) {
    fs::create_directories((dir / input.file).parent_path());
    input.write(dir / input.file);
  }
}

}  // namespace orv::cli::demo

// SPDX-License-Identifier: MIT
// Each row names the command line of an assistant run and the stream to draw; the demo runs that
// command line itself, then reads the project it wrote and draws the stream before and after.
#include "demo_assistants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "assist_command.h"
#include "built_modules.h"
#include "demo_drawings.h"
#include "demo_inputs.h"
#include "host_state.h"
#include "png_sequence.h"
#include "project_json.h"
#include "sample_image.h"

namespace orv::cli::demo {
namespace {

using host::assist::ProjectValue;
using host::assist::StreamValue;

// Turns a table of sample runs into demo cards, one card for a row. RunAssistantDemos walks the
// built modules and hands each matching row to RunRow, which runs the assistant through RunAssist,
// has Draw read the source and result projects, and stores either the SVG or the error text in the
// card's panel. For tracking rows the written keys are first checked against the known motion of
// the target. File names are relative, so the current folder must already hold the demo's inputs.
// AssistantDemoFiles applies the same module filter and OutputFile names, which keeps its list in
// step with the runs.
enum class Drawing { Curve, Path };

// The table fills this by position, so a field inserted or moved shifts the values after it.
// `program` and `applied` are tested by their first character and must be empty strings, not null,
// when unused.
struct AssistantRow {
  const char* card;  // the module, or the command's name where a module has two
  const char* module;
  const char* about;
  const char* caption;
  const char* project;
  std::vector<const char*> options;  // after --out
  int layer = 0;
  int16_t stream = 0;  // the stream drawn
  Drawing drawing = Drawing::Curve;
  ValueUnit unit = {};
  // This only puts the file's text on the card; the run gets the file through `options`, as the
  // Kinescript row does with --file.
  const char* program = "";  // a program file to show with the run
  const char* applied = "";  // what the tracked motion was applied to: the path drawn over the plate
  bool movedByTrack = false;  // keyed from its own first value by the target's motion, not onto the target
};

// A stored scale of 4 is shown as 400 %; rotation values are shown as they are stored.
constexpr ValueUnit kPercent{100, " %"}, kDegrees{1, "°"};

const std::vector<AssistantRow>& AssistantRows() {
  static const std::vector<AssistantRow> rows = {
      {"Zoomcurve", "Zoomcurve", "Rewrites scale keys on an exponential curve, so a zoom looks steady.",
       "Scale from 100 % to 400 %: straight between its keys before, a key every frame on the curve after",
       kZoomProject, {}, 0, 4, Drawing::Curve, kPercent},
      {"Zezududi", "Zezududi", "Smooths keys by fitting curves through them.",
       "A rotation keyed by a shaky hand, and the few keys of the curve fitted through it (tolerance 8)",
       kSmoothProject, {"--dialog", "3=8", "--ok"}, 0, 5, Drawing::Curve, kDegrees},
      {"Rozidad", "Rozidad", "Adds random deviation to keys.",
       "A steady turn wiggled: smooth noise, 8 keys a second, up to 10 degrees", kWiggleProject,
       {"--seed", "7", "--dialog", "15=8", "--dialog", "18=10", "--ok"}, 0, 5, Drawing::Curve, kDegrees},
      {"Gesturepath", "Gesturepath", "Records the mouse's motion as position keys.",
       "The path sketched with the mouse (a figure of eight in two seconds) over the composition",
       kSketchProject, {"--mouse", kSketchMouse, "--ok"}, 0, 3, Drawing::Path},
      {"Kinescript", "Kinescript", "Runs a small expression language over layer properties and writes keys.",
       "The program loaded from its file (Load..., item 20) and applied: the layer's position on a circle",
       kOrbitProject, {"--file", kOrbitProgram, "--dialog", "20=1", "--ok"}, 0, 3, Drawing::Path, {}, kOrbitProgram},
      {"Latchpoint", "Latchpoint", "Tracks a feature from frame to frame and applies its motion to a layer.",
       "The target tracked over the plate's frames (yellow) and applied to the title's position (red)",
       kTrackingProject, {"--command", "Latchpoint...", "--window", "Track", "--window", "Apply"}, 1, 3,
       Drawing::Path, {}, "", "the title's position"},
      {"Steadypoint", "Latchpoint", "Latchpoint's second command: stabilises a layer by its tracked feature.",
       "The target tracked (yellow) and the plate's anchor point keyed to follow it (red), which holds the "
       "target still in the composition",
       kTrackingProject, {"--command", "Steadypoint...", "--window", "Stabilize", "--window", "Apply"}, 0, 2,
       Drawing::Path, {}, "", "the plate's anchor point", true},
  };
  return rows;
}

// Matches the stream's own index, not its position in the list, and looks in the first composition
// alone. The result points into `project`, which must outlive it; null means no composition, no
// such layer or no such stream.
const StreamValue* FindStream(const ProjectValue& project, int layer, int16_t index) {
  if (project.comps.empty() || layer >= int(project.comps[0].layers.size())) return nullptr;
  for (const StreamValue& s : project.comps[0].layers[size_t(layer)].streams)
    if (s.index == index) return &s;
  return nullptr;
}

// Reads bytes unchanged and then makes each carriage return a newline, so a text whose lines end
// in a lone CR shows as separate lines. A file that cannot be opened gives an empty string.
std::string Slurp(const char* file) {
  std::ifstream in(file, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::replace(text.begin(), text.end(), '\r', '\n');
  return text;
}

std::string Coordinates(double x, double y) {
  char text[64];
  std::snprintf(text, sizeof text, "%g, %g", x, y);
  return text;
}

// The applied stream must hold a key a frame of the plate, each where the plate's target puts it:
// on the target, or moved from `start` as far as the target moved from its first frame. A track
// the module ended early (a frame it could not fetch) still writes a project.
void CheckTracked(const StreamValue& stream, const std::vector<std::pair<double, double>>& centres,
                  const std::pair<double, double>* start) {
  if (stream.keys.size() != centres.size())
    throw std::runtime_error("the run keyed " + std::to_string(stream.keys.size()) + " of the plate's " +
                             std::to_string(centres.size()) + " frames");
  // Key k is held against frame k by position alone; the keys' times are not compared.
  for (size_t k = 0; k < centres.size(); ++k) {
    std::pair<double, double> want = centres[k];
    // With a start of (160, 120), a first centre of (100, 80) and a centre now at (130, 85), the
    // key must be at (190, 125).
    if (start) want = {start->first + want.first - centres[0].first, start->second + want.second - centres[0].second};
    const double x = stream.keys[k].value[0], y = stream.keys[k].value[1];
    if (std::fabs(x - want.first) > 1e-3 || std::fabs(y - want.second) > 1e-3)
      throw std::runtime_error("the run keyed (" + Coordinates(x, y) + ") at frame " + std::to_string(k) +
                               ", where the plate's target puts it at (" + Coordinates(want.first, want.second) + ")");
  }
}

// The stream before and after the run, drawn as the row says.
std::string Draw(const AssistantRow& row, const std::string& out) {
  const ProjectValue before = host::assist::ReadProjectFile(row.project, ReadFootage);
  const ProjectValue after = host::assist::ReadProjectFile(out, ReadFootage);
  const StreamValue* from = FindStream(before, row.layer, row.stream);
  const StreamValue* to = FindStream(after, row.layer, row.stream);
  // Past this check `after` has at least one composition, because FindStream returns null without
  // one; comps[0] below relies on that.
  if (from == nullptr || to == nullptr)
    throw std::runtime_error("the project has no stream " + std::to_string(row.stream));
  const host::assist::CompValue& comp = after.comps[0];
  const double seconds = double(comp.duration.timeValue) / comp.duration.timeScale;
  if (row.drawing == Drawing::Curve) {
    // Over the keys' span, where the change lies.
    double end = 0;
    // The two streams may count time in different units, so each key is turned into seconds before
    // comparing: time 60 at scale 30 is 2 s. With no key after 0 the span stays 0 and the
    // composition's whole duration is drawn instead, since CurveSvg divides by the span.
    for (const StreamValue* s : {from, to})
      for (const host::assist::KeyValue& k : s->keys) end = std::max(end, double(k.time) / s->keyTimeScale);
    return CurveSvg(*from, *to, 0, end > 0 ? end : seconds, row.unit);
  }
  if (!*row.applied) return PathSvg(*from, *to, comp.width, comp.height, seconds);
  // The expected centres are computed again from the function for the sample target, not taken
  // from the run's output, so the check below does not depend on what the tracker reported.
  TrackedFeature target{.firstFrame = SequenceFileName(kTrackingPlate, 0), .radius = kSampleTrackingTargetRadius};
  for (int k = 0; k < kTrackingFrames; ++k)
    target.centres.push_back(SampleTrackingTarget(k, kTrackingWidth, kTrackingHeight));
  // Read from the project before the run: the value the stream had at time 0, from which a stream
  // moved by the track sets out.
  const std::pair<double, double> start{host::assist::StreamValueAt(*from, 0, 0),
                                        host::assist::StreamValueAt(*from, 0, 1)};
  CheckTracked(*to, target.centres, row.movedByTrack ? &start : nullptr);
  return TrackSvg(target, *to, row.applied, comp.width, comp.height, seconds);
}

// Named after the card, not the module: two rows share Latchpoint and would otherwise write over
// each other's project.
std::string OutputFile(const AssistantRow& row) { return std::string(row.card) + ".json"; }

DemoCard RunRow(const AssistantRow& row, const std::string& pluginDir) {
  DemoCard card{.module = row.card, .title = row.card, .family = "assistants", .about = row.about};
  const std::string out = OutputFile(row);
  DemoPanel panel{.caption = row.caption, .command = {"assist", row.module, row.project, "--out", out}};
  panel.command.insert(panel.command.end(), row.options.begin(), row.options.end());
  if (*row.program) panel.text = Slurp(row.program);
  // Skips the leading "assist", which is the command's name and not one of its arguments. The
  // plug-in folder is then added to this copy alone, so panel.command stays without it.
  Args args(panel.command.begin() + 1, panel.command.end());
  args.insert(args.end(), {"--plugins", pluginDir});
  try {
    // A non-zero result is turned into an exception so that it ends in the same handler as a
    // failed read or check in Draw. The handler keeps the failure within this card, and the
    // remaining rows still run.
    if (RunAssist(args) != 0) throw std::runtime_error("the run failed");
    panel.svg = Draw(row, out);
  } catch (const std::exception& e) {
    // A non-empty error is what marks a panel as failed; RunDemo counts these and returns 2 if
    // there are some.
    panel.error = e.what();
    std::fprintf(stderr, "orvane demo: %s: %s\n", row.card, e.what());
  }
  card.panels.push_back(std::move(panel));
  return card;
}

}  // namespace

std::vector<DemoCard> RunAssistantDemos(const std::string& pluginDir) {
  std::vector<DemoCard> cards;
  for (const char* const* module = kBuiltAssistants; *module; ++module) {
    // One module can match several rows, so the search goes on after a match and the flag only
    // tells whether there was one.
    bool found = false;
    for (const AssistantRow& row : AssistantRows())
      if (std::string(row.module) == *module) {
        cards.push_back(RunRow(row, pluginDir));
        found = true;
      }
    // A built module without a row still gets a card, whose error counts as a failed run, so a new
    // assistant cannot go unnoticed.
    if (!found)
      cards.push_back({.module = *module, .title = *module, .family = "assistants",
                       .panels = {{.error = "the demo has no run for this assistant"}}});
  }
  return cards;
}

std::vector<std::string> AssistantDemoFiles() {
  std::vector<std::string> files;
  for (const char* const* module = kBuiltAssistants; *module; ++module)
    for (const AssistantRow& row : AssistantRows())
      if (std::string(row.module) == *module) files.push_back(OutputFile(row));
  return files;
}

}  // namespace orv::cli::demo

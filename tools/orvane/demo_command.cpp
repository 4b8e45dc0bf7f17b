// SPDX-License-Identifier: MIT
// demo: every built effect rendered on the sample picture, into a folder of PNGs with an index.
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "assist_command.h"
#include "built_modules.h"
#include "classlib/dialog_runtime.h"
#include "commands.h"
#include "control_command.h"
#include "effect_host.h"
#include "param_text.h"
#include "png_io.h"
#include "sample_image.h"

namespace fs = std::filesystem;

namespace orv::cli {
namespace {

struct Setting {
  const char* name;
  const char* value;
};

// A name of 32 characters: its end marker lies past the name field.
constexpr char kAntialiasing[] = "Antialiasing (Best Quality Only)";

// Renders beyond the defaults worth showing; every built effect is also rendered at its defaults.
struct DemoRender {
  const char* module;
  const char* file;
  std::vector<Setting> settings;
  int32_t quality = 1;
  int32_t frames = 0;  // above 0: that many frames of one instance at kDemoFps, into file-k.png
  std::vector<const char*> dialog = {};  // answers of the options dialog ("ITEM=VALUE"), then OK
  bool plateLayers = false;  // the other layer parameters show the sample without its discs
};
constexpr double kDemoFps = 10;

const std::vector<DemoRender>& DemoRenders() {
  static const std::vector<DemoRender> renders = {
      {"Arithmetic", "Arithmetic-add", {{"Operator", "Add"}, {"Red Value", "90"}, {"Blue Value", "40"}}},
      {"Arithmetic", "Arithmetic-screen", {{"Operator", "Screen"}, {"Red Value", "128"}, {"Green Value", "128"},
                                           {"Blue Value", "128"}}},
      {"Arithmetic", "Arithmetic-slice", {{"Operator", "Slice"}, {"Red Value", "128"}, {"Green Value", "128"},
                                          {"Blue Value", "128"}}},
      {"Arithmetic", "Arithmetic-subtract-wrap", {{"Operator", "Subtract"}, {"Red Value", "200"},
                                                  {"Clipping", "off"}}},
      {"Blend", "Blend-tint-half", {{"Mode", "Tint Only"}, {"Blend With Original", "0.5"}}},
      {"Tonelift", "Tonelift-bright-contrast", {{"Brightness", "15"}, {"Contrast", "45"}}},
      {"Opaquegrade", "Opaquegrade-invert", {{"Output Black Level", "255"}, {"Output White Level", "0"}}},
      {"Opaquegrade", "Opaquegrade-gamma", {{"Input Black Level", "40"}, {"Gamma", "2.5"}}},
      {"Edgecinch", "Edgecinch-spread", {{"Choke 1", "-90"}, {"Geometric Softness 1", "6"}, {"Iterations", "2"}}},
      {"Quickcinch", "Quickcinch-matte", {{"View", "Matte"}, {"Choke Matte", "8"}}},
      {"Quadfit", "Quadfit-perspective", {{"Upper Left", "60,30"}, {"Upper Right", "250,10"},
                                          {"Lower Left", "10,230"}, {"Lower Right", "310,200"}}},
      {"Quadfit", "Quadfit-bowtie", {{"Lower Left", "320,240"}, {"Lower Right", "0,240"}}},
      {"Bulge", "Bulge-pinch-high", {{"Horizontal Radius", "90"}, {"Vertical Radius", "70"}, {"Bulge Height", "-1"},
                                     {"Taper Radius", "20"}, {kAntialiasing, "High"}}},
      {"Sinewobble", "Sinewobble-square-diagonal", {{"Wave Type", "Square"}, {"Wave Height", "12"},
                                                    {"Direction", "45"}, {"Pinning", "All Edges"}}},
      {"Sinewobble", "Sinewobble-circle-high", {{"Wave Type", "Circle"}, {"Wave Height", "20"},
                                                {kAntialiasing, "High"}}},
      {"Ripple", "Ripple-symmetric", {{"Radius", "50"}, {"Type of Conversion", "Symmetric"}, {"Wave Height", "40"}}},
      {"Twirl", "Twirl-180", {{"Angle", "180"}, {"Twirl Radius", "40"}}},
      {"Displacement", "Displacement-tile-luminance",
       {{"Use For Horizontal Displacement", "Luminance"}, {"Max Horizontal Displacement", "25"},
        {"Use For Vertical Displacement", "Hue"}, {"Displacement Map Behavior", "Tile Map"}}},
      {"Chronoshift", "Chronoshift-two-seconds", {{"Max Displacement Time [sec]", "2"},
                                                  {"Time Resolution [fps]", "10"}}},
      {"Chiselrim", "Chiselrim-thick-light", {{"Edge Thickness", "6"}, {"Light Angle", "135"},
                                              {"Light Intensity", "1"}}},
      {"Tilefade", "Tilefade-half-feathered", {{"Transition Completion", "50"}, {"Block Width", "16"},
                                                {"Block Height", "12"}, {"Feather", "3"}}},
      {"Borderslope", "Borderslope-wide", {{"Edge Thickness", "0.2"}, {"Light Intensity", "0.8"}}},
      {"Scatter", "Scatter-20", {{"Scatter Amount", "20"}}},
      {"Scatter", "Scatter-horizontal", {{"Scatter Amount", "40"}, {"Grain", "Horizontal"}}},
      {"Lightning", "Lightning-branching", {{"Branching", "0.6"}, {"Pull Force", "30"}}, 1, 4},
      {"Planeturn", "Planeturn-lit-turned", {{"Swivel", "30"}, {"Tilt", "20"}, {"Specular Highlight", "on"}}},
      {"Planeturn", "Planeturn-wireframe", {{"Swivel", "20"}, {"Tilt", "-20"}, {"Specular Highlight", "on"},
                                            {"Preview", "on"}}, 0},
      {"Glyphline", "Glyphline-serif-centred", {{"Size", "48"}, {"Composite On Original", "on"},
                                                {"Text Color", "255,240,60"}}, 1, 0,
       {"3=Orvane\rtext", "4=DejaVu Serif", "6=1", "13=1"}},
      {"Glyphline", "Glyphline-draft-right", {{"Size", "30"}, {"Position", "300,60"}}, 0, 0,
       {"3=Draft, right", "4=DejaVu Sans Mono", "7=1", "8=1", "14=1"}},
      {"Extract", "Extract-red-band", {{"Channel", "Red"}, {"Black Point", "60"}, {"White Point", "180"},
                                       {"Black Softness", "30"}, {"White Softness", "40"}}},
      {"Extract", "Extract-luminance-inverted", {{"Black Point", "40"}, {"Black Softness", "20"}, {"Invert", "on"}}},
      {"Difference", "Difference-discs", {{"Matching Tolerance", "5"}, {"Matching Softness", "5"}}, 1, 0, {}, true},
      {"Difference", "Difference-discs-matte-blurred", {{"View", "Matte Only"}, {"Matching Tolerance", "5"},
                                                        {"Blur Before Difference", "2"}}, 1, 0, {}, true},
      {"Spill", "Spill-green-150", {{"Color To Suppress", "0,255,0"}, {"Suppression", "150"}}},
      {"Spill", "Spill-red-50", {{"Color To Suppress", "255,0,0"}, {"Suppression", "50"}}},
      {"Chromasplit", "Chromasplit-source", {{"View", "1"}}},
      {"Chromasplit", "Chromasplit-partial-a", {{"View", "2"}, {"Key Color", "40,90,200"}}},
      {"Chromasplit", "Chromasplit-partial-a-corrected", {{"View", "3"}, {"Partial A In White", "160"}}},
      {"Chromasplit", "Chromasplit-partial-b", {{"View", "4"}}},
      {"Chromasplit", "Chromasplit-partial-b-corrected", {{"View", "5"}, {"Partial B In Black", "60"}}},
      {"Chromasplit", "Chromasplit-matte", {{"View", "6"}}},
      {"Chromasplit", "Chromasplit-matte-corrected", {{"View", "7"}, {"Matte Gamma", "2"}}},
      {"Chromasplit", "Chromasplit-final-accurate", {{"View", "8"}, {"Color Matching Accuracy", "More Accurate"},
                                                     {"Key Color", "60,160,80"}}},
      {"Chromasplit", "Chromasplit-four-up", {{"View", "10"}, {"Key Color", "60,160,80"}}},
      {"Duokey4", "Duokey4-final-green", {{"Key Color", "0,255,0"}, {"Spill Suppression", "0.5"}}},
      {"Duokey4", "Duokey4-matte-accurate", {{"View", "7"}, {"Key Color", "60,160,80"},
                                             {"Color Matching Accuracy", "More Accurate"}, {"Choke Matte", "3"}}},
      {"Duokey4", "Duokey4-four-up", {{"View", "10"}, {"Key Color", "60,160,80"}, {"Partial A In White", "160"}}},
      {"Duokey3", "Duokey3-final", {{"Key Color", "60,160,80"}, {"Matte Black Pt", "40,0,0"},
                                    {"Matte White Pt", "200,0,0"}}},
      {"Duokey2", "Duokey2-final", {{"Key Color", "60,160,80"}, {"Matte Contrast", "40"}}},
      {"Duokey1", "Duokey1-final", {{"Key Color", "60,160,80"}, {"Color Matching Accuracy", "More Accurate"}}},
      {"Duokey1", "Duokey1-matte", {{"View", "Matte Corrected"}, {"Key Color", "60,160,80"}}},
      {"Huewindow", "Huewindow-lab", {{"Min (L, Y, R)", "40"}, {"Max (L, Y, R)", "200"}, {"Min (a, U, G)", "60"}}},
      {"Huewindow", "Huewindow-yuv", {{"Color Space", "YUV"}, {"Min (L, Y, R)", "60"}, {"Max (L, Y, R)", "220"},
                                      {"Min (a, U, G)", "100"}, {"Max (a, U, G)", "160"}}},
      {"Huewindow", "Huewindow-rgb", {{"Color Space", "RGB"}, {"Fuzziness", "60"}, {"Min (L, Y, R)", "0"},
                                      {"Max (L, Y, R)", "120"}, {"Max (b, V, B)", "255"}}},
      {"Tintkey", "Tintkey-green-removal", {{"Key Color", "60,160,80"}, {"Matching Tolerance", "20"},
                                            {"Matching Softness", "10"}, {"Key Color Removal", "30"}}},
      {"Brightkey", "Brightkey-similar-matte", {{"View", "Matte Only"}, {"Target Luminance", "128"},
                                                {"Key Type", "Key Out Similar"}, {"Matching Tolerance", "20"},
                                                {"Matching Softness", "10"}}},
      {"Triokey", "Triokey-key-and-keep", {{"Color 1", "60,160,80"}, {"Matching Tolerance 1", "25"},
                                           {"Color 2 Operation", "Keep This Color"}, {"Color 2", "200,60,60"},
                                           {"Match colors", "Using Hue"}, {"Choke Matte", "2"}}},
      {"Priormatte", "Priormatte-discs", {{"Matching Tolerance", "5"}, {"Matching Softness", "5"}}, 1, 0, {}, true},
      {"Alphasource", "Alphasource-luminance", {{"Use For Matte", "Luminance"}, {"Matte Gamma", "2"}}},
  };
  return renders;
}

// Renders one effect with settings; returns the error text, empty on success.
std::string RenderOne(const std::string& plugins, const std::string& module, const std::vector<Setting>& settings,
                      const host::Image& sample, const fs::path& out, int32_t quality = 1, int32_t frames = 0,
                      const std::vector<const char*>& dialog = {}, const host::Image* others = nullptr) {
  try {
    host::EffectSession session(host::LoadedEffect::Load(ResolveModule(module, plugins)));
    session.Open();
    session.SetLayer(0, sample);
    for (int32_t i = 1; i < session.paramCount(); ++i)
      if (session.params()[size_t(i) - 1].definition.kind == ParamLayer)
        session.SetLayer(i, others != nullptr ? *others : sample);
    for (const Setting& s : settings) {
      const int32_t index = session.FindParam(s.name);
      if (index < 0) return std::string("no parameter \"") + s.name + "\"";
      host::SetParamFromText(session.params()[size_t(index) - 1], s.value);
    }
    if (!dialog.empty()) {
      std::vector<host::assist::DialogAction> answers;
      for (const char* a : dialog) answers.push_back(host::assist::ParseDialogAnswer(a));
      answers.push_back({host::assist::DialogAction::Return});
      host::assist::ScriptDialog(0, answers);
      if (int32_t err = session.OptionsDialog()) return "its options dialog failed with code " + std::to_string(err);
    }
    host::RenderRequest request;
    request.quality = quality;
    if (frames == 0) {
      host::RenderResult r = session.Render(request);
      if (r.error != 0) return "failed with code " + std::to_string(r.error) + " " + r.message;
      WritePng(out.string(), r.output.ToImage());
      return "";
    }
    request.fps = kDemoFps;
    for (int32_t k = 0; k < frames; ++k) {  // one instance: each frame continues the last
      request.seconds = k / kDemoFps;
      host::RenderResult r = session.Render(request);
      if (r.error != 0) return "failed with code " + std::to_string(r.error) + " " + r.message;
      fs::path frame = out;
      frame.replace_filename(out.stem().string() + "-" + std::to_string(k) + ".png");
      WritePng(frame.string(), r.output.ToImage());
    }
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Controls driven with the mouse: the presses as `orvane control --press` takes them.
struct DemoControl {
  const char* module;
  const char* file;
  std::vector<const char*> presses;
  const char* caption;
  int32_t areaRef = 1;
};

const std::vector<DemoControl>& DemoControls() {
  static const std::vector<DemoControl> controls = {
      {"Linear", "Linear-control", {"85,38", "140,40", "40,45"},
       "Linear Color Key's control: the green picked as key colour, then the widen tool on the yellow"},
      {"Bulge", "Bulge-control", {"210,70 250,40"}, "Bulge's control after dragging its top-right handle"},
      {"Extract", "Extract-control", {"0,75 60,75", "254,75 200,75", "60,92 40,92"},
       "Extract's histogram: the black point dragged to 60, the white point to 200, the black softness widened"},
      {"Chromasplit", "Chromasplit-control", {"170,100", "140,40", "60,30"},
       "Chromasplit's control: the partial A tab, then its black eyedropper on the picture"},
      {"Chromasplit", "Chromasplit-control-compact", {"140,10", "60,30"},
       "Chromasplit's compact layout: the key colour picked from the picture", -1723},
      {"Huewindow", "Huewindow-control", {"30,20", "110,40", "50,30"},
       "Huewindow's control: the box set on one colour, then widened to another"},
  };
  return controls;
}

std::string DriveOne(const std::string& plugins, const DemoControl& c, const host::Image& sample, const fs::path& out) {
  try {
    host::EffectSession session(host::LoadedEffect::Load(ResolveModule(c.module, plugins)));
    session.Open();
    session.SetLayer(0, sample);
    std::vector<std::vector<Point16>> presses;
    for (const char* p : c.presses) presses.push_back(ParsePress(p));
    WritePng(out.string(), DriveControl(session, presses, c.areaRef).window);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

int RunDemo(Args args) {
  if (TakeFlag(args, "help")) {
    std::printf("usage: orvane demo [OUTDIR] [--plugins DIR]\nRenders every built effect on a built-in sample "
                "picture and runs every built assistant on a built-in sample project, writing PNGs and projects\n"
                "into OUTDIR (default demo-output) with an index.html.\n");
    return 0;
  }
  const std::string plugins = TakePluginDir(args);
  const fs::path outDir = args.empty() ? fs::path("demo-output") : fs::path(args.front());
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) throw UsageError(outDir.string() + ": cannot create the folder: " + ec.message());

  const host::Image sample = SampleImage();
  WritePng((outDir / "sample.png").string(), sample);
  std::ostringstream index;
  index << "<!doctype html><meta charset=utf-8><title>Orvane demo</title>\n<h1>Orvane demo</h1>\n"
        << "<p>The sample picture:<br><img src=sample.png></p>\n";
  int failures = 0;
  const host::Image plate = SamplePlate();
  auto run = [&](const std::string& module, const std::string& file, const std::vector<Setting>& settings,
                 int32_t quality = 1, int32_t frames = 0, const std::vector<const char*>& dialog = {},
                 bool plateLayers = false) {
    const std::string error = RenderOne(plugins, module, settings, sample, outDir / (file + ".png"), quality, frames,
                                        dialog, plateLayers ? &plate : nullptr);
    std::string caption = module;
    for (const Setting& s : settings) caption += std::string(", ") + s.name + " = " + s.value;
    for (const char* a : dialog) caption += std::string(", dialog ") + a;
    if (quality == 0) caption += ", draft";
    if (plateLayers) caption += ", against the sample without its discs";
    if (error.empty() && frames > 0) {
      for (int32_t k = 0; k < frames; ++k) {
        const std::string name = file + "-" + std::to_string(k);
        std::printf("rendered %s.png\n", name.c_str());
        index << "<figure><img src=\"" << name << ".png\"><figcaption>" << caption << ", frame " << k
              << "</figcaption></figure>\n";
      }
    } else if (error.empty()) {
      std::printf("rendered %s.png\n", file.c_str());
      index << "<figure><img src=\"" << file << ".png\"><figcaption>" << caption << "</figcaption></figure>\n";
    } else {
      std::fprintf(stderr, "orvane demo: %s: %s\n", file.c_str(), error.c_str());
      ++failures;
    }
  };
  for (const char* effect : kBuiltEffects) run(effect, effect, {});
  for (const DemoRender& r : DemoRenders())
    run(r.module, r.file, r.settings, r.quality, r.frames, r.dialog, r.plateLayers);
  for (const DemoControl& c : DemoControls()) {
    const std::string error = DriveOne(plugins, c, sample, outDir / (std::string(c.file) + ".png"));
    if (!error.empty()) {
      std::fprintf(stderr, "orvane demo: %s: %s\n", c.file, error.c_str());
      ++failures;
      continue;
    }
    std::printf("drew %s.png\n", c.file);
    index << "<figure><img src=\"" << c.file << ".png\"><figcaption>" << c.caption << "</figcaption></figure>\n";
  }
  failures += RunAssistantDemos(plugins, outDir);
  WriteWholeFile((outDir / "index.html").string(), index.str());
  std::printf("wrote %s\n", (outDir / "index.html").string().c_str());
  return failures == 0 ? 0 : 1;
}

}  // namespace orv::cli

// SPDX-License-Identifier: MIT
// Each row names the command line of a render or a control drive; the demo runs that command line
// itself, so the command printed on the card makes the same picture.
#include "demo_effects.h"

#include <cmath>
#include <cstdio>

#include "built_modules.h"
#include "commands.h"
#include "control_command.h"
#include "demo_inputs.h"
#include "effect_host.h"
#include "png_sequence.h"

namespace orv::cli::demo {
namespace {

// A fixed table maps effect modules to the runs that show them, and each run becomes one argument
// list that is both kept for printing and executed. RunEffectDemos goes through kBuiltEffects,
// fills a card's title and about text, looks up the module's rows and appends one panel per run. A
// failure reported by a return code or a std::exception becomes text on the card or panel, and the
// loop goes on. EffectDemoFiles walks the same table without rendering anything; both get their
// file names from OutputFile and ImagesOf, so the two lists agree. File names are relative, so the
// inputs must lie in the current folder before the runs start.
struct Setting {
  const char* name;
  const char* value;
};

// One panel: a render of the effect (or a drive of its control when there are presses).
struct Run {
  // The table below fills these fields with designated initializers, which C++ accepts only in
  // declaration order, so moving a field here breaks the rows that use it.
  const char* caption;
  const char* input = kSample;
  std::vector<Setting> settings = {};
  std::vector<Setting> layers = {};  // layer parameters and the pictures they show
  const char* name = "";             // the output is MODULE-name.png (MODULE.png when empty)
  // At 0 the run writes a single picture. Above 0 the output name becomes a numbered pattern and
  // --fps and --frames join the command.
  int frames = 0;                    // above 0: a strip of frames at kMovingFps from `time`
  // In seconds. It is passed on only when above 0, and with a sequence as input it also decides
  // which frame numbers the output files carry.
  double time = 0;
  // Each entry goes out as its own --dialog argument, in this order; a list with entries also adds
  // --ok at the end.
  std::vector<const char*> dialog = {};   // answers of the options dialog, then OK
  // Any entry here switches the run from "render" to "control". One entry is one --press argument,
  // and a drag is written as two points with a space between them.
  std::vector<const char*> presses = {};  // mouse presses on the control
};

// The module is matched by its text against the names in kBuiltEffects. The family must equal the
// id of one of the page's families, because the page writes a card only under the family whose id
// it carries.
struct EffectRows {
  const char* module;
  const char* family;
  std::vector<Run> runs;
};

// The backdrop's blue as the keyers' eyedroppers pick it.
constexpr char kBlue[] = "36,77,200";

// The controls' presses follow the layouts the controls draw: the source thumbnail at the area's
// top left, the tools beside it; Bulge's in layer pixels.
const std::vector<EffectRows>& EffectRowList() {
  // Built once, on the first call, and kept until the program ends, so the pointers that RowsOf
  // hands out into it stay valid.
  static const std::vector<EffectRows> rows = {
      // Channel and matte tools.
      {"Arithmetic", "channel",
       {{.caption = "Difference with white in every channel: the colours inverted",
         .settings = {{"Operator", "Difference"}, {"Red Value", "255"}, {"Green Value", "255"},
                      {"Blue Value", "255"}}}}},
      {"Blend", "channel",
       {{.caption = "The shot's lightness with the hue and saturation of the stripes",
         .settings = {{"Mode", "Color Only"}, {"Blend With Original", "0"}},
         .layers = {{"Blend With Layer", kStripes}}}}},
      {"Tonelift", "channel",
       {{.caption = "More contrast, a little darker", .settings = {{"Brightness", "-10"}, {"Contrast", "60"}}}}},
      {"Opaquegrade", "channel",
       {{.caption = "The cutout's alpha inverted: the subjects vanish, the hidden backdrop shows",
         .input = kCutout, .settings = {{"Output Black Level", "255"}, {"Output White Level", "0"}}}}},
      {"Edgecinch", "channel",
       {{.caption = "The cutout's soft matte choked twice: the subjects shrink and their edges harden",
         .input = kCutout, .settings = {{"Geometric Softness 1", "6"}, {"Choke 1", "110"}, {"Iterations", "2"}}}}},
      {"Quickcinch", "channel",
       {{.caption = "The cutout's matte choked", .input = kCutout, .settings = {{"Choke Matte", "8"}}},
        {.caption = "The cutout's matte spread, shown as grey", .input = kCutout,
         .settings = {{"View", "Matte"}, {"Choke Matte", "-8"}}, .name = "matte"}}},
      // Keying.
      {"Chromasplit", "keying",
       {{.caption = "The blue backdrop keyed out; the green card stays",
         .settings = {{"Key Color", kBlue}, {"Matte In Black", "91"}, {"Matte In White", "200"}}},
        {.caption = "The corrected partial mattes A and B, the corrected matte and the final output",
         .settings = {{"View", "[A, B, Matte] Corrected, Final"}, {"Key Color", kBlue}, {"Matte In Black", "91"},
                      {"Matte In White", "200"}},
         .name = "four-up"},
        {.caption = "Its control: the key colour picked from the backdrop in the source thumbnail, then the "
                    "matte's black point (its second tool) from the backdrop's darker corner",
         .name = "control", .presses = {"60,10", "138,40", "5,70"}}}},
      {"Huewindow", "keying",
       {{.caption = "The backdrop's blues keyed out by a box in Lab",
         .settings = {{"Min (L, Y, R)", "100"}, {"Max (L, Y, R)", "125"}, {"Min (a, U, G)", "145"},
                      {"Max (a, U, G)", "155"}, {"Min (b, V, B)", "60"}, {"Max (b, V, B)", "70"}}},
        {.caption = "Its control: the box set on the backdrop, then widened (its second tool) to the "
                    "backdrop's darker corner",
         .name = "control", .presses = {"30,20", "203,37", "10,70"}}}},
      {"Linear", "keying",
       {{.caption = "The blue backdrop keyed out in RGB",
         .settings = {{"Key Color", kBlue}, {"Matching Tolerance", "8"}, {"Matching Softness", "8"}}},
        {.caption = "Its control: the key colour picked from the backdrop, then the tolerance widened (its "
                    "second tool) to the backdrop's darker corner",
         .name = "control", .presses = {"60,10", "138,40", "5,70"}}}},
      {"Extract", "keying",
       {{.caption = "Kept by the red channel: the ball, the box and the light end of the ramp",
         .settings = {{"Channel", "Red"}, {"Black Point", "85"}, {"Black Softness", "10"}}},
        {.caption = "Its histogram of the red channel: the black point's handle dragged right, the white "
                    "point's left",
         .settings = {{"Channel", "Red"}}, .name = "control", .presses = {"0,75 85,75", "254,75 230,75"}}}},
      {"Difference", "keying",
       {{.caption = "What differs from the clean plate kept: the ball and the box",
         .settings = {{"Matching Tolerance", "8"}, {"Matching Softness", "8"}},
         .layers = {{"Difference Layer", kPlate}}}}},
      {"Spill", "keying",
       {{.caption = "At its defaults: blue pulled down to green wherever it exceeds it, so the backdrop turns "
                    "teal and the ball's rim loses its blue"}}},
      // Distortion and time.
      {"Quadfit", "distort",
       {{.caption = "The picture mapped onto a quadrilateral in perspective",
         .settings = {{"Upper Left", "60,30"}, {"Upper Right", "250,10"}, {"Lower Left", "10,230"},
                      {"Lower Right", "310,200"}}}}},
      {"Bulge", "distort",
       {{.caption = "The box magnified", .settings = {{"Horizontal Radius", "80"}, {"Vertical Radius", "80"},
                                            {"Bulge Center", "238,144"}, {"Bulge Height", "1.5"},
                                            {"Antialiasing (Best Quality Only)", "High"}}},
        {.caption = "Its control in the layer window: the centre dragged onto the ball, then a handle dragged out",
         .name = "control", .presses = {"160,120 100,113", "150,63 180,50"}}}},
      {"Sinewobble", "distort",
       {{.caption = "A sine wave across the diagonal",
         .settings = {{"Wave Height", "12"}, {"Wave Width", "60"}, {"Direction", "45"}}}}},
      {"Ripple", "distort",
       {{.caption = "Rings travelling outward, four frames at 10 per second",
         .settings = {{"Radius", "45"}, {"Type of Conversion", "Symmetric"}, {"Wave Speed", "3"},
                      {"Wave Height", "60"}},
         .frames = 4}}},
      {"Twirl", "distort",
       {{.caption = "Around a point right of the middle, the picture twirled half a turn",
         .settings = {{"Angle", "180"}, {"Twirl Radius", "40"}, {"Twirl Center", "200,130"}}}}},
      {"Displacement", "distort",
       {{.caption = "Pixels moved by the waves of the map: red across, green down",
         .settings = {{"Max Horizontal Displacement", "12"}, {"Max Vertical Displacement", "12"}},
         .layers = {{"Displacement Map Layer", kDisplacementMap}}}}},
      {"Chronoshift", "distort",
       {{.caption = "The rolling ball seen up to 0.3 s earlier at the left and later at the right, by the "
                    "ramp's brightness",
         .input = kMoving, .settings = {{"Max Displacement Time [sec]", "0.3"}, {"Time Resolution [fps]", "10"}},
         .layers = {{"Chronoshift Layer", kRamp}}, .frames = 4, .time = 0.2}}},
      // Rendering and perspective.
      {"Lightning", "render",
       {{.caption = "A branching bolt, four frames at 10 per second of one simulation",
         .settings = {{"Branching", "0.5"}, {"Width", "14"}, {"Outside Color", "255,210,60"}}, .frames = 4}}},
      {"Planeturn", "render",
       {{.caption = "The picture swivelled and tilted in space, with a highlight",
         .settings = {{"Swivel", "35"}, {"Tilt", "20"}, {"Specular Highlight", "on"}}}}},
      {"Glyphline", "render",
       {{.caption = "\"Orvane\" in DejaVu Serif Bold, centred, typed into its options dialog",
         .settings = {{"Size", "64"}, {"Text Color", "255,240,60"}, {"Composite On Original", "on"}},
         .dialog = {"3=Orvane", "4=DejaVu Serif", "6=1", "13=1"}}}},
      {"Chiselrim", "render",
       {{.caption = "The cutout's alpha edges chiselled, lit from the upper left", .input = kCutout,
         .settings = {{"Edge Thickness", "5"}, {"Light Angle", "135"}, {"Light Intensity", "0.9"}}}}},
      {"Tilefade", "render",
       {{.caption = "Half way through: half of the blocks gone",
         .settings = {{"Transition Completion", "50"}, {"Block Width", "20"}, {"Block Height", "20"}}}}},
      {"Borderslope", "render",
       {{.caption = "A bevel along the layer's border, lit from the upper left",
         .settings = {{"Edge Thickness", "0.15"}, {"Light Angle", "135"}, {"Light Intensity", "0.7"}}}}},
      {"Scatter", "render", {{.caption = "Pixels scattered up to 20 places", .settings = {{"Scatter Amount", "20"}}}}},
      // Obsolete keyers and mattes.
      {"Duokey4", "obsolete",
       {{.caption = "The blue backdrop keyed out, its spill suppressed",
         .settings = {{"Key Color", kBlue}, {"Spill Suppression", "0.5"}, {"Matte In Black", "91"},
                      {"Matte In White", "200"}}},
        {.caption = "The corrected partial mattes, the corrected matte and the final output",
         .settings = {{"View", "[A, B, Matte] Corrected, Final"}, {"Key Color", kBlue}, {"Matte In Black", "91"},
                      {"Matte In White", "200"}},
         .name = "four-up"}}},
      {"Duokey3", "obsolete",
       {{.caption = "The blue backdrop keyed out",
         .settings = {{"Key Color", kBlue}, {"Matte Black Pt", "91,91,91"}, {"Matte White Pt", "200,200,200"}}}}},
      {"Duokey2", "obsolete",
       {{.caption = "The blue backdrop keyed out",
         .settings = {{"Key Color", kBlue}, {"Matte Brightness", "-20"}, {"Matte Contrast", "70"}}}}},
      {"Duokey1", "obsolete",
       {{.caption = "The blue backdrop keyed out",
         .settings = {{"Key Color", kBlue}, {"Matte Black Point", "91,91,91"}, {"Matte White Point", "200,200,200"}}}}},
      {"Triokey", "obsolete",
       {{.caption = "The blue keyed out and the green card keyed too; the ball's orange kept",
         .settings = {{"Color 1", kBlue}, {"Matching Tolerance 1", "10"}, {"Matching Softness 1", "10"},
                      {"Color 2 Operation", "Key This Color"}, {"Color 2", "50,170,75"},
                      {"Matching Tolerance 2", "15"}, {"Color 3 Operation", "Keep This Color"},
                      {"Color 3", "176,103,23"}}}}},
      {"Tintkey", "obsolete",
       {{.caption = "The blue backdrop keyed out, and the key's colour taken off what remains",
         .settings = {{"Key Color", kBlue}, {"Matching Tolerance", "10"}, {"Matching Softness", "10"},
                      {"Key Color Removal", "40"}}}}},
      {"Brightkey", "obsolete",
       {{.caption = "Everything darker than luminance 85 keyed out: the backdrop, the ball's shadow side, the "
                    "box's red squares, the ramp's dark end",
         .settings = {{"Target Luminance", "85"}, {"Matching Tolerance", "2"}, {"Matching Softness", "5"}}}}},
      {"Priormatte", "obsolete",
       {{.caption = "What differs from the clean plate kept",
         .settings = {{"Matching Tolerance", "8"}, {"Matching Softness", "8"}},
         .layers = {{"Difference Layer", kPlate}}}}},
      {"Alphasource", "obsolete",
       {{.caption = "The oval matte's luminance as the shot's alpha", .settings = {{"Use For Matte", "Luminance"}},
         .layers = {{"Take Matte From Layer", kMatte}}}}},
  };
  return rows;
}

// The effect's rows; none for an effect the demo does not know.
const EffectRows* RowsOf(const std::string& module) {
  // The std::string comparison compares characters, not pointers. If a module had two entries, the
  // first would win and the second would never run, so further runs belong in the same entry's
  // list.
  for (const EffectRows& r : EffectRowList())
    if (module == r.module) return &r;
  // Callers must test for this: RunEffectDemos turns it into an error panel, EffectDemoFiles skips
  // the module.
  return nullptr;
}

// Builds the output name from module, run name and frame count. Quickcinch's run named "matte"
// gives Quickcinch-matte.png, and Ripple with 4 frames gives the pattern Ripple-%02d.png, which
// ImagesOf later expands for each frame. Two runs of one module need different names, or the
// second would overwrite the picture of the first.
std::string OutputFile(const char* module, const Run& run) {
  std::string file = module;
  // Looks at the first character to see whether there is a name, so the field may be empty but
  // never null.
  if (*run.name) file += std::string("-") + run.name;
  return file + (run.frames > 0 ? "-%02d.png" : ".png");
}

// The command line of a run, as printed (without "orvane").
Args CommandOf(const char* module, const Run& run) {
  // The four positional words come first, and RunPanel relies on the command being word 0 when it
  // strips it. Chronoshift's run, for instance, starts with render, Chronoshift, moving/%04d.png,
  // Chronoshift-%02d.png and ends with --fps 10 --time 0.2 --frames 4.
  Args args{run.presses.empty() ? "render" : "control", module, run.input, OutputFile(module, run)};
  // Name and value travel as a single word, such as "Red Value=255". The space inside needs no
  // care here, since quoting happens only when the command is printed.
  for (const Setting& s : run.settings) args.insert(args.end(), {"--set", std::string(s.name) + "=" + s.value});
  for (const Setting& l : run.layers) args.insert(args.end(), {"--layer", std::string(l.name) + "=" + l.value});
  const bool sequence = NamesSequence(run.input);
  // A strip from a still picture needs the rate to space its frames, and a sequence needs it to
  // place its frames in time, so either one adds it.
  if (run.frames > 0 || sequence) {
    char fps[16];
    // %g drops trailing zeros, so 10.0 prints as 10. With its default six digits the longest
    // result still fits the 16 bytes.
    std::snprintf(fps, sizeof fps, "%g", kMovingFps);
    args.insert(args.end(), {"--fps", fps});
  }
  if (run.time > 0) {
    char time[16];
    std::snprintf(time, sizeof time, "%g", run.time);
    args.insert(args.end(), {"--time", time});
  }
  if (run.frames > 0) args.insert(args.end(), {"--frames", std::to_string(run.frames)});
  for (const char* d : run.dialog) args.insert(args.end(), {"--dialog", d});
  // Added once, after all the answers. A run without dialog answers gets no --ok.
  if (!run.dialog.empty()) args.push_back("--ok");
  for (const char* p : run.presses) args.insert(args.end(), {"--press", p});
  return args;
}

// The pictures a run writes, each with the input it must differ from (none for a control).
std::vector<DemoImage> ImagesOf(const char* module, const Run& run) {
  const std::string output = OutputFile(module, run);
  // A control's picture is a drawing of the control and not a changed version of the input, so its
  // input stays empty and there is nothing to compare it with.
  if (!run.presses.empty()) return {{output, ""}};
  if (run.frames == 0) return {{output, run.input}};
  std::vector<DemoImage> images;
  const bool sequence = NamesSequence(run.input);
  // The frame number at the start time. Rounding matters because a product such as 0.2 * 10 could
  // land just under the whole number, and plain truncation would then be one too low. Chronoshift
  // starts at 0.2 s, so first is 2 and its four outputs are numbered 2 to 5, each paired with the
  // moving frame of the same number. Start plus frame count must stay within kMovingFrames, since
  // no input frames are written beyond that.
  const int first = int(std::lround(run.time * kMovingFps));
  // A sequence's output frames carry the numbers of the input frames they were made from.
  for (int k = 0; k < run.frames; ++k)
    images.push_back(sequence ? DemoImage{SequenceFileName(output, first + k), SequenceFileName(run.input, first + k)}
                              : DemoImage{SequenceFileName(output, k), run.input});
  return images;
}

// Runs one row and returns its panel. Caption, command and settings are filled in before the run,
// so a failed panel still shows what was tried.
DemoPanel RunPanel(const char* module, const Run& run, const std::string& pluginDir) {
  DemoPanel panel{.caption = run.caption, .command = CommandOf(module, run)};
  for (const Setting& s : run.settings) panel.settings.push_back(std::string(s.name) + " = " + s.value);
  // A layer goes into both lists: as text among the settings, and as a name and file pair from
  // which the page shows the picture itself.
  for (const Setting& l : run.layers) {
    panel.settings.push_back(std::string(l.name) + " = " + l.value);
    panel.layers.push_back({l.name, l.value});
  }
  // RunRender and ControlCommand are called directly and take only what follows the command word,
  // so that word is left out of the copy.
  Args args(panel.command.begin() + 1, panel.command.end());
  // The plugin folder is added to this copy only, so the command shown on the card does not
  // contain it.
  args.insert(args.end(), {"--plugins", pluginDir});
  try {
    // The same test on presses chose the first word in CommandOf. The two must stay in step, or
    // the panel would print one command and run the other.
    if (run.presses.empty()) {
      // A render can fail in two ways: a nonzero result gets this general text, an exception gets
      // its own message below.
      if (RunRender(args) != 0) panel.error = "the render failed";
    } else {
      // Each change the control reports becomes one line of the printed block.
      for (const std::string& change : ControlCommand(args)) panel.printed += change + "\n";
    }
  } catch (const std::exception& e) {
    panel.error = e.what();
  }
  // Pictures are listed only after a run without error, so the page does not point at files that a
  // failed run may not have written.
  if (panel.error.empty()) panel.images = ImagesOf(module, run);
  return panel;
}

// The effect's display name and the description line of its about text.
void Describe(DemoCard& card, const std::string& pluginDir) {
  // Needs card.module to be set. The title is replaced only once the session has opened, so when
  // loading or opening throws, the card keeps the title the caller gave it.
  try {
    host::EffectSession session(host::LoadedEffect::Load(ResolveModule(card.module, pluginDir)));
    // Must come before the queries below, which talk to the opened session.
    session.Open();
    card.title = session.module().name();
    const std::string about = session.About();
    // The description follows the first blank line. Blank lines made of carriage returns are tried
    // first, then ones made of line feeds.
    size_t blank = about.find("\r\r");
    if (blank == std::string::npos) blank = about.find("\n\n");
    // Both separators are two characters long, so one offset serves either. Without a blank line
    // the description is empty.
    std::string line = blank == std::string::npos ? "" : about.substr(blank + 2);
    // Trims the end, so "Name\r\rBlurs edges.\r" yields "Blurs edges.". If nothing but blanks is
    // left, the search returns npos, adding 1 wraps it to 0, and the whole string is erased.
    line.erase(line.find_last_not_of(" \r\n") + 1);
    card.about = line;
  } catch (const std::exception& e) {
    // The message takes the place of the description, and the runs of this effect are still tried
    // afterwards.
    card.about = e.what();
  }
}

}  // namespace

std::vector<DemoCard> RunEffectDemos(const std::string& pluginDir) {
  std::vector<DemoCard> cards;
  for (const char* module : kBuiltEffects) {
    // The module name serves as the title until Describe finds a better one. The family needs a
    // starting value too: a card for an effect without rows keeps it, and with no family it would
    // appear in no section of the page.
    DemoCard card{.module = module, .title = module, .family = "channel"};
    Describe(card, pluginDir);
    const EffectRows* rows = RowsOf(module);
    if (rows == nullptr) {
      // An effect that is built but has no rows shows up as an error on its card instead of
      // silently missing from the page.
      card.panels.push_back({.error = "the demo has no settings for this effect"});
    } else {
      card.family = rows->family;
      for (const Run& run : rows->runs) {
        card.panels.push_back(RunPanel(module, run, pluginDir));
        // Refers into the vector, so it holds only until the next push_back; it is used up within
        // this pass of the loop.
        const DemoPanel& p = card.panels.back();
        // Progress goes to stdout and failures to stderr. For a strip the name printed is the
        // pattern, such as Ripple-%02d.png; it is passed as an argument and not as the format, so
        // its percent sign is printed as it stands.
        if (p.error.empty()) std::printf("%s: %s\n", module, OutputFile(module, run).c_str());
        else std::fprintf(stderr, "orvane demo: %s: %s\n", module, p.error.c_str());
      }
    }
    cards.push_back(std::move(card));
  }
  return cards;
}

// Works from the table alone, so it also lists the pictures of runs that would fail. Strips are
// expanded to one name per frame, and effects without rows add nothing.
std::vector<std::string> EffectDemoFiles() {
  std::vector<std::string> files;
  for (const char* module : kBuiltEffects)
    if (const EffectRows* rows = RowsOf(module))
      for (const Run& run : rows->runs)
        for (const DemoImage& image : ImagesOf(module, run)) files.push_back(image.file);
  return files;
}

}  // namespace orv::cli::demo

// SPDX-License-Identifier: MIT
// control: renders, draws the effect's control, delivers mouse presses, renders again when they
// changed a parameter, draws again and writes what the control shows; the parameters the presses
// changed are printed in --set form.
#include "control_command.h"

#include <cstdio>
#include <sstream>

#include "commands.h"
#include "control_window.h"
#include "decimal_text.h"
#include "mac_roman.h"
#include "param_text.h"
#include "png_io.h"
#include "session_args.h"

namespace orv::cli {
namespace {

// Works an effect's own control without a screen: renders a frame, draws the control over or
// beside it, plays mouse presses into it and saves the resulting picture. RunControl deals with
// help and printing, ControlCommand reads and checks the arguments and loads the effect, and
// DriveControl does the rendering and pressing. All of them meet in one session: the presses
// change its parameters, and the NAME=VALUE lines are read back from it afterwards.
constexpr char kControlHelp[] =
    "usage: orvane control MODULE IN.png OUT.png [--set NAME=VALUE]... [--layer NAME=FILE]...\n"
    "                      [--press \"X,Y X,Y ...\"]... [--area-ref N] [--plugins DIR]\n"
    "Renders the effect on IN.png, draws its control and delivers each press; when the presses\n"
    "changed a parameter, renders again with the values they set. Then draws the control again,\n"
    "writes what it shows to OUT.png (a name ending in .png, replaced only once whole) and prints\n"
    "each parameter the presses changed as NAME=VALUE (the form --set takes). OUT.png is\n"
    "checked before any work as render checks its outputs (it may not be IN.png, a --layer file or\n"
    "the module). IN.png and a --layer file must be regular files: a FIFO or a device is refused\n"
    "unread.\n"
    "  --press POINTS  a press of the mouse along a path; its first point is the click. Points are\n"
    "                  in the control's area (0,0 its top-left), or in layer pixels for controls\n"
    "                  drawn in the layer window (the window shows the layer at 1:1)\n"
    "  --area-ref N    the area's reference the host hands the control (default 1)\n";

int32_t ParseInt16(const std::string& text, const std::string& what) {
  // WholeRefusal answers with words that complete the message, or with nothing when the number
  // lies within 16 bits.
  const std::string refusal = host::WholeRefusal(text, -32768, 32767);
  if (!refusal.empty()) throw UsageError(what + ": \"" + text + "\" " + refusal);
  // Dereferenced unchecked, so this relies on an empty refusal meaning that WholeNumber finds a
  // value.
  return int32_t(*host::WholeNumber(text));
}

}  // namespace

// Splits on white space, then each word at its first comma: "3,4 10,20" gives two points. A space
// after the comma breaks a point apart, since "3, 4" is read as the words "3," and "4".
std::vector<Point16> ParsePress(const std::string& text) {
  std::vector<Point16> points;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    const size_t comma = word.find(',');
    if (comma == std::string::npos) throw UsageError("--press \"" + text + "\": expected points X,Y separated by spaces");
    const int32_t x = ParseInt16(word.substr(0, comma), "--press"), y = ParseInt16(word.substr(comma + 1), "--press");
    // Vertical comes first in Point16, so "3,4" is stored as {4, 3}. The casts lose nothing, as
    // ParseInt16 has limited both numbers.
    points.push_back(Point16{int16_t(y), int16_t(x)});
  }
  // Reached when the text is empty or only blanks.
  if (points.empty()) throw UsageError("--press \"" + text + "\": no point");
  return points;
}

ControlOutcome DriveControl(host::EffectSession& session, const std::vector<std::vector<Point16>>& presses,
                            int32_t areaRef) {
  // ControlCommand has already opened the session by now, so on that path this is a second call.
  session.Open();
  const uint32_t mask = session.windowMask();
  // The low three bits say where the control is drawn: 4 the effect controls panel, 2 the layer
  // window, 1 the composition window. With none set there is nothing to drive.
  if ((mask & 7) == 0) throw UsageError(session.module().name() + " has no control of its own");
  const auto render = [&session] {
    host::RenderResult frame = session.Render({});
    if (frame.error != 0)
      throw UsageError(session.module().name() + " failed to render: " + host::EffectFailure(frame.error, frame.message));
    return frame;
  };
  // Rendered before the window is made, because a control in the layer or composition window takes
  // its size and background from this frame.
  const host::RenderResult frame = render();

  std::unique_ptr<host::ControlWindow> window;
  // The panel wins over the other two and the layer window over the composition: a mask of 6 opens
  // the panel, a mask of 3 the layer window.
  if ((mask & 4) != 0) {
    int32_t height = 0;
    // If several parameters are of this kind, the last one sets the height; if none is, it stays
    // 0.
    for (const host::ParamState& p : session.params())
      if (p.definition.kind == ParamCustomUi) height = p.definition.uiHeight;
    window = std::make_unique<host::ControlWindow>(session, host::EffectControlsWindow,
                                                   host::ControlWindow::kPanelWidth, height);
    window->PlaceArea(0, 0, areaRef);
  } else {
    const host::WindowKind kind = (mask & 2) != 0 ? host::LayerWindow : host::CompositionWindow;
    window = std::make_unique<host::ControlWindow>(session, kind, frame.output.width(), frame.output.height());
    window->SetBackground(frame.output.ToImage());
  }
  // The control is drawn once before the first press, then the presses arrive in command-line
  // order.
  window->Draw();
  for (const std::vector<Point16>& press : presses) window->Press(press);
  // The frame and what the effect keeps from its render (thumbnails, histogram) were made with
  // the values before the presses: a changed value renders again before the last draw, so the
  // control shows what a render with the values it prints shows.
  if (!window->changed().empty()) {
    const host::RenderResult again = render();
    // Only the layer and composition windows were given a background, so only they need the new
    // frame under the control.
    if ((mask & 4) == 0) window->SetBackground(again.output.ToImage());
    window->Draw();
  }
  return ControlOutcome{window->Pixels(), std::vector<int32_t>(window->changed().begin(), window->changed().end())};
}

std::vector<std::string> ControlCommand(Args args) {
  const std::string dir = TakePluginDir(args);
  const std::vector<std::string> sets = TakeOption(args, "set");
  const std::vector<std::string> layers = TakeOption(args, "layer");
  const std::vector<std::string> pressTexts = TakeOption(args, "press");
  const std::vector<std::string> areaRefs = TakeSingleOption(args, "area-ref");
  RefuseUnknownOptions(args);
  if (args.size() != 3) throw UsageError("expected MODULE IN.png OUT.png (see --help)");
  CheckPngName(args[2]);
  CheckOutputPath(args[2]);
  // Parsed before any picture or module is loaded, so a mistyped point costs no work.
  std::vector<std::vector<Point16>> presses;
  for (const std::string& p : pressTexts) presses.push_back(ParsePress(p));
  int32_t areaRef = 1;
  if (!areaRefs.empty()) {
    // Read as 64 bits and then range-checked, so 2147483648 is refused instead of wrapping to a
    // negative reference.
    const std::optional<int64_t> v = host::WholeNumber(areaRefs.back());
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
      throw UsageError("--area-ref \"" + areaRefs.back() + "\": expected a whole number (32 bits)");
    areaRef = int32_t(*v);
  }

  host::LayerSource input = ReadLayer(args[1], 0);
  const std::string modulePath = ResolveModule(args[0], dir);
  host::EffectSession session(host::LoadedEffect::Load(modulePath));
  session.Open();
  session.SetLayer(0, std::move(input));
  // Returns the files the layer options named, to which the picture and the module are added for
  // the comparison below.
  std::vector<NamedFile> inputs = ApplyParamArgs(session, sets, layers, 0);
  inputs.push_back({args[1], "the input"});
  inputs.push_back({modulePath, "the module"});
  // Has to wait for the resolved module path and the layer files, yet comes before the rendering
  // and the write.
  CheckOutputsApart(inputs, {{args[2], "the output"}});
  const ControlOutcome outcome = DriveControl(session, presses, areaRef);
  // Written before the changes are put into words, so a failed write throws and no NAME=VALUE line
  // is printed.
  WritePng(args[2], outcome.window);
  std::vector<std::string> changes;
  for (int32_t index : outcome.changed) {
    // Changed parameters are numbered from 1 while the vector starts at 0: parameter 3 is element
    // 2.
    const host::ParamState& p = session.params()[size_t(index) - 1];
    changes.push_back(host::MacRomanToUtf8(p.KnownAs()) + "=" +
                      host::ParamValueText(p, 0, session.input().layerWidth, session.input().layerHeight));
  }
  return changes;
}

int RunControl(Args args) {
  // Help is looked for first, so "control --help" works without the three operands.
  if (TakeHelp(args)) {
    std::printf("%s", kControlHelp);
    return 0;
  }
  for (const std::string& change : ControlCommand(std::move(args))) std::printf("%s\n", change.c_str());
  return 0;
}

}  // namespace orv::cli

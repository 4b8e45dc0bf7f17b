// SPDX-License-Identifier: MIT
#include "window_actions.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "capture.h"
#include "classlib/dialog_state.h"
#include "classlib/window_host.h"
#include "decimal_text.h"
#include "dialog_answers.h"
#include "host_api_capture.h"
#include "host_api_timeline.h"
#include "host_api_tracker.h"
#include "item_controls.h"

namespace orv::cli {

const char kWindowActionsHelp[] =
    "--window ACTION acts in the window a command opens (Latchpoint's tracking window), in the\n"
    "order given; the first action the window refuses, or within which the module refuses (an\n"
    "alert, a footage frame it cannot read), ends the command (status 2, nothing written), and a\n"
    "window still open after the actions is cancelled (status 2, nothing written):\n"
    "  TITLE           clicks the button of that title: Options..., Track, Stabilize, Cancel, Apply\n"
    "                  (refused while inactive)\n"
    "  popup=ENTRY     picks an entry of the window's popup by text or number\n"
    "  key=[shift+][option+][command+]NAME  presses a key: a letter, a digit, Enter, KeypadEnter,\n"
    "                  Delete, Escape, Up, Down, Left, Right, Home, End, PageUp, PageDown, Space,\n"
    "                  '.', ',', '=', '-', '/'\n"
    "  drag=X0,Y0,X1,Y1  presses at an image point of the view (pixels from the image's top-left\n"
    "                  corner) and lets go at the other\n"
    "  click=[shift+][option+][command+]POINT[ POINT]...  presses at the first point with those\n"
    "                  keys held, moves through the others and lets go at the last. A POINT is\n"
    "                  X,Y (window pixels from the content's top-left corner; the window opens\n"
    "                  490 x 360, its scroll bars 16 pixels wide along the bottom from x 106 and\n"
    "                  along the right edge), a button's title, ruler:FRAME (the time ruler at\n"
    "                  that frame) or a part: needle, in-marker, out-marker (the ruler's),\n"
    "                  in-button, out-button (under the ruler), info-ratio, info-time (the info\n"
    "                  pane, bottom left), grow-box (bottom right). A press where nothing takes\n"
    "                  it, or on an inactive control, is refused\n"
    "  goto=FRAME      clicks the time in the info pane and answers \"Goto Time\" with that frame\n"
    "                  (goto=cancel cancels it); a click that opens it otherwise is refused\n"
    "  stop-at=FRAME   clicks Stop while the next action's run (Track, Stabilize, key=Space) shows\n"
    "                  that frame; the run ends there and keeps what it tracked. Refused when no\n"
    "                  run of the next action reaches the frame\n"
    "Frames count from 0 at the tracked layer's first frame, at its frame rate.\n";

namespace {

using namespace host::assist;

struct KeyName {
  const char* name;
  uint8_t vk, scan;
  bool extended;
  char character;
};

// Windows virtual keys and keyboard scan codes of the keys a window's table may name.
constexpr KeyName kKeys[] = {
    {"Enter", 0x0D, 28, false, '\r'}, {"KeypadEnter", 0x0D, 28, true, '\r'}, {"Delete", 0x2E, 83, true, 0x7F},
    {"Escape", 0x1B, 1, false, 0x1B}, {"Up", 0x26, 72, true, 0},           {"Down", 0x28, 80, true, 0},
    {"Left", 0x25, 75, true, 0},      {"Right", 0x27, 77, true, 0},        {"Home", 0x24, 71, true, 0},
    {"End", 0x23, 79, true, 0},       {"PageUp", 0x21, 73, true, 0},       {"PageDown", 0x22, 81, true, 0},
    {"Space", 0x20, 57, false, ' '},  {".", 0xBE, 52, false, '.'},         {",", 0xBC, 51, false, ','},
    {"=", 0xBB, 13, false, '='},      {"-", 0xBD, 12, false, '-'},         {"/", 0xBF, 53, false, '/'},
};
// Scan codes of the letters A to Z and of the digits 0 to 9.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
constexpr uint8_t kDigitScan[10] = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// The titles a module's window buttons carry.
constexpr const char* kButtonTitles[] = {"Options...", "Track", "Stabilize", "Stop", "Cancel", "Apply"};

// The parts a press may name besides the buttons: the time ruler's, by its part codes, and places
// in the window's bottom row of 16 pixels, where the info pane and the grow box lie.
struct NamedPart {
  const char* name;
  int16_t rulerPart;  // 0: a place in the bottom row
  int16_t h;          // that place: pixels from the left edge, or from the right edge when negative
};
constexpr NamedPart kParts[] = {
    {"needle", 3, 0},       {"out-marker", 4, 0}, {"in-marker", 5, 0},     {"in-button", 11, 0},
    {"out-button", 12, 0},  {"info-ratio", 0, 16}, {"info-time", 0, 69},   {"grow-box", 0, -8},
};
constexpr size_t kMostPoints = 64;  // of a press's path
constexpr int16_t kRulerStrip = 2, kRulerNeedle = 3, kRulerOutMarker = 4, kRulerInMarker = 5;

const NamedPart* FindPart(const std::string& name) {
  for (const NamedPart& p : kParts)
    if (name == p.name) return &p;
  return nullptr;
}

bool IsButtonTitle(const std::string& text) {
  for (const char* title : kButtonTitles)
    if (text == title) return true;
  return false;
}

// Leading "shift+", "option+" and "command+" into `modifiers`; the rest stays in `rest`.
bool TakeModifiers(std::string& rest, uint16_t& modifiers) {
  for (;;) {
    const size_t plus = rest.find('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) return true;
    const std::string mod = rest.substr(0, plus);
    if (mod == "shift") modifiers |= gp::kShiftKey;
    else if (mod == "option") modifiers |= gp::kOptionKey;
    else if (mod == "command") modifiers |= gp::kCmdKey;
    else return false;
    rest = rest.substr(plus + 1);
  }
}

bool ParseKey(const std::string& spec, WindowAction& a) {
  std::string rest = spec;
  if (!TakeModifiers(rest, a.modifiers)) return false;
  a.name = rest;
  for (const KeyName& k : kKeys)
    if (rest == k.name) {
      a.virtualKey = k.vk, a.scanCode = k.scan, a.extended = k.extended;
      return true;
    }
  if (rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z') {
    a.virtualKey = uint8_t(rest[0]), a.scanCode = kLetterScan[rest[0] - 'A'];
    return true;
  }
  if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') {
    a.virtualKey = uint8_t(rest[0]), a.scanCode = kDigitScan[rest[0] - '0'];
    return true;
  }
  return false;
}

// Whole numbers separated by commas, each within [min, max]; false unless exactly `count`.
bool ParseNumbers(const std::string& spec, int count, long min, long max, long* out) {
  size_t from = 0;
  for (int i = 0; i < count; ++i) {
    const size_t comma = i < count - 1 ? spec.find(',', from) : spec.size();
    if (comma == std::string::npos) return false;
    const std::optional<int64_t> v = host::WholeNumber(std::string_view(spec).substr(from, comma - from));
    if (!v || *v < min || *v > max) return false;
    out[i] = long(*v);
    from = comma + 1;
  }
  return true;
}

bool ParseDrag(const std::string& spec, WindowAction& a) {
  long v[4];
  if (!ParseNumbers(spec, 4, INT16_MIN, INT16_MAX, v)) return false;
  for (int i = 0; i < 4; ++i) a.drag[i] = int16_t(v[i]);
  return true;
}

// A frame number, from 0.
bool ParseFrame(const std::string& spec, int32_t& frame) {
  long v;
  if (!ParseNumbers(spec, 1, 0, INT32_MAX, &v)) return false;
  frame = int32_t(v);
  return true;
}

bool ParsePoint(const std::string& spec, WindowPoint& p) {
  long at[2];
  if (ParseNumbers(spec, 2, INT16_MIN, INT16_MAX, at)) {
    p.kind = WindowPoint::At, p.h = int16_t(at[0]), p.v = int16_t(at[1]);
    return true;
  }
  if (spec.rfind("ruler:", 0) == 0) {
    p.kind = WindowPoint::Ruler;
    return ParseFrame(spec.substr(6), p.frame);
  }
  p.name = spec;
  p.kind = IsButtonTitle(spec) ? WindowPoint::Button : WindowPoint::Part;
  return p.kind == WindowPoint::Button || FindPart(spec);
}

bool ParseClick(const std::string& spec, WindowAction& a) {
  std::string rest = spec;
  if (!TakeModifiers(rest, a.modifiers)) return false;
  size_t begin = rest.find_first_not_of(' ');
  while (begin != std::string::npos) {
    const size_t end = rest.find(' ', begin);
    WindowPoint p;
    if (!ParsePoint(rest.substr(begin, end == std::string::npos ? end : end - begin), p)) return false;
    a.path.push_back(std::move(p));
    begin = end == std::string::npos ? end : rest.find_first_not_of(' ', end);
  }
  return !a.path.empty();
}

bool ParsePopup(const std::string& spec, WindowAction& a) {
  a.name = spec;
  return !spec.empty();
}

bool ParseGoto(const std::string& spec, WindowAction& a) {
  a.frame = -1;
  return spec == "cancel" || ParseFrame(spec, a.frame);
}

bool ParseStopAt(const std::string& spec, WindowAction& a) { return ParseFrame(spec, a.frame); }

// The actions of the form PREFIX=VALUE, and what a VALUE must be.
struct Form {
  const char* prefix;
  WindowAction::Kind kind;
  bool (*parse)(const std::string& value, WindowAction& a);
  const char* expected;
};
constexpr Form kForms[] = {
    {"popup=", WindowAction::Popup, ParsePopup, "popup=ENTRY (its text or number)"},
    {"key=", WindowAction::Key, ParseKey,
     "key=[shift+][option+][command+]NAME (a letter, a digit, Enter, KeypadEnter, Delete, Escape, Up, Down, "
     "Left, Right, Home, End, PageUp, PageDown, Space, '.', ',', '=', '-' or '/')"},
    {"drag=", WindowAction::Drag, ParseDrag, "drag=X0,Y0,X1,Y1 (whole pixels)"},
    {"click=", WindowAction::Click, ParseClick,
     "click=[shift+][option+][command+]POINT[ POINT]..., a POINT being X,Y, a button's title, ruler:FRAME, "
     "needle, in-marker, out-marker, in-button, out-button, info-ratio, info-time or grow-box"},
    {"goto=", WindowAction::Goto, ParseGoto, "goto=FRAME (a frame from 0) or goto=cancel"},
    {"stop-at=", WindowAction::StopAt, ParseStopAt, "stop-at=FRAME (a frame from 0)"},
};

WindowAction Parse(const std::string& text) {
  WindowAction a;
  a.text = text;
  const std::string usage = "--window \"" + text + "\": ";
  for (const Form& form : kForms) {
    if (text.rfind(form.prefix, 0) != 0) continue;
    a.kind = form.kind;
    if (!form.parse(text.substr(std::strlen(form.prefix)), a)) throw UsageError(usage + "expected " + form.expected);
    return a;
  }
  if (!IsButtonTitle(text))
    throw UsageError(usage + "no such button (Options..., Track, Stabilize, Stop, Cancel, Apply), and not "
                             "popup=, key=, drag=, click=, goto= or stop-at=");
  a.path.push_back({WindowPoint::Button, text});
  return a;
}

// Every view of a window, depth first.
template <class Fn>
void ForEachView(gp::CView* view, Fn&& fn) {
  fn(view);
  for (size_t i = 0; i < view->SubviewCount(); ++i) ForEachView(view->Subview(i), fn);
}

template <class T>
T* FindView(gp::CWindowPlus* window) {
  T* found = nullptr;
  ForEachView(window, [&](gp::CView* v) {
    if (!found) found = dynamic_cast<T*>(v);
  });
  return found;
}

// A point of a view's own coordinates in the window's.
Point16 InWindow(const gp::CView* view, int16_t h, int16_t v) {
  const orv::Rect16 f = view->WindowFrame();
  const Point16 o = view->Origin();
  return {int16_t(f.top + v - o.v), int16_t(f.left + h - o.h)};
}

// The time of a frame of the tracked layer (the active one) at its rate; false past 32 bits.
bool FrameTime(int32_t frame, gp::TDB_TimeRecord* t) {
  gp::TDB_TimeRecord step{};
  if (gp::TDB_FrameRate2Duration(gp::GetLayerUnderlyingFPS(gp::NIM_GetActiveLayer(), 1), &step) != 0) return false;
  const int64_t value = int64_t(frame) * step.timeValue;
  if (value > INT32_MAX) return false;
  *t = {int32_t(value), step.timeScale};
  return true;
}

// The reasons a press is refused. They are made before the press: what runs inside a call into
// the module may be left by a failure's jump, past destructors.
constexpr const char kNoButton[] = "the window has no button of that title now";
constexpr const char kInactive[] = "the button is inactive";
constexpr const char kNoRuler[] = "the window has no time ruler";
constexpr const char kFarFrame[] = "the frame lies beyond the times the ruler takes";
constexpr const char kNothingThere[] = "nothing takes a press there";
constexpr const char kInactiveThere[] = "what lies there is inactive";

// Where a point of a press lies in the window (nullptr), or why it lies nowhere. The ruler's parts
// are the module's to say, so this runs inside a call into the module.
const char* Locate(gp::CWindowPlus* window, const WindowPoint& p, Point16* out) {
  switch (p.kind) {
    case WindowPoint::At: *out = {p.v, p.h}; return nullptr;
    case WindowPoint::Button: {
      gp::CButton* button = nullptr;
      ForEachView(window, [&](gp::CView* v) {
        auto* b = dynamic_cast<gp::CButton*>(v);
        if (!button && b && b->IsShown() && p.name == b->GetTitleC()) button = b;
      });
      if (!button) return kNoButton;
      if (!button->IsEnabled()) return kInactive;
      const orv::Rect16 f = button->WindowFrame();
      *out = {int16_t((f.top + f.bottom) / 2), int16_t((f.left + f.right) / 2)};
      return nullptr;
    }
    case WindowPoint::Part:
    case WindowPoint::Ruler: {
      const NamedPart* part = p.kind == WindowPoint::Part ? FindPart(p.name) : nullptr;
      if (part && part->rulerPart == 0) {
        const int16_t h = part->h < 0 ? int16_t(window->Width() + part->h) : part->h;
        *out = {int16_t(window->Height() - 8), h};
        return nullptr;
      }
      auto* ruler = FindView<gp::CPaneItemControls>(window);
      if (!ruler) return kNoRuler;
      orv::Rect16 r{};
      if (part) {
        ruler->GetPartRect(part->rulerPart, &r);
        int16_t h = int16_t((r.left + r.right) / 2), v = int16_t((r.top + r.bottom) / 2);
        // The needle near its top, above the markers that may share its place; a marker on its
        // time's pixel, which stays on the ruler at either end.
        if (part->rulerPart == kRulerNeedle) v = int16_t(r.top + 2);
        if (part->rulerPart == kRulerOutMarker) h = r.left;
        if (part->rulerPart == kRulerInMarker) h = int16_t(r.right - 1);
        *out = InWindow(ruler, h, v);
        return nullptr;
      }
      ruler->GetPartRect(kRulerStrip, &r);
      gp::TDB_TimeRecord t{};
      int16_t x = 0;
      const gp::FEE_RulerSpec spec{r, 2, 0, gp::NIM_GetActiveLayer()};
      if (!FrameTime(p.frame, &t) || gp::RulerTimeToScreen(&spec, &t, &x) != 0) return kFarFrame;
      *out = InWindow(ruler, x, int16_t(r.top + 2));
      return nullptr;
    }
  }
  return kNothingThere;
}

// A press at the path's window points in turn, three ticks apart, with the modifiers held: the
// button goes down at the first and up three ticks after the last, so what follows the mouse
// sees it rest there.
const char* Press(gp::CWindowPlus* window, const Point16* points, size_t count, uint16_t modifiers) {
  gp::CView* hit = window->HitView(points[0]);
  if (!hit || hit == window) return kNothingThere;
  if (!hit->IsEnabled()) return kInactiveThere;
  toolbox::TimedPoint path[kMostPoints + 1];
  for (size_t i = 0; i < count; ++i) path[i] = {uint32_t(3 * i), points[i].h, points[i].v};
  path[count] = {uint32_t(3 * count), points[count - 1].h, points[count - 1].v};
  toolbox::SetTimedMouse(path, count + 1);
  ClickWindow(window, points[0], modifiers);
  return nullptr;
}

// The entry of the window's popup that an action names (its text or number), 0 when none. Read
// before the pick, which may reach the module.
int16_t PopupEntry(gp::CWindowPlus* window, const WindowAction& a) {
  auto* popup = FindView<gp::CPopupPanePlus>(window);
  if (!popup) return 0;
  const std::vector<std::string> items = MenuItemsOf(popup->GetPopupMenu()->GetMacMenu());
  int16_t item = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == a.name) item = int16_t(i + 1);
  const std::optional<int64_t> number = host::WholeNumber(a.name);
  if (item == 0 && number && *number >= 1 && *number <= int64_t(items.size())) item = int16_t(*number);
  return item;
}

const char* PickPopup(gp::CWindowPlus* window, int16_t item) {
  if (item == 0) return "no such entry in the window's popup";
  if (!FindView<gp::CPopupPanePlus>(window)->PickItem(item)) return "the entry or the popup is disabled";
  return nullptr;
}

void PressKey(gp::CWindowPlus* window, const WindowAction& a) {
  KeyWindow(window, KeyEvent(gp::kKeyDown, 0, a.virtualKey, a.scanCode, a.extended, a.modifiers));
  if (!OpenWindows().empty() && OpenWindows().back() == window)
    KeyWindow(window, KeyEvent(gp::kKeyUp, 0, a.virtualKey, a.scanCode, a.extended, a.modifiers));
}

// Image pixels at the opening zoom are the view's own coordinates.
const char* DragInView(gp::CWindowPlus* window, const WindowAction& a) {
  auto* scroll = FindView<gp::CScrollPane>(window);
  gp::CPanorama* view = scroll ? scroll->GetPanorama() : nullptr;
  if (!view) return "the window has no image view";
  const Point16 path[] = {InWindow(view, a.drag[0], a.drag[1]), InWindow(view, a.drag[2], a.drag[3])};
  return Press(window, path, 2, 0);
}

// Runs one action as a call into the module; the reason it was refused, or "".
std::string Run(LoadedAssistant& module, gp::CWindowPlus* window, const WindowAction& a) {
  std::vector<Point16> points(a.path.size());
  const int16_t entry = a.kind == WindowAction::Popup ? PopupEntry(window, a) : 0;
  const char* why = nullptr;
  const WindowPoint* unplaced = nullptr;
  const CallOutcome outcome = module.Call([&] {
    switch (a.kind) {
      case WindowAction::Click:
        for (size_t i = 0; i < a.path.size() && !why; ++i) {
          why = Locate(window, a.path[i], &points[i]);
          if (why) unplaced = &a.path[i];
        }
        if (!why) why = Press(window, points.data(), points.size(), a.modifiers);
        break;
      case WindowAction::Popup: why = PickPopup(window, entry); break;
      case WindowAction::Key: PressKey(window, a); break;
      case WindowAction::Drag: why = DragInView(window, a); break;
      case WindowAction::Goto:
      case WindowAction::StopAt: break;
    }
    return 0;
  });
  for (const std::string& p : outcome.problems) std::fprintf(stderr, "orvane assist: warning: %s\n", p.c_str());
  // A failed action ends the actions: what failed is all the command says.
  if (outcome.failure != 0) return "failed: " + ErrorInWords(outcome.failure);
  if (!why) return "";
  if (!unplaced || a.path.size() == 1) return why;
  const std::string point = unplaced->kind == WindowPoint::Ruler ? "ruler:" + std::to_string(unplaced->frame)
                                                                   : unplaced->name;
  return point + ": " + why;
}

// An action other than goto=; a "Goto Time" dialog it opens has no answer.
std::string RunAction(LoadedAssistant& module, gp::CWindowPlus* window, const WindowAction& a) {
  const int32_t shown = TimeDialogsShown();
  std::string why = Run(module, window, a);
  if (why.empty() && TimeDialogsShown() != shown)
    why = "the press opened \"Goto Time\"; answer it with goto=FRAME or goto=cancel";
  return why;
}

std::string RunGoto(LoadedAssistant& module, gp::CWindowPlus* window, const WindowAction& a) {
  std::optional<gp::TDB_TimeRecord> answer;
  if (a.frame >= 0) {
    gp::TDB_TimeRecord t{};
    if (!FrameTime(a.frame, &t)) return kFarFrame;
    answer = t;
  }
  ScriptTimeDialog({answer});
  WindowAction click = a;
  click.kind = WindowAction::Click;
  click.path = {{WindowPoint::Part, "info-time"}};
  const int32_t shown = TimeDialogsShown();
  std::string why = Run(module, window, click);
  ScriptTimeDialog({});
  if (why.empty() && TimeDialogsShown() == shown) why = "the press opened no \"Goto Time\"";
  return why;
}

std::string Refusal(const WindowAction& a, const std::string& why) {
  return "--window \"" + a.text + "\": " + why;
}

}  // namespace

std::vector<WindowAction> TakeWindowActions(Args& args) {
  std::vector<WindowAction> actions;
  for (const std::string& text : TakeOption(args, "window")) actions.push_back(Parse(text));
  for (const WindowAction& a : actions)
    if (a.path.size() > kMostPoints)
      throw UsageError(Refusal(a, "a press moves through at most " + std::to_string(kMostPoints) + " points"));
  return actions;
}

std::string RunWindowActions(LoadedAssistant& module, const std::vector<WindowAction>& actions) {
  const WindowAction* stop = nullptr;  // a stop-at waiting for the action whose run it stops
  for (const WindowAction& a : actions) {
    if (a.kind == WindowAction::StopAt) {
      if (stop) return Refusal(*stop, "another stop-at came before an action to stop");
      ScriptClickAtFrame(a.frame);
      stop = &a;
      continue;
    }
    std::string why = "no window is open";
    if (!OpenWindows().empty()) {
      gp::CWindowPlus* window = OpenWindows().back();
      why = a.kind == WindowAction::Goto ? RunGoto(module, window, a) : RunAction(module, window, a);
    }
    const bool stopped = stop && EndScriptedClick();
    if (!why.empty()) return Refusal(a, why);
    // The module refused or failed within the action (an alert, a frame it could not fetch): the
    // actions after it were meant for a window that had gone on.
    if (const std::string refusal = ModuleRefusal(); !refusal.empty()) return Refusal(a, refusal);
    if (stop && !stopped)
      return Refusal(*stop, "no run of \"" + a.text + "\" reached frame " + std::to_string(stop->frame) +
                                " and took the click");
    stop = nullptr;
  }
  if (stop) {
    EndScriptedClick();
    return Refusal(*stop, "no action after it to stop");
  }
  return "";
}

void CancelOpenWindows(LoadedAssistant& module) {
  const CallOutcome outcome = module.Call([] {
    CloseAllWindows();
    return 0;
  });
  for (const std::string& p : outcome.problems) std::fprintf(stderr, "orvane assist: warning: %s\n", p.c_str());
}

}  // namespace orv::cli

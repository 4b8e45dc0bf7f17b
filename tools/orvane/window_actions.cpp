// SPDX-License-Identifier: MIT
#include "window_actions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture.h"
#include "classlib/dialog_state.h"
#include "classlib/window_host.h"

namespace orv::cli {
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

bool ParseKey(const std::string& spec, WindowAction& a) {
  std::string rest = spec;
  for (;;) {
    const size_t plus = rest.find('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
    const std::string mod = rest.substr(0, plus);
    if (mod == "shift") a.modifiers |= gp::kShiftKey;
    else if (mod == "option") a.modifiers |= gp::kOptionKey;
    else if (mod == "command") a.modifiers |= gp::kCmdKey;
    else return false;
    rest = rest.substr(plus + 1);
  }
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

bool ParseDrag(const std::string& spec, WindowAction& a) {
  const char* p = spec.c_str();
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p || v < -32768 || v > 32767) return false;
    a.drag[i] = int16_t(v);
    if (i < 3 && *end != ',') return false;
    p = i < 3 ? end + 1 : end;
  }
  return *p == 0;
}

WindowAction Parse(const std::string& text) {
  WindowAction a;
  a.text = text;
  const std::string usage = "--window \"" + text + "\": ";
  if (text.rfind("popup=", 0) == 0) {
    a.kind = WindowAction::Popup;
    a.name = text.substr(6);
    if (a.name.empty()) throw UsageError(usage + "expected popup=ENTRY (its text or number)");
  } else if (text.rfind("key=", 0) == 0) {
    a.kind = WindowAction::Key;
    if (!ParseKey(text.substr(4), a))
      throw UsageError(usage + "expected key=[shift+][option+][command+]NAME (a letter, a digit, Enter, "
                               "KeypadEnter, Delete, Escape, Up, Down, Left, Right, Home, End, PageUp, "
                               "PageDown, Space, '.', ',', '=', '-' or '/')");
  } else if (text.rfind("drag=", 0) == 0) {
    a.kind = WindowAction::Drag;
    if (!ParseDrag(text.substr(5), a)) throw UsageError(usage + "expected drag=X0,Y0,X1,Y1 (whole pixels)");
  } else {
    a.kind = WindowAction::Button;
    a.name = text;
    bool known = false;
    for (const char* title : kButtonTitles) known = known || text == title;
    if (!known)
      throw UsageError(usage + "no such button (Options..., Track, Stabilize, Stop, Cancel, Apply), and not "
                               "popup=, key= or drag=");
  }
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

void Refused(const WindowAction& a, const std::string& why) {
  std::fprintf(stderr, "orvane assist: window refused \"%s\": %s\n", a.text.c_str(), why.c_str());
}

void ClickButton(gp::CWindowPlus* window, const WindowAction& a) {
  gp::CButton* button = nullptr;
  ForEachView(window, [&](gp::CView* v) {
    auto* b = dynamic_cast<gp::CButton*>(v);
    if (!button && b && a.name == b->GetTitleC()) button = b;
  });
  if (!button) return Refused(a, "the window has no button of that title now");
  if (!button->IsEnabled() || !button->IsShown()) return Refused(a, "the button is inactive");
  const orv::Rect16 f = button->WindowFrame();
  ClickWindow(window, {int16_t((f.top + f.bottom) / 2), int16_t((f.left + f.right) / 2)}, 0);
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
  char* end = nullptr;
  const long number = std::strtol(a.name.c_str(), &end, 10);
  if (item == 0 && *end == 0 && number >= 1 && number <= long(items.size())) item = int16_t(number);
  return item;
}

void PickPopup(gp::CWindowPlus* window, const WindowAction& a, int16_t item) {
  if (item == 0) return Refused(a, "no such entry in the window's popup");
  if (!FindView<gp::CPopupPanePlus>(window)->PickItem(item)) Refused(a, "the entry or the popup is disabled");
}

void PressKey(gp::CWindowPlus* window, const WindowAction& a) {
  KeyWindow(window, KeyEvent(gp::kKeyDown, 0, a.virtualKey, a.scanCode, a.extended, a.modifiers));
  if (!OpenWindows().empty() && OpenWindows().back() == window)
    KeyWindow(window, KeyEvent(gp::kKeyUp, 0, a.virtualKey, a.scanCode, a.extended, a.modifiers));
}

// Image pixels at the opening zoom are the view's own coordinates.
void DragInView(gp::CWindowPlus* window, const WindowAction& a) {
  auto* scroll = FindView<gp::CScrollPane>(window);
  gp::CPanorama* view = scroll ? scroll->GetPanorama() : nullptr;
  if (!view) return Refused(a, "the window has no image view");
  const orv::Rect16 f = view->WindowFrame();
  const Point16 o = view->Origin();
  auto at = [&](int16_t x, int16_t y) {
    return Point16{int16_t(f.top + y - o.v), int16_t(f.left + x - o.h)};
  };
  const Point16 from = at(a.drag[0], a.drag[1]), to = at(a.drag[2], a.drag[3]);
  const toolbox::TimedPoint path[] = {{0, from.h, from.v}, {2, to.h, to.v}, {4, to.h, to.v}};
  toolbox::SetTimedMouse(path, 3);
  if (!ClickWindow(window, from, 0)) Refused(a, "nothing to press there");
}

}  // namespace

std::vector<WindowAction> TakeWindowActions(Args& args) {
  std::vector<WindowAction> actions;
  for (const std::string& text : TakeOption(args, "window")) actions.push_back(Parse(text));
  return actions;
}

bool RunWindowActions(LoadedAssistant& module, const std::vector<WindowAction>& actions) {
  for (const WindowAction& a : actions) {
    if (OpenWindows().empty()) {
      std::fprintf(stderr, "orvane assist: no window is open for \"%s\" and the rest\n", a.text.c_str());
      break;
    }
    gp::CWindowPlus* window = OpenWindows().back();
    const int16_t entry = a.kind == WindowAction::Popup ? PopupEntry(window, a) : 0;
    const CallOutcome outcome = module.Call([&] {
      switch (a.kind) {
        case WindowAction::Button: ClickButton(window, a); break;
        case WindowAction::Popup: PickPopup(window, a, entry); break;
        case WindowAction::Key: PressKey(window, a); break;
        case WindowAction::Drag: DragInView(window, a); break;
      }
      return 0;
    });
    for (const std::string& p : outcome.problems) std::fprintf(stderr, "orvane assist: warning: %s\n", p.c_str());
    if (outcome.failure != 0)
      std::fprintf(stderr, "orvane assist: \"%s\" failed with error %d\n", a.text.c_str(), outcome.failure);
  }
  return !OpenWindows().empty();
}

void CancelOpenWindows(LoadedAssistant& module) {
  const CallOutcome outcome = module.Call([] {
    CloseAllWindows();
    return 0;
  });
  for (const std::string& p : outcome.problems) std::fprintf(stderr, "orvane assist: warning: %s\n", p.c_str());
}

}  // namespace orv::cli

// SPDX-License-Identifier: MIT
// assist --window ACTION: what a person does in a module's modeless window after its command
// opened it, in order: a click on a button by its title, a pick in the window's popup, a key
// (down and up), a drag in the image view, a press at window points or named parts (with
// modifier keys, moving while held), an answer to "Goto Time", and a click on Stop while a run
// shows a given frame.
#pragma once

#include <string>
#include <vector>

#include "cli.h"
#include "loader.h"

namespace orv::cli {

// A point of a press: window pixels, a button by its title, a named part of the window, or the
// time ruler at a frame.
struct WindowPoint {
  enum Kind { At, Button, Part, Ruler } kind = At;
  std::string name;       // Button: the title; Part: the part's name
  int16_t h = 0, v = 0;   // At: from the window content's top-left corner
  int32_t frame = 0;      // Ruler
};

struct WindowAction {
  enum Kind { Click, Popup, Key, Drag, Goto, StopAt } kind = Click;
  std::string text;  // as given, for messages
  std::string name;  // Popup: the entry's text or number; Key: the key's name
  uint16_t modifiers = 0;
  uint8_t virtualKey = 0, scanCode = 0;
  bool extended = false;
  int16_t drag[4] = {};            // x0, y0, x1, y1
  std::vector<WindowPoint> path;   // Click: pressed at the first, moved through the rest, let go
  int32_t frame = 0;               // Goto (-1: Cancel), StopAt
};

/// The --window options in order; an action that names nothing (no such button, key, part or
/// form) is a UsageError before the module runs.
std::vector<WindowAction> TakeWindowActions(Args& args);

/// Lines for `assist --help`: the --window actions.
extern const char kWindowActionsHelp[];

/// Runs the actions on the module's open window, in order, up to the first one the window refuses
/// (an inactive button, a popup entry that is not there, a press where nothing takes it, a Stop
/// that no run took) or within which the module refused (ModuleRefusal): its message is the
/// answer, "" when every action was done.
std::string RunWindowActions(host::assist::LoadedAssistant& module, const std::vector<WindowAction>& actions);

/// Closes every window the module left open, as its Cancel would.
void CancelOpenWindows(host::assist::LoadedAssistant& module);

}  // namespace orv::cli

// SPDX-License-Identifier: MIT
// assist --window ACTION: what a person does in a module's modeless window after its command
// opened it, in order: a click on a button by its title, a pick in the window's popup, a key
// (down and up), a drag in the image view.
#pragma once

#include <string>
#include <vector>

#include "cli.h"
#include "loader.h"

namespace orv::cli {

struct WindowAction {
  enum Kind { Button, Popup, Key, Drag } kind = Button;
  std::string text;  // as given, for messages
  std::string name;  // Button: the title; Popup: the entry's text or number; Key: the key's name
  uint16_t modifiers = 0;
  uint8_t virtualKey = 0, scanCode = 0;
  bool extended = false;
  int16_t drag[4] = {};  // x0, y0, x1, y1
};

/// The --window options in order; an action that names nothing (no such button, key or form) is
/// a UsageError before the module runs.
std::vector<WindowAction> TakeWindowActions(Args& args);

/// Runs the actions on the module's open window. A refused action (an inactive button, a popup
/// entry that is not there or disabled) is reported and the next one runs. Answers whether a
/// window is still open afterwards.
bool RunWindowActions(host::assist::LoadedAssistant& module, const std::vector<WindowAction>& actions);

/// Closes every window the module left open, as its Cancel would.
void CancelOpenWindows(host::assist::LoadedAssistant& module);

}  // namespace orv::cli

// SPDX-License-Identifier: MIT
// The host's side of modeless windows, for the front end and the tests: the open windows, clicks
// and keys sent to them, the native windows the Win32 calls made, the answers of the time dialog
// and the error alerts shown. The calls that run module code (clicks, keys, closing) belong inside
// a driven call (LoadedAssistant::Call).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_api.h"
#include "window_classes.h"

namespace orv::host::assist {

std::vector<gp::CWindowPlus*> OpenWindows();
/// A press at a window point: the deepest shown view under it gets DoClick in its own
/// coordinates, with `modifiers` held meanwhile. False when no view lies there.
bool ClickWindow(gp::CWindowPlus* window, Point16 windowPoint, uint16_t modifiers);
/// A key event for the window's director (DoKeyDown, DoAutoKey or DoKeyUp by `what`), with the
/// event's modifiers held meanwhile.
void KeyWindow(gp::CWindowPlus* window, gp::EventRecord event);
/// A key event record: `what` 3, 4 or 5, the virtual key, scan code and extended flag.
gp::EventRecord KeyEvent(int16_t what, char character, uint8_t virtualKey, uint8_t scanCode, bool extended,
                         uint16_t modifiers);
/// Closes every open window as its Cancel would: Close(false) of its director.
void CloseAllWindows();
uint16_t HeldModifiers();
void SetHeldModifiers(uint16_t modifiers);

/// What a CreateWindowExA call made.
struct NativeWindow {
  uint32_t exStyle = 0, style = 0;
  std::string className, title;
  int32_t x = 0, y = 0, width = 0, height = 0;
  HWND parent = 0;
  int32_t longs[2] = {};  // window longs 0 and 4
  uint32_t bkColor = 0xFFFFFF;  // SetBkColor of its device context (COLORREF)
};
const NativeWindow* FindNativeWindow(HWND window);
void DestroyNativeWindow(HWND window);
/// The native window's title follows its host window's.
void SetNativeTitle(HWND window, const char* title);
/// GetSysColor(COLOR_BTNFACE) as a COLORREF (0x00BBGGRR).
constexpr uint32_t kButtonFaceColour = 0x00C8D0D4;

/// Answers for the next DoCoolTimeDialog calls in order: a time is OK with it, none is Cancel.
/// Without answers the dialog is cancelled (-128).
void ScriptTimeDialog(std::vector<std::optional<gp::TDB_TimeRecord>> answers);
/// The ErrorAlerts shown since the host was reset: "error: message" (the message alone for error 0).
std::vector<std::string> Alerts();
/// Forgets the windows' scripts and alerts (the windows themselves are closed by their directors).
void ResetWindowState();

}  // namespace orv::host::assist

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
/// How many times DoCoolTimeDialog was shown since the host was reset.
int32_t TimeDialogsShown();
/// A click the user gives while a command keeps the host busy (a tracking run, a play): it goes
/// into the event queue once BEE_DrawMattedSourceFrame has drawn frame `frame` (from 0) or a later
/// one of a layer's source; AbortInQueue answers it as a request to stop until FlushEvents drops it.
void ScriptClickAtFrame(int32_t frame);
/// Whether AbortInQueue answered the scripted click since it was given; forgets it, and drops it
/// from the event queue when it is still there.
bool EndScriptedClick();
/// The ErrorAlerts shown since the host was reset: "error: message" (the message alone for error 0).
/// An alert without a message of its own shows in words the failure the host last answered with
/// its code (NoteHostFailure), else what the code means.
std::vector<std::string> Alerts();

/// The first time since the host was reset that the module refused or failed at a step it was
/// driven through: its first alert, or a failure the host answered one of its requests with (a
/// footage frame that could not be read). The front end takes no answer and does no action after
/// it; empty `words` while there has been none.
struct Refusal {
  std::string words;   // the alert's text (the module's characters), or the host's failure (UTF-8)
  bool alert = false;  // the module's alert, else the host's failure
};
const Refusal& FirstRefusal();
/// Notes a failure the host answers a module's request with, `code`, in words naming the file and
/// what is wrong with it: the first refusal when none came before, and the words of an alert of
/// that code without a message of its own.
void NoteHostFailure(int32_t code, const std::string& words);
/// Notes what an error the host answers a module's request with means this time, when the code
/// alone would say it wrongly or vaguely (a full stream's kHostErrMemory): the words ErrorWords
/// gives for that code until another is noted. No refusal: the module may go on without it.
void NoteHostAnswer(int32_t code, const std::string& words);
/// The words of the failure the host last noted since it was reset, "" when none: why a module
/// that failed without a message of its own may have failed.
std::string LastHostAnswer();
/// An error code the host or a module answers with, in the user's words: what the host last
/// noted for that code (NoteHostFailure, NoteHostAnswer), else what the code means.
std::string ErrorWords(int32_t code);
/// Forgets the windows' scripts, alerts and refusals (the windows themselves are closed by their
/// directors).
void ResetWindowState();

}  // namespace orv::host::assist

// SPDX-License-Identifier: MIT
// The tracking window's 29 commands, its three key tables (key down, auto key, key up) and the
// rows of its track-type popup, apart from any window.
#pragma once

#include <cstdint>

#include "window_classes.h"

namespace orv::latchpoint {

// The window's commands in the order the entry obtains their numbers.
enum WindowCommand : int16_t {
  CmdClickDefault, CmdRefreshRegions, CmdNextFrame, CmdPreviousFrame, CmdFirstFrame, CmdLastFrame, CmdGotoInPoint,
  CmdGotoOutPoint, CmdNextKeyChange, CmdPreviousKeyChange, CmdPlayFrames, CmdIgnoredKey, CmdClearTrack, CmdNudgeUp,
  CmdNudgeDown, CmdNudgeLeft, CmdNudgeRight, CmdZoomIn, CmdZoomOut, CmdHandTool, CmdZoomTool, CmdArrowTool,
  CmdActualSize, CmdOpenOptions, CmdStartTracking, CmdApplyTracking, CmdCancelTracker, CmdSaveSettings,
  CmdLoadSettings,
  kWindowCommandCount,
};
static_assert(kWindowCommandCount == 29);

// The command numbers the entry obtained, by WindowCommand.
struct WindowCommands {
  int32_t number[kWindowCommandCount];
  int32_t operator[](WindowCommand c) const { return number[c]; }
  /// The WindowCommand of a command number, or -1.
  int32_t Find(int32_t command) const;
};

enum class KeyTable { Down, Auto, Up };
constexpr int kKeyDownRows = 31, kAutoKeyRows = 15, kKeyUpRows = 2;

/// Fills `out` with the table's rows and the zero row that ends it (room for rows + 1).
void FillKeyTable(KeyTable table, const WindowCommands& commands, gp::KeyCommandRow* out);

// What a pick in the track-type popup does: the TrackType, the selection reset when the selected
// point is above `resetAbove` (-1 never), and the point whose tracked data enables Apply.
struct TrackTypeRow {
  int32_t trackType;
  int16_t resetAbove;
  int16_t applyPoint;
};
/// The row of popup item 1 .. 4; null outside.
const TrackTypeRow* TrackTypeOfItem(int16_t item);
/// The popup item that shows a TrackType (0 .. 3), 0 for another.
int16_t ItemOfTrackType(int32_t trackType);

constexpr int16_t kTrackerMenu = 27020, kStabilizerMenu = 1804;

// What the window keeps while the host runs.
struct WindowModule {
  WindowCommands commands{};
  gp::ResFileH resourceFile = nullptr;
  int16_t resRefNum = 0;                        // while a window is open, else 0
  Rect16 rememberedWindowRect{-1, -1, -1, -1};  // global; -1 until first closed or centred
  gp::KeyCommandRow keyDown[kKeyDownRows + 1]{}, autoKey[kAutoKeyRows + 1]{}, keyUp[kKeyUpRows + 1]{};
  bool tableFilled[3] = {};
};
WindowModule& Window();

}  // namespace orv::latchpoint

// SPDX-License-Identifier: MIT
#include "window_keys.h"

namespace orv::latchpoint {
namespace {

using gp::KeyCommandRow;

// Binds keys to the tracking window's commands in two stages: constant rows name a command by its
// enumerator, and FillKeyTable swaps the name for the number obtained at run time.
// WindowCommands::Find goes the other way, from number to enumerator. The numbers and the filled
// tables have their place in the single module that Window() returns. The track-type popup is
// served by a row table and a switch that is its inverse, so the two must change together.
constexpr uint16_t kCmd = gp::kCmdKey, kShiftOption = gp::kShiftKey | gp::kOptionKey;

// A row before the command numbers are known: modifiers, key, command by name.
struct Row {
  uint16_t required, tolerated;
  int32_t key;
  WindowCommand command;
};

// Virtual keys are positive, scan codes negative (0x100 added for an extended key).
constexpr Row kDown[kKeyDownRows] = {
    {0, 0, -284, CmdClickDefault},       // keypad Enter
    {0, 0, -28, CmdClickDefault},        // Enter
    {0, 0, 0x2E, CmdClearTrack},         // Delete
    {0, 0, 0x2E, CmdClearTrack},         // Delete again
    {0, 0, 0x1B, CmdCancelTracker},      // Escape
    {kCmd, 0, -52, CmdCancelTracker},    // command+'.'
    {0, kShiftOption, 0x26, CmdNudgeUp},
    {0, kShiftOption, 0x28, CmdNudgeDown},
    {0, kShiftOption, 0x25, CmdNudgeLeft},
    {0, kShiftOption, 0x27, CmdNudgeRight},
    {0, 0, 0x24, CmdFirstFrame},         // Home
    {0, 0, 0x23, CmdLastFrame},          // End
    {0, 0, 0x49, CmdGotoInPoint},        // I
    {0, 0, 0x4F, CmdGotoOutPoint},       // O
    {kCmd, 0, 0x27, CmdNextFrame},       // command+Right
    {kCmd, 0, 0x25, CmdPreviousFrame},   // command+Left
    {0, 0, 0x21, CmdPreviousFrame},      // Page Up
    {0, 0, 0x22, CmdNextFrame},          // Page Down
    {0, 0, 0x4A, CmdPreviousKeyChange},  // J
    {0, 0, 0x4B, CmdNextKeyChange},      // K
    {0, 0, -52, CmdZoomIn},              // '.'
    {0, 0, -51, CmdZoomOut},             // ','
    {0, 0, -13, CmdZoomIn},              // '='
    {0, 0, -12, CmdZoomOut},             // '-'
    {0, 0, 0x20, CmdPlayFrames},         // Space
    {0, 0, 0x30, CmdIgnoredKey},         // 0
    {0, 0, 0x48, CmdHandTool},           // H
    {0, 0, 0x5A, CmdZoomTool},           // Z
    {0, 0, 0x51, CmdArrowTool},          // Q
    {0, 0, 0x41, CmdArrowTool},          // A
    {0, 0, -53, CmdActualSize},          // '/'
};

// These rows repeat ones in kDown; clearing, cancelling and the tool keys are left out, so a held
// key finds no row for them here. Change kAutoKeyRows with the rows: a missing one would compile
// as key 0 with CmdClickDefault.
constexpr Row kAuto[kAutoKeyRows] = {
    {0, kShiftOption, 0x26, CmdNudgeUp},  {0, kShiftOption, 0x28, CmdNudgeDown},
    {0, kShiftOption, 0x25, CmdNudgeLeft}, {0, kShiftOption, 0x27, CmdNudgeRight},
    {kCmd, 0, 0x27, CmdNextFrame},        {kCmd, 0, 0x25, CmdPreviousFrame},
    {0, 0, 0x21, CmdPreviousFrame},       {0, 0, 0x22, CmdNextFrame},
    {0, 0, 0x4A, CmdPreviousKeyChange},   {0, 0, 0x4B, CmdNextKeyChange},
    {0, 0, -52, CmdZoomIn},               {0, 0, -51, CmdZoomOut},
    {0, 0, -13, CmdZoomIn},               {0, 0, -12, CmdZoomOut},
    {0, 0, -53, CmdActualSize},
};

// Letting go of H or Z goes back to the arrow tool.
constexpr Row kUp[kKeyUpRows] = {{0, 0, 0x48, CmdArrowTool}, {0, 0, 0x5A, CmdArrowTool}};

// In popup order, which is not the order of the types: item 2 is type 2 and item 3 is type 1. With
// item 2, a selected point 2 is reset and point 1 stays.
constexpr TrackTypeRow kTypeRows[] = {{0, 0, 0}, {2, 1, 1}, {1, 1, 1}, {3, -1, 3}};

}  // namespace

WindowModule& Window() {
  static WindowModule module;
  return module;
}

int32_t WindowCommands::Find(int32_t command) const {
  // Until the numbers are filled in they are 0, so Find(0) would then give CmdClickDefault and not
  // -1.
  for (int32_t i = 0; i < kWindowCommandCount; ++i)
    if (number[i] == command) return i;
  return -1;
}

void FillKeyTable(KeyTable table, const WindowCommands& commands, KeyCommandRow* out) {
  const Row* rows = table == KeyTable::Down ? kDown : table == KeyTable::Auto ? kAuto : kUp;
  const int count = table == KeyTable::Down ? kKeyDownRows : table == KeyTable::Auto ? kAutoKeyRows : kKeyUpRows;
  // The numbers are copied, so they must be obtained before the table is filled.
  for (int i = 0; i < count; ++i)
    out[i] = {rows[i].required, rows[i].tolerated, rows[i].key, commands[rows[i].command]};
  out[count] = {0, 0, 0, 0};
}

const TrackTypeRow* TrackTypeOfItem(int16_t item) {
  return item >= 1 && item <= 4 ? &kTypeRows[item - 1] : nullptr;
}

int16_t ItemOfTrackType(int32_t trackType) {
  switch (trackType) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    case 3: return 4;
    default: return 0;
  }
}

}  // namespace orv::latchpoint

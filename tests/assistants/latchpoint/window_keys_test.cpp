// SPDX-License-Identifier: MIT
// The tracking window's key tables read through the host's TranslateKeyToCommand, its popup rows,
// and its popup menus read from Latchpoint's file against bytes worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classlib/window_host.h"
#include "module_file.h"
#include "tracker_director.h"
#include "window_keys.h"

// Its own namespace: a unity build compiles it with other test files.
namespace orv::test::window_keys_cases {
namespace {

using namespace orv::latchpoint;
using orv::gp::KeyCommandRow;

// Command numbers as the entry would obtain them: 1000 + the WindowCommand.
WindowCommands Numbers() {
  WindowCommands c{};
  // Entry i becomes 1000 + i, so command 3 gets 1003. No entry is 0, the value Translate reads as
  // "no row", and subtracting 1000 gives the command back.
  for (int i = 0; i < kWindowCommandCount; ++i) c.number[i] = 1000 + i;
  return c;
}

// The vk and scan codes alone do not tell every key apart: Enter and keypad Enter share 0x0D and
// 28 and differ only in extended.
struct Key {
  const char* name;
  uint8_t vk, scan;
  bool extended;
};
constexpr Key kEnter{"Enter", 0x0D, 28, false}, kPadEnter{"keypad Enter", 0x0D, 28, true},
    kDelete{"Delete", 0x2E, 83, true}, kEscape{"Escape", 0x1B, 1, false}, kPeriod{"'.'", 0xBE, 52, false},
    kComma{"','", 0xBC, 51, false}, kEquals{"'='", 0xBB, 13, false}, kMinus{"'-'", 0xBD, 12, false},
    kSlash{"'/'", 0xBF, 53, false}, kUp{"Up", 0x26, 72, true}, kDown{"Down", 0x28, 80, true},
    kLeft{"Left", 0x25, 75, true}, kRight{"Right", 0x27, 77, true}, kHome{"Home", 0x24, 71, true},
    kEnd{"End", 0x23, 79, true}, kPageUp{"Page Up", 0x21, 73, true}, kPageDown{"Page Down", 0x22, 81, true},
    kSpace{"Space", 0x20, 57, false}, kZero{"0", 0x30, 11, false}, kH{"H", 0x48, 35, false},
    kZ{"Z", 0x5A, 44, false}, kQ{"Q", 0x51, 16, false}, kA{"A", 0x41, 30, false}, kI{"I", 0x49, 23, false},
    kO{"O", 0x4F, 24, false}, kJ{"J", 0x4A, 36, false}, kK{"K", 0x4B, 37, false}, kX{"X", 0x58, 45, false};

// These must stay constants: kShift | kOption is an int, and the braces of a Case take it for the
// 16-bit mods only because its value is known to fit.
constexpr uint16_t kCmd = gp::kCmdKey, kShift = gp::kShiftKey, kOption = gp::kOptionKey;

struct Case {
  Key key;
  uint16_t mods;
  int32_t command;  // WindowCommand, or -1 for no row
};

// The event is a key-down whichever table is given, the auto-key and key-up ones included, so the
// table passed in decides which rows are tried.
int32_t Translate(const KeyCommandRow* table, const Case& c) {
  const gp::EventRecord e =
      host::assist::KeyEvent(gp::kKeyDown, 0, c.key.vk, c.key.scan, c.key.extended, c.mods);
  const int32_t command = TranslateKeyToCommand(table, &e);
  // 0 means that no row matched. It is turned into -1 so that it stays distinct from the command
  // numbered 0, which arrives as 1000.
  return command == 0 ? -1 : command - 1000;
}

TEST(WindowKeys, EveryKeyDownRowGivesItsCommand) {
  // One entry more than the rows, for the zero row that ends the table; the lookup is given no
  // length.
  KeyCommandRow table[kKeyDownRows + 1];
  FillKeyTable(KeyTable::Down, Numbers(), table);
  // The same key can have several rows told apart by modifiers: Right alone nudges, with kCmd it
  // steps a frame, and with kCmd and kShift together it matches nothing.
  const Case cases[] = {
      {kPadEnter, 0, CmdClickDefault}, {kEnter, 0, CmdClickDefault}, {kDelete, 0, CmdClearTrack},
      {kEscape, 0, CmdCancelTracker}, {kPeriod, kCmd, CmdCancelTracker}, {kUp, 0, CmdNudgeUp},
      {kUp, kShift, CmdNudgeUp}, {kDown, kOption, CmdNudgeDown}, {kLeft, kShift | kOption, CmdNudgeLeft},
      {kRight, 0, CmdNudgeRight}, {kHome, 0, CmdFirstFrame}, {kEnd, 0, CmdLastFrame}, {kI, 0, CmdGotoInPoint},
      {kO, 0, CmdGotoOutPoint}, {kRight, kCmd, CmdNextFrame}, {kLeft, kCmd, CmdPreviousFrame},
      {kPageUp, 0, CmdPreviousFrame}, {kPageDown, 0, CmdNextFrame}, {kJ, 0, CmdPreviousKeyChange},
      {kK, 0, CmdNextKeyChange}, {kPeriod, 0, CmdZoomIn}, {kComma, 0, CmdZoomOut}, {kEquals, 0, CmdZoomIn},
      {kMinus, 0, CmdZoomOut}, {kSpace, 0, CmdPlayFrames}, {kZero, 0, CmdIgnoredKey}, {kH, 0, CmdHandTool},
      {kZ, 0, CmdZoomTool}, {kQ, 0, CmdArrowTool}, {kA, 0, CmdArrowTool}, {kSlash, 0, CmdActualSize},
      // Keys without a row, and modifiers a row does not allow, are dropped.
      {kX, 0, -1}, {kH, kShift, -1}, {kRight, kCmd | kShift, -1}, {kUp, kCmd, -1}, {kEnter, kOption, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(table, c), c.command) << c.key.name << " mods " << c.mods;
}

TEST(WindowKeys, AutoKeyAndKeyUpTablesHoldOnlyTheirRows) {
  KeyCommandRow autoKey[kAutoKeyRows + 1], up[kKeyUpRows + 1];
  FillKeyTable(KeyTable::Auto, Numbers(), autoKey);
  FillKeyTable(KeyTable::Up, Numbers(), up);
  const Case repeats[] = {
      {kUp, kShift, CmdNudgeUp}, {kDown, 0, CmdNudgeDown}, {kLeft, 0, CmdNudgeLeft}, {kRight, kOption, CmdNudgeRight},
      {kRight, kCmd, CmdNextFrame}, {kLeft, kCmd, CmdPreviousFrame}, {kPageUp, 0, CmdPreviousFrame},
      {kPageDown, 0, CmdNextFrame}, {kJ, 0, CmdPreviousKeyChange}, {kK, 0, CmdNextKeyChange},
      {kPeriod, 0, CmdZoomIn}, {kComma, 0, CmdZoomOut}, {kEquals, 0, CmdZoomIn}, {kMinus, 0, CmdZoomOut},
      {kSlash, 0, CmdActualSize},
      // No repeat for these.
      {kEnter, 0, -1}, {kDelete, 0, -1}, {kEscape, 0, -1}, {kSpace, 0, -1}, {kHome, 0, -1}, {kH, 0, -1},
      {kPeriod, kCmd, -1},
  };
  for (const Case& c : repeats) EXPECT_EQ(Translate(autoKey, c), c.command) << "auto " << c.key.name;
  // H and Z choose their tools on key down and give the arrow tool on release, so those tools last
  // while the key is held. Q already gives the arrow tool when pressed and needs no row here.
  const Case ups[] = {{kH, 0, CmdArrowTool}, {kZ, 0, CmdArrowTool}, {kQ, 0, -1}, {kSpace, 0, -1}};
  for (const Case& c : ups) EXPECT_EQ(Translate(up, c), c.command) << "up " << c.key.name;
  // The arrays start without values, so these zeros have to come from FillKeyTable.
  EXPECT_EQ(up[kKeyUpRows].key, 0);
  EXPECT_EQ(autoKey[kAutoKeyRows].command, 0);
}

TEST(WindowKeys, PopupItemsAndTrackTypesMapBothWays) {
  // Items count from 1 and types from 0, in a different order: item 2 is type 2 and item 3 is type
  // 1, so item - 1 would not do as a conversion.
  struct Row {
    int16_t item;
    int32_t type;
    int16_t resetAbove, applyPoint;
  } rows[] = {{1, 0, 0, 0}, {2, 2, 1, 1}, {3, 1, 1, 1}, {4, 3, -1, 3}};
  for (const Row& r : rows) {
    const TrackTypeRow* row = TrackTypeOfItem(r.item);
    // Stops the test here on null, since the next lines read through the pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->trackType, r.type);
    EXPECT_EQ(row->resetAbove, r.resetAbove);
    EXPECT_EQ(row->applyPoint, r.applyPoint);
    EXPECT_EQ(ItemOfTrackType(r.type), r.item);
  }
  EXPECT_EQ(TrackTypeOfItem(0), nullptr);
  EXPECT_EQ(TrackTypeOfItem(5), nullptr);
  // 0 can stand for "no item" because items start at 1.
  EXPECT_EQ(ItemOfTrackType(4), 0);
}

// The title is cut to its buffer whatever the layer's name.
TEST(WindowKeys, TheWindowTitleIsCutToItsBuffer) {
  // The size includes the closing zero: 16 leaves 15 characters, "Latchpoint [A l", and 1 leaves
  // an empty string. A cut title loses its closing bracket.
  struct Case {
    size_t size;
    const char* name;
    const char* title;
  } cases[] = {
      {256, "Plate", "Latchpoint [Plate]"},
      {16, "A long layer name", "Latchpoint [A l"},
      {12, "x", "Latchpoint "},
      {1, "x", ""},
  };
  for (const Case& c : cases) {
    // Larger than the largest size tried, 256, so that out[c.size] is still inside the array when
    // it is checked below.
    char out[300];
    std::memset(out, 'Z', sizeof out);
    FormatWindowTitle(out, c.size, "Latchpoint", c.name);
    EXPECT_STREQ(out, c.title) << c.size;
    EXPECT_EQ(out[c.size], 'Z') << "nothing written past the buffer";
  }
}

using Bytes = std::vector<uint8_t>;

const host::Resource& Find(const char* type, int32_t id) {
  // Static, so the module is read once, on the first call, and the references handed out stay
  // valid afterwards.
  static const std::vector<host::Resource> all =
      host::ReadModuleResources(std::string(ORVANE_PLUGIN_DIR) + "/Latchpoint.so");
  for (const host::Resource& r : all)
    if (r.type == type && r.id == id) return r;
  throw std::logic_error(std::string("no resource ") + type + " " + std::to_string(id));
}

// Format 3, an untitled menu (" " and its zero), the count, then each text with its zero, eight
// zero bytes and its number as an int32.
Bytes Menu(std::initializer_list<const char*> items) {
  Bytes b{0x03, 0x00, ' ', 0x00, uint8_t(items.size()), 0x00};
  uint8_t n = 0;
  for (const char* text : items) {
    // The + 1 copies the text's own closing zero as well.
    b.insert(b.end(), text, text + std::strlen(text) + 1);
    b.insert(b.end(), 8, 0);
    // Items are numbered from 1. Only the low byte of the number is filled in, as with the count
    // above, which suits menus of up to 255 items.
    b.insert(b.end(), {++n, 0, 0, 0});
  }
  return b;
}

TEST(WindowResources, TrackTypeMenusByteForByte) {
  const Bytes tracker = Menu({"Track Position", "Track Rotation", "Track Position && Rotation", "Quadfit"});
  // Checks Menu itself against a count by hand: 6 bytes of header, each text with its zero, and 12
  // more for each of the four items, 119 in all. The doubled ampersand counts as two bytes, which
  // makes the third text 27.
  EXPECT_EQ(tracker.size(), 6u + 15 + 15 + 27 + 8 + 4 * 12);
  EXPECT_EQ(Find("MNUU", 27020).bytes, tracker);
  EXPECT_EQ(Find("MNUU", 1804).bytes,
            Menu({"Stabilize Position", "Stabilize Rotation", "Stabilize Position && Rotation"}));
}

}  // namespace
}  // namespace orv::test::window_keys_cases

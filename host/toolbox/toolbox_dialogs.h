// SPDX-License-Identifier: MIT
// The dialog manager of the toolbox layer (liborvane.so) as effects call it: dialogs built from the
// module's own "DLOG", "DITL" and "MNUU" resources, ModalDialog with the module's filter, controls,
// edit texts with their selection, the scrap, menus and the trap table, the tick counter, and the
// Win32 stand-ins for the native combo box and menu (an in-memory model; nothing is shown).
//
// The records below are the bytes modules read at fixed offsets. Strings are Pascal strings (a
// length byte, then the characters).
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolbox.h"

namespace orv {

#pragma pack(push, 2)
// A dialog: the bytes a module reads (its window handle block, port rectangle, text fields, edit
// record); the host's own state lies elsewhere.
struct DialogRecord {
  int16_t device;           // 0
  Handle windowData;        // 2 a block with the native window handle (HWND) at byte 50
  uint8_t reserved06[10];
  Rect16 portRect;          // 16 {0, 0, height, width}
  Handle visRgn;            // 24 the visible region
  uint8_t reserved1c[44];
  int16_t pnMode;           // 72
  uint8_t reserved4a[10];
  int16_t txFont;           // 84 the window port's text fields, as GetPort last showed them
  uint8_t txFace;           // 86
  uint8_t reserved57;
  int16_t txMode;           // 88
  int16_t txSize;           // 90
  uint8_t reserved5c[134];
  Handle textH;             // 226 the edit record (TERec) of the active edit item
  int16_t editField;        // 230 the active edit item counted from 0, negative when none
  uint16_t reservedE8;
  uint32_t magic;           // 234 kDialogMagic while the dialog lives
};
#pragma pack(pop)
static_assert(offsetof(DialogRecord, windowData) == 2);
static_assert(offsetof(DialogRecord, portRect) == 16);
static_assert(offsetof(DialogRecord, visRgn) == 24);
static_assert(offsetof(DialogRecord, pnMode) == 72);
static_assert(offsetof(DialogRecord, txFont) == 84);
static_assert(offsetof(DialogRecord, txFace) == 86);
static_assert(offsetof(DialogRecord, txMode) == 88);
static_assert(offsetof(DialogRecord, txSize) == 90);
static_assert(offsetof(DialogRecord, textH) == 226);
static_assert(offsetof(DialogRecord, editField) == 230);
using DialogPtr = DialogRecord*;
constexpr uint32_t kDialogMagic = 0x444C4F47;  // 'DLOG'
constexpr size_t kWindowHandleAt = 50;         // in the block of windowData

struct TERec {
  uint8_t reserved00[32];
  int16_t selStart;  // 32
  int16_t selEnd;    // 34
};
static_assert(offsetof(TERec, selStart) == 32 && offsetof(TERec, selEnd) == 34);

using HWND = uint32_t;   // native windows and menus are numbers of the host's model
using HMENU = uint32_t;

struct MenuRecord {
  int16_t menuID;      // 0
  int16_t menuWidth;   // 2
  int16_t menuHeight;  // 4
  uint8_t reserved06[266];
  HMENU nativeMenu;    // 272
};
static_assert(offsetof(MenuRecord, menuWidth) == 2 && offsetof(MenuRecord, menuHeight) == 4);
static_assert(offsetof(MenuRecord, nativeMenu) == 272);
using MenuRef = MenuRecord**;  // a toolbox handle: DisposeHandle frees it

#pragma pack(push, 2)
struct EventRecord {
  uint16_t what;       // 0 null, 1 mouse down, 2 mouse up, 3 key down, 6 update, 8 activate
  uint32_t message;    // keys: the character in the low byte; update and activate: the dialog
  uint32_t when;
  Point16 where;       // global coordinates
  uint16_t modifiers;  // 0x100 the command key
};
#pragma pack(pop)
static_assert(sizeof(EventRecord) == 16);
enum : uint16_t { kNullEvent = 0, kMouseDown = 1, kMouseUp = 2, kKeyDown = 3, kUpdateEvt = 6, kActivateEvt = 8 };
constexpr uint16_t kCmdKey = 0x100;

using ModalFilterProc = uint8_t (*)(DialogPtr dialog, EventRecord* event, int16_t* item);
using CalcMenuSizeProc = void (*)(MenuRef menu);

// Item types of GetDialogItem (0x80 added: disabled).
enum : int16_t { kItemUser = 0, kItemButton = 4, kItemCheckBox = 5, kItemRadio = 6, kItemStatic = 8, kItemEdit = 16,
                 kItemDisabled = 0x80 };
constexpr uint16_t kCalcMenuSizeTrap = 0xA948;
constexpr uint32_t kTextScrapType = 0x54455854;  // 'TEXT'
constexpr uint32_t kFontResType = 0x464F4E54;    // 'FONT'

// Win32 combo box messages and constants.
enum : uint32_t { CB_ADDSTRING = 0x143, CB_GETCOUNT = 0x146, CB_GETCURSEL = 0x147, CB_GETLBTEXT = 0x148,
                  CB_GETLBTEXTLEN = 0x149, CB_SETCURSEL = 0x14E, CB_GETITEMHEIGHT = 0x154 };
constexpr int32_t CB_ERR = -1;
constexpr int32_t SM_CXSCREEN = 0, SM_CYSCREEN = 1;
constexpr uint32_t MF_BYPOSITION = 0x400;

}  // namespace orv

extern "C" {

// Dialogs.
ORV_TOOLBOX_EXPORT orv::DialogPtr GetNewDialog(int16_t id, void* storage, void* behind);
ORV_TOOLBOX_EXPORT void DisposeDialog(orv::DialogPtr dialog);
ORV_TOOLBOX_EXPORT void ModalDialog(orv::ModalFilterProc filter, int16_t* item);
ORV_TOOLBOX_EXPORT void GetDialogItem(orv::DialogPtr dialog, int16_t item, int16_t* type, orv::Handle* handle,
                                      orv::Rect16* box);
ORV_TOOLBOX_EXPORT void SetDialogItemText(orv::Handle item, const uint8_t* text);
ORV_TOOLBOX_EXPORT void GetDialogItemText(orv::Handle item, uint8_t* text);
ORV_TOOLBOX_EXPORT void SelectDialogItemText(orv::DialogPtr dialog, int16_t item, int16_t start, int16_t end);
ORV_TOOLBOX_EXPORT void DialogCut(orv::DialogPtr dialog);
ORV_TOOLBOX_EXPORT void DialogCopy(orv::DialogPtr dialog);
ORV_TOOLBOX_EXPORT void DialogPaste(orv::DialogPtr dialog);
ORV_TOOLBOX_EXPORT void UpdateDialog(orv::DialogPtr dialog, orv::Handle region);
ORV_TOOLBOX_EXPORT void BeginUpdate(orv::DialogPtr dialog);
ORV_TOOLBOX_EXPORT void EndUpdate(orv::DialogPtr dialog);
ORV_TOOLBOX_EXPORT int16_t GetControlValue(orv::Handle control);
ORV_TOOLBOX_EXPORT void SetControlValue(orv::Handle control, int16_t value);
ORV_TOOLBOX_EXPORT void HiliteControl(orv::Handle control, int16_t part);

// Windows, ports and coordinates.
ORV_TOOLBOX_EXPORT void GetPort(void** port);
ORV_TOOLBOX_EXPORT void _SetPort(void* port);
ORV_TOOLBOX_EXPORT void _ShowWindow(orv::DialogPtr window);
ORV_TOOLBOX_EXPORT void _MoveWindow(orv::DialogPtr window, int16_t h, int16_t v, uint8_t front);
ORV_TOOLBOX_EXPORT orv::GDHandle GetMainDevice();
ORV_TOOLBOX_EXPORT void LocalToGlobal(orv::Point16* point);
ORV_TOOLBOX_EXPORT void GlobalToLocal(orv::Point16* point);

// Events, sound and the scrap.
ORV_TOOLBOX_EXPORT uint32_t TickCount();
ORV_TOOLBOX_EXPORT void SysBeep(int16_t duration);
ORV_TOOLBOX_EXPORT int16_t TEFromScrap();
ORV_TOOLBOX_EXPORT int16_t TEToScrap();
ORV_TOOLBOX_EXPORT int32_t ZeroScrap();
ORV_TOOLBOX_EXPORT int32_t GetScrap(orv::Handle destination, uint32_t type, int32_t* offset);
ORV_TOOLBOX_EXPORT uint8_t SystemEdit(int16_t command);

// Menus and the trap table.
ORV_TOOLBOX_EXPORT orv::MenuRef _GetMenu(int16_t id);
ORV_TOOLBOX_EXPORT void DetachResource(orv::Handle resource);
ORV_TOOLBOX_EXPORT void AppendResMenu(orv::MenuRef menu, uint32_t type);
ORV_TOOLBOX_EXPORT void SetItemMark(orv::MenuRef menu, int16_t item, int16_t mark);
ORV_TOOLBOX_EXPORT void GetMenuItemText(orv::MenuRef menu, int16_t item, uint8_t* text);
ORV_TOOLBOX_EXPORT void _InsertMenu(orv::MenuRef menu, int16_t before);
ORV_TOOLBOX_EXPORT void _DeleteMenu(int16_t id);
ORV_TOOLBOX_EXPORT void CalcMenuSize(orv::MenuRef menu);
ORV_TOOLBOX_EXPORT int32_t PopUpMenuSelect(orv::MenuRef menu, int16_t top, int16_t left, int16_t item);
ORV_TOOLBOX_EXPORT void* NGetTrapAddress(uint16_t trap, int8_t type);
ORV_TOOLBOX_EXPORT void NSetTrapAddress(void* address, uint16_t trap, int8_t type);

// Strings.
ORV_TOOLBOX_EXPORT int16_t LoWord(int32_t value);
ORV_TOOLBOX_EXPORT uint8_t EqualString(const uint8_t* a, const uint8_t* b, uint8_t caseSensitive,
                                       uint8_t diacriticalSensitive);
ORV_TOOLBOX_EXPORT char* c2pstr(char* text);
ORV_TOOLBOX_EXPORT char* p2cstr(uint8_t* text);

// The layer's native control in a dialog window, and the Win32 calls over its model.
ORV_TOOLBOX_EXPORT orv::HWND CreateOneControl(orv::HWND parent, int32_t kind, int32_t style, const orv::Rect16* rect,
                                              const uint8_t* title, int32_t a, int32_t b);
ORV_TOOLBOX_EXPORT int32_t SendMessageA(orv::HWND window, uint32_t message, uint32_t wParam, int32_t lParam);
ORV_TOOLBOX_EXPORT int32_t GetMenuItemCount(orv::HMENU menu);
ORV_TOOLBOX_EXPORT int32_t GetMenuStringA(orv::HMENU menu, uint32_t item, char* text, int32_t max, uint32_t flags);
ORV_TOOLBOX_EXPORT int32_t GetSystemMetrics(int32_t index);
ORV_TOOLBOX_EXPORT int32_t DestroyWindow(orv::HWND window);

}  // extern "C"

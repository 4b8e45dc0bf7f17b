// SPDX-License-Identifier: MIT
// The host's modeless windows as the tracker's window uses them: the window object with its
// port, the desktop and the menu bar's keeper, panoramas and scroll panes, key events and key
// tables, the modifier keys and the mouse, the error alert, and the Win32 calls a window makes to
// give itself a native window. The host library (liborvane.so) implements them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dialog_classes.h"

namespace orv {
struct GrafPort;
using HWND = uint32_t;  // native windows are numbers of the host's model
}  // namespace orv

namespace orv::gp {

// An event: `what` 1 mouse down, 2 mouse up, 3 key down, 4 key up, 5 auto key. For keys,
// `message` holds the character (bits 0-7), the Windows virtual key (8-15), the keyboard scan
// code (16-23) and the extended-key flag (bit 24). `where` is global.
#pragma pack(push, 2)
struct EventRecord {
  int16_t what;
  uint32_t message;
  uint32_t when;
  Point16 where;
  uint16_t modifiers;
};
#pragma pack(pop)
static_assert(offsetof(EventRecord, message) == 2);
static_assert(offsetof(EventRecord, when) == 6);
static_assert(offsetof(EventRecord, where) == 10);
static_assert(offsetof(EventRecord, modifiers) == 14);
static_assert(sizeof(EventRecord) == 16);

enum : int16_t { kMouseDown = 1, kMouseUp = 2, kKeyDown = 3, kKeyUp = 4, kAutoKey = 5 };
enum : uint16_t { kCmdKey = 0x0100, kShiftKey = 0x0200, kOptionKey = 0x0800, kControlKey = 0x1000 };

/// One row of a key table: modifiers that must be down, modifiers that may be down as well, the
/// key (a Windows virtual key when positive; minus the scan code, 0x100 added for an extended key,
/// when negative) and the command. A row of zeros ends the table.
struct KeyCommandRow {
  uint16_t required;
  uint16_t tolerated;
  int32_t key;
  int32_t command;
};
static_assert(offsetof(KeyCommandRow, tolerated) == 2);
static_assert(offsetof(KeyCommandRow, key) == 4);
static_assert(offsetof(KeyCommandRow, command) == 8);
static_assert(sizeof(KeyCommandRow) == 12);

/// The keeper of the menu bar: a window calls the first after it is built (or a dialog over it
/// ended) and the second when it goes.
class ORV_HOST_EXPORT CBartender : public CBureaucrat {
 public:
  virtual void UpdateAllMenus();
  virtual void RemoveWindowMenus();
};

/// The screen: the enclosure of every window.
class ORV_HOST_EXPORT CDesktop : public CView {};

// A modeless window of the host: a 32-bit port whose origin is the window's content, its frame
// {0, 0, height, width}, a place on the desktop, a title and size limits.
class ORV_HOST_EXPORT CWindowPlus : public CView {
 public:
  /// `frame` is the content rectangle in global coordinates; the other arguments keep the
  /// host's meanings (procId 5: a window with a title bar and a size box).
  void INewWindowPlus(const Rect16* frame, int16_t zero1, int16_t procId, int16_t zero2, int16_t zero3,
                      CDesktop* desktop, CDirector* supervisor, int16_t options, void* zero4);
  void Dispose() override;  // the views, the native window and the port
  void Prepare() override;
  void GetFrame(Rect16* out) const override;
  virtual void SetModal(uint8_t modal);
  virtual void SetTitleC(const char* title);  // at most 255 bytes are kept
  virtual void GetTitle(uint8_t* pascalTitle) const;  // Str255
  /// The content rectangle in global coordinates.
  virtual void GetInterior(Rect16* out) const;
  /// {top: least height, left: least width, bottom: greatest height, right: greatest width}.
  virtual void SetSizeRect(const Rect16* limits);
  /// A press on the size box: the mouse is followed until released and the window takes the
  /// size the motion gives, within the size limits.
  virtual void Resize(const EventRecord* mouseDown);
  using CView::ChangeSize;
  /// The content becomes width x height (within nothing: the caller keeps the limits).
  virtual void ChangeSize(int16_t width, int16_t height);
  /// The content's top-left corner goes to the global point (h, v).
  virtual void Move(int16_t h, int16_t v);
  virtual void Select();
  /// Draws every view that meets the update region, then empties it.
  virtual void Update();
  /// A rectangle of the window's frame (own coordinates) in global coordinates.
  virtual void FrameToGlobalR(const Rect16* frame, Rect16* global) const;
  /// Adds a rectangle of the window (own coordinates) to the update region.
  void InvalidateRect(const Rect16& area);

  GrafPort* Port() const { return port_; }
  HWND NativeWindow() const { return hwnd_; }
  uint8_t IsModal() const { return modal_; }
  Rect16 SizeLimits() const { return sizeRect_; }
  const char* TitleC() const { return title_; }

 protected:
  friend struct DialogState;
  /// The window without the host's call record and off the list of open windows: a modal
  /// dialog's. False when there is no memory for its pixels.
  bool OpenForDialog(const Rect16& frame, CDirector* supervisor);
  void Place(const Rect16& frame, CDirector* supervisor);  // the fields of a window at `frame`
  bool MakePort(int32_t width, int32_t height);             // a port over pixels of that size
  void SizePort(int16_t width, int16_t height);             // the port's rectangle: the content's
  GrafPort* port_ = nullptr;
  uint8_t* pixels_ = nullptr;  // owned, room for a window the size of the desktop
  Rect16 global_{};            // the content in global coordinates
  Rect16 sizeRect_{};
  Rect16 update_{};            // bounding box of the update region (empty: none)
  HWND hwnd_ = 0;
  uint8_t modal_ = 0;
  char title_[256] = {};
};

// A host style sheet: text font, size and face.
struct FontStyleSheet {
  int16_t font, size, face;
};

/// Region records: their size and bounding box (the host's regions are rectangles).
struct Region {
  int16_t rgnSize;
  Rect16 rgnBBox;
};
using RgnHandle = Region**;

using TrackMouseDrawFn = void (*)(const Rect16* rect, uint8_t pressed);

}  // namespace orv::gp

extern "C" {
ORV_HOST_EXPORT extern orv::gp::CDesktop* gDesktop;
ORV_HOST_EXPORT extern orv::gp::CBartender* gBartender;
ORV_HOST_EXPORT extern orv::HWND hWndMain;
ORV_HOST_EXPORT extern void* hExeInst;
/// The last failure's code and message, for ErrorAlert.
ORV_HOST_EXPORT extern int32_t gLastError;
ORV_HOST_EXPORT extern char gLastMessage[256];

/// The first row of `table` whose key is the event's and whose modifiers hold: required ⊆ held ⊆
/// required ∪ tolerated (command, shift, option and control are looked at). 0 when none.
ORV_HOST_EXPORT int32_t TranslateKeyToCommand(const orv::gp::KeyCommandRow* table, const orv::gp::EventRecord* event);
/// Whether the modifiers under `mask` are held in the event being handled.
ORV_HOST_EXPORT uint8_t U_ModKeyDown(int16_t mask);
/// Follows a press on `rect` (current port's coordinates) until the button is released, drawing
/// the rectangle pressed while the mouse is inside; true when released inside.
ORV_HOST_EXPORT uint8_t TrackMouse1(const orv::Rect16* rect, orv::gp::TrackMouseDrawFn draw);
/// Asks for a time between start and start + duration: 0 with *value set, -128 when cancelled.
ORV_HOST_EXPORT int32_t DoCoolTimeDialog(const char* title, int32_t zero, const orv::gp::TDB_TimeRecord* start,
                                         const orv::gp::TDB_TimeRecord* duration, orv::gp::TDB_TimeRecord* value,
                                         int32_t fps);
/// Shows an error to the user.
ORV_HOST_EXPORT void ErrorAlert(int32_t error, const char* message);

ORV_HOST_EXPORT orv::gp::RgnHandle GetGrayRgn();
/// Moves `rect` to the centre of the screen (same size).
ORV_HOST_EXPORT void U_CenterRectOnScreen(orv::Rect16* rect);
/// The window whose port this is, or null.
ORV_HOST_EXPORT orv::gp::CWindowPlus* GetWRefCon(const orv::GrafPort* port);
/// Style sheet 0 (controls) or 1 (small texts); another index gives sheet 0.
ORV_HOST_EXPORT void GetFontStyleSheet(int16_t index, orv::gp::FontStyleSheet* out);
ORV_HOST_EXPORT char* p2cstr(uint8_t* text);
/// strcmp of two C strings (null counts as empty).
ORV_HOST_EXPORT int32_t U_strcmp(const char* a, const char* b);
/// Cuts a C string to at most `maxChars` bytes, the last an ellipsis (0xC9) when it was cut.
ORV_HOST_EXPORT void U_TruncateString(int16_t maxChars, char* text);
/// -1 on the lead byte of a double-byte character, 1 on its second byte, else 0 (the host's
/// texts are single-byte).
ORV_HOST_EXPORT int16_t U_CharByte(const char* text, int16_t offset);
/// Draws a line of text in the current port with its top at `v` and its left at 0.
ORV_HOST_EXPORT void DrawQuickText(const char* line, int16_t v);

// The Win32 calls of a window's native side.
ORV_HOST_EXPORT orv::HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                                          int32_t x, int32_t y, int32_t width, int32_t height, orv::HWND parent,
                                          uint32_t menu, void* instance, void* param);
ORV_HOST_EXPORT int32_t SetWindowLongA(orv::HWND window, int32_t index, int32_t value);
ORV_HOST_EXPORT int32_t GetWindowLongA(orv::HWND window, int32_t index);
ORV_HOST_EXPORT void* GetDC(orv::HWND window);
ORV_HOST_EXPORT int32_t ReleaseDC(orv::HWND window, void* dc);
ORV_HOST_EXPORT uint32_t GetSysColor(int32_t index);
ORV_HOST_EXPORT uint32_t SetBkColor(void* dc, uint32_t colour);
}

// SPDX-License-Identifier: MIT
// The time-ruler pane (strip, scale, needle, the subclass's parts), the pictures of its buttons,
// drawing through an offscreen copy of a window port, and window rectangles in global coordinates.
#include "item_controls.h"

#include "host_state.h"
#include "rect16.h"
#include "toolbox.h"
#include "toolbox_text.h"

namespace orv::gp {

using orv::host::assist::Log;

namespace {

void Line(int h0, int v0, int h1, int v1) {
  _MoveTo(int16_t(h0), int16_t(v0));
  _LineTo(int16_t(h1), int16_t(v1));
}

// The host's pictures: each draws itself within its frame.
enum class Glyph { InButton, OutButton, Panel };
// A PicHandle is a pointer to a pointer, so each entry carries its own master field: the handle
// given out is the address of that field, which also identifies the entry when BlitPict looks it
// up.
struct HostPicture {
  Picture record;
  Picture* master;
  Glyph glyph;
  bool pressed;
};
HostPicture gPictures[] = {
    {{10, {0, 0, 15, 34}}, nullptr, Glyph::InButton, false},  {{10, {0, 0, 15, 34}}, nullptr, Glyph::InButton, true},
    {{10, {0, 0, 15, 34}}, nullptr, Glyph::OutButton, false}, {{10, {0, 0, 15, 34}}, nullptr, Glyph::OutButton, true},
    {{10, {0, 0, 21, 327}}, nullptr, Glyph::Panel, false},
};

// Points master at the entry's own record and returns the address of master. The handle stays good
// as long as the entry does not move, so it must be given an element of the fixed array, never a
// temporary copy.
PicHandle Handle(HostPicture& p) {
  p.master = &p.record;
  return &p.master;
}

// A button: a framed box with a bracket and an arrow towards it ("[<" in, ">]" out), inverted
// while pressed.
void DrawButton(const Rect16& r, bool in, bool pressed) {
  EraseRect(&r);
  _FrameRect(&r);
  const int mid = (r.top + r.bottom) / 2;
  // The two buttons mirror each other. In a frame from 0 to 34, "in" puts the bracket at 10, the
  // arrow tip at 13 and the tail at 25; "out" puts them at 23, 20 and 8. The sign of hook turns
  // the bracket's ends and the arrowhead to the matching side.
  const int bracket = in ? r.left + 10 : r.right - 11, tip = in ? bracket + 3 : bracket - 3;
  const int tail = in ? tip + 12 : tip - 12, hook = in ? 2 : -2;
  Line(bracket, r.top + 3, bracket, r.bottom - 4);
  Line(bracket, r.top + 3, bracket + hook, r.top + 3);
  Line(bracket, r.bottom - 4, bracket + hook, r.bottom - 4);
  Line(tip, mid, tail, mid);
  Line(tip, mid, tip + 2 * hook, mid - 2);
  Line(tip, mid, tip + 2 * hook, mid + 2);
  if (pressed) _InvertRect(&r);
}

// An offscreen copy of a window port, from DrawOffscreen to CopyFromOffscreen.
struct Offscreen {
  // Non-null exactly while a copy is open; DrawOffscreen refuses to open a second one on the
  // strength of it.
  GWorldPtr world = nullptr;
  GWorldPtr window = nullptr;
} gOffscreen;

}  // namespace

// These initializers run after gPictures is set up because it is defined above them in the same
// source file; keep that order.
PicHandle CPaneItemControls::i_inButton = Handle(gPictures[0]);
PicHandle CPaneItemControls::i_inButtonPressed = Handle(gPictures[1]);
PicHandle CPaneItemControls::i_outButton = Handle(gPictures[2]);
PicHandle CPaneItemControls::i_outButtonPressed = Handle(gPictures[3]);
PicHandle CPaneItemControls::i_inOutPane = Handle(gPictures[4]);

// Lays the pane along the bottom of the enclosure, across its full interior width. With interior
// and frame both starting at 0, an origin of 0, an interior bottom of 200 and a height of 40, the
// top lands at 160. Without an enclosure the pane gets zero width at 0, 0.
void CPaneItemControls::IPaneItemControls(CView* enclosure, CBureaucrat* supervisor, int16_t height) {
  Log("CPaneItemControls::IPaneItemControls", "%d", height);
  if (!enclosure) return IPane(nullptr, supervisor, 0, height, 0, 0, 5, 3);
  const Rect16 in = enclosure->Interior(), frame = enclosure->WindowFrame();
  const Point16 o = enclosure->Origin();
  IPane(enclosure, supervisor, int16_t(in.right - in.left), height, int16_t(o.h + in.left - frame.left),
        int16_t(o.v + in.bottom - frame.top - height), 5, 3);
}

void CPaneItemControls::Draw(const Rect16*) {
  Rect16 r;
  GetFrame(&r);
  EraseRect(&r);
}

void CPaneItemControls::DrawRuler() {
  Rect16 strip;
  GetPartRect(2, &strip);
  _FrameRect(&strip);
  DrawScrub(nullptr);
}

// Repaints only inside the strip's one-pixel frame, so it can run alone when the needle moves,
// without DrawRuler drawing the frame again.
void CPaneItemControls::DrawScrub(const Rect16*) {
  Rect16 strip, needle;
  GetPartRect(2, &strip);
  GetPartRect(3, &needle);
  Rect16 inside = strip;
  InsetRect(&inside, 1, 1);
  EraseRect(&inside);
  // Ticks stand every 10 pixels from the strip's left edge, with a taller one at each multiple of
  // 50: for a left edge of 20, those at 30 to 60 are short and the one at 70 is tall. The bounds
  // keep them off the frame's right and bottom lines.
  for (int h = strip.left + 10; h < strip.right - 1; h += 10)
    Line(h, strip.bottom - ((h - strip.left) % 50 == 0 ? 7 : 4), h, strip.bottom - 2);
  // An empty needle rectangle means there is no needle to draw.
  if (needle.right > needle.left) {
    const int x = needle.left + 7;
    Line(x, needle.top, x, needle.bottom - 1);
    // The head is a triangle pointing down, its rows 7, 5, 3 and 1 pixels wide, centred on the
    // needle's line.
    for (int row = 0; row < 4; ++row) Line(x - 3 + row, needle.top + row, x + 3 - row, needle.top + row);
  }
  if (GetControlsKind() == 2) DrawParts();
}

int16_t CPaneItemControls::GetControlsKind() { return 0; }

void CPaneItemControls::DrawParts() {}

// Parts other than 1 get an empty rectangle, not an untouched one, so callers can test the result
// for emptiness.
void CPaneItemControls::GetPartRect(int16_t part, Rect16* out) {
  if (part == 1)
    GetFrame(out);
  else
    *out = Rect16{0, 0, 0, 0};
}

// A miss returns part 0 and, through GetPartRect, an empty rectangle; rect may be null when only
// the part number is wanted.
int16_t CPaneItemControls::FindPart(Point16 where, Rect16* rect) {
  Rect16 frame;
  GetFrame(&frame);
  const int16_t part = Contains(frame, where) ? 1 : 0;
  if (rect) GetPartRect(part, rect);
  return part;
}

}  // namespace orv::gp

using namespace orv;
using namespace orv::gp;

extern "C" {

// Compares handles by address and never follows the one passed in, so an unknown or null handle is
// reported without being read. Picture frames start at 0, 0, so their bottom and right serve as
// height and width: a button at h 100, v 40 covers rows 40 to 55 and columns 100 to 134.
void BlitPict(PicHandle picture, int16_t h, int16_t v) {
  Log("BlitPict", "%p, %d, %d", (void*)picture, h, v);
  for (HostPicture& p : gPictures) {
    if (picture != &p.master) continue;
    const Rect16 r{v, h, int16_t(v + p.record.picFrame.bottom), int16_t(h + p.record.picFrame.right)};
    if (p.glyph == Glyph::Panel) {
      EraseRect(&r);
      _FrameRect(&r);
    } else {
      DrawButton(r, p.glyph == Glyph::InButton, p.pressed);
    }
    return;
  }
  orv::host::assist::Problem("BlitPict: not a host picture");
}

// Returns 1 when drawing now goes to the copy. It returns 0, with the port unchanged, when there
// is no port, the port has no window, a copy is already open or the new world cannot be made. The
// copy covers the whole port; localRect is only logged.
uint8_t DrawOffscreen(const Rect16* localRect) {
  Log("DrawOffscreen", "%d,%d,%d,%d", localRect ? localRect->top : 0, localRect ? localRect->left : 0,
      localRect ? localRect->bottom : 0, localRect ? localRect->right : 0);
  GWorldPtr port = nullptr;
  GetGWorld(&port, nullptr);
  if (!port || !GetWRefCon(port) || gOffscreen.world) return 0;
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &port->portRect, nullptr, nullptr, 0) != 0) return 0;
  // The copy starts as the window shows, so what the pane leaves alone stays as it was.
  CopyBits(PortBits(port), PortBits(world), &port->portRect, &port->portRect, kSrcCopy, nullptr);
  gOffscreen = {world, port};
  SetGWorld(world, nullptr);
  return 1;
}

// Switches the port back but keeps the copy, whose pixels CopyFromOffscreen still needs.
void StopDrawingOffscreen() {
  Log("StopDrawingOffscreen", "%s", "");
  if (gOffscreen.window) SetGWorld(gOffscreen.window, nullptr);
}

// Call StopDrawingOffscreen first: this frees the copy without switching ports. A null rectangle
// discards the drawing but still frees the copy.
void CopyFromOffscreen(const Rect16* localRect) {
  Log("CopyFromOffscreen", "%d,%d,%d,%d", localRect ? localRect->top : 0, localRect ? localRect->left : 0,
      localRect ? localRect->bottom : 0, localRect ? localRect->right : 0);
  if (!gOffscreen.world) return;
  if (localRect) CopyBits(PortBits(gOffscreen.world), PortBits(gOffscreen.window), localRect, localRect, kSrcCopy, nullptr);
  DisposeGWorld(gOffscreen.world);
  // Clearing both pointers lets the next DrawOffscreen succeed and makes a repeated call here do
  // nothing.
  gOffscreen = {};
}

void LocalRectToGlobal(const Rect16* local, Rect16* global) {
  if (!local || !global) return;
  *global = *local;
  GWorldPtr port = nullptr;
  GetGWorld(&port, nullptr);
  CWindowPlus* window = port ? GetWRefCon(port) : nullptr;
  if (!window) return;
  Rect16 interior;
  window->GetInterior(&interior);
  // Shifts by the distance between the window's interior and the port's own corner: with the port
  // at 0 and the interior's left at 120, a left of 10 becomes 130. Without a window the rectangle
  // stays a plain copy of the local one.
  _OffsetRect(global, int16_t(interior.left - port->portRect.left), int16_t(interior.top - port->portRect.top));
}

}  // extern "C"

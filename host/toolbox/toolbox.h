// SPDX-License-Identifier: MIT
// The toolbox drawing layer of liborvane.so: ports, offscreen GWorlds, rectangles, lines, ovals,
// polygons, CopyBits, the mouse during modal loops and the memory calls, exported under the names
// the drawing modules call (the keyers' controls, Bulge's control, Gesturepath, Glyphline). The
// records here are both sides' view of the same bytes; the host's hooks for tests are at the end.
//
// Conventions: a Rect16 {top, left, bottom, right} covers the pixels left..right-1 x top..bottom-1
// (half-open); the pen is 1 x 1 and hangs below-right of its point; every drawing call clips to the
// current port's portRect. Pixel maps are 1 bit deep (a set bit is black, bit 7 the leftmost pixel)
// or 32 bits deep in the effects' ArgbPixel byte order (drawing writes alpha 255).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "effect_records.h"

#define ORV_TOOLBOX_EXPORT __attribute__((visibility("default")))

namespace orv {

// How CopyBits reads a 32-bit source's alpha.
enum PixAlphaMode : int16_t {
  kAlphaIgnored = 0,  // colour alone (GWorlds, flags-1 worlds)
  kAlphaOverBlack = 1,  // shown over black by its alpha (flags-0 worlds)
};

struct PixMap {
  uint8_t* baseAddr;   // first byte of the top row
  int32_t rowBytes;    // bytes from one row to the next
  Rect16 bounds;       // the map's own coordinates; pixel (bounds.left, bounds.top) is at baseAddr
  int16_t pixelSize;   // 1 or 32
  int16_t alphaMode;   // PixAlphaMode, for 32-bit maps
  int32_t lockCount;   // LockPixels / UnlockPixels
};
static_assert(offsetof(PixMap, baseAddr) == 0x00);
static_assert(offsetof(PixMap, rowBytes) == 0x04);
static_assert(offsetof(PixMap, bounds) == 0x08);
static_assert(offsetof(PixMap, pixelSize) == 0x10);
static_assert(sizeof(PixMap) == 0x18);
using PixMapHandle = PixMap**;

struct Pattern {
  uint8_t pat[8];  // row v & 7, bit 7 - (h & 7); a set bit paints black
};

struct Polygon {
  int16_t polySize;    // bytes of the record: 10 + 4 per point
  Rect16 polyBBox;
  Point16 polyPoints[1];  // polySize grows with the points
};
static_assert(offsetof(Polygon, polyBBox) == 0x02);
static_assert(offsetof(Polygon, polyPoints) == 0x0a);
using PolyHandle = Polygon**;

// A drawing port: an offscreen GWorld, a port the host made over a PixelWorld (worldPort), or a
// window. The pen mode sits at +0x48, where the modules that save and restore it read it.
struct GrafPort {
  uint32_t magic;            // 0x00 kPortMagic while the port lives
  PixMapHandle portPixMap;   // 0x04
  Rect16 portRect;           // 0x08 the port's own coordinates (the pixel map's bounds)
  Point16 pnLoc;             // 0x10 pen position
  Point16 pnSize;            // 0x14 always 1 x 1
  uint32_t fgColor;          // 0x18 ARGB of the pen (black)
  uint32_t bkColor;          // 0x1c ARGB EraseRect paints (white)
  PolyHandle openPoly;       // 0x20 the polygon being recorded, or 0
  Pattern pnPat;             // 0x24 the pen's pattern (FrameRoundRect; solid black)
  uint32_t owner;            // 0x2c who frees the port: kOwnedGWorld, kOwnedWorld, kOwnedWindow
  uint32_t nativeWindow;     // 0x30 a window's native window (HWND), else 0
  uint8_t reserved34[0x14];  // 0x34
  int16_t pnMode;            // 0x48 kPatCopy (8) or kPatXor (10)
  uint8_t reserved4a[10];
  int16_t txFont;            // 0x54 text: font number (0 the default face)
  uint8_t txFace;            // 0x56 style bits: 1 bold, 2 italic, 4 underline, 8 outline, 0x10 shadow
  uint8_t reserved57;
  int16_t txMode;            // 0x58 0 (srcCopy) fills glyph cells with the back colour
  int16_t txSize;            // 0x5a 0 is 12
};
static_assert(offsetof(GrafPort, portPixMap) == 0x04);
static_assert(offsetof(GrafPort, portRect) == 0x08);
static_assert(offsetof(GrafPort, pnLoc) == 0x10);
static_assert(offsetof(GrafPort, openPoly) == 0x20);
static_assert(offsetof(GrafPort, pnPat) == 0x24);
static_assert(offsetof(GrafPort, nativeWindow) == 0x30);
static_assert(offsetof(GrafPort, pnMode) == 0x48);
static_assert(offsetof(GrafPort, txFont) == 84);
static_assert(offsetof(GrafPort, txFace) == 86);
static_assert(offsetof(GrafPort, txMode) == 88);
static_assert(offsetof(GrafPort, txSize) == 90);
static_assert(sizeof(GrafPort) == 0x5c);
using GWorldPtr = GrafPort*;
using GDHandle = void**;  // devices are not modelled; 0 means the port's own

constexpr uint32_t kPortMagic = 0x504F5254;  // 'PORT'
// GrafPort::owner: who frees the port.
constexpr uint32_t kOwnedGWorld = 1;  // the module, with DisposeGWorld
constexpr uint32_t kOwnedWorld = 2;   // the effect host, with the world it wraps (DisposePort)
constexpr uint32_t kOwnedWindow = 3;  // the host's window (DisposePort)
constexpr int16_t kPatCopy = 8;
constexpr int16_t kPatXor = 10;
constexpr int16_t kSrcCopy = 0;
constexpr int16_t kQDErrMemory = -108;

// A colour of 16-bit channels (OpColor, RGBForeColor).
struct RGBColor {
  uint16_t red, green, blue;
};
static_assert(sizeof(RGBColor) == 6);

// A screen device (GetMainDevice, GetMaxDevice).
struct GDevice {
  uint8_t reserved00[18];
  Rect16 gdRect;  // 18 the screen, global coordinates
  uint8_t reserved1A[2];
  PixMapHandle gdPMap;  // 28 its pixel map: the depth (GetMaxDevice)
};
static_assert(offsetof(GDevice, gdRect) == 18 && offsetof(GDevice, gdPMap) == 28);

// A 1-bit overlay world and the port it interrupted (SU_StartDrawingOffscreen).
struct SU_World {
  GWorldPtr world;
  GWorldPtr savedPort;
  GDHandle savedDevice;
};

// Pen modes beyond patCopy and patXor.
constexpr int16_t kPatOr = 9;    // set pattern bits paint the fore colour, clear ones leave the pixel
constexpr int16_t kBlend = 32;   // the fore colour mixed into the pixel by OpColor's weights

/// The pixel map of a port as CopyBits takes it ("the port's bits").
inline const PixMap* PortBits(const GrafPort* port) { return *port->portPixMap; }

}  // namespace orv

extern "C" {

// Ports and offscreen worlds.
ORV_TOOLBOX_EXPORT void GetGWorld(orv::GWorldPtr* port, orv::GDHandle* device);
ORV_TOOLBOX_EXPORT void SetGWorld(orv::GWorldPtr port, orv::GDHandle device);
ORV_TOOLBOX_EXPORT int16_t NewGWorld(orv::GWorldPtr* out, int16_t depth, const orv::Rect16* bounds, void* ctab,
                                     orv::GDHandle device, uint32_t flags);
ORV_TOOLBOX_EXPORT void DisposeGWorld(orv::GWorldPtr world);
ORV_TOOLBOX_EXPORT orv::PixMapHandle GetGWorldPixMap(orv::GWorldPtr world);
ORV_TOOLBOX_EXPORT uint8_t LockPixels(orv::PixMapHandle pm);
ORV_TOOLBOX_EXPORT void UnlockPixels(orv::PixMapHandle pm);
ORV_TOOLBOX_EXPORT void CopyBits(const orv::PixMap* src, const orv::PixMap* dst, const orv::Rect16* srcRect,
                                 const orv::Rect16* dstRect, int16_t mode, void* maskRgn);

// Rectangles.
ORV_TOOLBOX_EXPORT void EraseRect(const orv::Rect16* r);
ORV_TOOLBOX_EXPORT void InsetRect(orv::Rect16* r, int16_t dh, int16_t dv);
ORV_TOOLBOX_EXPORT void _FrameRect(const orv::Rect16* r);
ORV_TOOLBOX_EXPORT void _InvertRect(const orv::Rect16* r);
ORV_TOOLBOX_EXPORT void _SetRect(orv::Rect16* r, int16_t left, int16_t top, int16_t right, int16_t bottom);
ORV_TOOLBOX_EXPORT void _OffsetRect(orv::Rect16* r, int16_t dh, int16_t dv);
ORV_TOOLBOX_EXPORT uint8_t _PtInRect(orv::Point16 pt, const orv::Rect16* r);
ORV_TOOLBOX_EXPORT void FrameOval(const orv::Rect16* r);

// The pen.
ORV_TOOLBOX_EXPORT void PenMode(int16_t mode);
ORV_TOOLBOX_EXPORT void _MoveTo(int16_t h, int16_t v);
ORV_TOOLBOX_EXPORT void _LineTo(int16_t h, int16_t v);

// Polygons: between OpenPoly and ClosePoly, _MoveTo and _LineTo add vertices instead of drawing.
ORV_TOOLBOX_EXPORT orv::PolyHandle OpenPoly();
ORV_TOOLBOX_EXPORT void ClosePoly();
ORV_TOOLBOX_EXPORT void FillPoly(orv::PolyHandle poly, const orv::Pattern* pattern);
ORV_TOOLBOX_EXPORT void PaintPoly(orv::PolyHandle poly);
ORV_TOOLBOX_EXPORT void FramePoly(orv::PolyHandle poly);
ORV_TOOLBOX_EXPORT void KillPoly(orv::PolyHandle poly);

// The mouse during a modal loop.
ORV_TOOLBOX_EXPORT uint8_t StillDown();
ORV_TOOLBOX_EXPORT void GetMouse(orv::Point16* where);

// Memory.
ORV_TOOLBOX_EXPORT orv::Handle NewHandle(int32_t size);
ORV_TOOLBOX_EXPORT orv::Handle NewHandleClear(int32_t size);
ORV_TOOLBOX_EXPORT void DisposeHandle(orv::Handle h);
ORV_TOOLBOX_EXPORT void HLock(orv::Handle h);
ORV_TOOLBOX_EXPORT void HUnlock(orv::Handle h);
ORV_TOOLBOX_EXPORT void* NewPtrClear(int32_t size);
ORV_TOOLBOX_EXPORT void DisposePtr(void* p);

// Offscreen ports that follow another port's size, and 1-bit overlays inverted onto a port.
ORV_TOOLBOX_EXPORT orv::GWorldPtr CreateOffscreen(const orv::Rect16* bounds, int16_t depth, int32_t flags);
/// Gives the GWorld the rectangle (new garbage pixels when its size changes); -108 without memory.
ORV_TOOLBOX_EXPORT int32_t UpdateGWorld(orv::GWorldPtr* world, int16_t depth, const orv::Rect16* bounds, void* ctab,
                                        orv::GDHandle device, uint32_t flags);
/// A cleared 1-bit world of the rectangle (0 or -108).
ORV_TOOLBOX_EXPORT int16_t SU_NewWorld(const orv::Rect16* rect, int16_t depth, orv::SU_World* out);
/// Moves the world to the rectangle; a new size clears it (0 or -108).
ORV_TOOLBOX_EXPORT int16_t SU_UpdateWorld(orv::SU_World* world, const orv::Rect16* rect);
ORV_TOOLBOX_EXPORT void SU_EraseWorld(orv::SU_World* world);
/// Drawing goes into the world (moved to the rectangle, cleared first when erase is 1) until
/// SU_StopDrawingOffscreen makes the interrupted port current again.
ORV_TOOLBOX_EXPORT void SU_StartDrawingOffscreen(orv::SU_World* world, int16_t erase, const orv::Rect16* rect);
ORV_TOOLBOX_EXPORT void SU_StopDrawingOffscreen(orv::SU_World* world);
/// out := a XOR b (out may be a or b).
ORV_TOOLBOX_EXPORT void SU_XorWorlds(const orv::SU_World* a, const orv::SU_World* b, orv::SU_World* out);
/// Inverts the port's pixels where the world has a set pixel, at the same coordinates.
ORV_TOOLBOX_EXPORT void SU_InvertWorldOnscreen(const orv::SU_World* world, int16_t mode, orv::GrafPort* port);
ORV_TOOLBOX_EXPORT void SU_DisposeWorld(orv::SU_World* world);

// Painting by the pen's pattern and mode, colours, patterns, the screen's depth, style sheets and
// the update region.
/// Paints the rectangle with the pen's pattern in the pen's mode (patCopy, patOr, patXor, blend).
ORV_TOOLBOX_EXPORT void PaintRect(const orv::Rect16* r);
ORV_TOOLBOX_EXPORT void OpColor(const orv::RGBColor* color);
ORV_TOOLBOX_EXPORT void RGBForeColor(const orv::RGBColor* color);
ORV_TOOLBOX_EXPORT void GetForeColor(orv::RGBColor* color);
/// Pattern `index` of list `listId` (0 the system's); see the host README for the list.
ORV_TOOLBOX_EXPORT void GetIndPattern(orv::Pattern* out, int16_t listId, int16_t index);
/// The deepest screen under a global rectangle: one screen, of the depth the host set (32).
ORV_TOOLBOX_EXPORT orv::GDHandle GetMaxDevice(const orv::Rect16* globalRect);
ORV_TOOLBOX_EXPORT int16_t RectDepth(const orv::Rect16* globalRect, int16_t deepest);
/// Font, size and face of the host's style sheet 0 (controls) or 1 (info texts) into the port.
ORV_TOOLBOX_EXPORT void SetFontSizeStyleFromSheet(int16_t sheet);
/// Drawing into the current port (CopyBits into its pixels too) stays inside the rectangle; a
/// rectangle of the whole 16-bit plane lifts the clip.
ORV_TOOLBOX_EXPORT void ClipRect(const orv::Rect16* r);
/// Takes the rectangle out of the current port's update region.
ORV_TOOLBOX_EXPORT void ValidRect(const orv::Rect16* r);

}  // extern "C"

// The host's side: used by the effect host, the assistant host, the front end and the tests; not by
// the modules.
namespace orv::toolbox {

/// Asked before every call that can fail (NewGWorld, NewHandle, NewHandleClear, NewPtrClear,
/// OpenPoly, LockPixels): non-zero makes the call fail. The effect host installs its own during a
/// call so that toolbox calls count in its failure injection.
using FailureGate = int32_t (*)(void* context, const char* routine, const char* args);
ORV_TOOLBOX_EXPORT void SetFailureGate(FailureGate gate, void* context);

/// The call trace: one line per toolbox call, "Name args" (while enabled): arguments in call order,
/// separated by spaces; rectangles "top,left,bottom,right", points "h,v", objects "port1",
/// "pixmap1", "poly1", "handle1", "ptr1" (numbered from 1 since Reset), "0" for null, "?" for a
/// pointer the toolbox did not give; output arguments are left out.
ORV_TOOLBOX_EXPORT void EnableTrace(bool on);
ORV_TOOLBOX_EXPORT size_t TraceSize();
ORV_TOOLBOX_EXPORT const char* TraceLine(size_t i);
ORV_TOOLBOX_EXPORT void ClearTrace();

/// The mouse for the next modal loop: a press along a path whose first point is the click. Each
/// StillDown moves the mouse one point on (the first call stays on the click) and answers true,
/// once more after the last point, then false. More than kPollCap StillDown calls in one press end
/// the press and are recorded as a fault (a runaway loop).
constexpr int kPollCap = 100000;
ORV_TOOLBOX_EXPORT void SetMousePath(const Point16* points, size_t count);
ORV_TOOLBOX_EXPORT size_t MousePointsReached();  // path points the loop moved onto (1 after the click)
ORV_TOOLBOX_EXPORT Point16 MousePosition();

/// A 32-bit port over pixels the caller keeps (worldPort, windows). alphaMode is PixAlphaMode.
ORV_TOOLBOX_EXPORT GrafPort* NewPortOverPixels(uint8_t* base, int32_t rowBytes, int32_t width, int32_t height,
                                               int16_t alphaMode);
ORV_TOOLBOX_EXPORT void DisposePort(GrafPort* port);

/// A pixel of a port: 0xAARRGGBB at depth 32, 0 or 1 at depth 1; (h, v) in port coordinates.
ORV_TOOLBOX_EXPORT uint32_t PortPixel(const GrafPort* port, int h, int v);

/// What is live: `ports` counts every port (GWorlds and ports over pixels), `gworlds` the GWorlds
/// among them.
struct LiveCounts {
  int32_t handles, pointers, gworlds, ports, polygons;
};
ORV_TOOLBOX_EXPORT LiveCounts Live();

/// Faults seen (a runaway mouse loop, disposing what the toolbox did not give, ...).
ORV_TOOLBOX_EXPORT size_t FaultCount();
ORV_TOOLBOX_EXPORT const char* Fault(size_t i);

/// Frees everything live, forgets the mouse path, the trace and the faults; the current port
/// becomes none.
ORV_TOOLBOX_EXPORT void Reset();

/// The depth GetMaxDevice and RectDepth report: 32, or 4 for the tests of a 16-colour screen.
ORV_TOOLBOX_EXPORT void SetScreenDepth(int16_t depth);
/// A port's update region (InvalRect adds, ValidRect takes away) as disjoint rectangles, and
/// clearing it once the port has been drawn.
ORV_TOOLBOX_EXPORT std::vector<Rect16> UpdateRegion(const GrafPort* port);
ORV_TOOLBOX_EXPORT void ClearUpdateRegion(const GrafPort* port);

}  // namespace orv::toolbox

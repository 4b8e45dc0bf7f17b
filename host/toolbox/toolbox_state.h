// SPDX-License-Identifier: MIT
// The toolbox layer's own state and the pixel helpers its drawing files share (not exported).
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolbox.h"

namespace orv::toolbox::detail {

constexpr uint8_t kGarbage = 0xA5;  // fills blocks and pixels nobody has written yet
// Offscreen worlds larger than this are refused as memory the toolbox does not have.
constexpr int64_t kMaxWorldBytes = int64_t{64} << 20;

// A port and everything it points to; the GrafPort comes first so its address is the port's.
struct PortBox {
  GrafPort port;
  PixMap pixmap;
  PixMap* master;                    // the pixel map handle points here
  std::unique_ptr<uint8_t[]> pixels;  // a GWorld's own pixels; null for a port over pixels
  bool gworld;
  int id;
};

struct HandleBox {
  void* master;  // the handle points here; the block never moves
  std::unique_ptr<uint8_t[]> block;
  int id;
  int32_t size = 0;  // GetHandleSize
};

struct PtrBox {
  std::unique_ptr<uint8_t[]> block;
  int id;
};

struct PolyBox {
  Polygon* master;
  std::vector<uint8_t> bytes;  // the record; grows while the polygon is open
  int id;
  GrafPort* recordingOn;  // the port recording into it, or 0
};

struct State {
  std::unordered_map<const GrafPort*, std::unique_ptr<PortBox>> ports;
  std::unordered_map<const void*, std::unique_ptr<HandleBox>> handles;  // by handle
  std::unordered_map<const void*, PtrBox> pointers;                    // NewPtrClear blocks
  std::unordered_map<const void*, std::unique_ptr<PolyBox>> polygons;  // by handle
  int nextPort = 1, nextHandle = 1, nextPointer = 1, nextPoly = 1;
  GrafPort* current = nullptr;

  FailureGate gate = nullptr;
  void* gateContext = nullptr;
  bool tracing = false;
  std::vector<std::string> trace;
  std::vector<std::string> faults;

  std::vector<Point16> mousePath;
  size_t mouseCalls = 0;    // StillDown calls in this press
  size_t mouseReached = 0;  // path points moved onto
  bool pressOver = true;
  bool capFaulted = false;
  Point16 mouse{0, 0};
  bool mouseDownQueued = false;  // a click given while a command kept the host busy
};

State& S();

// The timed mouse script (capture.cpp): StillDown and GetMouse follow it while it is set.
bool TimedMouseActive();
uint8_t TimedStillDown();
Point16 TimedMouse();
void ResetTimedMouse();

/// Formats the arguments of a call once, for the trace and for the failure gate.
std::string Format(const char* fmt, va_list args);
/// Appends "name args" to the trace while it is enabled; use TRACE, which formats nothing while the
/// trace is off.
void Trace(const char* name);
void Trace(const char* name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
#define TRACE(...)                                                \
  do {                                                            \
    if (::orv::toolbox::detail::S().tracing) ::orv::toolbox::detail::Trace(__VA_ARGS__); \
  } while (0)
/// Traces a failable call and asks the gate: true when the call must fail.
bool TraceFailable(const char* name);
bool TraceFailable(const char* name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void RecordFault(const char* name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/// Trace names of the toolbox's objects: "port3", "pixmap3", "poly1", "handle2", "ptr1", "0" for
/// null and "?" for something the toolbox did not give.
std::string PortName(const GrafPort* port);
std::string PixMapName(const PixMap* pm);
std::string PixMapHandleName(PixMapHandle pm);
std::string PolyName(PolyHandle poly);
std::string HandleName(const void* h);
std::string PtrName(const void* p);
std::string RectText(const Rect16* r);  // "top,left,bottom,right" or "0"

PortBox* FindPort(const GrafPort* port);
PortBox* FindPixMap(const PixMap* pm);  // the port owning this pixel map
PortBox* FindPixMapHandle(PixMapHandle pm);
void FreePort(PortBox* box);

/// The current port for a drawing call; records a fault (and answers 0) when there is none.
GrafPort* DrawingPort(const char* name);

/// While a port records a polygon, _LineTo adds to it instead of drawing: the pen's place before the
/// first line is the polygon's start.
void PolyLineTo(GrafPort* port, Point16 from, Point16 to);

// ---- Pixels ----------------------------------------------------------------------------------

// At depth 32 a pixel is the bytes alpha, red, green, blue; as a little-endian word that is
// A | R << 8 | G << 16 | B << 24.
constexpr uint32_t kWordBlack = 0x000000FFu;
constexpr uint32_t kWordWhite = 0xFFFFFFFFu;
constexpr uint32_t kWordRgbMask = 0xFFFFFF00u;

inline uint32_t WordFromArgb(uint32_t argb) {
  return (argb >> 24) | ((argb >> 8) & 0xFF00u) | ((argb << 8) & 0xFF0000u) | (argb << 24);
}
inline uint32_t ArgbFromWord(uint32_t w) { return WordFromArgb(w); }  // the swap is its own inverse
inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline void StoreWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

/// What a drawing call does to each pixel it covers.
enum class Ink { Black, White, Invert };

/// The area of a port that drawing may touch, in port coordinates (half-open).
struct Clip {
  int top, left, bottom, right;
  bool Empty() const { return top >= bottom || left >= right; }
  bool Contains(int h, int v) const { return v >= top && v < bottom && h >= left && h < right; }
};

/// A port's pixel map and its clip: the port's portRect meets the pixel map's bounds.
struct Canvas {
  const PixMap* pm;
  Clip clip;
  uint8_t* Row(int v) const { return pm->baseAddr + static_cast<ptrdiff_t>(v - pm->bounds.top) * pm->rowBytes; }
  int Column(int h) const { return h - pm->bounds.left; }
};
Canvas CanvasOf(const GrafPort* port);

/// Applies ink to the pixels h0..h1-1 of row v (already clipped).
void Span(const Canvas& c, int v, int h0, int h1, Ink ink);
/// Applies ink to one pixel if it lies inside the clip.
inline void Plot(const Canvas& c, int h, int v, Ink ink) {
  if (c.clip.Contains(h, v)) Span(c, v, h, h + 1, ink);
}
/// Applies ink to the rectangle (clipped), row by row.
void FillRect(const Canvas& c, int top, int left, int bottom, int right, Ink ink);
/// The ink the pen lays down in the port's mode: XOR inverts, every other mode paints black.
inline Ink PenInk(const GrafPort* port) { return port->pnMode == kPatXor ? Ink::Invert : Ink::Black; }

/// Calls plot(h, v) for every point of the line from (h0, v0) to (h1, v1), both ends included,
/// each point once.
template <typename F>
void Bresenham(int h0, int v0, int h1, int v1, F&& plot) {
  const int dh = h1 > h0 ? h1 - h0 : h0 - h1, dv = v1 > v0 ? v1 - v0 : v0 - v1;
  const int sh = h0 < h1 ? 1 : -1, sv = v0 < v1 ? 1 : -1;
  int err = dh - dv;
  for (;;) {
    plot(h0, v0);
    if (h0 == h1 && v0 == v1) return;
    const int e2 = 2 * err;
    if (e2 > -dv) {
      err -= dv;
      h0 += sh;
    }
    if (e2 < dh) {
      err += dh;
      v0 += sv;
    }
  }
}

/// The state of the text, dialog and menu calls (their own files), cleared by Reset.
void ResetText();
void ResetDialogs();
void ResetScreen();

// Per-port state of screen.cpp: the blend weights and the update region; forgotten with the port.
RGBColor OpColorOf(const GrafPort* port);
void SetOpColorOf(const GrafPort* port, const RGBColor& color);
void AddToUpdateRegion(const GrafPort* port, const Rect16& r);
void ForgetPortExtras(const GrafPort* port);
/// The clip narrowed by the port's clip rectangle (ClipRect).
Clip ClipOf(const GrafPort* port, Clip c);

}  // namespace orv::toolbox::detail

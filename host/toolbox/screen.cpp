// SPDX-License-Identifier: MIT
// What the toolbox knows of the screen and of each port beyond its record: the one screen's depth,
// the host's two style sheets, ports' blend weights (OpColor) and update regions.
#include "toolbox_state.h"
#include "toolbox_text.h"

namespace orv::toolbox::detail {
namespace {

// Made with these defaults the first time a port is indexed in the map. Entries are keyed by the
// port's address, so one left behind would pass to a later port at the same address.
struct PortExtras {
  RGBColor opColor{0x8000, 0x8000, 0x8000};
  Rect16 clip{-32768, -32768, 32767, 32767};  // everything
  std::vector<Rect16> update;  // disjoint
};

struct ScreenState {
  int16_t depth = 32;
  PixMap pixmap{};
  // GetMaxDevice hands out the addresses of these pointers as handles. They point into this same
  // object, so it must not be copied or moved.
  PixMap* pixmapMaster = &pixmap;
  GDevice device{};
  GDevice* deviceMaster = &device;
  std::unordered_map<const GrafPort*, PortExtras> ports;
};

ScreenState& Screen() {
  static ScreenState s;
  return s;
}

// The screen: 1920 x 1080 at the origin.
constexpr Rect16 kScreenRect{0, 0, 1080, 1920};

// The style sheets, as GetFontStyleSheet answers them: 0 the controls' face (DejaVu Sans 12), 1 the
// small texts' (DejaVu Sans 9).
struct StyleSheet {
  int16_t font, size, face;
};
constexpr StyleSheet kSheets[2] = {{0, 12, 0}, {0, 9, 0}};

// Inverted rectangles count as empty too; Subtract relies on this, since the intersection of two
// rectangles that don't meet comes out inverted.
bool Empty(const Rect16& r) { return r.top >= r.bottom || r.left >= r.right; }

// The parts of a that lie outside b: at most four bands.
void Subtract(const Rect16& a, const Rect16& b, std::vector<Rect16>* out) {
  const Rect16 cut{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                   std::min(a.right, b.right)};
  if (Empty(cut)) {
    out->push_back(a);
    return;
  }
  // The top and bottom bands take a's full width and the side bands only cut's rows, so none
  // overlap. Taking {2,3,5,6} from {0,0,10,10} leaves {0,0,2,10}, {5,0,10,10}, {2,0,5,3} and
  // {2,6,5,10}.
  const Rect16 bands[4] = {{a.top, a.left, cut.top, a.right},
                           {cut.bottom, a.left, a.bottom, a.right},
                           {cut.top, a.left, cut.bottom, cut.left},
                           {cut.top, cut.right, cut.bottom, a.right}};
  for (const Rect16& band : bands)
    if (!Empty(band)) out->push_back(band);
}

// The pieces gather in a second vector because one part can become up to four while the region is
// still being read.
void TakeAway(std::vector<Rect16>* region, const Rect16& r) {
  std::vector<Rect16> rest;
  for (const Rect16& part : *region) Subtract(part, r, &rest);
  *region = std::move(rest);
}

}  // namespace

RGBColor OpColorOf(const GrafPort* port) { return Screen().ports[port].opColor; }
void SetOpColorOf(const GrafPort* port, const RGBColor& color) { Screen().ports[port].opColor = color; }

void AddToUpdateRegion(const GrafPort* port, const Rect16& r) {
  if (Empty(r)) return;
  std::vector<Rect16>& region = Screen().ports[port].update;
  // Must come before the push: run after it, it would remove r itself.
  TakeAway(&region, r);  // kept disjoint
  region.push_back(r);
}

void ForgetPortExtras(const GrafPort* port) { Screen().ports.erase(port); }

// Intersects c with the port's ClipRect rectangle. Where the two don't meet the result is
// inverted, not normalised.
Clip ClipOf(const GrafPort* port, Clip c) {
  const auto it = Screen().ports.find(port);
  if (it == Screen().ports.end()) return c;
  const Rect16& r = it->second.clip;
  return Clip{std::max<int>(c.top, r.top), std::max<int>(c.left, r.left), std::min<int>(c.bottom, r.bottom),
              std::min<int>(c.right, r.right)};
}

void ResetScreen() {
  ScreenState& s = Screen();
  s.depth = 32;
  s.ports.clear();
}

}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" {

GDHandle GetMaxDevice(const Rect16* globalRect) {
  TRACE("GetMaxDevice", "%s", RectText(globalRect).c_str());
  ScreenState& s = Screen();
  // Refilled on each call so that a depth set since the last one shows. The handle is the same
  // every time, so earlier holders see the new values; the map has no pixels behind it.
  s.pixmap = PixMap{nullptr, 0, kScreenRect, s.depth, kAlphaIgnored, 0};
  s.device = GDevice{};
  s.device.gdRect = kScreenRect;
  s.device.gdPMap = &s.pixmapMaster;
  return reinterpret_cast<GDHandle>(&s.deviceMaster);
}

int16_t RectDepth(const Rect16* globalRect, int16_t) {
  TRACE("RectDepth", "%s", RectText(globalRect).c_str());
  return Screen().depth;
}

void SetFontSizeStyleFromSheet(int16_t sheet) {
  TRACE("SetFontSizeStyleFromSheet", "%d", sheet);
  GrafPort* port = DrawingPort("SetFontSizeStyleFromSheet");
  if (!port) return;
  // Any number other than 1 takes sheet 0, which keeps the index in range.
  const StyleSheet& s = kSheets[sheet == 1 ? 1 : 0];
  port->txFont = s.font;
  port->txSize = s.size;
  port->txFace = static_cast<uint8_t>(s.face);
}

void ClipRect(const Rect16* r) {
  TRACE("ClipRect", "%s", RectText(r).c_str());
  GrafPort* port = DrawingPort("ClipRect");
  // Replaces the previous clip instead of narrowing it, so a larger rectangle can widen it again.
  if (port && r) Screen().ports[port].clip = *r;
}

void ValidRect(const Rect16* r) {
  TRACE("ValidRect", "%s", RectText(r).c_str());
  GrafPort* port = DrawingPort("ValidRect");
  if (!port || !r) return;
  // Looked up with find, so validating a port without extras adds no entry.
  auto it = Screen().ports.find(port);
  if (it != Screen().ports.end()) TakeAway(&it->second.update, *r);
}

}  // extern "C"

namespace orv::toolbox {

// RectDepth reports this at once; the device's pixel map takes it at the next GetMaxDevice.
void SetScreenDepth(int16_t depth) { Screen().depth = depth; }

std::vector<Rect16> UpdateRegion(const GrafPort* port) {
  auto it = Screen().ports.find(port);
  return it == Screen().ports.end() ? std::vector<Rect16>{} : it->second.update;
}

// Empties only the update list; the port's clip and blend weights stay.
void ClearUpdateRegion(const GrafPort* port) {
  auto it = Screen().ports.find(port);
  if (it != Screen().ports.end()) it->second.update.clear();
}

}  // namespace orv::toolbox

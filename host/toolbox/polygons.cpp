// SPDX-License-Identifier: MIT
// Polygons: recorded from the pen between OpenPoly and ClosePoly, filled with a pattern (even-odd
// on pixel centres) and framed with the pen.
#include "toolbox_state.h"

namespace orv::toolbox::detail {

constexpr size_t kPolyHeader = offsetof(Polygon, polyPoints);
constexpr size_t kMaxPolyPoints = (0x7FFF - kPolyHeader) / sizeof(Point16);  // polySize is 16 bits

// Looks the handle up by value without following it, so a killed polygon's handle can still be
// asked about.
static PolyBox* FindPoly(PolyHandle poly) {
  if (!poly) return nullptr;
  auto it = S().polygons.find(poly);
  return it != S().polygons.end() ? it->second.get() : nullptr;
}

// The count is not stored but derived from polySize, which must never be less than the header or
// the subtraction wraps. OpenPoly starts it at exactly the header, meaning no points.
static size_t PointCount(const Polygon& p) { return (static_cast<size_t>(p.polySize) - kPolyHeader) / sizeof(Point16); }

static void AddPoint(PolyBox& box, Point16 pt) {
  const size_t n = PointCount(*box.master);
  // Points past the limit are dropped, each with a fault; those already recorded stay usable.
  if (n >= kMaxPolyPoints) {
    RecordFault("_LineTo", "a polygon holds at most %u points", static_cast<unsigned>(kMaxPolyPoints));
    return;
  }
  box.bytes.resize(kPolyHeader + (n + 1) * sizeof(Point16));
  // The resize may have moved the bytes. The handle is the address of box.master, so refreshing
  // master keeps every copy of the handle good.
  box.master = reinterpret_cast<Polygon*>(box.bytes.data());
  Polygon& p = *box.master;
  std::memcpy(reinterpret_cast<uint8_t*>(&p) + kPolyHeader + n * sizeof(Point16), &pt, sizeof pt);
  p.polySize = static_cast<int16_t>(kPolyHeader + (n + 1) * sizeof(Point16));
  // The header starts as zeros, so without this case the box would always stretch to (0, 0).
  if (n == 0) {
    p.polyBBox = Rect16{pt.v, pt.h, pt.v, pt.h};
  } else {
    p.polyBBox.top = std::min(p.polyBBox.top, pt.v);
    p.polyBBox.left = std::min(p.polyBBox.left, pt.h);
    p.polyBBox.bottom = std::max(p.polyBBox.bottom, pt.v);
    p.polyBBox.right = std::max(p.polyBBox.right, pt.h);
  }
}

// Does nothing when the port has no open polygon. Only the first line records its start; later
// ones add their end alone, so two joined lines give three points and a pen move between lines
// leaves no trace.
void PolyLineTo(GrafPort* port, Point16 from, Point16 to) {
  PolyBox* box = FindPoly(port->openPoly);
  if (!box) return;
  if (PointCount(*box->master) == 0) AddPoint(*box, from);
  AddPoint(*box, to);
}

// The points lie in the byte block behind the header, so they are copied out as bytes into a
// vector that can be indexed freely.
static std::vector<Point16> Points(const Polygon& p) {
  std::vector<Point16> points(PointCount(p));
  if (!points.empty())
    std::memcpy(points.data(), reinterpret_cast<const uint8_t*>(&p) + kPolyHeader, points.size() * sizeof(Point16));
  return points;
}

// C++ division drops the fraction towards zero, which already rounds a negative quotient up: 7 / 2
// gives 4 and -7 / 2 gives -3.
static int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Takes s from 0 to 7. With bounds.left at 3, the pattern 0x80 becomes 0x04: the dot due at h = 8
// falls in column 5 of the map.
static uint8_t RotateLeft(uint8_t b, int s) {
  return s == 0 ? b : static_cast<uint8_t>((b << s) | (b >> (8 - s)));
}

// Paints h0..h1-1 of row v with the pattern row: a set bit black, a clear bit white.
static void PatternSpan(const Canvas& c, int v, int h0, int h1, uint8_t bits) {
  uint8_t* row = c.Row(v);
  if (c.pm->pixelSize == 32) {
    for (int h = h0; h < h1; ++h)
      StoreWord(row + 4 * c.Column(h), (bits >> (7 - (h & 7))) & 1 ? kWordBlack : kWordWhite);
    return;
  }
  // The pattern in the byte order of the map: its columns start at bounds.left.
  const uint8_t pat = RotateLeft(bits, c.pm->bounds.left & 7);
  // Needs h0 < h1, since the last byte is found from x1 - 1.
  const int x0 = c.Column(h0), x1 = c.Column(h1);
  const int first = x0 >> 3, last = (x1 - 1) >> 3;
  for (int i = first; i <= last; ++i) {
    uint8_t mask = 0xFF;
    // Trims the end bytes to the span; both masks apply when it lies within one byte. Columns 3 to
    // 5 give 0x1F & 0xFC = 0x1C.
    if (i == first) mask &= static_cast<uint8_t>(0xFFu >> (x0 & 7));
    if (i == last) mask &= static_cast<uint8_t>(0xFFu << (7 - ((x1 - 1) & 7)));
    row[i] = static_cast<uint8_t>((row[i] & ~mask) | (pat & mask));
  }
}

// The spans of a polygon's inside (even-odd rule on pixel centres, the outline closed), clipped:
// span(v, h0, h1) for each.
template <typename F>
static void ForEachInsideSpan(const Polygon& poly, const Clip& clip, F&& span) {
  const std::vector<Point16> pts = Points(poly);
  const size_t n = pts.size();
  if (n < 3) return;
  // The box's bottom is the largest v of any point, and that row's centre lies below every edge,
  // so it can be left out.
  const int top = std::max<int>(poly.polyBBox.top, clip.top), bottom = std::min<int>(poly.polyBBox.bottom, clip.bottom);
  std::vector<int64_t> cross;
  for (int v = top; v < bottom; ++v) {
    // Pixel centres at v + 1/2: an edge crosses the row when its ends lie on either side. The
    // crossing is kept as the first pixel whose centre is at or right of it.
    const int64_t yc2 = int64_t{2} * v + 1;
    cross.clear();
    for (size_t i = 0; i < n; ++i) {
      // The modulo joins the last point to the first. If the recording already came back to its
      // start, that extra edge has no height and is skipped.
      const Point16 a = pts[i], b = pts[(i + 1) % n];
      if (a.v == b.v) continue;
      const int64_t lo = std::min(a.v, b.v), hi = std::max(a.v, b.v);
      if (yc2 < 2 * lo || yc2 > 2 * hi) continue;
      // 64 bits are needed: with 16-bit coordinates the product can pass 8 billion. The sign is
      // then moved to num because CeilDiv wants a positive divisor.
      int64_t num = (yc2 - 2 * int64_t{a.v}) * (int64_t{b.h} - a.h), den = int64_t{b.v} - a.v;
      if (den < 0) num = -num, den = -den;
      // The first centre at or right of x is pixel ceil(x - 1/2). For an edge from h 0, v 0 to h
      // 10, v 4, row 1 has num = 30 and den = 4, so x = 3.75 and CeilDiv(26, 8) = 4.
      cross.push_back(a.h + CeilDiv(num - den, 2 * den));
    }
    std::sort(cross.begin(), cross.end());
    // Sorted crossings pair up as enter and leave. The leaving one is exclusive, so two polygons
    // sharing an edge neither overlap nor leave a gap along it.
    for (size_t k = 0; k + 1 < cross.size(); k += 2) {
      const int h0 = static_cast<int>(std::max<int64_t>(cross[k], clip.left));
      const int h1 = static_cast<int>(std::min<int64_t>(cross[k + 1], clip.right));
      if (h0 < h1) span(v, h0, h1);
    }
  }
}

}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" {

PolyHandle OpenPoly() {
  if (TraceFailable("OpenPoly")) return nullptr;
  GrafPort* port = DrawingPort("OpenPoly");
  if (!port) return nullptr;
  if (PolyBox* open = FindPoly(port->openPoly)) {
    RecordFault("OpenPoly", "a polygon is already open on this port; it stops recording");
    // The earlier polygon keeps its points and stays alive until KillPoly; only its link to the
    // port is cut.
    open->recordingOn = nullptr;
  }
  State& s = S();
  auto box = std::make_unique<PolyBox>();
  box->bytes.assign(kPolyHeader, 0);
  box->bytes.reserve(kPolyHeader + 16 * sizeof(Point16));
  box->master = reinterpret_cast<Polygon*>(box->bytes.data());
  box->master->polySize = static_cast<int16_t>(kPolyHeader);
  box->id = s.nextPoly++;
  box->recordingOn = port;
  // The box lives on the heap and the map holds just its pointer, so this address stays valid when
  // the box is moved into the map.
  PolyHandle handle = &box->master;
  s.polygons.emplace(handle, std::move(box));
  port->openPoly = handle;
  return handle;
}

// Ends the recording on the current port, so the port that opened the polygon must be current. The
// polygon itself remains for filling and framing.
void ClosePoly() {
  TRACE("ClosePoly");
  GrafPort* port = DrawingPort("ClosePoly");
  if (!port || !port->openPoly) return;
  if (PolyBox* box = FindPoly(port->openPoly)) box->recordingOn = nullptr;
  port->openPoly = nullptr;
}

void FillPoly(PolyHandle poly, const Pattern* pattern) {
  TRACE("FillPoly", "%s", PolyName(poly).c_str());
  GrafPort* port = DrawingPort("FillPoly");
  if (!port || !poly) return;
  PolyBox* box = FindPoly(poly);
  if (!box || !pattern) {
    RecordFault("FillPoly", box ? "no pattern" : "not a live polygon");
    return;
  }
  const Canvas c = CanvasOf(port);
  // Pattern rows are picked by the port's v, not by the polygon's top, so neighbouring fills line
  // up. The result is black and white whatever the port's colours.
  ForEachInsideSpan(*box->master, c.clip, [&](int v, int h0, int h1) { PatternSpan(c, v, h0, h1, pattern->pat[v & 7]); });
}

// The inside in the fore colour; at depth 1 black or white by the colour's luminance.
void PaintPoly(PolyHandle poly) {
  TRACE("PaintPoly", "%s", PolyName(poly).c_str());
  GrafPort* port = DrawingPort("PaintPoly");
  if (!port || !poly) return;
  PolyBox* box = FindPoly(poly);
  if (!box) {
    RecordFault("PaintPoly", "not a live polygon");
    return;
  }
  const Canvas c = CanvasOf(port);
  const uint32_t argb = port->fgColor, r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
  // The weights add up to 1000, so the threshold is 127.5 on a 0 to 255 scale: pure red gives
  // 76245, black, and pure green 149685, white.
  const Ink ink = 299 * r + 587 * g + 114 * b < 127500 ? Ink::Black : Ink::White;
  const uint32_t word = WordFromArgb(argb | 0xFF000000u);
  ForEachInsideSpan(*box->master, c.clip, [&](int v, int h0, int h1) {
    if (c.pm->pixelSize != 32) return Span(c, v, h0, h1, ink);
    uint8_t* row = c.Row(v);
    for (int h = h0; h < h1; ++h) StoreWord(row + 4 * c.Column(h), word);
  });
}

void FramePoly(PolyHandle poly) {
  TRACE("FramePoly", "%s", PolyName(poly).c_str());
  GrafPort* port = DrawingPort("FramePoly");
  if (!port || !poly) return;
  PolyBox* box = FindPoly(poly);
  if (!box) {
    RecordFault("FramePoly", "not a live polygon");
    return;
  }
  const std::vector<Point16> pts = Points(*box->master);
  if (pts.size() < 2) return;
  const Canvas c = CanvasOf(port);
  const Rect16& bbox = box->master->polyBBox;
  // The box holds the largest coordinates themselves, so one is added to keep the last row and
  // column inside the exclusive limits.
  const Clip area{std::max<int>(bbox.top, c.clip.top), std::max<int>(bbox.left, c.clip.left),
                  std::min<int>(bbox.bottom + 1, c.clip.bottom), std::min<int>(bbox.right + 1, c.clip.right)};
  if (area.Empty()) return;
  // The edges meet at their ends and may cross: mark first, then ink each marked pixel once.
  const int width = area.right - area.left;
  // Were the ink to invert, a pixel inked twice would return to its first state.
  std::vector<uint8_t> marks(static_cast<size_t>(width) * static_cast<size_t>(area.bottom - area.top), 0);
  // Only the recorded lines are drawn: unlike the fills, the frame does not join the last point to
  // the first.
  for (size_t i = 0; i + 1 < pts.size(); ++i)
    Bresenham(pts[i].h, pts[i].v, pts[i + 1].h, pts[i + 1].v, [&](int h, int v) {
      if (area.Contains(h, v)) marks[static_cast<size_t>(v - area.top) * width + (h - area.left)] = 1;
    });
  const Ink ink = PenInk(port);
  for (int v = area.top; v < area.bottom; ++v) {
    const uint8_t* m = &marks[static_cast<size_t>(v - area.top) * width];
    for (int x = 0; x < width;) {
      if (!m[x]) {
        ++x;
        continue;
      }
      // Adjacent marks become one span: 0 1 1 0 1 gives columns 1 to 2, then column 4.
      const int start = x;
      while (x < width && m[x]) ++x;
      Span(c, v, area.left + start, area.left + x, ink);
    }
  }
}

void KillPoly(PolyHandle poly) {
  TRACE("KillPoly", "%s", PolyName(poly).c_str());
  if (!poly) return;
  PolyBox* box = FindPoly(poly);
  if (!box) {
    RecordFault("KillPoly", "not a live polygon");
    return;
  }
  // Done before the erase frees the box. A handle left on the port could match a later polygon
  // allocated at the same address, which would then receive this port's lines.
  if (box->recordingOn && box->recordingOn->openPoly == poly) box->recordingOn->openPoly = nullptr;
  S().polygons.erase(poly);
}

}  // extern "C"

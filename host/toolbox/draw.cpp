// SPDX-License-Identifier: MIT
// Rectangles, the pen, lines and ovals, drawn into the current port and clipped to it.
#include <cmath>

#include "toolbox_state.h"

namespace orv::toolbox::detail {

void Span(const Canvas& c, int v, int h0, int h1, Ink ink) {
  uint8_t* row = c.Row(v);
  const int x0 = c.Column(h0), x1 = c.Column(h1);
  if (c.pm->pixelSize == 32) {
    uint8_t* p = row + 4 * x0;
    uint8_t* const end = row + 4 * x1;
    if (ink == Ink::Invert) {
      for (; p < end; p += 4) StoreWord(p, (LoadWord(p) ^ kWordRgbMask) | 0xFFu);
    } else {
      const uint32_t word = ink == Ink::Black ? kWordBlack : kWordWhite;
      for (; p < end; p += 4) StoreWord(p, word);
    }
    return;
  }
  // Depth 1: whole bytes in the middle, masked bytes at the ends.
  auto apply = [ink](uint8_t& byte, uint8_t mask) {
    if (ink == Ink::Black) byte |= mask;
    else if (ink == Ink::White) byte &= static_cast<uint8_t>(~mask);
    else byte ^= mask;
  };
  int first = x0 >> 3;
  const int last = (x1 - 1) >> 3;
  const uint8_t headMask = static_cast<uint8_t>(0xFFu >> (x0 & 7));
  const uint8_t tailMask = static_cast<uint8_t>(0xFFu << (7 - ((x1 - 1) & 7)));
  if (first == last) {
    apply(row[first], headMask & tailMask);
    return;
  }
  apply(row[first++], headMask);
  if (ink == Ink::Invert) {
    for (int i = first; i < last; ++i) row[i] = static_cast<uint8_t>(~row[i]);
  } else if (last > first) {
    std::memset(row + first, ink == Ink::Black ? 0xFF : 0x00, static_cast<size_t>(last - first));
  }
  apply(row[last], tailMask);
}

void FillRect(const Canvas& c, int top, int left, int bottom, int right, Ink ink) {
  top = std::max(top, c.clip.top);
  left = std::max(left, c.clip.left);
  bottom = std::min(bottom, c.clip.bottom);
  right = std::min(right, c.clip.right);
  if (top >= bottom || left >= right) return;
  for (int v = top; v < bottom; ++v) Span(c, v, left, right, ink);
}

// Applies ink to h0..h1 (inclusive) of row v, clipped.
static void ClippedRun(const Canvas& c, int v, int h0, int h1, Ink ink) {
  if (v < c.clip.top || v >= c.clip.bottom) return;
  h0 = std::max(h0, c.clip.left);
  h1 = std::min(h1 + 1, c.clip.right);
  if (h0 < h1) Span(c, v, h0, h1, ink);
}

// The oval inscribed in a rectangle: the pixels whose centres lie inside the ellipse, in doubled
// coordinates relative to the centre so the test is exact and symmetric in both axes.
class Oval {
 public:
  Oval(const Rect16& r)
      : top_(r.top), bottom_(r.bottom), sumH_(int32_t{r.left} + r.right), sumV_(int32_t{r.top} + r.bottom),
        w_(static_cast<uint64_t>(int32_t{r.right} - r.left)), h_(static_cast<uint64_t>(int32_t{r.bottom} - r.top)),
        parity_(static_cast<int32_t>((w_ + 1) & 1)) {}

  /// The inside pixels of row v as h0..h1 (inclusive); false when there are none.
  bool Row(int v, int& h0, int& h1) const {
    if (v < top_ || v >= bottom_) return false;
    const int64_t dy = int64_t{2} * v + 1 - sumV_;  // |dy| < h
    const uint64_t dy2 = static_cast<uint64_t>(dy * dy);
    const uint64_t h2 = h_ * h_;
    // dx^2 h^2 <= w^2 (h^2 - dy^2); every product stays below 2^64 for 16-bit sizes.
    const uint64_t room = w_ * w_ * (h2 - dy2);
    auto fits = [&](uint64_t m) { return m * m * h2 <= room; };
    uint64_t m = static_cast<uint64_t>(std::sqrt(static_cast<double>(room) / static_cast<double>(h2)));
    m = std::min(m, w_);
    while (m > 0 && !fits(m)) --m;
    while (fits(m + 1)) ++m;
    // Centre offsets have the parity of w + 1.
    int64_t mp = static_cast<int64_t>(m);
    if ((mp & 1) != parity_) --mp;
    if (mp < 0) return false;
    h0 = static_cast<int>((-mp + sumH_ - 1) / 2);
    h1 = static_cast<int>((mp + sumH_ - 1) / 2);
    return true;
  }

 private:
  int top_, bottom_;
  int32_t sumH_, sumV_;
  uint64_t w_, h_;
  int32_t parity_;
};

}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" {

void EraseRect(const Rect16* r) {
  TRACE("EraseRect", "%s", RectText(r).c_str());
  GrafPort* port = DrawingPort("EraseRect");
  if (!port || !r) return;
  FillRect(CanvasOf(port), r->top, r->left, r->bottom, r->right, Ink::White);
}

void InsetRect(Rect16* r, int16_t dh, int16_t dv) {
  TRACE("InsetRect", "%s %d %d", RectText(r).c_str(), dh, dv);
  if (!r) return;
  const int32_t top = r->top + dv, left = r->left + dh, bottom = r->bottom - dv, right = r->right - dh;
  if (bottom - top < 1 || right - left < 1) {
    *r = Rect16{0, 0, 0, 0};  // what is left is empty
    return;
  }
  *r = Rect16{static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
              static_cast<int16_t>(right)};
}

void _FrameRect(const Rect16* r) {
  TRACE("_FrameRect", "%s", RectText(r).c_str());
  GrafPort* port = DrawingPort("_FrameRect");
  if (!port || !r || r->bottom <= r->top || r->right <= r->left) return;
  const Canvas c = CanvasOf(port);
  const Ink ink = PenInk(port);
  // Each pixel of the outline once, so an XOR frame drawn twice leaves nothing.
  FillRect(c, r->top, r->left, r->top + 1, r->right, ink);
  if (r->bottom - 1 > r->top) FillRect(c, r->bottom - 1, r->left, r->bottom, r->right, ink);
  FillRect(c, r->top + 1, r->left, r->bottom - 1, r->left + 1, ink);
  if (r->right - 1 > r->left) FillRect(c, r->top + 1, r->right - 1, r->bottom - 1, r->right, ink);
}

void _InvertRect(const Rect16* r) {
  TRACE("_InvertRect", "%s", RectText(r).c_str());
  GrafPort* port = DrawingPort("_InvertRect");
  if (!port || !r) return;
  FillRect(CanvasOf(port), r->top, r->left, r->bottom, r->right, Ink::Invert);
}

void _SetRect(Rect16* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  TRACE("_SetRect", "%d %d %d %d", left, top, right, bottom);
  if (r) *r = Rect16{top, left, bottom, right};
}

void _OffsetRect(Rect16* r, int16_t dh, int16_t dv) {
  TRACE("_OffsetRect", "%s %d %d", RectText(r).c_str(), dh, dv);
  if (!r) return;
  // 16-bit coordinates wrap, as they do on the machine these calls come from.
  r->top = static_cast<int16_t>(r->top + dv);
  r->bottom = static_cast<int16_t>(r->bottom + dv);
  r->left = static_cast<int16_t>(r->left + dh);
  r->right = static_cast<int16_t>(r->right + dh);
}

uint8_t _PtInRect(Point16 pt, const Rect16* r) {
  TRACE("_PtInRect", "%d,%d %s", pt.h, pt.v, RectText(r).c_str());
  if (!r) return 0;
  return pt.v >= r->top && pt.v < r->bottom && pt.h >= r->left && pt.h < r->right;
}

void FrameOval(const Rect16* r) {
  TRACE("FrameOval", "%s", RectText(r).c_str());
  GrafPort* port = DrawingPort("FrameOval");
  if (!port || !r || r->bottom <= r->top || r->right <= r->left) return;
  const Canvas c = CanvasOf(port);
  const Ink ink = PenInk(port);
  const Oval oval(*r);
  const int top = std::max<int>(r->top, c.clip.top), bottom = std::min<int>(r->bottom, c.clip.bottom);
  // The outline: inside pixels with a neighbour outside (left, right, above or below). In a row
  // they form at most two runs, so no pixel is visited twice.
  for (int v = top; v < bottom; ++v) {
    int h0, h1;
    if (!oval.Row(v, h0, h1)) continue;
    int a0, a1, b0, b1;
    const bool above = oval.Row(v - 1, a0, a1), below = oval.Row(v + 1, b0, b1);
    const int in0 = above && below ? std::max({h0 + 1, a0, b0}) : 0;
    const int in1 = above && below ? std::min({h1 - 1, a1, b1}) : -1;
    if (in0 > in1) {
      ClippedRun(c, v, h0, h1, ink);
    } else {
      ClippedRun(c, v, h0, in0 - 1, ink);
      ClippedRun(c, v, in1 + 1, h1, ink);
    }
  }
}

void PenMode(int16_t mode) {
  TRACE("PenMode", "%d", mode);
  if (GrafPort* port = DrawingPort("PenMode")) port->pnMode = mode;
}

void _MoveTo(int16_t h, int16_t v) {
  TRACE("_MoveTo", "%d %d", h, v);
  GrafPort* port = DrawingPort("_MoveTo");
  if (!port) return;
  port->pnLoc = Point16{v, h};
}

void _LineTo(int16_t h, int16_t v) {
  TRACE("_LineTo", "%d %d", h, v);
  GrafPort* port = DrawingPort("_LineTo");
  if (!port) return;
  const Point16 from = port->pnLoc;
  port->pnLoc = Point16{v, h};
  if (port->openPoly) {
    PolyLineTo(port, from, Point16{v, h});
    return;
  }
  const Canvas c = CanvasOf(port);
  const Ink ink = PenInk(port);
  Bresenham(from.h, from.v, h, v, [&](int x, int y) { Plot(c, x, y, ink); });
}

}  // extern "C"

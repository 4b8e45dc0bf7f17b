// SPDX-License-Identifier: MIT
// Patterned fills, rectangle intersection, the pen's size and pattern, round-cornered frames and
// the size of a handle's block.
#include <cmath>

#include "toolbox_state.h"
#include "toolbox_text.h"

namespace orv::toolbox::detail {
namespace {

// One pixel in the port's colours: a set pattern bit takes the fore colour, a clear one the back.
void PaintPixel(const Canvas& c, int h, int v, uint32_t argb) {
  if (!c.clip.Contains(h, v)) return;
  if (c.pm->pixelSize == 1) {
    const uint32_t r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    Span(c, v, h, h + 1, 299 * r + 587 * g + 114 * b < 127500 ? Ink::Black : Ink::White);
    return;
  }
  StoreWord(c.Row(v) + 4 * c.Column(h), WordFromArgb(argb | 0xFF000000u));
}

bool PatternBit(const Pattern& p, int h, int v) { return (p.pat[v & 7] >> (7 - (h & 7))) & 1; }

// The fore colour mixed into a 32-bit pixel, channel by channel, rounded: weight 0xFFFF takes the
// fore colour whole, 0 leaves the pixel.
void BlendPixel(const Canvas& c, int h, int v, uint32_t fore, const RGBColor& w) {
  if (!c.clip.Contains(h, v)) return;
  uint8_t* p = c.Row(v) + 4 * c.Column(h);
  const uint32_t argb = ArgbFromWord(LoadWord(p));
  const uint16_t weights[3] = {w.red, w.green, w.blue};
  uint32_t out = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    const int shift = 16 - 8 * i;
    const uint32_t f = fore >> shift & 0xFF, d = argb >> shift & 0xFF;
    out |= ((f * weights[i] + d * (0xFFFFu - weights[i]) + 0x7FFFu) / 0xFFFFu) << shift;
  }
  StoreWord(p, WordFromArgb(out));
}

// Whether the centre of pixel (h, v) lies inside the rectangle with corners rounded by ovals of
// ow x oh (the corners' quarter ellipses).
bool InRoundRect(double top, double left, double bottom, double right, double ow, double oh, int h, int v) {
  const double x = h + 0.5, y = v + 0.5;
  if (x < left || x >= right || y < top || y >= bottom) return false;
  const double rx = std::min(ow, right - left) / 2, ry = std::min(oh, bottom - top) / 2;
  if (rx <= 0 || ry <= 0) return true;
  const double cx = x < left + rx ? left + rx : (x > right - rx ? right - rx : x);
  const double cy = y < top + ry ? top + ry : (y > bottom - ry ? bottom - ry : y);
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

}  // namespace
}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" {

void _FillRect(const Rect16* r, const Pattern* pattern) {
  TRACE("_FillRect", "%s", RectText(r).c_str());
  GrafPort* port = DrawingPort("_FillRect");
  if (!port || !r || !pattern) return;
  const Canvas c = CanvasOf(port);
  const int top = std::max<int>(r->top, c.clip.top), bottom = std::min<int>(r->bottom, c.clip.bottom);
  const int left = std::max<int>(r->left, c.clip.left), right = std::min<int>(r->right, c.clip.right);
  if (top >= bottom || left >= right) return;
  for (int v = top; v < bottom; ++v) {
    const uint8_t row = pattern->pat[v & 7];
    if (row == 0x00 || row == 0xFF) {  // one colour across the row
      const uint32_t argb = row ? port->fgColor : port->bkColor;
      if (c.pm->pixelSize == 1) {
        const uint32_t red = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
        Span(c, v, left, right, 299 * red + 587 * g + 114 * b < 127500 ? Ink::Black : Ink::White);
      } else {
        const uint32_t word = WordFromArgb(argb | 0xFF000000u);
        uint8_t* p = c.Row(v) + 4 * c.Column(left);
        for (int h = left; h < right; ++h, p += 4) StoreWord(p, word);
      }
      continue;
    }
    for (int h = left; h < right; ++h) PaintPixel(c, h, v, PatternBit(*pattern, h, v) ? port->fgColor : port->bkColor);
  }
}

uint8_t SectRect(const Rect16* a, const Rect16* b, Rect16* out) {
  TRACE("SectRect", "%s %s", RectText(a).c_str(), RectText(b).c_str());
  if (!out) return 0;
  if (!a || !b) {
    *out = Rect16{0, 0, 0, 0};
    return 0;
  }
  const Rect16 r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
                 std::min(a->right, b->right)};
  // An empty intersection leaves the empty rectangle, as the original does.
  if (r.top >= r.bottom || r.left >= r.right) {
    *out = Rect16{0, 0, 0, 0};
    return 0;
  }
  *out = r;
  return 1;
}

void FrameRoundRect(const Rect16* r, int16_t ovalWidth, int16_t ovalHeight) {
  TRACE("FrameRoundRect", "%s %d %d", RectText(r).c_str(), ovalWidth, ovalHeight);
  GrafPort* port = DrawingPort("FrameRoundRect");
  if (!port || !r || r->bottom <= r->top || r->right <= r->left) return;
  const Canvas c = CanvasOf(port);
  const int pw = std::max<int>(port->pnSize.h, 1), ph = std::max<int>(port->pnSize.v, 1);
  // The pen runs inside the rectangle: pw wide at the sides, ph high at the top and bottom.
  const double t = r->top, l = r->left, b = r->bottom, rt = r->right;
  for (int v = std::max<int>(r->top, c.clip.top); v < std::min<int>(r->bottom, c.clip.bottom); ++v)
    for (int h = std::max<int>(r->left, c.clip.left); h < std::min<int>(r->right, c.clip.right); ++h) {
      if (!InRoundRect(t, l, b, rt, ovalWidth, ovalHeight, h, v)) continue;
      if (InRoundRect(t + ph, l + pw, b - ph, rt - pw, ovalWidth - 2 * pw, ovalHeight - 2 * ph, h, v)) continue;
      if (port->pnMode == kPatXor) {
        if (PatternBit(port->pnPat, h, v)) Span(c, v, h, h + 1, Ink::Invert);
      } else {
        PaintPixel(c, h, v, PatternBit(port->pnPat, h, v) ? port->fgColor : port->bkColor);
      }
    }
}

// Pen modes: patCopy paints the pattern in the fore and back colours, patOr only its set bits,
// patXor inverts under its set bits, blend mixes the fore colour in under its set bits; any other
// mode paints as patCopy does.
void PaintRect(const Rect16* r) {
  TRACE("PaintRect", "%s", RectText(r).c_str());
  GrafPort* port = DrawingPort("PaintRect");
  if (!port || !r) return;
  const Canvas c = CanvasOf(port);
  const int top = std::max<int>(r->top, c.clip.top), bottom = std::min<int>(r->bottom, c.clip.bottom);
  const int left = std::max<int>(r->left, c.clip.left), right = std::min<int>(r->right, c.clip.right);
  const RGBColor weights = OpColorOf(port);
  if (port->pnMode != kPatXor && port->pnMode != kPatOr && port->pnMode != kBlend && c.pm->pixelSize != 1) {
    // patCopy over 32-bit pixels, the usual case: the two colours' words made once, not per pixel.
    const uint32_t fore = WordFromArgb(port->fgColor | 0xFF000000u), back = WordFromArgb(port->bkColor | 0xFF000000u);
    for (int v = top; v < bottom; ++v) {
      const uint8_t row = port->pnPat.pat[v & 7];
      uint8_t* p = c.Row(v) + 4 * c.Column(left);
      if (row == 0x00 || row == 0xFF) {
        const uint32_t word = row ? fore : back;
        for (int h = left; h < right; ++h, p += 4) StoreWord(p, word);
      } else {
        for (int h = left; h < right; ++h, p += 4) StoreWord(p, (row >> (7 - (h & 7))) & 1 ? fore : back);
      }
    }
    return;
  }
  for (int v = top; v < bottom; ++v)
    for (int h = left; h < right; ++h) {
      const bool bit = PatternBit(port->pnPat, h, v);
      switch (port->pnMode) {
        case kPatXor:
          if (bit) Span(c, v, h, h + 1, Ink::Invert);
          break;
        case kPatOr:
          if (bit) PaintPixel(c, h, v, port->fgColor);
          break;
        case kBlend:
          if (!bit) break;
          if (c.pm->pixelSize == 1) PaintPixel(c, h, v, port->fgColor);
          else BlendPixel(c, h, v, port->fgColor, weights);
          break;
        default:
          PaintPixel(c, h, v, bit ? port->fgColor : port->bkColor);
      }
    }
}

void OpColor(const RGBColor* color) {
  TRACE("OpColor", "%d %d %d", color ? color->red : 0, color ? color->green : 0, color ? color->blue : 0);
  GrafPort* port = DrawingPort("OpColor");
  if (port && color) SetOpColorOf(port, *color);
}

// 16-bit channels keep their high bytes.
void RGBForeColor(const RGBColor* color) {
  TRACE("RGBForeColor", "%d %d %d", color ? color->red : 0, color ? color->green : 0, color ? color->blue : 0);
  GrafPort* port = DrawingPort("RGBForeColor");
  if (!port || !color) return;
  port->fgColor = 0xFF000000u | uint32_t(color->red >> 8) << 16 | uint32_t(color->green >> 8) << 8 | (color->blue >> 8);
}

void GetForeColor(RGBColor* color) {
  TRACE("GetForeColor");
  GrafPort* port = DrawingPort("GetForeColor");
  if (!port || !color) return;
  const auto wide = [](uint32_t byte) { return uint16_t(byte << 8 | byte); };
  *color = RGBColor{wide(port->fgColor >> 16 & 0xFF), wide(port->fgColor >> 8 & 0xFF), wide(port->fgColor & 0xFF)};
}

// The system list (0) holds the sparse dots of index 22 and otherwise the 50% grey.
void GetIndPattern(Pattern* out, int16_t listId, int16_t index) {
  TRACE("GetIndPattern", "%d %d", listId, index);
  if (!out) return;
  static constexpr Pattern kDots{{0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}};
  static constexpr Pattern kGray{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
  *out = listId == 0 && index == 22 ? kDots : kGray;
}

void PenSize(int16_t width, int16_t height) {
  TRACE("PenSize", "%d %d", width, height);
  if (GrafPort* port = DrawingPort("PenSize")) port->pnSize = Point16{height, width};
}

void PenPat(const Pattern* pattern) {
  TRACE("PenPat");
  GrafPort* port = DrawingPort("PenPat");
  if (port && pattern) port->pnPat = *pattern;
}

void GetPenState(PenState* state) {
  TRACE("GetPenState");
  GrafPort* port = DrawingPort("GetPenState");
  if (!port || !state) return;
  *state = PenState{port->pnLoc, port->pnSize, port->pnMode, port->pnPat};
}

void SetPenState(const PenState* state) {
  TRACE("SetPenState");
  GrafPort* port = DrawingPort("SetPenState");
  if (!port || !state) return;
  port->pnLoc = state->pnLoc;
  port->pnSize = state->pnSize;
  port->pnMode = state->pnMode;
  port->pnPat = state->pnPat;
}

int32_t GetHandleSize(Handle h) {
  TRACE("GetHandleSize", "%s", HandleName(h).c_str());
  if (!h) return 0;
  auto it = S().handles.find(h);
  if (it == S().handles.end()) {
    RecordFault("GetHandleSize", "not a toolbox handle");
    return 0;
  }
  return it->second->size;
}

}  // extern "C"

namespace orv::toolbox {

int32_t HandleSize(Handle h) {
  auto it = S().handles.find(h);
  return h && it != S().handles.end() ? it->second->size : -1;
}

Handle NewHandleWithBytes(const uint8_t* bytes, int32_t size) {
  // Made as NewHandleClear makes a block, but for the host: no trace, no failure gate.
  FailureGate gate = S().gate;
  void* context = S().gateContext;
  const bool tracing = S().tracing;
  S().gate = nullptr;
  S().tracing = false;
  Handle h = NewHandleClear(size);
  S().gate = gate;
  S().gateContext = context;
  S().tracing = tracing;
  if (h && bytes && size > 0) std::memcpy(*h, bytes, size_t(size));
  return h;
}

}  // namespace orv::toolbox

// SPDX-License-Identifier: MIT
#include "view_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::latchpoint {
namespace {

// Works out zoom steps, coordinate conversions, blit rectangles, hit tests and region edits from
// the arguments alone, with no state kept between calls. A click goes through HitTestRegions,
// which yields a point and a handle; DragPoint hands such a handle to ApplyHandleDrag and then
// corrects the result. Moves are corrected by shifting whole rectangles, resizes by moving single
// edges, and the feature is settled before the search that must surround it. PtIn leaves out the
// bottom and right edges.
bool PtIn(Point16 p, int32_t top, int32_t left, int32_t bottom, int32_t right) {
  return p.v >= top && p.v < bottom && p.h >= left && p.h < right;
}

// PointToRect(point, 4, 0): a 9 x 9 square around the point.
bool NearPoint(Point16 target, Point16 click) {
  return PtIn(click, target.v - kHandleRadius, target.h - kHandleRadius, target.v + kHandleRadius + 1,
              target.h + kHandleRadius + 1);
}

void Offset(FixRect* r, Fixed dx, Fixed dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

bool operator!=(const FixRect& a, const FixRect& b) {
  return a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom;
}

// Shifts [lo, hi) back into [0, limit); a span longer than the limit ends at 0.
void KeepSpanInside(Fixed limit, Fixed* lo, Fixed* hi) {
  // The high side is corrected first, so the low side has the last word: with a limit of 100,
  // 110..130 becomes 80..100, while 0..120 goes to -20..100 and then back to 0..120.
  if (*hi > limit) {
    const Fixed d = *hi - limit;
    *lo -= d;
    *hi -= d;
  }
  if (*lo < 0) {
    const Fixed d = -*lo;
    *lo += d;
    *hi += d;
  }
}

// Shifts the search span so that it reaches the margin beyond the feature span on both sides; the
// high side is done last, so it wins when the search span is too short.
void KeepSpanAround(Fixed featureLo, Fixed featureHi, Fixed* lo, Fixed* hi) {
  // A feature at 10..20 needs 7..23. A search of 9..30 moves to 7..28 and is done; one of 10..18
  // moves to 7..15 and then to 15..23, which leaves its low side inside the feature.
  if (*lo > featureLo - kSearchMargin) {
    const Fixed d = *lo - (featureLo - kSearchMargin);
    *lo -= d;
    *hi -= d;
  }
  if (*hi < featureHi + kSearchMargin) {
    const Fixed d = featureHi + kSearchMargin - *hi;
    *lo += d;
    *hi += d;
  }
}

void KeepInside(int16_t itemWidth, int16_t itemHeight, FixRect* f) {
  KeepSpanInside(Fixed(itemWidth) << 16, &f->left, &f->right);
  KeepSpanInside(Fixed(itemHeight) << 16, &f->top, &f->bottom);
}

void KeepAround(const FixRect& f, FixRect* s) {
  KeepSpanAround(f.left, f.right, &s->left, &s->right);
  KeepSpanAround(f.top, f.bottom, &s->top, &s->bottom);
}

// Where the line from c in direction d leaves the rectangle centred on c.
void ClipToRectEdge(const FixRect& r, double cx, double cy, double dx, double dy, FixedPoint* out) {
  // tx and ty are the shares of d that use up the half width and the half height; the smaller
  // belongs to the edge met first. With half sides 50 and 20 and d = (100, 20) they are 0.5 and 1,
  // so the line leaves at c + (50, 10). Infinity takes a zero component out of the minimum, but d
  // must not be zero on both axes.
  const double inf = std::numeric_limits<double>::infinity();
  const double tx = dx != 0 ? (double(r.right) - r.left) / 2 / std::fabs(dx) : inf;
  const double ty = dy != 0 ? (double(r.bottom) - r.top) / 2 / std::fabs(dy) : inf;
  const double t = std::min(tx, ty);
  out->x = Fixed(std::round(cx + t * dx));
  out->y = Fixed(std::round(cy + t * dy));
}

}  // namespace

FixRect ToFixRect(const Fixed r[4]) { return FixRect{r[0], r[1], r[2], r[3]}; }

void FromFixRect(const FixRect& r, Fixed out[4]) {
  out[0] = r.left;
  out[1] = r.top;
  out[2] = r.right;
  out[3] = r.bottom;
}

// Doubles a magnification and halves a reduction, jumping over 0 and -1: -8 goes to -4, but -2 and
// -3 go straight to 1. The shift rounds downwards, so -5 goes to -3. Nothing is limited here; 64
// gives 128, which ZoomAllowed refuses.
int16_t ZoomInStep(int16_t z) {
  if (z > 0) return int16_t(2 * z);
  if (z < -3) return int16_t(z >> 1);
  return 1;
}

int16_t ZoomOutStep(int16_t z) {
  if (z >= 2) return int16_t(z / 2);
  if (z < -1) return int16_t(2 * z);
  return -2;
}

bool ZoomAllowed(int16_t z, int16_t itemWidth, int16_t itemHeight) {
  // The products are taken in 32 bits because 64 x 1000 would not fit int16_t. For a reduction
  // they are negative and pass, so there kMaxZoom is the limit that counts.
  return z >= -kMaxZoom && z <= kMaxZoom && int32_t(z) * itemWidth < kMaxExtent &&
         int32_t(z) * itemHeight < kMaxExtent;
}

int16_t NormalizeZoom(int16_t z, int16_t current) {
  if (z == 0 || z == -1) return current > 0 ? -2 : 1;
  return z;
}

int16_t ExtentOf(int16_t itemSize, int16_t z) { return int16_t(z >= 1 ? itemSize * z : itemSize / -z); }

int32_t ImageToView(Fixed v, int16_t z) {
  // Magnified values are multiplied before rounding, so fractions count: 1.5 at z = 2 gives 3.
  // Adding half and shifting down sends ties upwards: 3.0 at z = -2 is 1.5 and gives 2.
  const int64_t scaled = z >= 1 ? int64_t(v) * z : int64_t(v / -z);
  return int32_t((scaled + 0x8000) >> 16);
}

Fixed ViewToImage(int32_t v, int16_t z) {
  if (z == 1) return Fixed(v * 65536);
  if (z < 0) return Fixed(v * -z * 65536);
  return Fixed(double(v) / z * 65536.0);
}

// Division drops the remainder, so a short drag in a magnified view moves nothing: at z = 4, 3
// gives 0 and 7 gives 1 pixel.
Fixed ViewDeltaToImage(int32_t d, int16_t z) { return Fixed((z >= 1 ? d / z : d * -z) * 65536); }

FixedPoint ClampedImagePoint(Point16 view, int16_t z, int16_t itemWidth, int16_t itemHeight) {
  const Fixed x = ViewToImage(view.h, z), y = ViewToImage(view.v, z);
  return FixedPoint{std::clamp<Fixed>(x, 0, Fixed(itemWidth) * 65536 - 1),
                    std::clamp<Fixed>(y, 0, Fixed(itemHeight) * 65536 - 1)};
}

Rect16 ImageRectToView(const FixRect& r, int16_t z) {
  return Rect16{int16_t(ImageToView(r.top, z)), int16_t(ImageToView(r.left, z)), int16_t(ImageToView(r.bottom, z)),
                int16_t(ImageToView(r.right, z))};
}

Point16 ImagePointToView(Fixed x, Fixed y, int16_t z) {
  return Point16{int16_t(ImageToView(y, z)), int16_t(ImageToView(x, z))};
}

bool BlitRects(const BlitGeometry& g, const Rect16& update, Rect16* src, Rect16* dst) {
  const Rect16 r{std::max<int16_t>(update.top, 0), std::max<int16_t>(update.left, 0),
                 std::min(update.bottom, g.extentHeight), std::min(update.right, g.extentWidth)};
  if (r.top >= r.bottom || r.left >= r.right || g.itemWidth <= 0 || g.itemHeight <= 0) return false;
  Rect16 s{0, 0, g.itemHeight, g.itemWidth};
  // When magnified, source pixels that the update touches even partly are taken whole: at z = 4,
  // columns 5..10 need source 1..3, and dst widens to 4..12. At 1:1 and in reductions the whole
  // item is drawn.
  if (g.z > 1)
    s = Rect16{int16_t(r.top / g.z), int16_t(r.left / g.z), int16_t((r.bottom - 1) / g.z + 1),
               int16_t((r.right - 1) / g.z + 1)};
  *dst = ImageRectToView(FixRect{Fixed(s.left) << 16, Fixed(s.top) << 16, Fixed(s.right) << 16,
                                 Fixed(s.bottom) << 16},
                         g.z);
  // A reduced frame (the composition at a lower resolution) is read at its own scale.
  if (g.worldWidth != g.itemWidth || g.worldHeight != g.itemHeight) {
    // dst is already fixed, so this changes just where the pixels are read. Low edges round down
    // and high edges up, so that partly covered pixels are kept: with an item of 100 and a world
    // of 33, 10..50 becomes 3..17.
    const auto lo = [](int32_t v, int32_t world, int32_t item) { return int16_t(v * world / item); };
    const auto hi = [](int32_t v, int32_t world, int32_t item) { return int16_t((v - 1) * world / item + 1); };
    s = Rect16{lo(s.top, g.worldHeight, g.itemHeight), lo(s.left, g.worldWidth, g.itemWidth),
               hi(s.bottom, g.worldHeight, g.itemHeight), hi(s.right, g.worldWidth, g.itemWidth)};
  }
  *src = s;
  return true;
}

AxisLayout LayOutAxis(int32_t extent, int32_t pane, int32_t position) {
  if (extent < pane) {
    const int32_t start = (extent - pane) / 2;
    return AxisLayout{start, start};
  }
  return AxisLayout{0, std::clamp(position, 0, extent - pane)};
}

int32_t CentredScroll(int32_t viewPoint, int32_t pane) { return viewPoint - pane / 2; }

int16_t HitTestRect(const Rect16& r, const Handles& handles, Point16 click) {
  // Handles come before edges and are tried in index order, so on a rectangle small enough for the
  // squares to overlap the lowest index wins.
  for (int16_t i = 0; i < 9; ++i)
    if (NearPoint(handles[i], click)) return i;
  const int s = kEdgeSlop;
  const bool nearEdge = PtIn(click, r.top - s, r.left - s, r.top + s, r.right + s) ||
                        PtIn(click, r.bottom - s, r.left - s, r.bottom + s, r.right + s) ||
                        PtIn(click, r.top - s, r.left - s, r.bottom + s, r.left + s) ||
                        PtIn(click, r.top - s, r.right - s, r.bottom + s, r.right + s);
  if (nearEdge || PtIn(click, r.top, r.left, r.bottom, r.right)) return kHandleCentre;
  return kNoHandle;
}

HitRecord HitTestRegions(const ViewRegions& g, int16_t selected, Point16 click, int16_t modifiers) {
  HitRecord hit{kHitNothing, click, modifiers, kNoHandle, -1, 0};
  const auto tryRect = [&](int16_t i, bool feature) {
    const int16_t h = feature ? HitTestRect(g.feature[i], g.featureHandles[i], click)
                              : HitTestRect(g.search[i], g.searchHandles[i], click);
    if (h == kNoHandle) return false;
    hit.kind = kHitRect;
    hit.handle = h;
    hit.point = i;
    hit.isFeature = feature;
    return true;
  };
  if (g.attachHits)
    for (int16_t i = 0; i < g.count; ++i)
      if (NearPoint(g.attach[i], click)) {
        hit.kind = kHitAttach;
        hit.point = i;
        return hit;
      }
  // Lets the selected point be grabbed where another one overlaps it. The range test skips a
  // selection of -1 or one beyond the points in use.
  if (selected >= 0 && selected < g.count && (tryRect(selected, true) || tryRect(selected, false))) return hit;
  for (int16_t i = 0; i < g.count; ++i)
    if (tryRect(i, true)) return hit;
  for (int16_t i = 0; i < g.count; ++i)
    if (tryRect(i, false)) return hit;
  return hit;
}

void ApplyHandleDrag(int16_t handle, Fixed dx, Fixed dy, bool shift, FixRect* r) {
  if (handle == kHandleCentre) {
    Offset(r, dx, dy);
    return;
  }
  const bool left = handle == 0 || handle == 3 || handle == 6, right = handle == 2 || handle == 5 || handle == 8;
  const bool top = handle <= 2, bottom = handle >= 6;
  if (left) r->left = std::min(r->left + dx, r->right);
  if (right) r->right = std::max(r->right + dx, r->left);
  if (top) r->top = std::min(r->top + dy, r->bottom);
  if (bottom) r->bottom = std::max(r->bottom + dy, r->top);
  if (!shift) return;
  const Fixed w = r->right - r->left, h = r->bottom - r->top;
  const bool corner = (left || right) && (top || bottom);
  // A corner cuts the longer side down to the shorter, 40 x 30 becoming 30 x 30. A side handle
  // makes its own axis match the other one, which overrides the distance dragged. The edge
  // opposite the handle stays put.
  const bool setWidth = corner ? w > h : (left || right);
  const bool setHeight = corner ? h > w : (top || bottom);
  if (setWidth) {
    if (left) r->left = r->right - h;
    else r->right = r->left + h;
  } else if (setHeight) {
    if (top) r->top = r->bottom - w;
    else r->bottom = r->top + w;
  }
}

bool ConstrainRegions(int16_t itemWidth, int16_t itemHeight, FixRect* feature, FixRect* search) {
  const FixRect f0 = *feature, s0 = *search;
  KeepInside(itemWidth, itemHeight, feature);
  KeepAround(*feature, search);
  return *feature != f0 || *search != s0;
}

bool ConstrainResize(int16_t itemWidth, int16_t itemHeight, FixRect* f, FixRect* s) {
  const FixRect f0 = *f, s0 = *s;
  const Fixed w = Fixed(itemWidth) << 16, h = Fixed(itemHeight) << 16;
  // Edges are clamped singly instead of shifted together, so an edge already inside the item stays
  // where it was.
  f->left = std::clamp<Fixed>(f->left, 0, w);
  f->right = std::clamp<Fixed>(f->right, 0, w);
  f->top = std::clamp<Fixed>(f->top, 0, h);
  f->bottom = std::clamp<Fixed>(f->bottom, 0, h);
  // The search can grow here but not shrink, and it may reach outside the item: a feature at left
  // 1 puts the search at -2 or less.
  s->left = std::min(s->left, f->left - kSearchMargin);
  s->top = std::min(s->top, f->top - kSearchMargin);
  s->right = std::max(s->right, f->right + kSearchMargin);
  s->bottom = std::max(s->bottom, f->bottom + kSearchMargin);
  return *f != f0 || *s != s0;
}

TrackPoint DragPoint(const TrackPoint& pressed, const DragInput& in) {
  // kNoHandle has to be replaced first: as -1 it would pass the handle <= 2 test in
  // ApplyHandleDrag and drag the top edge.
  const int16_t handle = in.handle == kNoHandle ? int16_t(kHandleCentre) : in.handle;
  const FixRect f0 = ToFixRect(pressed.featureRect), s0 = ToFixRect(pressed.searchRect);
  // Starting again from the pressed rectangles means that dx and dy must be the whole distance
  // since the press, and that corrections from earlier passes do not add up.
  FixRect f = f0, s = s0;
  if (in.isFeature) {
    ApplyHandleDrag(handle, in.dx, in.dy, in.shift, &f);
    if (handle == kHandleCentre) {
      // The search follows the feature by the distance the feature really went.
      KeepInside(in.itemWidth, in.itemHeight, &f);
      Offset(&s, f.left - f0.left, f.top - f0.top);
      KeepAround(f, &s);
    } else {
      ConstrainResize(in.itemWidth, in.itemHeight, &f, &s);
    }
  } else {
    ApplyHandleDrag(handle, in.dx, in.dy, in.shift, &s);
    if (handle == kHandleCentre) ConstrainRegions(in.itemWidth, in.itemHeight, &f, &s);
    else ConstrainResize(in.itemWidth, in.itemHeight, &f, &s);
  }
  TrackPoint out = pressed;
  FromFixRect(f, out.featureRect);
  FromFixRect(s, out.searchRect);
  // Handles that move the left or top edge keep the attach point where it was in the image; so does
  // a move with option down.
  const bool movesOrigin = handle <= 3 || handle == 6;
  if (in.isFeature && (movesOrigin || in.option)) {
    // The offset gives back what the feature's corner travelled: left going from 10 to 14 turns an
    // offset of 6 into 2.
    out.attachOffset[0] += f0.left - f.left;
    out.attachOffset[1] += f0.top - f.top;
  }
  return out;
}

bool NudgePoint(TrackPoint* p, FixedPoint delta, bool option, int16_t itemWidth, int16_t itemHeight) {
  FixRect f = ToFixRect(p->featureRect), s = ToFixRect(p->searchRect);
  Offset(&f, delta.x, delta.y);
  Offset(&s, delta.x, delta.y);
  // Used as a test on copies: a correction means refusal, so a feature at left 0.5 nudged by -1
  // stays at 0.5 and is not moved to 0. Both rectangles shift alike, so a search that had its
  // margin still has it.
  if (ConstrainRegions(itemWidth, itemHeight, &f, &s)) return false;
  FromFixRect(f, p->featureRect);
  FromFixRect(s, p->searchRect);
  if (option) {
    p->attachOffset[0] -= delta.x;
    p->attachOffset[1] -= delta.y;
  }
  return true;
}

bool RotationLinkEnds(const FixRect& a, const FixRect& b, FixedPoint* from, FixedPoint* to) {
  const double ax = (double(a.left) + a.right) / 2, ay = (double(a.top) + a.bottom) / 2;
  const double bx = (double(b.left) + b.right) / 2, by = (double(b.top) + b.bottom) / 2;
  const double dx = bx - ax, dy = by - ay;
  if (dx == 0 && dy == 0) return false;
  ClipToRectEdge(a, ax, ay, dx, dy, from);
  ClipToRectEdge(b, bx, by, -dx, -dy, to);
  return true;
}

bool LinkChevron(Point16 from, Point16 to, Point16* armA, Point16* tip, Point16* armB) {
  const double dx = double(to.h) - from.h, dy = double(to.v) - from.v;
  const double len = std::hypot(dx, dy);
  if (len == 0) return false;
  // Steps 4 back along the line, then 4 across it: for a line from (0, 0) to (20, 0) in h, v the
  // tip is (10, 0) and the arms are (6, 4) and (6, -4).
  const double ux = dx / len, uy = dy / len;
  const double mx = (double(from.h) + to.h) / 2, my = (double(from.v) + to.v) / 2;
  const auto at = [](double h, double v) { return Point16{int16_t(std::lround(v)), int16_t(std::lround(h))}; };
  *tip = at(mx, my);
  *armA = at(mx - 4 * ux - 4 * uy, my - 4 * uy + 4 * ux);
  *armB = at(mx - 4 * ux + 4 * uy, my - 4 * uy - 4 * ux);
  return true;
}

// Goes to 1:1 from another zoom and back to savedZoom from 1:1. To come back, savedZoom has to
// hold the zoom the view had before; if that was 1 as well, there is nothing to do.
ActualSizeStep NextActualSize(int16_t zoom, int16_t savedZoom) {
  if (zoom == 1 && savedZoom == 1) return ActualSizeStep{false, 1, false};
  if (zoom != 1) return ActualSizeStep{true, 1, false};
  return ActualSizeStep{true, savedZoom, true};
}

}  // namespace orv::latchpoint

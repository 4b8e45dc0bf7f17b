// SPDX-License-Identifier: MIT
// Bulge's on-screen control (Bulge_control.h).
#include "Bulge_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "numeric.h"
#include "toolbox.h"
#include "utility_table.h"

namespace orv::bulge {
namespace {

// Handles the host's window events for the ellipse control. A new context fills the shared unit
// circle, a click chooses between a radius drag and a centre drag, and each drag step writes the
// parameter slots and redraws. The event's scratch bytes carry the mouse position and outline flag
// from click to drag and from one step to the next. Drawing is in XOR, so any outline that should
// vanish must be drawn a second time with exactly the same slot values.
constexpr uint32_t kNewContext = 0, kClick = 2, kDrag = 3, kDraw = 4;
constexpr int32_t kCompositionWindow = 0, kLayerWindow = 1;
constexpr int32_t kRadiusDrag = 1, kCenterDrag = 2;
constexpr int32_t kHandleReach = 16;  // Manhattan distance below which a handle is hit

// One table for all contexts. It is all zeros until the first new-context event, and the
// composition outline would collapse to a point without it.
FixedPoint g_unitCircle[64];

// Laid over the host's context memory by a cast, so the order and size of the fields must not
// change.
struct ContextRecord {
  uint32_t reserved00;
  int32_t windowKind;
  GrafPort* port;
};

// The context is reached through two pointers, and a null at either level gives nullptr, which
// callers have to test.
const ContextRecord* ContextOf(const UiEventRecord* e) {
  if (e->context == nullptr || *e->context == nullptr) return nullptr;
  return static_cast<const ContextRecord*>(*e->context);
}

// The drag scratch: the last mouse position in layer coordinates and whether the outline shows.
FixedPoint& ScratchPoint(UiEventRecord* e) { return *reinterpret_cast<FixedPoint*>(e->scratch); }
// The flag sits right after the point, whose two 32-bit coordinates fill bytes 0 to 7.
int32_t& OutlineFlag(UiEventRecord* e) { return *reinterpret_cast<int32_t*>(e->scratch + 8); }

// Clamps where a plain cast would wrap: 40000 becomes 32767, not -25536.
int16_t SaturateInt16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
Fixed SaturateFixed(int64_t v) { return Fixed(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Whole pixels of a 16.16 value, rounded.
int16_t RoundPixel(Fixed v) { return SaturateInt16((int64_t(v) + 0x8000) >> 16); }

struct Converted {
  Point16 point;
  FixedPoint fixed;  // what the point passed through
};

// Only a composition window needs the extra step from layer to composition, and it must come
// before the step to the window. The whole-pixel point is rounded down, while the 16.16 value
// keeps the fraction. Note the order: Point16 is vertical first, FixedPoint is x first.
Converted LayerToWindow(const EffectInput* input, UiEventRecord* e, Point16 p, bool composition) {
  FixedPoint f{Fixed(uint32_t(p.h) << 16), Fixed(uint32_t(p.v) << 16)};
  if (composition) e->layerToComp(e->convertRefcon, e->context, input->currentTime, input->timeScale, &f);
  e->sourceToWindow(e->convertRefcon, e->context, &f);
  return {Point16{int16_t(f.y >> 16), int16_t(f.x >> 16)}, f};
}

// Undoes LayerToWindow, so the steps run in reverse order: window to source, then composition to
// layer.
Converted WindowToLayer(const EffectInput* input, UiEventRecord* e, Point16 p, bool composition) {
  FixedPoint f{Fixed(uint32_t(p.h) << 16), Fixed(uint32_t(p.v) << 16)};
  e->windowToSource(e->convertRefcon, e->context, &f);
  if (composition) e->compToLayer(e->convertRefcon, e->context, input->currentTime, input->timeScale, &f);
  return {Point16{int16_t(f.y >> 16), int16_t(f.x >> 16)}, f};
}

struct Ellipse {
  Fixed rx, ry, cx, cy;
};

// Reads the slots afresh on each call, which lets Drag draw an old or a new shape just by swapping
// the slot values.
Ellipse EllipseOf(ParamSlot** params) {
  return {params[CtlHRadius]->u.fixedSlider.value, params[CtlVRadius]->u.fixedSlider.value,
          params[CtlCenter]->u.point.x, params[CtlCenter]->u.point.y};
}

void InvertHandle(Point16 corner) {
  const Rect16 r{int16_t(corner.v - 3), int16_t(corner.h - 3), int16_t(corner.v + 3), int16_t(corner.h + 3)};
  _InvertRect(&r);
}

// The ellipse and its handles, in XOR: drawing twice takes them off again.
void DrawBulgeControls(const EffectInput* input, ParamSlot** params, UiEventRecord* e, bool composition) {
  const Ellipse el = EllipseOf(params);
  // Summed in 64 bits and clamped, since a centre near 32767 plus a radius of up to 8000 does not
  // fit in 16.16.
  const Fixed left = SaturateFixed(int64_t(el.cx) - el.rx), right = SaturateFixed(int64_t(el.cx) + el.rx);
  const Fixed top = SaturateFixed(int64_t(el.cy) - el.ry), bottom = SaturateFixed(int64_t(el.cy) + el.ry);
  // Clockwise from the top left; the edge lengths and the rectangle below depend on this order.
  FixedPoint corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  Point16 w[4];
  for (int i = 0; i < 4; ++i) {
    if (composition) e->layerToComp(e->convertRefcon, e->context, input->currentTime, input->timeScale, &corners[i]);
    e->sourceToWindow(e->convertRefcon, e->context, &corners[i]);
    w[i] = Point16{RoundPixel(corners[i].y), RoundPixel(corners[i].x)};
  }
  // A layer window applies no layer-to-composition transform, so an upright oval between opposite
  // corners is enough.
  if (!composition) {
    const Rect16 r{w[0].v, w[0].h, w[2].v, w[1].h};
    FrameOval(&r);
    InvertHandle(w[0]);
    InvertHandle(w[1]);
    InvertHandle(w[3]);
    InvertHandle(w[2]);
    return;
  }
  const UtilityTable& u = *input->utils;
  // The layer may be turned in the composition, so the tilt is taken from the top edge, in degrees
  // as MatrixRotateAbout expects. Half the top and right edges give the radii: a top edge from
  // (10, 10) to (40, 50) is 50 long, so sx is 25.
  const double angle = u.atan2(w[1].v - w[0].v, w[1].h - w[0].h) * 57.29577951308232;
  const double sx = u.sqrt(double(w[1].h - w[0].h) * (w[1].h - w[0].h) + double(w[1].v - w[0].v) * (w[1].v - w[0].v)) / 2;
  const double sy = u.sqrt(double(w[2].h - w[1].h) * (w[2].h - w[1].h) + double(w[2].v - w[1].v) * (w[2].v - w[1].v)) / 2;
  Matrix3 m;
  MatrixIdentity(m);
  // Scaling must come before turning; the other way round would stretch the circle along the
  // window's axes instead of the ellipse's own.
  MatrixScaleAbout(m, sx, sy, 0, 0, input);
  MatrixRotateAbout(m, angle, 0, 0, input);
  FixedPoint points[64];
  // Works on a copy, because the transform overwrites its points and the circle is shared.
  std::memcpy(points, UnitCircle(), sizeof points);
  TransformFixedPoints(m, 64, points);
  // The transformed points lie round the origin, so the midpoint of two opposite corners is added.
  // It is kept in 16.16 so that a half pixel survives: corners at 10 and 41 give 25.5.
  const int64_t centreX = (int64_t(w[0].h + w[2].h) << 16) / 2, centreY = (int64_t(w[0].v + w[2].v) << 16) / 2;
  Point16 line[64];
  for (int i = 0; i < 64; ++i)
    line[i] = Point16{SaturateInt16((centreY + points[i].y + 0x8000) >> 16),
                      SaturateInt16((centreX + points[i].x + 0x8000) >> 16)};
  _MoveTo(line[0].h, line[0].v);
  for (const Point16& p : line) _LineTo(p.h, p.v);
  // The 64 points do not repeat the first one, so this line closes the outline.
  _LineTo(line[0].h, line[0].v);
  for (const Point16& c : w) InvertHandle(c);
}

// Callers read this before switching to XOR and set it again when done. Without a port it falls
// back to kPatCopy.
int16_t PenModeOf(const UiEventRecord* e) {
  const ContextRecord* c = ContextOf(e);
  return c != nullptr && c->port != nullptr ? c->port->pnMode : kPatCopy;
}

// Handles are tested before the interior, so a handle wins where both match. A miss leaves the
// event's drag fields and result as they were.
void Click(const EffectInput* input, ParamSlot** params, UiEventRecord* e, bool composition) {
  const int16_t saved = PenModeOf(e);
  PenMode(kPatXor);
  const Ellipse el = EllipseOf(params);
  const int64_t cx = el.cx >> 16, cy = el.cy >> 16, rx = el.rx >> 16, ry = el.ry >> 16;
  const Rect16 rect{SaturateInt16(cy - ry), SaturateInt16(cx - rx), SaturateInt16(cy + ry), SaturateInt16(cx + rx)};
  const Point16 corners[4] = {{rect.top, rect.left}, {rect.top, rect.right}, {rect.bottom, rect.right},
                              {rect.bottom, rect.left}};
  bool hit = false;
  for (const Point16& corner : corners) {
    const Converted c = LayerToWindow(input, e, corner, composition);
    // Measured in window pixels, so the reach stays the same at any zoom: offsets of 9 and 6 (15)
    // hit, 8 and 8 (16) do not.
    if (std::abs(c.point.h - e->where.h) + std::abs(c.point.v - e->where.v) < kHandleReach) {
      e->wantDrag = 1;
      e->dragPart = kRadiusDrag;
      OutlineFlag(e) = 0;
      ScratchPoint(e) = c.fixed;
      hit = true;
      break;
    }
  }
  if (!hit) {
    const Converted p = WindowToLayer(input, e, e->where, composition);
    // The test uses the bounding rectangle, so a click outside the ellipse but within its box also
    // moves the centre.
    if (_PtInRect(p.point, &rect)) {
      e->wantDrag = 1;
      e->dragPart = kCenterDrag;
      OutlineFlag(e) = 0;
      ScratchPoint(e) = p.fixed;
      hit = true;
    }
  }
  if (hit) e->eventResult = 1;
  PenMode(saved);
}

// The distance on one axis, the same on either side of the centre: a mouse at 120 or at 40 with
// the centre at 80 gives 40. The subtraction is done in 64 bits because two 16.16 values can lie
// further apart than one can hold.
Fixed RadiusTo(Fixed p, Fixed c) { return Fixed(std::min<int64_t>(std::llabs(int64_t(p) - c), kRadiusMax)); }
// A centre stays where whole-pixel window coordinates can reach it.
Fixed MoveCentre(Fixed c, int64_t d) { return Fixed(std::clamp<int64_t>(c + d, -(32767LL << 16), 32767LL << 16)); }

void Drag(const EffectInput* input, ParamSlot** params, UiEventRecord* e, bool composition) {
  const int16_t saved = PenModeOf(e);
  PenMode(kPatXor);
  const bool feedback = (e->eventFlags & 1) == 0;
  const int32_t part = e->dragPart;
  if (part == kRadiusDrag || part == kCenterDrag) {
    const FixedPoint p = WindowToLayer(input, e, e->where, composition).fixed;
    // Only the first step has the flag at 0. This drawing and the one of the old shape below then
    // cancel out, leaving what was on screen before the drag. Later steps skip it, so the old
    // shape is drawn once and the previous outline disappears.
    if (OutlineFlag(e) == 0 && feedback) DrawBulgeControls(input, params, e, composition);
    ParamSlot& h = *params[CtlHRadius];
    ParamSlot& v = *params[CtlVRadius];
    ParamSlot& centre = *params[CtlCenter];
    if (part == kRadiusDrag) {
      const Fixed oldH = h.u.fixedSlider.value, oldV = v.u.fixedSlider.value;
      const Fixed newH = RadiusTo(p.x, centre.u.point.x), newV = RadiusTo(p.y, centre.u.point.y);
      h.u.fixedSlider.value = newH, v.u.fixedSlider.value = newV;
      h.changeFlags = v.changeFlags = 1;
      if (feedback) {
        DrawBulgeControls(input, params, e, composition);
        // The old values go back in only for the drawing that erases them; the slots must end up
        // holding the new ones.
        h.u.fixedSlider.value = oldH, v.u.fixedSlider.value = oldV;
        DrawBulgeControls(input, params, e, composition);
        h.u.fixedSlider.value = newH, v.u.fixedSlider.value = newV;
      }
    } else {
      const FixedPoint old{centre.u.point.x, centre.u.point.y};
      // The centre moves by the mouse's travel since the last step, not to the mouse itself: from
      // 100 to 103.5 takes a centre at 50 to 53.5, so it does not jump on the first step.
      const FixedPoint moved{MoveCentre(old.x, int64_t(p.x) - ScratchPoint(e).x),
                             MoveCentre(old.y, int64_t(p.y) - ScratchPoint(e).y)};
      centre.u.point.x = moved.x, centre.u.point.y = moved.y;
      centre.changeFlags = 1;
      if (feedback) {
        DrawBulgeControls(input, params, e, composition);
        centre.u.point.x = old.x, centre.u.point.y = old.y;
        DrawBulgeControls(input, params, e, composition);
        centre.u.point.x = moved.x, centre.u.point.y = moved.y;
      }
    }
    // Stored only after the move has used the previous position; any earlier and the travel would
    // be zero.
    ScratchPoint(e) = p;
    e->wantDrag = 1;
    e->dragPart = part;
    OutlineFlag(e) = 1;
    // Drawing the new shape once more takes off the outline this step put up, and clearing both
    // fields undoes the request for another step made just above.
    if (e->dragEnded != 0) {
      e->dragPart = 0;
      e->wantDrag = 0;
      if (feedback) DrawBulgeControls(input, params, e, composition);
    }
    e->eventResult = 1;
  }
  PenMode(saved);
}

void Draw(const EffectInput* input, ParamSlot** params, UiEventRecord* e, bool composition) {
  const int16_t saved = PenModeOf(e);
  PenMode(kPatXor);
  DrawBulgeControls(input, params, e, composition);
  PenMode(saved);
  e->eventResult = 1;
}

}  // namespace

void MatrixIdentity(Matrix3& m) { m = Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

namespace {
// a := a x b
void Multiply(Matrix3& a, const Matrix3& b) {
  // Built in a separate matrix because every row of a is still being read. With row vectors, b
  // takes effect after what a already does.
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  a = r;
}
}  // namespace

void MatrixScaleAbout(Matrix3& m, double sx, double sy, double cx, double cy, const EffectInput*) {
  if (sx == 1 && sy == 1) return;
  // The last row keeps (cx, cy) in place: with sx = 2 and cx = 10, x = 10 maps to 20 - 10 = 10.
  Multiply(m, Matrix3{{sx, 0, 0, 0, sy, 0, (1 - sx) * cx, (1 - sy) * cy, 1}});
}

void MatrixRotateAbout(Matrix3& m, double degrees, double cx, double cy, const EffectInput* input) {
  if (degrees == 0) return;
  const double a = degrees * std::numbers::pi / 180, c = input->utils->cos(a), s = input->utils->sin(a);
  // Turns x towards y: at 90 degrees (1, 0) goes to (0, 1), which is clockwise on a screen whose y
  // grows downwards. The last row holds (cx, cy) still.
  Multiply(m, Matrix3{{c, s, 0, -s, c, 0, s * cy + (1 - c) * cx, cy * (1 - c) - s * cx, 1}});
}

void TransformFixedPoints(const Matrix3& m, int32_t n, FixedPoint* points) {
  for (int32_t i = 0; i < n; ++i) {
    const double x = points[i].x, y = points[i].y;
    // The matrix's offsets are in whole units, hence the factor 65536 to match 16.16 points.
    // Adding 0.5 before floor rounds to nearest for negative values too.
    points[i] = FixedPoint{TruncToInt32(std::floor(x * m.m[0] + y * m.m[3] + 65536 * m.m[6] + 0.5)),
                           TruncToInt32(std::floor(x * m.m[1] + y * m.m[4] + 65536 * m.m[7] + 0.5))};
  }
}

const FixedPoint* UnitCircle() { return g_unitCircle; }

int32_t HandleBulgeEvent(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld*, UiEventRecord* event) {
  if (event == nullptr) return ErrNone;
  // Handled before the context is examined, so the circle is built whatever the window's kind.
  if (event->eventKind == kNewContext) {
    for (int i = 0; i < 64; ++i) {
      const double a = 2 * std::numbers::pi * i / 64;
      // Starts at (0, 1) and runs through sine for x and cosine for y; entry 16 is (65536, 0).
      g_unitCircle[i] = FixedPoint{RoundToInt32(std::sin(a) * 65536), RoundToInt32(std::cos(a) * 65536)};
    }
    return ErrNone;
  }
  const ContextRecord* context = ContextOf(event);
  // Events from other kinds of window are ignored without an error.
  if (context == nullptr || (context->windowKind != kCompositionWindow && context->windowKind != kLayerWindow))
    return ErrNone;
  const bool composition = context->windowKind == kCompositionWindow;
  switch (event->eventKind) {
    case kClick: Click(input, params, event, composition); break;
    case kDrag: Drag(input, params, event, composition); break;
    case kDraw: Draw(input, params, event, composition); break;
    default: break;
  }
  return ErrNone;
}

}  // namespace orv::bulge

// SPDX-License-Identifier: MIT
// Quadfit: the whole layer mapped onto the quadrilateral of four corner points; a strictly convex
// one goes through the projective renderer, any other through the scanline mapper.
#include <cmath>

#include "Quadfit_projective.h"
#include "Quadfit_scanline.h"
#include "effect_frame.h"

namespace orv::quadfit {
namespace {

constexpr EffectInfo kInfo{
    .name = "Quadfit",
    .category = "Distort",
    .ballName = "Quadfit",
    .matchName = "VORN Quadfit",
    .ballId = 4065,
    .major = 1,
    .minor = 6,
    .globalFlags = OutExpandsOutput,
};

enum Str { StrAbout, StrUpperLeft, StrUpperRight, StrLowerLeft, StrLowerRight };
const char* const kStrings[] = {
    "Quadfit, v%ld.%ld\r\rDistort an image to a convex quadrilateral." ORVANE_ABOUT_BLANKS,
    "Upper Left",
    "Upper Right",
    "Lower Left",
    "Lower Right",
    ORVANE_STRINGS_END,
};
constexpr char kTooLarge[] = "Quadfit cannot allocate a buffer larger than 4000 pixels in either dimension.";
constexpr int32_t kLimit = 4000;

// Parameters 1 to 4; another module keys them in this order.
enum Param { ParamInput, ParamUpperLeft, ParamUpperRight, ParamLowerLeft, ParamLowerRight };
constexpr ParamDef Corner(int32_t name, Fixed x, Fixed y) { return distort::WithParamFlags(PointParam(name, x, y), 0); }
constexpr ParamDef kParams[] = {
    Corner(StrUpperLeft, 0, 0),
    Corner(StrUpperRight, 100 << 16, 0),
    Corner(StrLowerLeft, 0, 100 << 16),
    Corner(StrLowerRight, 100 << 16, 100 << 16),
};
// The order in which the corners run round the quadrilateral.
constexpr Param kCyclic[4] = {ParamUpperLeft, ParamUpperRight, ParamLowerRight, ParamLowerLeft};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  const int32_t err = DefineParams(input, reply, kParams);
  reply->paramCount = 5;  // whatever the result
  return err;
}

// The corners' box in whole pixels, widened by 5 columns and 1 row, at most 4000 pixels at full
// resolution. A spread of 32768 pixels or more stays positive (and too large).
int32_t SetupQuadOutput(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld*) {
  int64_t minX = params[1]->u.point.x, maxX = minX, minY = params[1]->u.point.y, maxY = minY;
  for (int32_t i = 2; i <= 4; ++i) {
    minX = std::min<int64_t>(minX, params[i]->u.point.x), maxX = std::max<int64_t>(maxX, params[i]->u.point.x);
    minY = std::min<int64_t>(minY, params[i]->u.point.y), maxY = std::max<int64_t>(maxY, params[i]->u.point.y);
  }
  if (maxX == minX || maxY == minY) {
    reply->outWidth = int32_t((maxX - minX) >> 16);
    reply->outHeight = int32_t((maxY - minY) >> 16);
    return ErrNone;
  }
  reply->outOriginX = int16_t(-(minX >> 16) + (minX < 0 ? 1 : 0));
  reply->outOriginY = int16_t(-(minY >> 16) + (minY < 0 ? 1 : 0));
  reply->outWidth = int32_t(((maxX - minX) >> 16) + 5);
  reply->outHeight = int32_t(((maxY - minY) >> 16) + 1);
  // Wide enough that a saturated size (a numerator of 0) stays too large instead of wrapping.
  const int64_t fullWidth =
      int64_t(TruncToInt32(reply->outWidth * double(input->downsampleXDen) / input->downsampleXNum)) + 5;
  const int64_t fullHeight =
      int64_t(TruncToInt32(reply->outHeight * double(input->downsampleYDen) / input->downsampleYNum)) + 1;
  if (fullWidth > kLimit || fullHeight > kLimit) {
    reply->outFlags |= OutShowMessage;
    input->utils->sprintf(reply->message, kTooLarge);
    return ErrBeyondLimits;
  }
  return ErrNone;
}

struct Point2 {
  double x, y;
};

/// 1 or -1 for the two windings of a, b, c; for three points on a line, -1 when c lies on the far
/// side of a from b, 1 when beyond b, 0 between.
int32_t Orientation3(Point2 a, Point2 b, Point2 c) {
  const double dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - a.x, dy2 = c.y - a.y;
  if (dx1 * dy2 > dy1 * dx2) return 1;
  if (dy1 * dx2 > dx1 * dy2) return -1;
  if (dx1 * dx2 < 0 || dy1 * dy2 < 0) return -1;
  if (dx2 * dx2 + dy2 * dy2 > dx1 * dx1 + dy1 * dy1) return 1;
  return 0;
}

// Strictly convex, either winding, with no corner nearly straight.
bool IsConvexQuad(EffectInput* input, ParamSlot** params) {
  Point2 c[4];
  for (int i = 0; i < 4; ++i) c[i] = {FixedToDouble(params[kCyclic[i]]->u.point.x), FixedToDouble(params[kCyclic[i]]->u.point.y)};
  const int32_t s = Orientation3(c[0], c[1], c[2]);
  if (s == 0) return false;
  if (Orientation3(c[1], c[2], c[3]) != s || Orientation3(c[2], c[3], c[0]) != s || Orientation3(c[3], c[0], c[1]) != s)
    return false;
  Point2 e[4];
  for (int i = 0; i < 4; ++i) {
    e[i] = {c[(i + 1) % 4].x - c[i].x, c[(i + 1) % 4].y - c[i].y};
    const double len = input->utils->sqrt(e[i].x * e[i].x + e[i].y * e[i].y);
    if (len > 1e-12) e[i].x /= len, e[i].y /= len;
  }
  for (int i = 0; i < 4; ++i)
    if (std::fabs(e[i].x * e[(i + 1) % 4].x + e[i].y * e[(i + 1) % 4].y - 1) < 0.01) return false;
  return true;
}

int32_t RenderQuadProjective(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  QuadMapRecord rec{};
  PixelWorld* layer = &params[ParamInput]->u.world;
  rec.width = output->width;
  rec.height = output->height;
  rec.scaleX = double(layer->width) / rec.width;
  rec.scaleY = double(layer->height) / rec.height;
  rec.scaleXFixed = DoubleToFixed(rec.scaleX);
  rec.scaleYFixed = DoubleToFixed(rec.scaleY);
  rec.spec.world = layer;
  rec.effectRef = input->effectRef;
  rec.sampler = input->quality == 1 ? input->utils->sampleArea : input->utils->sample;
  Corners q;
  for (int i = 0; i < 4; ++i) {
    q.x[i] = FixedToDouble(params[kCyclic[i]]->u.point.x) + input->originX + 1.0;
    q.y[i] = FixedToDouble(params[kCyclic[i]]->u.point.y) + input->originY;
  }
  ComputeQuadHomography(q, rec);
  return ScanQuad(rec, input, *output);
}

int32_t RenderQuadScanline(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  input->utils->fillWorld(input->effectRef, nullptr, nullptr, output);  // its result is not examined
  const PixelWorld& layer = params[ParamInput]->u.world;
  const Fixed w = Fixed(int64_t(layer.width) << 16), h = Fixed(int64_t(layer.height) << 16);
  const FixedPoint src[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  FixedPoint dst[4];
  for (int i = 0; i < 4; ++i)
    dst[i] = {Fixed(params[kCyclic[i]]->u.point.x + (int64_t(input->originX) << 16)),
              Fixed(params[kCyclic[i]]->u.point.y + (int64_t(input->originY) << 16))};
  MapRectToQuad(layer, *output, src, dst);
  return ErrNone;
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  if (IsConvexQuad(input, params)) return RenderQuadProjective(input, reply, params, output);
  return RenderQuadScanline(input, reply, params, output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .prepareFrame = SetupQuadOutput, .render = Render},
};

}  // namespace
}  // namespace orv::quadfit

ORVANE_EFFECT(orv::quadfit::kModule)

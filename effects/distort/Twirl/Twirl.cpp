// SPDX-License-Identifier: MIT
// Twirl: the layer rotated round a centre by an angle that fades with the distance, smearing it
// into a whirl inside a circle.
#include <cmath>

#include "Twirl_kernel.h"
#include "effect_frame.h"

namespace orv::twirl {
namespace {

// Turns the angle, radius and centre parameters into one TwirlRecord, and iterate then hands that
// record to TwirlKernel for each pixel. Falloff values are worked out beforehand into two tables
// indexed by distance in half pixels, so the kernel only looks them up and interpolates. The
// tables live in host handles that must be locked and filled before iterate runs and released
// after it, whether or not it succeeded. The memo of rotations sits on Render's stack and is
// likewise used only while iterate runs.
constexpr EffectInfo kInfo{
    .name = "Twirl",
    .category = "Distort",
    .ballName = "Twirl",
    .matchName = "VORN Twirl",
    .ballId = 4031,
    .major = 2,
    .minor = 4,
    .globalFlags = OutFlagBit6,
};

enum Str { StrAbout, StrAngle, StrRadius, StrCenter, StrNoWeights, StrNoSpread };
const char* const kStrings[] = {
    "Twirl, v%ld.%ld\r\rSmear the image by rotating around a given point." ORVANE_ABOUT_BLANKS,
    "Angle",
    "Twirl Radius",
    "Twirl Center",
    "Couldn't allocate buffer for gaussian twirl weights.",
    "Couldn't allocate buffer for twirl anti-aliasing factors.",
    ORVANE_STRINGS_END,
};

// ParamInput is the layer, which has no row in kParams, so that array's first row is ParamAngle.
enum Param { ParamInput, ParamAngle, ParamRadius, ParamCenter };
constexpr ParamDef kParams[] = {
    AngleParam(StrAngle, 0),
    FixedSliderParam(StrRadius, 0, 100 << 16, 0, 100 << 16, 30 << 16, 1, 0),
    PointParam(StrCenter, 50 << 16, 50 << 16),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

int32_t Fail(EffectInput* input, EffectReply* reply, int32_t text) {
  input->utils->strcpy(reply->message, input->ballString(GlobalBall(input), text));
  reply->outFlags |= OutShowMessage;
  return ErrOutOfMemory;
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  PixelWorld* layer = &params[ParamInput]->u.world;
  const Fixed angle = params[ParamAngle]->u.angle.value, radius = params[ParamRadius]->u.fixedSlider.value;
  if (angle == 0 || radius == 0) return u.copyWorld(input->effectRef, layer, output, nullptr, nullptr);

  TwirlRecord rec{};
  InitHypotTable(rec.hypotTable);
  // How many rows' worth of distance one column covers: at half horizontal and full vertical
  // resolution with square pixels it is 1 / 0.5 = 2. The kernel scales dx by it, so the twirl
  // stays round on screen.
  const double a = double(input->downsampleYNum) / double(input->downsampleYDen) /
                   (double(input->downsampleXNum) / double(input->downsampleXDen)) * double(input->aspectNum) /
                   double(input->aspectDen);
  rec.aspect = DoubleToFixed(a);
  rec.inverseAspect = DoubleToFixed(1.0 / a);
  rec.angle = DoubleToFixed(-FixedToDouble(angle) * M_PI / 180.0);
  // The radius is a percentage of the output's diagonal: 30 on a 640 x 480 frame (diagonal 800)
  // gives 240 pixels.
  rec.radius = DoubleToFixed(u.sqrt(double(output->width) * output->width + double(output->height) * output->height) *
                             FixedToDouble(radius) * 0.01);
  // A radius that rounds to nothing twirls nothing (and its tables would divide by zero).
  if (rec.radius <= 0) return u.copyWorld(input->effectRef, layer, output, nullptr, nullptr);
  rec.centreX = params[ParamCenter]->u.point.x;
  rec.centreY = params[ParamCenter]->u.point.y;
  // Rounded up to whole pixels, so 240.25 becomes 241. As the radius is above zero here, r is at
  // least 1 and the divisions by r below are defined.
  const int32_t r = int32_t((int64_t(rec.radius) + 0xFFFF) >> 16);
  const int32_t cx = rec.centreX / 65536, cy = rec.centreY / 65536;
  rec.box = {int16_t(cy - r), int16_t(cx - r), int16_t(cy + r + 1), int16_t(cx + r + 1)};
  rec.effectRef = input->effectRef;
  rec.spec.world = layer;
  rec.request = rec.spec;
  // No row has this number, so the first pixel inside the box makes the kernel work out its row
  // values.
  rec.row.y = INT32_MIN;
  rec.sampleArea = u.sampleArea;
  rec.cos = u.cos;
  rec.sin = u.sin;
  Rotation rotations[kRotationMemo];
  // Empty slots hold -1 because 0 is a real distance, that of the centre. The entries depend on
  // this frame's angle and tables, so they cannot be carried over to another render.
  ClearRotations(rotations);
  rec.rotations = rotations;

  HostRoutine routine = nullptr;
  // Fetched before anything is allocated, so this return has nothing to release.
  if (int32_t err = u.getRoutine(input->effectRef, 1, 0, SelectFalloff, &routine)) return err;
  const auto falloff = reinterpret_cast<FalloffFn>(routine);

  // One entry more than the spread table: the kernel interpolates between weights[i] and weights[i
  // + 1], and i can reach 2r.
  Handle weights = u.newHandle(uint32_t(2 * r + 2) * sizeof(Fixed));
  if (weights == nullptr) return Fail(input, reply, StrNoWeights);
  Handle spread = u.newHandle(uint32_t(2 * r + 1) * sizeof(Fixed));
  if (spread == nullptr) {
    u.disposeHandle(weights);
    return Fail(input, reply, StrNoSpread);
  }
  int32_t err = u.lockHandle(weights);
  // If the second lock fails, the first is undone here, so the block below only has to dispose of
  // both handles.
  if (err == ErrNone && (err = u.lockHandle(spread)) != ErrNone) u.unlockHandle(weights);
  if (err != ErrNone) {
    u.disposeHandle(weights);
    u.disposeHandle(spread);
    return err;
  }
  rec.weights = static_cast<Fixed*>(*weights);
  rec.spread = static_cast<Fixed*>(*spread);
  // The falloff's argument is 0 halfway out and 1 at both centre and rim: with r = 240, entry 240
  // (120 pixels) gives 0, entries 0 and 480 give 1.
  for (int32_t k = 0; k <= 2 * r; ++k) rec.spread[k] = DoubleToFixedTrunc(falloff(std::abs(k - r) / double(r)) * 0.5);
  // The argument reaches 1 at seven eighths of the radius: with r = 240, at j = 420, which is 210
  // pixels.
  for (int32_t j = 0; j <= 2 * r + 1; ++j) rec.weights[j] = DoubleToFixedTrunc(falloff(j / (1.75 * r)));

  err = u.iterate(input, 0, output->extent.bottom - output->extent.top, layer, &output->extent,
                                &rec, TwirlKernel, output);
  u.unlockHandle(weights);
  u.disposeHandle(weights);
  u.unlockHandle(spread);
  u.disposeHandle(spread);
  return err;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::twirl

ORVANE_EFFECT(orv::twirl::kModule)

// SPDX-License-Identifier: MIT
// Ripple: pixels inside a circle displaced by a sine wave of their distance from a centre,
// travelling outward with time and fading toward the rim.
#include <cmath>

#include "Ripple_kernel.h"
#include "effect_frame.h"
#include "numeric.h"

namespace orv::ripple {
namespace {

constexpr EffectInfo kInfo{
    .name = "Ripple",
    .category = "Distort",
    .ballName = "Ripple",
    .matchName = "VORN Ripple",
    .ballId = 4030,
    .major = 2,
    .minor = 3,
    .globalFlags = OutTimeVarying | OutFlagBit6,
};

enum Str { StrAbout, StrRadius, StrCenter, StrConversion, StrConversions, StrSpeed, StrWidth, StrHeight, StrPhase };
const char* const kStrings[] = {
    "Ripple, v%ld.%ld\r\rDistort the image in a wave-like radial manner." ORVANE_ABOUT_BLANKS,
    "Radius",
    "Center of Ripple",
    "Type of Conversion",
    "Asymmetric|Symmetric",
    "Wave Speed",
    "Wave Width",
    "Wave Height",
    "Ripple Phase",
    ORVANE_STRINGS_END,
};
constexpr char kNoBuffer[] = "Couldn't allocate buffer for ripple.";

enum Param { ParamInput, ParamRadius, ParamCenter, ParamConversion, ParamSpeed, ParamWidth, ParamHeight, ParamPhase };

// The table starts at ParamRadius, because index 0 of the parameter slots is the input layer. Its
// order must follow Param from there on, since Render finds each slot by that number.
constexpr ParamDef kParams[] = {
    FixedSliderParam(StrRadius, 0, 100 << 16, 0, 100 << 16, 0, 1, 0),
    PointParam(StrCenter, 50 << 16, 50 << 16),
    PopupParam(StrConversion, StrConversions, 2, 1),
    distort::WithParamFlags(FixedSliderParam(StrSpeed, -15 << 16, 15 << 16, -6 << 16, 6 << 16, 1 << 16, 1, 0), 4),
    distort::WithParamFlags(FixedSliderParam(StrWidth, 2 << 16, 100 << 16, 2 << 16, 100 << 16, 20 << 16, 1, 0), 0),
    FixedSliderParam(StrHeight, 0, 400 << 16, 0, 100 << 16, 20 << 16, 1, 0),
    AngleParam(StrPhase, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// "Ripple Phase" + 90 degrees brought into (-180, 180], as Fixed degrees.
int64_t NormalisedPhase(Fixed phase) {
  constexpr int64_t k180 = int64_t(180) << 16, k360 = int64_t(360) << 16;
  int64_t p = int64_t(phase) + (int64_t(90) << 16);
  // The distance past the half turn gives the number of whole turns to remove. At 190 degrees one
  // turn comes off and leaves -170; at exactly 540 the subtracted 1 keeps the count at one, so the
  // result is 180, the end that belongs to the range.
  if (p > k180) p -= k360 * ((p + k180 - 1) / k360);
  else if (p <= -k180) p += k360 * ((k180 - p) / k360);
  return p;
}

// Pixels of distance covered by a Fixed length, rounded up.
int32_t CeilPixels(int64_t f) { return int32_t((f + 0xFFFF) >> 16); }

// Locks a table's handle; on failure the handle is disposed and the error returned.
int32_t LockTable(EffectInput* input, Handle h, Fixed*& table) {
  if (int32_t err = input->utils->lockHandle(h)) {
    input->utils->disposeHandle(h);
    return err;
  }
  // The pointer is read only once the handle is locked, and it is used until DisposeTable unlocks
  // it.
  table = static_cast<Fixed*>(*h);
  return ErrNone;
}

void DisposeTable(EffectInput* input, Handle h) {
  input->utils->unlockHandle(h);
  input->utils->disposeHandle(h);
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  // Zeroing the record leaves the wave pointer null until a table has been locked.
  RippleRecord rec{};
  InitHypotTable(rec.hypotTable);
  const double dsX = double(input->downsampleXNum) / double(input->downsampleXDen);
  const double dsY = double(input->downsampleYNum) / double(input->downsampleYDen);
  // RippleOffset multiplies horizontal offsets by this factor to keep the ripple round. With
  // square pixels, half horizontal and full vertical resolution, it is 1 / 0.5 = 2, so 10 columns
  // count as much as 20 rows.
  rec.aspect = DoubleToFixed(dsY / dsX * double(input->aspectNum) / double(input->aspectDen));
  PixelWorld* layer = &params[ParamInput]->u.world;
  const Fixed height = params[ParamHeight]->u.fixedSlider.value, radius = params[ParamRadius]->u.fixedSlider.value;
  if (height == 0 || radius == 0) return u.copyWorld(input->effectRef, layer, output, nullptr, nullptr);

  HostRoutine routine = nullptr;
  // The routine is fetched before any handle exists, so this return has nothing to release.
  if (int32_t err = u.getRoutine(input->effectRef, 1, 0, SelectFalloff, &routine)) return err;
  const auto falloff = reinterpret_cast<FalloffFn>(routine);

  const double ds = (dsX + dsY) / 2;
  rec.centreX = params[ParamCenter]->u.point.x;
  rec.centreY = params[ParamCenter]->u.point.y;
  // The slider is a percentage of the output's diagonal: 50 on a 640 by 480 output gives 800 * 0.5
  // = 400 pixels.
  rec.radius = DoubleToFixed(u.hypot(output->width, output->height) * FixedToDouble(radius) * 0.01);
  rec.amplitude = DoubleToFixed(FixedToDouble(height) * 0.25 * ds);
  // The sine's argument grows by pi over this length, so a full wave is twice the slider: a width
  // of 20 at full resolution repeats every 40 pixels.
  rec.halfWave = FixedToDouble(params[ParamWidth]->u.fixedSlider.value) * ds;
  // Time is subtracted, which moves the crests outward when the speed is positive. A speed of 1
  // takes off one full turn per unit of currentTime / timeScale.
  rec.phase = NormalisedPhase(params[ParamPhase]->u.angle.value) / 65536.0 * M_PI / 180.0 -
              2 * M_PI * FixedToDouble(params[ParamSpeed]->u.fixedSlider.value) * input->currentTime /
                  double(input->timeScale);
  rec.effectRef = input->effectRef;
  rec.spec.world = layer;
  rec.sample = u.sample;
  rec.sin = u.sin;
  rec.conversion = params[ParamConversion]->u.popup.value;

  // Interpolation reads entry j + 1, and j stays below the radius. A radius of 400 gives n = 401,
  // while the highest entry read is 400.
  const int32_t n = CeilPixels(rec.radius) + 1;
  Handle falloffHandle = u.newHandle(uint32_t(n + 1) * sizeof(Fixed));
  if (falloffHandle == nullptr) {
    u.strcpy(reply->message, kNoBuffer);
    reply->outFlags |= OutShowMessage;
    return ErrOutOfMemory;
  }
  // LockTable has already disposed of the handle when it fails.
  if (int32_t err = LockTable(input, falloffHandle, rec.falloff)) return err;
  // The divisor is one more than the last index, so the argument runs from 0 to just under 1.
  for (int32_t i = 0; i <= n; ++i) rec.falloff[i] = DoubleToFixedTrunc(falloff(double(i) / (n + 1)));

  // The kernel looks the wave up at the aspect-scaled distance, so the table reaches the farthest
  // corner at that scale.
  const double stretch = rec.aspect > kFixedOne ? FixedToDouble(rec.aspect) : 1.0;
  const double mx = std::fmax(std::fabs(output->width * 65536.0 - rec.centreX), std::fabs(double(rec.centreX))) /
                    65536.0 * stretch;
  const double my =
      std::fmax(std::fabs(output->height * 65536.0 - rec.centreY), std::fabs(double(rec.centreY))) / 65536.0;
  // The extra entry serves interpolation between j and j + 1; RippleKernel also holds j to
  // waveLast - 1.
  const int32_t m = CeilPixels(DoubleToFixed(u.hypot(mx, my))) + 1;
  Handle waveHandle = u.newHandle(uint32_t(m + 1) * sizeof(Fixed));
  // Unlike the falloff, the wave table can be done without: RippleKernelDirect then calls the sine
  // for each displaced pixel.
  PixelKernel kernel = RippleKernelDirect;
  if (waveHandle != nullptr) {
    if (int32_t err = LockTable(input, waveHandle, rec.wave)) {
      DisposeTable(input, falloffHandle);
      return err;
    }
    // FillWaveTable reads the phase, half wave, amplitude, conversion and sine routine from the
    // record, so all of them must be set by now.
    rec.waveLast = m;
    FillWaveTable(rec, m);
    kernel = RippleKernel;
  }

  // The error is kept rather than returned at once, so that both tables are released on either
  // outcome.
  const int32_t err = u.iterate(input, 0, output->extent.bottom - output->extent.top, layer, &output->extent,
                                &rec, kernel, output);
  if (waveHandle != nullptr) DisposeTable(input, waveHandle);
  DisposeTable(input, falloffHandle);
  return err;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::ripple

ORVANE_EFFECT(orv::ripple::kModule)

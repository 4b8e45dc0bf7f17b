// SPDX-License-Identifier: MIT
// Difference Matte: removes the pixels of a layer that match another layer (a clean plate) placed
// centred or stretched onto the output, optionally after blurring both.
#include <cstring>

#include "effect_frame.h"
#include "keying.h"
#include "layer_placement.h"
#include "numeric.h"

namespace orv::difference {
namespace {

// Two pixel passes turn the layer and the placed difference layer into a matte. Render puts the
// difference layer into the output, so the output itself carries the key that the first pass reads
// and then overwrites with the layer's pixel and its matte. The second pass takes the original
// layer and shows or applies that matte. With a blur, the first pass compares a blurred copy with
// a blurred output, while the second still reads the unblurred layer.
constexpr EffectInfo kInfo{
    .name = "Difference Matte",
    .category = "Keying",
    .ballName = "Difference Matte",
    .matchName = "VORN Difference Matte2",
    .ballId = 4051,
    .major = 1,
    .minor = 6,
    .globalFlags = 0x40,
};

enum Str { StrAbout, StrView, StrViews, StrDifferenceLayer, StrSizes, StrSizeChoices, StrTolerance, StrSoftness,
           StrBlur };
const char* const kStrings[] = {
    "Difference Matte, v%ld.%ld\r\rKey out the pixels that match another layer." ORVANE_ABOUT_BLANKS,
    "View",
    "Final Output|Source Only|Matte Only",
    "Difference Layer",
    "If Layer Sizes Differ",
    "Center|Stretch to Fit",
    "Matching Tolerance",
    "Matching Softness",
    "Blur Before Difference",
    ORVANE_STRINGS_END,
};

// kParams follows this order from ParamView on, since the input layer has no entry of its own; an
// entry moved there must move here too.
enum Param { ParamInput, ParamView, ParamDifferenceLayer, ParamSizes, ParamTolerance, ParamSoftness, ParamBlur };
enum View { ViewFinal = 1, ViewSource = 2, ViewMatte = 3 };
constexpr Fixed kPercentMax = 100 << 16;
constexpr ParamDef kParams[] = {
    PopupParam(StrView, StrViews, 3, ViewFinal),
    LayerParam(StrDifferenceLayer, -1),
    PopupParam(StrSizes, StrSizeChoices, 2, SizingCenter),
    FixedSliderParam(StrTolerance, 0, kPercentMax, 0, kPercentMax, 15 << 16, 1, 1),
    FixedSliderParam(StrSoftness, 0, kPercentMax, 0, kPercentMax, 0, 1, 1),
    FixedSliderParam(StrBlur, 0, 1000 << 16, 0, 10 << 16, 0, 1, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The first pass's record.
struct DifferenceMatch {
  EffectInput* input;
  int32_t tol2;
  int32_t softness;
  keying::DistanceRoutine distance;
};

// Tolerance in RGB distance (the raw value over 14780.333) squared, and the ramp width; values
// outside their ranges count as the nearer end.
DifferenceMatch SetupDifferenceMatch(EffectInput* input, ParamSlot** params) {
  // The default of 15 percent is 983040 raw, about 66.5 in RGB distance, and the full 100 percent
  // is about 443, so the square fits easily in 32 bits.
  const int32_t t =
      keying::RenderTolerance(keying::MatchRgb, ClampInt(params[ParamTolerance]->u.fixedSlider.value, 0, kPercentMax));
  const int32_t soft =
      keying::RenderSoftness(keying::MatchRgb, ClampInt(params[ParamSoftness]->u.fixedSlider.value, 0, kPercentMax));
  return DifferenceMatch{input, t * t, soft, keying::RgbDistance};
}

// Out holds the placed difference-layer pixel (the key) on entry; the matte goes into its alpha.
int32_t DifferenceMatchKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  // A fully transparent source pixel ends here, and the key is cleared out of the output so that
  // it cannot show.
  if (in->alpha == 0) {
    *out = ArgbPixel{0, 0, 0, 0};
    return 0;
  }
  const DifferenceMatch& m = *static_cast<const DifferenceMatch*>(refcon);
  uint32_t key;
  // The key has to be read before the output pixel is overwritten below.
  std::memcpy(&key, out, sizeof key);
  const int32_t d = m.distance(m.input, key, in);
  uint8_t matte = 0;
  // Softness widens the squared tolerance, so the ramp runs in squared distance. With tol2 100 and
  // softness 50, a distance of 100 gives 0, 125 gives 25 * 255 / 50 = 127, and 151 gives 255. At
  // softness 0 this first test takes every distance above tol2, so the division is not reached.
  if (d > m.tol2 + m.softness) matte = 255;
  else if (d > m.tol2) matte = uint8_t((d - m.tol2) * 255 / m.softness);  // softness > 0 here
  *out = *in;
  out->alpha = matte;
  return 0;
}

double Ratio(int32_t num, uint32_t den) { return den != 0 ? double(num) / den : 1.0; }

// Both pictures blurred alike: the placed difference layer in the output, then the layer's copy.
int32_t BlurBeforeDifference(EffectInput* input, EffectReply* reply, Fixed blur, int32_t* progress, PixelWorld* copy,
                             PixelWorld* output) {
  // The radius follows the mean of the two downsampling ratios: a blur of 10 at half size both
  // ways gives (0.5 + 0.5) * 0.5 * 10 = 5.
  const double radius = (Ratio(input->downsampleYNum, input->downsampleYDen) +
                         Ratio(input->downsampleXNum, input->downsampleXDen)) *
                        0.5 * (blur / 65536.0);
  HostRoutine routine = nullptr;
  if (int32_t err = input->utils->getRoutine(input->effectRef, input->quality, 1, SelectBlur, &routine)) return err;
  const auto blurWorld = reinterpret_cast<BlurFn>(routine);
  const int32_t step = output->width + output->height;
  int32_t err = blurWorld(input, reply, radius, progress, BlurAllChannels, output);
  *progress += step;
  if (err == ErrNone) {
    err = blurWorld(input, reply, radius, progress, BlurAllChannels, copy);
    *progress += step;
  }
  return err;
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  const int32_t w = output->width, h = output->height;
  const Rect16 area{0, 0, int16_t(h), int16_t(w)};
  const Fixed blur = params[ParamBlur]->u.fixedSlider.value;
  // Each pass counts h rows and each blur w + h. A 100 by 50 output with blur totals 400: the
  // blurs end at 300, the passes at 350 and 400.
  const int32_t total = 2 * h + (blur != 0 ? 2 * (w + h) : 0);
  int32_t done = 0;
  PixelWorld* layer = &params[ParamInput]->u.world;
  const int32_t view = params[ParamView]->u.popup.value;
  if (view == ViewSource) return u.copyWorld(input->effectRef, layer, output, &area, nullptr);

  ParamSlot slot;
  if (int32_t err = input->checkoutParam(input->effectRef, ParamDifferenceLayer, input->currentTime, input->timeStep,
                                         input->timeScale, &slot))
    return err;
  int32_t err = PlaceLayer(input, &slot.u.world, params[ParamSizes]->u.popup.value, output);
  // The layer is checked in even when placing it failed, and the earlier error wins. Nothing below
  // reads the slot, because the placed picture is already in the output.
  const int32_t checkin = input->checkinParam(input->effectRef, &slot);
  if (err == ErrNone) err = checkin;
  if (err != ErrNone) return err;

  DifferenceMatch match = SetupDifferenceMatch(input, params);
  PixelWorld copy{};
  bool copyMade = false;
  PixelWorld* source = layer;
  if (blur != 0) {
    err = u.newWorld(input->effectRef, w, h, 0, &copy);
    copyMade = err == ErrNone;
    // The blur works in place, so it gets a copy and the layer stays sharp for the second pass.
    if (err == ErrNone) err = u.copyWorld(input->effectRef, layer, &copy, nullptr, nullptr);
    if (err == ErrNone) err = BlurBeforeDifference(input, reply, blur, &done, &copy, output);
    source = &copy;
  }
  if (err == ErrNone) {
    err = u.iterate(input, done, total, source, nullptr, &match, DifferenceMatchKernel, output);
    done += h;
  }
  if (err == ErrNone) {
    const PixelKernel second = view == ViewMatte ? keying::ShowKeyMatteKernel : keying::ApplyKeyMatteKernel;
    err = u.iterate(input, done, total, layer, nullptr, &match, second, output);
  }
  // Only a world that was really made is disposed of, also after a failed copy, blur or pass.
  if (copyMade) {
    const int32_t disposed = u.disposeWorld(input->effectRef, &copy);
    if (err == ErrNone) err = disposed;
  }
  return err;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::difference

ORVANE_EFFECT(orv::difference::kModule)

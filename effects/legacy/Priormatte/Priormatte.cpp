// SPDX-License-Identifier: MIT
// Priormatte: keys out the pixels of the layer whose colour lies near the pixel at the same place
// of a second layer (centred or stretched over the output), with a choke.
#include <cstring>

#include "effect_frame.h"
#include "keyer.h"
#include "layer_placement.h"

namespace orv::priormatte {
namespace {

using namespace legacy;

constexpr EffectInfo kInfo{
    .name = "Difference Matte (obsolete)",
    .category = "Keying",
    .ballName = "Difference Matte",
    .matchName = "VORN Difference Matte",
    .ballId = 4079,
    .major = 1,
    .minor = 5,
    .globalFlags = 0x200040,
};

enum Str { StrAbout, StrView, StrViews, StrDifferenceLayer, StrSizes, StrSizeChoices, StrTolerance, StrSoftness,
           StrChoke };
const char* const kStrings[] = {
    "Difference Matte (obsolete), v%ld.%ld\r\rKey an image based on the colors from another layer."
    ORVANE_ABOUT_BLANKS,
    "View",
    "Final Output|Source Only|Matte Only",
    "Difference Layer",
    "If Layer Sizes Differ",
    "Center|Stretch to Fit",
    "Matching Tolerance",
    "Matching Softness",
    "Choke Matte",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamView, ParamDifferenceLayer, ParamSizes, ParamTolerance, ParamSoftness, ParamChoke };
constexpr Fixed kPercentMax = 100 << 16;
constexpr ParamDef kParams[] = {
    PopupParam(StrView, StrViews, 3, ViewFinal),
    LayerParam(StrDifferenceLayer, -1),
    PopupParam(StrSizes, StrSizeChoices, 2, SizingCenter),
    FixedSliderParam(StrTolerance, 0, kPercentMax, 0, kPercentMax, 15 << 16, 1, 1),
    FixedSliderParam(StrSoftness, 0, kPercentMax, 0, kPercentMax, 0, 1, 1),
    FixedSliderParam(StrChoke, -100 << 16, 100 << 16, -10 << 16, 10 << 16, 0, 2, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The version goes out before anything can fail, so a failed start-up still carries it.
int32_t Startup(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  reply->version = VersionWord(kInfo.major, kInfo.minor);
  return EffectStartup(EffectModule{kInfo, kStrings, {}}, input, reply);
}

// Matching in RGB only; the key of each pixel is the placed difference-layer pixel.
void SetupMatch(EffectInput* input, ParamSlot** params, MatchRecord* r) {
  const KeyMatch k = SetupKeyMatch(input, keying::MatchRgb, ArgbPixel{}, params[ParamTolerance]->u.fixedSlider.value,
                                   params[ParamSoftness]->u.fixedSlider.value);
  r->input = input, r->tol = k.tol, r->soft = k.soft, r->distance = keying::RgbDistance;
}

// Out holds the placed difference-layer pixel on entry; every pixel is measured, no cache.
int32_t DiffMatchKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  if (in->alpha == 0) {
    *out = ArgbPixel{0, 0, 0, 0};
    return 0;
  }
  const MatchRecord& r = *static_cast<const MatchRecord*>(refcon);
  uint32_t key;
  std::memcpy(&key, out, sizeof key);
  const uint8_t value = MatchRamp(r.distance(r.input, key, in), r.tol, r.soft);
  *out = *in;
  out->alpha = value;
  return 0;
}

// The layer and the placed difference layer are paired position for position.
int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  PixelWorld* layer = &params[ParamInput]->u.world;
  const int32_t view = params[ParamView]->u.popup.value;
  if (view == ViewSource) return CopySource(input, layer, output);

  ParamSlot slot;
  if (int32_t err = input->checkoutParam(input->effectRef, ParamDifferenceLayer, input->currentTime, input->timeStep,
                                         input->timeScale, &slot))
    return err;
  int32_t err = PlaceLayer(input, &slot.u.world, params[ParamSizes]->u.popup.value, output);
  if (err == ErrNone) {
    MatchRecord record{};
    SetupMatch(input, params, &record);
    const Fixed choke = params[ParamChoke]->u.fixedSlider.value;
    const TwoPass passes{DiffMatchKernel, &record, FinalMatteKernel, view, choke, false};
    err = RenderTwoPass(input, reply, layer, output, &record, passes);
  }
  const int32_t checkin = input->checkinParam(input->effectRef, &slot);
  return err != ErrNone ? err : checkin;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render, .startup = Startup},
};

}  // namespace
}  // namespace orv::priormatte

ORVANE_EFFECT(orv::priormatte::kModule)

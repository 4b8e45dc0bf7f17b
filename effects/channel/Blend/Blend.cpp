// SPDX-License-Identifier: MIT
// Blend: the layer mixed with a second layer, placed centred or stretched, optionally combined
// under a colour, tint, darken or lighten mode, then cross-faded with the untouched input.
#include "Blend_kernel.h"
#include "effect_frame.h"
#include "layer_placement.h"

namespace orv::blend {
namespace {

// Mixes the layer with a second one, using the output world as working space. Render places the
// second layer there, lets BlendKernel combine it with the input unless the mode is Crossfade,
// then blends the untouched input back in. The second layer stays checked out from before
// placement until the last step.
constexpr EffectInfo kInfo{
    .name = "Blend",
    .category = "Channel",
    .ballName = "Blend",
    .matchName = "VORN Blend",
    .ballId = 4024,
    .major = 1,
    .minor = 8,
    .globalFlags = 0x440,
    .qzFL = 0,
};

// The order must match kStrings, and the mode and sizing entries there must follow their 1-based
// popup values.
enum Str { StrAbout, StrLayer, StrMode, StrModes, StrOriginal, StrSizing, StrSizings };
const char* const kStrings[] = {
    "Blend, v%ld.%ld\r\rBlend two layers together with different modes.  The Crossfade mode is useful for fading "
    "between two layers that have transparent regions." ORVANE_ABOUT_BLANKS,
    "Blend With Layer",
    "Mode",
    "Crossfade|Color Only|Tint Only|Darken Only|Lighten Only",
    "Blend With Original",
    "If Layer Sizes Differ",
    "Center|Stretch to Fit",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamLayer, ParamMode, ParamOriginal, ParamSizing };
constexpr ParamDef kParams[] = {
    LayerParam(StrLayer, 0),
    PopupParam(StrMode, StrModes, 5, Crossfade),
    FixedSliderParam(StrOriginal, 0, 0x10000, 0, 0x10000, 0x10000, 1, 1),
    PopupParam(StrSizing, StrSizings, 2, SizingCenter),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  UtilityTable& u = *input->utils;
  PixelWorld* own = &params[ParamInput]->u.world;
  const Fixed original = params[ParamOriginal]->u.fixedSlider.value;
  // 0x10000 is 1.0 in 16.16, all original, so the second layer is not even checked out. This is
  // also the slider's default.
  if (original == 0x10000) return u.copyWorld(input->effectRef, own, output, nullptr, nullptr);

  ParamSlot other;
  int32_t err = input->checkoutParam(input->effectRef, ParamLayer, input->currentTime, input->timeStep,
                                     input->timeScale, &other);
  // A failed checkout returns without a checkin; after this point errors are kept in err so that
  // the checkin is still reached.
  if (err != ErrNone) return err;
  err = PlaceLayer(input, &other.u.world, params[ParamSizing]->u.popup.value, output);
  BlendRecord record{params[ParamMode]->u.popup.value, u.rgbToHls, u.hlsToRgb};
  // Crossfade needs no kernel, since the placed layer is already what the final blend mixes with
  // the input.
  if (err == ErrNone && record.mode != Crossfade) {
    Rect16 area = output->extent;
    // The kernel reads the placed pixel from the output before overwriting it, so PlaceLayer has
    // to run first.
    err = u.iterate(input, 0, area.bottom - area.top, own, &area, &record, BlendKernel, output);
  }
  // The output is both a source and the destination here.
  if (err == ErrNone) err = u.blendWorlds(input->effectRef, output, own, original, output);
  const int32_t checkin = input->checkinParam(input->effectRef, &other);
  // An earlier error takes precedence over one from the checkin.
  return err != ErrNone ? err : checkin;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::blend

ORVANE_EFFECT(orv::blend::kModule)

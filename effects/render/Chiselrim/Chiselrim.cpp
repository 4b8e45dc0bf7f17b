// SPDX-License-Identifier: MIT
// Chiselrim: the alpha boundaries of a layer chiselled, colours pushed toward the light colour on
// the side of an edge facing the light and away from it on the far side.
#include "Chiselrim_kernel.h"
#include "effect_frame.h"
#include "rect16.h"

namespace orv::chiselrim {
namespace {

// Presents the effect to the host as constant tables plus three handlers, tied together in
// kModule. PrepareFrame derives the output's size and origin from the overlap. Render then packs
// the parameters into one ChiselRecord on its own stack, and ChiselKernel reads that record to
// shift each pixel's colour by the alpha difference across its sample pairs.
constexpr EffectInfo kInfo{
    .name = "Chiselrim",
    .category = "Perspective",
    .ballName = "Chiselrim",
    .matchName = "VORN Chiselrim",
    .ballId = 4060,
    .major = 1,
    .minor = 7,
    .globalFlags = 0x1040,
    .qzFL = 0,
    .order = kFlagsBeforeMatchNameOrder,
};

enum Str { StrAbout, StrThickness, StrAngle, StrColor, StrIntensity };
const char* const kStrings[] = {
    "Chiselrim, v%ld.%ld\r\rGive the alpha boundaries of a layer a chiseled appearance." ORVANE_ABOUT_BLANKS,
    "Edge Thickness",
    "Light Angle",
    "Light Color",
    "Light Intensity",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamThickness, ParamAngle, ParamColor, ParamIntensity };
// Must keep the order of Param, as Render indexes the slots by it; ParamInput, the layer, has no
// entry here. 26214 is 0.4 in 16.16 Fixed.
constexpr ParamDef kParams[] = {
    FixedSliderParam(StrThickness, 0, 200 << 16, 0, 10 << 16, 2 << 16, 2, 0),
    AngleParam(StrAngle, -60 << 16),
    ColorParam(StrColor, 255, 255, 255),
    FixedSliderParam(StrIntensity, 0, 1 << 16, 0, 1 << 16, 26214, 2, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The output is the layer's overlap with the output world; when they do not meet nothing is set.
int32_t PrepareFrame(EffectInput*, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const PixelWorld& layer = params[ParamInput]->u.world;
  const Rect16 layerRect{0, 0, int16_t(layer.height), int16_t(layer.width)};
  Rect16 r;
  if (IntersectRect16(&layerRect, &output->extent, &r)) {
    reply->outOriginX = int16_t(-r.left);
    reply->outOriginY = int16_t(-r.top);
    reply->outHeight = r.bottom - r.top;
    reply->outWidth = r.right - r.left;
  }
  return ErrNone;
}

int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  PixelWorld* layer = &params[ParamInput]->u.world;
  ChiselRecord rec{};
  // Fixed to pixels. At 0 every pair samples the same point twice, so the kernel copies the pixel.
  const double t = params[ParamThickness]->u.fixedSlider.value / 65536.0;
  // Must precede PlainReach and BuildAlphaTaps, which both read the offsets written here.
  SampleOffsets(params[ParamAngle]->u.angle.value, t, input->downsampleXNum, input->downsampleXDen,
                input->downsampleYNum, input->downsampleYDen, u.cos, u.sin, rec);
  // The kernel divides this by 1785 in integers: 26214 becomes 14, and anything under 1785 leaves
  // the colours unchanged.
  rec.intensity = params[ParamIntensity]->u.fixedSlider.value;
  rec.lightColor = params[ParamColor]->u.color.value;
  rec.effectRef = input->effectRef;
  rec.spec.world = layer;
  rec.sampler = input->quality == 1 ? AlphaBilinearSample : u.sample;
  // ChiselKernel subtracts this from the output position: with originX -20, output column 0 reads
  // layer column 20.
  rec.origin = Point16{int16_t(input->originY), int16_t(input->originX)};
  // With a widest offset of 10 pixels this gives 32757.
  rec.plainReach = PlainReach(rec);
  // Declared outside the branch because rec.taps points to it during the iteration; otherwise the
  // pointer stays null and the kernel calls the sampler.
  AlphaTaps taps;
  if (input->quality == 1) {
    BuildAlphaTaps(rec, *layer, taps);
    rec.taps = &taps;
  }
  return u.iterateOrigin(input, 0, output->height, layer, nullptr, &rec.origin, &rec, ChiselKernel, output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .prepareFrame = PrepareFrame, .render = Render},
};

}  // namespace
}  // namespace orv::chiselrim

ORVANE_EFFECT(orv::chiselrim::kModule)

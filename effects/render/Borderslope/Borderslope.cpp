// SPDX-License-Identifier: MIT
// Borderslope: a bevel on the bounding box of a layer's visible pixels, the sides facing the
// light brightened and the others darkened along a band inside the box.
#include <algorithm>

#include "Borderslope_kernel.h"
#include "effect_frame.h"

namespace orv::borderslope {
namespace {

// Bevels the bounding box of a layer's visible pixels. Render first scans the layer's alpha for
// that box, then derives the light on the edges and the band width from the parameters, and
// finally runs SlopeKernel over the output. One SlopeRecord carries all of this to the kernel, so
// it must be complete before the last pass.
constexpr EffectInfo kInfo{
    .name = "Borderslope",
    .category = "Perspective",
    .ballName = "Borderslope",
    .matchName = "VORN Borderslope",
    .ballId = 4023,
    .major = 1,
    .minor = 8,
    .globalFlags = 0x440,
    .qzFL = 0,
};

// The values index kStrings, so both must keep the same order.
enum Str { StrAbout, StrThickness, StrAngle, StrColor, StrIntensity };
const char* const kStrings[] = {
    "Borderslope, v%ld.%ld\r\rGive a beveled appearance to layer edges." ORVANE_ABOUT_BLANKS,
    "Edge Thickness",
    "Light Angle",
    "Light Color",
    "Light Intensity",
    ORVANE_STRINGS_END,
};

// Slot 0 is the layer itself; the entries of kParams follow from slot 1 in this order.
enum Param { ParamInput, ParamThickness, ParamAngle, ParamColor, ParamIntensity };
// Thickness is a Fixed fraction of the box's shorter side: 0x8000 is one half and the default 6553
// about a tenth.
constexpr ParamDef kParams[] = {
    FixedSliderParam(StrThickness, 0, 0x8000, 0, 0x8000, 6553, 2, 0),
    AngleParam(StrAngle, -60 << 16),
    ColorParam(StrColor, 255, 255, 255),
    FixedSliderParam(StrIntensity, 0, 1 << 16, 0, 1 << 16, 26214, 2, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  PixelWorld* layer = &params[ParamInput]->u.world;
  const Fixed thickness = params[ParamThickness]->u.fixedSlider.value;
  if (thickness == 0) return u.copyWorld(input->effectRef, layer, output, nullptr, nullptr);

  // Inverted, so that the first visible pixel sets every side.
  SlopeRecord rec{};
  rec.box = {layer->extent.bottom, layer->extent.right, layer->extent.top, layer->extent.left};
  if (int32_t err = u.iterate(input, 0, 0, nullptr, &layer->extent, &rec.box, AlphaBoundsKernel, layer)) return err;
  // If no visible pixel was found, the box is still inverted and there is no edge to bevel.
  if (rec.box.left >= rec.box.right || rec.box.top >= rec.box.bottom)
    return u.fillWorld(input->effectRef, nullptr, &output->extent, output);

  const double r = SlopeAngle(params[ParamAngle]->u.angle.value) / 65536.0 * 0.017453292519943295;
  EdgeLights(DoubleToFixed(u.sin(r)), DoubleToFixed(u.cos(r)), params[ParamIntensity]->u.fixedSlider.value,
             rec.edgeLight);
  rec.boxWidth = int16_t(rec.box.right - rec.box.left);
  rec.boxHeight = int16_t(rec.box.bottom - rec.box.top);
  // The product is a Fixed pixel count: a shorter side of 100 at 6553 gives 655300, about 10
  // pixels. It is formed in 64 bits and clamped so that an extreme thickness cannot wrap.
  const int64_t band = int64_t(std::min(rec.boxWidth, rec.boxHeight)) * thickness;
  rec.band = Fixed(std::clamp<int64_t>(band, INT32_MIN, INT32_MAX));
  rec.lightColor = params[ParamColor]->u.color.value;
  FillLitLevels(rec);
  return u.iterate(input, 0, output->extent.bottom - output->extent.top, layer, &output->extent, &rec, SlopeKernel,
                   output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::borderslope

ORVANE_EFFECT(orv::borderslope::kModule)

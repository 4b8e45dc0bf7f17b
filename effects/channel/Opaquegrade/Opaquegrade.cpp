// SPDX-License-Identifier: MIT
// Opaquegrade: the alpha channel mapped through input levels, a gamma and output levels.
#include "Opaquegrade_kernel.h"
#include "effect_frame.h"
#include "rect16.h"

namespace orv::opaquegrade {
namespace {

// Builds a 256-entry alpha table from the five sliders once per frame, then runs every output
// pixel through it, copying colour unchanged. The frame is first sized to the overlap of layer and
// output. The render then hands the table and the row width to the row kernel as one record. That
// order matters, because the kernel trusts the record's width and does no bounds check of its own.
constexpr EffectInfo kInfo{
    .name = "Opaquegrade",
    .category = "Channel",
    .ballName = "Opaquegrade",
    .matchName = "VORN Opaquegrade2",
    .ballId = 4053,
    .major = 1,
    .minor = 4,
    .globalFlags = 0x1440,
};

enum Str { StrAbout, StrInBlack, StrInWhite, StrGamma, StrOutBlack, StrOutWhite };
const char* const kStrings[] = {
    "Opaquegrade, v%ld.%ld\r\rAdjust the levels and gamma of the alpha channel." ORVANE_ABOUT_BLANKS,
    "Input Black Level",
    "Input White Level",
    "Gamma",
    "Output Black Level",
    "Output White Level",
    ORVANE_STRINGS_END,
};

// Slot 0 is the layer itself, so kParams starts at ParamInBlack and its entry i is read back as
// params[i + 1]. Reordering one list means reordering the other.
enum Param { ParamInput, ParamInBlack, ParamInWhite, ParamGamma, ParamOutBlack, ParamOutWhite };
constexpr ParamDef kParams[] = {
    IntSliderParam(StrInBlack, 0, 255, 0, 255, 0),
    IntSliderParam(StrInWhite, 0, 255, 0, 255, 255),
    FixedSliderParam(StrGamma, 0x1, 10 << 16, 0x199A, 5 << 16, 0x10000, 1, 0),
    IntSliderParam(StrOutBlack, 0, 255, 0, 255, 0),
    IntSliderParam(StrOutWhite, 0, 255, 0, 255, 255),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The output is the output world's overlap with the layer, so that the row kernel, which walks
// whole rows of the layer, never reads past a layer row.
int32_t PrepareFrame(EffectInput*, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  SizeOutputToOverlap(params[ParamInput]->u.world.extent, output->extent, reply);
  return ErrNone;
}

int32_t OpaquegradeRender(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  OpaquegradeRecord record;
  record.width = output->width;
  const Levels levels{params[ParamInBlack]->u.intSlider.value, params[ParamInWhite]->u.intSlider.value,
                      params[ParamGamma]->u.fixedSlider.value, params[ParamOutBlack]->u.intSlider.value,
                      params[ParamOutWhite]->u.intSlider.value};
  // The table stage takes 65536 / gamma as its exponent, so a slider at 0.5 (0x8000) gives 2.0.
  OpaquegradeTable(levels, input->utils->pow, record.table);
  // One column wide, because the kernel walks a whole row by itself from the pixel it is given.
  const Rect16 rows{0, 0, static_cast<int16_t>(output->height), 1};
  const Point16 origin{static_cast<int16_t>(input->originY), static_cast<int16_t>(input->originX)};
  return input->utils->iterateOrigin(input, 0, output->height, &params[ParamInput]->u.world, &rows, &origin, &record,
                                     OpaquegradeKernel, output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .prepareFrame = PrepareFrame, .render = OpaquegradeRender},
};

}  // namespace
}  // namespace orv::opaquegrade

ORVANE_EFFECT(orv::opaquegrade::kModule)

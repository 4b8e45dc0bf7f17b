// SPDX-License-Identifier: MIT
// Tonelift: red, green and blue mapped through a brightness and contrast ramp.
#include "Tonelift_kernel.h"
#include "effect_frame.h"
#include "ramp_table.h"
#include "rect16.h"

namespace orv::tonelift {
namespace {

// Maps red, green and blue through one 256-entry table made from the brightness and contrast
// sliders, and passes alpha through unchanged. Before rendering, the output is sized to its
// overlap with the layer, and a frame with both sliders at zero is flagged as identical to its
// input. The render fills a record with the row width and the table, which the row kernel reads
// for each row.
constexpr EffectInfo kInfo{
    .name = "Tonelift",
    .category = "Image Control",
    .ballName = "Tonelift",
    .matchName = "VORN Tonelift",
    .ballId = 4001,
    .major = 2,
    .minor = 5,
    .globalFlags = 0x1440,
    .qzFL = 0,
};

enum Str { StrAbout, StrBrightness, StrContrast };
const char* const kStrings[] = {
    "Tonelift, v%ld.%ld\r\rAdjust image brightness and contrast." ORVANE_ABOUT_BLANKS,
    "Brightness",
    "Contrast",
    ORVANE_STRINGS_END,
};

constexpr Fixed kHundred = 100 << 16;
// The layer takes slot 0, so these values run one ahead of the positions in kParams.
enum Param { ParamInput, ParamBrightness, ParamContrast };
constexpr ParamDef kParams[] = {
    FixedSliderParam(StrBrightness, -kHundred, kHundred, -kHundred, kHundred, 0, 1, 0),
    FixedSliderParam(StrContrast, -kHundred, kHundred, -kHundred, kHundred, 0, 1, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The output is the layer's overlap with the output world; no change at all needs no frame.
int32_t PrepareFrame(EffectInput*, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  SizeOutputToOverlap(params[ParamInput]->u.world.extent, output->extent, reply);
  // The flag is or-ed in so that whatever the sizing call put in outFlags survives. The test is
  // for exact zero, so the smallest non-zero slider value still renders.
  if (params[ParamBrightness]->u.fixedSlider.value == 0 && params[ParamContrast]->u.fixedSlider.value == 0)
    reply->outFlags |= OutIdentityFrame;
  return ErrNone;
}

int32_t ToneliftRender(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  ToneliftRecord record;
  record.width = output->width;
  // All three channels share this table, so a pixel with equal red, green and blue stays grey.
  BrightContrastTable(params[ParamBrightness]->u.fixedSlider.value, params[ParamContrast]->u.fixedSlider.value,
                      record.table);
  // A single column gives one kernel call per row; the kernel then steps through record.width
  // pixels.
  const Rect16 rows{0, 0, static_cast<int16_t>(output->height), 1};
  const Point16 origin{static_cast<int16_t>(input->originY), static_cast<int16_t>(input->originX)};
  return input->utils->iterateOrigin(input, 0, 0, &params[ParamInput]->u.world, &rows, &origin, &record,
                                     ToneliftKernel, output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .prepareFrame = PrepareFrame, .render = ToneliftRender},
};

}  // namespace
}  // namespace orv::tonelift

ORVANE_EFFECT(orv::tonelift::kModule)

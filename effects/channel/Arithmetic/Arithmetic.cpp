// SPDX-License-Identifier: MIT
// Arithmetic: every pixel of the layer combined with a constant colour under one of thirteen
// per-channel operators.
#include "Arithmetic_kernel.h"
#include "effect_frame.h"
#include "rect16.h"

namespace orv::arithmetic {
namespace {

// Combines each layer pixel with one constant colour. The tables here describe the controls to the
// host, PrepareFrame sizes the output, and Render packs the control values into one record. The
// host's iterateOrigin then hands that record to ArithmeticKernel for each pixel.
constexpr EffectInfo kInfo{
    .name = "Arithmetic",
    .category = "Channel",
    .ballName = "Arithmetic",
    .matchName = "VORN Arithmetic",
    .ballId = 4000,
    .major = 2,
    .minor = 5,
    .globalFlags = 0x1440,
    .qzFL = 0,
    .order = kMatchNameAfterNameOrder,
};

// These values index kStrings, so both lists must keep the same order.
enum Str { StrAbout, StrOperators, StrClipLabel, StrOperator, StrRed, StrGreen, StrBlue, StrClipping };
// The operator entries follow the Operator enum, which starts at 1: the third entry, Xor, is popup
// value 3. Reordering them would select the wrong operator.
const char* const kStrings[] = {
    "Arithmetic, v%ld.%ld\r\rPerform miscellaneous arithmetic functions on image pixels." ORVANE_ABOUT_BLANKS,
    "And|Or|Xor|Add|Subtract|Difference|Min|Max|Block Above|Block Below|Slice|Multiply|Screen",
    "Clip Result Values",
    "Operator",
    "Red Value",
    "Green Value",
    "Blue Value",
    "Clipping",
    ORVANE_STRINGS_END,
};

// Index 0 is the layer itself and has no entry in kParams, so the entry at position i there is
// read as params[i + 1].
enum Param { ParamInput, ParamOperator, ParamRed, ParamGreen, ParamBlue, ParamClipping };
constexpr ParamDef kParams[] = {
    PopupParam(StrOperator, StrOperators, 13, Xor),
    IntSliderParam(StrRed, 0, 255, 0, 255, 0),
    IntSliderParam(StrGreen, 0, 255, 0, 255, 0),
    IntSliderParam(StrBlue, 0, 255, 0, 255, 0),
    CheckboxParam(StrClipping, 1, StrClipLabel),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The output is the layer's overlap with the output world.
int32_t PrepareFrame(EffectInput*, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  // The same steps as SizeOutputToOverlap. Disjoint rectangles leave r all zero, which gives a 0
  // by 0 output.
  Rect16 r;
  IntersectRect16(&params[ParamInput]->u.world.extent, &output->extent, &r);
  reply->outWidth = r.right - r.left;
  reply->outHeight = r.bottom - r.top;
  reply->outOriginY = static_cast<int16_t>(-r.top);
  reply->outOriginX = static_cast<int16_t>(-r.left);
  return ErrNone;
}

int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  ArithmeticRecord record{};
  record.op = static_cast<uint8_t>(params[ParamOperator]->u.popup.value);
  record.red = static_cast<uint8_t>(params[ParamRed]->u.intSlider.value);
  record.green = static_cast<uint8_t>(params[ParamGreen]->u.intSlider.value);
  record.blue = static_cast<uint8_t>(params[ParamBlue]->u.intSlider.value);
  // The alpha byte is 0 so that Or, Xor, Add, Subtract, Difference and Min leave the layer's alpha
  // as it was without a separate step.
  record.constant = {0, record.red, record.green, record.blue};
  // Read by Add and Subtract alone: 200 + 100 gives 255 with clipping and wraps to 44 without.
  record.clipping = static_cast<uint8_t>(params[ParamClipping]->u.checkbox.value);
  // The vertical coordinate comes first.
  const Point16 origin{static_cast<int16_t>(input->originY), static_cast<int16_t>(input->originX)};
  return input->utils->iterateOrigin(input, 0, output->height, &params[ParamInput]->u.world, nullptr, &origin,
                                     &record, ArithmeticKernel, output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .prepareFrame = PrepareFrame, .render = Render},
};

}  // namespace
}  // namespace orv::arithmetic

ORVANE_EFFECT(orv::arithmetic::kModule)

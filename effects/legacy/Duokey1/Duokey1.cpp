// SPDX-License-Identifier: MIT
// Duokey1: the basic colour-difference keyer. The partial mattes are the normalised red and
// inverted blue as they are; only the matte has a black and a white point.
#include "duokey_params.h"

namespace orv::duokey1 {
namespace {

using namespace duokey;

constexpr EffectInfo kInfo{
    .name = "Duokey1/Basic (obsolete)",
    .category = "Keying",
    .ballName = "Duokey1/Basic",
    .matchName = "VORN Duokey1/Basic",
    .ballId = 4075,
    .major = 1,
    .minor = 7,
    .globalFlags = 0x200040,
};

enum Str { StrAbout, StrAccuracyList, StrViewList, StrViewName, StrKeyColorName, StrAccuracyName, StrSpillName,
           StrMBlack, StrMWhite, StrChoke };
const char* const kStrings[] = {
    "Duokey1/Basic (obsolete), v%ld.%ld\r\rBasic color-difference keying." ORVANE_ABOUT_BLANKS,
    kAccuracies,
    "Final Output|Source|Matte Uncorrected|Matte Corrected",
    "View",
    "Key Color",
    "Color Matching Accuracy",
    "Spill Suppression",
    "Matte Black Point",
    "Matte White Point",
    "Choke Matte",
    ORVANE_STRINGS_END,
};
static_assert(StrChoke == 9);

enum Param { ParamMBlack = ParamSpill + 1, ParamMWhite, ParamChoke };
enum BasicView { BasicFinal = 1, BasicSource, BasicMUncorrected, BasicMCorrected };

constexpr ParamDef kParams[] = {
    PopupParam(StrViewName, StrViewList, 4, BasicFinal),
    KeyColorParam(StrKeyColorName),
    AccuracyParam(StrAccuracyName, StrAccuracyList),
    SpillParam(StrSpillName),
    ColorParam(StrMBlack, 0, 0, 0),
    ColorParam(StrMWhite, 255, 255, 255),
    ChokeParam(StrChoke),
};
static_assert(std::size(kParams) + 1 == 8);

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The pipeline's view for each of ours; a value the popup cannot hold shows the final output.
int32_t PipelineView(ParamSlot** params) {
  switch (params[ParamView]->u.popup.value) {
    case BasicSource: return ViewSource;
    case BasicMUncorrected: return ViewMUncorrected;
    case BasicMCorrected: return ViewMCorrected;
    default: return ViewFinal;
  }
}

// A and B are the identity, so Av is red' and Bv is 255 - blue'.
int32_t BuildDuokeyTables(EffectInput* input, ParamSlot** params, DuokeyTables* t) {
  DuokeyLevels(input, params[ParamMBlack]->u.color.value.red, params[ParamMWhite]->u.color.value.red, 1 << 16, 0,
               255, PipelineView(params) == ViewMUncorrected, t->M);
  DuokeyLevels(input, 0, 255, 1 << 16, 0, 255, true, t->A);
  InvertPartialB(t->A, t->Bprime);
  return ErrNone;
}

constexpr DuokeyVariant kVariant{ParamChoke, BuildDuokeyTables};

// One pass of the key per row, one for the hue path, and for the corrected views the choke and
// the pass that applies it. The way back of the hue path is not counted: the last pass starts at
// the total.
int32_t CountProgress(EffectInput* input, ParamSlot** params, const PixelWorld* output) {
  const int32_t view = PipelineView(params), h = output->height, w = output->width;
  if (view == ViewSource) return 0;
  int32_t count = (TakesHuePath(input, params) ? h : 0) + h;
  if (view != ViewMUncorrected) {
    const int32_t blur = (w + h) * (input->quality == 1 ? 2 : 1);
    count += (params[ParamChoke]->u.fixedSlider.value != 0 ? blur : 0) + h;
  }
  return count;
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const int32_t view = PipelineView(params);
  if (view == ViewSource) {
    const Rect16 source = LayerRectUnder(input, output);
    return input->utils->copyWorld(input->effectRef, &params[ParamInput]->u.world, output, &source, nullptr);
  }
  return RenderKeyedView(kVariant, input, reply, params, view, 0, CountProgress(input, params, output), output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::duokey1

ORVANE_EFFECT(orv::duokey1::kModule)

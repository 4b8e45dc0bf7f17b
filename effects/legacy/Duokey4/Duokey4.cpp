// SPDX-License-Identifier: MIT
// Duokey4: the colour-difference keyer with input levels, gamma and output levels for both partial
// mattes and input levels and gamma for the matte.
#include "duokey_params.h"

namespace orv::duokey4 {
namespace {

using namespace duokey;

// Feeds the shared colour-difference pipeline with tables built from integer input levels, a gamma
// and, for the partial mattes, output levels. BuildDuokeyTables makes the matte table directly,
// both partial tables through Levels, and then inverts partial B. RenderHandler gets the builder
// and the choke index from kVariant. Levels relies on five neighbouring parameters, a layout the
// matte does not share.
constexpr EffectInfo kInfo{
    .name = "Duokey4/Levels (obsolete)",
    .category = "Keying",
    .ballName = "Duokey4/Levels",
    .matchName = "VORN Duokey4/Levels",
    .ballId = 4078,
    .major = 1,
    .minor = 8,
    .globalFlags = 0x200000,
};

// The shared texts end at 6, so A takes 7 to 11, B 12 to 16 and the matte 17 to 19.
enum Str { StrAbout, StrAInBlack = StrSpill + 1, StrAInWhite, StrAGamma, StrAOutBlack, StrAOutWhite, StrBInBlack,
           StrBInWhite, StrBGamma, StrBOutBlack, StrBOutWhite, StrMInBlack, StrMInWhite, StrMGamma, StrChoke };
const char* const kStrings[] = {
    "Duokey4/Levels (obsolete), v%ld.%ld\r\rColor-difference keying with levels controls" ORVANE_ABOUT_BLANKS,
    kAccuracies,
    kViewList,
    "View",
    "Key Color",
    "Color Matching Accuracy",
    "Spill Suppression",
    "Partial A In Black",
    "Partial A In White",
    "Partial A Gamma",
    "Partial A Out Black",
    "Partial A Out White",
    "Partial B In Black",
    "Partial B In White",
    "Partial B Gamma",
    "Partial B Out Black",
    "Partial B Out White",
    "Matte In Black",
    "Matte In White",
    "Matte Gamma",
    "Choke Matte",
    ORVANE_STRINGS_END,
};
static_assert(StrChoke == 20);

// A holds 5 to 9 and B 10 to 14, both in the order Levels reads. The matte has just three, 15 to
// 17, with the choke right behind them.
enum Param { ParamAInBlack = ParamSpill + 1, ParamAInWhite, ParamAGamma, ParamAOutBlack, ParamAOutWhite,
             ParamBInBlack, ParamBInWhite, ParamBGamma, ParamBOutBlack, ParamBOutWhite, ParamMInBlack,
             ParamMInWhite, ParamMGamma, ParamChoke };
// Holds while the shared parameters end at 4; a changed count there or in the enum stops the build
// here.
static_assert(ParamChoke == 18);

// A slider over the byte range 0 to 255; callers differ only in text and default, 0 for a black
// and 255 for a white.
constexpr ParamDef Level(int32_t name, int32_t defaultValue) {
  return IntSliderParam(name, 0, 255, 0, 255, defaultValue);
}
constexpr ParamDef kParams[] = {
    kViewParam, kKeyColorParam, kAccuracyParam, kSpillParam,
    Level(StrAInBlack, 0), Level(StrAInWhite, 255), GammaParam(StrAGamma),
    Level(StrAOutBlack, 0), Level(StrAOutWhite, 255),
    Level(StrBInBlack, 0), Level(StrBInWhite, 255), GammaParam(StrBGamma),
    Level(StrBOutBlack, 0), Level(StrBOutWhite, 255),
    Level(StrMInBlack, 0), Level(StrMInWhite, 255), GammaParam(StrMGamma),
    ChokeParam(StrChoke),
};
static_assert(std::size(kParams) + 1 == 19);

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The five levels parameters from `first` on: in black, in white, gamma, out black, out white.
void Levels(EffectInput* input, ParamSlot** params, int32_t first, bool identity, uint8_t table[256]) {
  // Levels are integer sliders while the gamma between them is a fixed-point one, so a shifted
  // `first` would read the wrong union member.
  DuokeyLevels(input, params[first]->u.intSlider.value, params[first + 1]->u.intSlider.value,
               params[first + 2]->u.fixedSlider.value, params[first + 3]->u.intSlider.value,
               params[first + 4]->u.intSlider.value, identity, table);
}

int32_t BuildDuokeyTables(EffectInput* input, ParamSlot** params, DuokeyTables* t) {
  const int32_t view = params[ParamView]->u.popup.value;
  // Levels cannot serve the matte: started at ParamMInBlack (15), it would take the choke at 18
  // for the out black and go on to 19, beyond the last parameter. The output range is given as 0
  // to 255 instead.
  DuokeyLevels(input, params[ParamMInBlack]->u.intSlider.value, params[ParamMInWhite]->u.intSlider.value,
               params[ParamMGamma]->u.fixedSlider.value, 0, 255, view == ViewMUncorrected, t->M);
  Levels(input, params, ParamAInBlack, view == ViewAUncorrected, t->A);
  // Scratch table for partial B with its output levels already applied; only its inverted form
  // goes into the pipeline's tables.
  uint8_t B[256];
  Levels(input, params, ParamBInBlack, view == ViewBUncorrected, B);
  InvertPartialB(B, t->Bprime);
  // The builder has no failing path of its own; the result is there for the DuokeyVariant
  // signature.
  return ErrNone;
}

constexpr DuokeyVariant kVariant{ParamChoke, BuildDuokeyTables};

// Handlers not named here keep their defaults.
constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = RenderHandler<kVariant>},
};

}  // namespace
}  // namespace orv::duokey4

ORVANE_EFFECT(orv::duokey4::kModule)

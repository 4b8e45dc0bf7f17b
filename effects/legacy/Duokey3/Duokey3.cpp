// SPDX-License-Identifier: MIT
// Duokey3: the colour-difference keyer whose partial mattes and matte take their levels from a
// black-point and a white-point colour (their red bytes) and a gamma.
#include "duokey_params.h"

namespace orv::duokey3 {
namespace {

using namespace duokey;

// Feeds the shared colour-difference pipeline with tables shaped by a black point, a white point
// and a gamma. BuildDuokeyTables calls Levels once each for the matte, partial A and partial B,
// and turns the last into the inverted form the pipeline takes. RenderHandler reaches the builder
// through kVariant. Levels finds its three settings by consecutive index, so the order of the
// Param enum is part of the logic.
constexpr EffectInfo kInfo{
    .name = "Duokey3/BP & WP (obsolete)",
    .category = "Keying",
    .ballName = "Duokey3/BP & WP",
    .matchName = "VORN Duokey3/BP & WP",
    .ballId = 4077,
    .major = 1,
    .minor = 8,
    .globalFlags = 0x200000,
};

// Starts after the shared texts, so StrABlack is 7; the nine level texts end at 15.
enum Str { StrAbout, StrABlack = StrSpill + 1, StrAWhite, StrAGamma, StrBBlack, StrBWhite, StrBGamma, StrMBlack,
           StrMWhite, StrMGamma, StrChoke };
const char* const kStrings[] = {
    "Duokey3/BP & WP (obsolete), v%ld.%ld\r\rColor-difference keying with black-point & white-point controls"
    ORVANE_ABOUT_BLANKS,
    kAccuracies,
    kViewList,
    "View",
    "Key Color",
    "Color Matching Accuracy",
    "Spill Suppression",
    "Partial A Black Pt",
    "Partial A White Pt",
    "Partial A Gamma",
    "Partial B Black Pt",
    "Partial B White Pt",
    "Partial B Gamma",
    "Matte Black Pt",
    "Matte White Pt",
    "Matte Gamma",
    "Choke Matte",
    ORVANE_STRINGS_END,
};
static_assert(StrChoke == 16);

// Each black, white and gamma triple must stay together and in this order, because Levels is given
// the first index alone: A starts at 5, B at 8, the matte at 11.
enum Param { ParamABlack = ParamSpill + 1, ParamAWhite, ParamAGamma, ParamBBlack, ParamBWhite, ParamBGamma,
             ParamMBlack, ParamMWhite, ParamMGamma, ParamChoke };
static_assert(ParamChoke == 14);

constexpr ParamDef kParams[] = {
    kViewParam, kKeyColorParam, kAccuracyParam, kSpillParam,
    ColorParam(StrABlack, 0, 0, 0), ColorParam(StrAWhite, 255, 255, 255), GammaParam(StrAGamma),
    ColorParam(StrBBlack, 0, 0, 0), ColorParam(StrBWhite, 255, 255, 255), GammaParam(StrBGamma),
    ColorParam(StrMBlack, 0, 0, 0), ColorParam(StrMWhite, 255, 255, 255), GammaParam(StrMGamma),
    ChokeParam(StrChoke),
};
// Four shared parameters, nine levels and the choke make 14, plus the input layer at index 0.
static_assert(std::size(kParams) + 1 == 15);

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// Black point, white point and gamma from `first` on; of the two colours only red counts.
void Levels(EffectInput* input, ParamSlot** params, int32_t first, bool identity, uint8_t table[256]) {
  // The slots are read as colour, colour, slider with no check of their kind, so `first` must be
  // the black point of a triple. The output range is fixed at 0 to 255.
  DuokeyLevels(input, params[first]->u.color.value.red, params[first + 1]->u.color.value.red,
               params[first + 2]->u.fixedSlider.value, 0, 255, identity, table);
}

int32_t BuildDuokeyTables(EffectInput* input, ParamSlot** params, DuokeyTables* t) {
  const int32_t view = params[ParamView]->u.popup.value;
  Levels(input, params, ParamMBlack, view == ViewMUncorrected, t->M);
  // Each table compares the view with its own uncorrected view, so showing partial A uncorrected
  // leaves the matte and partial B levels in force.
  Levels(input, params, ParamABlack, view == ViewAUncorrected, t->A);
  // Partial B needs a table of its own first: its levels apply to B as the user sets them, and the
  // inversion follows on the finished table.
  uint8_t B[256];
  Levels(input, params, ParamBBlack, view == ViewBUncorrected, B);
  InvertPartialB(B, t->Bprime);
  return ErrNone;
}

constexpr DuokeyVariant kVariant{ParamChoke, BuildDuokeyTables};

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = RenderHandler<kVariant>},
};

}  // namespace
}  // namespace orv::duokey3

// Stands outside the namespaces, so the module is named in full; the unnamed namespace does not
// hide it within the same source file.
ORVANE_EFFECT(orv::duokey3::kModule)

// SPDX-License-Identifier: MIT
// Tintkey: keys out pixels near a key colour in RGB, hue or chroma, with a choke and an optional
// pull of the remaining colours near the key toward grey.
#include "effect_frame.h"
#include "keyer.h"

namespace orv::tintkey {
namespace {

using namespace legacy;

// Keys by distance from one colour, using the shared one-key renderer. Render passes RenderOneKey
// the view, the choke, the callback SetupMatch and FinalKeyKernel; SetupMatch fills a single
// MatchRecord with two separate sets of values, one for the match in the chosen space and one for
// the colour removal. Parameters are read by their Param index, which must agree with the order of
// kParams.
constexpr EffectInfo kInfo{
    .name = "Linear Color Key (obsolete)",
    .category = "Keying",
    .ballName = "Linear Color Key",
    .matchName = "VORN Linear Color Key",
    .ballId = 4080,
    .major = 1,
    .minor = 5,
    .globalFlags = 0x200000,
};

// The two popups, view and match, each take a second text for their choices, so StrRemoval is 9
// while ParamRemoval is 7.
enum Str { StrAbout, StrView, StrViews, StrKeyColor, StrMatch, StrMatchChoices, StrTolerance, StrSoftness,
           StrChoke, StrRemoval };
const char* const kStrings[] = {
    "Linear Color Key (obsolete), v%ld.%ld\r\rKey out pixels of a given color." ORVANE_ABOUT_BLANKS,
    "View",
    "Final Output|Source Only|Matte Only",
    "Key Color",
    "Match colors",
    "Using RGB|Using Hue|Using Chroma",
    "Matching Tolerance",
    "Matching Softness",
    "Choke Matte",
    "Key Color Removal",
    ORVANE_STRINGS_END,
};

// The input layer is index 0 and is not in kParams, whose first entry is therefore ParamView.
enum Param { ParamInput, ParamView, ParamKeyColor, ParamMatch, ParamTolerance, ParamSoftness, ParamChoke,
             ParamRemoval };
constexpr Fixed kPercentMax = 100 << 16;
// The key starts as pure blue, matched in RGB at 15 percent tolerance; softness, choke and removal
// start at 0.
constexpr ParamDef kParams[] = {
    PopupParam(StrView, StrViews, 3, ViewFinal),
    ColorParam(StrKeyColor, 0, 0, 255),
    PopupParam(StrMatch, StrMatchChoices, 3, keying::MatchRgb),
    FixedSliderParam(StrTolerance, 0, kPercentMax, 0, kPercentMax, 15 << 16, 1, 1),
    FixedSliderParam(StrSoftness, 0, kPercentMax, 0, kPercentMax, 0, 1, 1),
    FixedSliderParam(StrChoke, -100 << 16, 100 << 16, -10 << 16, 10 << 16, 0, 2, 0),
    FixedSliderParam(StrRemoval, 0, kPercentMax, 0, kPercentMax, 0, 1, 1),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The key colour in the chosen space, and the removal of colours near it (always in RGB).
void SetupMatch(EffectInput* input, ParamSlot** params, MatchRecord* r) {
  // The popup value serves directly as the matching space, so the choices RGB, hue and chroma must
  // keep the order of the keying constants.
  const int32_t space = params[ParamMatch]->u.popup.value;
  const ArgbPixel colour = params[ParamKeyColor]->u.color.value;
  const KeyMatch k = SetupKeyMatch(input, space, colour, params[ParamTolerance]->u.fixedSlider.value,
                                   params[ParamSoftness]->u.fixedSlider.value);
  // Key and distance function must come from the same space, since the function compares pixels
  // with a key word made for that space; both are therefore chosen by `space`.
  r->input = input, r->key = k.key, r->tol = k.tol, r->soft = k.soft, r->distance = DistanceOf(space);
  r->removal = RemovalThreshold(params[ParamRemoval]->u.fixedSlider.value);
  r->removalWidth = kRemovalWidth;
  // A second key word from the same colour. With hue or chroma matching, r->key is made for that
  // space and could not stand in for the RGB word needed here.
  r->removalKey = keying::KeyWord(input, keying::MatchRgb, colour);
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  // The view and choke travel as arguments, while everything about the match reaches the passes
  // through the record SetupMatch fills.
  return RenderOneKey(input, reply, params, output, params[ParamView]->u.popup.value,
                      params[ParamChoke]->u.fixedSlider.value, SetupMatch, FinalKeyKernel);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::tintkey

// Placed at global scope, hence the full name of the module.
ORVANE_EFFECT(orv::tintkey::kModule)

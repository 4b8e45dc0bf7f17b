// SPDX-License-Identifier: MIT
// Brightkey: keys out pixels by their luminance against a target (brighter, darker, similar or
// dissimilar), with a choke.
#include "effect_frame.h"
#include "keyer.h"

namespace orv::brightkey {
namespace {

using namespace legacy;

// Turns a target luminance, a key type and two percentages into a matte by way of the shared
// one-key renderer. Render passes RenderOneKey the view, the choke, the callback SetupLumaMatch
// and the kernel of the final pass; the callback fills the MatchRecord that holds the key, the
// threshold, the softness and the distance function. Enums and tables are tied by position alone,
// so a new entry must go in at the same place in both.
constexpr EffectInfo kInfo{
    .name = "Brightkey (obsolete)",
    .category = "Keying",
    .ballName = "Brightkey",
    .matchName = "VORN Brightkey",
    .ballId = 4081,
    .major = 1,
    .minor = 5,
    .globalFlags = 0x200000,
};

// A popup takes two texts, its name and its choices, so these indices run ahead of the Param ones:
// StrTarget is 3, ParamTarget is 2.
enum Str { StrAbout, StrView, StrViews, StrTarget, StrKeyType, StrKeyTypes, StrTolerance, StrSoftness, StrChoke };
const char* const kStrings[] = {
    "Brightkey (obsolete), v%ld.%ld\r\rKey out pixels of a given luminance." ORVANE_ABOUT_BLANKS,
    "View",
    "Final Output|Source Only|Matte Only",
    "Target Luminance",
    "Key Type",
    "Key Out Brighter|Key Out Darker|Key Out Similar|Key Out Dissimilar",
    "Matching Tolerance",
    "Matching Softness",
    "Choke Matte",
    ORVANE_STRINGS_END,
};

// Index 0 is the layer itself and has no entry in kParams, so kParams[0] defines parameter 1.
enum Param { ParamInput, ParamView, ParamTarget, ParamKeyType, ParamTolerance, ParamSoftness, ParamChoke };
// Popup values count from 1, in the order of the choices in kStrings.
enum KeyType { KeyBrighter = 1, KeyDarker = 2, KeySimilar = 3, KeyDissimilar = 4 };
constexpr Fixed kPercentMax = 100 << 16;
constexpr ParamDef kParams[] = {
    PopupParam(StrView, StrViews, 3, ViewFinal),
    IntSliderParam(StrTarget, 0, 255, 0, 255, 0),
    PopupParam(StrKeyType, StrKeyTypes, 4, KeyDarker),
    FixedSliderParam(StrTolerance, 0, kPercentMax, 0, kPercentMax, 15 << 16, 1, 1),
    FixedSliderParam(StrSoftness, 0, kPercentMax, 0, kPercentMax, 0, 1, 1),
    FixedSliderParam(StrChoke, -100 << 16, 100 << 16, -10 << 16, 10 << 16, 0, 2, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// Tolerance and softness as plain luminance steps; the tolerance acts only for the two distance
// types (dissimilar keeps pixels within it, so its threshold is negative).
void SetupLumaMatch(EffectInput* input, ParamSlot** params, MatchRecord* r) {
  const Fixed tolerance = ClampInt(params[ParamTolerance]->u.fixedSlider.value, 0, kPercentMax);
  r->input = input;
  // 100 percent gives 6553600 / 100 / 256 = 256 and 50 percent gives 128; the tolerance below is
  // scaled to half of that, with 128 at 100 percent.
  r->soft = ClampInt(params[ParamSoftness]->u.fixedSlider.value, 0, kPercentMax) / 100 / 256;
  r->key = uint32_t(ClampInt(params[ParamTarget]->u.intSlider.value, 0, 255)) << 8;
  switch (params[ParamKeyType]->u.popup.value) {
    case KeyBrighter: r->tol = 0, r->distance = LumaBrighter; break;
    // The default of 15 percent gives 983040 / 100 = 9830, and 9830 >> 9 = 19.
    case KeySimilar: r->tol = (tolerance / 100) >> 9, r->distance = LumaSimilar; break;
    // The extra -1 keeps the threshold below zero even at tolerance 0, where -1 >> 9 is still -1.
    // At 15 percent, -9831 >> 9 rounds down to -20.
    case KeyDissimilar: r->tol = (tolerance / -100 - 1) >> 9, r->distance = LumaDissimilar; break;
    // Takes KeyDarker and also any value the popup does not list.
    default: r->tol = 0, r->distance = LumaDarker; break;
  }
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  return RenderOneKey(input, reply, params, output, params[ParamView]->u.popup.value,
                      params[ParamChoke]->u.fixedSlider.value, SetupLumaMatch, FinalMatteKernel);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::brightkey

ORVANE_EFFECT(orv::brightkey::kModule)

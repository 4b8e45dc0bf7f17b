// SPDX-License-Identifier: MIT
// Duokey2: the colour-difference keyer whose partial mattes and matte go through brightness and
// contrast tables.
#include "duokey_params.h"
#include "numeric.h"
#include "ramp_table.h"

namespace orv::duokey2 {
namespace {

using namespace duokey;

// Supplies the shared colour-difference pipeline with three lookup tables made from brightness and
// contrast sliders. RenderHandler is instantiated with kVariant, which names the choke parameter
// and the table builder; BuildDuokeyTables then reads the sliders and fills M, A and Bprime. The
// first four parameters and their texts come from the shared header, and the enums here carry on
// from its last index.
constexpr EffectInfo kInfo{
    .name = "Duokey2/B&C (obsolete)",
    .category = "Keying",
    .ballName = "Duokey2/B&C",
    .matchName = "VORN Duokey2/B&C",
    .ballId = 4076,
    .major = 1,
    .minor = 8,
    .globalFlags = 0x200000,
};

enum Str { StrAbout, StrABrightness = StrSpill + 1, StrAContrast, StrBBrightness, StrBContrast, StrMBrightness,
           StrMContrast, StrChoke };
const char* const kStrings[] = {
    "Duokey2/B&C (obsolete), v%ld.%ld\r\rColor-difference keying with brightness and contrast controls"
    ORVANE_ABOUT_BLANKS,
    kAccuracies,
    kViewList,
    "View",
    "Key Color",
    "Color Matching Accuracy",
    "Spill Suppression",
    "Partial A Brightness",
    "Partial A Contrast",
    "Partial B Brightness",
    "Partial B Contrast",
    "Matte Brightness",
    "Matte Contrast",
    "Choke Matte",
    ORVANE_STRINGS_END,
};
// Seven shared texts take 0 to 6 and the six sliders 7 to 12. This checks the enum only; the order
// of kStrings has to be kept in step by hand.
static_assert(StrChoke == 13);

enum Param { ParamABrightness = ParamSpill + 1, ParamAContrast, ParamBBrightness, ParamBContrast, ParamMBrightness,
             ParamMContrast, ParamChoke };
static_assert(ParamChoke == 11);

constexpr Fixed kHundred = 100 << 16;
constexpr ParamDef Amount(int32_t name) {
  return FixedSliderParam(name, -kHundred, kHundred, -kHundred, kHundred, 0, 1, 0);
}
constexpr ParamDef kParams[] = {
    kViewParam, kKeyColorParam, kAccuracyParam, kSpillParam,
    Amount(StrABrightness), Amount(StrAContrast), Amount(StrBBrightness), Amount(StrBContrast),
    Amount(StrMBrightness), Amount(StrMContrast),
    ChokeParam(StrChoke),
};
// The added 1 stands for the input layer, parameter 0, which the table leaves out.
static_assert(std::size(kParams) + 1 == 12);

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

Fixed Value(ParamSlot** params, int32_t index) { return params[index]->u.fixedSlider.value; }

int32_t BuildDuokeyTables(EffectInput* input, ParamSlot** params, DuokeyTables* t) {
  const int32_t view = params[ParamView]->u.popup.value;
  // An "uncorrected" view passes identity for its own table alone, so zero brightness and contrast
  // replace the sliders there while the other two tables keep their settings.
  auto table = [&](Fixed brightness, Fixed contrast, bool identity, uint8_t out[256]) {
    BrightContrastTable(identity ? 0 : brightness, identity ? 0 : contrast, out);
  };
  table(Value(params, ParamMBrightness), Value(params, ParamMContrast), view == ViewMUncorrected, t->M);
  table(Value(params, ParamABrightness), Value(params, ParamAContrast), view == ViewAUncorrected, t->A);
  // B' is made directly: the table of the negated brightness is the inverted partial B table.
  const Fixed bBrightness = ClampInt(Value(params, ParamBBrightness), -kHundred, kHundred);
  // Only the brightness changes sign: 25 percent goes in as -1638400, while the contrast is passed
  // as set.
  table(-bBrightness, Value(params, ParamBContrast), view == ViewBUncorrected, t->Bprime);
  return ErrNone;
}

// Used as the template argument of RenderHandler below, which ties the generic handler to this
// choke index and builder.
constexpr DuokeyVariant kVariant{ParamChoke, BuildDuokeyTables};

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = RenderHandler<kVariant>},
};

}  // namespace
}  // namespace orv::duokey2

ORVANE_EFFECT(orv::duokey2::kModule)

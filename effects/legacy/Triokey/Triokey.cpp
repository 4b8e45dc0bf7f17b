// SPDX-License-Identifier: MIT
// Triokey: keys out pixels near up to three colours and keeps pixels near colours marked "keep",
// in one matching space, with a choke and the removal of colour 1.
#include <algorithm>

#include "effect_frame.h"
#include "keyer.h"

namespace orv::triokey {
namespace {

using namespace legacy;

constexpr EffectInfo kInfo{
    .name = "Triokey (obsolete)",
    .category = "Keying",
    .ballName = "Triokey",
    .matchName = "VORN Triokey",
    .ballId = 4082,
    .major = 1,
    .minor = 6,
    .globalFlags = 0x200000,
};

enum Str { StrAbout, StrOp1, StrOps1, StrColor1, StrTolerance1, StrSoftness1, StrRemoval1, StrOp2, StrOps2, StrColor2,
           StrTolerance2, StrSoftness2, StrOp3, StrOps3, StrColor3, StrTolerance3, StrSoftness3, StrMatch,
           StrMatchChoices, StrChoke, StrView, StrViews };
const char* const kStrings[] = {
    "Triokey (obsolete), v%ld.%ld\r\rKey and keep pixels based on three different colors." ORVANE_ABOUT_BLANKS,
    "Color 1 Operation",
    "None|Key This Color",
    "Color 1",
    "Matching Tolerance 1",
    "Matching Softness 1",
    "Color 1 Removal",
    "Color 2 Operation",
    "None|Key This Color|Keep This Color",
    "Color 2",
    "Matching Tolerance 2",
    "Matching Softness 2",
    "Color 3 Operation",
    "None|Key This Color|Keep This Color",
    "Color 3",
    "Matching Tolerance 3",
    "Matching Softness 3",
    "Match colors",
    "Using RGB|Using Hue|Using Chroma",
    "Choke Matte",
    "View",
    "Final Output|Source Only|Matte Only",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamView, ParamOp1, ParamColor1, ParamTolerance1, ParamSoftness1, ParamRemoval1, ParamOp2,
             ParamColor2, ParamTolerance2, ParamSoftness2, ParamOp3, ParamColor3, ParamTolerance3, ParamSoftness3,
             ParamMatch, ParamChoke };
enum Operation { OpNone = 1, OpKey = 2, OpKeep = 3 };
constexpr Fixed kPercentMax = 100 << 16;
constexpr ParamDef Tolerance(int32_t name) {
  return FixedSliderParam(name, 0, kPercentMax, 0, kPercentMax, 15 << 16, 1, 1);
}
constexpr ParamDef Softness(int32_t name) { return FixedSliderParam(name, 0, kPercentMax, 0, kPercentMax, 0, 1, 1); }
constexpr ParamDef kParams[] = {
    PopupParam(StrView, StrViews, 3, ViewFinal),
    PopupParam(StrOp1, StrOps1, 2, OpKey),
    ColorParam(StrColor1, 0, 0, 255),
    Tolerance(StrTolerance1),
    Softness(StrSoftness1),
    FixedSliderParam(StrRemoval1, 0, kPercentMax, 0, kPercentMax, 0, 1, 1),
    PopupParam(StrOp2, StrOps2, 3, OpNone),
    ColorParam(StrColor2, 0, 0, 255),
    Tolerance(StrTolerance2),
    Softness(StrSoftness2),
    PopupParam(StrOp3, StrOps3, 3, OpNone),
    ColorParam(StrColor3, 0, 0, 255),
    Tolerance(StrTolerance3),
    Softness(StrSoftness3),
    PopupParam(StrMatch, StrMatchChoices, 3, keying::MatchRgb),
    FixedSliderParam(StrChoke, -100 << 16, 100 << 16, -10 << 16, 10 << 16, 0, 2, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The first pass's record: three colours in one space; `match` carries the removal of colour 1
// and the choke for the second pass.
struct TriMatchRecord {
  MatchRecord match;
  KeyMatch colour[3];
  int32_t operation[3];
};

void SetupTriMatch(EffectInput* input, ParamSlot** params, TriMatchRecord* r) {
  const int32_t space = params[ParamMatch]->u.popup.value;
  constexpr Param first[3] = {ParamOp1, ParamOp2, ParamOp3};
  for (int k = 0; k < 3; ++k) {
    ParamSlot* const* p = params + first[k];
    // Colour 1 has its removal between its softness and colour 2's operation.
    r->operation[k] = p[0]->u.popup.value;
    r->colour[k] = SetupKeyMatch(input, space, p[1]->u.color.value, p[2]->u.fixedSlider.value,
                                 p[3]->u.fixedSlider.value);
  }
  MatchRecord& m = r->match;
  m.input = input, m.distance = DistanceOf(space);
  m.removal = RemovalThreshold(params[ParamRemoval1]->u.fixedSlider.value);
  m.removalWidth = kRemovalWidth;
  m.removalKey = keying::KeyWord(input, keying::MatchRgb, params[ParamColor1]->u.color.value);
}

// The matte of the three colours in order: a Keep lifts what the keys before it lowered, a later
// Key lowers it again. It replaces the alpha; the second pass multiplies the layer's alpha in
// once, so a pixel nothing keys comes through unchanged.
int32_t TriMatchKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const TriMatchRecord& r = *static_cast<const TriMatchRecord*>(refcon);
  int32_t m = 255;
  for (int k = 0; k < 3; ++k) {
    const int32_t op = r.operation[k];
    if (op != OpKey && (op != OpKeep || k == 0)) continue;
    const KeyMatch& c = r.colour[k];
    const int32_t ramp = MatchRamp(r.match.distance(r.match.input, c.key, in), c.tol, c.soft);
    if (op == OpKey) m = std::min(m, ramp);
    else m = std::max(m, 255 - ramp);
  }
  *out = *in;
  out->alpha = uint8_t(m);
  return 0;
}

// Command 10: every view but "Matte Only" shows the layer at its own rectangle.
int32_t LayerExtentFrame(EffectInput*, EffectReply* reply, ParamSlot** params, PixelWorld*) {
  if (params[ParamView]->u.popup.value == ViewMatte) return ErrNone;
  const Rect16 e = params[ParamInput]->u.world.extent;
  reply->outWidth = e.right - e.left;
  reply->outHeight = e.bottom - e.top;
  reply->outOriginY = int16_t(-e.top);
  reply->outOriginX = int16_t(-e.left);
  return ErrNone;
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  PixelWorld* layer = &params[ParamInput]->u.world;
  const int32_t view = params[ParamView]->u.popup.value;
  if (view == ViewSource) return CopySource(input, layer, output);
  TriMatchRecord record{};
  SetupTriMatch(input, params, &record);
  const TwoPass passes{TriMatchKernel, &record, FinalKeyKernel, view, params[ParamChoke]->u.fixedSlider.value, true};
  return RenderTwoPass(input, reply, layer, output, &record.match, passes);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .prepareFrame = LayerExtentFrame, .render = Render},
};

}  // namespace
}  // namespace orv::triokey

ORVANE_EFFECT(orv::triokey::kModule)

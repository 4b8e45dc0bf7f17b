// SPDX-License-Identifier: MIT
// Alphasource: the layer's alpha from another layer (a travelling matte): one of ten values of
// each placed matte pixel through a levels table, optionally inverted and multiplied by the
// layer's own alpha. The layer's colour is never changed.
#include <cstddef>

#include "effect_frame.h"
#include "ramp_table.h"
#include "utility_table.h"

namespace orv::alphasource {
namespace {

constexpr EffectInfo kInfo{
    .name = "Alphasource (obsolete)",
    .category = "Channel",
    .ballName = "Alphasource",
    .matchName = "VORN Alphasource",
    .ballId = 4083,
    .major = 1,
    .minor = 2,
    .globalFlags = 0x200440,
};

enum Str { StrAbout, StrMatteLayer, StrUseForMatte, StrInBlack, StrInWhite, StrGamma, StrOutBlack, StrOutWhite,
           StrSizes, StrChannels, StrInvert, StrStretch, StrComposite };
const char* const kStrings[] = {
    "Alphasource (obsolete), v%ld.%ld\r\rCreate traveling mattes." ORVANE_ABOUT_BLANKS,
    "Take Matte From Layer",
    "Use For Matte",
    "Matte Input Black Level",
    "Matte Input White Level",
    "Matte Gamma",
    "Matte Output Black Level",
    "Matte Output White Level",
    "If Layer Sizes Differ",
    "Red Channel|Green Channel|Blue Channel|Alpha Channel|Luminance|Hue|Lightness|Saturation|Full|Off",
    "Invert Matte",
    "Stretch Matte to Fit",
    "Composite Matte with Original",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamMatteLayer, ParamUseForMatte, ParamInBlack, ParamInWhite, ParamGamma, ParamOutBlack,
             ParamOutWhite, ParamInvert, ParamStretch, ParamComposite };
enum Channel { ChannelRed = 1, ChannelGreen, ChannelBlue, ChannelAlpha, ChannelLuminance, ChannelHue,
               ChannelLightness, ChannelSaturation, ChannelFull, ChannelOff };
constexpr ParamDef kParams[] = {
    LayerParam(StrMatteLayer, -1),
    PopupParam(StrUseForMatte, StrChannels, 10, ChannelAlpha),
    IntSliderParam(StrInBlack, 0, 255, 0, 255, 0),
    IntSliderParam(StrInWhite, 0, 255, 0, 255, 255),
    FixedSliderParam(StrGamma, 0, 10 << 16, 0, 5 << 16, 1 << 16, 1, 0),
    IntSliderParam(StrOutBlack, 0, 255, 0, 255, 0),
    IntSliderParam(StrOutWhite, 0, 255, 0, 255, 255),
    CheckboxParam(kNoName, 0, StrInvert),
    CheckboxParam(StrSizes, 1, StrStretch),
    CheckboxParam(kNoName, 1, StrComposite),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The kernels' record.
struct AlphasourceRecord {
  uint8_t invert;
  uint8_t composite;
  int16_t channel;
  const uint8_t* product;  // the host's product table, lent only with composite on
  EffectInput* input;
  PixelMeasureFn luminance, hue, lightness, saturation;
  uint8_t levels[256];
};
static_assert(offsetof(AlphasourceRecord, product) == 4);
static_assert(offsetof(AlphasourceRecord, levels) == 28);

// A level is the low 16 bits of its parameter, sign-extended.
int32_t Level(const ParamSlot* p) { return int16_t(p->u.intSlider.value); }

/// The levels table with the gamma itself as the exponent: a gamma above 1 darkens the middle.
int32_t BuildFixedLevelsTable(EffectInput* input, EffectReply*, ParamSlot** params, uint8_t levels[256]) {
  const Levels l{Level(params[ParamInBlack]), Level(params[ParamInWhite]), Level(params[ParamOutBlack]),
                 Level(params[ParamOutWhite])};
  LevelsTable(l, params[ParamGamma]->u.fixedSlider.value / 65536.0, input->utils->pow, levels);
  return ErrNone;
}

// The matte value (0 to 255) of a placed matte pixel, and the colour routine's result.
int32_t MatteValue(const AlphasourceRecord& r, const ArgbPixel& m, int32_t* a) {
  const uint32_t ref = r.input->effectRef;
  int32_t v = 0, err = ErrNone;
  switch (r.channel) {
    case ChannelRed: *a = m.red; return ErrNone;
    case ChannelGreen: *a = m.green; return ErrNone;
    case ChannelBlue: *a = m.blue; return ErrNone;
    case ChannelAlpha: *a = m.alpha; return ErrNone;
    case ChannelLuminance: err = r.luminance(ref, &m, &v), v /= 100; break;
    case ChannelHue: err = r.hue(ref, &m, &v); break;
    case ChannelLightness: err = r.lightness(ref, &m, &v); break;
    case ChannelSaturation: err = r.saturation(ref, &m, &v); break;
    case ChannelFull: v = 255; break;
    default: v = 0; break;  // Off
  }
  *a = v & 0xFF;
  return err;
}

// Out holds the placed matte pixel on entry; the layer's pixel leaves with the matte as alpha.
int32_t AlphasourceKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const AlphasourceRecord& r = *static_cast<const AlphasourceRecord*>(refcon);
  int32_t a = 0;
  const int32_t err = MatteValue(r, *out, &a);
  if (r.invert) a = 255 - a;
  *out = *in;
  out->alpha = r.levels[a];
  return err;
}

// As AlphasourceKernel, the matte times the layer's own alpha.
int32_t AlphasourceCompositeKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const AlphasourceRecord& r = *static_cast<const AlphasourceRecord*>(refcon);
  int32_t a = 0;
  MatteValue(r, *out, &a);
  if (r.invert) a = 255 - a;
  *out = *in;
  out->alpha = r.product[r.levels[a] * 256 + in->alpha];
  return 0;
}

// The matte centred: a difference is split with the odd pixel on the right (bottom); a larger
// matte is cut alike on both sides, and an odd excess leaves a strip one pixel short, which the
// copy scales onto the output.
void CentredSpan(int32_t out, int32_t matte, int16_t* srcLo, int16_t* srcHi, int16_t* dstLo, int16_t* dstHi) {
  const int32_t k = (out - matte) >> 1;
  if (k >= 0) *dstLo = int16_t(k), *dstHi = int16_t(k + matte), *srcLo = 0, *srcHi = int16_t(matte);
  else *dstLo = 0, *dstHi = int16_t(out), *srcLo = int16_t(-k), *srcHi = int16_t(matte + k);
}

int32_t PlaceMatte(EffectInput* input, PixelWorld* matte, bool stretch, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  if (matte->data != nullptr && stretch) return u.copyWorld(input->effectRef, matte, output, nullptr, nullptr);
  if (int32_t err = u.fillWorld(input->effectRef, nullptr, &output->extent, output)) return err;
  if (matte->data == nullptr) return ErrNone;
  Rect16 src{}, dst{};
  CentredSpan(output->width, matte->width, &src.left, &src.right, &dst.left, &dst.right);
  CentredSpan(output->height, matte->height, &src.top, &src.bottom, &dst.top, &dst.bottom);
  return u.copyWorld(input->effectRef, matte, output, &src, &dst);
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  ParamSlot slot;
  if (int32_t err = input->checkoutParam(input->effectRef, ParamMatteLayer, input->currentTime, input->timeStep,
                                         input->timeScale, &slot))
    return err;
  AlphasourceRecord record{};
  BuildFixedLevelsTable(input, reply, params, record.levels);
  int32_t err = PlaceMatte(input, &slot.u.world, params[ParamStretch]->u.checkbox.value != 0, output);
  record.invert = params[ParamInvert]->u.checkbox.value != 0;
  record.channel = int16_t(params[ParamUseForMatte]->u.popup.value);
  record.composite = params[ParamComposite]->u.checkbox.value != 0;
  record.input = input;
  record.luminance = u.luminance, record.hue = u.hue, record.lightness = u.lightness;
  record.saturation = u.saturation;
  bool lent = false;
  if (err == ErrNone && record.composite) {
    err = u.hostTable(input->effectRef, kHostTableProducts, &record.product);
    lent = err == ErrNone;
  }
  if (err == ErrNone) {
    const Rect16 area{0, 0, int16_t(output->height), int16_t(output->width)};
    err = u.iterate(input, 0, output->height, &params[ParamInput]->u.world, &area, &record,
                    record.composite ? AlphasourceCompositeKernel : AlphasourceKernel, output);
  }
  if (lent) {
    const int32_t released = u.hostTable(input->effectRef, kHostTableRelease);
    if (err == ErrNone) err = released;
  }
  const int32_t checkin = input->checkinParam(input->effectRef, &slot);
  return err != ErrNone ? err : checkin;
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::alphasource

ORVANE_EFFECT(orv::alphasource::kModule)

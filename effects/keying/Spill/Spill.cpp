// SPDX-License-Identifier: MIT
// Spill Suppressor: the channel that carries the key colour is pulled down towards its neighbouring
// channel wherever it exceeds it; the key's hue picks the channel.
#include "effect_frame.h"
#include "numeric.h"

namespace orv::spill {
namespace {

constexpr EffectInfo kInfo{
    .name = "Spill Suppressor",
    .category = "Keying",
    .ballName = "Spill Suppression",
    .matchName = "VORN Spill Suppressor",
    .ballId = 4059,
    .major = 1,
    .minor = 2,
    .globalFlags = 0x440,
};

enum Str { StrAbout, StrColor, StrAccuracy, StrAccuracies, StrSuppression };
const char* const kStrings[] = {
    "Spill Suppressor, v%ld.%ld\r\rRemove the key color's spill from the edges of a keyed layer." ORVANE_ABOUT_BLANKS,
    "Color To Suppress",
    "Color Accuracy",
    "Faster|Better",
    "Suppression",
    ORVANE_STRINGS_END,
};

// "Color Accuracy" is shown but never read: both choices render alike.
enum Param { ParamInput, ParamColor, ParamAccuracy, ParamSuppression };
constexpr ParamDef kParams[] = {
    ColorParam(StrColor, 0, 0, 255),
    PopupParam(StrAccuracy, StrAccuracies, 2, 1),
    FixedSliderParam(StrSuppression, 0, 200 << 16, 0, 100 << 16, 100 << 16, 0, 0),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

// The row kernels' record; the row width first, as the row trick requires.
struct SpillRecord {
  int32_t rowWidth;
  int32_t amount;  // 256 pulls the channel exactly down to its limit
};
static_assert(offsetof(SpillRecord, amount) == 4);

// Channel C limited by channel L (byte offsets in a pixel): the full form at amount 256, else a
// partial pull by amount / 256 (beyond 256 past the limit, down to 0 at most).
template <size_t C, size_t L, bool Full>
int32_t SpillKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const SpillRecord& r = *static_cast<const SpillRecord*>(refcon);
  for (int32_t x = 0; x < r.rowWidth; ++x) {
    out[x] = in[x];
    uint8_t* p = reinterpret_cast<uint8_t*>(&out[x]);
    const int32_t c = p[C], l = p[L];
    if (l >= c) continue;
    if constexpr (Full) {
      p[C] = uint8_t(l);
    } else {
      p[C] = uint8_t(ClampInt(c + (((l - c) * r.amount) >> 8), 0, 255));
    }
  }
  return 0;
}

constexpr size_t kRed = offsetof(ArgbPixel, red), kGreen = offsetof(ArgbPixel, green),
                 kBlue = offsetof(ArgbPixel, blue);

// Red limited by blue, green by red, blue by green.
PixelKernel KernelFor(int32_t degrees, bool full) {
  if (degrees > 60 && degrees <= 180) return full ? SpillKernel<kGreen, kRed, true> : SpillKernel<kGreen, kRed, false>;
  if (degrees > 180 && degrees <= 300) return full ? SpillKernel<kBlue, kGreen, true> : SpillKernel<kBlue, kGreen, false>;
  return full ? SpillKernel<kRed, kBlue, true> : SpillKernel<kRed, kBlue, false>;
}

int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  Rect16 area = output->extent;
  area.right = int16_t(area.left + 1);
  SpillRecord record{output->extent.right - output->extent.left,
                     TruncToInt32(params[ParamSuppression]->u.fixedSlider.value / 65536.0 * 2.56)};
  int32_t h = 0;
  if (int32_t err = input->utils->hue(input->effectRef, &params[ParamColor]->u.color.value, &h)) return err;
  const int32_t degrees = 360 * (h & 0xFF) / 255;
  return input->utils->iterate(input, 0, area.bottom - area.top, &params[ParamInput]->u.world, &area, &record,
                               KernelFor(degrees, record.amount == 256), output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::spill

ORVANE_EFFECT(orv::spill::kModule)

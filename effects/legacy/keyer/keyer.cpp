// SPDX-License-Identifier: MIT
// The keyer of keyer.h.
#include "keyer.h"

#include <cstring>

#include "choke.h"
#include "matte_blur.h"
#include "numeric.h"
#include "utility_table.h"

namespace orv::legacy {
namespace {

// Keys a layer in two passes over the output, with a matte held in the output's alpha between
// them. The first pass turns each pixel's distance from the key into a ramp value; an optional
// blur and the table C then choke it. The second pass reads the layer again and combines it with
// that matte, as a grey view or as the final image. RenderOneKey prepares the MatchRecord and
// RenderTwoPass keeps the order, emptying the colour caches that the kernels update in the record.
constexpr Fixed kPercentMax = 100 << 16;

// The ramp value of a pixel through a one-entry cache of its colour.
uint8_t CachedRamp(MatchCache& cache, const ArgbPixel& p, int32_t tol, int32_t soft,
                   keying::DistanceRoutine distance, EffectInput* input, uint32_t key) {
  // Alpha is not compared because the ramp value is taken to depend on colour alone. The entry
  // holds for one key, tolerance and distance, hence a separate cache for the removal key.
  if (cache.valid && cache.red == p.red && cache.green == p.green && cache.blue == p.blue) return cache.value;
  const uint8_t value = MatchRamp(distance(input, key, &p), tol, soft);
  cache = MatchCache{true, p.red, p.green, p.blue, value};
  return value;
}

// matte * alpha / 255 (floor) with its exact ends.
uint8_t ScaleByMatte(uint8_t matte, uint8_t alpha) {
  // The early returns give what the division would give. In between it truncates: 128 * 200 / 255
  // is 100.
  if (matte == 0 || alpha == 0) return 0;
  if (matte == 255) return alpha;
  if (alpha == 255) return matte;
  return uint8_t(matte * alpha / 255);
}

int32_t Luma(EffectInput* input, const ArgbPixel* pixel) {
  int32_t v = 0;
  input->utils->luminance(input->effectRef, pixel, &v);
  return v / 100;
}

int32_t Target(uint32_t key) { return int32_t((key >> 8) & 0xFF); }

}  // namespace

KeyMatch SetupKeyMatch(EffectInput* input, int32_t space, ArgbPixel colour, Fixed tolerance, Fixed softness) {
  // The percentage is clamped before conversion, and the result is squared to be compared with
  // squared distances without a root.
  const int32_t t = keying::RenderTolerance(space, ClampInt(tolerance, 0, kPercentMax));
  return KeyMatch{keying::KeyWord(input, space, colour), t * t,
                  keying::RenderSoftness(space, ClampInt(softness, 0, kPercentMax))};
}

keying::DistanceRoutine DistanceOf(int32_t space) {
  if (space == keying::MatchHue) return keying::HueDistance;
  if (space == keying::MatchChroma) return ChromaDistance;
  // Any space other than hue and chroma falls back to RGB.
  return keying::RgbDistance;
}

int32_t RemovalThreshold(Fixed removal) {
  // A result of 0 switches the removal off in FinalKeyKernel.
  const int32_t r = keying::RenderTolerance(keying::MatchRgb, ClampInt(removal, 0, kPercentMax));
  return r * r;
}

int32_t ChromaDistance(EffectInput* input, uint32_t key, const ArgbPixel* pixel) {
  int32_t yiq[3] = {0, 0, 0};
  input->utils->rgbToYiq(input->effectRef, pixel, yiq);
  const int32_t di = int32_t((key >> 16) & 0xFF) - keying::ChromaI8(yiq[1]);
  const int32_t dq = int32_t(key >> 24) - keying::ChromaQ8(yiq[2]);
  return di * di + dq * dq;
}

int32_t LumaBrighter(EffectInput* input, uint32_t key, const ArgbPixel* pixel) {
  // Pixels brighter than the target come out negative and so fall low on the ramp: target 100 and
  // luminance 180 give -80.
  return Target(key) - Luma(input, pixel);
}
int32_t LumaDarker(EffectInput* input, uint32_t key, const ArgbPixel* pixel) {
  return Luma(input, pixel) - Target(key);
}
int32_t LumaSimilar(EffectInput* input, uint32_t key, const ArgbPixel* pixel) {
  const int32_t d = Luma(input, pixel) - Target(key);
  return d < 0 ? -d : d;
}
int32_t LumaDissimilar(EffectInput* input, uint32_t key, const ArgbPixel* pixel) {
  // A pixel equal to the target gives 0, the largest possible value. With a tolerance of -20 and
  // no softness, a difference of 50 is keyed out and one of 5 is kept.
  return -LumaSimilar(input, key, pixel);
}

int32_t MatchKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  // Transparent pixels skip the distance and leave the cache untouched.
  if (in->alpha == 0) {
    *out = ArgbPixel{0, 0, 0, 0};
    return 0;
  }
  MatchRecord& r = *static_cast<MatchRecord*>(refcon);
  const uint8_t value = CachedRamp(r.cache, *in, r.tol, r.soft, r.distance, r.input, r.key);
  *out = *in;
  out->alpha = value;
  return 0;
}

int32_t MatteOnlyKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const MatchRecord& r = *static_cast<const MatchRecord*>(refcon);
  // The first pass left the matte in out->alpha, which must be read before the grey overwrites it.
  const uint8_t v = ScaleByMatte(r.C[out->alpha], in->alpha);
  *out = ArgbPixel{255, v, v, v};
  return 0;
}

int32_t FinalMatteKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const MatchRecord& r = *static_cast<const MatchRecord*>(refcon);
  const uint8_t v = r.C[out->alpha];
  // Colour is cleared along with alpha, so nothing of a fully keyed pixel remains.
  if (v == 0) {
    *out = ArgbPixel{0, 0, 0, 0};
    return 0;
  }
  *out = *in;
  if (v != 255) out->alpha = uint8_t(in->alpha * v / 255);
  return 0;
}

ArgbPixel PullTowardGrey(ArgbPixel p, uint8_t b) {
  // The weights add up to 100, and the 50 rounds to nearest. Pure green (0, 255, 0) gives 150.
  const int32_t luma = (30 * p.red + 59 * p.green + 11 * p.blue + 50) / 100;
  // At b = 255 nothing moves; at b = 0 the pull is 255/256, just short of grey. Pure green then
  // becomes (149, 151, 149).
  const auto pull = [&](uint8_t c) { return uint8_t(c + (luma - c) * (255 - b) / 256); };  // truncates toward 0
  p.red = pull(p.red), p.green = pull(p.green), p.blue = pull(p.blue);
  return p;
}

int32_t FinalKeyKernel(void* refcon, int32_t x, int32_t y, ArgbPixel* in, ArgbPixel* out) {
  FinalMatteKernel(refcon, x, y, in, out);
  MatchRecord& r = *static_cast<MatchRecord*>(refcon);
  // The colour of an invisible pixel does not matter, and a threshold of 0 means no removal.
  if (out->alpha == 0 || r.removal == 0) return 0;
  const uint8_t b =
      CachedRamp(r.removalCache, *in, r.removal, r.removalWidth, keying::RgbDistance, r.input, r.removalKey);
  // 255 means the colour lies beyond the removal ramp. The distance was measured on the layer's
  // pixel, and alpha keeps the value the matte gave it.
  if (b != 255) {
    const ArgbPixel pulled = PullTowardGrey(*out, b);
    out->red = pulled.red, out->green = pulled.green, out->blue = pulled.blue;
  }
  return 0;
}

int32_t CopySource(EffectInput* input, PixelWorld* layer, PixelWorld* output) {
  const Rect16 src{int16_t(-input->originY), int16_t(-input->originX), int16_t(output->height - input->originY),
                   int16_t(output->width - input->originX)};
  return input->utils->copyWorld(input->effectRef, layer, output, &src, nullptr);
}

int32_t MatchProgressTotal(const EffectInput* input, const PixelWorld* output, Fixed choke) {
  int32_t total = 2 * output->height;
  // A 640 by 480 output with a choke at quality 1 totals 960 + 2240 = 3200.
  if (choke != 0) total += (output->width + output->height) * (input->quality == 1 ? 2 : 1);
  return total;
}

int32_t RenderTwoPass(EffectInput* input, EffectReply* reply, PixelWorld* layer, PixelWorld* output,
                      MatchRecord* record, const TwoPass& passes) {
  const UtilityTable& u = *input->utils;
  const int32_t total = MatchProgressTotal(input, output, passes.choke);
  const Point16 origin{int16_t(input->originY), int16_t(input->originX)};
  const auto pass = [&](int32_t base, void* refcon, PixelKernel kernel) {
    if (passes.useOrigin) return u.iterateOrigin(input, base, total, layer, nullptr, &origin, refcon, kernel, output);
    return u.iterate(input, base, total, layer, nullptr, refcon, kernel, output);
  };
  // A remembered value from another key or tolerance would otherwise be returned for a matching
  // colour.
  record->cache.valid = false;
  if (int32_t err = pass(0, passes.firstRecord, passes.first)) return err;
  int32_t done = output->height;
  double radius = 0;
  // Built even for a choke of 0, because the second-pass kernels look up C unconditionally.
  BuildChokeTable(input, passes.choke, record->C, &radius);
  if (passes.choke != 0)
    if (int32_t err = MatteBlur(radius, input, reply, &done, output)) return err;
  record->removalCache.valid = false;
  // The second pass gets `record` even if the first ran on another one, so C and the removal
  // values must be in `record`.
  return pass(done, record, passes.view == ViewMatte ? MatteOnlyKernel : passes.final);
}

int32_t RenderOneKey(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output, int32_t view,
                     Fixed choke, MatchSetup setup, PixelKernel final) {
  PixelWorld* layer = &params[0]->u.world;
  if (view == ViewSource) return CopySource(input, layer, output);
  // Zeroing leaves the removal off unless `setup` fills it in.
  MatchRecord record{};
  setup(input, params, &record);
  return RenderTwoPass(input, reply, layer, output, &record, TwoPass{MatchKernel, &record, final, view, choke, true});
}

}  // namespace orv::legacy

// SPDX-License-Identifier: MIT
#include "duokey_pipeline.h"

#include "choke.h"
#include "four_up.h"
#include "matte_blur.h"
#include "numeric.h"
#include "pixel_ops.h"
#include "ramp_table.h"

namespace orv::duokey {
namespace {

// Renders one View of a keyer as a chain of passes over dst that share a single DuokeyTables
// record. RenderDuokey chooses between one View and the four-up, and RenderKeyedView fills the
// record, moves the key onto blue and runs the View's kernel. Most kernels read the normalised
// colour from `out` and the layer's own alpha from `in`, so the normalising pass must come first.
// For Views 7 and 8 the matte then travels in dst's alpha through blur and choke, and the layer's
// alpha is multiplied in at the end.
const DuokeyTables& Tables(void* refcon) { return *static_cast<const DuokeyTables*>(refcon); }

// XOR undoes itself, so a second call with the same mask restores the colour. On the hue path the
// mask is zero and this changes nothing.
ArgbPixel Masked(ArgbPixel p, ArgbPixel mask) {
  return ArgbPixel{p.alpha, uint8_t(p.red ^ mask.red), uint8_t(p.green ^ mask.green), uint8_t(p.blue ^ mask.blue)};
}

// Av from red', Bv from blue' through the inverted table.
uint32_t PartialA(const DuokeyTables& t, ArgbPixel q) { return t.A[q.red]; }
// Since B'[i] is 255 - B[255 - i], this equals B[255 - blue']. With an identity B, a blue' of 200
// gives 55.
uint32_t PartialB(const DuokeyTables& t, ArgbPixel q) { return 255u - t.Bprime[q.blue]; }
// Partials of 100 and 50 give 255 - 155 * 205 / 255 = 131. Either partial at 255 forces 255, and
// only two zeros give 0.
uint32_t Screen(const DuokeyTables& t, ArgbPixel q) {
  return 255u - (255u - PartialA(t, q)) * (255u - PartialB(t, q)) / 255u;
}

ArgbPixel Grey(uint8_t g) { return ArgbPixel{255, g, g, g}; }

// A View the popup cannot hold (the separator, or a damaged value) shows the final output.
int32_t ViewOf(ParamSlot** params) {
  const int32_t view = params[ParamView]->u.popup.value;
  return (view >= ViewSource && view <= ViewFinal) || view == ViewFourUp ? view : ViewFinal;
}

// The key's hue turned onto blue (240 degrees), in Fixed degrees.
Fixed KeyRotation(EffectInput* input, ParamSlot** params) {
  Fixed hls[3] = {0, 0, 0};
  input->utils->rgbToHls(input->effectRef, &params[ParamKeyColor]->u.color.value, hls);
  return Fixed(uint32_t(240 << 16) - uint32_t(hls[0]));  // unsigned: no hue a host answers overflows
}

// Equal channels have no hue to turn, so such a key goes to the mask path.
bool IsGrey(ArgbPixel key) { return key.red == key.green && key.green == key.blue; }

// Red and green are inverted above 127, blue below it: the key then lies near (0, 0, 255).
ArgbPixel KeyMask(ArgbPixel key) {
  // A key of (40, 200, 60) gets the mask (0, 255, 255) and becomes (40, 55, 195).
  return ArgbPixel{0, uint8_t(key.red > 127 ? 0xFF : 0), uint8_t(key.green > 127 ? 0xFF : 0),
                   uint8_t(key.blue < 127 ? 0xFF : 0)};
}

}  // namespace

int32_t HueRotateKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const DuokeyTables& t = Tables(refcon);
  const ArgbPixel p = *in;  // in and out may be the same pixel
  Fixed hls[3] = {0, 0, 0};
  t.rgbToHls(t.effectRef, &p, hls);
  // The same kernel serves both directions: the way back only negates the rotation in the record.
  hls[0] = WrapHue(hls[0], t.rotation);
  *out = p;
  t.hlsToRgb(t.effectRef, hls, out);
  return 0;
}

int32_t PartialAKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  // The normalised colour in `out` has to be read before the grey replaces it.
  const DuokeyTables& t = Tables(refcon);
  *out = Grey(ScaleBy(PartialA(t, Masked(*out, t.mask)), in->alpha));
  return 0;
}

int32_t PartialBKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const DuokeyTables& t = Tables(refcon);
  *out = Grey(ScaleBy(PartialB(t, Masked(*out, t.mask)), in->alpha));
  return 0;
}

int32_t RawMatteKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  const DuokeyTables& t = Tables(refcon);
  *out = Grey(ScaleBy(Screen(t, Masked(*out, t.mask)), in->alpha));
  return 0;
}

int32_t CorrectedMatteKernel(void* refcon, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
  const DuokeyTables& t = Tables(refcon);
  // Only alpha is written, because the blur and ShowChokedKernel look for the matte there. The
  // layer's alpha is left for that last pass.
  out->alpha = t.M[Screen(t, Masked(*out, t.mask))];
  return 0;
}

int32_t FinalColorKernel(void* refcon, int32_t, int32_t, ArgbPixel*, ArgbPixel* out) {
  const DuokeyTables& t = Tables(refcon);
  ArgbPixel q = Masked(*out, t.mask);
  // The matte comes from the pixel as it enters, before the spill moves its blue.
  const uint8_t matte = t.M[Screen(t, q)];
  // Only blue in excess of green counts as spill. With spill at 0x8000, blue 200 over green 100
  // becomes 150; at 0x10000 blue drops to green.
  if (t.spill != 0 && q.blue > q.green)
    q.blue = uint8_t(((0x10000u - uint32_t(t.spill)) * q.blue + uint32_t(t.spill) * q.green) / 65536u);
  *out = Masked(q, t.mask);
  // Set last, because the unmasked copy of q still carries the old alpha.
  out->alpha = matte;
  return 0;
}

int32_t ShowChokedKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  *out = Grey(ScaleBy(Tables(refcon).C[out->alpha], in->alpha));
  return 0;
}

int32_t ApplyChokeKernel(void* refcon, int32_t, int32_t, ArgbPixel* in, ArgbPixel* out) {
  // The layer's alpha enters after the choke, so a transparent layer pixel stays transparent
  // whatever the blur spread into it.
  out->alpha = ScaleBy(Tables(refcon).C[out->alpha], in->alpha);
  return 0;
}

void DuokeyLevels(EffectInput* input, int32_t inBlack, int32_t inWhite, Fixed gamma, int32_t outBlack,
                  int32_t outWhite, bool identity, uint8_t table[256]) {
  if (identity) inBlack = 0, inWhite = 255, gamma = 1 << 16, outBlack = 0, outWhite = 255;
  // Crossed levels such as 200 and 100 both become 150, so the ramp is never built with black
  // above white.
  if (inBlack > inWhite) inBlack = inWhite = (inBlack + inWhite) / 2;
  BuildRampTable(input, inBlack, inWhite, outBlack, outWhite, gamma / 65536.0, 1, table);
}

void InvertPartialB(const uint8_t B[256], uint8_t Bprime[256]) {
  // The table is mirrored in index and value, so an identity B stays an identity.
  for (int i = 0; i < 256; ++i) Bprime[i] = uint8_t(255 - B[255 - i]);
}

Rect16 LayerRectUnder(const EffectInput* input, const PixelWorld* dst) {
  // The rectangle keeps dst's size and only shifts: a height of 100 with originY 10 spans rows -10
  // to 90.
  return Rect16{int16_t(-input->originY), int16_t(-input->originX), int16_t(dst->height - input->originY),
                int16_t(dst->width - input->originX)};
}

bool TakesHuePath(EffectInput* input, ParamSlot** params) {
  // The host conversion runs only after the two cheap tests pass. A key already at 240 degrees has
  // rotation 0 and takes the mask path.
  return params[ParamAccuracy]->u.popup.value == MoreAccurate && !IsGrey(params[ParamKeyColor]->u.color.value) &&
         KeyRotation(input, params) != 0;
}

// `view` must lie between ViewAUncorrected and ViewFinal, since it indexes the kernel table
// directly.
int32_t RenderKeyedView(const DuokeyVariant& v, EffectInput* input, EffectReply* reply, ParamSlot** params,
                        int32_t view, int32_t base, int32_t total, PixelWorld* dst) {
  const UtilityTable& u = *input->utils;
  PixelWorld* layer = &params[ParamInput]->u.world;
  DuokeyTables t{};
  v.buildTables(input, params, &t);
  BuildChokeTable(input, params[v.chokeParam]->u.fixedSlider.value, t.C, &t.chokeRadius);
  t.spill = ClampInt(params[ParamSpill]->u.fixedSlider.value, 0, 0x10000);  // unsigned weights below
  t.rgbToHls = u.rgbToHls, t.hlsToRgb = u.hlsToRgb;
  t.effectRef = input->effectRef;
  const int32_t h = dst->height;
  // `base` is captured by reference, so each pass reports from wherever the earlier passes have
  // moved it.
  auto iterate = [&](PixelWorld* src, PixelKernel kernel) {
    return u.iterate(input, base, total, src, nullptr, &t, kernel, dst);
  };

  if (TakesHuePath(input, params)) {
    t.rotation = KeyRotation(input, params);
    if (int32_t err = iterate(layer, HueRotateKernel)) return err;
    base += h;
  } else {
    // The rotation stays 0 here, which later tells the final view that there is no hue to turn
    // back.
    t.mask = KeyMask(params[ParamKeyColor]->u.color.value);
    const Rect16 source = LayerRectUnder(input, dst);
    if (int32_t err = u.copyWorld(input->effectRef, layer, dst, &source, nullptr)) return err;
  }

  // Corrected and uncorrected partials share a kernel because their difference lies in the tables
  // that buildTables fills. The order must follow the View enum.
  static constexpr PixelKernel kViewKernels[] = {PartialAKernel, PartialAKernel, PartialBKernel, PartialBKernel,
                                                 RawMatteKernel, CorrectedMatteKernel, FinalColorKernel};
  if (int32_t err = iterate(layer, kViewKernels[view - ViewAUncorrected])) return err;
  // The partials and the raw matte are finished greys by now; a choke would read their alpha of
  // 255 as a matte.
  if (view != ViewMCorrected && view != ViewFinal) return ErrNone;
  base += h;
  if (params[v.chokeParam]->u.fixedSlider.value != 0) {
    // The blur works on dst in place and gets `base` by address to carry the progress on.
    if (int32_t err = MatteBlur(t.chokeRadius, input, reply, &base, dst)) return err;
  }
  if (view == ViewMCorrected) return iterate(layer, ShowChokedKernel);
  // Only the hue path needs this pass, as FinalColorKernel has already removed the mask. Source
  // and target are both dst, and the matte in its alpha must survive the turn.
  if (t.rotation != 0) {
    t.rotation = -t.rotation;
    if (int32_t err = iterate(dst, HueRotateKernel)) return err;
    base += h;
  }
  return iterate(layer, ApplyChokeKernel);
}

int32_t RenderDuokeyView(const DuokeyVariant& v, EffectInput* input, EffectReply* reply, ParamSlot** params,
                         int32_t base, int32_t total, PixelWorld* dst) {
  const int32_t view = ViewOf(params);
  if (view == ViewSource)
    return input->utils->copyWorld(input->effectRef, &params[ParamInput]->u.world, dst, nullptr, nullptr);
  return RenderKeyedView(v, input, reply, params, view, base, total, dst);
}

int32_t CountViewProgress(const DuokeyVariant& v, EffectInput* input, ParamSlot** params, int32_t* count,
                          const PixelWorld* dst) {
  const int32_t view = ViewOf(params), h = dst->height, w = dst->width;
  *count = 0;
  if (view == ViewSource) return ErrNone;
  *count = (TakesHuePath(input, params) ? 2 * h : 0) + h;
  if (view != ViewMUncorrected) {
    // The blur is counted in rows plus columns, doubled at quality 1: 640 by 480 gives 1120, or
    // 2240.
    const int32_t blur = (w + h) * (input->quality == 1 ? 2 : 1);
    *count += (params[v.chokeParam]->u.fixedSlider.value != 0 ? blur : 0) + h;
  }
  return ErrNone;
}

namespace {

// Borrowed pointers only. The context sits on RenderDuokey's stack and need last only until
// RenderFourUp returns.
struct FourUpContext {
  const DuokeyVariant* variant;
  EffectInput* input;
  EffectReply* reply;
  ParamSlot** params;
};

int32_t CountView(void* context, int32_t, PixelWorld* dst) {
  const auto& c = *static_cast<FourUpContext*>(context);
  int32_t count = 0;
  CountViewProgress(*c.variant, c.input, c.params, &count, dst);
  return count;
}

// The unnamed number is ignored: the View is read again from the parameters, in the slot whose
// index RenderDuokey passes as ParamView.
int32_t RenderView(void* context, int32_t, int32_t done, int32_t total, PixelWorld* dst) {
  const auto& c = *static_cast<FourUpContext*>(context);
  return RenderDuokeyView(*c.variant, c.input, c.reply, c.params, done, total, dst);
}

}  // namespace

int32_t RenderDuokey(const DuokeyVariant& v, EffectInput* input, EffectReply* reply, ParamSlot** params,
                     PixelWorld* output) {
  if (ViewOf(params) != ViewFourUp) {
    int32_t total = 0;
    CountViewProgress(v, input, params, &total, output);
    return RenderDuokeyView(v, input, reply, params, 0, total, output);
  }
  FourUpContext context{&v, input, reply, params};
  const FourUpViews views{ParamView, {ViewACorrected, ViewBCorrected, ViewMCorrected, ViewFinal}, &context,
                          CountView, RenderView};
  return RenderFourUp(input, params, output, views);
}

}  // namespace orv::duokey

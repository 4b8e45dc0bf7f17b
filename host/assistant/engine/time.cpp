// SPDX-License-Identifier: MIT
// Exact time arithmetic on TDB_TimeRecord rationals, layer and composition time, the frame grid.
// A result keeps the first operand's scale when it is exact there, else takes the exact common
// scale, and only when no int32/uint32 pair holds it exactly is it rounded to the nearest unit of
// the first operand's scale (halves up). A value beyond int32 is kHostErrTime.
#include <cstdio>
#include <numeric>

#include "host_api_timeline.h"
#include "host_state.h"
#include "classlib/window_host.h"

namespace orv::host::assist {
namespace {

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Nearest integer to num / den (den > 0), halves up. Taken from the remainder, not from
// (2 num + den) / 2 den, which would overflow for a numerator past half the range.
int64_t RoundDiv(int64_t num, int64_t den) {
  const int64_t below = FloorDiv(num, den), rest = num - below * den;  // 0 <= rest < den
  return rest >= den - rest ? below + 1 : below;
}

// The time num / den seconds (den > 0), preferably in `prefer` units per second.
int32_t MakeTime(int64_t num, int64_t den, uint32_t prefer, TDB_TimeRecord* out) {
  int64_t scaled = 0;
  if (prefer != 0 && !__builtin_mul_overflow(num, int64_t{prefer}, &scaled) && scaled % den == 0 &&
      FitsInt32(scaled / den)) {
    *out = {int32_t(scaled / den), prefer};
    return 0;
  }
  const int64_t g = std::gcd(num < 0 ? -num : num, den);
  for (int64_t d : {den, den / (g == 0 ? 1 : g)}) {
    const int64_t n = num / (den / d);
    if (d <= int64_t(UINT32_MAX) && FitsInt32(n)) {
      *out = {int32_t(n), uint32_t(d)};
      return 0;
    }
  }
  if (prefer == 0 || __builtin_mul_overflow(num, int64_t{prefer}, &scaled)) return kHostErrTime;
  const int64_t v = RoundDiv(scaled, den);
  if (!FitsInt32(v)) return kHostErrTime;
  *out = {int32_t(v), prefer};
  return 0;
}

// a + sign * b.
int32_t AddTimes(const TDB_TimeRecord& a, const TDB_TimeRecord& b, int sign, TDB_TimeRecord* out) {
  if (a.timeScale == 0 || b.timeScale == 0) return kHostErrParam;
  const int64_t g = std::gcd(int64_t{a.timeScale}, int64_t{b.timeScale});
  int64_t l = 0, na = 0, nb = 0, n = 0;
  if (__builtin_mul_overflow(int64_t{a.timeScale} / g, int64_t{b.timeScale}, &l) ||
      __builtin_mul_overflow(int64_t{a.timeValue}, l / a.timeScale, &na) ||
      __builtin_mul_overflow(int64_t{b.timeValue} * sign, l / b.timeScale, &nb) ||
      __builtin_add_overflow(na, nb, &n))
    return kHostErrTime;
  return MakeTime(n, l, a.timeScale, out);
}

int32_t MulTime(const TDB_TimeRecord& t, TDB_Ratio r, uint32_t scale, TDB_TimeRecord* out) {
  if (t.timeScale == 0 || r.den == 0) return kHostErrParam;
  if (r.den < 0) r = {-r.num, -r.den};
  int64_t num = 0, den = 0;
  if (__builtin_mul_overflow(int64_t{t.timeValue}, int64_t{r.num}, &num) ||
      __builtin_mul_overflow(int64_t{t.timeScale}, int64_t{r.den}, &den))
    return kHostErrTime;
  return MakeTime(num, den, scale != 0 ? scale : t.timeScale, out);
}

}  // namespace

bool ToKeyGrid(const TDB_TimeRecord& t, uint32_t scale, int32_t* out) {
  if (t.timeScale == 0) return false;
  int64_t num = 0, grid = INT64_MAX;
  if (!__builtin_mul_overflow(int64_t{t.timeValue}, int64_t{scale}, &num)) grid = RoundDiv(num, t.timeScale);
  if (FitsInt32(grid)) {
    *out = int32_t(grid);
    return true;
  }
  // A time the stream's key times cannot hold: the refusal is a bad argument, said in words.
  char words[160];
  std::snprintf(words, sizeof words, "the time %.6g s is past the key times a stream of %u units a second holds",
                double(t.timeValue) / t.timeScale, unsigned(scale));
  NoteHostAnswer(kHostErrParam, words);
  return false;
}

int32_t LayerToComp(const Layer* layer, const TDB_TimeRecord& in, TDB_TimeRecord* out) {
  TDB_TimeRecord stretched{};
  if (int32_t e = MulTime(in, layer->stretch, in.timeScale, &stretched)) return e;
  return AddTimes(stretched, layer->offset, 1, out);
}

int32_t CompToLayer(const Layer* layer, const TDB_TimeRecord& in, TDB_TimeRecord* out) {
  TDB_TimeRecord local{};
  if (int32_t e = AddTimes(in, layer->offset, -1, &local)) return e;
  return MulTime(local, {layer->stretch.den, layer->stretch.num}, in.timeScale, out);
}

}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

int32_t TDB_AddTime(const TDB_TimeRecord* a, const TDB_TimeRecord* b, int32_t, TDB_TimeRecord* out) {
  if (int32_t e = Enter("TDB_AddTime", "%s, %s", T(a).c_str(), T(b).c_str())) return e;
  if (!a || !b || !out) return kHostErrParam;
  const TDB_TimeRecord x = *a, y = *b;  // out may alias either
  return AddTimes(x, y, 1, out);
}

int32_t TDB_SubTime(const TDB_TimeRecord* a, const TDB_TimeRecord* b, int32_t, TDB_TimeRecord* out) {
  if (int32_t e = Enter("TDB_SubTime", "%s, %s", T(a).c_str(), T(b).c_str())) return e;
  if (!a || !b || !out) return kHostErrParam;
  const TDB_TimeRecord x = *a, y = *b;
  return AddTimes(x, y, -1, out);
}

int32_t TDB_MulTime(const TDB_TimeRecord* t, const TDB_Ratio* ratio, uint32_t scale, TDB_TimeRecord* out) {
  if (int32_t e = Enter("TDB_MulTime", "%s, {%d, %d}, %u", T(t).c_str(), ratio ? ratio->num : 0,
                        ratio ? ratio->den : 0, scale))
    return e;
  if (!t || !ratio || !out) return kHostErrParam;
  const TDB_TimeRecord x = *t;
  return MulTime(x, *ratio, scale, out);
}

int32_t TDB_CompareTime(const TDB_TimeRecord* a, const TDB_TimeRecord* b, int32_t* sign) {
  if (int32_t e = Enter("TDB_CompareTime", "%s, %s", T(a).c_str(), T(b).c_str())) return e;
  if (!a || !b || !sign || a->timeScale == 0 || b->timeScale == 0) return kHostErrParam;
  // |value| < 2^31 and scale < 2^32, so each product fits in int64.
  const int64_t l = int64_t{a->timeValue} * b->timeScale, r = int64_t{b->timeValue} * a->timeScale;
  *sign = l < r ? -1 : (l > r ? 1 : 0);
  return 0;
}

int32_t BEE_LayerToCompTime(BEE_LayerH layerH, const TDB_TimeRecord* in, TDB_TimeRecord* out) {
  if (int32_t e = Enter("BEE_LayerToCompTime", "%p, %s", (void*)layerH, T(in).c_str())) return e;
  const Layer* layer = FindLayer(layerH);
  if (!layer || !in || !out) return kHostErrParam;
  const TDB_TimeRecord x = *in;
  return LayerToComp(layer, x, out);
}

int32_t BEE_CompToLayerTime(BEE_LayerH layerH, const TDB_TimeRecord* in, TDB_TimeRecord* out) {
  if (int32_t e = Enter("BEE_CompToLayerTime", "%p, %s", (void*)layerH, T(in).c_str())) return e;
  const Layer* layer = FindLayer(layerH);
  if (!layer || !in || !out) return kHostErrParam;
  const TDB_TimeRecord x = *in;
  return CompToLayer(layer, x, out);
}

// The nearest multiple of the step (halves up), in the step's scale.
int32_t TDB_RoundToNearestTime(const TDB_TimeRecord* t, const TDB_TimeRecord* step, TDB_TimeRecord* out) {
  if (int32_t e = Enter("TDB_RoundToNearestTime", "%s, %s", T(t).c_str(), T(step).c_str())) return e;
  if (!t || !step || !out || t->timeScale == 0 || step->timeScale == 0 || step->timeValue <= 0) return kHostErrParam;
  int64_t num = 0, den = 0, value = 0;
  if (__builtin_mul_overflow(int64_t{t->timeValue}, int64_t{step->timeScale}, &num) ||
      __builtin_mul_overflow(int64_t{t->timeScale}, int64_t{step->timeValue}, &den) ||
      __builtin_mul_overflow(RoundDiv(num, den), int64_t{step->timeValue}, &value) || !FitsInt32(value))
    return kHostErrTime;
  *out = {int32_t(value), step->timeScale};
  return 0;
}

// Snaps to the nearest frame of the composition's grid (halves up), in the frame duration's scale.
int32_t BEE_GridToCompTime(BEE_ItemH item, TDB_TimeRecord* time) {
  if (int32_t e = Enter("BEE_GridToCompTime", "%p, %s", (void*)item, T(time).c_str())) return e;
  const Comp* comp = FindComp(item);
  if (!comp || !time || time->timeScale == 0) return kHostErrParam;
  const TDB_TimeRecord fd = comp->record.frameDuration;
  int64_t num = 0, den = 0, value = 0;
  if (__builtin_mul_overflow(int64_t{time->timeValue}, int64_t{fd.timeScale}, &num) ||
      __builtin_mul_overflow(int64_t{time->timeScale}, int64_t{fd.timeValue}, &den) ||
      __builtin_mul_overflow(RoundDiv(num, den), int64_t{fd.timeValue}, &value) || !FitsInt32(value))
    return kHostErrTime;
  *time = {int32_t(value), fd.timeScale};
  return 0;
}

}  // extern "C"

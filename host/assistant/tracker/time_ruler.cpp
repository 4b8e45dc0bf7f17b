// SPDX-License-Identifier: MIT
// The time ruler's mapping between a layer's source times and the pixels of a strip: time 0 at
// the strip's left edge, the source's duration at its right edge.
#include <cmath>

#include "host_api_timeline.h"
#include "host_state.h"

namespace orv::host::assist {
namespace {

// The ruler's layer and its source duration; null for a spec the host cannot read.
const Layer* RulerLayer(const gp::FEE_RulerSpec* spec, TDB_TimeRecord* duration) {
  if (!spec || spec->kind != 2) return nullptr;
  const Layer* layer = FindLayer(spec->layer);
  if (layer) *duration = SourceDuration(*layer);
  return layer;
}

}  // namespace
}  // namespace orv::host::assist

using namespace orv::host::assist;
using namespace orv;

extern "C" {

int32_t RulerTimeToScreen(const gp::FEE_RulerSpec* spec, const TDB_TimeRecord* time, int16_t* x) {
  if (int32_t e = Enter("RulerTimeToScreen", "%s", T(time).c_str())) return e;
  TDB_TimeRecord d{};
  if (!RulerLayer(spec, &d) || !time || time->timeScale == 0 || !x) return kHostErrParam;
  const Rect16& r = spec->rect;
  if (d.timeValue <= 0 || r.right <= r.left) {
    *x = r.left;
    return 0;
  }
  // width x t / d = width x (value x d's scale) / (scale x d's value): exact while it fits.
  const int64_t width = int64_t{r.right} - r.left;
  const int64_t num = int64_t{time->timeValue} * d.timeScale, den = int64_t{time->timeScale} * d.timeValue;
  int64_t scaled = 0;
  const long double offset = __builtin_mul_overflow(num, width, &scaled)
                                 ? std::floor((long double)num * width / den + 0.5L)
                                 : (long double)FloorDiv(2 * scaled + den, 2 * den);
  const long double at = r.left + offset;
  *x = int16_t(at < r.left ? r.left : (at > r.right ? r.right : at));
  return 0;
}

// In units of one pixel's time where that scale fits (exact for whole pixels), else of the
// duration's scale.
int32_t RulerFloatScreenToTime(const gp::FEE_RulerSpec* spec, double x, TDB_TimeRecord* out) {
  if (int32_t e = Enter("RulerFloatScreenToTime", "%g", x)) return e;
  TDB_TimeRecord d{};
  if (!RulerLayer(spec, &d) || !out || !std::isfinite(x)) return kHostErrParam;
  const Rect16& r = spec->rect;
  const int64_t width = int64_t{r.right} - r.left;
  if (d.timeValue <= 0 || width <= 0) {
    *out = {0, d.timeScale};
    return 0;
  }
  const bool fine = width * d.timeScale <= int64_t{UINT32_MAX};
  const double value = std::floor((x - r.left) * d.timeValue / (fine ? 1 : double(width)) + 0.5);
  if (value < INT32_MIN || value > INT32_MAX) return kHostErrTime;
  *out = {int32_t(value), fine ? uint32_t(width * d.timeScale) : d.timeScale};
  return 0;
}

}  // extern "C"

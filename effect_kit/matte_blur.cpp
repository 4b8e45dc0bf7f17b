// SPDX-License-Identifier: MIT
#include "matte_blur.h"

#include <cmath>

#include "numeric.h"
#include "utility_table.h"

namespace orv {

// Softens a matte's alpha through a blur routine fetched from the host, and turns a choke amount
// into a blur radius and two ramp levels.
int32_t MatteBlur(double radius, EffectInput* input, EffectReply* reply, int32_t* progressDone, PixelWorld* world) {
  if (radius == 0) return ErrNone;
  HostRoutine routine = nullptr;
  int32_t err = input->utils->getRoutine(input->effectRef, 0, 0, SelectBlur, &routine);
  const auto blur = reinterpret_cast<BlurFn>(routine);
  if (err == ErrNone && input->quality == 1) {
    // The halved radius also serves the pass after this block, so a radius of 6 becomes two passes
    // of 3.
    radius /= 2;
    err = blur(input, reply, radius, progressDone, BlurAlphaOnly, world);
    *progressDone += world->width + world->height;
  }
  // This also keeps the blur from being called when getRoutine failed.
  if (err != ErrNone) return err;
  err = blur(input, reply, radius, progressDone, BlurAlphaOnly, world);
  *progressDone += world->width + world->height;
  return err;
}

namespace {
// A zero denominator (no host sends one) counts as full resolution instead of dividing by zero.
double Factor(int32_t num, uint32_t den) { return den == 0 ? 1.0 : double(num) / double(den); }
}  // namespace

int32_t ChokeThresholds(EffectInput* input, Fixed choke, int32_t* low, int32_t* high, double* radius) {
  // The two factors are summed here and halved below, so the radius follows their average.
  const double f = Factor(input->downsampleXNum, input->downsampleXDen) +
                   Factor(input->downsampleYNum, input->downsampleYDen);
  const double c = choke / 65536.0;
  const double centre = c > 0 ? 223 : 32;
  *radius = std::fabs(c) * f / 2;
  // A choke of 2.0 gives 48, so the levels are 175 and 271, clamped to 255. Zero gives the full
  // range 0 to 255.
  const double half = c != 0 ? 96 / std::fabs(c) : 255;
  *low = ClampInt(TruncToInt32(centre - half), 0, 255);
  *high = ClampInt(TruncToInt32(centre + half), 0, 255);
  return ErrNone;
}

}  // namespace orv

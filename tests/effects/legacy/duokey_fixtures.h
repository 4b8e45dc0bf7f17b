// SPDX-License-Identifier: MIT
// What the Duokey tests share: a model of the keying worked out apart from the modules, small
// pictures, and spies on the host's calls.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "distort_fixtures.h"

namespace orv::test::duokey {

constexpr Fixed F(int32_t v) { return v << 16; }

// A levels ramp as the user sets it; the gamma is the exponent, a white below the black a step at
// their whole mean.
struct Levels {
  int32_t inBlack = 0, inWhite = 255;
  double gamma = 1.0;
  int32_t outBlack = 0, outWhite = 255;
};
inline uint8_t LevelOf(const Levels& l, int32_t i) {
  int32_t lo = l.inBlack, hi = l.inWhite;
  if (hi < lo) lo = hi = (lo + hi) / 2;
  double t = i <= lo ? 0 : (i >= hi ? 1 : double(i - lo) / (hi - lo));
  if (l.gamma != 1.0) t = std::pow(t, l.gamma);
  const double v = std::floor(l.outBlack + t * (l.outWhite - l.outBlack) + 0.5);
  return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

struct Tables {
  Levels a, b, m;
};

inline uint8_t Scale(int32_t v, int32_t a) { return uint8_t(v * a / 255); }
inline ArgbPixel Grey(uint8_t v) { return ArgbPixel{255, v, v, v}; }
inline ArgbPixel Xor(ArgbPixel p, ArgbPixel mask) {
  return {p.alpha, uint8_t(p.red ^ mask.red), uint8_t(p.green ^ mask.green), uint8_t(p.blue ^ mask.blue)};
}

// One view (2 to 8) of a layer pixel on the mask path, without spill or choke.
inline ArgbPixel MaskPathView(const Tables& t, int32_t view, ArgbPixel p, ArgbPixel mask) {
  const Levels identity{};
  const ArgbPixel q = Xor(p, mask);
  const int32_t av = LevelOf(view == 2 ? identity : t.a, q.red);
  const int32_t bv = LevelOf(view == 4 ? identity : t.b, 255 - q.blue);
  const int32_t screen = 255 - (255 - av) * (255 - bv) / 255;
  const uint8_t matte = LevelOf(t.m, screen);
  switch (view) {
    case 2: case 3: return Grey(Scale(av, p.alpha));
    case 4: case 5: return Grey(Scale(bv, p.alpha));
    case 6: return Grey(Scale(screen, p.alpha));
    case 7: return Grey(Scale(matte, p.alpha));
    default: return ArgbPixel{Scale(matte, p.alpha), p.red, p.green, p.blue};
  }
}

inline std::string Str(ArgbPixel p) {
  std::string s(1, '(');
  s += std::to_string(p.alpha) + "," + std::to_string(p.red) + "," + std::to_string(p.green) + "," +
       std::to_string(p.blue) + ")";
  return s;
}
#define EXPECT_PIXEL(got, want) EXPECT_EQ(::orv::test::duokey::Str(got), ::orv::test::duokey::Str(want))

// Pixels at the mask's edges (127, 128), the corners of the cube and semi-transparent ones.
inline host::Image Palette() {
  const ArgbPixel pixels[] = {{255, 0, 0, 255},     {255, 255, 0, 0},     {255, 0, 255, 0},     {255, 0, 0, 0},
                              {255, 255, 255, 255}, {255, 127, 128, 127}, {255, 128, 127, 128}, {128, 200, 60, 220},
                              {64, 30, 250, 90},    {0, 90, 80, 70},      {255, 10, 120, 240},  {200, 180, 140, 20}};
  host::Image image(4, 3);
  for (size_t i = 0; i < std::size(pixels); ++i) image.pixels[i] = pixels[i];
  return image;
}

inline void SetColor(host::EffectSession& s, int32_t index, ArgbPixel c) { Value(s, index).u.color.value = c; }

inline int32_t CountCalls(host::EffectSession& s, const std::string& routine, const std::string& args = "") {
  int32_t n = 0;
  for (const host::HostCall& c : s.instrumentation().log) n += c.routine == routine && (args.empty() || c.args == args);
  return n;
}

// Renders with the call log on; the log holds this render's calls afterwards.
inline host::RenderResult LoggedRender(host::EffectSession& s, const host::RenderRequest& request = {}) {
  s.instrumentation().logCalls = true;
  s.instrumentation().log.clear();
  host::RenderResult r = s.Render(request);
  s.instrumentation().logCalls = false;
  return r;
}

// Progress bases rise and never pass the total; neither does the last report.
inline void ExpectProgressWithinTotal(host::EffectSession& s) {
  int32_t last = 0;
  for (const auto& [base, total] : IterateProgress(s)) {
    EXPECT_GE(base, last);
    EXPECT_LE(base, total);
    last = base;
  }
  EXPECT_LE(s.instrumentation().lastProgressDone, s.instrumentation().lastProgressTotal);
}

}  // namespace orv::test::duokey

// SPDX-License-Identifier: MIT
// Tintkey: its frame and definitions, the default key, the softness ramp, the choke's table, blur
// radius and progress, the removal of the key colour, the colour caches against a per-pixel
// reference, and the failure sweep over its render paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"
#include "keyer.h"

namespace orv::test::tintkey_cases {
namespace {

constexpr int64_t F(int64_t v) { return v << 16; }
enum { PView = 1, PKeyColor = 2, PMatch = 3, PTolerance = 4, PSoftness = 5, PChoke = 6, PRemoval = 7 };

const FrameRow kTintkey{"Tintkey", "Linear Color Key (obsolete)", "Keying", 1, 5, 0x200000, "VORN Linear Color Key",
                        1, false, "Key out pixels of a given color.", 46, "Linear Color Key"};

TEST(TintkeyFrame, PropertyListStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kTintkey, {2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16});
  host::EffectSession s(LoadEffect("Tintkey"));
  s.Open();
  const std::vector<Field> keep3e{{0x3e, 2, 1}};  // the popup's default under the sliders
  // The colour keeps the alpha byte the View popup's value left in the slot.
  ExpectDefinitions(
      s, {{"View", ParamPopup, Popup(1, 3), "Final Output|Source Only|Matte Only"},
          {"Key Color", ParamColor, {{0x38, 1, 1}, {0x39, 1, 0}, {0x3a, 1, 0}, {0x3b, 1, -1}, {0x3c, 1, 1}, {0x3f, 1, -1}}},
          {"Match colors", ParamPopup, Popup(1, 3), "Using RGB|Using Hue|Using Chroma"},
          {"Matching Tolerance", ParamFixedSlider, Slider(F(15), 0, F(100), 0, F(100), 1, 1, 0) + keep3e},
          {"Matching Softness", ParamFixedSlider, Slider(0, 0, F(100), 0, F(100), 1, 1, 0) + keep3e},
          {"Choke Matte", ParamFixedSlider, Slider(0, -F(100), F(100), -F(10), F(10), 2, 0, 0) + keep3e},
          {"Key Color Removal", ParamFixedSlider, Slider(0, 0, F(100), 0, F(100), 1, 1, 0) + keep3e}});
  ExpectDefineParamsStopsAtFailure("Tintkey", 7);
}

host::Image Row(std::initializer_list<ArgbPixel> pixels) {
  host::Image img(int32_t(pixels.size()), 1);
  int32_t x = 0;
  for (const ArgbPixel& p : pixels) img.at(x++, 0) = p;
  return img;
}

host::RenderResult RenderTintkey(const host::Image& layer, std::initializer_list<std::pair<int32_t, Fixed>> values,
                                 int32_t quality = 1) {
  host::EffectSession s(LoadEffect("Tintkey"));
  s.SetLayer(0, layer);
  s.Open();
  for (const auto& [index, v] : values) {
    if (index == PView || index == PMatch) SetPopup(s, index, v);
    else SetFixed(s, index, v);
  }
  return s.Render({0, quality});
}

TEST(TintkeyRender, DefaultsKeyWithinDistance66OfBlue) {
  // tol 66 squared 4356, softness 0: a hard edge.
  const host::Image layer = Row({{255, 0, 0, 255},     // d 0
                                 {255, 0, 0, 189},     // d 4356: keyed
                                 {255, 0, 0, 188},     // d 4489: kept
                                 {128, 30, 30, 200},   // d 4825: kept, its alpha as it was
                                 {200, 30, 30, 210},   // d 3825: keyed
                                 {0, 9, 9, 9}});       // transparent: all zero
  const host::RenderResult out = RenderTintkey(layer, {});
  ASSERT_EQ(out.error, 0);
  const ArgbPixel want[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 0, 0, 188}, {128, 30, 30, 200}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int32_t x = 0; x < 6; ++x) EXPECT_TRUE(At(out, x, 0) == want[x]) << x;
  const host::RenderResult matte = RenderTintkey(layer, {{PView, 3}});
  const uint8_t grey[] = {0, 0, 255, 128, 0, 0};
  for (int32_t x = 0; x < 6; ++x) EXPECT_TRUE(At(matte, x, 0) == (ArgbPixel{255, grey[x], grey[x], grey[x]})) << x;
  const host::RenderResult source = RenderTintkey(layer, {{PView, 2}});
  ExpectSameImage(source.output.ToImage(), layer);
}

TEST(TintkeyRender, ChokeTableRadiusAndProgress) {
  // Tolerance 0, softness 100 % (131072): (255, 220, 255) is at 113425 from blue, matte 220;
  // (0, 125, 255) at 15625, matte 30. Choke +10: a ramp from 213 to 232; -10: from 22 to 41.
  const host::Image layer = Row({{255, 255, 220, 255}, {255, 0, 125, 255}, {255, 0, 0, 255}, {255, 255, 255, 0}});
  const struct {
    Fixed choke;
    int32_t quality;
    uint8_t grey[4];
    std::vector<double> radii;
  } rows[] = {
      {0, 1, {220, 30, 0, 255}, {}},                 // no blur, the identity
      {F(10), 1, {94, 0, 0, 255}, {5, 5}},           // 7 / 19 of 255; two passes of half the radius
      {-F(10), 1, {255, 107, 0, 255}, {5, 5}},       // 8 / 19 of 255
      {F(10), 0, {94, 0, 0, 255}, {10}},             // draft: one pass at the full radius
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.choke / 65536.0);
    host::EffectSession s(LoadEffect("Tintkey"));
    s.SetLayer(0, layer);
    s.Open();
    UseSpyBlur(s);
    s.instrumentation().logCalls = true;
    SetPopup(s, PView, 3);
    SetFixed(s, PTolerance, 0);
    SetFixed(s, PSoftness, F(100));
    SetFixed(s, PChoke, r.choke);
    const host::RenderResult out = s.Render({0, r.quality});
    ASSERT_EQ(out.error, 0);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(out, x, 0).red, r.grey[x]) << x;
    ASSERT_EQ(BlurCalls().size(), r.radii.size());
    // Output 4 x 1: the passes count a row each, a blur pass width + height.
    const int32_t total = 2 + (r.choke != 0 ? 5 * int32_t(r.radii.size()) : 0);
    for (size_t i = 0; i < r.radii.size(); ++i) {
      EXPECT_DOUBLE_EQ(BlurCalls()[i].radius, r.radii[i]);
      EXPECT_EQ(BlurCalls()[i].mode, BlurAlphaOnly);
      EXPECT_EQ(BlurCalls()[i].progressDone, 1 + 5 * int32_t(i));
    }
    std::vector<std::string> passes;
    for (const host::HostCall& c : s.instrumentation().log)
      if (c.routine == "iterateOrigin") passes.push_back(c.args);
    const std::string origin = " origin v=0 h=0";
    EXPECT_EQ(passes, (std::vector<std::string>{"progress 0/" + std::to_string(total) + origin,
                                                "progress " + std::to_string(total - 1) + "/" + std::to_string(total) +
                                                    origin}));
  }
}

TEST(TintkeyRender, RemovalPullsColoursNearTheKeyTowardGrey) {
  // Tolerance 0 keys only pure blue. Removal 100 % (443 squared) exceeds every distance: visible
  // pixels move 255/256 of the way to their grey. 50 % is 221 squared, 48841: (0, 0, 30) at 50625
  // has b = 1784 * 255 / 3932 = 115, and moves 140/256 of the way to its grey 3.
  const host::Image layer =
      Row({{200, 200, 100, 50}, {255, 0, 0, 30}, {255, 255, 255, 0}, {0, 200, 100, 50}, {255, 0, 0, 255}});
  const struct {
    Fixed removal;
    ArgbPixel want[5];
  } rows[] = {
      {0, {{200, 200, 100, 50}, {255, 0, 0, 30}, {255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {F(100), {{200, 126, 124, 124}, {255, 2, 2, 4}, {255, 228, 228, 226}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {F(50), {{200, 200, 100, 50}, {255, 1, 1, 16}, {255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.removal / 65536.0);
    const host::RenderResult out = RenderTintkey(layer, {{PTolerance, 0}, {PRemoval, r.removal}});
    ASSERT_EQ(out.error, 0);
    for (int32_t x = 0; x < 5; ++x) EXPECT_TRUE(At(out, x, 0) == r.want[x]) << x;
  }
}

// The result worked out pixel by pixel without any cache, from the keyer's own pieces.
ArgbPixel Reference(EffectInput* input, int32_t space, const legacy::KeyMatch& k, int32_t removal, ArgbPixel in) {
  if (in.alpha == 0) return ArgbPixel{0, 0, 0, 0};
  const uint8_t v = legacy::MatchRamp(legacy::DistanceOf(space)(input, k.key, &in), k.tol, k.soft);
  if (v == 0) return ArgbPixel{0, 0, 0, 0};
  ArgbPixel out = in;
  out.alpha = uint8_t(in.alpha * v / 255);
  const uint32_t blue = 0xFF000000u;
  const uint8_t b = legacy::MatchRamp(keying::RgbDistance(input, blue, &in), removal, legacy::kRemovalWidth);
  if (out.alpha != 0 && removal != 0 && b != 255) {
    const ArgbPixel pulled = legacy::PullTowardGrey(out, b);
    out.red = pulled.red, out.green = pulled.green, out.blue = pulled.blue;
  }
  return out;
}

TEST(TintkeyRender, CachesNeverChangeAResult) {
  // Opens with black (a zeroed cache would claim to know it), then runs of equal colours with
  // different alphas, a transparent pixel inside a run, and colours near the key.
  host::Image layer(14, 2);
  const ArgbPixel row[14] = {{255, 0, 0, 0},     {90, 0, 0, 0},      {255, 0, 0, 255},  {255, 0, 0, 255},
                             {40, 0, 0, 255},    {0, 0, 0, 255},     {255, 0, 0, 255},  {255, 20, 40, 200},
                             {255, 20, 40, 200}, {255, 0, 0, 0},     {255, 40, 60, 120}, {255, 200, 180, 0},
                             {255, 200, 180, 0}, {128, 60, 60, 250}};
  for (int32_t x = 0; x < 14; ++x) layer.at(x, 0) = row[x], layer.at(13 - x, 1) = row[x];
  for (int32_t space : {keying::MatchRgb, keying::MatchHue, keying::MatchChroma}) {
    SCOPED_TRACE(space);
    host::EffectSession s(LoadEffect("Tintkey"));
    s.SetLayer(0, layer);
    s.Open();
    SetPopup(s, PMatch, space);
    SetFixed(s, PTolerance, F(10));
    SetFixed(s, PSoftness, F(30));
    SetFixed(s, PRemoval, F(60));
    const host::RenderResult out = s.Render({});
    ASSERT_EQ(out.error, 0);
    const legacy::KeyMatch k = legacy::SetupKeyMatch(&s.input(), space, ArgbPixel{255, 0, 0, 255}, F(10), F(30));
    const int32_t removal = legacy::RemovalThreshold(F(60));
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 14; ++x)
        EXPECT_TRUE(At(out, x, y) == Reference(&s.input(), space, k, removal, layer.at(x, y))) << x << "," << y;
  }
}

TEST(TintkeyRender, DamagedValuesRenderWithoutFault) {
  // Popups beyond their choices count as the first; sliders beyond their ranges as the nearer end
  // (the choke's blur grows with it but stays a number).
  const std::vector<std::pair<int32_t, Fixed>> rows[] = {
      {{PView, 0}, {PMatch, 9}, {PTolerance, INT32_MAX}, {PSoftness, INT32_MAX}, {PRemoval, INT32_MAX}},
      {{PView, -4}, {PMatch, -1}, {PTolerance, INT32_MIN}, {PSoftness, INT32_MIN}, {PRemoval, INT32_MIN}},
      {{PMatch, 2}, {PChoke, INT32_MIN}, {PSoftness, F(100)}},
      {{PMatch, 3}, {PChoke, INT32_MAX}, {PView, 3}},
  };
  for (const auto& values : rows) {
    host::EffectSession s(LoadEffect("Tintkey"));
    s.SetLayer(0, Ramp(4, 3));
    s.Open();
    for (const auto& [index, v] : values) {
      if (index == PView || index == PMatch) SetPopup(s, index, v);
      else SetFixed(s, index, v);
    }
    EXPECT_EQ(s.Render({}).error, 0);
  }
}

TEST(TintkeySweep, EveryRenderPathCleansUp) {
  const struct {
    int32_t view, space;
    Fixed choke, removal;
    int32_t quality;
  } rows[] = {
      {1, 1, 0, 0, 1}, {1, 2, F(5), F(40), 1}, {3, 3, -F(3), 0, 0}, {2, 1, F(5), 0, 1}, {1, 3, F(2), F(100), 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.view) + " " + std::to_string(r.space));
    host::EffectSession s(LoadEffectOnce("Tintkey"));
    s.SetLayer(0, Ramp(5, 3));
    s.Open();
    SetPopup(s, PView, r.view);
    SetPopup(s, PMatch, r.space);
    SetFixed(s, PChoke, r.choke);
    SetFixed(s, PRemoval, r.removal);
    EXPECT_TRUE(FailureSweep(s, {0, r.quality, 8}));
  }
}

}  // namespace
}  // namespace orv::test::tintkey_cases

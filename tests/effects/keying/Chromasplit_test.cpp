// SPDX-License-Identifier: MIT
// Chromasplit: its frame and definitions with their leftovers, the views on small pictures against
// values worked out apart from the module, progress, the four-up view and the render's sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"

namespace orv::test::chromasplit_cases {
namespace {

// Whole number to 16.16 fixed point: F(60) is 60 * 65536 = 3932160. The int64_t type lets the same
// helper fill the field lists that the definitions are compared with.
constexpr int64_t F(int64_t v) { return v << 16; }
// Parameter numbers in the order of the definitions, the Preview control being number 1 and
// PMGamma coming out as 17. frame.params has the layer at 0 and takes these numbers as they are;
// s.params() starts at the first definition, so it is indexed with the number less one.
enum { PView = 2, PKeyColor, PAccuracy, PAInBlack, PAInWhite, PAGamma, PAOutBlack, PAOutWhite, PBInBlack, PBInWhite,
       PBGamma, PBOutBlack, PBOutWhite, PMInBlack, PMInWhite, PMGamma };

const FrameRow kChromasplit{"Chromasplit", "Chromasplit", "Keying", 2, 3, 0x8441, "VORN Chromasplit", 1, false,
                            "Key out a color by splitting it into two partial mattes."};

TEST(ChromasplitFrame, PropertyListStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kChromasplit, {2, 9, 10, 12, 13, 14, 16});
  host::EffectSession s(LoadEffect("Chromasplit"));
  // Logging goes on before Open, because the registerUi and addParam calls examined at the end of
  // this test are made while the effect opens.
  s.instrumentation().logCalls = true;
  s.Open();
  // The slot is cleared whole after the control: the colour keeps the View's 8 in its alpha byte,
  // and every slider keeps the accuracy popup's default (1) at +0x3e; the gammas leave precision 1.
  auto level = [](int64_t v, int16_t precision) {
    // Precision is an argument because the two sliders before the first gamma expect 0, while the
    // whole-number sliders after it expect the 1 that the gamma left behind.
    return Slider(v, 0, 255, 0, 255, precision, 0, 0x20) + std::vector<Field>{{0x3e, 2, 1}};
  };
  const std::vector<Field> gamma = Slider(F(1), 0, F(10), 0, F(5), 1, 0, 0x20) + std::vector<Field>{{0x3e, 2, 1}};
  ExpectDefinitions(
      s, {{"Preview", ParamCustomUi, {{0x04, 4, 2}, {0x08, 2, 260}, {0x0a, 2, 120}, ParamFlags(0)}},
          {"View", ParamPopup, Popup(8, 10) + std::vector<Field>{ParamFlags(0)},
           "Source|Matte Partial A Uncorrected|Matte Partial A Corrected|Matte Partial B Uncorrected|Matte Partial B "
           "Corrected|Matte Uncorrected|Matte Corrected|Final Output|(-|[A, B, Matte] Corrected, Final"},
          {"Key Color", ParamColor, {{0x38, 1, 8}, {0x39, 1, 0}, {0x3a, 1, 0}, {0x3b, 1, -1}, {0x3c, 1, 8}, {0x3f, 1, -1}}},
          {"Color Matching Accuracy", ParamPopup, Popup(1, 2) + std::vector<Field>{ParamFlags(0)}, "Faster|More Accurate"},
          {"Partial A In Black", ParamIntSlider, level(0, 0)},
          {"Partial A In White", ParamIntSlider, level(255, 0)},
          {"Partial A Gamma", ParamFixedSlider, gamma},
          {"Partial A Out Black", ParamIntSlider, level(0, 1)},
          {"Partial A Out White", ParamIntSlider, level(255, 1)},
          {"Partial B In Black", ParamIntSlider, level(0, 1)},
          {"Partial B In White", ParamIntSlider, level(255, 1)},
          {"Partial B Gamma", ParamFixedSlider, gamma},
          {"Partial B Out Black", ParamIntSlider, level(0, 1)},
          {"Partial B Out White", ParamIntSlider, level(255, 1)},
          {"Matte In Black", ParamIntSlider, level(0, 1)},
          {"Matte In White", ParamIntSlider, level(255, 1)},
          {"Matte Gamma", ParamFixedSlider, gamma}});
  int registrations = 0, addsAfter = 0;
  // Walks the log in call order: the UI must be registered once, and after the last parameter was
  // added.
  for (const host::HostCall& c : s.instrumentation().log) {
    if (c.routine == "registerUi") {
      ++registrations;
      EXPECT_EQ(c.args, "windowMask=4");
    }
    // Counts an addParam only once a registration has been seen, so a registration placed between
    // two definitions makes addsAfter nonzero.
    if (c.routine == "addParam" && registrations > 0) ++addsAfter;
  }
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(addsAfter, 0);
  // 17 is the number of definitions listed above, the same as PMGamma. A definition added to the
  // effect changes both.
  ExpectDefineParamsStopsAtFailure("Chromasplit", 17);
}

// ---- an independent model of the keying -----------------------------------------------------------

struct Levels {
  // One stage of levels. For the matte stage outBlack and outWhite have to stay 0 and 255, since
  // the effect has no sliders for them and Apply does not pass them on.
  int32_t inBlack, inWhite, outBlack, outWhite;
  double gamma;
};
// The levels of partial matte A, partial matte B and the combined matte, in the order in which
// Apply writes them.
struct Settings {
  Levels a, b, m;
};

// The levels ramp as the user sees it: a white below the black is a step at their (whole) mean.
uint8_t LevelOf(const Levels& l, int32_t i) {
  int32_t lo = l.inBlack, hi = l.inWhite;
  // Example: black 150 and white 50 both become 100, so an input of 100 gives the low end and 101
  // the high end.
  if (hi < lo) lo = hi = (lo + hi) / 2;
  // The order of the two tests also covers lo == hi: any i then meets one of them, and the
  // division by zero is not reached.
  double t = i <= lo ? 0 : (i >= hi ? 1 : double(i - lo) / (hi - lo));
  // The exponent is the reciprocal, so a gamma above 1 brightens: t 0.53 with gamma 2 becomes
  // 0.728.
  if (l.gamma != 1.0) t = std::pow(t, 1 / l.gamma);
  // Adding 0.5 before the floor rounds halves up: t 0.5 over 0..255 is 127.5 and gives 128. An
  // output black above the output white simply makes the difference negative and the ramp falls.
  return uint8_t(std::floor(l.outBlack + t * (l.outWhite - l.outBlack) + 0.5));
}
// Returns each input unchanged, since t * 255 is the input again. Expected puts it in place of a
// stage whose uncorrected view is shown.
constexpr Levels kIdentity{0, 255, 0, 255, 1.0};

// The key carried onto blue in "Faster": by the sector of the key's hue.
ArgbPixel Swap(int32_t hue, ArgbPixel p) {
  // Red sector, wrapping through 0: red moves into blue, green into red and blue into green, so
  // (200, 100, 30) becomes (100, 30, 200).
  if (hue <= 60 || hue > 300) return {p.alpha, p.green, p.blue, p.red};
  // Green sector: green moves into blue, blue into red and red into green. Hues above 180 and up
  // to 300 fall through, as such a key is already on the blue side.
  if (hue <= 180) return {p.alpha, p.blue, p.red, p.green};
  return p;
}

// The product is cut down, not rounded: 50 at alpha 128 is 6400 / 255 = 25.09 and gives 25.
uint8_t Scale(int32_t v, int32_t a) { return uint8_t(v * a / 255); }

// One view of one source pixel, from the pixel after pass 1.
ArgbPixel Expected(const Settings& st, int32_t view, ArgbPixel src, ArgbPixel p) {
  // Views 2, 4 and 6 bypass the levels of their own stage alone. View 6 still combines the
  // corrected partials, so it differs from view 7 just by the matte's levels.
  const Levels a = view == 2 ? kIdentity : st.a, b = view == 4 ? kIdentity : st.b, m = view == 6 ? kIdentity : st.m;
  // The matte views are opaque grey; the pixel's own alpha shows up as a darker value, not as
  // transparency.
  auto grey = [](uint8_t v) { return ArgbPixel{255, v, v, v}; };
  // After pass 1 the key lies on blue, so little red and much blue both mean key colour. Pure blue
  // (0, 0, 255) gives 0 for both partials when the levels are the identity.
  const int32_t pa = LevelOf(a, p.red), pb = LevelOf(b, 255 - p.blue);
  // A screen of the two partials: 0 and 0 stay 0, and a 255 in either makes the matte 255. The
  // division truncates before the subtraction, so its place in the expression matters: 127 * 205 /
  // 255 is 102, hence 153.
  const uint8_t matte = LevelOf(m, 255 - (255 - pa) * (255 - pb) / 255);
  switch (view) {
    case 1: return src;
    case 2: case 3: return grey(Scale(pa, p.alpha));
    case 4: case 5: return grey(Scale(pb, p.alpha));
    case 6: case 7: return grey(Scale(matte, src.alpha));
    // The colours come from the source and not from the rotated pixel, and they are not multiplied
    // by the new alpha.
    case 8: return {Scale(matte, src.alpha), src.red, src.green, src.blue};
  }
  return {};
}

// The key's hue as the render reads it, from a stand-in for the host's conversion.
Fixed gStubHue = 0;
// Ignores the colour it is given and reports gStubHue with lightness 0.5 and saturation 1. Tests
// that install it choose the sector through gStubHue; the Key Color parameter then has no say.
int32_t StubHls(uint32_t, const ArgbPixel*, Fixed hls[3]) {
  hls[0] = gStubHue, hls[1] = 0x8000, hls[2] = 0x10000;
  return 0;
}

// Six pixels with opaque, partial and zero alpha, among them pure blue and white, so the alpha
// scaling and both ends of the ramps are exercised.
host::Image Fixture() {
  host::Image image(3, 2);
  image.at(0, 0) = ArgbPixel{255, 200, 100, 30};
  image.at(1, 0) = ArgbPixel{128, 10, 220, 90};
  image.at(2, 0) = ArgbPixel{0, 50, 60, 70};
  image.at(0, 1) = ArgbPixel{255, 0, 0, 255};
  image.at(1, 1) = ArgbPixel{64, 255, 255, 255};
  image.at(2, 1) = ArgbPixel{255, 90, 40, 250};
  return image;
}

void Apply(host::EffectSession& s, const Settings& st) {
  const Levels* levels[3] = {&st.a, &st.b, &st.m};
  const int32_t first[3] = {PAInBlack, PBInBlack, PMInBlack};
  // Relies on the enum keeping In Black, In White, Gamma, Out Black and Out White next to each
  // other for A and B, and the first three for the matte.
  for (int k = 0; k < 3; ++k) {
    SetInt(s, first[k], levels[k]->inBlack);
    SetInt(s, first[k] + 1, levels[k]->inWhite);
    SetFixed(s, first[k] + 2, Fixed(levels[k]->gamma * 65536));
    // Skipped for the matte: PMInBlack + 3 would be 18, one past the last parameter.
    if (k < 2) SetInt(s, first[k] + 3, levels[k]->outBlack), SetInt(s, first[k] + 4, levels[k]->outWhite);
  }
}

// Both sets leave the matte's output range at 0..255, as Apply requires.
const Settings kSettings[] = {
    {{50, 150, 0, 255, 1.0}, {20, 220, 10, 240, 1.0}, {100, 200, 0, 255, 2.0}},
    // In-white below in-black: steps at 100 and 120; gammas below and above 1; inverted output.
    {{150, 50, 30, 200, 0.5}, {160, 80, 240, 10, 3.0}, {0, 255, 0, 255, 0.5}},
};

// The expected values are literals and do not go through Expected, so an error in the model cannot
// hide here. Index 0 of the table is a filler that lets the view number be the index.
TEST(ChromasplitRender, HandWorkedPixelOfEveryView) {
  // Key hue 60: red moves to blue. (200, 100, 30) -> red' 100, blue' 200. A[100] = 128; B[55] = 50
  // (t 0.175 of 10..240); screen 255 - 127 * 205 / 255 = 153; M[153] = round(255 * sqrt(0.53)) = 186.
  const ArgbPixel want[9] = {{},
                             {255, 200, 100, 30},
                             {255, 100, 100, 100},
                             {255, 128, 128, 128},
                             {255, 55, 55, 55},
                             {255, 50, 50, 50},
                             {255, 153, 153, 153},
                             {255, 186, 186, 186},
                             {186, 200, 100, 30}};
  host::EffectSession s(LoadEffect("Chromasplit"));
  s.SetLayer(0, Filled(2, 2, ArgbPixel{255, 200, 100, 30}));
  s.Open();
  s.utils().rgbToHls = StubHls;
  gStubHue = F(60);
  Apply(s, kSettings[0]);
  for (int32_t view = 1; view <= 8; ++view) {
    SetPopup(s, PView, view);
    const host::RenderResult r = s.Render({});
    ASSERT_EQ(r.error, 0);
    EXPECT_TRUE(At(r, 1, 1) == want[view]) << view;
  }
}

TEST(ChromasplitRender, FasterViewsInEachSectorMatchTheModel) {
  host::EffectSession s(LoadEffect("Chromasplit"));
  s.SetLayer(0, Fixture());
  s.Open();
  s.utils().rgbToHls = StubHls;
  const host::Image src = Fixture();
  // The values lie on both sides of each sector edge: 60 and 61, 180 and 181, 300 and 301. 0 and
  // 359 check that red wraps around.
  for (int32_t hue : {0, 60, 61, 180, 181, 300, 301, 359}) {
    // 0x7000 is 0.4375 of a degree. For 61 the render gets 60.5625, which must round back to 61
    // and choose green; cutting it down to 60 would choose red.
    gStubHue = F(hue) - 0x7000;  // rounds to the whole degree
    for (const Settings& st : kSettings) {
      Apply(s, st);
      for (int32_t view = 1; view <= 8; ++view) {
        // The settings number is the distance of st from the start of the array, which works
        // because st is a reference into kSettings and not a copy.
        SCOPED_TRACE("hue " + std::to_string(hue) + " view " + std::to_string(view) + " settings " +
                     std::to_string(&st - kSettings));
        SetPopup(s, PView, view);
        const host::RenderResult r = s.Render({});
        ASSERT_EQ(r.error, 0);
        EXPECT_TRUE(r.output.GuardsIntact());
        for (int32_t y = 0; y < 2; ++y)
          for (int32_t x = 0; x < 3; ++x) {
            const ArgbPixel want = Expected(st, view, src.at(x, y), Swap(hue, src.at(x, y)));
            EXPECT_TRUE(At(r, x, y) == want) << x << "," << y;
          }
        // Transparent pixels: no matte anywhere, no alpha in the final output.
        if (view >= 2) {
          EXPECT_EQ(view == 8 ? At(r, 2, 0).alpha : At(r, 2, 0).red, 0);
        }
      }
    }
  }
}

TEST(ChromasplitRender, MoreAccurateRotatesEveryHueThroughTheHost) {
  host::EffectSession s(LoadEffect("Chromasplit"));
  s.SetLayer(0, Fixture());
  s.Open();
  SetPopup(s, PAccuracy, 2);
  s.params()[PKeyColor - 1].value.u.color.value = ArgbPixel{255, 40, 200, 60};
  Apply(s, kSettings[0]);
  // No stub here: the expected pixel uses the same host conversions as the render, so both have
  // the same rounding.
  const UtilityTable& u = s.utils();
  Fixed key[3];
  const ArgbPixel keyColour{255, 40, 200, 60};
  u.rgbToHls(0, &keyColour, key);
  const host::Image src = Fixture();
  for (int32_t view : {3, 5, 7, 8}) {
    SetPopup(s, PView, view);
    const host::RenderResult r = s.Render({});
    ASSERT_EQ(r.error, 0);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        Fixed hls[3];
        u.rgbToHls(0, &src.at(x, y), hls);
        // Turns the hue so that the key's lands on blue at 240 degrees. This key is at about
        // 127.5, a turn of 112.5, so a source hue of 300 reaches 412.5 and wraps to 52.5.
        hls[0] += F(240) - key[0];
        if (hls[0] < 0) hls[0] += F(360);
        // A hue of exactly 360 degrees is left as it is; just larger ones wrap.
        if (hls[0] > F(360)) hls[0] -= F(360);
        // Starts from the source because hls carries no alpha, and Expected scales the partial
        // views by the alpha of this pixel.
        ArgbPixel p = src.at(x, y);
        u.hlsToRgb(0, hls, &p);
        EXPECT_TRUE(At(r, x, y) == Expected(kSettings[0], view, src.at(x, y), p)) << view << " " << x << "," << y;
      }
  }
  // A saturated key lands on pure blue: keyed out completely.
  const ArgbPixel green{255, 0, 255, 0};
  s.params()[PKeyColor - 1].value.u.color.value = green;
  s.SetLayer(0, Filled(2, 1, green));
  SetPopup(s, PView, 8);
  // Identity levels, so no threshold helps: green at 120 degrees turns to pure blue, red 0 and
  // inverted blue 0 give matte 0.
  Apply(s, Settings{kIdentity, kIdentity, kIdentity});
  EXPECT_EQ(At(s.Render({}), 0, 0).alpha, 0);
}

TEST(ChromasplitRender, ProgressUnitsAddUpToTheRowCountInEveryView) {
  host::EffectSession s(LoadEffect("Chromasplit"));
  s.SetLayer(0, Ramp(5, 7));
  s.Open();
  // With accuracy 2 the stub gives all pixels the same hue. That does no harm here, as the test
  // looks at the number of passes and not at the picture.
  s.utils().rgbToHls = StubHls;
  for (int32_t accuracy : {1, 2})
    for (int32_t hue : {30, 120, 240})
      for (int32_t view = 2; view <= 8; ++view) {
        SCOPED_TRACE(std::to_string(accuracy) + " " + std::to_string(hue) + " " + std::to_string(view));
        gStubHue = F(hue);
        SetPopup(s, PAccuracy, accuracy);
        SetPopup(s, PView, view);
        s.instrumentation().logCalls = true;
        s.instrumentation().log.clear();
        ASSERT_EQ(s.Render({}).error, 0);
        const auto calls = IterateProgress(s);
        // Pass 1 drops out of the iterate calls only for a blue key in "Faster". A partial view
        // adds one pass, a matte or final view two: hue 30 with view 8 gives 3 passes, reported as
        // 0, 7 and 14 of 21.
        const int32_t passes = (accuracy == 1 && hue == 240 ? 0 : 1) + (view <= 5 ? 1 : 2);
        ASSERT_EQ(int32_t(calls.size()), passes);
        for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], std::make_pair(int32_t(7 * i), 7 * passes));
      }
  s.instrumentation().logCalls = false;
}

// The worlds of a prepared frame stay inspectable after the render.
struct FourUp : ::testing::Test {
  FourUp() : s(LoadEffect("Chromasplit")) {}
  host::EffectSession s;
};

TEST_F(FourUp, QuadrantsOfAnOddOutputAndEverythingPutBack) {
  const ArgbPixel colour{255, 200, 100, 30};
  // The uniform layer keeps its colour when it is scaled down, so a quadrant can be compared with
  // one pixel of the same view rendered whole.
  s.SetLayer(0, Filled(7, 5, colour));
  s.Open();
  s.utils().rgbToHls = StubHls;
  gStubHue = F(60);
  Apply(s, kSettings[0]);
  // Each view of the uniform layer, rendered whole.
  ArgbPixel views[9];
  for (int32_t v : {3, 5, 7, 8}) {
    SetPopup(s, PView, v);
    views[v] = At(s.Render({}), 0, 0);
  }
  SetPopup(s, PView, 10);
  s.instrumentation().logCalls = true;
  s.instrumentation().log.clear();
  // Preparing and rendering are separate steps here so that the frame's parameters can be copied
  // before the render and compared with the same frame after it.
  host::PreparedFrame frame = s.PrepareFrame({});
  const PixelWorld layerBefore = frame.params[0]->u.world;
  const EffectInput before = s.input();
  ASSERT_EQ(s.RenderPrepared(frame), 0);
  const host::Image out = frame.result.output.ToImage();
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      // The split is at 7 / 2 = 3 and 5 / 2 = 2. The right and bottom quadrants get the odd column
      // and row, which must be filled as well.
      const int32_t view = y < 2 ? (x < 3 ? 3 : 5) : (x < 3 ? 7 : 8);
      EXPECT_TRUE(out.at(x, y) == views[view]) << x << "," << y;
    }
  EXPECT_EQ(frame.params[0]->u.world.data, layerBefore.data);
  EXPECT_EQ(frame.params[0]->u.world.width, 7);
  EXPECT_EQ(frame.params[PView]->u.popup.value, 10);
  EXPECT_EQ(s.input().downsampleXDen, before.downsampleXDen);
  EXPECT_EQ(s.input().downsampleYDen, before.downsampleYDen);
  EXPECT_EQ(s.LiveWorlds(), 2u);  // the thumbnails alone
  // Two 3 x 2 worlds; four views of 3 passes (3, 5: two; 7, 8: three) over 2 rows each.
  int32_t newWorlds = 0;
  for (const host::HostCall& c : s.instrumentation().log) newWorlds += c.routine == "newWorld" && c.args == "3x2 flags 0";
  EXPECT_EQ(newWorlds, 2);
  const auto calls = IterateProgress(s);
  ASSERT_EQ(calls.size(), 10u);
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], std::make_pair(int32_t(2 * i), 20));
}

// The downsample denominators as the passes see them.
uint32_t gSeenDen = 0;
// The host's own copy routine. It has to be saved before SpyCopy is installed, because the spy
// forwards to it.
CopyWorldFn gHostCopy = nullptr;
// Notes the session's current denominator and then does the real copy. A later call overwrites the
// note, so the test sees the value at the last copy of the frame.
int32_t SpyCopy(uint32_t ref, PixelWorld* src, PixelWorld* dst, const Rect16* a, const Rect16* b) {
  gSeenDen = host::EffectSession::FromRef(ref).input().downsampleXDen;
  return gHostCopy(ref, src, dst, a, b);
}

TEST_F(FourUp, FailuresPutEverythingBackToo) {
  s.SetLayer(0, Ramp(9, 6));
  s.Open();
  SetPopup(s, PView, 10);
  gHostCopy = s.utils().copyWorld;
  s.utils().copyWorld = SpyCopy;
  ASSERT_EQ(s.Render({}).error, 0);
  // The quadrants are rendered at half size, so the passes must see a doubled denominator while
  // s.input() is back at the old value once Render returns.
  EXPECT_EQ(gSeenDen, 2 * s.input().downsampleXDen);
  // The session keeps its default blue key and "Faster", so pass 1 makes no iterate call: the four
  // views need 1 + 1 + 2 + 2 = 6, and the sixth is the last one of the frame.
  const std::pair<const char*, std::vector<int64_t>> failures[] = {
      {"newWorld", {1, 2}}, {"iterate", {1, 2, 3, 6}}, {"copyWorld", {1, 2, 3, 6}}};
  for (const auto& [routine, calls] : failures)
    for (int64_t n : calls) {
      SCOPED_TRACE(std::string(routine) + " " + std::to_string(n));
      auto& instr = s.instrumentation();
      instr.failRoutine = routine;
      // The counters run on over the whole session, so n is added to the count so far. Were there
      // fewer than n further calls, the render would return 0 and the check for -77 would catch
      // it.
      instr.failAt = instr.callsByRoutine[routine] + n;
      instr.failCode = -77;
      host::PreparedFrame frame = s.PrepareFrame({});
      const PixelWorld layer = frame.params[0]->u.world;
      const uint32_t den = s.input().downsampleYDen;
      EXPECT_EQ(s.RenderPrepared(frame), -77);
      instr.failAt = 0;
      instr.failRoutine.clear();
      EXPECT_EQ(frame.params[0]->u.world.data, layer.data);
      EXPECT_EQ(frame.params[0]->u.world.height, 6);
      EXPECT_EQ(frame.params[PView]->u.popup.value, 10);
      EXPECT_EQ(s.input().downsampleYDen, den);
      EXPECT_EQ(s.LiveWorlds(), 2u);
    }
  s.utils().copyWorld = gHostCopy;
}

TEST_F(FourUp, AnOutputOnePixelWideShowsTheFinalOutput) {
  // Half of 1 is 0 in whole numbers, so at least one direction has no room for quadrants; the
  // picture must then equal that of view 8.
  for (auto [w, h] : {std::pair{1, 5}, std::pair{6, 1}, std::pair{1, 1}}) {
    host::EffectSession one(LoadEffect("Chromasplit"));
    one.SetLayer(0, Ramp(w, h));
    one.Open();
    SetPopup(one, PView, 8);
    const host::Image final = one.Render({}).output.ToImage();
    SetPopup(one, PView, 10);
    const host::RenderResult r = one.Render({});
    ASSERT_EQ(r.error, 0) << w << "x" << h;
    ExpectSameImage(r.output.ToImage(), final);
    // Showing view 8 instead must not write 8 back into the user's popup.
    EXPECT_EQ(one.params()[PView - 1].value.u.popup.value, 10);
  }
}

TEST(ChromasplitRender, FailureSweepOverEveryRenderPath) {
  for (int32_t accuracy : {1, 2})
    for (int32_t view : {1, 3, 5, 6, 8, 10}) {
      // The views stand for different routes: the plain source, partials with one pass after the
      // first, mattes with two, and the four-up view. A new session for each keeps one sweep from
      // affecting the next.
      SCOPED_TRACE(std::to_string(accuracy) + " " + std::to_string(view));
      host::EffectSession s(LoadEffect("Chromasplit"));
      s.SetLayer(0, Ramp(7, 5));
      s.Open();
      SetPopup(s, PAccuracy, accuracy);
      SetPopup(s, PView, view);
      EXPECT_TRUE(FailureSweep(s, {}));
    }
  // A blue key in "Faster": pass 1 is a copy.
  host::EffectSession s(LoadEffect("Chromasplit"));
  s.SetLayer(0, Ramp(4, 3));
  s.Open();
  // Pure blue has hue 240, in the sector where Swap changes nothing.
  s.params()[PKeyColor - 1].value.u.color.value = ArgbPixel{255, 0, 0, 255};
  EXPECT_TRUE(FailureSweep(s, {}));
}

}  // namespace
}  // namespace orv::test::chromasplit_cases

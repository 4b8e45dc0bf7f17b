// SPDX-License-Identifier: MIT
// Overlays inverted onto a port, offscreen ports that follow a port, painting by pen mode, the
// screen's depth, style sheets and update regions.
#include "toolbox_fixture.h"
#include "toolbox_text.h"

namespace orv::test {
namespace {

// Exercises the calls that draw over a port without losing what is beneath it, plus the port state
// drawing depends on: pen mode, clip, screen depth and the update region. An overlay is a one-bit
// world: it is drawn offscreen, XORed with the overlay already shown, and the difference is
// inverted on the screen. World returns a port that is erased and current, so drawing calls after
// it need no port argument. Results are read back as pixel sets or snapshots and compared with
// sets built by RectPixels.
class OverlayTest : public ToolboxTest {
 protected:
  /// An overlay of the port's rectangle holding exactly the rectangle r.
  void DrawOverlay(SU_World* w, const GrafPort* port, const Rect16& r) {
    // Start makes the overlay the current port and must leave it clear, because a reused record
    // still holds an older difference. Stop hands the current port back.
    SU_StartDrawingOffscreen(w, 1, &port->portRect);
    _InvertRect(&r);
    SU_StopDrawingOffscreen(w);
  }
  static PixelSet RectPixels(const Rect16& r) {
    PixelSet set;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) set.insert({h, v});
    return set;
  }
};

TEST_F(OverlayTest, ScreenIsTheImageXorTheLatestOverlay) {
  const Rect16 bounds{0, 0, 24, 40};
  GWorldPtr screen = World(32, bounds);
  Scramble(screen);
  const std::vector<uint32_t> image = Snapshot(screen);
  SU_World shown{}, scratch{};
  ASSERT_EQ(SU_NewWorld(&bounds, 1, &shown), 0);
  ASSERT_EQ(SU_NewWorld(&bounds, 1, &scratch), 0);

  // Each step draws the new overlay, XORs it with the one shown, inverts the difference on screen
  // and swaps the records, as a view moving a rectangle does.
  const Rect16 steps[] = {{2, 2, 10, 12}, {4, 6, 14, 20}, {4, 6, 14, 20}, {20, 30, 30, 50}};
  // The second rectangle overlaps the first. The third repeats the second, so the difference is
  // empty and the screen must not change. The fourth runs past the 24 by 40 port, so only rows 20
  // to 23 and columns 30 to 39 show.
  for (const Rect16& r : steps) {
    DrawOverlay(&scratch, screen, r);
    GWorldPtr current = nullptr;
    GetGWorld(&current, nullptr);
    EXPECT_EQ(current, screen) << "the interrupted port is current again";
    // The difference replaces what shown held, while scratch keeps the whole new overlay for the
    // swap below.
    SU_XorWorlds(&scratch, &shown, &shown);
    SU_InvertWorldOnscreen(&shown, 1, screen);
    std::swap(shown, scratch);
    const PixelSet inside = RectPixels(r);
    for (int v = 0; v < 24; ++v)
      for (int h = 0; h < 40; ++h) {
        // Inverting flips the three colour bytes and leaves the top byte alone, hence the mask
        // 0x00FFFFFF. The snapshot is stored by rows of 40, so h 12, v 4 is entry 172.
        const uint32_t want = image[size_t(v * 40 + h)] ^ (inside.count({h, v}) ? 0x00FFFFFFu : 0u);
        ASSERT_EQ(toolbox::PortPixel(screen, h, v), want) << h << "," << v;
      }
  }
  // Erasing what is shown and inverting it leaves the image bare.
  SU_InvertWorldOnscreen(&shown, 1, screen);
  EXPECT_EQ(Snapshot(screen), image);
  SU_DisposeWorld(&shown);
  SU_DisposeWorld(&scratch);
  EXPECT_EQ(shown.world, nullptr);
  // The one world left is the screen; both overlay worlds are gone.
  EXPECT_EQ(LiveNow().gworlds, 1);
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(OverlayTest, WorldsFollowThePortAndFailCleanly) {
  SU_World w{};
  const Rect16 small{0, 0, 10, 10}, moved{5, 5, 15, 15}, big{0, 0, 30, 50};
  ASSERT_EQ(SU_NewWorld(&small, 1, &w), 0);
  ASSERT_EQ(SU_UpdateWorld(&w, &moved), 0);  // same size: only the coordinates move
  EXPECT_EQ(PortBits(w.world)->bounds.left, 5);
  ASSERT_EQ(SU_UpdateWorld(&w, &big), 0);
  EXPECT_EQ(PortBits(w.world)->bounds.right, 50);
  EXPECT_TRUE(Blacks(w.world).empty()) << "a new size starts clear";

  GWorldPtr off = CreateOffscreen(&small, 1, 0);
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(Blacks(off).empty());
  GWorldPtr before = off;
  ASSERT_EQ(UpdateGWorld(&off, 1, &big, nullptr, nullptr, 0), 0);
  // The resize keeps the port's address, so a copy of the pointer taken earlier still names the
  // world.
  EXPECT_EQ(off, before);
  EXPECT_EQ(off->portRect.bottom, 30);

  // A nonzero answer makes the named routine fail. CreateOffscreen and SU_NewWorld are not named
  // here, yet both fail below because a routine they depend on is refused.
  toolbox::SetFailureGate(
      [](void*, const char* name, const char*) {
        return int32_t(std::strcmp(name, "NewGWorld") == 0 || std::strcmp(name, "UpdateGWorld") == 0 ||
                       std::strcmp(name, "SU_UpdateWorld") == 0);
      },
      nullptr);
  EXPECT_EQ(UpdateGWorld(&off, 1, &small, nullptr, nullptr, 0), kQDErrMemory);
  EXPECT_EQ(off->portRect.bottom, 30) << "a refused resize keeps the world";
  EXPECT_EQ(SU_UpdateWorld(&w, &small), kQDErrMemory);
  EXPECT_EQ(PortBits(w.world)->bounds.right, 50);
  EXPECT_EQ(CreateOffscreen(&small, 1, 0), nullptr);
  SU_World none{};
  EXPECT_EQ(SU_NewWorld(&small, 1, &none), kQDErrMemory);
  EXPECT_EQ(none.world, nullptr);
  toolbox::SetFailureGate(nullptr, nullptr);
  SU_DisposeWorld(&w);
  DisposeGWorld(off);
  EXPECT_TRUE(NothingLive());
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(OverlayTest, PaintRectHonoursThePenMode) {
  const Rect16 r{0, 0, 2, 4};
  // 0xAA is 10101010 with bit 7 at column 0, so column 0 samples a set bit and column 1 a clear
  // one.
  const Pattern stripes{{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};  // columns 0, 2 set
  const uint32_t under = 0xFF204060u;
  const struct {
    int16_t mode;
    // Xor ignores the fore colour and inverts what is there: 0x204060 becomes 0xDFBF9F. Blend
    // mixes each channel by its weight and rounds: red is 0.2 * 192 + 0.8 * 32 = 64 (0x40), green
    // 76.8 gives 0x4D, blue 57.6 gives 0x3A.
    uint32_t set, clear;  // the pixels under a set and a clear pattern bit afterwards
  } cases[] = {
      {kPatCopy, 0xFFC08000u, kWhite},
      {kPatOr, 0xFFC08000u, under},
      {kPatXor, 0xFFDFBF9Fu, under},
      // Blend with OpColor {0x3333, 0x3333, 0x6666}: 0.2, 0.2, 0.4 of the fore colour.
      {kBlend, 0xFF404D3Au, under},
  };
  for (const auto& c : cases) {
    // A new world for each case brings back the default pen, which the plain fill below needs to
    // cover every pixel with the under colour.
    GWorldPtr w = World(32, r);
    RGBColor fill{0x2020, 0x4040, 0x6060};
    RGBForeColor(&fill);
    PaintRect(&r);
    const RGBColor fore{0xC0C0, 0x8080, 0x0000};
    RGBForeColor(&fore);
    const RGBColor weights{0x3333, 0x3333, 0x6666};
    OpColor(&weights);
    PenPat(&stripes);
    PenMode(c.mode);
    PaintRect(&r);
    EXPECT_EQ(toolbox::PortPixel(w, 0, 1), c.set) << "mode " << c.mode;
    EXPECT_EQ(toolbox::PortPixel(w, 1, 1), c.clear) << "mode " << c.mode;
    RGBColor back{};
    GetForeColor(&back);
    EXPECT_EQ(back.red, 0xC0C0);
    DisposeGWorld(w);
  }
  Pattern p22{}, other{};
  GetIndPattern(&p22, 0, 22);
  GetIndPattern(&other, 0, 3);
  EXPECT_NE(std::memcmp(&p22, &other, sizeof p22), 0);
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(OverlayTest, ClipRectHoldsForDrawingAndCopyBits) {
  const Rect16 all{0, 0, 10, 10}, clip{2, 3, 6, 8};
  GWorldPtr source = World(32, all);
  _InvertRect(&all);  // all black
  GWorldPtr w = World(32, all);
  ClipRect(&clip);
  PaintRect(&all);
  EXPECT_EQ(Blacks(w), RectPixels(clip));
  EraseRect(&all);
  EXPECT_TRUE(Blacks(w).empty()) << "erasing is clipped as well";
  const Rect16 everything{-32768, -32768, 32767, 32767};
  // The clip stays until it is replaced, so it is opened to the whole coordinate range before the
  // full erase.
  ClipRect(&everything);
  EraseRect(&all);
  ClipRect(&clip);
  CopyBits(PortBits(source), PortBits(w), &all, &all, kSrcCopy, nullptr);
  EXPECT_EQ(Blacks(w), RectPixels(clip));
  ClipRect(&everything);
  CopyBits(PortBits(source), PortBits(w), &all, &all, kSrcCopy, nullptr);
  EXPECT_EQ(Blacks(w), RectPixels(all));
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(OverlayTest, DepthSheetsAndUpdateRegions) {
  const Rect16 any{0, 0, 10, 10};
  // Looks the device up again on each call, so a changed screen depth is seen.
  const auto depth = [&] { return (*(*reinterpret_cast<GDevice**>(GetMaxDevice(&any)))->gdPMap)->pixelSize; };
  EXPECT_EQ(depth(), 32);
  EXPECT_EQ(RectDepth(&any, 1), 32);
  toolbox::SetScreenDepth(4);
  EXPECT_EQ(depth(), 4);
  EXPECT_EQ(RectDepth(&any, 1), 4);

  GWorldPtr w = World(1, Rect16{0, 0, 40, 40});
  SetFontSizeStyleFromSheet(1);
  const int16_t small = w->txSize;
  EXPECT_GT(small, 0);
  SetFontSizeStyleFromSheet(0);
  EXPECT_GT(w->txSize, small) << "the info texts' sheet is the smaller";

  // Two overlapping invalid rectangles less a valid one: the region covers exactly the rest.
  const Rect16 a{0, 0, 10, 20}, b{5, 10, 20, 30}, valid{8, 0, 12, 40};
  // These calls take no port and act on the current one, w. The rectangles hold 200 and 300 pixels
  // and share 50, which makes 450; the valid one removes 100 of them, leaving 350.
  InvalRect(&a);
  InvalRect(&b);
  ValidRect(&valid);
  PixelSet want = RectPixels(a);
  for (const Pixel& p : RectPixels(b)) want.insert(p);
  for (const Pixel& p : RectPixels(valid)) want.erase(p);
  PixelSet got;
  size_t count = 0;
  for (const Rect16& r : toolbox::UpdateRegion(w)) {
    const PixelSet part = RectPixels(r);
    // Adding up the sizes counts a shared pixel twice, while the set holds it once, so equal
    // totals prove that no rectangles overlap.
    count += part.size();
    got.insert(part.begin(), part.end());
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(count, want.size()) << "the rectangles do not overlap";
  toolbox::ClearUpdateRegion(w);
  EXPECT_TRUE(toolbox::UpdateRegion(w).empty());
  toolbox::Reset();
  EXPECT_EQ(RectDepth(&any, 1), 32);
}

}  // namespace
}  // namespace orv::test

// SPDX-License-Identifier: MIT
// The host's time-ruler pane in a window: where it lies, what its strip, needle and pictures draw,
// when it hands over to the subclass's parts, and drawing through an offscreen copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixtures.h"
#include "item_controls.h"
#include "toolbox.h"

namespace orv::test {
namespace {

using namespace orv::gp;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// A ruler whose strip is the top 21 rows inside the frame and whose needle stands at needleX.
class Ruler : public CPaneItemControls {
 public:
  int16_t kind = 0, needleX = 100;
  int parts = 0;
  int16_t GetControlsKind() override { return kind; }
  void DrawParts() override { ++parts; }
  void GetPartRect(int16_t part, Rect16* out) override {
    Rect16 f;
    GetFrame(&f);
    if (part == 2)
      *out = {int16_t(f.top + 1), int16_t(f.left + 1), int16_t(f.top + 22), int16_t(f.right - 1)};
    else if (part == 3)
      *out = {int16_t(f.top + 1), int16_t(needleX - 7), int16_t(f.top + 22), int16_t(needleX + 8)};
    else
      CPaneItemControls::GetPartRect(part, out);
  }
};

class ItemControls : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    orv::toolbox::Reset();
    window_ = new CWindowPlus;
    const Rect16 frame{40, 40, 400, 530};
    window_->INewWindowPlus(&frame, 0, 5, 0, 0, gDesktop, nullptr, 21, nullptr);
    ruler_ = new Ruler;
    ruler_->IPaneItemControls(window_, nullptr, 48);
    ruler_->Prepare();
    ruler_->Draw(nullptr);
  }
  void TearDown() override {
    window_->Dispose();
    ResetHost();
  }
  uint32_t Pixel(int h, int v) { return orv::toolbox::PortPixel(window_->Port(), h, v); }

  CWindowPlus* window_ = nullptr;
  Ruler* ruler_ = nullptr;
};

TEST_F(ItemControls, LiesAlongTheBottomAndFollowsTheWidth) {
  const Rect16 f = ruler_->WindowFrame();
  EXPECT_EQ((std::vector<int>{f.top, f.left, f.bottom, f.right}), (std::vector<int>{312, 0, 360, 490}));
  window_->ChangeSize(600, 400);
  const Rect16 g = ruler_->WindowFrame();
  EXPECT_EQ((std::vector<int>{g.top, g.left, g.bottom, g.right}), (std::vector<int>{352, 0, 400, 600}));
  Rect16 local{0, 0, 48, 600}, global{};
  ruler_->Prepare();
  LocalRectToGlobal(&local, &global);
  EXPECT_EQ((std::vector<int>{global.top, global.left, global.bottom, global.right}),
            (std::vector<int>{392, 40, 440, 640}));
}

TEST_F(ItemControls, TheScrubRedrawsTheStripAndHandsOverToTheParts) {
  const struct {
    int16_t kind;
    int parts;  // DrawParts calls after DrawRuler and DrawScrub
  } rows[] = {{0, 0}, {2, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    ruler_->kind = r.kind;
    ruler_->parts = 0;
    ruler_->needleX = 100;
    ruler_->Prepare();
    ruler_->DrawRuler();
    EXPECT_EQ(Pixel(100, 10), kBlack);  // the needle's line
    EXPECT_EQ(Pixel(98, 2), kBlack);    // its head
    EXPECT_EQ(Pixel(104, 10), kWhite);
    EXPECT_EQ(Pixel(101, 17), kBlack);  // a long mark every 50 pixels, a short one every 10
    EXPECT_EQ(Pixel(111, 17), kWhite);
    EXPECT_EQ(Pixel(111, 19), kBlack);
    ruler_->needleX = 200;
    ruler_->DrawScrub(nullptr);
    EXPECT_EQ(Pixel(100, 10), kWhite);  // no trail of the needle
    EXPECT_EQ(Pixel(200, 10), kBlack);
    EXPECT_EQ(ruler_->parts, r.parts);
  }
  Rect16 rect{};
  EXPECT_EQ(ruler_->FindPart({10, 10}, &rect), 1);
  EXPECT_EQ(rect.bottom, 48);
  EXPECT_EQ(ruler_->FindPart({50, 10}, &rect), 0);
}

TEST_F(ItemControls, PicturesOfTheButtonsAndThePanel) {
  ruler_->Prepare();
  BlitPict(CPaneItemControls::i_inOutPane, 0, 26);
  EXPECT_EQ(Pixel(0, 26), kBlack);
  EXPECT_EQ(Pixel(326, 46), kBlack);
  EXPECT_EQ(Pixel(1, 27), kWhite);
  BlitPict(CPaneItemControls::i_inButton, 10, 30);
  EXPECT_EQ(Pixel(10, 30), kBlack);
  EXPECT_EQ(Pixel(11, 31), kWhite);
  BlitPict(CPaneItemControls::i_inButtonPressed, 10, 30);  // the same box inverted
  EXPECT_EQ(Pixel(10, 30), kWhite);
  EXPECT_EQ(Pixel(11, 31), kBlack);
  BlitPict(CPaneItemControls::i_outButton, 100, 30);
  EXPECT_EQ(Pixel(133, 44), kBlack);
  EXPECT_EQ(Pixel(134, 44), kWhite);  // 34 x 15
  EXPECT_TRUE(TakeProblems().empty());
  Picture stray{10, {0, 0, 1, 1}};
  Picture* strayMaster = &stray;
  BlitPict(&strayMaster, 0, 0);
  const std::vector<std::string> problems = TakeProblems();
  EXPECT_NE(std::find(problems.begin(), problems.end(), "BlitPict: not a host picture"), problems.end());
}

TEST_F(ItemControls, DrawingOffscreenReachesTheWindowOnlyWhenCopied) {
  const int32_t worlds = orv::toolbox::Live().gworlds;
  ruler_->Prepare();
  const Rect16 whole{0, 0, 48, 490}, corner{0, 0, 10, 10};
  ASSERT_TRUE(DrawOffscreen(&whole));
  EXPECT_FALSE(DrawOffscreen(&whole));  // one copy at a time
  _InvertRect(&corner);
  StopDrawingOffscreen();
  EXPECT_EQ(Pixel(5, 5), kWhite);
  CopyFromOffscreen(&whole);
  EXPECT_EQ(Pixel(5, 5), kBlack);
  EXPECT_EQ(Pixel(15, 5), kWhite);
  EXPECT_EQ(orv::toolbox::Live().gworlds, worlds);
  // Only a window port is copied.
  GWorldPtr world = nullptr;
  ASSERT_EQ(NewGWorld(&world, 32, &corner, nullptr, nullptr, 0), 0);
  SetGWorld(world, nullptr);
  EXPECT_FALSE(DrawOffscreen(&corner));
  DisposeGWorld(world);
}

}  // namespace
}  // namespace orv::test

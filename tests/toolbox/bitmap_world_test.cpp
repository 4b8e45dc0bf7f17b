// SPDX-License-Identifier: MIT
// Bitmap worlds as the tracker view uses them: over a window's port, blitted with scaling, resized,
// cleared, and locked with the report of purged pixels.
#include "assistant_host.h"
#include "host_api_tracker.h"
#include "toolbox_fixture.h"

namespace orv::test {
namespace {

using namespace orv::gp;
namespace assist = orv::host::assist;

class BitmapWorldTest : public ToolboxTest {
 protected:
  void SetUp() override {
    ToolboxTest::SetUp();
    assist::ResetHost();
  }
  void TearDown() override {
    EXPECT_EQ(assist::LiveBitmapWorlds(), 0);
    assist::ResetHost();
    ToolboxTest::TearDown();
  }
  static void SetPixel(BM_WorldH w, int x, int y, uint32_t argb) {
    uint8_t* p = BMp_GetPixBaseAddr(w) + size_t(y) * size_t((*w)->rowBytes) + size_t(x) * 4;
    p[0] = uint8_t(argb >> 24);
    p[1] = uint8_t(argb >> 16);
    p[2] = uint8_t(argb >> 8);
    p[3] = uint8_t(argb);
  }
};

TEST_F(BitmapWorldTest, BlitScalesAFrameOntoAPort) {
  GWorldPtr screen = World(32, Rect16{0, 0, 8, 8});
  BM_WorldH portWorld = nullptr, frame = nullptr;
  ASSERT_EQ(BM_NewWorld(screen, 7, nullptr, 0, 0, 0, &portWorld), 0);
  EXPECT_EQ((*portWorld)->width, 8);
  EXPECT_EQ((*portWorld)->height, 8);
  const Rect16 two{0, 0, 2, 2};
  ASSERT_EQ(BM_NewWorld(nullptr, 0x108, &two, 32, 0, 0, &frame), 0);
  SetPixel(frame, 0, 0, 0xFFFF0000u);
  SetPixel(frame, 1, 0, 0xFF00FF00u);
  SetPixel(frame, 0, 1, 0xFF0000FFu);
  SetPixel(frame, 1, 1, 0x80FFFFFFu);  // half covered: shown over black
  const Rect16 to{2, 2, 6, 6};
  ASSERT_EQ(BM_Blit(frame, portWorld, &two, &to, 15), 0);
  const struct {
    int h, v;
    uint32_t argb;
  } cases[] = {{2, 2, 0xFFFF0000u}, {3, 3, 0xFFFF0000u}, {4, 2, 0xFF00FF00u}, {5, 3, 0xFF00FF00u},
               {2, 5, 0xFF0000FFu}, {5, 5, 0xFF808080u}, {1, 1, kWhite},      {6, 6, kWhite}};
  for (const auto& c : cases) EXPECT_EQ(toolbox::PortPixel(screen, c.h, c.v), c.argb) << c.h << "," << c.v;
  EXPECT_EQ(BM_Blit(frame, nullptr, &two, &to, 15), kHostErrParam);
  BM_DisposeWorld(frame);
  BM_DisposeWorld(portWorld);
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(BitmapWorldTest, ResizeClearAndPurgedPixels) {
  const Rect16 one{0, 0, 1, 2};
  BM_WorldH w = nullptr;
  ASSERT_EQ(BM_NewWorld(nullptr, 0x108, &one, 32, 0, 0, &w), 0);
  const Rect16 bigger{0, 0, 3, 5};
  ASSERT_EQ(BM_UpdateWorld(nullptr, &bigger, 0, 0, 0, w), 0);
  EXPECT_EQ((*w)->width, 5);
  EXPECT_EQ((*w)->height, 3);
  EXPECT_EQ((*w)->rowBytes, 20);
  ASSERT_EQ(BM_ClearWorldToZeros(w), 0);
  const uint8_t* p = BMp_GetPixBaseAddr(w);
  EXPECT_TRUE(std::all_of(p, p + 60, [](uint8_t b) { return b == 0; }));

  // An injected failure leaves the world as it was.
  assist::InjectFailure(1, kHostErrMemory, "BM_UpdateWorld");
  EXPECT_EQ(BM_UpdateWorld(nullptr, &one, 0, 0, 0, w), kHostErrMemory);
  EXPECT_EQ((*w)->width, 5);
  assist::InjectFailure(0, 0);

  // Purged while unlocked: the next reporting lock says so, once; a lock that does not ask neither
  // says nor forgets it.
  ASSERT_TRUE(assist::PurgeWorldPixels(w));
  EXPECT_EQ(BM_LockPixels(0, w, 0), 0);
  EXPECT_FALSE(assist::PurgeWorldPixels(w)) << "a locked world keeps its pixels";
  EXPECT_EQ(BM_UnlockPixels(w), 0);
  EXPECT_EQ(BM_LockPixels(1, w, 0), kBMPurged);
  const uint8_t* base = (*w)->baseAddr;  // a packed field: read, never bound
  EXPECT_NE(base, nullptr) << "the lock is taken all the same";
  EXPECT_EQ(BM_UnlockPixels(w), 0);
  EXPECT_EQ(BM_LockPixels(1, w, 0), 0);
  EXPECT_EQ(BM_UnlockPixels(w), 0);
  ASSERT_TRUE(assist::PurgeWorldPixels(w));
  uint8_t purged = 0;
  EXPECT_EQ(BM_LoadLockPixels(1, w, 0, &purged), 0);
  EXPECT_EQ(purged, 1);
  EXPECT_EQ(BM_UnlockPixels(w), 0);
  EXPECT_EQ(BM_LoadLockPixels(1, w, 0, &purged), 0);
  EXPECT_EQ(purged, 0);
  EXPECT_EQ(BM_UnlockPixels(w), 0);
  BM_DisposeWorld(w);
}

}  // namespace
}  // namespace orv::test

// SPDX-License-Identifier: MIT
// The host's side of the controls: rgbToYiq, the ports over worlds (worldPort), and the control
// windows (which events reach the effect, the new-context event, the drag gesture, coordinates).
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "control_window.h"
#include "effect_host.h"
#include "toolbox.h"

namespace orv::host {
namespace {

std::shared_ptr<LoadedEffect> Load(const char* name) {
  return LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + name + ".so");
}

TEST(ControlRoutines, RgbToYiqSumsTruncatedChannelTerms) {
  EffectSession s(Load("Arithmetic"));
  struct Row {
    ArgbPixel in;
    int32_t y, i, q;
  };
  // Each term is trunc(channel * c / 255): white sums the constants, black is 0.
  const Row rows[] = {
      {{255, 255, 255, 255}, 65536, 1, -7},
      {{0, 0, 0, 0}, 0, 0, 0},
      {{255, 0, 0, 255}, 7471, -21089, 20401},
      {{255, 255, 0, 0}, 19595, 39053, 13848},
      {{9, 10, 20, 30}, 768 + 3017 + 878, 1531 - 1408 - 2481, 543 - 2686 + 2400},
  };
  for (const Row& r : rows) {
    int32_t out[3] = {-1, -1, -1};
    EXPECT_EQ(s.utils().rgbToYiq(s.input().effectRef, &r.in, out), 0);
    EXPECT_EQ(out[0], r.y);
    EXPECT_EQ(out[1], r.i);
    EXPECT_EQ(out[2], r.q);
  }
}

// A world larger than a 32-bit process can hold is refused as memory the host has not, through the
// routine's error code: nothing is thrown through the effect, and padded rows do not wrap the size.
TEST(ControlRoutines, AWorldTooLargeForTheProcessIsOutOfMemory) {
  EffectSession s(Load("Arithmetic"));
  s.Open();
  PixelWorld world{};
  EXPECT_EQ(s.utils().newWorld(s.input().effectRef, 32767, 32767, 0, &world), ErrOutOfMemory);
  EXPECT_EQ(s.utils().newWorld(s.input().effectRef, 8, 6, 0, &world), 0);
  EXPECT_EQ(world.width, 8);
  EXPECT_EQ(s.utils().disposeWorld(s.input().effectRef, &world), 0);
  EXPECT_THROW(World(32767, 32767, 8), std::bad_alloc);
}

TEST(ControlRoutines, AWorldsPortDrawsIntoItAndGoesWithIt) {
  const toolbox::LiveCounts before = toolbox::Live();
  {
    EffectSession s(Load("Arithmetic"));
    s.Open();
    const uint32_t ref = s.input().effectRef;
    PixelWorld opaque{}, plain{};
    ASSERT_EQ(s.utils().newWorld(ref, 8, 6, 0, &opaque), 0);
    ASSERT_EQ(s.utils().newWorld(ref, 8, 6, 1, &plain), 0);
    void *port = nullptr, *device = reinterpret_cast<void*>(1);
    ASSERT_EQ(s.utils().worldPort(ref, &opaque, &port, &device), 0);
    EXPECT_EQ(device, nullptr);
    void* again = nullptr;
    ASSERT_EQ(s.utils().worldPort(ref, &opaque, &again, &device), 0);
    EXPECT_EQ(again, port);
    auto* p = static_cast<GrafPort*>(port);
    EXPECT_EQ(p->portRect.bottom, 6);
    EXPECT_EQ(p->portRect.right, 8);

    // Drawing lands in the world, opaque.
    SetGWorld(p, nullptr);
    const Rect16 r{1, 2, 3, 5};
    _FrameRect(&r);
    SetGWorld(nullptr, nullptr);
    const ArgbPixel drawn = *PixelAt(opaque, 2, 1);
    EXPECT_EQ(drawn.alpha, 255);
    EXPECT_EQ(drawn.red, 0);
    EXPECT_EQ(PixelAt(opaque, 0, 0)->alpha, 0);

    // Shown elsewhere, a flags-0 world is seen over black by its alpha, a flags-1 world by colour.
    *PixelAt(opaque, 0, 0) = ArgbPixel{128, 255, 255, 255};
    *PixelAt(plain, 0, 0) = ArgbPixel{0, 255, 255, 255};
    void* plainPort = nullptr;
    ASSERT_EQ(s.utils().worldPort(ref, &plain, &plainPort, &device), 0);
    GrafPort* target = nullptr;
    const Rect16 one{0, 0, 1, 1};
    ASSERT_EQ(NewGWorld(&target, 32, &one, nullptr, nullptr, 0), 0);
    CopyBits(PortBits(p), PortBits(target), &one, &one, kSrcCopy, nullptr);
    EXPECT_EQ(toolbox::PortPixel(target, 0, 0), 0xFF808080u);
    CopyBits(PortBits(static_cast<GrafPort*>(plainPort)), PortBits(target), &one, &one, kSrcCopy, nullptr);
    EXPECT_EQ(toolbox::PortPixel(target, 0, 0), 0xFFFFFFFFu);
    DisposeGWorld(target);

    EXPECT_EQ(toolbox::Live().ports, before.ports + 2);
    EXPECT_EQ(s.utils().disposeWorld(ref, &opaque), 0);
    EXPECT_EQ(toolbox::Live().ports, before.ports + 1);
    PixelWorld foreign{};
    EXPECT_EQ(s.utils().worldPort(ref, &foreign, &port, &device), ErrBeyondLimits);
  }  // the session frees what is left: the second world and its port
  EXPECT_EQ(toolbox::Live().ports, before.ports);
}

TEST(ControlWindows, EventsReachOnlyRegisteredWindowsAfterANewContext) {
  EffectSession s(Load("Bulge"));  // registered for the composition and layer windows
  s.SetLayer(0, Image(40, 40));
  s.Open();
  EXPECT_EQ(s.windowMask(), 3u);
  s.instrumentation().logCalls = true;
  ControlWindow controls(s, EffectControlsWindow, 50, 50);
  EXPECT_EQ(controls.Draw(), 0);
  EXPECT_EQ(controls.delivered(), 0);
  EXPECT_EQ(controls.refused(), 1);
  ControlWindow layer(s, LayerWindow, 50, 50);
  layer.Draw();
  layer.Draw();
  EXPECT_EQ(layer.delivered(), 3);  // the new context once, then the two draws
  EXPECT_EQ(+layer.event().eventKind, 4u);
}

TEST(ControlWindows, TheCompositionWindowPlacesTheLayer) {
  EffectSession s(Load("Bulge"));
  WindowView v;
  v.zoom = 2, v.offsetX = 10, v.offsetY = -4;
  v.anchorX = 20, v.anchorY = 10, v.positionX = 100, v.positionY = 50, v.scaleX = 2, v.scaleY = 0.5, v.rotation = 90;
  ControlWindow w(s, CompositionWindow, 10, 10, v);
  // (30, 10) is 10 right of the anchor: scaled to 20, turned a quarter clockwise to 20 down.
  const FixedPoint comp = w.LayerToComp({30 << 16, 10 << 16});
  EXPECT_EQ(comp.x, 100 << 16);
  EXPECT_EQ(comp.y, 70 << 16);
  const FixedPoint back = w.CompToLayer(comp);
  EXPECT_EQ(back.x, 30 << 16);
  EXPECT_EQ(back.y, 10 << 16);
  const FixedPoint win = w.SourceToWindow(comp);
  EXPECT_EQ(win.x, 210 << 16);
  EXPECT_EQ(win.y, 136 << 16);
  EXPECT_EQ(w.WindowToSource(win).x, comp.x);
  EXPECT_EQ(w.WindowToSource(win).y, comp.y);
}

}  // namespace
}  // namespace orv::host

// SPDX-License-Identifier: MIT
// A clean toolbox per test, erased worlds to draw into, and pixel read-back helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "toolbox.h"

namespace orv::test {

using Pixel = std::pair<int, int>;  // (h, v)
using PixelSet = std::set<Pixel>;

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

class ToolboxTest : public testing::Test {
 protected:
  void SetUp() override { toolbox::Reset(); }
  void TearDown() override {
    toolbox::SetFailureGate(nullptr, nullptr);
    toolbox::EnableTrace(false);
    toolbox::Reset();
  }

  /// A GWorld erased to white and made current.
  GWorldPtr World(int16_t depth, Rect16 bounds) {
    GWorldPtr w = nullptr;
    EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), 0);
    SetGWorld(w, nullptr);
    EraseRect(&bounds);
    return w;
  }

  static bool IsBlack(const GrafPort* port, int h, int v) {
    const uint32_t p = toolbox::PortPixel(port, h, v);
    return PortBits(port)->pixelSize == 1 ? p == 1 : p == kBlack;
  }

  /// The black pixels of the port's whole rectangle.
  static PixelSet Blacks(const GrafPort* port) {
    PixelSet set;
    const Rect16& r = port->portRect;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h)
        if (IsBlack(port, h, v)) set.insert({h, v});
    return set;
  }

  /// Every pixel of the port, row by row.
  static std::vector<uint32_t> Snapshot(const GrafPort* port) {
    std::vector<uint32_t> all;
    const Rect16& r = port->portRect;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) all.push_back(toolbox::PortPixel(port, h, v));
    return all;
  }

  /// Fills the port's pixels with a fixed scramble (alpha 255 at depth 32, so inverting twice restores).
  static void Scramble(const GrafPort* port) {
    const PixMap* pm = PortBits(port);
    uint32_t x = 0x9E3779B9u;
    for (int v = 0; v < pm->bounds.bottom - pm->bounds.top; ++v) {
      uint8_t* row = pm->baseAddr + v * pm->rowBytes;
      for (int i = 0; i < pm->rowBytes; ++i) {
        x = x * 1664525u + 1013904223u;
        row[i] = static_cast<uint8_t>(x >> 24);
        if (pm->pixelSize == 32 && i % 4 == 0) row[i] = 0xFF;
      }
    }
  }

  static toolbox::LiveCounts LiveNow() { return toolbox::Live(); }
  static bool NothingLive() {
    const toolbox::LiveCounts n = toolbox::Live();
    return n.handles == 0 && n.pointers == 0 && n.gworlds == 0 && n.ports == 0 && n.polygons == 0;
  }
};

}  // namespace orv::test

namespace orv {
inline std::ostream& operator<<(std::ostream& os, const Rect16& r) {
  return os << "{" << r.top << "," << r.left << "," << r.bottom << "," << r.right << "}";
}
}  // namespace orv

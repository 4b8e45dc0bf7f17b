// SPDX-License-Identifier: MIT
// What the channel-effect tests share: sessions on the built modules, small pictures, parameter
// setters, and a spy blur that records its calls and leaves the world as it is.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effect_host.h"
#include "utility_table.h"

namespace orv::test {

inline std::shared_ptr<host::LoadedEffect> LoadEffect(const std::string& name) {
  return host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + name + ".so");
}

/// The module loaded once for the whole test program: sweeps make hundreds of sessions, and loading a
/// module that often runs the sanitizer out of address space under emulation.
inline std::shared_ptr<host::LoadedEffect> LoadEffectOnce(const std::string& name) {
  static std::map<std::string, std::shared_ptr<host::LoadedEffect>> loaded;
  std::shared_ptr<host::LoadedEffect>& module = loaded[name];
  if (!module) module = LoadEffect(name);
  return module;
}

// A picture whose every pixel differs, with alpha running over the whole range.
inline host::Image Ramp(int32_t w, int32_t h) {
  host::Image image(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      image.at(x, y) = ArgbPixel{uint8_t((x * 37 + y * 91) & 0xff), uint8_t(x * 40 + 3), uint8_t(y * 50 + 7),
                                 uint8_t((x * y * 13) & 0xff)};
  return image;
}

inline host::Image Filled(int32_t w, int32_t h, ArgbPixel p) {
  host::Image image(w, h);
  for (ArgbPixel& q : image.pixels) q = p;
  return image;
}

inline bool operator==(const ArgbPixel& a, const ArgbPixel& b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

inline void ExpectSameImage(const host::Image& got, const host::Image& want) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  for (int32_t y = 0; y < want.height; ++y)
    for (int32_t x = 0; x < want.width; ++x) {
      const ArgbPixel g = got.at(x, y), w = want.at(x, y);
      EXPECT_TRUE(g == w) << "pixel " << x << "," << y << ": got (" << int(g.alpha) << "," << int(g.red) << ","
                          << int(g.green) << "," << int(g.blue) << ") want (" << int(w.alpha) << "," << int(w.red)
                          << "," << int(w.green) << "," << int(w.blue) << ")";
    }
}

inline void SetInt(host::EffectSession& s, int32_t index, int32_t v) { s.params()[size_t(index) - 1].value.u.intSlider.value = v; }
inline void SetFixed(host::EffectSession& s, int32_t index, Fixed v) {
  s.params()[size_t(index) - 1].value.u.fixedSlider.value = v;
}
inline void SetPopup(host::EffectSession& s, int32_t index, int32_t v) { s.params()[size_t(index) - 1].value.u.popup.value = v; }

// The iterate calls of a render with their progress bases and totals, from the call log.
inline std::vector<std::pair<int32_t, int32_t>> IterateProgress(host::EffectSession& s) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const host::HostCall& c : s.instrumentation().log) {
    if (c.routine != "iterate") continue;
    int32_t base = 0, total = 0;
    std::sscanf(c.args.c_str(), "progress %d/%d", &base, &total);
    out.emplace_back(base, total);
  }
  return out;
}

// The spy blur: registered over the host's, it records each call and changes no pixel, so the
// thresholds after it can be checked exactly.
struct BlurCall {
  double radius;
  int32_t mode;
  int32_t progressDone;
  int32_t quality;  // of the EffectInput during the call
  int32_t width, height;
};

inline std::vector<BlurCall>& BlurCalls() {
  static std::vector<BlurCall> calls;
  return calls;
}

inline int32_t SpyBlur(EffectInput* input, EffectReply*, double radius, int32_t* progressDone, int32_t mode,
                       PixelWorld* world) {
  if (int32_t err = host::EffectSession::FromInput(input).Enter(host::RoutineBlur)) return err;
  BlurCalls().push_back({radius, mode, *progressDone, input->quality, world->width, world->height});
  return 0;
}

inline void UseSpyBlur(host::EffectSession& s) {
  BlurCalls().clear();
  s.RegisterRoutine(SelectBlur, reinterpret_cast<HostRoutine>(&SpyBlur));
}

// Prepare-frame and render called by hand, as a host asking for part of the output would: the
// output world's extent is `wanted`, the output is then made at the size prepare-frame chose and
// rendered with its origin. Layer rows carry padding so that reads past a row show under ASan.
struct RegionRender {
  int32_t error = 0;
  int32_t outWidth = 0, outHeight = 0;
  int16_t outOriginX = 0, outOriginY = 0;
  uint32_t outFlags = 0;
  host::Image output;
};

inline RegionRender RenderRegion(host::EffectSession& s, const host::Image& layer, Rect16 wanted) {
  s.Open();
  RegionRender r;
  host::World layerWorld = host::World::FromImage(layer, 16);
  std::vector<ParamSlot> slots(size_t(s.paramCount()));
  std::vector<ParamSlot*> ptrs;
  for (int32_t i = 0; i < s.paramCount(); ++i) {
    if (i > 0) slots[size_t(i)] = s.params()[size_t(i) - 1].value;
    ptrs.push_back(&slots[size_t(i)]);
  }
  slots[0].kind = ParamLayer;
  slots[0].u.world = layerWorld.record();
  PixelWorld requested{};
  requested.width = wanted.right - wanted.left;
  requested.height = wanted.bottom - wanted.top;
  requested.extent = wanted;
  r.error = s.Call(CmdPrepareFrame, ptrs.data(), &requested);
  r.outWidth = s.reply().outWidth, r.outHeight = s.reply().outHeight;
  r.outOriginX = s.reply().outOriginX, r.outOriginY = s.reply().outOriginY;
  r.outFlags = s.reply().outFlags;
  if (r.error != 0 || r.outWidth < 0 || r.outHeight < 0) return r;
  host::World out(r.outWidth, r.outHeight, 16);
  s.input().originX = r.outOriginX;
  s.input().originY = r.outOriginY;
  r.error = s.Call(CmdRender, ptrs.data(), &out.record());
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_TRUE(layerWorld.GuardsIntact());
  r.output = out.ToImage();
  return r;
}

}  // namespace orv::test

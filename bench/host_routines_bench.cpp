// SPDX-License-Identifier: MIT
// The host's routines alone, called as the effects call them, once for every pixel of the frame
// (the blur and the copies once a frame): what the host part of a render costs.
#include "bench_support.h"

namespace orv::bench {
namespace {

// A session on any module, for its utility table and references.
class Host {
 public:
  Host() : session_(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/Blend.so")) {}
  const UtilityTable& utils() { return session_.utils(); }
  uint32_t ref() { return session_.input().effectRef; }
  EffectInput* input() { return &session_.input(); }
  EffectReply* reply() { return &session_.reply(); }

 private:
  host::EffectSession session_;
};

void Pixels(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight); }

// Every pixel sampled a little off its centre, as a distortion maps it. (sampleArea is timed in the
// effects that call it: outside a module's call it checks its world's pixels every time.)
void BM_HostSample(benchmark::State& state) {
  Host h;
  host::World src = host::World::FromImage(Frame());
  host::World dst(kWidth, kHeight);
  SampleSpec spec{};
  spec.world = &src.record();
  const SampleFn sample = h.utils().sample;
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y) {
      ArgbPixel* out = PixelAt(dst.record(), 0, y);
      for (int32_t x = 0; x < kWidth; ++x) sample(h.ref(), (x << 16) + 0x5A5A, (y << 16) + 0x3C3C, &spec, out + x);
    }
    benchmark::DoNotOptimize(dst.record().data);
  }
  Pixels(state);
}


void BM_HostRgbToHlsToRgb(benchmark::State& state) {
  Host h;
  host::World dst(kWidth, kHeight);
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y) {
      const ArgbPixel* in = &Frame().pixels[size_t(y) * kWidth];
      ArgbPixel* out = PixelAt(dst.record(), 0, y);
      for (int32_t x = 0; x < kWidth; ++x) {
        Fixed hls[3];
        h.utils().rgbToHls(0, in + x, hls);
        hls[0] += 40 << 16;  // a turn of the hue, as the keyers and Blend make
        out[x] = in[x];
        h.utils().hlsToRgb(0, hls, out + x);
      }
    }
    benchmark::DoNotOptimize(dst.record().data);
  }
  Pixels(state);
}

void Blur(benchmark::State& state, int32_t mode) {
  Host h;
  HostRoutine routine = nullptr;
  h.utils().getRoutine(h.ref(), 0, 0, SelectBlur, &routine);
  host::World world = host::World::FromImage(Frame());
  for (auto _ : state) {
    int32_t done = 0;
    reinterpret_cast<BlurFn>(routine)(h.input(), h.reply(), 10.0, &done, mode, &world.record());
    benchmark::DoNotOptimize(world.record().data);
  }
  Pixels(state);
}

void BM_HostBlurAlpha(benchmark::State& state) { Blur(state, BlurAlphaOnly); }
void BM_HostBlurAllChannels(benchmark::State& state) { Blur(state, BlurAllChannels); }

// Two rows at twice the width scaled into one row of the output, row by row, as Sinewobble's
// supersampling does.
void BM_HostCopyWorldHalvingRows(benchmark::State& state) {
  Host h;
  host::World strip = host::World::FromImage(Frame());
  host::World dst(kWidth, kHeight);
  const Rect16 from{0, 0, 2, int16_t(kWidth)};
  for (auto _ : state) {
    for (int16_t y = 0; y < kHeight; ++y) {
      const Rect16 to{y, 0, int16_t(y + 1), int16_t(kWidth / 2)};
      h.utils().copyWorld(h.ref(), &strip.record(), &dst.record(), &from, &to);
    }
    benchmark::DoNotOptimize(dst.record().data);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth / 2) * kHeight);
}

BENCHMARK(BM_HostSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostRgbToHlsToRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostBlurAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostBlurAllChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostCopyWorldHalvingRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

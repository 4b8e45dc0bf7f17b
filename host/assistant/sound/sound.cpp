// SPDX-License-Identifier: MIT
// Sound: WAV files as layer sources, and the audio of a layer or a composition over a span of
// time rendered into a sound world.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host_api_capture.h"
#include "host_state.h"
#include "sound_worlds.h"

namespace orv::host::assist {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFormatRate = int32_t(0xAC440000u);  // 44100.0 in 16.16
constexpr int64_t kMaxRenderFrames = int64_t{kRate} * 3600;
constexpr uintmax_t kMaxFileBytes = uintmax_t{1} << 30;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

std::string T(const TDB_TimeRecord* t) {
  return t ? std::to_string(t->timeValue) + "/" + std::to_string(t->timeScale) : std::string("null");
}

Layer* LayerOfSource(const void* item) {
  for (auto& [handle, layer] : H().layers)
    if (item == &layer->sourceMaster) return layer.get();
  return nullptr;
}

bool Audible(const Layer& layer) { return layer.source.sound && (layer.record.layerSwitches & kLayerAudioOn); }

// The layer's file sample under each frame from comp time t on, added with saturation.
void MixLayer(const Layer& layer, const TDB_TimeRecord& t, std::vector<int16_t>& frames) {
  const std::vector<int16_t>& sound = *layer.source.sound;
  const int64_t fileFrames = int64_t(sound.size() / 2);
  const double start = double(t.timeValue) / t.timeScale - double(layer.offset.timeValue) / layer.offset.timeScale;
  const double perSecond = double(kRate) * layer.stretch.den / layer.stretch.num;  // file frames per comp second
  for (size_t i = 0; i < frames.size() / 2; ++i) {
    const double at = std::floor((start + double(i) / kRate) * perSecond + 0.5);
    if (!(at >= 0 && at < double(fileFrames))) continue;  // silence outside the file
    for (size_t c = 0; c < 2; ++c) {
      const int32_t sum = int32_t(frames[2 * i + c]) + sound[2 * size_t(at) + c];
      frames[2 * i + c] = int16_t(std::clamp(sum, -32768, 32767));
    }
  }
}

int32_t Render(const std::vector<const Layer*>& layers, const TDB_TimeRecord* time, const TDB_TimeRecord* duration,
               const SND_SampleInfo* format, SND_WorldH* world) {
  if (!time || !duration || !format || !world || time->timeScale == 0 || duration->timeScale == 0 ||
      duration->timeValue < 0 || format->sampleRate != kFormatRate || format->channels != 2 || format->sampleSize != 2)
    return kHostErrParam;
  const int64_t n = (int64_t{duration->timeValue} * kRate + duration->timeScale / 2) / duration->timeScale;
  if (n > kMaxRenderFrames) return kHostErrMemory;
  return WithinMemory([&] {  // an hour of sound takes 635 MB, which the process may not have
    std::vector<int16_t> frames(size_t(n) * 2, 0);
    for (const Layer* layer : layers) MixLayer(*layer, *time, frames);
    *world = NewSoundWorld(*format, std::move(frames));
    return 0;
  });
}

}  // namespace

std::vector<int16_t> ParseWav(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    throw std::runtime_error("not a WAV file");
  int32_t channels = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint8_t* chunk = bytes.data() + at;
    const uint32_t size = Le32(chunk + 4);
    if (size > bytes.size() - at - 8) throw std::runtime_error("a chunk runs past the end of the file");
    const uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) throw std::runtime_error("the format chunk is too short");
      channels = Le16(body + 2);
      if (Le16(body) != 1 || Le32(body + 4) != uint32_t(kRate) || Le16(body + 14) != 16 || (channels != 1 && channels != 2))
        throw std::runtime_error("only 16-bit PCM at 44100 Hz with 1 or 2 channels is read");
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (channels == 0) throw std::runtime_error("the sound comes before its format");
      const size_t count = size / size_t(2 * channels);
      std::vector<int16_t> frames(count * 2);
      for (size_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < 2; ++c)
          frames[2 * i + size_t(c)] = int16_t(Le16(body + (i * size_t(channels) + size_t(channels == 2 ? c : 0)) * 2));
      return frames;
    }
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error("no sound in the file");
}

std::vector<int16_t> ReadWavFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error("not a file: " + path);
  if (std::filesystem::file_size(path, error) > kMaxFileBytes) throw std::runtime_error("too large: " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ParseWav(bytes);
}

}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

uint8_t BEEp_ItemHasAudio(BEE_ItemH item) {
  Log("BEEp_ItemHasAudio", "%p", (void*)item);
  if (const Layer* layer = LayerOfSource(item)) return layer->source.sound ? 1 : 0;
  if (const Comp* comp = FindComp(item))
    return std::any_of(comp->layers.begin(), comp->layers.end(), [](const Layer* l) { return bool(l->source.sound); });
  return 0;
}

int32_t BEE_RenderLayerSound(BEE_LayerH handle, const TDB_TimeRecord* time, const TDB_TimeRecord* duration,
                             const SND_SampleInfo* format, SND_WorldH* world) {
  if (int32_t e = Enter("BEE_RenderLayerSound", "%p, %s, %s", (void*)handle, T(time).c_str(), T(duration).c_str()))
    return e;
  const Layer* layer = FindLayer(handle);
  if (!layer) return kHostErrParam;
  return Render(Audible(*layer) ? std::vector<const Layer*>{layer} : std::vector<const Layer*>{}, time, duration,
                format, world);
}

int32_t BEE_RenderCompSound(BEE_ItemH item, const TDB_TimeRecord* time, const TDB_TimeRecord* duration,
                            const SND_SampleInfo* format, SND_WorldH* world) {
  if (int32_t e = Enter("BEE_RenderCompSound", "%p, %s, %s", (void*)item, T(time).c_str(), T(duration).c_str()))
    return e;
  const Comp* comp = FindComp(item);
  if (!comp) return kHostErrParam;
  std::vector<const Layer*> layers;
  for (const Layer* l : comp->layers)
    if (Audible(*l)) layers.push_back(l);
  return Render(layers, time, duration, format, world);
}

int32_t SND_LockBuffer(int32_t, SND_WorldH world) {
  if (int32_t e = Enter("SND_LockBuffer", "%p", (void*)world)) return e;
  return IsSoundWorld(world) ? 0 : kHostErrParam;
}

}  // extern "C"

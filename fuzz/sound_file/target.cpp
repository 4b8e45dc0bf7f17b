// SPDX-License-Identifier: MIT
// A WAV through the sound reader: its header checked, then its frames read over spans (the whole
// sound, its edges, pieces of several sizes), each span as the whole sound has it.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "assistant_host.h"
#include "fuzz_support.h"

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  using namespace orv::host::assist;
  std::shared_ptr<const Sound> sound;
  try {
    sound = WavSound(size, [data, size](uint64_t at, size_t count, uint8_t* out) {
      if (at > size || count > size - at) Fault("a read past the end of the WAV");
      std::memcpy(out, data + at, count);
    });
  } catch (const std::runtime_error&) {
    return;
  }
  const int64_t frames = sound->FrameCount();
  if (frames < 0 || uint64_t(frames) > size / 2) Fault("more frames than the WAV holds");
  std::vector<int16_t> whole(size_t(frames) * 2);
  sound->Read(0, frames, whole.data());
  for (const int64_t piece : {int64_t{1}, int64_t{3}, int64_t{64}}) {
    std::vector<int16_t> span(size_t(piece) * 2);
    for (int64_t first = 0; first < frames; first += piece) {
      const int64_t count = std::min(piece, frames - first);
      sound->Read(first, count, span.data());
      if (std::memcmp(span.data(), whole.data() + 2 * first, size_t(count) * 4) != 0)
        Fault("a span differs from the whole sound");
    }
  }
}

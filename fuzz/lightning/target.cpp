// SPDX-License-Identifier: MIT
// Lightning's flattened instance data: the input replaces the start of a record the effect stored
// itself (the rest keeps the stored bytes, so every input has the record's size and reaches the
// module), the session restores it, then renders one small frame. A refused record must leave a
// fresh instance that renders.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "effect_host.h"
#include "fuzz_support.h"

namespace {

using namespace orv::host;

struct Lightning {
  EffectSession s{LoadedEffect::Load(ORVANE_PLUGIN_DIR "/Lightning.so")};
  std::vector<uint8_t> stored;

  Lightning() {
    s.Open();
    Image layer(16, 12);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 16; ++x) layer.at(x, y) = orv::ArgbPixel{255, uint8_t(x * 16), uint8_t(y * 20), 128};
    s.SetLayer(0, layer);
    if (Render(0.5) != 0) orv::fuzz::Fault("the first render failed");
    stored = s.StoreInstance();
    if (const char* seed = std::getenv("ORVANE_FUZZ_SAVE_SEED"))  // the stored record, for the corpus
      std::ofstream(seed, std::ios::binary).write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
  }
  int32_t Render(double seconds) {
    RenderRequest r;
    r.seconds = seconds;
    r.fps = 8;
    return s.Render(r).error;
  }
};

}  // namespace

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  static Lightning l;
  std::vector<uint8_t> bytes = l.stored;
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  try {
    l.s.RestoreInstance(bytes);
  } catch (const ModuleError&) {
  }
  if (l.Render(0.25) != 0) Fault("a render after restoring failed");
  l.s.instrumentation().faults.clear();
  l.s.instrumentation().log.clear();
}

// SPDX-License-Identifier: MIT
// An effect's flattened instance data as fuzz input: the input replaces the start of a record the
// effect stored itself (the rest keeps the stored bytes, so every input has the record's size and
// reaches the module), the session restores it, then renders one small frame. A refused record
// must leave a fresh instance that renders.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "effect_host.h"
#include "fuzz_support.h"

namespace orv::fuzz {

class InstanceFuzz {
 public:
  // `prepare` sets the session up after the first render (parameters, a record worth mutating).
  InstanceFuzz(const char* module, const std::function<void(host::EffectSession&)>& prepare)
      : s_(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR "/") + module + ".so")) {
    s_.Open();
    host::Image layer(16, 12);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 16; ++x) layer.at(x, y) = ArgbPixel{255, uint8_t(x * 16), uint8_t(y * 20), 128};
    s_.SetLayer(0, layer);
    if (Render(0.5) != 0) Fault("the first render failed");
    prepare(s_);
    stored_ = s_.StoreInstance();
    if (const char* seed = std::getenv("ORVANE_FUZZ_SAVE_SEED"))  // the stored record, for the corpus
      std::ofstream(seed, std::ios::binary).write(reinterpret_cast<const char*>(stored_.data()), std::streamsize(stored_.size()));
  }

  void Run(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes = stored_;
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    try {
      s_.RestoreInstance(bytes);
    } catch (const host::ModuleError&) {
    }
    if (Render(0.25) != 0) Fault("a render after restoring failed");
    s_.instrumentation().faults.clear();
    s_.instrumentation().log.clear();
  }

 private:
  int32_t Render(double seconds) {
    host::RenderRequest r;
    r.seconds = seconds;
    r.fps = 8;
    return s_.Render(r).error;
  }

  host::EffectSession s_;
  std::vector<uint8_t> stored_;
};

}  // namespace orv::fuzz

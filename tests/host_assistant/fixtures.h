// SPDX-License-Identifier: MIT
// Small projects for the assistant host and assistant tests.
#pragma once

#include <vector>

#include "assistant_host.h"

namespace orv::test {

using namespace orv::host::assist;
using orv::gp::TDB_TimeRecord;

inline KeyValue Key(int32_t time, double x, double y = 0) {
  KeyValue k;
  k.time = time;
  k.value[0] = x;
  k.value[1] = y;
  return k;
}

inline StreamValue Animated(int16_t index, int16_t dimensions, uint32_t keyTimeScale, std::vector<KeyValue> keys) {
  StreamValue s;
  s.index = index;
  s.dimensions = dimensions;
  s.keyTimeScale = keyTimeScale;
  s.keys = std::move(keys);
  return s;
}

inline StreamValue Constant(int16_t index, int16_t dimensions, double x = 0, double y = 0) {
  StreamValue s;
  s.index = index;
  s.dimensions = dimensions;
  s.flags = gp::StreamConstant;
  s.constant[0] = x;
  s.constant[1] = y;
  return s;
}

// A layer with position (3), rotation (5) and the given scale keys (stream 4).
inline LayerValue ScaleLayer(uint32_t keyTimeScale, std::vector<KeyValue> scaleKeys) {
  LayerValue l;
  l.name = "layer";
  l.streams = {Constant(2, 2), Animated(3, 2, keyTimeScale, {Key(0, 10, 10), Key(int32_t(keyTimeScale), 20, 20)}),
               Animated(4, 2, keyTimeScale, std::move(scaleKeys)), Constant(5, 1)};
  return l;
}

// One composition with one layer as above; the selected scale keys; that layer active.
inline ProjectValue ScaleProject(TDB_TimeRecord frameDuration, uint32_t keyTimeScale, std::vector<KeyValue> keys,
                                 std::vector<int16_t> selected) {
  CompValue c;
  c.name = "comp";
  c.frameDuration = frameDuration;
  c.layers = {ScaleLayer(keyTimeScale, std::move(keys))};
  c.selection = {{0, 4, std::move(selected)}};
  ProjectValue p;
  p.comps = {c};
  p.activeComp = 0;
  p.activeLayer = 0;
  return p;
}

inline const StreamValue& StreamOf(const ProjectValue& p, int16_t index, int32_t layer = 0) {
  for (const StreamValue& s : p.comps[0].layers[size_t(layer)].streams)
    if (s.index == index) return s;
  throw std::logic_error("no such stream");
}

}  // namespace orv::test

// SPDX-License-Identifier: MIT
// What the distortion-effect tests share: parameter setters, a spy sampler that records each
// request and answers with a pixel encoding the position asked for, and quiet handle routines
// for sweeps of renders whose allocation failures the effects answer in their own way.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "channel_fixtures.h"
#include "effect_host.h"
#include "utility_table.h"

namespace orv::test {

inline ParamSlot& Value(host::EffectSession& s, int32_t index) { return s.params()[size_t(index) - 1].value; }
inline void SetAngle(host::EffectSession& s, int32_t index, Fixed degrees) { Value(s, index).u.angle.value = degrees; }
inline void SetCheckbox(host::EffectSession& s, int32_t index, int32_t on) { Value(s, index).u.checkbox.value = on; }
// A point in layer pixels (16.16).
inline void SetPoint(host::EffectSession& s, int32_t index, Fixed x, Fixed y) {
  s.params()[size_t(index) - 1].pointInPercent = false;
  Value(s, index).u.point.x = x;
  Value(s, index).u.point.y = y;
}

struct SampleCall {
  bool area;
  Fixed x, y;
  Fixed footprintWidth, footprintHeight, footprintArea;
  const PixelWorld* world;
};

inline std::vector<SampleCall>& SampleCalls() {
  static std::vector<SampleCall> calls;
  return calls;
}

// The pixel the spy answers for a position: opaque, red and green the low bytes of the whole
// pixel parts of x and y, blue the low byte of the fraction of x.
inline ArgbPixel SpyPixel(Fixed x, Fixed y) {
  return ArgbPixel{255, uint8_t(x >> 16), uint8_t(y >> 16), uint8_t(x >> 8)};
}

inline int32_t SpySample(uint32_t, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  SampleCalls().push_back({false, x, y, spec->footprintWidth, spec->footprintHeight, spec->footprintArea, spec->world});
  *out = SpyPixel(x, y);
  return 0;
}

inline int32_t SpySampleArea(uint32_t, Fixed x, Fixed y, const SampleSpec* spec, ArgbPixel* out) {
  SampleCalls().push_back({true, x, y, spec->footprintWidth, spec->footprintHeight, spec->footprintArea, spec->world});
  *out = SpyPixel(x, y);
  return 0;
}

/// Puts the spy in place of both samplers and the supersampler.
inline void UseSpySamplers(host::EffectSession& s) {
  SampleCalls().clear();
  s.utils().sample = SpySample;
  s.utils().sampleArea = SpySampleArea;
  s.RegisterRoutine(SelectSuperSample, reinterpret_cast<HostRoutine>(&SpySample));
}

// Handle routines that never fail and keep their own blocks, so a sweep covers every other call
// of a render; allocation failures are then tested on their own.
struct QuietHandles {
  static std::set<Handle>& Owned() {
    static std::set<Handle> owned;
    return owned;
  }
  static HandleFn& HostDispose() {
    static HandleFn dispose = nullptr;
    return dispose;
  }
  static Handle New(uint32_t size) {
    Handle h = new void*(std::calloc(1, size + 1));
    Owned().insert(h);
    return h;
  }
  static int32_t Nothing(Handle) { return 0; }
  static int32_t Dispose(Handle h) {
    if (Owned().erase(h) == 0) return HostDispose()(h);
    std::free(*h);
    delete h;
    return 0;
  }
  static void Install(host::EffectSession& s) {
    HostDispose() = s.utils().disposeHandle;
    s.utils().newHandle = New;
    s.utils().lockHandle = Nothing;
    s.utils().unlockHandle = Nothing;
    s.utils().disposeHandle = Dispose;
  }
};

/// The pixel of an image, for short expectations.
inline ArgbPixel At(const host::RenderResult& r, int32_t x, int32_t y) { return *PixelAt(r.output.record(), x, y); }

// One expected field of a parameter definition as the host received it: `size` bytes at `offset`
// of the 148-byte slot, read little-endian (leftovers of earlier definitions included).
struct Field {
  uint32_t offset, size;
  int64_t value;
};
struct DefinitionRow {
  const char* name;
  uint32_t kind;
  std::vector<Field> fields;
  const char* text = nullptr;  // a popup's choices or a checkbox's label (the pointer at +0x40)
};

inline int64_t ReadField(const ParamSlot& slot, const Field& f) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&slot);
  uint64_t v = 0;
  for (uint32_t i = 0; i < f.size; ++i) v |= uint64_t(bytes[f.offset + i]) << (8 * i);
  if (f.size < 8 && (v >> (8 * f.size - 1)) != 0) v |= ~uint64_t(0) << (8 * f.size);  // sign-extend
  return int64_t(v);
}

inline void ExpectDefinitions(host::EffectSession& s, const std::vector<DefinitionRow>& rows) {
  ASSERT_EQ(s.params().size(), rows.size());
  ASSERT_EQ(s.paramCount(), int32_t(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ParamSlot& d = s.params()[i].definition;
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(d.name, rows[i].name);
    EXPECT_EQ(d.kind, rows[i].kind);
    EXPECT_EQ(d.changeFlags, 0u);
    for (const Field& f : rows[i].fields) EXPECT_EQ(ReadField(d, f), f.value) << "at +0x" << std::hex << f.offset;
    if (rows[i].text != nullptr) {
      const char* text;
      std::memcpy(&text, reinterpret_cast<const uint8_t*>(&d) + 0x40, sizeof text);
      EXPECT_STREQ(text, rows[i].text);
    }
  }
}

// Field shorthands.
inline Field ParamFlags(int64_t v) { return {0x30, 4, v}; }
inline std::vector<Field> Slider(int64_t value, int64_t vmin, int64_t vmax, int64_t smin, int64_t smax,
                                 int16_t precision, int16_t display, int64_t flags) {
  return {{0x38, 4, value}, {0x3c, 1, 0},      {0x5c, 1, 0},         {0x7c, 4, vmin},
          {0x80, 4, vmax},  {0x84, 4, smin},   {0x88, 4, smax},      {0x8c, 4, value},
          {0x90, 2, precision}, {0x92, 2, display}, ParamFlags(flags)};
}
inline std::vector<Field> Point(int64_t x, int64_t y) {
  return {{0x38, 4, x}, {0x3c, 4, y}, {0x43, 1, 0}, {0x44, 4, x}, {0x48, 4, y}};
}
inline std::vector<Field> Popup(int64_t value, int64_t count) { return {{0x38, 4, value}, {0x3c, 2, count}, {0x3e, 2, value}}; }
inline std::vector<Field> Angle(int64_t value) { return {{0x38, 4, value}, {0x3c, 4, value}}; }
inline std::vector<Field> Checkbox(int64_t value) { return {{0x38, 4, value}, {0x3c, 1, value}}; }
inline std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace orv::test

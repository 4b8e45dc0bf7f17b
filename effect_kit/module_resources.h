// SPDX-License-Identifier: MIT
// Resources of a module binary (property list, dialog resources), kept in the ELF section
// `orvane_rsrc` so the host can read them from the file without loading the module.
// Entry layout: u32 magic, 4-byte type in file order, i32 id, u16 language, u16 0, u32 size,
// then `size` bytes zero-padded to a multiple of 4. Entries follow one another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

constexpr uint32_t kResourceMagic = 0x5253524F;  // "ORSR" in file order
constexpr size_t kResourceHeaderSize = 20;
constexpr int32_t kPiplId = 16000;
constexpr uint16_t kPiplLanguage = 1033;

constexpr size_t RoundUp4(size_t n) { return (n + 3) & ~size_t{3}; }

template <size_t N>
struct alignas(4) ResourceEntry {
  uint32_t magic;
  char type[4];
  int32_t id;
  uint16_t language;
  uint16_t zero;
  uint32_t size;
  std::array<uint8_t, RoundUp4(N)> data;
};

template <size_t N>
constexpr ResourceEntry<N> MakeResource(const char (&type)[5], int32_t id, uint16_t language,
                                        const std::array<uint8_t, N>& bytes) {
  ResourceEntry<N> e{kResourceMagic, {type[0], type[1], type[2], type[3]}, id, language, 0,
                     static_cast<uint32_t>(N), {}};
  for (size_t i = 0; i < N; ++i) e.data[i] = bytes[i];
  return e;
}

}  // namespace orv

// Places a resource entry in the module's resource section. The section holds only entries of
// sizes that are multiples of 4 aligned to 4, so they lie back to back.
#define ORVANE_RESOURCE(var, ...) \
  [[gnu::section("orvane_rsrc"), gnu::used, gnu::aligned(4)]] constexpr auto var = __VA_ARGS__

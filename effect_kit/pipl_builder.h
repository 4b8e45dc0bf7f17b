// SPDX-License-Identifier: MIT
// Compile-time builder of a module's property list ("PIPL" 16000): u16 1, u32 0, u32 count, then
// per property: u32 vendor '7VNT', u32 key, u32 0, u32 length, the value, zero padding to 4.
// Four-character codes are u32s whose most significant byte is the first character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "module_resources.h"

namespace orv::pipl {

constexpr uint32_t Code(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint32_t(uint8_t(c[3]));
}

constexpr uint32_t kVendor = Code("7VNT");

enum class ValueType : uint8_t { Absent, U32, U16, CountedString, CString };

struct Property {
  uint32_t key = 0;
  ValueType type = ValueType::Absent;
  uint32_t number = 0;
  const char* text = nullptr;
};

constexpr Property U32(const char (&key)[5], uint32_t v) { return {Code(key), ValueType::U32, v, nullptr}; }
constexpr Property U16(const char (&key)[5], uint16_t v) { return {Code(key), ValueType::U16, v, nullptr}; }
constexpr Property CodeValue(const char (&key)[5], const char (&v)[5]) { return U32(key, Code(v)); }
constexpr Property PString(const char (&key)[5], const char* s) { return {Code(key), ValueType::CountedString, 0, s}; }
constexpr Property CString(const char (&key)[5], const char* s) { return {Code(key), ValueType::CString, 0, s}; }

constexpr size_t Length(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// The length field: counted and C strings count their padding; a u16 does not.
constexpr uint32_t LengthField(const Property& p) {
  switch (p.type) {
    case ValueType::U32: return 4;
    case ValueType::U16: return 2;
    case ValueType::CountedString: return uint32_t(RoundUp4(1 + Length(p.text)));
    case ValueType::CString: return uint32_t(RoundUp4(Length(p.text) + 1));
    case ValueType::Absent: break;
  }
  return 0;
}

template <size_t N>
constexpr size_t ListSize(const std::array<Property, N>& props) {
  size_t n = 10;
  for (const Property& p : props)
    if (p.type != ValueType::Absent) n += 16 + RoundUp4(LengthField(p));
  return n;
}

template <size_t M>
constexpr void PutU32(std::array<uint8_t, M>& out, size_t& at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at++] = uint8_t(v >> (8 * i));
}

// Builds the bytes of a property list; absent properties are skipped.
template <const auto& Props>
constexpr auto Build() {
  std::array<uint8_t, ListSize(Props)> out{};
  size_t at = 0;
  out[at++] = 1;
  out[at++] = 0;
  PutU32(out, at, 0);
  uint32_t count = 0;
  for (const Property& p : Props) count += p.type != ValueType::Absent;
  PutU32(out, at, count);
  for (const Property& p : Props) {
    if (p.type == ValueType::Absent) continue;
    PutU32(out, at, kVendor);
    PutU32(out, at, p.key);
    PutU32(out, at, 0);
    const uint32_t length = LengthField(p);
    PutU32(out, at, length);
    const size_t start = at;
    switch (p.type) {
      case ValueType::U32: PutU32(out, at, p.number); break;
      case ValueType::U16:
        out[at++] = uint8_t(p.number);
        out[at++] = uint8_t(p.number >> 8);
        break;
      case ValueType::CountedString: {
        const size_t n = Length(p.text);
        out[at++] = uint8_t(n);
        for (size_t i = 0; i < n; ++i) out[at++] = uint8_t(p.text[i]);
        break;
      }
      case ValueType::CString: {
        const size_t n = Length(p.text);
        for (size_t i = 0; i < n; ++i) out[at++] = uint8_t(p.text[i]);
        break;
      }
      case ValueType::Absent: break;
    }
    at = start + RoundUp4(length);  // zero padding is already in place
  }
  return out;
}

}  // namespace orv::pipl

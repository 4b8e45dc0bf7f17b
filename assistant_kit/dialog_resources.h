// SPDX-License-Identifier: MIT
// The dialog resources a module ships, built at compile time from tables into the bytes the
// host's class library reads (little-endian):
//   "DLOG": int16 1; rect {top, left, bottom, right}; int16 style; int16 visible; int16 word14;
//           int32 0; int16 DITL id; int16 title length n; n title bytes; int16 0.
//   "DITL": int16 1; int16 item count - 1; per item: 4 zero bytes; rect; uint8 type; uint8 text
//           length n; n text bytes (a counted trailing zero where the item has one); a pad byte
//           to an even offset.
//   "MNUU": int16 3; title zero-terminated (" " for none); int16 item count; per item: text
//           zero-terminated, 8 zero bytes, int32 item number from 1.
// Item texts follow the host's conventions: "label#command" buttons, "@rg" radio groups, "@*id"
// popups, "value\r@#min#max#[.] JC L<len>" number fields, "&&" for an ampersand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "module_resources.h"

namespace orv::gp::rsrc {

constexpr uint16_t kLanguage = 1033;

struct Rect {
  int16_t top, left, bottom, right;
};

// Item types; kDisabled is added to a type.
enum : uint8_t { kUserItem = 0x00, kButton = 0x04, kCheckBox = 0x05, kRadio = 0x06, kStaticText = 0x08,
                 kEditText = 0x10, kDisabled = 0x80 };
// Added to left and right of a hidden item's rectangle.
constexpr int16_t kHidden = 0x4000;

struct Dlog {
  Rect rect;
  int16_t style;
  int16_t visible;
  int16_t word14;
  int16_t ditlId;
  std::string_view title;
};

struct DitlItem {
  Rect rect;
  uint8_t type;
  std::string_view text;
  bool zeroByte = false;  // a trailing zero byte, counted in the length
};

struct Mnuu {
  std::string_view title;
  std::span<const std::string_view> items;
};

namespace detail {

template <size_t N>
struct Writer {
  std::array<uint8_t, N> out{};
  size_t at = 0;
  constexpr void U8(uint32_t v) { out[at++] = uint8_t(v); }
  constexpr void I16(int32_t v) { U8(uint32_t(v) & 0xFF), U8(uint32_t(v) >> 8 & 0xFF); }
  constexpr void I32(int32_t v) { I16(int32_t(uint32_t(v) & 0xFFFF)), I16(int32_t(uint32_t(v) >> 16)); }
  constexpr void Text(std::string_view s) {
    for (char c : s) U8(uint8_t(c));
  }
  constexpr void RectOf(const Rect& r) { I16(r.top), I16(r.left), I16(r.bottom), I16(r.right); }
};

constexpr size_t ItemTextLength(const DitlItem& item) { return item.text.size() + (item.zeroByte ? 1 : 0); }

}  // namespace detail

constexpr size_t DlogSize(const Dlog& d) { return 26 + d.title.size(); }

template <size_t Count>
constexpr size_t DitlSize(const std::array<DitlItem, Count>& items) {
  size_t n = 4;
  for (const DitlItem& item : items) n += 14 + ((detail::ItemTextLength(item) + 1) & ~size_t{1});
  return n;
}

constexpr size_t MnuuSize(const Mnuu& m) {
  size_t n = 2 + m.title.size() + 1 + 2;
  for (std::string_view item : m.items) n += item.size() + 1 + 8 + 4;
  return n;
}

template <const Dlog& D>
constexpr std::array<uint8_t, DlogSize(D)> BuildDlog() {
  detail::Writer<DlogSize(D)> w;
  w.I16(1);
  w.RectOf(D.rect);
  w.I16(D.style), w.I16(D.visible), w.I16(D.word14);
  w.I32(0);
  w.I16(D.ditlId);
  w.I16(int32_t(D.title.size()));
  w.Text(D.title);
  w.I16(0);
  return w.out;
}

template <const auto& Items>
constexpr std::array<uint8_t, DitlSize(Items)> BuildDitl() {
  detail::Writer<DitlSize(Items)> w;
  w.I16(1);
  w.I16(int32_t(Items.size()) - 1);
  for (const DitlItem& item : Items) {
    w.I32(0);
    w.RectOf(item.rect);
    w.U8(item.type);
    const size_t n = detail::ItemTextLength(item);
    w.U8(uint32_t(n));
    w.Text(item.text);
    if (item.zeroByte) w.U8(0);
    if (n % 2) w.U8(0);
  }
  return w.out;
}

template <const Mnuu& M>
constexpr std::array<uint8_t, MnuuSize(M)> BuildMnuu() {
  detail::Writer<MnuuSize(M)> w;
  w.I16(3);
  w.Text(M.title);
  w.U8(0);
  w.I16(int32_t(M.items.size()));
  int32_t number = 1;
  for (std::string_view item : M.items) {
    w.Text(item);
    w.U8(0);
    for (int i = 0; i < 8; ++i) w.U8(0);
    w.I32(number++);
  }
  return w.out;
}

}  // namespace orv::gp::rsrc

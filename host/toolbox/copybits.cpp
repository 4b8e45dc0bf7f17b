// SPDX-License-Identifier: MIT
// CopyBits: srcCopy between pixel maps of depth 1 and 32, nearest-pixel scaling, clipped to both.
#include "toolbox_state.h"

namespace orv::toolbox::detail {

// A 32-bit source pixel as shown: over black by its alpha, or its colour alone; alpha 255.
template <bool OverBlack>
inline uint32_t Shown(uint32_t w) {
  if constexpr (!OverBlack) {
    return w | 0xFFu;
  } else {
    const uint32_t a = w & 0xFFu;
    auto over = [a](uint32_t c) { return (c * a + 127) / 255; };  // rounded; never a tie
    return 0xFFu | over((w >> 8) & 0xFF) << 8 | over((w >> 16) & 0xFF) << 16 | over(w >> 24) << 24;
  }
}

// At depth 1 a shown colour is black when its luminance is below half.
inline bool IsDark(uint32_t w) {
  return 299 * ((w >> 8) & 0xFF) + 587 * ((w >> 16) & 0xFF) + 114 * (w >> 24) < 127500;
}

template <int SrcDepth, int DstDepth, bool OverBlack>
void CopyRows(const PixMap& src, const PixMap& dst, const std::vector<int>& columns, int x0, const std::vector<int>& rows,
              int y0) {
  const int count = static_cast<int>(columns.size());
  // Unscaled 32-bit colour, the usual copy: each row's run is copied whole and its alpha bytes set.
  bool run = SrcDepth == 32 && DstDepth == 32 && !OverBlack && count > 0 && columns[0] >= 0;
  for (int i = 1; run && i < count; ++i) run = columns[size_t(i)] == columns[0] + i;
  for (size_t j = 0; j < rows.size(); ++j) {
    if (rows[j] < 0) continue;
    const uint8_t* s = src.baseAddr + static_cast<ptrdiff_t>(rows[j]) * src.rowBytes;
    uint8_t* d = dst.baseAddr + static_cast<ptrdiff_t>(y0 + static_cast<int>(j)) * dst.rowBytes;
    if (run) {
      uint8_t* to = d + 4 * x0;
      std::memcpy(to, s + 4 * columns[0], size_t(count) * 4);
      for (int i = 0; i < count; ++i) to[4 * i] = 0xFF;  // Shown<false>: the word's low byte
      continue;
    }
    for (int i = 0; i < count; ++i) {
      const int sx = columns[i];
      if (sx < 0) continue;
      const int dx = x0 + i;
      bool dark = false;
      uint32_t word = 0;
      if constexpr (SrcDepth == 1) {
        dark = (s[sx >> 3] >> (7 - (sx & 7))) & 1;
        word = dark ? kWordBlack : kWordWhite;
      } else {
        word = Shown<OverBlack>(LoadWord(s + 4 * sx));
        if constexpr (DstDepth == 1) dark = IsDark(word);
      }
      if constexpr (DstDepth == 1) {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (dx & 7));
        d[dx >> 3] = static_cast<uint8_t>(dark ? d[dx >> 3] | bit : d[dx >> 3] & ~bit);
      } else {
        StoreWord(d + 4 * dx, word);
      }
    }
  }
}

// For each destination pixel of [d0, d1) along one axis, the source pixel whose span holds the
// destination pixel's centre (relative to the source map), or -1 outside the source map.
static std::vector<int> NearestMap(int d0, int d1, int dstStart, int dstSize, int srcStart, int srcSize, int srcLo,
                                   int srcHi) {
  std::vector<int> map(static_cast<size_t>(d1 - d0));
  for (int d = d0; d < d1; ++d) {
    const int64_t s = srcStart + (int64_t{2} * (d - dstStart) + 1) * srcSize / (int64_t{2} * dstSize);
    map[static_cast<size_t>(d - d0)] = s >= srcLo && s < srcHi ? static_cast<int>(s - srcLo) : -1;
  }
  return map;
}

static bool Overlap(const PixMap& a, const PixMap& b) {
  auto span = [](const PixMap& m) {
    const auto lo = reinterpret_cast<uintptr_t>(m.baseAddr);
    return std::pair{lo, lo + static_cast<uintptr_t>(m.rowBytes) * static_cast<uintptr_t>(m.bounds.bottom - m.bounds.top)};
  };
  const auto [a0, a1] = span(a);
  const auto [b0, b1] = span(b);
  return a0 < b1 && b0 < a1;
}

}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" void CopyBits(const PixMap* src, const PixMap* dst, const Rect16* srcRect, const Rect16* dstRect,
                         int16_t mode, void* maskRgn) {
  TRACE("CopyBits", "%s %s %s %s %d %s", PixMapName(src).c_str(), PixMapName(dst).c_str(), RectText(srcRect).c_str(),
        RectText(dstRect).c_str(), mode, maskRgn ? "mask" : "0");
  if (!src || !dst || !srcRect || !dstRect) return;
  if (mode != kSrcCopy || maskRgn) {
    RecordFault("CopyBits", "only srcCopy without a mask is supported (mode %d)", mode);
    return;
  }
  if ((src->pixelSize != 1 && src->pixelSize != 32) || (dst->pixelSize != 1 && dst->pixelSize != 32) ||
      !src->baseAddr || !dst->baseAddr) {
    RecordFault("CopyBits", "pixel maps of depth 1 or 32 only");
    return;
  }
  const Rect16 &sr = *srcRect, &dr = *dstRect, &sb = src->bounds, &db = dst->bounds;
  const int sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // Into a port's own pixels, the port's clip rectangle holds too.
  Clip clip{db.top, db.left, db.bottom, db.right};
  if (const PortBox* owner = FindPixMap(dst)) clip = ClipOf(&owner->port, clip);
  const int x0 = std::max<int>(dr.left, clip.left), x1 = std::min<int>(dr.right, clip.right);
  const int y0 = std::max<int>(dr.top, clip.top), y1 = std::min<int>(dr.bottom, clip.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  const std::vector<int> columns = NearestMap(x0, x1, dr.left, dw, sr.left, sw, sb.left, sb.right);
  const std::vector<int> rows = NearestMap(y0, y1, dr.top, dh, sr.top, sh, sb.top, sb.bottom);

  // A source sharing memory with the destination is read from a copy taken first.
  PixMap from = *src;
  std::vector<uint8_t> copy;
  if (Overlap(*src, *dst)) {
    copy.assign(src->baseAddr, src->baseAddr + static_cast<size_t>(src->rowBytes) * (sb.bottom - sb.top));
    from.baseAddr = copy.data();
  }
  const int dx0 = x0 - db.left, dy0 = y0 - db.top;
  const bool overBlack = src->alphaMode == kAlphaOverBlack;
  if (src->pixelSize == 1 && dst->pixelSize == 1) CopyRows<1, 1, false>(from, *dst, columns, dx0, rows, dy0);
  else if (src->pixelSize == 1) CopyRows<1, 32, false>(from, *dst, columns, dx0, rows, dy0);
  else if (dst->pixelSize == 1 && overBlack) CopyRows<32, 1, true>(from, *dst, columns, dx0, rows, dy0);
  else if (dst->pixelSize == 1) CopyRows<32, 1, false>(from, *dst, columns, dx0, rows, dy0);
  else if (overBlack) CopyRows<32, 32, true>(from, *dst, columns, dx0, rows, dy0);
  else CopyRows<32, 32, false>(from, *dst, columns, dx0, rows, dy0);
}

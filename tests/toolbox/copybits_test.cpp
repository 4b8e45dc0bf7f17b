// SPDX-License-Identifier: MIT
// CopyBits: depth conversion, alpha over black, nearest-pixel scaling, clipping to both maps.
#include <array>

#include "toolbox_fixture.h"

namespace orv::test {
namespace {

using Argb = std::array<uint8_t, 4>;  // bytes alpha, red, green, blue

// Fill byte for fresh test pixels, so one a copy never wrote reads 0x11 in all four bytes, a value
// that none of the expected colours below has.
constexpr uint8_t kSentinel = 0x11;

// 32-bit pixels owned by the test, with a port over them.
struct Pixels {
  // Declaration order matters here: members are initialised in this order, and the port is built
  // over the bytes' storage, so the bytes must come first and must not be resized while the port
  // lives.
  int width, height;
  std::vector<uint8_t> bytes;
  GrafPort* port;

  Pixels(int w, int h, int16_t alphaMode = kAlphaIgnored)
      : width(w), height(h), bytes(static_cast<size_t>(w * h * 4), kSentinel),
        port(toolbox::NewPortOverPixels(bytes.data(), w * 4, w, h, alphaMode)) {}
  // The body runs before the members are destroyed, so the port goes while its pixel memory still
  // exists.
  ~Pixels() { toolbox::DisposePort(port); }
  // Rows are packed with no padding, so the stride is width * 4: in a map 20 wide, (3, 2) starts
  // at byte (2 * 20 + 3) * 4 = 172. Coordinates are not range checked.
  Argb At(int h, int v) const {
    const uint8_t* p = &bytes[static_cast<size_t>((v * width + h) * 4)];
    return {p[0], p[1], p[2], p[3]};
  }
  void Set(int h, int v, Argb c) { std::memcpy(&bytes[static_cast<size_t>((v * width + h) * 4)], c.data(), 4); }
  const PixMap* Map() const { return PortBits(port); }
};

constexpr Argb kOpaqueBlack{255, 0, 0, 0}, kOpaqueWhite{255, 255, 255, 255}, kUntouched{kSentinel, kSentinel, kSentinel, kSentinel};

TEST_F(ToolboxTest, OneBitToThirtyTwoIsBlackAndWhiteInPlace) {
  GWorldPtr src = World(1, Rect16{0, 0, 4, 16});
  // Rectangles are top, left, bottom, right, with bottom and right exclusive: this inks rows 1 and
  // 2, columns 2 to 10.
  const Rect16 ink{1, 2, 3, 11};
  _InvertRect(&ink);
  Pixels dst(20, 8);
  // Both rectangles are 16 wide and 4 high, so nothing is scaled; the image only moves 3 right and
  // 2 down.
  const Rect16 sr{0, 0, 4, 16}, dr{2, 3, 6, 19};
  CopyBits(PortBits(src), dst.Map(), &sr, &dr, kSrcCopy, nullptr);
  for (int v = 0; v < 8; ++v)
    for (int h = 0; h < 20; ++h) {
      SCOPED_TRACE(testing::Message() << h << "," << v);
      if (h < 3 || h >= 19 || v < 2 || v >= 6) {
        EXPECT_EQ(dst.At(h, v), kUntouched);
      } else {
        // Takes the move back off to get source coordinates: the first ink pixel (2, 1) must show
        // up at (5, 3).
        const bool black = v - 2 >= 1 && v - 2 < 3 && h - 3 >= 2 && h - 3 < 11;
        EXPECT_EQ(dst.At(h, v), black ? kOpaqueBlack : kOpaqueWhite);
      }
    }
}

struct AlphaRow {
  // Both expected colours have alpha 255, whatever the source alpha was. Over black, each channel
  // is scaled by alpha / 255 and rounded to nearest: 1 becomes 1 at alpha 128 (0.502) but 0 at
  // alpha 127 (0.498).
  Argb source, overBlack, ignored;
  bool darkOverBlack, darkIgnored;  // at depth 1
};

constexpr AlphaRow kAlphaRows[] = {
    {{128, 255, 100, 1}, {255, 128, 50, 1}, {255, 255, 100, 1}, true, false},  // 100 * 128 / 255 = 50.2, 1 * 128 / 255 = 0.502
    {{127, 1, 255, 0}, {255, 0, 127, 0}, {255, 1, 255, 0}, true, false},
    {{0, 255, 255, 255}, {255, 0, 0, 0}, {255, 255, 255, 255}, true, false},    // nothing over black is black
    {{255, 10, 20, 30}, {255, 10, 20, 30}, {255, 10, 20, 30}, true, true},
    {{255, 128, 128, 128}, {255, 128, 128, 128}, {255, 128, 128, 128}, false, false},  // luminance 128: white
    {{255, 127, 127, 127}, {255, 127, 127, 127}, {255, 127, 127, 127}, true, true},    // 127: black
    {{255, 255, 0, 0}, {255, 255, 0, 0}, {255, 255, 0, 0}, true, true},                // red is dark
    {{255, 0, 255, 0}, {255, 0, 255, 0}, {255, 0, 255, 0}, false, false},              // green is light
};

TEST_F(ToolboxTest, ThirtyTwoBitSourcesShowOverBlackOrByColour) {
  const int n = static_cast<int>(std::size(kAlphaRows));
  for (int16_t mode : {kAlphaOverBlack, kAlphaIgnored}) {
    SCOPED_TRACE(mode);
    // The alpha mode belongs to the source's port, so one set of pixels gives either column of
    // expectations; the destination keeps the default mode.
    Pixels src(n, 1, mode);
    for (int i = 0; i < n; ++i) src.Set(i, 0, kAlphaRows[i].source);
    const Rect16 r{0, 0, 1, static_cast<int16_t>(n)};
    Pixels dst(n, 1);
    CopyBits(src.Map(), dst.Map(), &r, &r, kSrcCopy, nullptr);
    // And to depth 1, over black bits so that white must be written too.
    GWorldPtr bits = World(1, r);
    _InvertRect(&r);
    CopyBits(src.Map(), PortBits(bits), &r, &r, kSrcCopy, nullptr);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const AlphaRow& row = kAlphaRows[i];
      EXPECT_EQ(dst.At(i, 0), mode == kAlphaOverBlack ? row.overBlack : row.ignored);
      EXPECT_EQ(IsBlack(bits, i, 0), mode == kAlphaOverBlack ? row.darkOverBlack : row.darkIgnored);
    }
    DisposeGWorld(bits);
  }
}

TEST_F(ToolboxTest, OneBitToOneBitKeepsTheBits) {
  GWorldPtr src = World(1, Rect16{0, 0, 3, 20});
  GWorldPtr dst = World(1, Rect16{0, 0, 3, 20});
  // The 3-pixel shift is no multiple of 8, so bits have to move within and across bytes. Ink
  // columns 1 to 12 land on 4 to 15, and source columns 17 to 19 fall off the right edge.
  const Rect16 ink{0, 1, 2, 13}, whole{0, 0, 3, 20}, shifted{0, 3, 3, 23};
  // Drawing goes to the current port, so each world is made current before its own rectangle is
  // inverted.
  SetGWorld(src, nullptr);
  _InvertRect(&ink);
  SetGWorld(dst, nullptr);
  _InvertRect(&whole);  // all black: the copy must clear bits as well as set them
  CopyBits(PortBits(src), PortBits(dst), &whole, &shifted, kSrcCopy, nullptr);
  for (int v = 0; v < 3; ++v)
    for (int h = 0; h < 20; ++h) {
      // Columns 0 to 2 lie outside the destination rectangle and must keep their black.
      const bool expected = h < 3 ? true : (v < 2 && h - 3 >= 1 && h - 3 < 13);
      EXPECT_EQ(IsBlack(dst, h, v), expected) << h << "," << v;
    }
}

struct ScaleRow {
  int srcSize, dstSize;
  // The picks follow destination pixel centres, floor((d + 0.5) * src / dst): for 4 to 2 that is 1
  // and 3, where sampling at left edges would give 0 and 2.
  std::vector<int> picks;  // source column for each destination column
};

TEST_F(ToolboxTest, ScalingTakesTheNearestPixel) {
  const ScaleRow rows[] = {
      {2, 4, {0, 0, 1, 1}},
      {4, 2, {1, 3}},
      {3, 5, {0, 0, 1, 2, 2}},
      {5, 3, {0, 2, 4}},
      {1, 3, {0, 0, 0}},
  };
  for (const ScaleRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.srcSize << " to " << row.dstSize);
    Pixels src(row.srcSize, row.srcSize);
    // Red holds the column and green the row, so each copied pixel tells which source pixel it
    // came from.
    for (int v = 0; v < row.srcSize; ++v)
      for (int h = 0; h < row.srcSize; ++h) src.Set(h, v, Argb{255, uint8_t(h), uint8_t(v), 7});
    Pixels dst(row.dstSize, row.dstSize);
    const Rect16 sr{0, 0, int16_t(row.srcSize), int16_t(row.srcSize)}, dr{0, 0, int16_t(row.dstSize), int16_t(row.dstSize)};
    CopyBits(src.Map(), dst.Map(), &sr, &dr, kSrcCopy, nullptr);
    for (int v = 0; v < row.dstSize; ++v)
      for (int h = 0; h < row.dstSize; ++h)
        EXPECT_EQ(dst.At(h, v), (Argb{255, uint8_t(row.picks[h]), uint8_t(row.picks[v]), 7})) << h << "," << v;
  }
}

TEST_F(ToolboxTest, CopyBitsClipsToBothMaps) {
  Pixels src(4, 4);
  for (int v = 0; v < 4; ++v)
    for (int h = 0; h < 4; ++h) src.Set(h, v, Argb{255, uint8_t(h), uint8_t(v), 0});

  // A destination rectangle reaching outside the destination: only the inside is written.
  {
    Pixels dst(4, 4);
    // Clipping away the top two rows must advance the source as well: destination (2, 0) shows
    // source (0, 2), not (0, 0).
    const Rect16 sr{0, 0, 4, 4}, dr{-2, 2, 2, 6};
    CopyBits(src.Map(), dst.Map(), &sr, &dr, kSrcCopy, nullptr);
    for (int v = 0; v < 4; ++v)
      for (int h = 0; h < 4; ++h)
        EXPECT_EQ(dst.At(h, v), (v < 2 && h >= 2 ? Argb{255, uint8_t(h - 2), uint8_t(v + 2), 0} : kUntouched)) << h << "," << v;
  }
  // A source rectangle reaching outside the source: where it reads nothing, nothing is written.
  {
    Pixels dst(4, 4);
    // The mirrored case: destination (2, 2) is the first to read a real source pixel, (0, 0).
    const Rect16 sr{-2, -2, 2, 2}, dr{0, 0, 4, 4};
    CopyBits(src.Map(), dst.Map(), &sr, &dr, kSrcCopy, nullptr);
    for (int v = 0; v < 4; ++v)
      for (int h = 0; h < 4; ++h)
        EXPECT_EQ(dst.At(h, v), (v >= 2 && h >= 2 ? Argb{255, uint8_t(h - 2), uint8_t(v - 2), 0} : kUntouched)) << h << "," << v;
  }
  // Rectangles are in each map's own coordinates.
  {
    // The map's top left pixel is (20, 10), not (0, 0), and the dot covers just that pixel, so it
    // must arrive at destination (0, 0).
    const Rect16 bounds{10, 20, 14, 24}, dot{10, 20, 11, 21};
    GWorldPtr moved = World(1, bounds);
    _InvertRect(&dot);
    Pixels dst(4, 4);
    const Rect16 dr{0, 0, 4, 4};
    CopyBits(PortBits(moved), dst.Map(), &bounds, &dr, kSrcCopy, nullptr);
    for (int v = 0; v < 4; ++v)
      for (int h = 0; h < 4; ++h) EXPECT_EQ(dst.At(h, v), h == 0 && v == 0 ? kOpaqueBlack : kOpaqueWhite) << h << "," << v;
  }
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

TEST_F(ToolboxTest, CopyWithinOneMapReadsTheSourceFirst) {
  Pixels px(8, 1);
  for (int h = 0; h < 8; ++h) px.Set(h, 0, Argb{255, uint8_t(10 * h), 0, 0});
  // Source and destination overlap by six pixels. Copying left to right in place would reread
  // pixels already written and smear column 0's red of 0 along the row, instead of giving 0, 10,
  // ... 60 in columns 1 to 7.
  const Rect16 sr{0, 0, 1, 7}, dr{0, 1, 1, 8};
  CopyBits(px.Map(), px.Map(), &sr, &dr, kSrcCopy, nullptr);
  EXPECT_EQ(px.At(0, 0), (Argb{255, 0, 0, 0}));
  for (int h = 1; h < 8; ++h) EXPECT_EQ(px.At(h, 0), (Argb{255, uint8_t(10 * (h - 1)), 0, 0})) << h;
}

TEST_F(ToolboxTest, CopyBitsWithMissingArgumentsDoesNothing) {
  // Both maps hold the same fill, yet a stray copy would still show: with alpha ignored, a copied
  // pixel gets alpha 255 in place of 0x11.
  Pixels a(4, 4), b(4, 4);
  const Rect16 r{0, 0, 4, 4}, empty{2, 2, 2, 4};
  const std::vector<uint8_t> before = b.bytes;
  CopyBits(nullptr, b.Map(), &r, &r, kSrcCopy, nullptr);
  CopyBits(a.Map(), nullptr, &r, &r, kSrcCopy, nullptr);
  CopyBits(a.Map(), b.Map(), nullptr, &r, kSrcCopy, nullptr);
  CopyBits(a.Map(), b.Map(), &r, nullptr, kSrcCopy, nullptr);
  CopyBits(a.Map(), b.Map(), &empty, &r, kSrcCopy, nullptr);
  CopyBits(a.Map(), b.Map(), &r, &empty, kSrcCopy, nullptr);
  // Null maps, null rectangles and an empty rectangle on either side are passed over silently,
  // without counting as faults.
  EXPECT_EQ(toolbox::FaultCount(), 0u);
  // Transfer modes other than srcCopy are not offered: a fault, and nothing is copied.
  CopyBits(a.Map(), b.Map(), &r, &r, 1, nullptr);
  EXPECT_EQ(toolbox::FaultCount(), 1u);
  EXPECT_EQ(b.bytes, before);
}

}  // namespace
}  // namespace orv::test

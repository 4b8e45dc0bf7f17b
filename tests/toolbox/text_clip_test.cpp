// SPDX-License-Identifier: MIT
// Text drawing leaves out the glyphs that cannot reach the port: a glyph whose outermost ink pixel
// is all that lies in the port still draws as it does in a port holding all of it, and a long line
// renders only the glyphs that reach the port while its pen and background come out the same.
#include <climits>
#include <string>

#include "toolbox_fixture.h"
#include "toolbox_text.h"

namespace orv::test {
namespace {

struct Lettering {
  bool testFont;
  int16_t font, size, style;
};

std::string Describe(const Lettering& s) {
  return (s.testFont ? std::string("test font") : "font " + std::to_string(s.font)) + " size " +
         std::to_string(s.size) + " style " + std::to_string(s.style);
}

class TextClipTest : public ToolboxTest {
 protected:
  // A 1-bit world over bounds, current, with the text set up and the pen at (h, v); the text drawn.
  GWorldPtr Draw(Rect16 bounds, const Lettering& s, const std::string& text, int16_t h, int16_t v, int16_t mode = 1) {
    GWorldPtr w = World(1, bounds);
    TextFont(s.font);
    TextSize(s.size);
    TextFace(s.style);
    TextMode(mode);
    ForeColor(kBlackColor);
    BackColor(kWhiteColor);
    _MoveTo(h, v);
    _DrawText(text.data(), 0, int16_t(text.size()));
    return w;
  }
};

// The inked pixels' box of a 1-bit port, half-open; left > right when there is none.
struct InkBox {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  bool Empty() const { return left > right; }
};

InkBox InkOf(const GrafPort* port) {
  const PixMap* pm = PortBits(port);
  const int width = pm->bounds.right - pm->bounds.left, height = pm->bounds.bottom - pm->bounds.top;
  InkBox b;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pm->baseAddr + ptrdiff_t(y) * pm->rowBytes;
    for (int x = 0; x < width; ++x) {
      if (row[x >> 3] == 0) {
        x |= 7;
        continue;
      }
      if (!((row[x >> 3] >> (7 - (x & 7))) & 1)) continue;
      const int h = x + pm->bounds.left, v = y + pm->bounds.top;
      b.left = std::min(b.left, h), b.right = std::max(b.right, h + 1);
      b.top = std::min(b.top, v), b.bottom = std::max(b.bottom, v + 1);
    }
  }
  return b;
}

// Every byte of every face, in styles that pad the ink differently (none, the bold file, shear and
// rings): each glyph is drawn whole, then in ports of one column or row at each edge of its ink.
// Those ports hold some of its ink, so the glyph must be rendered there and match the whole one.
TEST_F(TextClipTest, AGlyphReachingThePortByItsOutermostPixelDrawsAsWhole) {
  std::vector<Lettering> setups;
  for (int16_t font : {0, 1, 2})
    for (int16_t style : {0, int(kBold), kItalic | kOutline, kBold | kItalic | kShadow, kOutline | kShadow}) {
      setups.push_back({false, font, 23, style});
      setups.push_back({false, font, 9, style});  // small: a pixel of rounding is much of a stroke
    }
  for (int16_t style : {0, int(kBold), kItalic | kOutline | kShadow}) setups.push_back({true, 0, 13, style});
  // Large glyphs, where rounding the outline's box matters least.
  for (int16_t style : {0, kItalic | kOutline}) setups.push_back({false, 2, 150, style});

  int failures = 0;
  size_t checked = 0;
  for (const Lettering& s : setups) {
    SCOPED_TRACE(Describe(s));
    toolbox::UseTestFont(s.testFont);
    // Every byte at one size; a handful of shapes (tall, deep, thin, high, wide, blank) at the others.
    const bool few = s.testFont || s.size != 23;
    const std::string chars = few ? std::string("AWgj_'\xC9 ") : [] {
      std::string all;
      for (int c = 1; c < 256; ++c) all += char(c);
      return all;
    }();
    const int16_t room = int16_t(3 * s.size + 8);
    const Rect16 whole{int16_t(-room), int16_t(-room), room, int16_t(room + s.size)};
    for (char ch : chars) {
      const std::string one(1, ch);
      GWorldPtr w = Draw(whole, s, one, 0, 0);
      const InkBox ink = InkOf(w);
      const size_t before = toolbox::GlyphsRasterised();
      if (ink.Empty()) {
        DisposeGWorld(w);
        continue;
      }
      ASSERT_TRUE(ink.left > whole.left && ink.right < whole.right && ink.top > whole.top && ink.bottom < whole.bottom)
          << "the whole port is too small for byte " << (int(ch) & 0xFF);
      const Rect16 edges[] = {
          {int16_t(ink.top), int16_t(ink.left), int16_t(ink.bottom), int16_t(ink.left + 1)},
          {int16_t(ink.top), int16_t(ink.right - 1), int16_t(ink.bottom), int16_t(ink.right)},
          {int16_t(ink.top), int16_t(ink.left), int16_t(ink.top + 1), int16_t(ink.right)},
          {int16_t(ink.bottom - 1), int16_t(ink.left), int16_t(ink.bottom), int16_t(ink.right)},
      };
      for (const Rect16& edge : edges) {
        GWorldPtr e = Draw(edge, s, one, 0, 0);
        bool same = true;
        for (int v = edge.top; v < edge.bottom; ++v)
          for (int h = edge.left; h < edge.right; ++h) same &= toolbox::PortPixel(e, h, v) == toolbox::PortPixel(w, h, v);
        if (!same && ++failures <= 10) ADD_FAILURE() << "byte " << (int(ch) & 0xFF) << " at the edge " << edge;
        DisposeGWorld(e);
        ++checked;
      }
      EXPECT_EQ(toolbox::GlyphsRasterised(), before + 4) << "byte " << (int(ch) & 0xFF);
      DisposeGWorld(w);
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(checked, 3000u);
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

// A line of 300 glyphs over a port that shows a few: only those are rendered, and the pixels (the
// background cells of mode 0 included) are those of a short line of the glyphs around the port.
TEST_F(TextClipTest, ALongLineRendersOnlyTheGlyphsThatReachThePort) {
  const Rect16 port{0, 0, 40, 60};
  struct Case {
    const char* what;
    int16_t x;     // the pen's start; the short line starts where the long one reaches the port
    int16_t base;  // the baseline
    int16_t mode;
  };
  for (const Lettering& s : {Lettering{false, 2, 24, 0}, Lettering{false, 0, 24, kOutline | kShadow},
                         Lettering{false, 1, 24, kBold | kItalic | kUnderline}, Lettering{true, 0, 24, kShadow}}) {
    SCOPED_TRACE(Describe(s));
    toolbox::UseTestFont(s.testFont);
    GWorldPtr probe = Draw(port, s, "W", 0, 0);
    const int adv = TextWidth("W", 0, 1);
    DisposeGWorld(probe);
    const Case cases[] = {
        {"runs off the right", 10, 30, 1},
        {"runs in from the left", int16_t(-200 * adv), 30, 1},
        {"mode 0 fills its cells", int16_t(-150 * adv), 30, 0},
        {"far below", 10, 900, 1},
        {"far above", 10, -900, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The short line: the long one's glyphs from two before the port to two past it.
      const int skipped = c.x < 0 ? (-c.x) / adv - 2 : 0;
      const int16_t shortX = int16_t(c.x + skipped * adv);
      const int shortLength = (port.right - shortX) / adv + 3;
      size_t before = toolbox::GlyphsRasterised();
      GWorldPtr shortLine = Draw(port, s, std::string(size_t(shortLength), 'W'), shortX, c.base, c.mode);
      const size_t shortCount = toolbox::GlyphsRasterised() - before;
      if (c.base > 0 && c.base < port.bottom) EXPECT_GT(shortCount, 0u);
      else EXPECT_EQ(shortCount, 0u);
      const std::vector<uint32_t> expected = Snapshot(shortLine);
      DisposeGWorld(shortLine);
      before = toolbox::GlyphsRasterised();
      GWorldPtr longLine = Draw(port, s, std::string(300, 'W'), c.x, c.base, c.mode);
      EXPECT_EQ(toolbox::GlyphsRasterised() - before, shortCount);
      EXPECT_EQ(Snapshot(longLine), expected);
      EXPECT_EQ(longLine->pnLoc.h, c.x + 300 * adv);
      EXPECT_EQ(TextWidth(std::string(300, 'W').data(), 0, 300), 300 * adv);
      DisposeGWorld(longLine);
    }
  }
  EXPECT_EQ(toolbox::FaultCount(), 0u);
}

// Italic shears each row by a quarter pixel a row above the baseline: a large glyph far above it
// (an apostrophe) or wholly below it (an underscore) is sheared whole, each row's ink kept in its
// row, none spilt into the next row or outside the glyph's own mask.
TEST_F(TextClipTest, ItalicShearsGlyphsFarFromTheBaselineRowByRow) {
  for (const char glyph : {'\'', '_', 'g'}) {
    SCOPED_TRACE(std::string(1, glyph));
    const Rect16 bounds{0, 0, 1400, 1200};
    const Lettering plain{false, 2, 600, 0}, italic{false, 2, 600, kItalic};
    const GWorldPtr a = Draw(bounds, plain, std::string(1, glyph), 400, 700);
    const GWorldPtr b = Draw(bounds, italic, std::string(1, glyph), 400, 700);
    const PixMap* pa = PortBits(a);
    const PixMap* pb = PortBits(b);
    int inked = 0;
    for (int y = 0; y < 1400; ++y) {
      int rowA = 0, rowB = 0;
      for (int x = 0; x < 1200; ++x) {
        rowA += (pa->baseAddr[ptrdiff_t(y) * pa->rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
        rowB += (pb->baseAddr[ptrdiff_t(y) * pb->rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
      }
      ASSERT_EQ(rowB, rowA) << "row " << y;
      inked += rowA;
    }
    EXPECT_GT(inked, 0);
  }
}

}  // namespace
}  // namespace orv::test

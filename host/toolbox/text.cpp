// SPDX-License-Identifier: MIT
// Text: the font list, FreeType glyphs (monochrome) or the built-in test font, the text styles
// applied to each glyph's mask, metrics and widths that match the drawing, and DrawText.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <map>
#include <tuple>

#include "mac_roman.h"
#include "toolbox_state.h"
#include "toolbox_text.h"

namespace orv::toolbox::detail {
namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
struct FontFiles {
  const char* name;
  const char* regular;
  const char* bold;
};
constexpr FontFiles kFonts[] = {
    {"DejaVu Sans", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {"DejaVu Sans Mono", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"},
    {"DejaVu Serif", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"},
};

// A glyph's ink as a mask of bytes 0/1, its top-left relative to the pen on the baseline.
struct Mask {
  int left = 0, top = 0;  // top: rows above the baseline are negative
  int width = 0, height = 0;
  std::vector<uint8_t> bits;
  uint8_t& at(int x, int y) { return bits[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t get(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? bits[size_t(y) * size_t(width) + size_t(x)] : 0;
  }
};

// What FreeType answered for one character of a face at one size, each part asked for once:
// loading a hinted glyph runs the font's programs, and every measure and drawing of a string
// asks again for the same few characters. The styled masks are kept while their bytes in all stay
// within kKeptMaskBytes; past it (large sizes, a size that changes every frame) a mask is made for
// each drawing, so that memory stays bounded.
struct GlyphFacts {
  bool hasAdvance = false, hasBox = false;
  bool loaded = false;    // the advance's load succeeded
  int advance = 0;        // in pixels
  bool boxKnown = false;  // `box` is the hinted outline's control box (else no outline)
  FT_BBox box{};
  std::map<uint8_t, Mask> styled;  // the glyph's styled mask, by style
};
constexpr size_t kKeptMaskBytes = size_t(32) << 20;
// Characters kept at most, over every face and size, before all are forgotten.
constexpr size_t kKeptGlyphs = size_t(1) << 16;

struct TextState {
  std::vector<std::string> names;  // empty: the DejaVu list
  bool testFont = false;
  bool fract = false;
  std::vector<Rect16> invalid;
  FT_Library library = nullptr;
  std::map<std::string, FT_Face> faces;  // by file; kept while the host runs
  std::map<FT_Face, int> sizes;          // the pixel size each face was last set to
  std::map<std::tuple<FT_Face, int, uint8_t>, GlyphFacts> glyphs;  // by face, size and character
  size_t keptMaskBytes = 0;              // the bytes of the styled masks the glyphs keep
  size_t glyphsRasterised = 0;           // since Reset: glyphs drawn that could reach the clip
};
TextState& T() {
  static TextState t;
  return t;
}

// The font the port draws with: its face (or the test font), size and the metrics it gives.
struct Font {
  FT_Face face = nullptr;  // null: the test font
  int size = 12;
  uint8_t style = 0;
  int ascent = 0, descent = 0, leading = 0, widMax = 0;
};

FT_Face LoadFace(const std::string& file) {
  TextState& t = T();
  if (auto it = t.faces.find(file); it != t.faces.end()) return it->second;
  if (!t.library && FT_Init_FreeType(&t.library) != 0) {
    t.library = nullptr;
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(t.library, (std::string(kFontDir) + file).c_str(), 0, &face) != 0) face = nullptr;
  t.faces[file] = face;
  return face;
}

// Sets the face to the size unless it is there already: setting it again gives the same metrics
// and glyphs, and costs a run of the font's programs.
bool SizeFace(FT_Face face, int size) {
  auto [it, added] = T().sizes.try_emplace(face, 0);
  if (!added && it->second == size) return true;
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) {
    T().sizes.erase(it);
    return false;
  }
  it->second = size;
  return true;
}

Font FontOf(const GrafPort* port) {
  // Each drawing or measure starts here, holding no glyph yet: the one place to forget them all.
  if (TextState& t = T(); t.glyphs.size() > kKeptGlyphs) {
    t.glyphs.clear();
    t.keptMaskBytes = 0;
  }
  Font f;
  f.size = port->txSize > 0 ? port->txSize : 12;
  f.style = port->txFace;
  if (T().testFont) {
    f.ascent = f.size - f.size / 4;
    f.descent = f.size / 4;
    f.widMax = std::max(1, f.size / 2);
    return f;
  }
  // Names beyond the three faces (tests may list more) draw with the first.
  const FontFiles& files = kFonts[port->txFont >= 0 && port->txFont < 3 ? port->txFont : 0];
  f.face = LoadFace((f.style & kBold) ? files.bold : files.regular);
  if (!f.face || !SizeFace(f.face, f.size)) {
    RecordFault("text", "the font file %s cannot be read", files.regular);
    f.face = nullptr;
    f.ascent = f.size - f.size / 4, f.descent = f.size / 4, f.widMax = std::max(1, f.size / 2);
    return f;
  }
  const FT_Size_Metrics& m = f.face->size->metrics;
  f.ascent = int((m.ascender + 63) >> 6);
  f.descent = int((-m.descender + 63) >> 6);
  f.leading = std::max(0, int((m.height + 63) >> 6) - f.ascent - f.descent);
  f.widMax = int((m.max_advance + 63) >> 6);
  return f;
}

// Columns a style adds to every character's advance.
int StyleExtra(const Font& f) {
  int extra = (f.style & kBold) && !f.face ? 1 : 0;
  if (f.style & kShadow) extra += 2;
  else if (f.style & kOutline) extra += 1;
  return extra;
}

GlyphFacts& FactsOf(const Font& f, uint8_t c) { return T().glyphs[{f.face, f.size, c}]; }

// Loads the character into the face's slot at the font's size; false when it does not load.
bool LoadGlyph(const Font& f, uint8_t c, FT_Int32 flags) {
  return SizeFace(f.face, f.size) && FT_Load_Char(f.face, host::MacRomanToUnicode(c), flags) == 0;
}

int Advance(const Font& f, uint8_t c) {
  if (!f.face) return std::max(1, f.size / 2) + StyleExtra(f);
  GlyphFacts& g = FactsOf(f, c);
  if (!g.hasAdvance) {
    g.hasAdvance = true;
    g.loaded = LoadGlyph(f, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO);
    if (g.loaded) g.advance = int((f.face->glyph->advance.x + 32) >> 6);
  }
  return g.loaded ? g.advance + StyleExtra(f) : StyleExtra(f);
}

// The test font's ink: a box of its advance minus one column (at least one) from the ascent line
// down to the baseline; the blank has none.
int TestInkWidth(const Font& f) {
  const int adv = std::max(1, f.size / 2);
  return adv > 1 ? adv - 1 : 1;
}

// The glyph's own ink, before the styles.
Mask GlyphInk(const Font& f, uint8_t c) {
  Mask m;
  if (!f.face) {
    if (c == ' ') return m;
    m.width = TestInkWidth(f);
    m.height = f.ascent;
    m.top = -f.ascent;
    m.bits.assign(size_t(m.width) * size_t(m.height), 1);
    return m;
  }
  if (!LoadGlyph(f, c, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO)) return m;
  const FT_Bitmap& b = f.face->glyph->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_MONO || b.width == 0 || b.rows == 0) return m;
  m.width = int(b.width);
  m.height = int(b.rows);
  m.left = f.face->glyph->bitmap_left;
  m.top = -f.face->glyph->bitmap_top;
  m.bits.assign(size_t(m.width) * size_t(m.height), 0);
  for (int y = 0; y < m.height; ++y) {
    const uint8_t* row = b.buffer + ptrdiff_t(y) * b.pitch;
    for (int x = 0; x < m.width; ++x) m.at(x, y) = (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
  return m;
}

// Bold (test font only: the DejaVu faces have bold files), italic as a shear of a quarter pixel per
// row above the baseline, outline and shadow as the ring around the ink.
// The columns and rows a styled mask adds on every side of ink this tall: room for the shear, the
// test font's bold pixel and the outline and shadow rings; none without those styles.
int StylePad(const Font& f, int height) {
  if (!(f.style & (kBold | kItalic | kOutline | kShadow))) return 0;
  const int shear = (f.style & kItalic) ? (height + 8) / 4 + 1 : 0;
  return 2 + shear;
}

// The shear of the row `row` (rows above the baseline negative): a quarter pixel a row above it.
int Shear(const Font& f, int row) {
  if (!(f.style & kItalic)) return 0;
  const int k = -row - 1;  // rows above the baseline count from 0
  return k >= 0 ? k / 4 : -((-k + 3) / 4);
}

// The columns a styled mask of these rows adds on its left and right: the pad, and more where the
// shear of rows far from the baseline (a glyph high above it or below it, at a large size) reaches
// past the pad, so that every sheared pixel and its rings stay inside the mask.
struct Sides {
  int left, right;
};
Sides StyleSides(const Font& f, int top, int height) {
  const int pad = StylePad(f, height);
  if (!(f.style & kItalic) || height <= 0) return {pad, pad};
  return {std::max(pad, 2 - Shear(f, top + height - 1)), std::max(pad, Shear(f, top) + 3)};
}

Mask Styled(const Font& f, Mask m) {
  if (m.bits.empty() || !(f.style & (kBold | kItalic | kOutline | kShadow))) return m;
  const int pad = StylePad(f, m.height);
  const Sides sides = StyleSides(f, m.top, m.height);
  Mask out;
  out.width = m.width + sides.left + sides.right;
  out.height = m.height + 2 * pad;
  out.left = m.left - sides.left;
  out.top = m.top - pad;
  out.bits.assign(size_t(out.width) * size_t(out.height), 0);
  for (int y = 0; y < m.height; ++y) {
    const int shift = Shear(f, m.top + y);
    for (int x = 0; x < m.width; ++x) {
      if (!m.at(x, y)) continue;
      out.at(x + sides.left + shift, y + pad) = 1;
      if ((f.style & kBold) && !f.face) out.at(x + sides.left + shift + 1, y + pad) = 1;
    }
  }
  if (!(f.style & (kOutline | kShadow))) return out;
  Mask ring = out;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = out.get(x + dx, y + dy);
      if (f.style & kShadow)
        for (int dy = -2; dy <= 0 && !near; ++dy)
          for (int dx = -2; dx <= 0 && !near; ++dx) near = out.get(x + dx, y + dy);
      ring.at(x, y) = near && !out.get(x, y);
    }
  return ring;
}

// Pixels relative to the pen on the baseline, half-open, rows above the baseline negative.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A box holding every pixel the glyph's styled mask can ink, found without rendering it; false when
// there is no such bound (the glyph is then drawn). For FreeType the mono bitmap is the hinted
// outline's control box rounded, and a pixel wider where that rounds to nothing: one pixel of slack
// on every side covers both.
bool StyledInkBox(const Font& f, uint8_t c, Box* box) {
  if (!f.face) {
    *box = c == ' ' ? Box{} : Box{0, -f.ascent, TestInkWidth(f), 0};
  } else {
    // GlyphInk's load without the rendering: the same hinted outline.
    GlyphFacts& g = FactsOf(f, c);
    if (!g.hasBox) {
      g.hasBox = true;
      if (LoadGlyph(f, c, FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO) && f.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline_Get_CBox(&f.face->glyph->outline, &g.box);
        g.boxKnown = true;
      }
    }
    if (!g.boxKnown) return false;
    const FT_BBox cb = g.box;
    auto floorPx = [](FT_Pos v) { return int(v >> 6); };
    auto ceilPx = [](FT_Pos v) { return int((v + 63) >> 6); };
    *box = Box{floorPx(cb.xMin) - 1, -ceilPx(cb.yMax) - 1, ceilPx(cb.xMax) + 1, -floorPx(cb.yMin) + 1};
  }
  if (box->left >= box->right || box->top >= box->bottom) return true;  // no ink, nothing to style
  const int pad = StylePad(f, box->bottom - box->top);
  const Sides sides = StyleSides(f, box->top, box->bottom - box->top);
  *box = Box{box->left - sides.left, box->top - pad, box->right + sides.right, box->bottom + pad};
  return true;
}

// The glyph's mask under the font's style: kept from an earlier drawing, or made and kept, or made
// into `scratch` where keeping it would pass the bound.
const Mask& StyledGlyph(const Font& f, uint8_t c, Mask& scratch) {
  if (!f.face) return scratch = Styled(f, GlyphInk(f, c));
  GlyphFacts& g = FactsOf(f, c);
  if (auto it = g.styled.find(f.style); it != g.styled.end()) return it->second;
  Mask m = Styled(f, GlyphInk(f, c));
  size_t& kept = T().keptMaskBytes;
  if (kept + m.bits.size() > kKeptMaskBytes) return scratch = std::move(m);
  kept += m.bits.size();
  return g.styled.emplace(f.style, std::move(m)).first->second;
}

// Whether a glyph with its pen at (x, base) may ink a pixel of the clip.
bool MayInk(const Font& f, uint8_t c, int x, int base, const Clip& clip) {
  Box b;
  if (!StyledInkBox(f, c, &b)) return true;
  return b.left < b.right && b.top < b.bottom && x + b.right > clip.left && x + b.left < clip.right &&
         base + b.bottom > clip.top && base + b.top < clip.bottom;
}

// A colour as the port's pixels take it.
void PaintSpan(const Canvas& c, int v, int h0, int h1, uint32_t argb) {
  if (v < c.clip.top || v >= c.clip.bottom) return;
  h0 = std::max(h0, c.clip.left);
  h1 = std::min(h1, c.clip.right);
  if (h0 >= h1) return;
  if (c.pm->pixelSize == 1) {
    const uint32_t r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
    Span(c, v, h0, h1, 299 * r + 587 * g + 114 * b < 127500 ? Ink::Black : Ink::White);
    return;
  }
  const uint32_t word = WordFromArgb(argb | 0xFF000000u);
  uint8_t* p = c.Row(v) + 4 * c.Column(h0);
  for (int h = h0; h < h1; ++h, p += 4) StoreWord(p, word);
}

int LineWidth(const Font& f, const uint8_t* text, int count) {
  int w = 0;
  for (int i = 0; i < count; ++i) w += Advance(f, text[i]);
  return w;
}

void DrawLine(GrafPort* port, const uint8_t* text, int count) {
  const Font f = FontOf(port);
  const Canvas c = CanvasOf(port);
  const int x0 = port->pnLoc.h, base = port->pnLoc.v;
  std::vector<int> advances(static_cast<size_t>(count));
  int width = 0;
  for (int i = 0; i < count; ++i) width += advances[size_t(i)] = Advance(f, text[i]);
  if (port->txMode == 0)
    for (int v = base - f.ascent; v < base + f.descent; ++v) PaintSpan(c, v, x0, x0 + width, port->bkColor);
  int x = x0;
  for (int i = 0; i < count; ++i) {
    // A glyph that cannot reach the clip only moves the pen: rendering and styling it is the cost.
    if (!MayInk(f, text[i], x, base, c.clip)) {
      x += advances[size_t(i)];
      continue;
    }
    ++T().glyphsRasterised;
    Mask scratch;
    const Mask& m = StyledGlyph(f, text[i], scratch);
    for (int y = 0; y < m.height; ++y) {
      const int v = base + m.top + y;
      if (v < c.clip.top || v >= c.clip.bottom) continue;
      for (int xi = 0; xi < m.width;) {
        if (!m.bits[size_t(y) * size_t(m.width) + size_t(xi)]) {
          ++xi;
          continue;
        }
        int end = xi;
        while (end < m.width && m.bits[size_t(y) * size_t(m.width) + size_t(end)]) ++end;
        PaintSpan(c, v, x + m.left + xi, x + m.left + end, port->fgColor);
        xi = end;
      }
    }
    x += advances[size_t(i)];
  }
  if (f.style & kUnderline) PaintSpan(c, base + 1, x0, x0 + width, port->fgColor);
  // The pen ends where the next character would start; it stays in 16 bits.
  port->pnLoc.h = int16_t(std::clamp(x, -32768, 32767));
}

uint32_t ColourOf(int32_t code) {
  switch (code) {
    case kWhiteColor: return 0xFFFFFFFFu;
    case kRedColor: return 0xFFFF0000u;
    case kGreenColor: return 0xFF00FF00u;
    case kBlueColor: return 0xFF0000FFu;
    case kCyanColor: return 0xFF00FFFFu;
    case kMagentaColor: return 0xFFFF00FFu;
    case kYellowColor: return 0xFFFFFF00u;
    default: return 0xFF000000u;  // black, and any other code
  }
}

std::string PascalText(const uint8_t* p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

}  // namespace

void ResetText() {
  TextState& t = T();
  t.names.clear();
  t.testFont = false;
  t.fract = false;
  t.invalid.clear();
  t.glyphsRasterised = 0;
}

// For the dialogs: the width of a string in the current port, or 0 without one.
int StringWidthIn(const GrafPort* port, const uint8_t* text, int count) {
  return port ? LineWidth(FontOf(port), text, count) : 0;
}

}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox::detail;

extern "C" {

void GetFNum(const uint8_t* name, int16_t* number) {
  const std::string text = PascalText(name);
  TRACE("GetFNum", "\"%s\"", text.c_str());
  if (!number) return;
  const std::vector<std::string> names = toolbox::FontNames();
  *number = 0;  // empty or unknown: the default face
  for (size_t i = 0; i < names.size(); ++i)
    if (!text.empty() && EqualNoCase(text, names[i])) {
      *number = int16_t(i);
      return;
    }
}

void TextFont(int16_t font) {
  TRACE("TextFont", "%d", font);
  if (GrafPort* port = DrawingPort("TextFont")) port->txFont = font;
}

void TextSize(int16_t size) {
  TRACE("TextSize", "%d", size);
  if (GrafPort* port = DrawingPort("TextSize")) port->txSize = size;
}

void TextFace(int16_t face) {
  TRACE("TextFace", "%d", face);
  if (GrafPort* port = DrawingPort("TextFace")) port->txFace = uint8_t(face);
}

void TextMode(int16_t mode) {
  TRACE("TextMode", "%d", mode);
  if (GrafPort* port = DrawingPort("TextMode")) port->txMode = mode;
}

void _DrawText(const void* text, int16_t first, int16_t count) {
  TRACE("_DrawText", "%d %d", first, count);
  GrafPort* port = DrawingPort("_DrawText");
  if (!port || !text || count <= 0 || first < 0) return;
  DrawLine(port, static_cast<const uint8_t*>(text) + first, count);
}

void DrawString(const uint8_t* text) {
  TRACE("DrawString", "\"%s\"", PascalText(text).c_str());
  GrafPort* port = DrawingPort("DrawString");
  if (!port || !text || text[0] == 0) return;
  DrawLine(port, text + 1, text[0]);
}

void DrawCString(const char* text) {
  TRACE("DrawCString", "\"%s\"", text ? text : "");
  GrafPort* port = DrawingPort("DrawCString");
  if (!port || !text || !*text) return;
  DrawLine(port, reinterpret_cast<const uint8_t*>(text), int(std::min<size_t>(std::strlen(text), 32767)));
}

int16_t TextWidth(const void* text, int16_t first, int16_t count) {
  TRACE("TextWidth", "%d %d", first, count);
  GrafPort* port = DrawingPort("TextWidth");
  if (!port || !text || count <= 0 || first < 0) return 0;
  const int w = LineWidth(FontOf(port), static_cast<const uint8_t*>(text) + first, count);
  return int16_t(std::min(w, 32767));
}

int16_t StringWidth(const uint8_t* text) {
  TRACE("StringWidth", "\"%s\"", PascalText(text).c_str());
  GrafPort* port = DrawingPort("StringWidth");
  if (!port || !text) return 0;
  return int16_t(std::min(LineWidth(FontOf(port), text + 1, text[0]), 32767));
}

int16_t CharWidth(int16_t ch) {
  TRACE("CharWidth", "%d", ch);
  GrafPort* port = DrawingPort("CharWidth");
  if (!port) return 0;
  const uint8_t c = uint8_t(ch);
  return int16_t(std::min(LineWidth(FontOf(port), &c, 1), 32767));
}

void GetFontInfo(FontInfo* info) {
  TRACE("GetFontInfo");
  GrafPort* port = DrawingPort("GetFontInfo");
  if (!info) return;
  *info = FontInfo{0, 0, 0, 0};
  if (!port) return;
  const Font f = FontOf(port);
  *info = FontInfo{int16_t(f.ascent), int16_t(f.descent), int16_t(f.widMax + StyleExtra(f)), int16_t(f.leading)};
}

void FontMetrics(FMetricRec* metrics) {
  TRACE("FontMetrics");
  GrafPort* port = DrawingPort("FontMetrics");
  if (!metrics) return;
  *metrics = FMetricRec{0, 0, 0, 0, nullptr};
  if (!port) return;
  // The whole-pixel metrics in 16.16, so that measuring and drawing agree.
  const Font f = FontOf(port);
  metrics->ascent = f.ascent << 16;
  metrics->descent = f.descent << 16;
  metrics->leading = f.leading << 16;
  metrics->widMax = (f.widMax + StyleExtra(f)) << 16;
}

void SetFractEnable(uint8_t on) {
  TRACE("SetFractEnable", "%d", on);
  T().fract = on != 0;
}

int16_t GetDefFontSize() {
  TRACE("GetDefFontSize");
  return 12;
}

void ForeColor(int32_t color) {
  TRACE("ForeColor", "%d", color);
  if (GrafPort* port = DrawingPort("ForeColor")) port->fgColor = ColourOf(color);
}

void BackColor(int32_t color) {
  TRACE("BackColor", "%d", color);
  if (GrafPort* port = DrawingPort("BackColor")) port->bkColor = ColourOf(color);
}

void InvalRect(const Rect16* r) {
  TRACE("InvalRect", "%s", RectText(r).c_str());
  if (!r) return;
  T().invalid.push_back(*r);
  if (S().current) AddToUpdateRegion(S().current, *r);
}

}  // extern "C"

namespace orv::toolbox {

std::vector<std::string> FontNames() {
  if (!T().names.empty()) return T().names;
  std::vector<std::string> names;
  for (const FontFiles& f : kFonts) names.emplace_back(f.name);
  return names;
}

void SetFontNames(const std::vector<std::string>& names) { T().names = names; }
void UseTestFont(bool on) { T().testFont = on; }
std::vector<Rect16> InvalidRects() { return T().invalid; }
size_t GlyphsRasterised() { return T().glyphsRasterised; }

}  // namespace orv::toolbox

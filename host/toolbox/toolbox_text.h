// SPDX-License-Identifier: MIT
// Text, colours, patterned fills and the pen of the toolbox layer (liborvane.so), exported under
// the names Glyphline calls. Fonts are a fixed list of Debian's DejaVu faces drawn through FreeType
// (one menu everywhere, no scan); glyphs are monochrome at every depth. Strings in Pascal form are
// a length byte and the characters; bytes are Macintosh Roman (0xC9 is the ellipsis).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox.h"

namespace orv {

// GetFontInfo: whole pixels.
struct FontInfo {
  int16_t ascent, descent, widMax, leading;
};
static_assert(sizeof(FontInfo) == 8);

// FontMetrics: 16.16 values.
struct FMetricRec {
  Fixed ascent, descent, leading, widMax;
  Handle wTabHandle;  // always 0 here
};
static_assert(sizeof(FMetricRec) == 20);

struct PenState {
  Point16 pnLoc;
  Point16 pnSize;
  int16_t pnMode;
  Pattern pnPat;
};
static_assert(sizeof(PenState) == 18);

// Style bits of TextFace.
enum : uint8_t { kBold = 1, kItalic = 2, kUnderline = 4, kOutline = 8, kShadow = 0x10 };
// ForeColor / BackColor codes of the eight classic colours.
enum : int32_t { kBlackColor = 33, kWhiteColor = 30, kRedColor = 205, kGreenColor = 341, kBlueColor = 409,
                 kCyanColor = 273, kMagentaColor = 137, kYellowColor = 69 };

}  // namespace orv

extern "C" {

// Fonts and text, in the current port.
ORV_TOOLBOX_EXPORT void GetFNum(const uint8_t* name, int16_t* number);
ORV_TOOLBOX_EXPORT void TextFont(int16_t font);
ORV_TOOLBOX_EXPORT void TextSize(int16_t size);
ORV_TOOLBOX_EXPORT void TextFace(int16_t face);
ORV_TOOLBOX_EXPORT void TextMode(int16_t mode);
ORV_TOOLBOX_EXPORT void _DrawText(const void* text, int16_t first, int16_t count);
ORV_TOOLBOX_EXPORT void DrawString(const uint8_t* text);
/// A C string at the pen, as DrawString draws a Pascal one.
ORV_TOOLBOX_EXPORT void DrawCString(const char* text);
ORV_TOOLBOX_EXPORT int16_t TextWidth(const void* text, int16_t first, int16_t count);
ORV_TOOLBOX_EXPORT int16_t StringWidth(const uint8_t* text);
ORV_TOOLBOX_EXPORT int16_t CharWidth(int16_t ch);
ORV_TOOLBOX_EXPORT void GetFontInfo(orv::FontInfo* info);
ORV_TOOLBOX_EXPORT void FontMetrics(orv::FMetricRec* metrics);
ORV_TOOLBOX_EXPORT void SetFractEnable(uint8_t on);
ORV_TOOLBOX_EXPORT int16_t GetDefFontSize();

// Colours, fills and rectangles.
ORV_TOOLBOX_EXPORT void ForeColor(int32_t color);
ORV_TOOLBOX_EXPORT void BackColor(int32_t color);
ORV_TOOLBOX_EXPORT void _FillRect(const orv::Rect16* r, const orv::Pattern* pattern);
ORV_TOOLBOX_EXPORT uint8_t SectRect(const orv::Rect16* a, const orv::Rect16* b, orv::Rect16* out);
ORV_TOOLBOX_EXPORT void FrameRoundRect(const orv::Rect16* r, int16_t ovalWidth, int16_t ovalHeight);
ORV_TOOLBOX_EXPORT void InvalRect(const orv::Rect16* r);

// The pen.
ORV_TOOLBOX_EXPORT void PenSize(int16_t width, int16_t height);
ORV_TOOLBOX_EXPORT void PenPat(const orv::Pattern* pattern);
ORV_TOOLBOX_EXPORT void GetPenState(orv::PenState* state);
ORV_TOOLBOX_EXPORT void SetPenState(const orv::PenState* state);

// Memory.
ORV_TOOLBOX_EXPORT int32_t GetHandleSize(orv::Handle h);

}  // extern "C"

namespace orv::toolbox {

/// The font menu: "DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif" (font numbers 0, 1, 2). Tests
/// may name other fonts (they draw with DejaVu Sans, or the test font); an empty list restores it.
ORV_TOOLBOX_EXPORT std::vector<std::string> FontNames();
ORV_TOOLBOX_EXPORT void SetFontNames(const std::vector<std::string>& names);

/// Every font draws with a built-in bitmap font whose glyphs and metrics are simple arithmetic
/// (for pixel-exact tests): at size s, ascent s - s / 4, descent s / 4, leading 0; every character
/// but the blank advances max(1, s / 2) and inks the box of its advance minus one column (all of it
/// when the advance is 1) from the ascent line down to the baseline; the blank inks nothing.
ORV_TOOLBOX_EXPORT void UseTestFont(bool on);

/// Rectangles passed to InvalRect since Reset.
ORV_TOOLBOX_EXPORT std::vector<Rect16> InvalidRects();

/// Glyphs drawn since Reset whose styled ink was painted (rendered, or kept from an earlier
/// drawing): a glyph that cannot reach the port's clip only advances the pen and is not counted.
ORV_TOOLBOX_EXPORT size_t GlyphsRasterised();

/// The host's side of toolbox handles (no trace, no failure gate): the size of a live handle's
/// block (-1 for anything else), and a new handle holding a copy of bytes (stored instance data).
ORV_TOOLBOX_EXPORT int32_t HandleSize(Handle h);
ORV_TOOLBOX_EXPORT Handle NewHandleWithBytes(const uint8_t* bytes, int32_t size);

}  // namespace orv::toolbox

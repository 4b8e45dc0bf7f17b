// SPDX-License-Identifier: MIT
// Glyphline: one block of text in one font, size, style and colour, drawn with the toolbox's text
// calls over transparent black or over the layer. Draft quality draws white on black straight
// into a 32-bit world; best quality draws four times larger into a 1-bit world reduced to 17
// coverage levels. The text, font, style and alignment live in the instance record.
#include <algorithm>
#include <cstring>

#include "Glyphline_dialog.h"
#include "Glyphline_record.h"
#include "effect_frame.h"
#include "numeric.h"
#include "toolbox.h"
#include "toolbox_text.h"

namespace orv::glyphline {
namespace {

constexpr EffectInfo kInfo{
    .name = "Glyphline",
    .category = "Text",
    .ballName = "Glyphline",
    .matchName = "VORN Glyphline2",
    .ballId = 4087,
    .major = 3,
    .minor = 2,
    .globalFlags = OutFlagBit6 | OutHasOptions | OutInstanceCheck,
    .assignGlobalFlags = true,
    .infoWord = 1,
    .qzFL = 0,
};

const char* const kStrings[] = {  // in the order of Str (Glyphline_dialog.h)
    "Glyphline, v%ld.%ld\r\rPerforms very basic character generation." ORVANE_ABOUT_BLANKS,
    "Size",
    "Position",
    "Text Color",
    "Composite On Original",
    "Not enough memory to execute Glyphline.",
    "Glyphline internal structure damaged.",
    "Glyphline is unable to allocate a text buffer.",
    "Geneva",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamSize, ParamPosition, ParamTextColor, ParamComposite };

// The checkbox has an empty name: only the first byte of the slot's name is written, so the rest
// of "Text Color" stays behind it, as the slot is reused.
int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  StringBall* ball = GlobalBall(input);
  if (ball == nullptr) return ErrOutOfMemory;
  static constexpr ParamDef kParams[] = {
      IntSliderParam(StrSize, 0, 512, 0, 512, 36),
      PointParam(StrPosition, 50 << 16, 50 << 16),
      ColorParam(StrTextColor, 255, 0, 0),
  };
  ParamSlot slot;
  std::memset(&slot, 0, sizeof slot);
  for (const ParamDef& def : kParams) {
    WriteParamDefinition(def, input, ball, slot);
    if (int32_t err = input->addParam(input->effectRef, -1, &slot)) return err;
  }
  slot.kind = ParamCheckbox;
  slot.name[0] = 0;
  slot.u.checkbox.value = 0;
  slot.u.checkbox.defaultValue = 0;
  slot.u.checkbox.label = input->ballString(ball, StrComposite);
  if (int32_t err = input->addParam(input->effectRef, -1, &slot)) return err;
  reply->paramCount = 5;
  return ErrNone;
}

// --- the record ----------------------------------------------------------------------------------

bool RecordFits(Handle h) { return h != nullptr && GetHandleSize(h) >= kRecordSize; }

}  // namespace

int32_t Refuse(EffectInput* input, EffectReply* reply, int32_t text, int32_t err) {
  input->utils->strcpy(reply->message, input->ballString(GlobalBall(input), text));
  reply->outFlags = OutShowMessage;
  return err;
}

TextRecord* CheckedRecord(EffectInput* input, EffectReply* reply, int32_t* err) {
  Handle h = input->instanceData;
  // A missing or short block is damaged too; its bytes are never read.
  if (!RecordFits(h) || static_cast<TextRecord*>(*h)->textMagic != kTextMagic) {
    *err = Refuse(input, reply, StrDamaged, ErrDamagedInstance);
    return nullptr;
  }
  *err = ErrNone;
  return static_cast<TextRecord*>(*h);
}

namespace {

Handle NewRecord() {
  Handle h = NewHandleClear(kRecordSize);
  if (h == nullptr) return nullptr;
  auto* r = static_cast<TextRecord*>(*h);
  r->textMagic = kTextMagic;
  r->recordVersion = kRecordVersion;
  return h;
}

int32_t CreateInstance(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  Handle h = NewRecord();
  if (h == nullptr) return Refuse(input, reply, StrNoMemory, ErrToolboxMemory);
  reply->outFlags = OutFlagBit7;
  reply->instanceData = h;
  return ErrNone;
}

int32_t RecreateInstance(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  int32_t err;
  TextRecord* r = CheckedRecord(input, reply, &err);
  if (r == nullptr) return err;
  if ((r->recordVersion & 0xFF00) == 0x0100) return ErrNone;
  // Another version: an empty record replaces it. The reply lets go of the old handle first, so a
  // failing allocation leaves no freed handle behind.
  reply->instanceData = nullptr;
  DisposeHandle(input->instanceData);
  input->instanceData = nullptr;
  Handle h = NewRecord();
  if (h == nullptr) return Refuse(input, reply, StrNoMemory, ErrToolboxMemory);
  reply->instanceData = h;
  return ErrNone;
}

int32_t DisposeInstance(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  if (input->instanceData != nullptr) DisposeHandle(input->instanceData);
  reply->instanceData = nullptr;
  return ErrNone;
}

// --- fixed rectangles ----------------------------------------------------------------------------

struct FixedRect {
  Fixed left, top, right, bottom;
};

FixedRect SetFixedRect(Fixed left, Fixed top, Fixed right, Fixed bottom) { return {left, top, right, bottom}; }

void OffsetFixedRect(FixedRect& r, Fixed dx, Fixed dy) {
  r.left += dx, r.right += dx;
  r.top += dy, r.bottom += dy;
}

bool SectFixedRect(const FixedRect& a, const FixedRect& b, FixedRect& out) {
  out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return out.top < out.bottom && out.left < out.right;
}

// Left and top truncated to whole pixels, right and bottom rounded up when they have a fraction.
Rect16 FixedRectToRect(const FixedRect& r) {
  auto up = [](Fixed v) { return int16_t((int64_t(v) + 0xFFFF) >> 16); };
  return Rect16{int16_t(r.top >> 16), int16_t(r.left >> 16), up(r.bottom), up(r.right)};
}

FixedRect RectToFixedRect(const Rect16& r) {
  return SetFixedRect(Fixed(r.left) * 65536, Fixed(r.top) * 65536, Fixed(r.right) * 65536, Fixed(r.bottom) * 65536);
}

int32_t Rh(int64_t v) { return int32_t((v + 0x8000) >> 16); }

// --- measuring and drawing -----------------------------------------------------------------------

size_t TextLength(const TextRecord& r) { return strnlen(r.text, kMaxTextLength); }

// Calls line(start, length) for every CR-separated line; none for an empty text.
template <typename F>
int32_t ForEachLine(const char* text, size_t length, F&& line) {
  if (length == 0) return 0;
  int32_t lines = 0;
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i)
    if (i == length || text[i] == '\r') {
      line(start, i - start);
      ++lines;
      start = i + 1;
    }
  return lines;
}

void LayoutLines(const char* text, size_t length, Rect16* rect, int16_t* padV, int16_t* padH, int16_t* margin) {
  SetFractEnable(1);
  FMetricRec fm{};
  FontMetrics(&fm);
  int32_t width = 0;
  const int32_t lines = ForEachLine(text, length, [&](size_t start, size_t n) {
    width = std::max<int32_t>(width, TextWidth(text, int16_t(start), int16_t(n)));
  });
  width += 1;
  int32_t height = 0;
  if (lines > 0) height = Rh((int64_t(fm.ascent) + fm.descent + fm.leading) * lines) - Rh(fm.leading);
  SetFractEnable(0);
  height = std::min(height, 32000);
  width = std::min(width, 32000);
  *padV = int16_t(((height + 3) & ~3) - height);
  *padH = int16_t(((width + 3) & ~3) - width);
  *margin = int16_t(Rh(fm.widMax / 4));
  *rect = Rect16{0, 0, int16_t((height + 3) & ~3), int16_t((width + 3) & ~3)};
}

// Measures the block at the drawing size and at four times it. A scratch world that cannot be made
// ends the render with its error.
int32_t MeasureText(int16_t font, int16_t size, int16_t style, const char* text, size_t length, Rect16* draftRect,
                    Rect16* bestRect, int16_t* padV, int16_t* padH, int16_t* draftMargin, int16_t* bestMargin) {
  GWorldPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  GWorldPtr scratch = nullptr;
  const Rect16 bounds{1, 1, 3, 3};
  if (int16_t err = NewGWorld(&scratch, 1, &bounds, nullptr, nullptr, 0)) return err;
  SetGWorld(scratch, nullptr);
  TextFont(font);
  TextSize(size);
  TextFace(style);
  if (draftRect) LayoutLines(text, length, draftRect, padV, padH, draftMargin);
  if (bestRect) {
    TextSize(int16_t(4 * size));
    LayoutLines(text, length, bestRect, padV, padH, bestMargin);
  }
  SetGWorld(savedPort, savedDevice);
  DisposeGWorld(scratch);
  return ErrNone;
}

void DrawLines(const char* text, size_t length, const Rect16* textRect, int16_t alignment) {
  SetFractEnable(1);
  FontInfo fi{};
  GetFontInfo(&fi);
  int32_t y = textRect->top + fi.ascent;
  ForEachLine(text, length, [&](size_t start, size_t n) {
    const int32_t w = TextWidth(text, int16_t(start), int16_t(n));
    int32_t x = textRect->left;
    if (alignment == 2) x = textRect->right - w;
    else if (alignment == 1) x = (textRect->right - w + textRect->left) >> 1;
    _MoveTo(int16_t(x), int16_t(y));
    _DrawText(text, int16_t(start), int16_t(n));
    y += fi.ascent + fi.descent + fi.leading;
  });
  SetFractEnable(0);
}

// Draws the text white on black; a fill rectangle first takes the back colour everywhere (the
// pattern at 118 of the drawing globals is clear).
int32_t DrawTextBlock(void* drawGlobals, const TextRecord& r, int16_t size, const Rect16* fillRect,
                      const Rect16* textRect, GWorldPtr port, GDHandle device) {
  GWorldPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(port, device);
  int16_t font = 0;
  GetFNum(r.fontName, &font);
  TextFont(font);
  TextSize(size);
  TextFace(r.styleBits);
  TextMode(0);
  ForeColor(kWhiteColor);
  BackColor(kBlackColor);
  static constexpr Pattern kClear{};
  if (fillRect)
    _FillRect(fillRect, drawGlobals ? reinterpret_cast<const Pattern*>(static_cast<uint8_t*>(drawGlobals) + 118)
                                    : &kClear);
  DrawLines(r.text, TextLength(r), textRect, AlignmentOf(r));
  SetGWorld(savedPort, savedDevice);
  return ErrNone;
}

struct CoverageRecord {
  Fixed offsetX, offsetY;
  SampleSpec spec;
  uint32_t effectRef;
  SampleFn sample;
};

int32_t CoverageKernel(void* refcon, int32_t x, int32_t y, ArgbPixel*, ArgbPixel* out) {
  const auto* rec = static_cast<const CoverageRecord*>(refcon);
  ArgbPixel pixel{};
  const Fixed sx = Fixed(int64_t(x) * 65536 + rec->offsetX), sy = Fixed(int64_t(y) * 65536 + rec->offsetY);
  if (int32_t err = rec->sample(rec->effectRef, sx, sy, &rec->spec, &pixel)) return err;
  out->blue = pixel.alpha;
  return ErrNone;
}

int32_t ColorizeCoverage(EffectInput* input, Fixed offsetX, Fixed offsetY, int32_t progressBase,
                         int32_t progressTotal, PixelWorld* coverage, PixelWorld* output, const Rect16* area) {
  CoverageRecord rec{};
  rec.offsetX = offsetX;
  rec.offsetY = offsetY;
  rec.spec.world = coverage;
  rec.effectRef = input->effectRef;
  rec.sample = input->utils->sample;
  return input->utils->iterate(input, progressBase, progressTotal, nullptr, area, &rec, CoverageKernel, output);
}

Rect16 FrameRect(const PixelWorld* output) {
  return Rect16{0, 0, int16_t(output->height), int16_t(output->width)};
}

// Draft: white on black straight into a 32-bit world the size of the visible block.
int32_t RenderDraft(EffectInput* input, EffectReply* reply, const TextRecord& r, int16_t s, Fixed x, Fixed y,
                    Rect16 draftRect, int16_t draftMargin, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  const Rect16 frame = FrameRect(output);
  const int32_t w = draftRect.right - draftRect.left, h = draftRect.bottom - draftRect.top;
  int32_t dx = Rh(x);
  const int16_t alignment = AlignmentOf(r);
  if (alignment == 1) dx = int32_t((int64_t(x) + ((int64_t(1 - w) * 65536) >> 1)) >> 16);
  else if (alignment == 2) dx = Rh(x) - w;
  const int32_t dy = int32_t((int64_t(y) - ((int64_t(h - 1) * 65536) >> 1)) >> 16);
  _OffsetRect(&draftRect, int16_t(dx), int16_t(dy));
  Rect16 clip;
  if (!SectRect(&draftRect, &frame, &clip)) return ErrNone;
  _OffsetRect(&draftRect, int16_t(-clip.left), int16_t(-clip.top));
  // The margin gives the last glyph room to overhang, but never past the frame's right edge.
  clip.right = int16_t(std::min<int32_t>(clip.right + draftMargin, frame.right));

  PixelWorld temp{};
  if (int32_t err = u.newWorld(input->effectRef, clip.right - clip.left, clip.bottom - clip.top, 1, &temp))
    return Refuse(input, reply, StrNoTextBuffer, err);
  void* port = nullptr;
  void* device = nullptr;
  int32_t err = u.worldPort(input->effectRef, &temp, &port, &device);
  if (err == ErrNone)
    err = DrawTextBlock(input->drawGlobals, r, s, nullptr, &draftRect, static_cast<GWorldPtr>(port),
                        static_cast<GDHandle>(device));
  if (err == ErrNone) err = u.copyWorld(input->effectRef, &temp, output, nullptr, &clip);
  const int32_t disposeErr = u.disposeWorld(input->effectRef, &temp);
  return err != ErrNone ? err : disposeErr;
}

// Best: four times larger into a 1-bit world, reduced to coverage, then sampled into the output's
// blue at the block's sub-pixel place. *rows is the height of the part drawn (0 when none).
int32_t RenderBest(EffectInput* input, EffectReply* reply, const TextRecord& r, int16_t s, Fixed x, Fixed y,
                   const Rect16& bestRect, int16_t draftMargin, PixelWorld* output, int32_t* rows) {
  const UtilityTable& u = *input->utils;
  FixedRect block = RectToFixedRect(bestRect);
  block.right /= 4;
  block.bottom /= 4;
  const int16_t alignment = AlignmentOf(r);
  Fixed hx = x;
  if (alignment == 1) hx = x - ((block.right - block.left) >> 1);
  else if (alignment == 2) hx = x - block.right;
  OffsetFixedRect(block, hx, y - ((block.bottom - block.top) >> 1));
  FixedRect clipF;
  if (!SectFixedRect(block, RectToFixedRect(output->extent), clipF)) return ErrNone;
  OffsetFixedRect(clipF, -block.left, -block.top);
  Rect16 clip = FixedRectToRect(clipF);
  clip.right = int16_t(clip.right + draftMargin);
  const int32_t cw = clip.right - clip.left, ch = clip.bottom - clip.top;
  // Four times the clip must stay within 16-bit bounds.
  if (4 * cw > 32767 || 4 * ch > 32767) return Refuse(input, reply, StrNoTextBuffer, ErrBeyondLimits);

  PixelWorld temp{};
  if (int32_t err = u.newWorld(input->effectRef, cw, ch, 0, &temp)) return Refuse(input, reply, StrNoTextBuffer, err);
  GWorldPtr gw = nullptr;
  const Rect16 bounds{0, 0, int16_t(4 * ch), int16_t(4 * cw)};
  int32_t err = NewGWorld(&gw, 1, &bounds, nullptr, nullptr, 0);
  if (err != ErrNone) {
    Refuse(input, reply, StrNoTextBuffer, err);
  } else {
    PixMapHandle pm = GetGWorldPixMap(gw);
    LockPixels(pm);
    Rect16 drawRect = bestRect;
    _OffsetRect(&drawRect, int16_t(-4 * clip.left), int16_t(-4 * clip.top));
    err = DrawTextBlock(input->drawGlobals, r, int16_t(4 * s), &bounds, &drawRect, gw, nullptr);
    if (err == ErrNone)
      err = Reduce4x4((*pm)->baseAddr, 4 * cw, 4 * ch, (*pm)->rowBytes & 0x3FFF, temp.data, temp.rowBytes, input);
    DisposeGWorld(gw);
  }
  if (err == ErrNone) {
    const Fixed offsetX = -(Fixed(clip.left) * 65536 + block.left), offsetY = -(Fixed(clip.top) * 65536 + block.top);
    FixedRect destF = RectToFixedRect(clip);
    OffsetFixedRect(destF, block.left, block.top);
    Rect16 dest = FixedRectToRect(destF);
    // The margin and the rounding out may pass the output's edges: only the output is visited.
    Rect16 extent = output->extent;
    if (SectRect(&dest, &extent, &dest)) {
      *rows = dest.bottom - dest.top;
      err = ColorizeCoverage(input, offsetX, offsetY, 0, input->layerHeight + *rows, &temp, output, &dest);
    }
  }
  const int32_t disposeErr = u.disposeWorld(input->effectRef, &temp);
  return err != ErrNone ? err : disposeErr;
}

int32_t RenderHandler(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  int32_t err;
  TextRecord* r = CheckedRecord(input, reply, &err);
  if (r == nullptr) return err;
  const UtilityTable& u = *input->utils;
  PixelWorld* layer = &params[ParamInput]->u.world;
  const int32_t size = params[ParamSize]->u.intSlider.value;
  const bool composite = params[ParamComposite]->u.checkbox.value != 0;
  if (size == 0 && composite) err = u.copyWorld(input->effectRef, layer, output, nullptr, nullptr);
  else err = u.fillWorld(input->effectRef, nullptr, nullptr, output);
  if (err != ErrNone || size < 1) return err;

  const double scale = double(input->downsampleXNum) / input->downsampleXDen +
                       double(input->downsampleYNum) / input->downsampleYDen;
  const int16_t s = int16_t(std::clamp(TruncToInt32(scale * 0.5 * size), 0, 8191));
  HLock(input->instanceData);
  int16_t font = 0;
  GetFNum(r->fontName, &font);
  Rect16 draftRect{}, bestRect{};
  int16_t padV = 0, padH = 0, draftMargin = 0, bestMargin = 0;
  err = MeasureText(font, s, r->styleBits, r->text, TextLength(*r), &draftRect, &bestRect, &padV, &padH, &draftMargin,
                    &bestMargin);
  if (err != ErrNone) err = Refuse(input, reply, StrNoTextBuffer, err);
  if (err == ErrNone) err = input->abortCheck(input->effectRef);

  const Fixed x = params[ParamPosition]->u.point.x, y = params[ParamPosition]->u.point.y;
  // Progress runs over the coverage rows (none when the block misses) and the final pass.
  int32_t rows = 0;
  if (err == ErrNone) {
    if (input->quality == 0) err = RenderDraft(input, reply, *r, s, x, y, draftRect, draftMargin, output);
    else err = RenderBest(input, reply, *r, s, x, y, bestRect, draftMargin, output, &rows);
  }
  if (err == ErrNone) err = input->abortCheck(input->effectRef);
  if (err == ErrNone) {
    TextCompositeRecord rec{params[ParamTextColor]->u.color.value, uint16_t(composite ? 1 : 0)};
    const int32_t base = input->quality == 0 ? 0 : rows;
    err = u.iterate(input, base, input->layerHeight + base, layer, nullptr, &rec, TextCompositeKernel, output);
  }
  HUnlock(input->instanceData);
  return err;
}

constexpr EffectModule kModule{
    kInfo,
    kStrings,
    EffectHandlers{.defineParams = DefineParamsHandler,
                   .render = RenderHandler,
                   .instanceCreate = CreateInstance,
                   .instanceRecreate = RecreateInstance,
                   .instanceDispose = DisposeInstance,
                   .optionsDialog = OptionsDialogHandler},
};

constexpr auto kPiplProperties = EffectProperties(kModule.info);
ORVANE_RESOURCE(kPiplResource, MakeResource("PIPL", kPiplId, kPiplLanguage, pipl::Build<kPiplProperties>()));

}  // namespace
}  // namespace orv::glyphline

// The record is converted from its stored big-endian form before the command and back after it,
// only when its block is large enough to be one (a short block is refused by the handlers).
extern "C" __attribute__((visibility("default"))) int32_t GlyphlineMain(
    uint32_t cmd, orv::EffectInput* input, orv::EffectReply* reply, orv::ParamSlot** params,
    orv::PixelWorld* output, orv::UiEventRecord* event) __asm__("main");
extern "C" int32_t GlyphlineMain(uint32_t cmd, orv::EffectInput* input, orv::EffectReply* reply,
                                 orv::ParamSlot** params, orv::PixelWorld* output, orv::UiEventRecord* event) {
  using namespace orv::glyphline;
  if (input && input->instanceData && RecordFits(input->instanceData)) SwapTextRecord(*input->instanceData);
  const int32_t err = orv::Dispatch(kModule, cmd, input, reply, params, output, event);
  if (reply && reply->instanceData && RecordFits(reply->instanceData)) SwapTextRecord(*reply->instanceData);
  return err;
}

// SPDX-License-Identifier: MIT
// Extract: keys a layer by one channel between a black and a white point with soft ramps, counting
// the channel's histogram, which its control draws with draggable markers for the four values.
#include <algorithm>
#include <cstring>

#include "Extract_kernel.h"
#include "effect_frame.h"
#include "preview_kit.h"

namespace orv::extract {
namespace {

// Render keys each pixel's alpha through a 256-entry table built from the four values, and counts
// the chosen channel in the instance record as it goes. The control draws those counts and the
// markers into two offscreen worlds held by the same record, then copies them to the window.
// Clicks and drags write new values straight into the parameter slots, mark them changed and
// redraw. The record is made on demand and thrown away on flattening, so the histogram lasts only
// until then and comes back with the next render.
constexpr EffectInfo kInfo{
    .name = "Extract",
    .category = "Keying",
    .ballName = "Extract",
    .matchName = "VORN Extract",
    .ballId = 4055,
    .major = 1,
    .minor = 5,
    .globalFlags = 0x8410,
    .assignGlobalFlags = true,
};

// The memory text is string 9; the checkbox's empty label follows it.
enum Str { StrAbout, StrHistogram, StrChannel, StrChannels, StrBlack, StrWhite, StrBlackSoftness, StrWhiteSoftness,
           StrInvert, StrNoMemory, StrNoLabel };
const char* const kStrings[] = {
    "Extract, v%ld.%ld\r\rKey out pixels by the value of one channel." ORVANE_ABOUT_BLANKS,
    "Histogram",
    "Channel",
    "Luminance|Red|Green|Blue|Alpha",
    "Black Point",
    "White Point",
    "Black Softness",
    "White Softness",
    "Invert",
    "Not enough memory to executeNAME",
    "",
    ORVANE_STRINGS_END,
};

// ParamBlack to ParamWhiteSoftness must stay consecutive and in this order, because HandleDrag
// finds the slot of handle i at ParamBlack + i.
enum Param { ParamInput, ParamHistogram, ParamChannel, ParamBlack, ParamWhite, ParamBlackSoftness,
             ParamWhiteSoftness, ParamInvert };
constexpr ParamDef kParams[] = {
    CustomControlParam(StrHistogram, 262, 102, false),
    PopupParam(StrChannel, StrChannels, 5, ChannelLuminance),
    IntSliderParam(StrBlack, 0, 255, 0, 255, 0),
    IntSliderParam(StrWhite, 0, 255, 0, 255, 255),
    IntSliderParam(StrBlackSoftness, 0, 255, 0, 255, 0),
    IntSliderParam(StrWhiteSoftness, 0, 255, 0, 255, 0),
    CheckboxParam(StrInvert, 0, StrNoLabel),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  if (int32_t err = DefineParams(input, reply, kParams)) return err;
  return preview::RegisterControl(input);
}

// ---- the instance record --------------------------------------------------------------------------

const char* PreviewText(EffectInput* input, preview::RecordFailure) {
  StringBall* ball = GlobalBall(input);
  return ball != nullptr ? input->ballString(ball, StrNoMemory) : "";
}

// Serves both flattening and disposal. The worlds are released before the handle, since their
// pointers live inside it.
int32_t DisposeRecord(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  Handle h = input->instanceData;
  if (h == nullptr) return ErrNone;  // flattened already: nothing to dispose
  if (ExtractHistogram* rec = RecordOf(h)) {
    if (rec->histogramWorld != nullptr) preview::ReleaseGWorld(rec->histogramWorld);
    if (rec->markerWorld != nullptr) preview::ReleaseGWorld(rec->markerWorld);
    rec->histogramWorld = rec->markerWorld = nullptr;
  }
  DisposeHandle(h);
  // Both copies of the handle are cleared: CreatePreview goes on with the same input straight
  // after this call and must not meet the old handle there.
  reply->instanceData = input->instanceData = nullptr;
  return ErrNone;
}

// The two offsets name the record fields that receive the worlds, the same two that DisposeRecord
// releases, so a third world would need a change in both places.
constexpr preview::PreviewRecipe kPreviewRecipe{
    .size = sizeof(ExtractHistogram),
    .clearedHandle = false,
    .lockWhileMade = true,
    .magic = kMagic,
    .thumbnailCount = 0,
    .boxWidth = 0,
    .boxHeight = 0,
    .enlarge = false,
    .worldFlags = 0,
    .portWithEachWorld = false,
    .thumbnails = {},
    .blockSize = 0,
    .blockAt = 0,
    .gworldCount = 2,
    .gworlds = {{offsetof(ExtractHistogram, histogramWorld), kHistogramRect},
                {offsetof(ExtractHistogram, markerWorld), kMarkerRect}},
    .keptOnFailure = true,
    .text = PreviewText,
};

// Commands 5 and 6, and the first render, click or draw: a record made from scratch. A world that
// cannot be made leaves the record without its magic, which the draw reports.
int32_t CreatePreview(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  // An existing record goes first, or its handle and worlds would be lost when the new one takes
  // its place.
  if (input->instanceData != nullptr) DisposeRecord(input, reply, params, output);
  const int32_t err = preview::MakePreviewRecord(input, reply, kPreviewRecipe);
  // The rectangles are filled in even after an error, because a record that failed is kept and may
  // still be there.
  if (ExtractHistogram* rec = RecordOf(input->instanceData)) {
    rec->histogramRect = kHistogramRect;
    rec->markerRect = kMarkerRect;
  }
  return err;
}

// ---- render ---------------------------------------------------------------------------------------

// Keys and counts the rows both worlds have; progress after every 32nd row.
template <int32_t C>
int32_t KeyRows(EffectInput* input, const PixelWorld& layer, const uint8_t* table, const uint8_t* product,
                uint32_t* counts, PixelWorld* output) {
  // A world without pixels counts as having no rows, so nothing is read or written and the result
  // is no error.
  const bool both = layer.data != nullptr && output->data != nullptr;
  const int32_t rows = both ? std::max(0, std::min(output->height, layer.height)) : 0;
  const int32_t cols = both ? std::max(0, std::min(output->width, layer.width)) : 0;
  for (int32_t y = 0; y < rows; ++y) {
    const ArgbPixel* in = PixelAt(layer, 0, y);
    ArgbPixel* out = PixelAt(*output, 0, y);
    for (int32_t x = 0; x < cols; ++x) {
      const ArgbPixel p = in[x];
      const uint8_t v = ChannelValue<C>(p);
      // The count uses the source value, before keying, so moving the four values leaves the
      // histogram's shape alone.
      ++counts[v];
      out[x] = p;
      // The product table has a row of 256 for each source alpha, and the keyed value picks the
      // column: alpha 128 with a table value of 255 reads entry 128 * 256 + 255 = 33023. The
      // colour channels stay as they were.
      out[x].alpha = product[p.alpha * 256 + table[v]];
    }
    // Rows 0, 32, 64 and so on report; a nonzero answer stops the work and leaves the counts
    // partial.
    if (y % 32 == 0)
      if (int32_t err = input->progress(input->effectRef, y, output->height)) return err;
  }
  return ErrNone;
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  if (input->instanceData == nullptr) {
    if (int32_t err = CreatePreview(input, reply, params, output)) return err;
  }
  ExtractHistogram* rec = RecordOf(input->instanceData);
  const uint8_t* product = nullptr;
  if (int32_t err = input->utils->hostTable(input->effectRef, kHostTableProducts, &product)) return err;
  // The counts are cleared only once the product table is in hand, so a failure there leaves the
  // last histogram intact.
  std::fill(std::begin(rec->counts), std::end(rec->counts), 0u);
  uint8_t table[256];
  BuildExtractTable(params[ParamBlack]->u.intSlider.value, params[ParamWhite]->u.intSlider.value,
                    params[ParamBlackSoftness]->u.intSlider.value, params[ParamWhiteSoftness]->u.intSlider.value,
                    params[ParamInvert]->u.checkbox.value != 0, table);
  const PixelWorld& layer = params[ParamInput]->u.world;
  int32_t err = ErrNone;
  // The channel is chosen once here, as a template argument, rather than for each pixel. Luminance
  // also takes any value that is not listed.
  switch (params[ParamChannel]->u.popup.value) {
    case ChannelRed: err = KeyRows<ChannelRed>(input, layer, table, product, rec->counts, output); break;
    case ChannelGreen: err = KeyRows<ChannelGreen>(input, layer, table, product, rec->counts, output); break;
    case ChannelBlue: err = KeyRows<ChannelBlue>(input, layer, table, product, rec->counts, output); break;
    case ChannelAlpha: err = KeyRows<ChannelAlpha>(input, layer, table, product, rec->counts, output); break;
    default: err = KeyRows<ChannelLuminance>(input, layer, table, product, rec->counts, output); break;
  }
  // The table is given back whether or not the rows succeeded.
  input->utils->hostTable(input->effectRef, kHostTableRelease);
  // An interrupted render leaves partial counts, so the record is marked invalid and the control
  // draws a cross in place of the histogram.
  rec->valid = err == ErrNone ? 1 : 0;
  if (err == ErrNone) reply->outFlags |= OutUiRefreshed;
  return err;
}

// ---- the control ----------------------------------------------------------------------------------

constexpr Pattern kGrey{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

// The four values as the control draws and drags them.
struct Levels {
  int32_t b, w, bs, ws;
};
// The order matches the handle numbers 0 to 3, and the clamp keeps the drawing and hit tests on
// levels from 0 to 255.
Levels LevelsOf(ParamSlot** params) {
  auto v = [&](int32_t p) { return ClampInt(params[p]->u.intSlider.value, 0, 255); };
  return Levels{v(ParamBlack), v(ParamWhite), v(ParamBlackSoftness), v(ParamWhiteSoftness)};
}

void DrawHistogram(const ExtractHistogram& rec) {
  int32_t heights[256];
  HistogramHeights(rec.counts, heights);
  // This leaves the offscreen world as the current port; DrawControl saves the caller's port
  // beforehand and restores it afterwards.
  SetGWorld(rec.histogramWorld, nullptr);
  EraseRect(&rec.histogramRect);
  if (rec.valid != 0) {
    for (int16_t i = 0; i < 256; ++i) {
      _MoveTo(i, 64);
      // Row 64 is the baseline and v grows downwards, so a height of 10 draws from 64 up to 54.
      _LineTo(i, int16_t(64 - heights[i]));
    }
    return;
  }
  // Without valid counts, two diagonals and a frame stand in for the histogram.
  _MoveTo(0, 0);
  _LineTo(256, 64);
  _MoveTo(0, 64);
  _LineTo(256, 0);
  _FrameRect(&rec.histogramRect);
}

// A closed outline filled grey and framed; nothing when the polygon cannot be opened.
void DrawPiece(std::initializer_list<Point16> points) {
  PolyHandle poly = OpenPoly();
  if (poly == nullptr) return;
  // The list needs at least one point, and its last point must repeat the first to close the
  // outline.
  const Point16* p = points.begin();
  _MoveTo(p->h, p->v);
  for (++p; p != points.end(); ++p) _LineTo(p->h, p->v);
  ClosePoly();
  FillPoly(poly, &kGrey);
  FramePoly(poly);
  KillPoly(poly);
}

// Point16 stores v before h, so this swap lets the outlines below be written as h, v.
constexpr Point16 P(int32_t h, int32_t v) { return Point16{int16_t(v), int16_t(h)}; }

void DrawRangeMarkers(ParamSlot** params, const ExtractHistogram& rec) {
  const Levels l = LevelsOf(params);
  SetGWorld(rec.markerWorld, nullptr);
  EraseRect(&rec.markerRect);
  // Take black 50, white 200, black softness 20 and white softness 30. Inverted, the left piece
  // spans 0 to 50 at the top and 0 to 30 at the bottom, and the right piece starts at 200 and 230.
  // Otherwise a single band runs from 50 to 199 at the top and from 30 to 229 at the bottom.
  if (params[ParamInvert]->u.checkbox.value != 0) {
    DrawPiece({P(0, 1), P(l.b, 1), P(l.b - l.bs, 18), P(0, 18), P(0, 1)});
    DrawPiece({P(255, 1), P(255, 18), P(l.w + l.ws, 18), P(l.w, 1), P(255, 1)});
  } else {
    DrawPiece({P(l.b - l.bs, 18), P(l.b, 1), P(l.w - 1, 1), P(l.w + l.ws - 1, 18), P(l.b - l.bs, 18)});
  }
  // The handles come last because they invert what lies beneath, which makes them stand out on
  // grey and on white alike.
  for (int32_t i = 0; i < 4; ++i) {
    const Rect16 square = HandleSquare(HandleCentre(i, l.b, l.w, l.bs, l.ws));
    _InvertRect(&square);
  }
}

// The histogram and the marker strip, drawn offscreen and copied into the area. A record with the
// wrong magic (its worlds were not both made) gives 516 and "Magic failed in Draw Event.".
int32_t DrawControl(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui, bool erase) {
  if (!preview::InOwnArea(ui)) return ErrNone;
  const ExtractHistogram* rec = RecordOf(input->instanceData);
  if (rec == nullptr) return ErrNone;  // nothing counted, nothing to draw into
  if (erase) EraseRect(&ui->areaRect);
  GWorldPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  // This must come before any drawing, as a record without its magic may lack one of the worlds
  // used below.
  if (rec->magic != kMagic) {
    reply->outFlags |= OutShowMessage;
    input->utils->sprintf(reply->message, "Magic failed in Draw Event.");
    SetGWorld(savedPort, savedDevice);
    return ErrBeyondLimits;
  }
  DrawHistogram(*rec);
  DrawRangeMarkers(params, *rec);
  // The offscreen drawing is over, so the caller's port returns before the window is looked up.
  SetGWorld(savedPort, savedDevice);
  const Rect16& a = ui->areaRect;
  const GWorldPtr worlds[2] = {rec->histogramWorld, rec->markerWorld};
  const Rect16* rects[2] = {&rec->histogramRect, &rec->markerRect};
  const Rect16 places[2] = {{a.top, a.left, int16_t(a.top + 64), int16_t(a.left + 256)},
                            {int16_t(a.top + kStripTop), a.left, int16_t(a.top + kStripTop + 20), int16_t(a.left + 256)}};
  const Rect16 besideHistogram{a.top, int16_t(a.left + 256), int16_t(a.top + 64), a.right};
  GWorldPtr window = preview::WindowPort(ui);
  for (int32_t i = 0; i < 2 && window != nullptr; ++i) {
    PixMapHandle pm = GetGWorldPixMap(worlds[i]);
    // CopyBits needs the pixels locked for as long as it reads them. A world that cannot be locked
    // is skipped, and the other is still copied.
    if (!LockPixels(pm)) continue;
    EraseRect(&besideHistogram);
    CopyBits(*pm, PortBits(window), rects[i], &places[i], kSrcCopy, nullptr);
    UnlockPixels(pm);
  }
  SetGWorld(savedPort, savedDevice);
  return ErrNone;
}

// A dragged handle's new value; whatever the mouse did, the value stays a level (0 to 255).
int32_t DraggedValue(int32_t handle, int64_t start, int64_t total, const Levels& l) {
  // Black stops one below white and white one above black: with white at 200, black dragged from
  // 180 by 40 gives 199. Black softness grows to the left, so its movement is subtracted: from 10,
  // a move of -15 gives 25. The final clamp catches the ends, such as white at 0, where one below
  // would be -1.
  int64_t g = start + total;
  switch (handle) {
    case 0: g = g < 0 ? 0 : (g >= l.w ? l.w - 1 : g); break;
    case 1: g = g > 255 ? 255 : (g <= l.b ? l.b + 1 : g); break;
    case 2: g = std::max<int64_t>(start - total, 0); break;
    default: g = std::max<int64_t>(g, 0); break;
  }
  return int32_t(std::clamp<int64_t>(g, 0, 255));
}

// The modal drag of a handle under the click; true when one was hit with the button down.
bool HandleDrag(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui) {
  const Rect16& a = ui->areaRect;
  const Levels at = LevelsOf(params);
  // Where handles overlap, the lowest number wins: black, white, black softness, then white
  // softness.
  for (int32_t i = 0; i < 4; ++i) {
    // The handle's square grown by 2 on each side, in the window.
    const Rect16 square = HandleSquare(HandleCentre(i, at.b, at.w, at.bs, at.ws));
    const int16_t top = int16_t(a.top + kStripTop);
    const Rect16 hit{int16_t(top + square.top - 2), int16_t(a.left + square.left - 2), int16_t(top + square.bottom + 2),
                     int16_t(a.left + square.right + 2)};
    if (!_PtInRect(ui->where, &hit) || !StillDown()) continue;
    ParamSlot& slot = *params[ParamBlack + i];
    // Start and click position stay fixed during the drag, so each value comes from the total
    // movement and no steps add up.
    const int32_t start = slot.u.intSlider.value;
    int16_t previous = ui->where.h;
    while (StillDown()) {
      Point16 m{};
      GetMouse(&m);
      const int32_t total = m.h - ui->where.h;
      // Outside this horizontal range the value holds still, though the loop goes on and the
      // handle picks up again when the mouse returns.
      if (m.h >= 0 && m.h <= a.left + 260 && m.h != previous)
        slot.u.intSlider.value = DraggedValue(i, start, total, LevelsOf(params));
      slot.changeFlags = 1;
      // The redraw puts the current port back, which matters here because GetMouse reports in that
      // port's coordinates.
      DrawControl(input, reply, params, ui, false);
      previous = m.h;
    }
    return true;
  }
  return false;
}

// The drag scratch of a range drag: the last mouse h, then black and white as moved, unclamped.
struct RangeScratch {
  int32_t lastH, black, white;
};
// The sizes must match exactly, because the record is copied in and out of the event's scratch as
// plain bytes.
static_assert(sizeof(RangeScratch) == sizeof(UiEventRecord::scratch));
RangeScratch ScratchOf(const UiEventRecord* ui) {
  RangeScratch s;
  std::memcpy(&s, ui->scratch, sizeof s);
  return s;
}
void SetScratch(UiEventRecord* ui, const RangeScratch& s) { std::memcpy(ui->scratch, &s, sizeof s); }

// A click inside the band between the ramps' outer ends asks the host for drag events.
bool RangeClick(ParamSlot** params, UiEventRecord* ui) {
  const Rect16& a = ui->areaRect;
  const Levels l = LevelsOf(params);
  Rect16 band{int16_t(a.top + kStripTop), a.left, int16_t(a.top + kStripTop + 20), int16_t(a.left + 256)};
  // With black 50, softness 20, white 200 and softness 30, the band runs from 30 to 231, measured
  // from the left of the area.
  band.left = int16_t(band.left + ClampInt(l.b - l.bs, 0, 255));
  band.right = int16_t(band.right - ClampInt(255 - l.w - l.ws, 0, 255));
  if (!_PtInRect(ui->where, &band)) return false;
  // Drag accepts only part 0, so this marks the coming drag events as belonging to the band.
  ui->dragPart = 0;
  ui->wantDrag = 1;
  SetScratch(ui, RangeScratch{ui->where.h, l.b, l.w});
  return true;
}

void Click(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui) {
  if (!preview::InOwnArea(ui)) return;
  // Handles are tried first because they sit on the band, which would otherwise take their clicks.
  // The event is marked as handled only when one of the two accepts it.
  if (HandleDrag(input, reply, params, ui) || RangeClick(params, ui)) ui->eventResult |= 1;
}

// Pins the running sums of a drag to the 32 bits the scratch can hold instead of letting them
// wrap.
int32_t Saturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Black and white move together by the mouse's step; the band keeps its width against an end.
void Drag(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui) {
  if (!preview::InOwnArea(ui) || ui->dragPart != 0 || RecordOf(input->instanceData) == nullptr) return;
  RangeScratch s = ScratchOf(ui);
  const int64_t d = int64_t(ui->where.h) - s.lastH;
  s.lastH = ui->where.h;
  // The scratch keeps the pair unclamped, so a mouse that overshoots an end must come back the
  // same distance before the band moves again. From 50 and 200, a move of -70 stores -20 and 130
  // and shows 0 and 150; a move of 30 then gives 10 and 160.
  s.black = Saturate32(s.black + d);
  s.white = Saturate32(s.white + d);
  SetScratch(ui, s);
  int64_t black = s.black, white = s.white;
  // The overshoot is passed to the other value, which keeps the width: 130 and 280 become 105 and
  // 255, still 150 apart.
  if (black < 0) {
    white -= black;
    black = 0;
  } else if (white >= 256) {
    black += 255 - white;
    white = 255;
  }
  params[ParamBlack]->u.intSlider.value = int32_t(std::clamp<int64_t>(black, 0, 255));
  params[ParamWhite]->u.intSlider.value = int32_t(std::clamp<int64_t>(white, 0, 255));
  DrawControl(input, reply, params, ui, false);
  params[ParamBlack]->changeFlags = params[ParamWhite]->changeFlags = 1;
  ui->eventResult |= 1;
}

// A draw event erases the whole area first, while the redraws during a drag paint over the old
// picture. The error code is dropped here, but the message stays in the reply.
void Draw(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui) {
  DrawControl(input, reply, params, ui, true);
}

constexpr preview::ControlHandlers kControl{.create = CreatePreview, .click = Click, .drag = Drag, .draw = Draw};

// Creating and recreating share one handler, as do flattening and disposing, because nothing in
// the record is saved: a recreated instance starts with a new one.
constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler,
                 .render = Render,
                 .instanceCreate = CreatePreview,
                 .instanceRecreate = CreatePreview,
                 .instanceFlatten = DisposeRecord,
                 .instanceDispose = DisposeRecord,
                 .uiEvent = preview::UiEventHandler<kControl>},
};

}  // namespace
}  // namespace orv::extract

ORVANE_EFFECT(orv::extract::kModule)

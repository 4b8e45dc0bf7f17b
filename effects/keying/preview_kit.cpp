// SPDX-License-Identifier: MIT
// The shared routines of the keyers' controls (preview_kit.h).
#include "preview_kit.h"

#include <algorithm>

#include "numeric.h"
#include "utility_table.h"

namespace orv::preview {
namespace {

constexpr int32_t kKeyColorParam = 3;

struct ContextRecord {
  uint32_t reserved00;
  int32_t windowKind;
  GWorldPtr port;
};

const ContextRecord* ContextOf(const UiEventRecord* ui) {
  if (ui == nullptr || ui->context == nullptr || *ui->context == nullptr) return nullptr;
  return static_cast<const ContextRecord*>(*ui->context);
}

// A record whose thumbnails were made; the others have nothing to draw from.
ThumbnailPair* MadePair(Handle record) {
  if (record == nullptr || *record == nullptr) return nullptr;
  ThumbnailPair* p = PairOf(record);
  return p->thumbnailsMade == 1 ? p : nullptr;
}

}  // namespace

bool InOwnArea(const UiEventRecord* ui) {
  const ContextRecord* c = ContextOf(ui);
  return c != nullptr && c->windowKind == kControlsWindow && ui->areaKind == kOwnArea;
}

GWorldPtr WindowPort(const UiEventRecord* ui) {
  const ContextRecord* c = ContextOf(ui);
  return c != nullptr ? c->port : nullptr;
}

int32_t EffectUiEvent(const ControlHandlers& h, EffectInput* input, EffectReply* reply, ParamSlot** params,
                      PixelWorld* output, UiEventRecord* ui) {
  int32_t result = ErrNone;
  if (ui == nullptr) return result;
  if (input->instanceData == nullptr && (ui->eventKind == kEventClick || ui->eventKind == kEventDraw)) {
    result = h.create(input, reply, params, output);
    if (result != ErrNone) return result;
    input->instanceData = reply->instanceData;
  }
  switch (ui->eventKind) {
    case kEventClick: h.click(input, reply, params, ui); break;
    case kEventDrag:
      if (h.drag != nullptr) h.drag(input, reply, params, ui);
      break;
    case kEventDraw: h.draw(input, reply, params, ui); break;
    default: break;
  }
  return result;
}

int32_t RegisterControl(EffectInput* input) {
  UiRegistration registration{};
  registration.windowMask = 4;
  return input->registerUi(input->effectRef, &registration);
}

bool NewErasedGWorld(GWorldPtr* out, int16_t depth, const Rect16* rect) {
  GWorldPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  GWorldPtr world = nullptr;
  const bool made = NewGWorld(&world, depth, rect, nullptr, nullptr, 0) == 0 && world != nullptr;
  if (made) {
    PixMapHandle pm = GetGWorldPixMap(world);
    LockPixels(pm);
    SetGWorld(world, nullptr);
    EraseRect(rect);
    UnlockPixels(pm);
  }
  *out = made ? world : nullptr;
  SetGWorld(savedPort, savedDevice);
  return made;
}

void ReleaseGWorld(GWorldPtr world) { DisposeGWorld(world); }

bool NewErasedBitmap(GWorldPtr* out, const Rect16* rect) { return NewErasedGWorld(out, 1, rect); }

void ReleaseGWorldKeepingPort(GWorldPtr world) {
  GWorldPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  DisposeGWorld(world);
  // Disposing the current port leaves none current; putting a disposed one back would be a fault.
  SetGWorld(savedPort == world ? nullptr : savedPort, savedPort == world ? nullptr : savedDevice);
}

void FitThumbnail(const EffectInput* input, int32_t boxWidth, int32_t boxHeight, bool enlarge, int32_t* w,
                  int32_t* h) {
  if (input->layerWidth <= 0 || input->layerHeight <= 0) {  // nothing to scale: the smallest thumbnail
    *w = *h = 1;
    return;
  }
  const double sx = double(boxWidth) / input->layerWidth, sy = double(boxHeight) / input->layerHeight;
  double s = sy < sx ? sy : sx;
  if (!enlarge && s > 1.0) s = 1.0;
  *w = std::clamp(TruncToInt32(input->layerWidth * s), 1, boxWidth);
  *h = std::clamp(TruncToInt32(input->layerHeight * s), 1, boxHeight);
}

void ThumbnailSize(Handle record, int32_t* w, int32_t* h) {
  const ThumbnailPair* p = MadePair(record);
  *w = p != nullptr ? p->sourceThumb.width : 0;
  *h = p != nullptr ? p->resultThumb.height : 0;
}

void SourceThumbRect(Handle record, const UiEventRecord* ui, Rect16* out) {
  int32_t w = 0, h = 0;
  ThumbnailSize(record, &w, &h);
  const Rect16& a = ui->areaRect;
  _SetRect(out, a.left, a.top, int16_t(a.left + w), int16_t(a.top + h));
}

void ResultThumbRect(Handle record, const UiEventRecord* ui, Rect16* out) {
  int32_t w = 0, h = 0;
  ThumbnailSize(record, &w, &h);
  SourceThumbRect(record, ui, out);
  _OffsetRect(out, int16_t(w + kThumbnailGap), 0);
}

Rect16 ToolButtonRect(Handle record, const UiEventRecord* ui, int32_t i) {
  int32_t w = 0, h = 0;
  ThumbnailSize(record, &w, &h);
  const Rect16& a = ui->areaRect;
  Rect16 r;
  _SetRect(&r, int16_t(a.left + w + 5), int16_t(a.top + 30 * i), int16_t(a.left + w + 31),
           int16_t(a.top + 30 * i + 22));
  return r;
}

int32_t DisposePreview(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  Handle record = input->instanceData;
  if (record == nullptr) return ErrNone;
  int32_t err = ErrNone;
  if (*record != nullptr) {
    ThumbnailPair* p = PairOf(record);
    if (p->sheet != nullptr) ReleaseGWorld(p->sheet);
    p->sheet = nullptr;
    if (p->thumbnailsMade == 1) {
      err = input->utils->disposeWorld(input->effectRef, &p->sourceThumb);
      const int32_t second = input->utils->disposeWorld(input->effectRef, &p->resultThumb);
      if (err == ErrNone) err = second;
    }
  }
  DisposeHandle(record);
  reply->instanceData = nullptr;
  input->instanceData = nullptr;
  return err;
}

void DrawPlaceholderX(GWorldPtr port, GDHandle device, const Rect16& r) {
  GWorldPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(port, device);
  EraseRect(&r);
  _FrameRect(&r);
  _MoveTo(r.left, r.top);
  _LineTo(r.right, r.bottom);
  _MoveTo(r.right, r.top);
  _LineTo(r.left, r.bottom);
  SetGWorld(savedPort, savedDevice);
}

void PickKeyColor(EffectInput*, ParamSlot** params, const ArgbPixel* pixel) {
  params[kKeyColorParam]->u.color.value = *pixel;
  params[kKeyColorParam]->changeFlags = 1;
}

void DrawToolButtons(Handle record, const UiEventRecord* ui, const Rect16 icons[kToolCount], int32_t selected) {
  Rect16 buttons[kToolCount];
  for (int32_t i = 0; i < kToolCount; ++i) buttons[i] = ToolButtonRect(record, ui, i);
  DrawButtons(record, ui, icons, buttons, selected);
}

void DrawButtons(Handle record, const UiEventRecord* ui, const Rect16 icons[kToolCount], const Rect16 rects[kToolCount],
                 int32_t selected) {
  const ThumbnailPair* p = MadePair(record);
  GWorldPtr window = WindowPort(ui);
  if (p == nullptr || p->sheet == nullptr || window == nullptr) return;
  PixMapHandle sheet = GetGWorldPixMap(p->sheet);
  if (!LockPixels(sheet)) return;
  for (int32_t i = 0; i < kToolCount; ++i) {
    CopyBits(*sheet, PortBits(window), &icons[i], &rects[i], kSrcCopy, nullptr);
    if (i == selected) _InvertRect(&rects[i]);
    _FrameRect(&rects[i]);
  }
  UnlockPixels(sheet);
}

bool SelectTool(const UiEventRecord* ui, const Rect16 rects[kToolCount], int32_t* pick, bool reframe) {
  for (int32_t i = 0; i < kToolCount; ++i) {
    if (!_PtInRect(ui->where, &rects[i])) continue;
    _InvertRect(&rects[i]);
    if (reframe) _FrameRect(&rects[i]);
    if (*pick >= 0 && *pick < kToolCount) {
      _InvertRect(&rects[*pick]);
      if (reframe) _FrameRect(&rects[*pick]);
    }
    *pick = i;
    return true;
  }
  return false;
}

int32_t DrawThumbnails(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui,
                       uint32_t magic, KeyThumbnailFn key, bool erase) {
  Handle record = input->instanceData;
  if (record == nullptr || *record == nullptr) return ErrNone;
  GWorldPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  int32_t err = ErrNone;
  ThumbnailPair* p = PairOf(record);
  if (p->magic != magic) {
    reply->outFlags |= OutShowMessage;
    input->utils->sprintf(reply->message, "Magic failed in Draw Event.");
    err = ErrBeyondLimits;
  } else if (p->sourceFilled == 1) {
    err = key(input, reply, params, record);
  }
  if (err == ErrNone) {
    if (erase) EraseRect(&ui->areaRect);
    int32_t w = 0, h = 0;
    ThumbnailSize(record, &w, &h);
    Rect16 thumb{0, 0, int16_t(h), int16_t(w)};
    InsetRect(&thumb, 1, 1);
    Rect16 rects[2];
    SourceThumbRect(record, ui, &rects[0]);
    ResultThumbRect(record, ui, &rects[1]);
    const GWorldPtr ports[2] = {p->sourcePort, p->resultPort};
    GWorldPtr window = WindowPort(ui);
    for (int i = 0; i < 2 && p->thumbnailsMade == 1 && window != nullptr; ++i) {
      PixMapHandle pm = GetGWorldPixMap(ports[i]);
      if (!LockPixels(pm)) continue;
      _FrameRect(&rects[i]);
      InsetRect(&rects[i], 1, 1);
      CopyBits(*pm, PortBits(window), &thumb, &rects[i], kSrcCopy, nullptr);
      UnlockPixels(pm);
    }
  }
  SetGWorld(savedPort, savedDevice);
  return err;
}

bool EyedropperLoop(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui, uint32_t magic,
                    KeyThumbnailFn key, ToolFn tool) {
  Handle record = input->instanceData;
  const ThumbnailPair* p = MadePair(record);
  if (p == nullptr) return false;
  Rect16 hit;
  ResultThumbRect(record, ui, &hit);
  if (!_PtInRect(ui->where, &hit)) SourceThumbRect(record, ui, &hit);
  if (!_PtInRect(ui->where, &hit) || !StillDown()) return false;
  SampleSpec spec{};
  spec.world = const_cast<PixelWorld*>(&p->sourceThumb);
  Point16 where = ui->where;
  do {
    // Off the thumbnail there is no colour to pick: the tool waits until the mouse comes back.
    if (_PtInRect(where, &hit)) {
      ArgbPixel pixel{};
      input->utils->sample(input->effectRef, Fixed(where.h - hit.left) << 16, Fixed(where.v - hit.top) << 16, &spec,
                           &pixel);
      tool(input, params, &pixel);
      DrawThumbnails(input, reply, params, ui, magic, key, false);
    }
    GetMouse(&where);
  } while (StillDown());
  return true;
}

}  // namespace orv::preview

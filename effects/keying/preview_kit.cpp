// SPDX-License-Identifier: MIT
// The shared routines of the keyers' controls (preview_kit.h).
#include "preview_kit.h"

#include <algorithm>
#include <cstring>

#include "numeric.h"
#include "utility_table.h"

namespace orv::preview {
namespace {

// Gives the keyers' controls their whole life cycle: an event is routed to handlers, a preview
// record is built from a recipe, thumbnails and buttons are drawn, and the record is freed. The
// record is a handle kept in instanceData of both input and reply, and the drawing, hit-testing
// and eyedropper routines find their worlds, ports and sizes through it. MakePreviewRecord has to
// succeed before there is anything to draw, and thumbnailsMade, sourceFilled and magic then decide
// how much of the record the other routines use. Drawing goes to the current port unless a routine
// switches it, so those that switch save and restore it.
constexpr int32_t kKeyColorParam = 3;

// Overlays the host's context data, so the order and width of the fields matter; reserved00 is
// there to keep windowKind at byte 4 and port at byte 8.
struct ContextRecord {
  uint32_t reserved00;
  int32_t windowKind;
  GWorldPtr port;
};

const ContextRecord* ContextOf(const UiEventRecord* ui) {
  // The context is a handle, so both the handle and the pointer it holds are tested before the
  // cast.
  if (ui == nullptr || ui->context == nullptr || *ui->context == nullptr) return nullptr;
  return static_cast<const ContextRecord*>(*ui->context);
}

// A record whose thumbnails were made; the others have nothing to draw from.
ThumbnailPair* MadePair(Handle record) {
  if (record == nullptr || *record == nullptr) return nullptr;
  ThumbnailPair* p = PairOf(record);
  return p->thumbnailsMade == 1 ? p : nullptr;
}

// A field of a record, by its byte offset.
template <class T>
T* At(Handle record, uint16_t offset) {
  // Nothing checks T against the field, so the offset must come from offsetof on a field of
  // exactly that type.
  return reinterpret_cast<T*>(static_cast<uint8_t*>(*record) + offset);
}

}  // namespace

bool InOwnArea(const UiEventRecord* ui) {
  const ContextRecord* c = ContextOf(ui);
  // A null ui already gives a null context, so the && chain stops before ui->areaKind is read.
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
  // A drag does not create the record, so a drag handler can be called with instanceData still
  // null and has to cope with that.
  if (input->instanceData == nullptr && (ui->eventKind == kEventClick || ui->eventKind == kEventDraw)) {
    result = h.create(input, reply, params, output);
    if (result != ErrNone) return result;
    // The create handler answers through the reply while the event handlers read the input, so the
    // new handle is carried over before the dispatch.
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

// EraseRect works on the current port, so the new world is made current with its pixels locked,
// and the caller's port and device are put back on success and failure alike. The out slot is
// written either way, so after a failure it holds null and not a stale pointer.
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
  // The smaller ratio wins so that both sides fit: 1920 x 1080 in 120 x 90 gives 0.0625 and
  // 0.0833, hence 120 x 67 after truncating 67.5. The clamp to 1 matters for extreme shapes: 2000
  // x 10 would otherwise get height 0.
  double s = sy < sx ? sy : sx;
  // A 60 x 45 layer in a 120 x 90 box has a scale of 2; it fills the box with enlarge on and stays
  // 60 x 45 with it off.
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
  // Buttons are 26 wide and centred in the 36-pixel gap, 5 pixels free on each side. With a.left
  // 10 and w 120 they span 135 to 161, and the result thumbnail starts at 166. The pitch of 30 and
  // height of 22 put the tops at 0, 30 and 60, the last ending at 82.
  _SetRect(&r, int16_t(a.left + w + 5), int16_t(a.top + 30 * i), int16_t(a.left + w + 31),
           int16_t(a.top + 30 * i + 22));
  return r;
}

namespace {

// The keyer's message for the failed step, when it has one, shown with the error.
int32_t Fail(EffectInput* input, EffectReply* reply, const PreviewRecipe& recipe, RecordFailure step, int32_t err) {
  if (const char* text = recipe.text(input, step)) {
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    input->utils->sprintf(reply->message, "%s", text);
    reply->outFlags |= OutShowMessage;
  }
  return err;
}

}  // namespace

// Worlds are built in a local array and copied into the record only after every step succeeded,
// whereas ports, devices, the block and the GWorlds are written straight into their slots. The
// variable step follows the work so that Fail can ask the recipe for the matching message.
int32_t MakePreviewRecord(EffectInput* input, EffectReply* reply, const PreviewRecipe& recipe) {
  const int32_t size = int32_t(recipe.size);
  Handle h = recipe.clearedHandle ? NewHandleClear(size) : NewHandle(size);
  if (h == nullptr) return Fail(input, reply, recipe, RecordFailure::Handle, ErrToolboxMemory);
  if (!recipe.clearedHandle) std::memset(*h, 0, recipe.size);  // the toolbox hands it over uninitialised
  input->instanceData = reply->instanceData = h;
  if (recipe.lockWhileMade) HLock(h);
  const UtilityTable& u = *input->utils;
  PixelWorld worlds[2]{};
  auto port = [&](int32_t i) {
    const ThumbnailSlot& t = recipe.thumbnails[i];
    return u.worldPort(input->effectRef, &worlds[i], reinterpret_cast<void**>(At<GWorldPtr>(h, t.port)),
                       reinterpret_cast<void**>(At<GDHandle>(h, t.device)));
  };
  int32_t w = 0, hgt = 0;
  if (recipe.thumbnailCount > 0) FitThumbnail(input, recipe.boxWidth, recipe.boxHeight, recipe.enlarge, &w, &hgt);
  RecordFailure step = RecordFailure::Parts;
  int32_t made = 0, err = ErrNone;
  while (err == ErrNone && made < recipe.thumbnailCount) {
    // Set again on each turn, because with portWithEachWorld the previous turn left it at Ports.
    step = RecordFailure::Parts;
    err = u.newWorld(input->effectRef, w, hgt, recipe.worldFlags, &worlds[made]);
    if (err != ErrNone) break;
    // Counted before the port is requested, so a world whose port fails is still disposed in the
    // cleanup.
    ++made;
    if (recipe.portWithEachWorld) {
      step = RecordFailure::Ports;
      err = port(made - 1);
    }
  }
  void** block = At<void*>(h, recipe.blockAt);
  if (err == ErrNone && recipe.blockSize != 0) {
    step = RecordFailure::Parts;
    *block = NewPtrClear(int32_t(recipe.blockSize));
    if (*block == nullptr) err = ErrOutOfMemory;
  }
  if (err == ErrNone) {
    step = RecordFailure::Parts;
    bool every = true;  // each is tried, so a record kept after a failure holds those that were made
    // The call stands left of && so that an earlier failure cannot short-circuit it.
    for (int32_t i = 0; i < recipe.gworldCount; ++i)
      every = NewErasedGWorld(At<GWorldPtr>(h, recipe.gworlds[i].at), 1, &recipe.gworlds[i].bounds) && every;
    if (!every) err = ErrToolboxMemory;
  }
  if (err == ErrNone && !recipe.portWithEachWorld) {
    step = RecordFailure::Ports;
    for (int32_t i = 0; err == ErrNone && i < made; ++i) err = port(i);
  }
  if (recipe.lockWhileMade) HUnlock(h);
  if (err == ErrNone) {
    for (int32_t i = 0; i < made; ++i) *At<PixelWorld>(h, recipe.thumbnails[i].world) = worlds[i];
    // Written last, so a record that failed part way never carries the magic that DrawThumbnails
    // checks.
    if (recipe.magic != 0) *At<uint32_t>(h, 0) = recipe.magic;
    return ErrNone;
  }
  // The block and the GWorlds are reachable only through the record, so they go before its handle.
  // Clearing instanceData lets EffectUiEvent try creation again on the next click or draw; a kept
  // record stays there and prevents that.
  if (!recipe.keptOnFailure) {
    for (int32_t i = 0; i < made; ++i) u.disposeWorld(input->effectRef, &worlds[i]);
    for (int32_t i = 0; i < recipe.gworldCount; ++i)
      if (GWorldPtr g = *At<GWorldPtr>(h, recipe.gworlds[i].at)) ReleaseGWorld(g);
    if (recipe.blockSize != 0) DisposePtr(*block);
    DisposeHandle(h);
    input->instanceData = reply->instanceData = nullptr;
  }
  return Fail(input, reply, recipe, step, err);
}

// Reads the record as one that begins with a ThumbnailPair and releases the parts that head names.
// The sheet is tested by itself, since it can exist without thumbnailsMade being 1.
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
      // The second world is disposed even if the first failed, and the first error is the one
      // returned.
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

// Fits ToolFn, so it can be handed to EyedropperLoop, but only by an effect whose parameter 3 is a
// colour.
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
    // Inverted before framing, so the selected button keeps a normal frame. Both calls draw in the
    // current port while CopyBits names the window, so the window's port must be current.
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
    // A pick outside 0 to 2 means no old button to flip back. Clicking the button already picked
    // inverts it twice, which leaves its look unchanged, and still returns true.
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
    // The erasing and framing below use the current port, so key has to leave the window's port
    // current when it succeeds.
    err = key(input, reply, params, record);
  }
  if (err == ErrNone) {
    if (erase) EraseRect(&ui->areaRect);
    int32_t w = 0, h = 0;
    ThumbnailSize(record, &w, &h);
    Rect16 thumb{0, 0, int16_t(h), int16_t(w)};
    // Source and destination are both inset by one pixel, so the copy stays 1:1 and does not cover
    // the frame: a 120 x 90 thumbnail copies its inner 118 x 88.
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
  // The thumbnail under the click is fixed for the whole loop; moving onto the other one counts as
  // being off it.
  if (!_PtInRect(ui->where, &hit)) SourceThumbRect(record, ui, &hit);
  if (!_PtInRect(ui->where, &hit) || !StillDown()) return false;
  SampleSpec spec{};
  spec.world = const_cast<PixelWorld*>(&p->sourceThumb);
  Point16 where = ui->where;
  do {
    // Off the thumbnail there is no colour to pick: the tool waits until the mouse comes back.
    if (_PtInRect(where, &hit)) {
      ArgbPixel pixel{};
      // Offsets from the hit thumbnail's corner become 16.16 fixed-point positions in the source
      // thumbnail, so a click on the result samples the unkeyed colour at the same spot. With
      // hit.left 40 and where.h 50, x is 10 << 16.
      input->utils->sample(input->effectRef, Fixed(where.h - hit.left) << 16, Fixed(where.v - hit.top) << 16, &spec,
                           &pixel);
      tool(input, params, &pixel);
      DrawThumbnails(input, reply, params, ui, magic, key, false);
    }
    // GetMouse reports in the current port's coordinates, which is why DrawThumbnails has to
    // restore the port before this.
    GetMouse(&where);
  } while (StillDown());
  return true;
}

}  // namespace orv::preview

// SPDX-License-Identifier: MIT
// Huewindow: keys out the pixels whose colour lies in a box in Lab, YUV or RGB, each bound widened
// by a soft ramp. A control shows the matte of a thumbnail and three eyedroppers that set, widen
// or narrow the box.
#include <cstring>
#include <iterator>

#include "Huewindow_kernel.h"
#include "effect_frame.h"
#include "preview_kit.h"

namespace orv::huewindow {
namespace {

// Scales each layer pixel's alpha by a matte looked up in three 256-entry range tables, after
// converting the colour to Lab or YUV or leaving it as RGB. Startup fills the gamma table the Lab
// conversion reads, and CreatePreview builds the instance record that holds the thumbnails and the
// YUV tables. Render refreshes the converted thumbnail and its matte in that record before keying
// the full layer. The control works from the same record: Draw paints the matte and stores the
// button positions, and Click turns samples of the converted thumbnail into new slider values.
constexpr EffectInfo kInfo{
    .name = "Huewindow",
    .category = "Keying",
    .ballName = "Huewindow",
    .matchName = "VORN Huewindow",
    .ballId = 4050,
    .major = 1,
    .minor = 7,
    .globalFlags = 0x8001,
    .assignGlobalFlags = true,
};

enum Str { StrAbout, StrPreview, StrFuzziness, StrSpace, StrSpaces, StrMin1, StrMax1, StrMin2, StrMax2, StrMin3,
           StrMax3, StrNoMemory };
// Indexed by Str, so the order must match the enum; StrNoMemory, the last entry before the end
// marker, is asserted to be 11.
const char* const kStrings[] = {
    "Huewindow, v%ld.%ld\r\rKey out the colors inside a box in Lab, YUV or RGB." ORVANE_ABOUT_BLANKS,
    "Preview",
    "Fuzziness",
    "Color Space",
    "Lab|YUV|RGB",
    "Min (L, Y, R)",
    "Max (L, Y, R)",
    "Min (a, U, G)",
    "Max (a, U, G)",
    "Min (b, V, B)",
    "Max (b, V, B)",
    "Not enough memory to execute Huewindow.",
    ORVANE_STRINGS_END,
};
static_assert(StrNoMemory == 11);

// Each minimum is followed by its maximum, which lets the code reach channel c as ParamMin1 + 2 *
// c and ParamMax1 + 2 * c. For c = 2 these are parameters 8 and 9.
enum Param { ParamInput, ParamPreview, ParamFuzziness, ParamSpace, ParamMin1, ParamMax1, ParamMin2, ParamMax2,
             ParamMin3, ParamMax3 };
enum Space { SpaceLab = 1, SpaceYuv = 2, SpaceRgb = 3 };

// One definition serves all six bounds: 0 to 255 covers the byte values of a converted channel and
// the 256 entries of its range table.
constexpr ParamDef Bound(int32_t name) {
  ParamDef d = IntSliderParam(name, 0, 255, 0, 255, 127);
  d.paramFlags = 0x20;
  return d;
}
constexpr ParamDef kParams[] = {
    CustomControlParam(StrPreview, 185, 140, false),
    IntSliderParam(StrFuzziness, 0, 200, 0, 200, 20),
    PopupParam(StrSpace, StrSpaces, 3, SpaceLab),
    Bound(StrMin1), Bound(StrMax1), Bound(StrMin2), Bound(StrMax2), Bound(StrMin3), Bound(StrMax3),
};
static_assert(std::size(kParams) + 1 == 10);

// Module-wide, rebuilt at every start-up and read by every instance's conversions.
GammaTable gGammaLinear;

// The control's record: the converted thumbnail and its matte, the stored layout and the YUV
// tables. Dropped when the host flattens the instance.
struct HuewindowPreview {
  // Both a Tool value and an index into buttons; Click resets it to ToolSet when it is outside 0
  // to 2.
  int32_t selectedTool;
  PixelWorld thumb;
  PixelWorld matte;
  // The thumbnail's size with its origin at 0, 0. It also serves as the source rectangle for the
  // matte, so both thumbnails must have the same size.
  Rect16 thumbRect;
  GWorldPtr thumbPort;
  GDHandle thumbDevice;
  GWorldPtr mattePort;
  GDHandle matteDevice;
  GWorldPtr sheet;
  // Where the matte sits in the window; Draw and EyedropperLoop recompute it from the event's
  // area.
  Rect16 matteRect;
  Rect16 buttons[3];
  YuvTables* yuvBlock;
  // Pointers into yuvBlock, not separate allocations: they end when DisposePreview frees the
  // block.
  int8_t* yuv[9];
  // The layer size at creation, which InstanceStale compares with the current one.
  int32_t layerWidth, layerHeight;
};
// The offsets hold with 4-byte pointers only: yuvBlock at 216 and the nine yuv pointers from 220
// end at 256, where layerWidth begins.
static_assert(offsetof(HuewindowPreview, thumb) == 4);
static_assert(offsetof(HuewindowPreview, matte) == 80);
static_assert(offsetof(HuewindowPreview, thumbRect) == 156);
static_assert(offsetof(HuewindowPreview, thumbPort) == 164);
static_assert(offsetof(HuewindowPreview, sheet) == 180);
static_assert(offsetof(HuewindowPreview, matteRect) == 184);
static_assert(offsetof(HuewindowPreview, buttons) == 192);
static_assert(offsetof(HuewindowPreview, yuvBlock) == 216);
static_assert(offsetof(HuewindowPreview, layerWidth) == 256);
static_assert(sizeof(HuewindowPreview) == 264);

// Dereferences the handle unchecked, so callers must rule out a null handle first. The result can
// still be null if the handle is empty.
HuewindowPreview* RecordOf(Handle h) { return static_cast<HuewindowPreview*>(*h); }

int32_t Startup(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  if (int32_t err = EffectStartup(EffectModule{kInfo, kStrings, {}}, input, reply)) return err;
  // Raises i / 255 to the power 1.8 and scales it to 0..4095, which fits int16_t. For i = 128 that
  // is about 0.2892 * 4095, stored as 1184.
  for (int32_t i = 0; i < 256; ++i)
    gGammaLinear[i] = int16_t(TruncToInt32(input->utils->pow(i * (1 / 255.0), 1 / 0.5555555555555556) * 4095));
  return ErrNone;
}

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  if (int32_t err = DefineParams(input, reply, kParams)) return err;
  return preview::RegisterControl(input);
}

// ---- keying ---------------------------------------------------------------------------------------

struct RangeTables {
  // Indexed by channel, then by the channel's byte value after conversion, so the tables must be
  // used with pixels in the space the sliders refer to.
  int16_t t[3][256];
};

int32_t BuildRangeTables(ParamSlot** params, RangeTables* out) {
  const int16_t fuzz = int16_t(params[ParamFuzziness]->u.intSlider.value);
  for (int c = 0; c < 3; ++c)
    BuildRangeTable(int16_t(params[ParamMin1 + 2 * c]->u.intSlider.value),
                    int16_t(params[ParamMax1 + 2 * c]->u.intSlider.value), 255, 0, fuzz, out->t[c]);
  return ErrNone;
}

// Converts a world's pixels in place: channels 1, 2 and 3 into red, green and blue.
int32_t RgbToLabBytes(HuewindowPreview*, PixelWorld* world) {
  // Works in place, so a second pass over the same pixels would convert values that are already
  // Lab. Startup must have filled the gamma table.
  for (int32_t y = 0; y < world->height; ++y) {
    ArgbPixel* p = PixelAt(*world, 0, y);
    for (int32_t x = 0; x < world->width; ++x) p[x] = LabOf(gGammaLinear, p[x]);
  }
  return ErrNone;
}
// Needs the yuv pointers that CreatePreview sets, and like the Lab pass it may run only once per
// fresh copy.
int32_t RgbToYuvBytes(HuewindowPreview* rec, PixelWorld* world) {
  for (int32_t y = 0; y < world->height; ++y) {
    ArgbPixel* p = PixelAt(*world, 0, y);
    for (int32_t x = 0; x < world->width; ++x) p[x] = YuvOf(rec->yuv, p[x]);
  }
  return ErrNone;
}

// The matte of the converted thumbnail, grey, into the matte thumbnail (its alpha left alone).
int32_t HuewindowPreviewMatte(HuewindowPreview* rec, const RangeTables& r) {
  const PixelWorld& src = rec->thumb;
  for (int32_t y = 0; y < src.height && y < rec->matte.height; ++y) {
    const ArgbPixel* in = PixelAt(src, 0, y);
    ArgbPixel* out = PixelAt(rec->matte, 0, y);
    for (int32_t x = 0; x < src.width && x < rec->matte.width; ++x) {
      // The matte is weighted by the thumbnail's own alpha, so transparent areas show black: a
      // matte of 128 at alpha 128 gives 128 * 128 / 255 = 64.
      const uint8_t v = uint8_t(MatteOf(r.t[0], r.t[1], r.t[2], in[x]) * in[x].alpha / 255);
      out[x].red = out[x].green = out[x].blue = v;
    }
  }
  return ErrNone;
}

// The output: the layer with its alpha scaled by the matte, converted per pixel on the fly. The
// rows walked are those both worlds have.
template <typename Convert>
int32_t KeyRows(EffectInput* input, ParamSlot** params, const RangeTables& r, PixelWorld* output, Convert convert) {
  const PixelWorld& layer = params[ParamInput]->u.world;
  // Pixels of the output beyond the common width and height are not written here.
  const int32_t w = std::min(layer.width, output->width), h = std::min(layer.height, output->height);
  for (int32_t y = 0; y < h; ++y) {
    const ArgbPixel* in = PixelAt(layer, 0, y);
    ArgbPixel* out = PixelAt(*output, 0, y);
    for (int32_t x = 0; x < w; ++x) {
      ArgbPixel p = in[x];
      // The converted colour serves only for the lookup; the pixel written keeps its original red,
      // green and blue. The conversion runs before alpha is replaced.
      p.alpha = uint8_t(p.alpha * MatteOf(r.t[0], r.t[1], r.t[2], convert(p)) / 255);
      out[x] = p;
    }
    // A nonzero result ends the render at once and is passed on, leaving the remaining rows
    // unwritten.
    if (int32_t err = input->progress(input->effectRef, y, h)) return err;
  }
  return ErrNone;
}

int32_t KeyRowsLab(EffectInput* input, ParamSlot** params, const RangeTables& r, PixelWorld* output) {
  return KeyRows(input, params, r, output, [](const ArgbPixel& p) { return LabOf(gGammaLinear, p); });
}
int32_t KeyRowsYuv(EffectInput* input, ParamSlot** params, const RangeTables& r, PixelWorld* output,
                   int8_t* const tables[9]) {
  return KeyRows(input, params, r, output, [tables](const ArgbPixel& p) { return YuvOf(tables, p); });
}
int32_t KeyRowsRgb(EffectInput* input, ParamSlot** params, const RangeTables& r, PixelWorld* output) {
  return KeyRows(input, params, r, output, [](const ArgbPixel& p) { return p; });
}

// ---- the instance record --------------------------------------------------------------------------

int32_t DisposePreview(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  // Clearing both copies of the handle at the end makes a repeated call return here, so flatten
  // followed by dispose frees nothing twice.
  Handle h = input->instanceData;
  if (h == nullptr) return ErrNone;  // nothing was made (or it was already freed)
  int32_t err = ErrNone;
  if (HuewindowPreview* rec = RecordOf(h)) {
    for (auto [port, world] : {std::pair{&rec->thumbPort, &rec->thumb}, std::pair{&rec->mattePort, &rec->matte}}) {
      // The port tells whether its world was made, which lets a partly built record be released
      // too.
      if (*port == nullptr) continue;
      const int32_t e = input->utils->disposeWorld(input->effectRef, world);
      // The first error is kept and returned, but the rest of the record is still released.
      if (err == ErrNone) err = e;
      *port = nullptr;
    }
    if (rec->sheet != nullptr) preview::ReleaseGWorldKeepingPort(rec->sheet);
    rec->sheet = nullptr;
    DisposePtr(rec->yuvBlock);
    rec->yuvBlock = nullptr;
  }
  DisposeHandle(h);
  input->instanceData = reply->instanceData = nullptr;
  return err;
}

// Ignores the kind of failure: each one is reported with the same out-of-memory text.
const char* PreviewText(EffectInput* input, preview::RecordFailure) {
  return input->ballString(GlobalBall(input), StrNoMemory);
}

// Describes the record to the preview kit by field offsets, so moving a field needs no change
// here. The sheet is 22 high and 76 wide: three icons 26 wide at steps of 25, the last ending at
// 50 + 26 = 76.
constexpr preview::PreviewRecipe kPreviewRecipe{
    .size = sizeof(HuewindowPreview),
    .clearedHandle = true,
    .lockWhileMade = true,
    .magic = 0,
    .thumbnailCount = 2,
    .boxWidth = 180,
    .boxHeight = 135,
    .enlarge = false,
    .worldFlags = 1,
    .portWithEachWorld = true,
    .thumbnails = {{offsetof(HuewindowPreview, thumb), offsetof(HuewindowPreview, thumbPort),
                    offsetof(HuewindowPreview, thumbDevice)},
                   {offsetof(HuewindowPreview, matte), offsetof(HuewindowPreview, mattePort),
                    offsetof(HuewindowPreview, matteDevice)}},
    .blockSize = sizeof(YuvTables),
    .blockAt = offsetof(HuewindowPreview, yuvBlock),
    .gworldCount = 1,
    .gworlds = {{offsetof(HuewindowPreview, sheet), {0, 0, 22, 76}}},
    .keptOnFailure = false,
    .text = PreviewText,
};

int32_t CreatePreview(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  // Must succeed before anything else, since the lines below write into the YUV block and read the
  // thumbnail's size.
  if (int32_t err = preview::MakePreviewRecord(input, reply, kPreviewRecipe)) return err;
  HuewindowPreview* rec = RecordOf(reply->instanceData);
  FillYuvTables(*rec->yuvBlock);
  for (int k = 0; k < 9; ++k) rec->yuv[k] = rec->yuvBlock->t[k];
  rec->thumbRect = Rect16{0, 0, int16_t(rec->thumb.height), int16_t(rec->thumb.width)};
  rec->layerWidth = input->layerWidth;
  rec->layerHeight = input->layerHeight;
  return ErrNone;
}

// Frees the old record before making a new one. If the disposal fails no new record is made, and
// the instance is left without one because the handle has been cleared by then.
int32_t RecreateInstance(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  if (int32_t err = DisposePreview(input, reply, params, output)) return err;
  return CreatePreview(input, reply, params, output);
}

// Must be called with a record present: neither the handle nor the record is checked for null.
bool InstanceStale(const EffectInput* input) {
  const HuewindowPreview* rec = RecordOf(input->instanceData);
  return rec->layerWidth != input->layerWidth || rec->layerHeight != input->layerHeight;
}

// The thumbnail in the chosen space and its matte, as the render and the control show them.
void ConvertThumbnail(HuewindowPreview* rec, int32_t space) {
  if (space == SpaceLab) RgbToLabBytes(rec, &rec->thumb);
  else if (space == SpaceYuv) RgbToYuvBytes(rec, &rec->thumb);
}

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  // The record may be absent, for example after a flatten; DisposePreview then does nothing and a
  // new one is created.
  if (input->instanceData == nullptr) {
    if (int32_t err = RecreateInstance(input, reply, params, output)) return err;
  }
  HuewindowPreview* rec = RecordOf(reply->instanceData);
  RangeTables r;
  BuildRangeTables(params, &r);
  // A fresh copy is taken on every render because the conversion below overwrites the thumbnail in
  // place. Once converted, it stays in the chosen space for the eyedroppers to sample.
  if (int32_t err = input->utils->copyWorld(input->effectRef, &params[ParamInput]->u.world, &rec->thumb, nullptr,
                                            nullptr))
    return err;
  const int32_t space = params[ParamSpace]->u.popup.value;
  ConvertThumbnail(rec, space);
  HuewindowPreviewMatte(rec, r);
  reply->outFlags |= OutUiRefreshed;
  if (space == SpaceLab) return KeyRowsLab(input, params, r, output);
  if (space == SpaceYuv) return KeyRowsYuv(input, params, r, output, rec->yuv);
  return KeyRowsRgb(input, params, r, output);
}

// ---- the control ----------------------------------------------------------------------------------

enum Tool { ToolSet, ToolWiden, ToolNarrow };

// Each channel's bounds in order (a minimum above its maximum reads as the range between them).
struct Bounds {
  uint8_t lo[3], hi[3];
};
// Sorts each pair: a minimum of 200 with a maximum of 50 becomes lo 50 and hi 200. The sliders
// stay within 0 to 255, so the casts lose nothing.
Bounds BoundsOf(ParamSlot** params) {
  Bounds b;
  for (int c = 0; c < 3; ++c) {
    const int32_t mn = params[ParamMin1 + 2 * c]->u.intSlider.value, mx = params[ParamMax1 + 2 * c]->u.intSlider.value;
    b.lo[c] = uint8_t(std::min(mn, mx));
    b.hi[c] = uint8_t(std::max(mn, mx));
  }
  return b;
}
// Writes all six sliders and marks them changed, even those whose value is the same. A pair that
// was reversed is stored in order from then on.
void WriteBounds(ParamSlot** params, const Bounds& b) {
  for (int c = 0; c < 3; ++c) {
    params[ParamMin1 + 2 * c]->u.intSlider.value = b.lo[c];
    params[ParamMax1 + 2 * c]->u.intSlider.value = b.hi[c];
    params[ParamMin1 + 2 * c]->changeFlags = params[ParamMax1 + 2 * c]->changeFlags = 1;
  }
}

// Sample and bounds must be in the same colour space. Set shrinks each range to the sampled value;
// widen moves a bound only if the sample lies outside, so 50..100 with a sample of 120 becomes
// 50..120, while 70 changes nothing.
void ApplyTool(ParamSlot** params, int32_t tool, const ArgbPixel& sample, int32_t divisor) {
  const uint8_t s[3] = {sample.red, sample.green, sample.blue};
  Bounds b = BoundsOf(params);
  const uint16_t len = uint16_t(params[ParamFuzziness]->u.intSlider.value & 0xFF);
  for (int c = 0; c < 3; ++c) {
    if (tool == ToolSet) {
      b.lo[c] = b.hi[c] = s[c];
    } else if (tool == ToolWiden) {
      b.lo[c] = std::min(b.lo[c], s[c]);
      b.hi[c] = std::max(b.hi[c], s[c]);
    } else {
      // The first channel uses the full fuzziness, the others a share of it: at 20 with divisor 3
      // the lengths are 20, 6 and 6, and with divisor 1, as for RGB, 20 each.
      ExcludeSample(&b.lo[c], &b.hi[c], s[c], c == 0 ? len : uint16_t(len / divisor));
    }
  }
  WriteBounds(params, b);
}

// Buttons are 26 wide and 22 high, 10 to the right of the thumbnail. The step of 27 leaves 5
// between them: button 1 spans a.top + 27 to a.top + 49.
Rect16 ButtonRect(const UiEventRecord* ui, int32_t w, int32_t i) {
  const Rect16& a = ui->areaRect;
  return Rect16{int16_t(a.top + 27 * i), int16_t(a.left + w + 10), int16_t(a.top + 27 * i + 22),
                int16_t(a.left + w + 36)};
}

// Computes no matte: it shows the one Render or EyedropperLoop last left in the record.
void Draw(EffectInput* input, EffectReply*, ParamSlot**, UiEventRecord* ui) {
  if (!preview::InOwnArea(ui) || input->instanceData == nullptr) return;
  HuewindowPreview* rec = RecordOf(input->instanceData);
  GWorldPtr window = preview::WindowPort(ui);
  if (window == nullptr) return;
  EraseRect(&ui->areaRect);
  GWorldPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  const int32_t w = rec->thumbRect.right;
  for (int32_t i = 0; i < 3; ++i) {
    // Stored in the record because Click hands these rectangles to SelectTool for its hit test.
    rec->buttons[i] = ButtonRect(ui, w, i);
    EraseRect(&rec->buttons[i]);
    const Rect16 icon{0, int16_t(25 * i), 22, int16_t(25 * i + 26)};
    if (rec->sheet != nullptr) CopyBits(*GetGWorldPixMap(rec->sheet), PortBits(window), &icon, &rec->buttons[i], kSrcCopy, nullptr);
    _FrameRect(&rec->buttons[i]);
  }
  // The range check keeps an unexpected tool number from indexing past the three buttons.
  if (rec->selectedTool >= 0 && rec->selectedTool < 3) _InvertRect(&rec->buttons[rec->selectedTool]);
  const Rect16& a = ui->areaRect;
  rec->matteRect = Rect16{a.top, a.left, int16_t(a.top + rec->thumbRect.bottom), int16_t(a.left + w)};
  if (rec->mattePort != nullptr)
    CopyBits(PortBits(rec->mattePort), PortBits(window), &rec->thumbRect, &rec->matteRect, kSrcCopy, nullptr);
  _FrameRect(&rec->matteRect);
  SetGWorld(savedPort, savedDevice);
}

// Tracks the mouse until the button is released, updating sliders and matte at each new position.
// Widen and narrow accumulate along the drag, since ApplyTool reads back the bounds it wrote
// before.
bool EyedropperLoop(EffectInput* input, ParamSlot** params, UiEventRecord* ui) {
  HuewindowPreview* rec = RecordOf(input->instanceData);
  const int32_t divisor = params[ParamSpace]->u.popup.value == SpaceRgb ? 1 : 3;
  const int32_t tool = rec->selectedTool;
  const Rect16& a = ui->areaRect;
  rec->matteRect = Rect16{a.top, a.left, int16_t(a.top + rec->thumbRect.bottom), int16_t(a.left + rec->thumbRect.right)};
  GWorldPtr window = preview::WindowPort(ui);
  bool acted = false, first = true;
  Point16 previous{0, 0};
  while (StillDown()) {
    Point16 m{0, 0};
    GetMouse(&m);
    // The first flag makes the initial position count even if it equals the starting value of
    // previous, so a click without movement still acts once.
    const bool moved = first || m.h != previous.h || m.v != previous.v;
    first = false;
    previous = m;
    if (!moved || !_PtInRect(m, &rec->matteRect)) continue;
    // Set before sampling, so the click is reported as handled even if the sample call then fails
    // and ends the loop.
    acted = true;
    SampleSpec spec{};
    // The sample comes from the converted thumbnail, not the matte on screen, so it is already in
    // the space of the bounds.
    spec.world = &rec->thumb;
    ArgbPixel sample{};
    // Positions are relative to the area's corner, where the matte is drawn, in 16.16 fixed point:
    // 10 pixels in is 10 << 16 = 655360.
    if (input->utils->sample(input->effectRef, Fixed(m.h - a.left) << 16, Fixed(m.v - a.top) << 16, &spec, &sample))
      break;
    ApplyTool(params, tool, sample, divisor);
    RangeTables r;
    BuildRangeTables(params, &r);
    HuewindowPreviewMatte(rec, r);
    if (window == nullptr || rec->mattePort == nullptr) continue;
    Rect16 from = rec->thumbRect, to = rec->matteRect;
    // Both rectangles shrink by one pixel so that the copy leaves the frame drawn by Draw intact,
    // still at a scale of 1:1.
    InsetRect(&from, 1, 1);
    InsetRect(&to, 1, 1);
    CopyBits(PortBits(rec->mattePort), PortBits(window), &from, &to, kSrcCopy, nullptr);
  }
  return acted;
}

void Click(EffectInput* input, EffectReply*, ParamSlot** params, UiEventRecord* ui) {
  if (!preview::InOwnArea(ui) || input->instanceData == nullptr) return;
  HuewindowPreview* rec = RecordOf(input->instanceData);
  // ApplyTool treats any value other than set or widen as narrow, so a tool number out of range is
  // reset first.
  if (rec->selectedTool < 0 || rec->selectedTool > 2) rec->selectedTool = ToolSet;
  // The eyedropper runs only when SelectTool returns false; a click that it handles never changes
  // the bounds.
  const bool acted = preview::SelectTool(ui, rec->buttons, &rec->selectedTool, false) || EyedropperLoop(input, params, ui);
  if (acted) ui->eventResult |= 1;
}

// No drag handler is given, as EyedropperLoop follows the drag within the click itself.
constexpr preview::ControlHandlers kControl{.create = RecreateInstance, .click = Click, .drag = nullptr,
                                            .draw = Draw};

// The creation's result is not returned: the message it wrote tells the user.
int32_t UiEvent(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output, UiEventRecord* ui) {
  preview::EffectUiEvent(kControl, input, reply, params, output, ui);
  return ErrNone;
}

int32_t PrepareFrame(EffectInput*, EffectReply*, ParamSlot**, PixelWorld*) { return ErrNone; }

// Flatten and dispose share one handler, since nothing in the record needs saving: Render rebuilds
// it from the layer when it is absent.
constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler,
                 .prepareFrame = PrepareFrame,
                 .render = Render,
                 .instanceCreate = CreatePreview,
                 .instanceRecreate = RecreateInstance,
                 .instanceFlatten = DisposePreview,
                 .instanceDispose = DisposePreview,
                 .uiEvent = UiEvent,
                 .startup = Startup,
                 .instanceStale = InstanceStale,
                 .staleStops = false},
};

}  // namespace
}  // namespace orv::huewindow

ORVANE_EFFECT(orv::huewindow::kModule)

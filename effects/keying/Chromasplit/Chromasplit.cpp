// SPDX-License-Identifier: MIT
// Chromasplit: a colour-difference keyer. The key colour is moved onto blue, partial mattes are
// made from red and from inverted blue through their own levels and screened into the matte,
// which becomes the source's alpha. A control shows the layer and a keyed thumbnail with tabs.

#include "Chromasplit_kernel.h"
#include "effect_frame.h"
#include "four_up.h"
#include "preview_kit.h"
#include "ramp_table.h"

namespace orv::chromasplit {
namespace {

// Keys the layer in up to three row passes: the first moves the key's hue to blue, the second
// reduces the result to a partial or a combined matte, and the third shows that matte or applies
// it to the original layer. ChromasplitRender builds the level tables from the parameters and runs
// the passes; ChromasplitFourUp calls it for one view, or lets RenderFourUp call it for four. The
// control keys its thumbnail through the same render, by swapping the layer and view in the
// parameter slots for the length of the call. Its eyedroppers write measured levels back into
// those slots, and its tool and tab choices live in the instance record, which is rebuilt when the
// layer's size changes.
constexpr EffectInfo kInfo{
    .name = "Chromasplit",
    .category = "Keying",
    .ballName = "Chromasplit",
    .matchName = "VORN Chromasplit",
    .ballId = 4054,
    .major = 2,
    .minor = 3,
    .globalFlags = 0x8441,
};

// These values index kStrings, so both lists must change together; the assertion after the strings
// catches a shift of the two memory messages.
enum Str { StrAbout, StrPreview, StrView, StrViews, StrKeyColor, StrAccuracy, StrAccuracies, StrAInBlack,
           StrAInWhite, StrAGamma, StrAOutBlack, StrAOutWhite, StrBInBlack, StrBInWhite, StrBGamma, StrBOutBlack,
           StrBOutWhite, StrMInBlack, StrMInWhite, StrMGamma, StrNoPreviewMemory, StrNoMemory };
const char* const kStrings[] = {
    "Chromasplit, v%ld.%ld\r\rKey out a color by splitting it into two partial mattes." ORVANE_ABOUT_BLANKS,
    "Preview",
    "View",
    "Source|Matte Partial A Uncorrected|Matte Partial A Corrected|Matte Partial B Uncorrected|"
    "Matte Partial B Corrected|Matte Uncorrected|Matte Corrected|Final Output|(-|[A, B, Matte] Corrected, Final",
    "Key Color",
    "Color Matching Accuracy",
    "Faster|More Accurate",
    "Partial A In Black",
    "Partial A In White",
    "Partial A Gamma",
    "Partial A Out Black",
    "Partial A Out White",
    "Partial B In Black",
    "Partial B In White",
    "Partial B Gamma",
    "Partial B Out Black",
    "Partial B Out White",
    "Matte In Black",
    "Matte In White",
    "Matte Gamma",
    "Not enough memory to display preview.",
    "Not enough memory to execute effect.",
    ORVANE_STRINGS_END,
};
static_assert(StrNoPreviewMemory == 20 && StrNoMemory == 21);

enum Param { ParamInput, ParamPreview, ParamView, ParamKeyColor, ParamAccuracy, ParamAInBlack, ParamAInWhite,
             ParamAGamma, ParamAOutBlack, ParamAOutWhite, ParamBInBlack, ParamBInWhite, ParamBGamma, ParamBOutBlack,
             ParamBOutWhite, ParamMInBlack, ParamMInWhite, ParamMGamma };
// Popup values count from 1 and follow the items of the "View" string, where the divider takes a
// number too: that makes the four-up view 10 and not 9.
enum View { ViewSource = 1, ViewAUncorrected, ViewACorrected, ViewBUncorrected, ViewBCorrected, ViewMUncorrected,
            ViewMCorrected, ViewFinal, ViewSeparator, ViewFourUp };
enum Accuracy { Faster = 1, MoreAccurate = 2 };

constexpr ParamDef Flagged(ParamDef d) {
  d.paramFlags = 0x20;
  return d;
}
constexpr ParamDef Level(int32_t name, int32_t defaultValue) {
  return Flagged(IntSliderParam(name, 0, 255, 0, 255, defaultValue));
}
constexpr ParamDef Gamma(int32_t name) { return Flagged(FixedSliderParam(name, 0, 10 << 16, 0, 5 << 16, 1 << 16, 1, 0)); }
constexpr ParamDef kParams[] = {
    CustomControlParam(StrPreview, 260, 120, true),
    PopupParam(StrView, StrViews, 10, ViewFinal),
    ColorParam(StrKeyColor, 0, 0, 255),
    PopupParam(StrAccuracy, StrAccuracies, 2, Faster),
    Level(StrAInBlack, 0), Level(StrAInWhite, 255), Gamma(StrAGamma), Level(StrAOutBlack, 0), Level(StrAOutWhite, 255),
    Level(StrBInBlack, 0), Level(StrBInWhite, 255), Gamma(StrBGamma), Level(StrBOutBlack, 0), Level(StrBOutWhite, 255),
    Level(StrMInBlack, 0), Level(StrMInWhite, 255), Gamma(StrMGamma),
};
// kParams has no row for the input layer, hence the + 1: 17 rows and the layer make the 18 values
// of Param.
static_assert(std::size(kParams) + 1 == 18);

constexpr uint32_t kMagic = 0x43535056;  // 'CSPV'
// The order is shared with the rows of kTools, with kViews in KeyFull and with the tab rectangles,
// all of which are indexed by the tab.
enum Tab { TabPartialA, TabPartialB, TabMatte };
// Compared with the event's areaRef to tell which of the two layouts is being clicked or drawn.
constexpr int32_t kCompactLayout = -1723, kFullLayout = 1;

// The control's record: the thumbnails and what the control remembers. Dropped when the host
// flattens the instance, so nothing of it is ever stored.
struct ChromasplitPreview {
  // Fills the 184 bytes before compactTool; the preview functions are given the handle of the
  // whole record.
  preview::ThumbnailPair pair;
  int32_t compactTool;
  int32_t fullTool;
  int32_t tab;
  // The layer's size when the record was made, which InstanceStale compares with the current one.
  int32_t layerWidth, layerHeight;
};
// These assertions pin the layout: 184 bytes of thumbnails and five 32-bit fields make 204.
static_assert(offsetof(ChromasplitPreview, compactTool) == 184);
static_assert(offsetof(ChromasplitPreview, tab) == 192);
static_assert(offsetof(ChromasplitPreview, layerHeight) == 200);
static_assert(sizeof(ChromasplitPreview) == 204);

ChromasplitPreview* RecordOf(Handle h) { return static_cast<ChromasplitPreview*>(*h); }

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  // The control is registered only once the parameters have been defined; a failure there is
  // returned at once.
  if (int32_t err = DefineParams(input, reply, kParams)) return err;
  return preview::RegisterControl(input);
}

// ---- tables and key -------------------------------------------------------------------------------

void SetKeyHue(EffectInput* input, ParamSlot** params, ChromasplitLuts* out) {
  // Fills only keyHue and hueRotation. Callers that use nothing else, such as the row count and
  // the eyedroppers, call it alone and leave the level tables unset.
  Fixed hls[3] = {0, 0, 0};
  input->utils->rgbToHls(input->effectRef, &params[ParamKeyColor]->u.color.value, hls);
  // In unsigned arithmetic, so that no hue the host answers can overflow.
  out->keyHue = int16_t((uint32_t(hls[0]) + 0x8000u) >> 16);
  // The turn that brings the key to 240 degrees, pure blue: a green key at 120 needs +120, a
  // magenta one at 300 needs -60.
  out->hueRotation = Fixed(uint32_t(240 << 16) - uint32_t(hls[0]));
}

void LevelTable(EffectInput* input, ParamSlot** params, int32_t inBlack, int32_t inWhite, int32_t outLow,
                int32_t outHigh, int32_t gamma, bool identity, uint8_t table[256]) {
  // The "Uncorrected" views pass identity for the table they show, so their levels have no effect
  // and the same kernels serve both kinds of view.
  if (identity) {
    BuildRampTable(input, 0, 255, 0, 255, 1.0, 0, table);
    return;
  }
  int32_t lo = params[inBlack]->u.intSlider.value, hi = params[inWhite]->u.intSlider.value;
  // Crossed levels meet at their midpoint, so the ramp never gets a white below its black: black
  // 200 with white 100 gives 150 for both.
  if (hi < lo) lo = hi = (lo + hi) / 2;
  BuildRampTable(input, lo, hi, outLow, outHigh, params[gamma]->u.fixedSlider.value / 65536.0, 0, table);
}

// Builds everything the kernels read except rowWidth, which depends on the destination and is set
// by ChromasplitRender.
int32_t SetupChromasplitLuts(EffectInput* input, ParamSlot** params, ChromasplitLuts* out) {
  const int32_t view = params[ParamView]->u.popup.value;
  // The matte has no output levels of its own, so its table spans the full 0 to 255.
  LevelTable(input, params, ParamMInBlack, ParamMInWhite, 0, 255, ParamMGamma, view == ViewMUncorrected, out->matte);
  LevelTable(input, params, ParamAInBlack, ParamAInWhite, params[ParamAOutBlack]->u.intSlider.value,
             params[ParamAOutWhite]->u.intSlider.value, ParamAGamma, view == ViewAUncorrected, out->partialA);
  uint8_t b[256];
  LevelTable(input, params, ParamBInBlack, ParamBInWhite, params[ParamBOutBlack]->u.intSlider.value,
             params[ParamBOutWhite]->u.intSlider.value, ParamBGamma, view == ViewBUncorrected, b);
  // Partial B's levels are defined on inverted blue. Mirroring both index and result lets the
  // table be read with blue itself and yield the complement: blue 200 looks up b[55], and if that
  // is 0 the entry is 255.
  for (int i = 0; i < 256; ++i) out->partialBMirror[i] = uint8_t(255 - b[255 - i]);
  SetKeyHue(input, params, out);
  out->effectRef = input->effectRef;
  // The host's colour conversions travel with the tables because iterate hands the kernels this
  // one structure.
  out->rgbToHls = input->utils->rgbToHls;
  out->hlsToRgb = input->utils->hlsToRgb;
  return ErrNone;
}

// Pass 1's kernel in "Faster", or none where the key already lies in the blue sector.
PixelKernel FasterKernel(int32_t keyHue) {
  // keyHue is in whole degrees. Red takes 301 and up and everything to 60, so a hue of 359.6 that
  // was rounded to 360 still counts as red; green takes 61 to 180, and 181 to 300 is blue already
  // and needs no pass.
  if (keyHue <= 60 || keyHue > 300) return RedKeyToBlueKernel;
  if (keyHue <= 180) return GreenKeyToBlueKernel;
  return nullptr;
}

// "More Accurate" always has a first pass, even for a key that is already blue; only "Faster" can
// go without one.
PixelKernel PassOne(ParamSlot** params, const ChromasplitLuts& luts) {
  return params[ParamAccuracy]->u.popup.value == Faster ? FasterKernel(luts.keyHue) : HueRotateRowKernel;
}

// One unit is one row of one pass, the same step by which ChromasplitRender advances its progress.
// A green key in "Faster" with the final view of a 100-row frame gives 100 + 200 = 300. Only
// keyHue is read from the tables.
int32_t CountChromasplitRows(EffectInput*, ParamSlot** params, const ChromasplitLuts& luts, int32_t* out,
                             const PixelWorld* dst) {
  const int32_t rows = dst->extent.bottom - dst->extent.top, view = params[ParamView]->u.popup.value;
  int32_t units = PassOne(params, luts) != nullptr ? rows : 0;
  if (view >= ViewAUncorrected && view <= ViewBCorrected) units += rows;
  if (view >= ViewMUncorrected && view <= ViewFinal) units += 2 * rows;
  *out = units;
  return ErrNone;
}

// A view and its uncorrected twin share a kernel, since they differ only in the table that
// SetupChromasplitLuts built.
PixelKernel PassTwo(int32_t view) {
  switch (view) {
    case ViewAUncorrected: case ViewACorrected: return PartialARowKernel;
    case ViewBUncorrected: case ViewBCorrected: return PartialBRowKernel;
    case ViewMUncorrected: case ViewMCorrected: return MatteRowKernel;
    case ViewFinal: return FinalMatteRowKernel;
    default: return nullptr;
  }
}

// Only views that show or use the combined matte need a third pass; the partial views are finished
// after the second.
PixelKernel PassThree(int32_t view) {
  if (view == ViewMUncorrected || view == ViewMCorrected) return ShowMatteRowKernel;
  return view == ViewFinal ? ApplyMatteRowKernel : nullptr;
}

int32_t ChromasplitRender(EffectInput* input, EffectReply*, ParamSlot** params, int32_t done, int32_t total,
                          PixelWorld* dst) {
  ChromasplitLuts luts;
  SetupChromasplitLuts(input, params, &luts);
  const UtilityTable& u = *input->utils;
  PixelWorld* src = &params[ParamInput]->u.world;
  const int32_t view = params[ParamView]->u.popup.value;
  // The plain source view is a copy and skips all passes.
  if (view == ViewSource) return u.copyWorld(input->effectRef, src, dst, nullptr, nullptr);

  const Rect16& e = dst->extent;
  // The iterated area is one pixel wide, so a kernel is called once per row and covers the row
  // itself with the help of rowWidth: a 720 x 480 frame takes 480 calls per pass.
  const Rect16 column{e.top, e.left, e.bottom, int16_t(e.left + 1)};
  luts.rowWidth = e.right - e.left;
  const int32_t rows = e.bottom - e.top;
  const PixelKernel passes[3] = {PassOne(params, luts), PassTwo(view), PassThree(view)};
  // Pass 1 reads the layer, pass 2 works in place on what pass 1 left in dst, and pass 3 reads the
  // untouched layer again while dst holds the matte.
  PixelWorld* sources[3] = {src, dst, src};
  // Pass 2 reads dst, so when no hue pass fills it, the layer has to be copied there first.
  if (passes[0] == nullptr) {
    if (int32_t err = u.copyWorld(input->effectRef, src, dst, nullptr, nullptr)) return err;
  }
  for (int i = 0; i < 3; ++i) {
    if (passes[i] == nullptr) continue;
    if (int32_t err = u.iterate(input, done, total, sources[i], &column, &luts, passes[i], dst)) return err;
    // Only passes that ran move the progress on: with 480 rows they start at 0, 480 and 960, or at
    // 0 and 480 when the first is left out.
    done += rows;
  }
  return ErrNone;
}

// A view keyed into dst from another source world, as if it were the layer.
int32_t KeyThumbnailView(EffectInput* input, EffectReply* reply, const PixelWorld* source, ParamSlot** params,
                         int32_t view, PixelWorld* dst) {
  // The whole slot is saved because its world is about to be replaced. Slot and view are both put
  // back before the result is returned, also when the render fails, so the caller's parameters
  // come out unchanged.
  const ParamSlot savedLayer = *params[ParamInput];
  int32_t& viewValue = params[ParamView]->u.popup.value;
  const int32_t savedView = viewValue;
  viewValue = view;
  params[ParamInput]->u.world = *source;
  const int32_t err = ChromasplitRender(input, reply, params, 0, 0, dst);
  *params[ParamInput] = savedLayer;
  viewValue = savedView;
  return err;
}

// ---- the instance record --------------------------------------------------------------------------

const char* PreviewText(EffectInput* input, preview::RecordFailure step) {
  // A failure at this step has no message text; the others choose between the two memory strings.
  if (step == preview::RecordFailure::Ports) return nullptr;
  const int32_t text = step == preview::RecordFailure::Handle ? StrNoMemory : StrNoPreviewMemory;
  return input->ballString(GlobalBall(input), text);
}

// The rectangle is in top, left, bottom, right order, 53 high and 76 wide, which are the furthest
// edges of the icon rectangles in Draw.
constexpr preview::PreviewRecipe kPreviewRecipe =
    preview::ThumbnailPairRecipe(sizeof(ChromasplitPreview), true, kMagic, {0, 0, 53, 76}, PreviewText);

int32_t CreatePreview(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  // On failure nothing below may run, as it all writes into the new record.
  if (int32_t err = preview::MakePreviewRecord(input, reply, kPreviewRecipe)) return err;
  ChromasplitPreview* rec = RecordOf(reply->instanceData);
  // FillSourceThumbnail copies the layer only into a record that carries this mark.
  rec->pair.thumbnailsMade = 1;
  rec->tab = TabMatte;
  rec->compactTool = rec->fullTool = 0;
  rec->layerWidth = input->layerWidth;
  rec->layerHeight = input->layerHeight;
  // Both thumbnails start with a placeholder, since no picture has been copied or keyed into them
  // yet.
  preview::DrawPlaceholderX(rec->pair.sourcePort, rec->pair.sourceDevice, rec->pair.sourcePort->portRect);
  preview::DrawPlaceholderX(rec->pair.resultPort, rec->pair.resultDevice, rec->pair.resultPort->portRect);
  return ErrNone;
}

// Replaces the record with one for the current layer size while keeping the user's tools and tab.
// They are read out first because DisposePreview comes before the new record is made.
int32_t RecreateInstance(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  int32_t compactTool = 0, fullTool = 0, tab = TabMatte;
  // Both the handle and the block it points to may be null; the defaults then stand.
  if (input->instanceData != nullptr && *input->instanceData != nullptr) {
    const ChromasplitPreview* old = RecordOf(input->instanceData);
    compactTool = old->compactTool, fullTool = old->fullTool, tab = old->tab;
  }
  int32_t err = preview::DisposePreview(input, reply, params, output);
  if (err == ErrNone) err = CreatePreview(input, reply, params, output);
  // Written over the defaults set by CreatePreview, and skipped if no record came out of it.
  if (reply->instanceData != nullptr) {
    ChromasplitPreview* rec = RecordOf(reply->instanceData);
    rec->compactTool = compactTool, rec->fullTool = fullTool, rec->tab = tab;
  }
  return err;
}

// Needs an instance: the handle is dereferenced without a test.
bool InstanceStale(const EffectInput* input) {
  const ChromasplitPreview* rec = RecordOf(input->instanceData);
  return rec->layerWidth != input->layerWidth || rec->layerHeight != input->layerHeight;
}

// ---- render ---------------------------------------------------------------------------------------

int32_t FillSourceThumbnail(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  // A render can come before any record exists, so one is made on demand.
  if (input->instanceData == nullptr) {
    if (int32_t err = CreatePreview(input, reply, params, output)) return err;
  }
  // Without a record there is nothing to fill, which is no error: the render goes on without the
  // thumbnail.
  if (reply->instanceData == nullptr) return ErrNone;
  ChromasplitPreview* rec = RecordOf(reply->instanceData);
  if (rec->pair.thumbnailsMade != 1) return ErrNone;
  if (int32_t err = input->utils->copyWorld(input->effectRef, &params[ParamInput]->u.world, &rec->pair.sourceThumb,
                                            nullptr, nullptr))
    return err;
  // Set only after the copy has succeeded.
  rec->pair.sourceFilled = 1;
  return ErrNone;
}

// Carries the arguments of a render through the void pointer of the four-up callbacks. It lives on
// ChromasplitFourUp's stack, so it is valid only during the RenderFourUp call.
struct FourUpContext {
  EffectInput* input;
  EffectReply* reply;
  ParamSlot** params;
};

// The view number is ignored: the count follows whatever view the ParamView slot holds at the time
// of the call. Only the key's hue is set up, as the level tables do not affect the number of rows.
int32_t CountView(void* context, int32_t, PixelWorld* dst) {
  auto& c = *static_cast<FourUpContext*>(context);
  ChromasplitLuts luts;
  SetKeyHue(c.input, c.params, &luts);
  int32_t units = 0;
  CountChromasplitRows(c.input, c.params, luts, &units, dst);
  return units;
}

// done and total are handed on unchanged, so the progress of one view can continue from that of
// the view before.
int32_t RenderView(void* context, int32_t, int32_t done, int32_t total, PixelWorld* dst) {
  auto& c = *static_cast<FourUpContext*>(context);
  return ChromasplitRender(c.input, c.reply, c.params, done, total, dst);
}

int32_t ChromasplitFourUp(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  ChromasplitLuts counting;
  // Used only for counting; ChromasplitRender builds its own full set.
  SetKeyHue(input, params, &counting);
  // Runs before the render, and a failure here stops the render as well.
  int32_t err = FillSourceThumbnail(input, reply, params, output);
  if (err != ErrNone) return err;
  if (params[ParamView]->u.popup.value != ViewFourUp) {
    int32_t total = 0;
    CountChromasplitRows(input, params, counting, &total, output);
    err = ChromasplitRender(input, reply, params, 0, total, output);
  } else {
    FourUpContext context{input, reply, params};
    // The views are all corrected ones: partial A, partial B, the matte and the final output.
    const FourUpViews views{ParamView, {ViewACorrected, ViewBCorrected, ViewMCorrected, ViewFinal}, &context,
                            CountView, RenderView};
    err = RenderFourUp(input, params, output, views);
  }
  if (err == ErrNone) reply->outFlags |= OutUiRefreshed;
  return err;
}

// ---- the control ----------------------------------------------------------------------------------

// The eyedroppers measure a sample as "More Accurate" keys it, whatever the accuracy says.
ArgbPixel RotateSample(EffectInput* input, ParamSlot** params, const ArgbPixel* sample) {
  ChromasplitLuts luts;
  SetKeyHue(input, params, &luts);
  Fixed hls[3] = {0, 0, 0};
  input->utils->rgbToHls(input->effectRef, sample, hls);
  // The same turn that takes the key to blue: with a red key (rotation 240), a sample at 180 goes
  // to 420, a full turn past 60.
  hls[0] = WrapHue(hls[0], luts.hueRotation);
  ArgbPixel out = *sample;
  input->utils->hlsToRgb(input->effectRef, hls, &out);
  return out;
}

// The callers pass a byte, its complement or MatteInputOf's result, so the value stays within the
// slider's 0 to 255 without a clamp.
void SetLevel(ParamSlot** params, int32_t index, int32_t value) {
  params[index]->u.intSlider.value = value;
  params[index]->changeFlags = 1;
}
int32_t RedOf(EffectInput* input, ParamSlot** params, const ArgbPixel* s) { return RotateSample(input, params, s).red; }
// Complemented because partial B's input levels apply to inverted blue.
int32_t InvertedBlueOf(EffectInput* input, ParamSlot** params, const ArgbPixel* s) {
  return 255 - RotateSample(input, params, s).blue;
}
// Screens red with inverted blue: 255 - (255 - red) * blue / 255. A pure blue sample gives 0, and
// red 100 with blue 200 gives 255 - 121 = 134. The levels of partials A and B are not applied to
// the sample.
int32_t MatteInputOf(EffectInput* input, ParamSlot** params, const ArgbPixel* s) {
  const ArgbPixel r = RotateSample(input, params, s);
  return 255 + (r.red - 255) * r.blue / 255;
}
// Each picker sets one end of a level pair without looking at the other, so a black picked above
// the white is possible; LevelTable then brings the two together.
void ABlack(EffectInput* i, ParamSlot** p, const ArgbPixel* s) { SetLevel(p, ParamAInBlack, RedOf(i, p, s)); }
void AWhite(EffectInput* i, ParamSlot** p, const ArgbPixel* s) { SetLevel(p, ParamAInWhite, RedOf(i, p, s)); }
void BBlack(EffectInput* i, ParamSlot** p, const ArgbPixel* s) { SetLevel(p, ParamBInBlack, InvertedBlueOf(i, p, s)); }
void BWhite(EffectInput* i, ParamSlot** p, const ArgbPixel* s) { SetLevel(p, ParamBInWhite, InvertedBlueOf(i, p, s)); }
void MBlack(EffectInput* i, ParamSlot** p, const ArgbPixel* s) { SetLevel(p, ParamMInBlack, MatteInputOf(i, p, s)); }
void MWhite(EffectInput* i, ParamSlot** p, const ArgbPixel* s) { SetLevel(p, ParamMInWhite, MatteInputOf(i, p, s)); }

// Entry 3 * tab + tool in the full layout; the compact layout uses the matte's row.
constexpr preview::ToolFn kTools[9] = {preview::PickKeyColor, ABlack, AWhite, preview::PickKeyColor, BBlack, BWhite,
                                       preview::PickKeyColor, MBlack, MWhite};

// The compact layout has no tabs, so its result is always the corrected matte.
int32_t KeyCompact(EffectInput* input, EffectReply* reply, ParamSlot** params, Handle record) {
  preview::ThumbnailPair& p = RecordOf(record)->pair;
  return KeyThumbnailView(input, reply, &p.sourceThumb, params, ViewMCorrected, &p.resultThumb);
}

int32_t KeyFull(EffectInput* input, EffectReply* reply, ParamSlot** params, Handle record) {
  ChromasplitPreview* rec = RecordOf(record);
  // Indexed by the tab, so the order must follow the Tab enumeration.
  static constexpr int32_t kViews[3] = {ViewACorrected, ViewBCorrected, ViewMCorrected};
  return KeyThumbnailView(input, reply, &rec->pair.sourceThumb, params, kViews[rec->tab], &rec->pair.resultThumb);
}

// The record's selections, brought back into range should anything have spoilt them.
ChromasplitPreview* Checked(EffectInput* input) {
  ChromasplitPreview* rec = RecordOf(input->instanceData);
  for (int32_t* v : {&rec->compactTool, &rec->fullTool})
    if (*v < 0 || *v >= preview::kToolCount) *v = 0;
  // The selections index arrays: tab 2 with tool 2 gives 3 * 2 + 2 = 8, the last entry of kTools.
  if (rec->tab < TabPartialA || rec->tab > TabMatte) rec->tab = TabMatte;
  return rec;
}

void TabRects(Handle record, const UiEventRecord* ui, Rect16 out[3]) {
  Rect16 r;
  preview::ResultThumbRect(record, ui, &r);
  // Tabs are 26 x 11 pixels, the size of their icons in Draw, and start 5 pixels below the result
  // thumbnail. A step of 31 leaves 5 pixels between them, so their left edges lie at 0, 31 and 62.
  for (int16_t i = 0; i < 3; ++i) _SetRect(&out[i], int16_t(r.left + 31 * i), int16_t(r.bottom + 5),
                                           int16_t(r.left + 31 * i + 26), int16_t(r.bottom + 16));
}

void Click(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui) {
  if (!preview::InOwnArea(ui) || input->instanceData == nullptr) return;
  // The selections are checked before they are used to index kTools below.
  ChromasplitPreview* rec = Checked(input);
  Handle record = input->instanceData;
  Rect16 buttons[preview::kToolCount];
  for (int32_t i = 0; i < preview::kToolCount; ++i) buttons[i] = preview::ToolButtonRect(record, ui, i);
  bool acted = false;
  if (ui->areaRef == kCompactLayout) {
    // The order matters: the eyedropper gets the click first, and the buttons are tried only if it
    // did not act. Adding 6 picks the matte's row of kTools, which matches what KeyCompact shows.
    acted = preview::EyedropperLoop(input, reply, params, ui, kMagic, KeyCompact, kTools[6 + rec->compactTool]) ||
            preview::SelectTool(ui, buttons, &rec->compactTool);
  } else if (ui->areaRef == kFullLayout) {
    Rect16 tabs[3];
    TabRects(record, ui, tabs);
    // As above, with the tabs tried last; the tool function comes from the row of the current tab,
    // so a pick changes the levels of the partial or matte on display.
    acted = preview::EyedropperLoop(input, reply, params, ui, kMagic, KeyFull, kTools[3 * rec->tab + rec->fullTool]) ||
            preview::SelectTool(ui, buttons, &rec->fullTool) || preview::SelectTool(ui, tabs, &rec->tab);
  }
  // The event is marked only when something acted on it, so other clicks keep the result they came
  // with.
  if (acted) ui->eventResult |= 1;
}

void Draw(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui) {
  if (!preview::InOwnArea(ui) || input->instanceData == nullptr) return;
  // Icon rectangles in top, left, bottom, right order. Neighbouring ones overlap by a pixel (0 to
  // 22, then 21 to 43), so they share a border line.
  static constexpr Rect16 kIcons[preview::kToolCount] = {{0, 0, 22, 26}, {21, 0, 43, 26}, {21, 50, 43, 76}};
  static constexpr Rect16 kTabIcons[3] = {{42, 0, 53, 26}, {42, 25, 53, 51}, {42, 50, 53, 76}};
  const bool compact = ui->areaRef == kCompactLayout;
  // The thumbnails come first, and if they cannot be drawn the buttons are left out too.
  if (preview::DrawThumbnails(input, reply, params, ui, kMagic, compact ? KeyCompact : KeyFull, true) != ErrNone)
    return;
  ChromasplitPreview* rec = Checked(input);
  preview::DrawToolButtons(input->instanceData, ui, kIcons, compact ? rec->compactTool : rec->fullTool);
  // Tabs belong to the full layout only.
  if (compact) return;
  Rect16 tabs[3];
  TabRects(input->instanceData, ui, tabs);
  preview::DrawButtons(input->instanceData, ui, kTabIcons, tabs, rec->tab);
}

// A control that needs its record made goes through RecreateInstance, so selections from an
// existing record survive.
constexpr preview::ControlHandlers kControl{.create = RecreateInstance, .click = Click, .drag = nullptr,
                                            .draw = Draw};

// Flattening and disposing use the same function, so the record is dropped in both cases and has
// to be made anew afterwards. The render handler is the four-up one, which also serves the single
// views.
constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler,
                 .render = ChromasplitFourUp,
                 .instanceCreate = CreatePreview,
                 .instanceRecreate = RecreateInstance,
                 .instanceFlatten = preview::DisposePreview,
                 .instanceDispose = preview::DisposePreview,
                 .uiEvent = preview::UiEventHandler<kControl>,
                 .instanceStale = InstanceStale,
                 .staleStops = false},
};

}  // namespace
}  // namespace orv::chromasplit

ORVANE_EFFECT(orv::chromasplit::kModule)

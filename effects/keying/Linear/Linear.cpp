// SPDX-License-Identifier: MIT
// Linear Color Key: pixels near a key colour in RGB, hue or the I/Q chroma plane keyed out (or kept),
// with a control showing the layer and the keyed result as thumbnails and three eyedroppers.

#include "Linear_kernel.h"
#include "effect_frame.h"
#include "preview_kit.h"

namespace orv::linear {
namespace {

// Startup turns major and minor into the version word and adds globalFlags to the reply's flags,
// and it registers the string ball under ballId and ballName.
constexpr EffectInfo kInfo{
    .name = "Linear Color Key",
    .category = "Keying",
    .ballName = "Linear Color Key",
    .matchName = "VORN Linear Color Key2",
    .ballId = 4056,
    .major = 2,
    .minor = 8,
    .globalFlags = 0x8441,
};

// The values are positions in kStrings, so a string added or moved there needs the same change
// here: StrTolerance is 7, and kStrings[7] is "Matching Tolerance".
enum Str { StrAbout, StrPreview, StrView, StrViews, StrKeyColor, StrMatch, StrMatchChoices, StrTolerance,
           StrSoftness, StrOperation, StrOperations };
const char* const kStrings[] = {
    "Linear Color Key, v%ld.%ld\r\rKey out the colors near a key color." ORVANE_ABOUT_BLANKS,
    "Preview",
    "View",
    "Final Output|Source Only|Matte Only",
    "Key Color",
    "Match colors",
    "Using RGB|Using Hue|Using Chroma",
    "Matching Tolerance",
    "Matching Softness",
    "Key Operation",
    "Key Colors|Keep Colors",
    ORVANE_STRINGS_END,
};

// The values index the params array. Slot 0 is the input layer and has no entry in kParams, so
// kParams[0] describes ParamPreview, slot 1.
enum Param { ParamInput, ParamPreview, ParamView, ParamKeyColor, ParamMatch, ParamTolerance, ParamSoftness,
             ParamOperation };
// Popup values count from 1, in the order of the choices in the StrViews string.
enum View { ViewFinal = 1, ViewSource = 2, ViewMatte = 3 };
enum Operation { KeyColors = 1, KeepColors = 2 };
constexpr ParamDef kParams[] = {
    CustomControlParam(StrPreview, 260, 120, true),
    PopupParam(StrView, StrViews, 3, ViewFinal),
    ColorParam(StrKeyColor, 0, 0, 255),
    PopupParam(StrMatch, StrMatchChoices, 3, MatchRgb),
    FixedSliderParam(StrTolerance, 0, kToleranceMax, 0, kToleranceMax, 0, 1, 1),
    FixedSliderParam(StrSoftness, 0, kSoftnessMax, 0, kSoftnessMax, 10 << 16, 1, 1),
    PopupParam(StrOperation, StrOperations, 2, KeyColors),
};

constexpr uint32_t kMagic = 0x4C4E5056;  // 'LNPV'
enum Tool { ToolKeyColor, ToolWiden, ToolNarrow };

// The control's record: the thumbnails and what the control remembers. Dropped when the host
// flattens the instance, so nothing of it is ever stored.
struct LinearKeyPreview {
  preview::ThumbnailPair pair;
  int32_t selectedTool;
  int32_t layerWidth, layerHeight;
};
// The pair takes bytes 0 to 183; the three 4-byte fields after it bring the record to 196.
static_assert(offsetof(LinearKeyPreview, selectedTool) == 184);
static_assert(sizeof(LinearKeyPreview) == 196);

// The handle itself must not be null. An emptied handle gives a null record, which InstanceStale
// tests for.
LinearKeyPreview* RecordOf(Handle h) { return static_cast<LinearKeyPreview*>(*h); }

// ---- global data ----------------------------------------------------------------------------------

int32_t Startup(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  reply->version = VersionWord(kInfo.major, kInfo.minor);
  reply->outFlags |= kInfo.globalFlags;
  StringBall* ball = nullptr;
  if (int32_t err = input->newBall(kStrings, kInfo.ballId, kInfo.ballName, 1, &ball)) return err;
  Handle h = NewHandle(sizeof(LinearGlobals));
  if (h == nullptr) {
    // Without a global block nothing would hold the ball, and Shutdown returns early when there is
    // none, so it is released here.
    input->disposeBall(ball);
    return ErrToolboxMemory;
  }
  reply->globalData = h;
  auto* globals = static_cast<LinearGlobals*>(*h);
  globals->ball = ball;
  // FillYiqTables writes through a reference into the block, so the block must not move until the
  // tables are filled. ChromaTableDistance reads them later through input->globalData.
  HLock(h);
  FillYiqTables(globals->yiq);
  HUnlock(h);
  return ErrNone;
}

int32_t Shutdown(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  if (input->globalData == nullptr) return ErrNone;
  // The ball is reached through the global block, so it goes before the block does. Its error is
  // held back until the block has been freed too.
  const int32_t err = input->disposeBall(GlobalBall(input));
  Handle h = reply->globalData != nullptr ? reply->globalData : input->globalData;
  if (*h != nullptr) static_cast<LinearGlobals*>(*h)->ball = nullptr;
  DisposeHandle(input->globalData);
  reply->globalData = nullptr;
  return err;
}

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  // The control is registered only once the parameters are defined.
  if (int32_t err = DefineParams(input, reply, kParams)) return err;
  return preview::RegisterControl(input);
}

// ---- keying ---------------------------------------------------------------------------------------

LinearMatch MatchFor(EffectInput* input, ParamSlot** params) {
  // The record carries input along because the distance routines need it: hue calls the host
  // through it, and chroma finds its tables in the global block.
  return SetupLinearMatch(input, params[ParamMatch]->u.popup.value, params[ParamKeyColor]->u.color.value,
                          params[ParamTolerance]->u.fixedSlider.value, params[ParamSoftness]->u.fixedSlider.value);
}

// The two operations differ in how they read the matte. For an opaque pixel with matte 0, the key
// kernels give alpha 0 and the keep kernels 255; at matte 255 both return the source alpha.
// "Source Only" does not get this far, as KeyPasses has returned by then.
PixelKernel SecondPass(ParamSlot** params) {
  const bool matte = params[ParamView]->u.popup.value == ViewMatte;
  if (params[ParamOperation]->u.popup.value == KeepColors) return matte ? KeepColorsMatteKernel : KeepColorsKernel;
  return matte ? keying::ShowKeyMatteKernel : keying::ApplyKeyMatteKernel;
}

// The two passes over an area; the progress of the second starts where the first's ends.
int32_t KeyPasses(EffectInput* input, ParamSlot** params, PixelWorld* source, const Rect16* area,
                  int32_t secondBase, int32_t total, PixelWorld* output) {
  // This copies the whole source and ignores the area, since no rectangles are passed.
  if (params[ParamView]->u.popup.value == ViewSource)
    return input->utils->copyWorld(input->effectRef, source, output, nullptr, nullptr);
  LinearMatch match = MatchFor(input, params);
  const UtilityTable& u = *input->utils;
  // The first pass leaves the matte in the output's alpha and the second reads it from there, so
  // both must cover the same area of the same output, in this order. An error here skips the
  // second pass.
  if (int32_t err = u.iterate(input, 0, total, source, area, &match, LinearMatchKernel, output)) return err;
  return u.iterate(input, secondBase, total, source, area, &match, SecondPass(params), output);
}

int32_t RenderLinearKey(EffectInput* input, PixelWorld* source, ParamSlot** params, const Rect16* area,
                        PixelWorld* output) {
  // A null area stands for the whole output.
  const Rect16 r = area != nullptr ? *area : Rect16{0, 0, int16_t(output->height), int16_t(output->width)};
  const int32_t rows = r.bottom - r.top;
  // With 100 rows, the first pass counts from 0 of 200 and the second from 100 of 200.
  return KeyPasses(input, params, source, &r, rows, 2 * rows, output);
}

// Runs the render's own passes from the source thumbnail into the result thumbnail, so the preview
// follows the same view, operation and matching settings. Click and Draw hand it to the preview
// kit as a callback. The conversion comes last because the passes work on ArgbPixel data and the
// second still needs the matte in alpha.
int32_t KeyResultThumbnail(EffectInput* input, EffectReply*, ParamSlot** params, Handle record) {
  preview::ThumbnailPair& p = RecordOf(record)->pair;
  const Rect16 whole{0, 0, int16_t(p.resultThumb.height), int16_t(p.resultThumb.width)};
  if (int32_t err = KeyPasses(input, params, &p.sourceThumb, &whole, 0, 0, &p.resultThumb)) return err;
  return input->utils->convertWorld(input->effectRef, 1, &p.resultThumb);
}

// ---- the instance record --------------------------------------------------------------------------

const char* PreviewText(EffectInput*, preview::RecordFailure step) {
  switch (step) {
    case preview::RecordFailure::Handle: return "Not enough memory to execute effect.";
    case preview::RecordFailure::Parts: return "Not enough memory to display preview.";
    case preview::RecordFailure::Ports: break;
  }
  return nullptr;
}

// NewHandle, not NewHandleClear: the record is cleared by the maker.
constexpr preview::PreviewRecipe kPreviewRecipe =
    preview::ThumbnailPairRecipe(sizeof(LinearKeyPreview), false, kMagic, {0, 0, 22, 76}, PreviewText);

// MakePreviewRecord leaves the new handle in reply->instanceData, so the record may be touched
// only after it succeeds. Both thumbnails then show a placeholder until a render fills the source.
int32_t CreatePreview(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  if (int32_t err = preview::MakePreviewRecord(input, reply, kPreviewRecipe)) return err;
  LinearKeyPreview* rec = RecordOf(reply->instanceData);
  // Render copies the layer into the thumbnail only while this is 1.
  rec->pair.thumbnailsMade = 1;
  rec->selectedTool = ToolKeyColor;
  // InstanceStale compares this size with the current layer's.
  rec->layerWidth = input->layerWidth;
  rec->layerHeight = input->layerHeight;
  const Rect16 thumb{0, 0, int16_t(rec->pair.sourceThumb.height), int16_t(rec->pair.sourceThumb.width)};
  preview::DrawPlaceholderX(rec->pair.sourcePort, rec->pair.sourceDevice, thumb);
  preview::DrawPlaceholderX(rec->pair.resultPort, rec->pair.resultDevice, thumb);
  return ErrNone;
}

// The old record goes first, and if that fails no new one is made. The new record starts over with
// the key colour tool selected.
int32_t RecreateInstance(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  if (int32_t err = preview::DisposePreview(input, reply, params, output)) return err;
  return CreatePreview(input, reply, params, output);
}

// A record made for another layer size is stale, as is an emptied handle. The handle itself is
// dereferenced, so instanceData must not be null here.
bool InstanceStale(const EffectInput* input) {
  const LinearKeyPreview* rec = RecordOf(input->instanceData);
  return rec == nullptr || rec->layerWidth != input->layerWidth || rec->layerHeight != input->layerHeight;
}

// ---- render ---------------------------------------------------------------------------------------

int32_t Render(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  const Rect16 area = output->extent;
  // Flattening disposes of the record, so a render may find none and makes it again. The new
  // handle is in reply, which is why the steps below look there and not in input.
  if (input->instanceData == nullptr) {
    if (int32_t err = CreatePreview(input, reply, params, output)) return err;
  }
  PixelWorld* layer = &params[ParamInput]->u.world;
  if (reply->instanceData != nullptr && RecordOf(reply->instanceData)->pair.thumbnailsMade == 1) {
    LinearKeyPreview* rec = RecordOf(reply->instanceData);
    if (int32_t err = input->utils->copyWorld(input->effectRef, layer, &rec->pair.sourceThumb, nullptr, nullptr))
      return err;
    // Set only after the copy has succeeded, so a failed copy does not mark the thumbnail as
    // filled.
    rec->pair.sourceFilled = 1;
    reply->outFlags |= OutUiRefreshed;
  }
  // Keying reads the full layer, not the thumbnail, and also runs when there is no preview record.
  return RenderLinearKey(input, layer, params, &area, output);
}

// ---- the control ----------------------------------------------------------------------------------

void WidenOrNarrow(EffectInput* input, ParamSlot** params, const ArgbPixel* sample, bool widen) {
  const int32_t mode = params[ParamMatch]->u.popup.value;
  // Key word and distance routine must come from the same mode: the chroma distance expects chroma
  // bytes where the RGB distance expects green and blue.
  const uint32_t key = KeyWord(input, mode, params[ParamKeyColor]->u.color.value);
  const int32_t d = DistanceOf(mode)(input, key, sample);
  ParamSlot& tolerance = *params[ParamTolerance];
  // A reference, so the assignments below change the parameter itself.
  Fixed& value = tolerance.u.fixedSlider.value;
  // Widening must take the colour inside the keyed zone; the edge value alone truncates short of it.
  if (widen) {
    // In RGB, a sample 10 levels off in one channel has d = 100. Raw 147804 is the first value
    // that renders as tolerance 10, and 10 * 10 reaches 100. A tolerance that is already wider
    // stays as it is.
    const Fixed t = SmallestToleranceKeying(mode, d);
    if (value < t) value = t;
  } else {
    // For the same d = 100 this gives 147803, which renders as 9. As 100 exceeds 81, the sample
    // leaves the fully keyed zone and falls to the softness ramp. A tolerance already narrower
    // stays.
    const Fixed t = ToleranceFromDistance(input, mode, d);
    if (value > t) value = t;
  }
  // Set even when the value did not move.
  tolerance.changeFlags = 1;
}

void WidenTolerance(EffectInput* input, ParamSlot** params, const ArgbPixel* sample) {
  WidenOrNarrow(input, params, sample, true);
}
void NarrowTolerance(EffectInput* input, ParamSlot** params, const ArgbPixel* sample) {
  WidenOrNarrow(input, params, sample, false);
}

// Indexed by the Tool values, so the order must match that enum.
constexpr preview::ToolFn kTools[] = {preview::PickKeyColor, WidenTolerance, NarrowTolerance};

// An out-of-range value is reset in the record itself, so it can't index past kTools. The caller
// gets a reference and may store a new choice through it.
int32_t& SelectedTool(EffectInput* input) {
  int32_t& tool = RecordOf(input->instanceData)->selectedTool;
  if (tool < 0 || tool >= preview::kToolCount) tool = ToolKeyColor;
  return tool;
}

void Click(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui) {
  if (!preview::InOwnArea(ui)) return;
  int32_t& tool = SelectedTool(input);
  // The eyedropper has first claim on the click; the tool buttons are tried only if it did
  // nothing.
  bool acted = preview::EyedropperLoop(input, reply, params, ui, kMagic, KeyResultThumbnail, kTools[tool]);
  if (!acted) {
    Rect16 buttons[preview::kToolCount];
    for (int32_t i = 0; i < preview::kToolCount; ++i) buttons[i] = preview::ToolButtonRect(input->instanceData, ui, i);
    // SelectTool writes through tool, straight into the instance record.
    acted = preview::SelectTool(ui, buttons, &tool);
  }
  if (acted) ui->eventResult |= 1;
}

void Draw(EffectInput* input, EffectReply* reply, ParamSlot** params, UiEventRecord* ui) {
  if (!preview::InOwnArea(ui)) return;
  // If the thumbnails fail, the buttons are not drawn either.
  if (preview::DrawThumbnails(input, reply, params, ui, kMagic, KeyResultThumbnail, true) != ErrNone) return;
  // Each icon is 26 wide but starts 25 after the one before, so neighbours share a column and the
  // three span 76, the width given in kPreviewRecipe.
  static constexpr Rect16 kIcons[preview::kToolCount] = {{0, 0, 22, 26}, {0, 25, 22, 51}, {0, 50, 22, 76}};
  preview::DrawToolButtons(input->instanceData, ui, kIcons, SelectedTool(input));
}

constexpr preview::ControlHandlers kControl{.create = RecreateInstance, .click = Click, .drag = nullptr,
                                            .draw = Draw};

// Flatten and dispose share one routine, so the control's record does not outlive a flatten;
// Render builds it again.
constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler,
                 .render = Render,
                 .instanceCreate = CreatePreview,
                 .instanceRecreate = RecreateInstance,
                 .instanceFlatten = preview::DisposePreview,
                 .instanceDispose = preview::DisposePreview,
                 .uiEvent = preview::UiEventHandler<kControl>,
                 .startup = Startup,
                 .shutdown = Shutdown,
                 .instanceStale = InstanceStale,
                 .staleStops = true},
};

}  // namespace
}  // namespace orv::linear

ORVANE_EFFECT(orv::linear::kModule)

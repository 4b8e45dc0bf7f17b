// SPDX-License-Identifier: MIT
// Gesturepath: records the mouse while the user drags in the composition window and writes the
// path as position keys of the active layer, one per frame of the work area, in real time.
#include <cstdio>

#include "assistant_frame.h"
#include "capture.h"
#include "dialog_frame.h"
#include "dialog_resources.h"
#include "failure_frame.h"
#include "host_api_capture.h"
#include "host_api_curves.h"
#include "numeric.h"

namespace orv::gesturepath {
namespace {

using namespace orv::gp;

// Command reads the work area into gSettings, SketchDialog edits the same settings, and
// CaptureSketch runs once the dialog is accepted. CaptureSteps first samples view points against
// the tick clock while the button is down, and converts them and writes the keys after the drag
// has ended. Whatever it acquires is recorded in a Capture, because a failing host call ends the
// steps early and ReleaseAfterFailure then works from that record. gData has to be set before Text
// is used.
enum Str { StrName, StrMenu, StrMixingTimes, StrMixing, StrClick, StrSampleBuffer };
// Text looks these up by Str value, so the order has to follow the enum.
const char* const kStrings[] = {"Gesturepath", "Gesturepath...", "Start: %s, Duration: \xC6" "%s",
                                "Mixing audio preview", "Click to begin capture", "Array of Sample Points",
                                ORVANE_STRINGS_END};

constexpr VersionCheck kVersions[] = {{Interface::BEE, 57}, {Interface::TDB, 15}, {Interface::SND, 19}};

constexpr int32_t kAssistantId = 5003;
constexpr int32_t kShowWindow = 2136;
constexpr uint32_t kPrefType = 0x50726566;  // 'Pref'
constexpr int16_t kCrossCursor = 2;
constexpr double kTicksPerSecond = 60;

// ---- Dialog 5000 ----

constexpr int16_t kDialogId = 5000;
// Numbered from 1 in the order of kDitl's rows: ItemSpeed is 11, the eleventh row. A row that
// moves needs its enumerator moved too.
enum Item : int16_t { ItemCapture = 1, ItemCancel, ItemStartLabel, ItemStart, ItemDurationLabel, ItemDuration,
                      ItemWireframe, ItemKeepContents, ItemAudio, ItemSpeedLabel, ItemSpeed, ItemSpeedUnits };
// The number after # in the Start Capture button's text; the two must agree.
constexpr int32_t kOkCommand = 100;

constexpr rsrc::Dlog kDlog{{267, 238, 488, 603}, 5, 0, 0, kDialogId, "Gesturepath"};
constexpr std::array<rsrc::DitlItem, 12> kDitl{{
    {{183, 244, 203, 346}, rsrc::kButton, "Start Capture#100"},
    {{183, 164, 203, 228}, rsrc::kButton, "Cancel#101"},
    {{16, 28, 36, 72}, rsrc::kStaticText | rsrc::kDisabled, "Start:"},
    {{16, 72, 36, 160}, rsrc::kStaticText | rsrc::kDisabled, "00:00:00:00"},
    {{16, 172, 36, 240}, rsrc::kStaticText | rsrc::kDisabled, "Duration:"},
    {{16, 240, 36, 328}, rsrc::kStaticText | rsrc::kDisabled, "00:00:00:00"},
    {{47, 16, 67, 344}, rsrc::kCheckBox, "Show wireframe of layer during sketch"},
    {{71, 16, 91, 288}, rsrc::kCheckBox, "Don't erase contents of window"},
    {{92, 16, 116, 288}, rsrc::kCheckBox, "Preview audio during sketch"},
    {{131, 16, 147, 160}, rsrc::kStaticText | rsrc::kDisabled, "Capture motion at:"},
    {{155, 51, 171, 107}, rsrc::kEditText, "29.9997\r@#0.1#99#. JC L7", true},
    {{155, 115, 175, 351}, rsrc::kStaticText | rsrc::kDisabled, "Second(s) per Composition Second"},
}};
// Shipped with the dialog although no item names it.
constexpr std::string_view kUntitledItems[] = {"1", "2", "3", "4"};
constexpr rsrc::Mnuu kUntitledMenu{"Untitled", kUntitledItems};

ORVANE_RESOURCE(kDlogResource, MakeResource("DLOG", kDialogId, rsrc::kLanguage, rsrc::BuildDlog<kDlog>()));
ORVANE_RESOURCE(kDitlResource, MakeResource("DITL", kDialogId, rsrc::kLanguage, rsrc::BuildDitl<kDitl>()));
ORVANE_RESOURCE(kMnuuResource, MakeResource("MNUU", 128, rsrc::kLanguage, rsrc::BuildMnuu<kUntitledMenu>()));

// ---- Settings ----

struct SketchSettings {
  BEE_LayerH layer;
  BEE_ItemH composition;
  TDB_TimeRecord start, end, duration;
  uint8_t showWireframe, keepContents, previewAudio;
  double speed;  // seconds of real time per second of composition time
};
// Outlives a run, so the check boxes and the speed come back as last accepted until ResetSettings.
// Command fills in the layer, the composition and the times anew.
SketchSettings gSettings;
const ModuleData* gData = nullptr;

void ResetSettings() {
  gSettings.layer = nullptr;
  gSettings.start = {0, 1};
  gSettings.duration = {0, 1};
  gSettings.showWireframe = 1;
  gSettings.keepContents = 0;
  gSettings.previewAudio = 0;
  gSettings.speed = 1.0;
}

const char* Text(int32_t index) { return STR_BallStringLookup(gData->ball, index); }

// The control pointers are null until ISketchDialog has looked them up, and RunDialog uses them
// unchecked, so InitDialog has to come first.
class SketchDialog : public AssistantDialog {
 public:
  void ISketchDialog(CDirectorOwner* owner, ResFileH resourceFile) {
    IAssistantDialog(kDialogId, owner, resourceFile);
    start_ = GetEditText(ItemStart);
    duration_ = GetEditText(ItemDuration);
    wireframe_ = GetCheckBox(ItemWireframe);
    keepContents_ = GetCheckBox(ItemKeepContents);
    audio_ = GetCheckBox(ItemAudio);
    speed_ = GetNumText(ItemSpeed);
  }
  uint8_t RunDialog(void* settings) override;

 private:
  CEditText* start_ = nullptr;
  CEditText* duration_ = nullptr;
  CCheckBox* wireframe_ = nullptr;
  CCheckBox* keepContents_ = nullptr;
  CCheckBox* audio_ = nullptr;
  CNumText* speed_ = nullptr;
};

uint8_t SketchDialog::RunDialog(void* settings) {
  SketchSettings& s = *static_cast<SketchSettings*>(settings);
  const int32_t fps = GetLayerUnderlyingFPS(s.layer, 1);
  char text[32];
  FormatTime(&s.start, fps, text);
  start_->SetTextCString(text);
  FormatDuration(&s.duration, fps, text);
  duration_->SetTextCString(text);
  wireframe_->SetValue(s.showWireframe);
  keepContents_->SetValue(s.keepContents);
  audio_->SetValue(s.previewAudio);
  speed_->SetDoubleValue(s.speed);
  BeginDialog();
  // Leaving by another command returns before the first store, so the settings keep their old
  // values.
  if (DoModalDialog(kOkCommand) != kOkCommand) return 0;
  s.showWireframe = wireframe_->GetValue() != 0;
  s.keepContents = keepContents_->GetValue() != 0;
  s.previewAudio = audio_->GetValue() != 0;
  s.speed = speed_->GetDoubleValue();
  return 1;
}

void InitDialog(AssistantDialog* dialog, ResFileH resourceFile) {
  static_cast<SketchDialog*>(dialog)->ISketchDialog(gNib, resourceFile);
}

// ---- The capture ----

// What the capture holds, so its failure frame can release it: plain data only.
struct Capture {
  // A non-null pointer or a set groupOpen or penSaved marks something ReleaseAfterFailure still
  // has to undo. CaptureSteps clears each of them as it gives the thing up.
  void** buffer;
  SND_WorldH world;
  SND_PlaySpec play;
  TDB_StreamH copy;
  bool groupOpen;
  bool penSaved;
  PenState pen;
  bool result;
};

// Sound calls whose results are not used: G_inCoDE is raised around them by hand.
void StopSound(Capture& c) {
  // The play spec was made from the world, so it goes first. Clearing the pointers makes a second
  // call harmless.
  if (c.play) {
    ++G_inCoDE;
    SND_ClearPlaySpec(&c.play, 1);
    --G_inCoDE;
    c.play = nullptr;
  }
  if (c.world) {
    ++G_inCoDE;
    SND_DisposeWorld(c.world);
    --G_inCoDE;
    c.world = nullptr;
  }
}

// Composition time of sample i: exactly i frames after the start, snapped to the frame grid.
TDB_TimeRecord SampleTime(int32_t i) {
  const SketchSettings& s = gSettings;
  // Multiplying from the start keeps rounding from building up over the samples. Both the sampling
  // and the key loop call this, so a key gets the time that was shown for its sample.
  const TDB_Ratio frames{i, 1};
  TDB_TimeRecord offset{}, t{};
  ORV_FAIL(TDB_MulTime(&(*s.composition)->frameDuration, &frames, 0, &offset));
  ORV_FAIL(TDB_AddTime(&s.start, &offset, 0, &t));
  ORV_FAIL(BEE_GridToCompTime(s.composition, &t));
  return t;
}

M_Point ToSource(CPanoProjItem* view, Point16 p) {
  const M_Point frame{double(p.h), double(p.v)};
  M_Point source{};
  view->PointFloatFrameToFloatSource(&frame, &source);
  return source;
}

// A corner far outside the window is held at the limit instead of wrapping: 40000 becomes 32767,
// not -25536.
int16_t ToPixel(double v) { return int16_t(ClampInt(RoundToInt32(v), INT16_MIN, INT16_MAX)); }

// Starting at the last corner lets four lines close the shape.
void DrawOutline(const Point16 (&corners)[4]) {
  _MoveTo(corners[3].h, corners[3].v);
  for (const Point16& p : corners) _LineTo(p.h, p.v);
}

void CaptureSteps(Capture& c) {
  SketchSettings& s = gSettings;
  CComp* comp = GetCComp(s.composition);
  if (!comp) return;
  comp->Show(kShowWindow);
  comp->Window()->Select();
  comp->Window()->Update();
  CPanoProjItem* view = comp->View();
  if (!view) return;
  CPanoSequencer* sequencer = comp->Sequencer();

  // A work area shorter than a frame leaves no sample to take: nothing is drawn or changed.
  const double frames = double((*s.composition)->frameRate) / 65536 * (double(s.duration.timeValue) / s.duration.timeScale);
  // The frame rate is 16.16: 1966080 is 30 frames a second, so 2.5 seconds give 75 samples. A part
  // of a frame is dropped.
  int32_t n = TruncToInt32(frames);
  if (n < 1 || n > INT32_MAX / int32_t(sizeof(Point16))) return;
  c.buffer = U_AllocateHandleClear(ModuleCode(kAssistantId), Text(StrSampleBuffer), n * int32_t(sizeof(Point16)));
  if (!c.buffer) return;
  // samples points straight into the handle's block, which must not move while it is in use.
  HLock(c.buffer);
  auto* samples = static_cast<Point16*>(*c.buffer);

  const TDB_TimeRecord fdRecord = (*s.composition)->frameDuration;
  const double fd = double(fdRecord.timeValue) / fdRecord.timeScale;
  TDB_StreamH position = nullptr;
  const StreamRef positionRef{s.layer, kPositionStream};
  ORV_FAIL(BEE_StreamLookup(&positionRef, &position));

  if (s.previewAudio) {
    SND_SampleInfo info{};
    ORV_FAIL(PREF_ReadData(kPrefType, 128, 344, 12, 0, &info));
    SwapSNDSampleInfo(&info);
    char start[32], duration[32], times[96];
    FormatItemTime(&s.start, s.composition, start);
    FormatItemDuration(&s.duration, s.composition, duration);
    std::snprintf(times, sizeof times, Text(StrMixingTimes), start, duration);
    gNib->DisplayInfoMessage(Text(StrMixing), times);
    _SetCursor(*_GetCursor(kWatchCursor));
    ORV_FAIL(BEE_RenderItemSound(s.composition, &s.start, &s.duration, &info, &c.world));
    // Copied before the stretch, so that a speed below 1 can put the world back to the format it
    // was rendered in.
    const SND_SampleInfo kept = (*c.world)->info;
    const int16_t stretch[2] = {0, 30};
    // The speed as 16.16, 2.0 being 131072. The same factor paces the sampling loop, which keeps
    // sound and drag together.
    ORV_FAIL(SND_Stretch(RoundToInt32(s.speed * 65536), stretch, c.world));
    if (s.speed < 1.0) ORV_FAIL(SND_UpdateWorld(&kept, c.world));
    ORV_FAIL(SND_Extend(&s.start, &s.duration, c.world));
    ORV_FAIL(SND_NewPlaySpec(c.world, 0, 0, &c.play));
  }

  gNib->DisplayInfoMessage(Text(StrClick), "");
  _SetCursor(*_GetCursor(kCrossCursor));
  Rect16 bounds{};
  ORV_FAIL(BEE_GetSourceDimensions(s.layer, nullptr, nullptr, &bounds));
  GetPenState(&c.pen);
  c.penSaved = true;

  while (!Button()) {
  }
  // The press that ended the wait is still queued, and the Toolbox's StillDown takes a waiting
  // mouse event for a release, so without this the loop could end after one sample.
  FlushEvents(0xFFFF, 0);
  view->Prepare();
  if (!s.keepContents) {
    int16_t width = 0, height = 0;
    ORV_FAIL(BEE_GetItemDimensions(s.composition, &width, &height));
    const Rect16 area{0, 0, height, width};
    Rect16 frame{};
    view->RectSourceToFrame(&area, &frame);
    _FillRect(&frame, reinterpret_cast<const Pattern*>(qd.black));
  }
  PenSize(1, 1);
  PenMode(kPatXor);
  // Waits for the tick to change, so that t0 falls at the beginning of a tick and the first
  // interval is not cut short.
  const uint32_t before = TickCount();
  while (TickCount() == before) {
  }
  const uint32_t t0 = TickCount();
  if (c.play) {
    ++G_inCoDE;
    SND_Play(&c.play);
    --G_inCoDE;
  }

  Point16 outline[4] = {};
  bool first = true;
  int32_t i = 0;
  do {
    view->Prepare();
    GetMouse(&samples[i]);
    const TDB_TimeRecord t = SampleTime(i);
    // Inverted again with the same t at the end of the pass, which takes the needle off before the
    // next one is drawn.
    if (sequencer) sequencer->InvertTimeNeedleAtTime(&t);
    view->Prepare();
    if (s.showWireframe && !first) DrawOutline(outline);  // XOR: the previous outline comes off
    const Rect16 mark = PointToRect(samples[i], 1, 0);
    _FrameRect(&mark);
    if (s.showWireframe) {
      TDB_TimeRecord layerTime{};
      M_Matrix m{};
      double p[4] = {};
      ORV_FAIL(BEE_CompToLayerTime(s.layer, &t, &layerTime));
      ORV_FAIL(BEE_GetLayerToCompMatrix(s.layer, &layerTime, &m));
      ORV_FAIL(TDB_GetValueF(position, &layerTime, 0, 0, p, nullptr));
      const M_Point at = ToSource(view, samples[i]);
      // Carries the layer from its own position to the mouse: position (100, 50) with the mouse at
      // (130, 40) shifts it by (30, -10).
      ORV_FAIL(M_TranslateMatrix(&m, at.x - p[0], at.y - p[1]));
      const Fixed one[2] = {kFixedOne, kFixedOne};
      // Where source point (1, 1) lands in the frame serves as the zoom factor on each axis, which
      // holds while source (0, 0) lands on frame (0, 0).
      Fixed k[2] = {};
      view->PointFixedSourceToFixedFrame(one, k);
      ORV_FAIL(M_ScaleMatrix(&m, FixedToDouble(k[0]), FixedToDouble(k[1]), 0, 0, 0, 0));
      M_Point corners[4] = {{double(bounds.left), double(bounds.top)},
                            {double(bounds.right), double(bounds.top)},
                            {double(bounds.right), double(bounds.bottom)},
                            {double(bounds.left), double(bounds.bottom)}};
      ORV_FAIL(M_TransformPoints(&m, 4, corners));
      for (int32_t q = 0; q < 4; ++q) outline[q] = Point16{ToPixel(corners[q].y), ToPixel(corners[q].x)};
      PenSize(1, 1);
      PenMode(kPatXor);
      DrawOutline(outline);
      first = false;
    }
    ++i;
    // The next sample's slot; a late sample is not caught up beyond it.
    const int64_t due = int64_t{t0} + RoundToInt64(double(i) * fd * s.speed * kTicksPerSecond);
    while (int64_t{TickCount()} < due) {
    }
    if (sequencer) sequencer->InvertTimeNeedleAtTime(&t);
  } while (StillDown() && i < n);
  // An early release leaves fewer samples than the work area has frames, but at least one, as the
  // loop tests at its end.
  n = i;

  StopSound(c);
  view->Prepare();
  _SetCursor(&qd.arrow);

  ORV_FAIL(BEE_StartGroup(Text(StrName), 0));
  c.groupOpen = true;
  // Done before the stream is duplicated, so that the copy which receives the keys is already one
  // that varies.
  if ((*(*s.layer)->positionStream)->streamFlags & StreamConstant)
    ORV_FAIL(BEE_CmdSetStreamVary(s.layer, kPositionStream, &s.start, 1));
  ORV_FAIL(TDB_DuplicateStream((*s.layer)->positionStream, &c.copy));
  for (int32_t j = 0; j < n; ++j) {
    const TDB_TimeRecord t = SampleTime(j);
    TDB_TimeRecord layerTime = t;
    BEE_CompToLayerTime(s.layer, &t, &layerTime);
    const M_Point at = ToSource(view, samples[j]);
    const double value[4] = {at.x, at.y, 0, 0};
    ORV_FAIL(TDB_InsertKeyF(c.copy, &layerTime, 0, 1, value, 0, 0));
    // The pen is still in XOR mode, so framing the same mark a second time takes it off the window
    // as its key is written.
    const Rect16 mark = PointToRect(samples[j], 1, 0);
    _FrameRect(&mark);
  }
  StreamReplaceRecord record{s.layer, kPositionStream, c.copy};
  CommandRecordBlock block{&record, sizeof record};
  ORV_FAIL(BEE_DoCommand(ReplaceStream, &block));
  // The replace command has taken the copy over, so the failure path must no longer dispose of it.
  c.copy = nullptr;
  // Cleared before the call, so that a failing BEE_EndGroup is not followed by a second one during
  // release. The buffer below is handled the same way.
  c.groupOpen = false;
  ORV_FAIL(BEE_EndGroup());

  void** buffer = c.buffer;
  c.buffer = nullptr;
  HUnlock(buffer);
  ORV_FAIL(U_FreeHandle(buffer));
  SetPenState(&c.pen);
  c.penSaved = false;
  c.result = true;
}

// A failure on the way releases the sound, the copy, the group, the buffer and the pen before it
// goes on to the host.
void ReleaseAfterFailure(void* context, int32_t) {
  Capture& c = *static_cast<Capture*>(context);
  StopSound(c);
  // A copy still held here was not taken over by the replace command. It is disposed of while the
  // group is still open.
  if (c.copy) {
    ++G_inCoDE;
    ReturnMirnErr(TDB_DisposeStream(c.copy));
  }
  if (c.groupOpen) {
    ++G_inCoDE;
    ReturnMirnErr(BEE_EndGroup());
  }
  if (c.buffer) {
    HUnlock(c.buffer);
    ++G_inCoDE;
    ReturnMirnErr(U_FreeHandle(c.buffer));
  }
  if (c.penSaved) SetPenState(&c.pen);
}

// The result is set by the last statement of CaptureSteps, so an early return or a failure gives
// false. The Capture lives here so that it is still there for the release.
bool CaptureSketch() {
  Capture c{};
  RunFailureFrame([](void* context) { CaptureSteps(*static_cast<Capture*>(context)); }, ReleaseAfterFailure, &c);
  return c.result;
}

// ---- Callbacks ----

int32_t MenuTest(BEE_LayerH, uint8_t* ok) {
  *ok = 1;
  return 0;
}

void Command(const ModuleData& data, BEE_LayerH layer) {
  gData = &data;
  SketchSettings& s = gSettings;
  s.layer = layer;
  // The layer must not be null, as it is dereferenced at once; kModule accordingly sets
  // handledWithoutLayer to false.
  s.composition = (*layer)->compItem;
  ORV_FAIL(BEE_GetItemTime(s.composition, 1, &s.start));
  ORV_FAIL(BEE_GetItemTime(s.composition, 2, &s.end));
  ORV_FAIL(TDB_SubTime(&s.end, &s.start, 0, &s.duration));
  if (RunAssistantDialog(new SketchDialog, InitDialog, data.resourceFile, &gSettings)) CaptureSketch();
}

constexpr AssistantModule kModule{
    .info = {.assistantId = kAssistantId,
             .displayName = "Gesturepath",
             .versions = kVersions,
             .menuTextIndex = StrMenu,
             .setsClientData = true,
             .infoWord = 0x00C88406,
             .menuKinds = MenuKinds({2}),
             .handledWithoutLayer = false},
    .strings = kStrings,
    .hooks = {.resetSettings = ResetSettings, .menuTest = MenuTest, .command = Command},
};

}  // namespace
}  // namespace orv::gesturepath

ORVANE_ASSISTANT(orv::gesturepath::kModule, Gesturepath)

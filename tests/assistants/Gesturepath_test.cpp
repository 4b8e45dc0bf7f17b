// SPDX-License-Identifier: MIT
// Gesturepath loaded from its own file, driven by a timed mouse script in a composition window
// shown at 2x with an offset: its resources, its dialog, the keys of a held and of a released
// button, the schedule of samples, the XOR canvas afterwards, the sound calls, a work area
// shorter than a frame, a command with no mouse, and the failure sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "assistant_fixture.h"
#include "capture.h"
#include "classlib/dialog_runtime.h"
#include "composition_window.h"
#include "fixtures.h"
#include "resource_bytes.h"

// Its own namespace: a unity build compiles it with other test files.
namespace orv::test::gesturepath_cases {
namespace {

using namespace orv::gp;
using toolbox::TimedPoint;

constexpr int16_t kDialog = 5000;
constexpr int16_t kZoom = 2, kOffsetH = 10, kOffsetV = 20;
enum Field : int16_t { ItemStart = 4, ItemDuration = 6, ItemWireframe = 7, ItemKeepContents = 8, ItemAudio = 9,
                      ItemSpeed = 11 };

DialogAction Set(int16_t item, std::string text) { return {DialogAction::Set, item, std::move(text), 0}; }
const DialogAction kOk = {DialogAction::Return, 0, "", 0};

TEST(GesturepathResources, DlogAndDitlByteForByte) {
  Bytes dlog;
  Append(dlog, {0x01, 0x00, 0x0B, 0x01, 0xEE, 0x00, 0xE8, 0x01, 0x5B, 0x02});  // 267, 238, 488, 603
  Append(dlog, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  Append(dlog, {0x88, 0x13, 0x0B, 0x00});  // DITL 5000, 11 bytes of title
  AppendText(dlog, "Gesturepath");
  Append(dlog, {0x00, 0x00});
  EXPECT_EQ(ModuleResource("Gesturepath", "DLOG", 5000), dlog);
  Bytes ditl;
  Append(ditl, {0x01, 0x00, 0x0B, 0x00});  // 12 items
  Item(ditl, {183, 244, 203, 346}, 0x04, "Start Capture#100");
  Item(ditl, {183, 164, 203, 228}, 0x04, "Cancel#101");
  Item(ditl, {16, 28, 36, 72}, 0x88, "Start:");
  Item(ditl, {16, 72, 36, 160}, 0x88, "00:00:00:00");
  Item(ditl, {16, 172, 36, 240}, 0x88, "Duration:");
  Item(ditl, {16, 240, 36, 328}, 0x88, "00:00:00:00");
  Item(ditl, {47, 16, 67, 344}, 0x05, "Show wireframe of layer during sketch");
  Item(ditl, {71, 16, 91, 288}, 0x05, "Don't erase contents of window");
  Item(ditl, {92, 16, 116, 288}, 0x05, "Preview audio during sketch");
  Item(ditl, {131, 16, 147, 160}, 0x88, "Capture motion at:");
  Item(ditl, {155, 51, 171, 107}, 0x10, "29.9997\r@#0.1#99#. JC L7", true);
  Item(ditl, {155, 115, 175, 351}, 0x88, "Second(s) per Composition Second");
  EXPECT_EQ(ModuleResource("Gesturepath", "DITL", 5000), ditl);
  EXPECT_EQ(ditl[4 + 13], 17);  // "Start Capture#100", odd, so a pad byte follows
  EXPECT_EQ(ModuleResource("Gesturepath", "MNUU", 128), ModuleResource("Zezududi", "MNUU", 128));
}

// A 320 x 240 composition at 30 frames a second with the given work area; the layer's position
// constant (or keyed), its anchor in the middle; two rotation keys selected.
ProjectValue SketchProject(std::vector<TDB_TimeRecord> workArea, bool constantPosition = true,
                           double rotationEnd = 90) {
  LayerValue l;
  l.name = "layer";
  StreamValue anchor = Constant(2, 2, 160, 120);
  StreamValue position = constantPosition ? Constant(3, 2, 160, 120)
                                          : Animated(3, 2, 600, {Key(0, 100, 100), Key(600, 200, 100)});
  position.flags |= StreamSpatial;
  StreamValue scale = Constant(4, 2, 1, 1);
  StreamValue rotation = Animated(5, 1, 600, {Key(0, 0), Key(600, rotationEnd)});
  l.streams = {anchor, position, scale, rotation};
  CompValue c;
  c.name = "comp";
  c.width = 320, c.height = 240;
  c.frameDuration = {1, 30};
  c.duration = {2, 1};
  c.workArea = std::move(workArea);
  c.layers = {l};
  c.selection = {{0, 5, {0, 1}}};
  ProjectValue p;
  p.comps = {c};
  p.activeComp = 0;
  p.activeLayer = 0;
  return p;
}

// The mouse at every tick from the press to the release: window h = 100 + tick, v = 200 + tick % 7.
std::vector<TimedPoint> Path(uint32_t press, uint32_t release) {
  std::vector<TimedPoint> p;
  for (uint32_t t = press; t <= release; ++t) p.push_back({t, int16_t(100 + t), int16_t(200 + t % 7)});
  return p;
}
// The composition y of the window point at a tick, through the 2x view with its offset.
double SourceY(int tick) { return (200 + tick % 7 - kOffsetV) / double(kZoom); }

class Gesturepath : public AssistantTest {
 protected:
  Gesturepath() : AssistantTest("Gesturepath") {}
  CallOutcome Run(std::vector<DialogAction> answers, const std::vector<TimedPoint>& path, bool mouse = true) {
    SetCompWindowSetup({kZoom, kOffsetH, kOffsetV});
    ScriptDialog(kDialog, std::move(answers));
    if (mouse) toolbox::SetTimedMouse(path.data(), path.size());
    else toolbox::Reset();
    toolbox::ClearTrace();
    toolbox::EnableTrace(true);
    ClearCallLog();
    const CallOutcome outcome = module_->DoCommand(command_);
    toolbox::EnableTrace(false);
    return outcome;
  }
  void TearDown() override {
    toolbox::Reset();
    AssistantTest::TearDown();
  }
  static std::vector<std::string> Trace(const char* prefix) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < toolbox::TraceSize(); ++i)
      if (std::string(toolbox::TraceLine(i)).rfind(prefix, 0) == 0) lines.push_back(toolbox::TraceLine(i));
    return lines;
  }
  static int Count(const std::string& routine) {
    int n = 0;
    for (const HostCall& c : CallLog()) n += c.name == routine;
    return n;
  }
  static size_t Index(const std::string& routine) {
    for (size_t i = 0; i < CallLog().size(); ++i)
      if (CallLog()[i].name == routine) return i;
    return SIZE_MAX;
  }
};

TEST_F(Gesturepath, DialogShowsTheWorkAreaAndKeepsItsChoices) {
  ASSERT_TRUE(Prepare(SketchProject({{0, 30}, {66, 30}})));
  Run({Set(ItemWireframe, "0"), Set(ItemAudio, "1"), Set(ItemSpeed, "2.5"), {DialogAction::Escape}}, {});
  const DialogRecord& d = DialogHistory().back();
  EXPECT_EQ(d.title, "Gesturepath");
  EXPECT_EQ(d.atEntry[ItemStart - 1].text, "00:00:00:00");
  EXPECT_EQ(d.atEntry[ItemDuration - 1].text, "00:00:02:06");
  EXPECT_EQ(d.atEntry[ItemWireframe - 1].value, 1);
  EXPECT_EQ(d.atEntry[ItemAudio - 1].value, 0);
  EXPECT_EQ(d.atEntry[ItemSpeed - 1].text, "1");
  EXPECT_EQ(d.atEntry[0].text, "Start Capture");
  ASSERT_TRUE(Prepare(SketchProject({})));  // no work area: the whole composition
  Run({{DialogAction::Escape}}, {});
  EXPECT_EQ(DialogHistory().back().atEntry[ItemDuration - 1].text, "00:00:02:00");
  EXPECT_EQ(Count("GetCComp"), 0);
}

// Held for the whole work area (66 frames): one key per frame at start + j frames exactly (frames
// 31 and 62 among them), each the mouse's point at its sample through the view; samples 2 ticks
// apart at speed 1 and 4 at speed 2; the constant position made animated first; the selection
// and the other streams untouched.
TEST_F(Gesturepath, HeldButtonGivesOneKeyPerFrame) {
  for (const char* speed : {"1", "2"}) {
    SCOPED_TRACE(speed);
    const ProjectValue before = SketchProject({{0, 30}, {66, 30}});
    ASSERT_TRUE(Prepare(before));
    const CallOutcome outcome = Run({Set(ItemSpeed, speed), kOk}, Path(10, 1000));
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();
    const ProjectValue after = SaveProject();
    const StreamValue& s = StreamOf(after, 3);
    ASSERT_EQ(s.keys.size(), 66u);
    std::vector<int> ticks;
    for (size_t j = 0; j < s.keys.size(); ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(s.keys[j].time, int32_t(20 * j));
      const double tick = 2 * s.keys[j].value[0] + kOffsetH - 100;
      ASSERT_EQ(tick, std::round(tick));
      ticks.push_back(int(tick));
      EXPECT_EQ(s.keys[j].value[1], SourceY(int(tick)));
    }
    const int step = speed[0] == '1' ? 2 : 4;
    for (size_t j = 2; j < ticks.size(); ++j) EXPECT_EQ(ticks[j] - ticks[j - 1], step) << j;
    EXPECT_LT(Index("BEE_CmdSetStreamVary"), Index("TDB_DuplicateStream"));
    EXPECT_EQ(after.comps[0].selection, before.comps[0].selection);
    EXPECT_EQ(StreamOf(after, 5), StreamOf(before, 5));
    EXPECT_EQ(UndoNames(), std::vector<std::string>{"Gesturepath"});
    EXPECT_TRUE(Undo());
    EXPECT_EQ(SaveProject(), before);
  }
}

// Released early: exactly as many keys as samples were taken, on consecutive frames; a slow step
// does not make later samples catch up.
TEST_F(Gesturepath, ReleasedButtonGivesOneKeyPerSample) {
  ASSERT_TRUE(Prepare(SketchProject({{0, 30}, {66, 30}}, false)));
  const CallOutcome outcome = Run({kOk}, Path(10, 40));
  EXPECT_EQ(outcome.failure, 0);
  const size_t samples = Trace("GetMouse").size();
  EXPECT_GT(samples, 5u);
  EXPECT_LT(samples, 66u);
  const ProjectValue after = SaveProject();
  const StreamValue& s = StreamOf(after, 3);
  ASSERT_EQ(s.keys.size(), samples + 1);  // the key at 1 s stays
  for (size_t j = 0; j < samples; ++j) EXPECT_EQ(s.keys[j].time, int32_t(20 * j));
  EXPECT_EQ(s.keys.back().time, 600);
  EXPECT_EQ(Count("BEE_CmdSetStreamVary"), 0);  // the position already had keys
}

// Afterwards the window holds the black composition area and the last outline only (XOR): marks,
// earlier outlines and the needles are gone; the pen is as it was. The last outline is the layer's
// rectangle moved so that its position sits on the last sample, at 2x.
TEST_F(Gesturepath, TheCanvasKeepsOnlyTheLastOutline) {
  ASSERT_TRUE(Prepare(SketchProject({{0, 30}, {20, 30}}, true, 0)));
  ASSERT_EQ(Run({kOk}, Path(10, 1000)).failure, 0);
  GrafPort* window = CompWindowPort(0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->pnMode, kPatCopy);
  EXPECT_EQ(NeedlesShown(), 0);
  EXPECT_EQ(Trace("_FillRect").size(), 1u);
  const auto moves = Trace("_MoveTo"), lines = Trace("_LineTo");
  ASSERT_FALSE(moves.empty());
  ASSERT_GE(lines.size(), 4u);
  const ProjectValue after = SaveProject();
  const KeyValue& last = StreamOf(after, 3).keys.back();
  int h = 0, v = 0;
  std::sscanf(moves.back().c_str(), "_MoveTo %d %d", &h, &v);
  EXPECT_EQ(h, int(std::lround(kZoom * (last.value[0] - 160))));        // corner (left, bottom)
  EXPECT_EQ(v, int(std::lround(kZoom * (last.value[1] - 120 + 240))));
  // The expected window: white, the composition area black, the last outline inverted.
  const int width = 320 * kZoom + 2 * kOffsetH, height = 240 * kZoom + 2 * kOffsetV;
  std::vector<uint8_t> pixels(size_t(width * height * 4), 0xFF);
  GrafPort* expected = toolbox::NewPortOverPixels(pixels.data(), width * 4, width, height, kAlphaIgnored);
  GrafPort* saved = nullptr;
  GetGWorld(&saved, nullptr);
  SetGWorld(expected, nullptr);
  SetOrigin(-kOffsetH, -kOffsetV);
  const Pattern black{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  const Rect16 area{0, 0, 240 * kZoom, 320 * kZoom};
  _FillRect(&area, &black);
  PenMode(kPatXor);
  _MoveTo(int16_t(h), int16_t(v));
  for (size_t i = lines.size() - 4; i < lines.size(); ++i) {
    int lh = 0, lv = 0;
    std::sscanf(lines[i].c_str(), "_LineTo %d %d", &lh, &lv);
    _LineTo(int16_t(lh), int16_t(lv));
  }
  SetOrigin(0, 0);
  const Rect16 saveRect = window->portRect;
  SetGWorld(window, nullptr);
  SetOrigin(0, 0);
  size_t differ = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) differ += toolbox::PortPixel(window, x, y) != toolbox::PortPixel(expected, x, y);
  EXPECT_EQ(differ, 0u);
  SetOrigin(saveRect.left, saveRect.top);
  SetGWorld(saved, nullptr);
  toolbox::DisposePort(expected);

  // Contents kept: nothing is filled.
  ASSERT_TRUE(Prepare(SketchProject({{0, 30}, {20, 30}})));
  ASSERT_EQ(Run({Set(ItemKeepContents, "1"), kOk}, Path(10, 1000)).failure, 0);
  EXPECT_TRUE(Trace("_FillRect").empty());
}

// Audio: the calls in order, the stretch ratio in 16.16, SND_UpdateWorld only below speed 1, the
// status texts, G_inCoDE balanced and every sound object released.
TEST_F(Gesturepath, AudioPreviewCallsInOrder) {
  const struct {
    const char* speed;
    const char* ratio;
    bool update;
  } rows[] = {{"1.5", "98304", false}, {"0.5", "32768", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.speed);
    ASSERT_TRUE(Prepare(SketchProject({{0, 30}, {10, 30}})));
    const CallOutcome outcome = Run({Set(ItemAudio, "1"), Set(ItemSpeed, r.speed), kOk}, Path(10, 1000));
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_TRUE(outcome.problems.empty()) << outcome.problems.front();
    std::vector<std::string> sound;
    for (const HostCall& c : CallLog())
      if (c.name.rfind("SND_", 0) == 0 || c.name == "PREF_ReadData" || c.name == "SwapSNDSampleInfo" ||
          c.name == "BEE_RenderItemSound")
        sound.push_back(c.name == "SND_Stretch" ? c.name + " " + c.args : c.name);
    std::vector<std::string> expected = {"PREF_ReadData", "SwapSNDSampleInfo", "BEE_RenderItemSound",
                                         std::string("SND_Stretch ") + r.ratio + ", {0, 30}"};
    if (r.update) expected.push_back("SND_UpdateWorld");
    for (const char* name : {"SND_Extend", "SND_NewPlaySpec", "SND_Play", "SND_ClearPlaySpec", "SND_DisposeWorld"})
      expected.push_back(name);
    EXPECT_EQ(sound, expected);
    EXPECT_EQ(LiveSoundObjects(), 0);
    const auto& status = StatusHistory();
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[status.size() - 2], "Mixing audio preview Start: 00:00:00:00, Duration: \xC6" "00:00:00:10");
    EXPECT_EQ(status.back(), "Click to begin capture");
  }
}

// A work area shorter than a frame has no slot for a sample: nothing is allocated, drawn or changed.
TEST_F(Gesturepath, AWorkAreaShorterThanAFrameChangesNothing) {
  const ProjectValue before = SketchProject({{0, 30}, {1, 100}});
  ASSERT_TRUE(Prepare(before));
  const CallOutcome outcome = Run({kOk}, Path(10, 100));
  EXPECT_EQ(outcome.result, 1);
  EXPECT_EQ(outcome.failure, 0);
  EXPECT_TRUE(outcome.problems.empty());
  EXPECT_EQ(Count("U_AllocateHandleClear"), 0);
  EXPECT_EQ(Count("BEE_StartGroup"), 0);
  EXPECT_TRUE(Trace("_FillRect").empty());
  EXPECT_TRUE(Trace("GetMouse").empty());
  EXPECT_EQ(SaveProject(), before);
}

// No mouse at all: the wait on the button ends through the host's failure frame with a message;
// the buffer and the pen are released and nothing changes.
TEST_F(Gesturepath, WithoutAMouseTheWaitEndsWithAMessage) {
  const ProjectValue before = SketchProject({{0, 30}, {10, 30}});
  ASSERT_TRUE(Prepare(before));
  const CallOutcome outcome = Run({Set(ItemAudio, "1"), kOk}, {}, false);
  EXPECT_EQ(outcome.failure, kHostErrWatchdog);
  ASSERT_EQ(outcome.problems.size(), 1u);
  EXPECT_NE(outcome.problems[0].find("no mouse script"), std::string::npos);
  EXPECT_EQ(LiveSoundObjects(), 0);
  EXPECT_EQ(SaveProject(), before);
}

// Every host call fails in turn. The code reaches the host (no buffer: the capture just ends);
// the sound, the buffer, the copy, the pen and the group are released; undo gives the project back.
TEST_F(Gesturepath, FailureSweepOverTheWholeCommand) {
  const ProjectValue before = SketchProject({{0, 30}, {4, 30}});
  ASSERT_TRUE(Prepare(before));
  const std::vector<DialogAction> answers = {Set(ItemAudio, "1"), Set(ItemSpeed, "0.5"), kOk};
  ASSERT_EQ(Run(answers, Path(10, 1000)).failure, 0);
  const int32_t calls = FallibleCallCount();
  ASSERT_GT(calls, 40);
  for (int32_t k = 1; k <= calls; ++k) {
    SCOPED_TRACE(k);
    LoadProject(before);
    ResetDialogRuntime();
    SetCompWindowSetup({kZoom, kOffsetH, kOffsetV});
    ScriptDialog(kDialog, answers);
    const auto path = Path(10, 1000);
    toolbox::SetTimedMouse(path.data(), path.size());
    ClearCallLog();
    InjectFailure(k, 0x7777);
    const CallOutcome outcome = module_->DoCommand(command_);
    ClearInjection();
    std::string failed;
    for (const HostCall& c : CallLog())
      if (c.args.find("-> injected") != std::string::npos) failed = c.name;
    ASSERT_FALSE(failed.empty());
    const bool unused = failed == "SND_Play" || failed == "SND_ClearPlaySpec" || failed == "SND_DisposeWorld" ||
                        (failed == "BEE_CompToLayerTime" && Count("BEE_StartGroup") > 0);
    if (failed == "CObject::operator new") {
      EXPECT_EQ(outcome.failure, kHostErrMemory);
    } else if (failed == "U_AllocateHandleClear") {
      EXPECT_EQ(outcome.failure, 0);
    } else if (!unused) {
      EXPECT_EQ(outcome.failure, 0x7777) << failed;
    }
    EXPECT_TRUE(outcome.problems.empty()) << failed << ": " << outcome.problems.front();
    EXPECT_FALSE(GroupOpen());
    EXPECT_EQ(LiveSoundObjects(), 0) << failed;
    EXPECT_EQ(LiveDialogObjects(), 0);
    if (GrafPort* window = CompWindowPort(0)) {
      EXPECT_EQ(window->pnMode, kPatCopy) << failed;
    }
    if (outcome.failure != 0) {
      if (!UndoNames().empty()) {
        EXPECT_TRUE(Undo());
      }
      EXPECT_EQ(SaveProject(), before) << failed;
    }
  }
}

}  // namespace
}  // namespace orv::test::gesturepath_cases

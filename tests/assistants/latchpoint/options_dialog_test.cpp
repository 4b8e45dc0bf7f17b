// SPDX-License-Identifier: MIT
// The options dialog over the real dialog runtime and Latchpoint's own resources: controls from
// the settings, the layer and effect point menus, what OK stores and Cancel leaves, the panes the
// check boxes and radio buttons govern, and a failure at every host call of opening and running.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "classlib/dialog_runtime.h"
#include "host_state.h"
#include "module_file.h"
#include "options_dialog.h"
#include "tracker_fixture.h"

namespace orv::test {
namespace {

using namespace orv::host::assist;
using A = DialogAction;

constexpr int32_t kCmdSave = 5001, kCmdLoad = 5002;

InstalledEffect PointEffect(const std::string& match, const std::string& display) {
  InstalledEffect fx{match + ".so", match, display, {}};
  fx.params = {{orv::ParamLayer, "Layer"}, {orv::ParamPoint, "Center", 2}, {orv::ParamFixedSlider, "Amount"},
               {orv::ParamPoint, "Corner", 2}};
  return fx;
}

LayerValue PlainLayer(const std::string& name, int16_t w, int16_t h, uint32_t flags, const std::string& footage = "") {
  LayerValue l;
  l.name = name;
  l.streams = {Constant(2, 2), Constant(3, 2), Constant(4, 2, 1, 1), Constant(5, 1)};
  l.source.width = w;
  l.source.height = h;
  l.source.flags = flags;
  l.source.footage = footage;
  return l;
}

// Layers: 1 the tracked one, 2 "target" (eligible), 3 without a source, 4 with a size but no
// footage flag, 5 unnamed footage (eligible, shown by its source's name).
ProjectValue OptionsProject(std::vector<EffectValue> trackedEffects = {}) {
  ProjectValue p = TrackProject(MovingFrames(1, 0, 0));
  auto& layers = p.comps[0].layers;
  layers.push_back(PlainLayer("no source", 0, 0, 0));
  layers.push_back(PlainLayer("no footage flag", 160, 120, 0));
  layers.push_back(PlainLayer("", 64, 48, 0x20, "plate.png"));
  layers[0].effects = std::move(trackedEffects);
  return p;
}

const ItemSnapshot& Item(const DialogRecord& r, int16_t item) { return r.atEntry[size_t(item - 1)]; }

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "orvane_options_" + std::to_string(getpid()) + "_" + name;
}

bool Same(const TrackerSettings& a, const TrackerSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class OptionsTest : public TrackerTest {
 protected:
  void SetUp() override {
    TrackerTest::SetUp();
    ResetDialogRuntime();
    InstalledEffect flat{"Flat.so", "ORV Flat", "Flat", {{orv::ParamLayer, "Layer"}, {orv::ParamFixedSlider, "Amount"}}};
    SetInstalledEffects({PointEffect("ORV Pointy", "Pointy"), flat});
    resources_ = NewResFile(host::ReadModuleResources(std::string(ORVANE_PLUGIN_DIR) + "/Latchpoint.so"));
  }

  void OpenOptions(std::vector<EffectValue> effects = {}, bool stabilizer = false) {
    Open(OptionsProject(std::move(effects)), stabilizer);
    TrackerSettings s;
    GetSettings(&m_, &s);
    s.targetLayer = LayerHandle(0, 1);
    s.frameDuration = {1, 30};
    SetSettings(&m_, &s);
  }

  // Makes, runs and disposes the dialog as the window does, inside a failure frame; answers the
  // failure that reached the frame (0 when none) and leaves RunDialog's answer in ok_.
  // The window keeps its resource file open meanwhile.
  // injectAt > 0 fails that host call of the dialog's with 0x7777.
  int32_t Run(std::vector<DialogAction> script, int32_t injectAt = 0) {
    ResetDialogRuntime();  // a dialog that failed before its loop left its answers queued
    ScriptDialog(kOptionsDialogId, std::move(script));
    ok_ = 0;
    uint8_t created = 0;
    EXPECT_EQ(FILE_OpenResFile(1, &created, resources_), 0);
    ClearCallLog();
    if (injectAt > 0) InjectFailure(injectAt, 0x7777);
    const int32_t failure = RunDialog();
    ClearInjection();
    dialogCalls_ = FallibleCallCount();
    FILE_CloseResFile(resources_);
    return failure;
  }
  int32_t RunDialog() {
    auto* dialog = new TrackerOptionsDialog;
    if (!dialog) return kHostErrMemory;
    struct Context {
      OptionsTest* test;
      TrackerOptionsDialog* dialog;
    } c{this, dialog};
    const int32_t failure = RunInHostFrame(
        [](void* p) {
          auto* c = static_cast<Context*>(p);
          const OptionsDialogSetup setup{(*c->test->resources_)->refNum, kCmdSave, kCmdLoad};
          c->dialog->ITrackerOptionsDialog(gNib, &c->test->m_, setup);
          c->test->ok_ = c->dialog->RunDialog();
        },
        &c);
    const int32_t disposeFailure = RunInHostFrame([](void* d) { static_cast<TrackerOptionsDialog*>(d)->Dispose(); },
                                                  dialog);
    EXPECT_EQ(LiveDialogObjects(), 0);
    return failure ? failure : disposeFailure;
  }

  // Runs the script once as it is, then once per fallible host call of that run with the call
  // failing: the failure reaches the frame with its code (out of memory for the dialog object),
  // nothing is left (checked by Close), G_inCoDE is balanced, and with `settingsKept` the model's
  // settings are as before unless OK stored them. Each run answers its file dialog with `file`.
  void FailureSweep(const std::vector<EffectValue>& effects, const std::vector<DialogAction>& script,
                    const std::string& file, bool settingsKept) {
    OpenOptions(effects);
    ScriptFileDialogs({file});
    ASSERT_EQ(Run(script), 0);
    const int32_t calls = dialogCalls_;
    ASSERT_GT(calls, 5);
    for (int32_t k = 1; k <= calls; ++k) {
      SCOPED_TRACE(k);
      OpenOptions(effects);
      const TrackerSettings before = Settings();
      ScriptFileDialogs({file});
      const int32_t failure = Run(script, k);
      std::string failed;
      for (const HostCall& c : CallLog())
        if (c.args.find("-> injected") != std::string::npos) failed = c.name;
      EXPECT_EQ(failure, failed == "CObject::operator new" ? kHostErrMemory : 0x7777) << failed;
      EXPECT_TRUE(TakeProblems().empty()) << failed;
      EXPECT_EQ(G_inCoDE, 0) << failed;
      if (settingsKept && !ok_) {
        EXPECT_TRUE(Same(Settings(), before)) << failed;
      }
      Close();
    }
  }

  const DialogRecord& Last() { return DialogHistory().back(); }
  static DialogAction Save() { return {A::Click, ItemSave}; }
  static DialogAction Load() { return {A::Click, ItemLoad}; }
  TrackerSettings Settings() {
    TrackerSettings s;
    GetSettings(&m_, &s);
    return s;
  }

  ResFileH resources_ = nullptr;
  uint8_t ok_ = 0;
  int32_t dialogCalls_ = 0;  // fallible host calls of the last run
};

// Controls shown from the tracker's settings: menus, their enabled entries and choices, the
// radio buttons, check boxes and fields, and the panes the boxes govern.
TEST_F(OptionsTest, TrackerControlsFromSettings) {
  OpenOptions({{"ORV Pointy"}, {"ORV Flat"}, {"ORV Pointy"}});
  TrackerSettings s = Settings();
  s.subpixelShift = 3;
  s.blurBeforeMatch = 1;
  s.blurRadius = 7;
  s.trackObscured = 0;
  s.tolerance = 45;
  s.trackFields = 1;
  s.frameDuration = {1001, 30000};
  s.applyToEffectPoint = 1;
  s.effectPointStream = 3 * 64 + 2;  // the second Pointy's corner
  SetSettings(&m_, &s);
  ASSERT_EQ(Run({{A::Escape}}), 0);
  const DialogRecord& r = Last();
  EXPECT_EQ(r.title, "Latchpoint Options");
  EXPECT_EQ(Item(r, ItemTargetLayer).popupItems,
            (std::vector<std::string>{"tracked", "target", "no source", "no footage flag", "plate.png"}));
  EXPECT_EQ(Item(r, ItemTargetLayer).disabledPopupItems, (std::vector<int16_t>{1, 3, 4}));
  EXPECT_EQ(Item(r, ItemTargetLayer).value, 2);
  EXPECT_EQ(Item(r, ItemEffectPoint).popupItems,
            (std::vector<std::string>{"Pointy/Center", "Pointy/Corner", "Pointy/Center", "Pointy/Corner"}));
  EXPECT_EQ(Item(r, ItemEffectPoint).value, 4);
  EXPECT_EQ(Item(r, ItemApplyTo).value, ItemEffectPointRadio);
  EXPECT_TRUE(Item(r, ItemEffectPoint).enabled);
  EXPECT_FALSE(Item(r, ItemTargetLayer).enabled);
  EXPECT_EQ(Item(r, ItemTrackFields).value, 1);
  EXPECT_EQ(Item(r, ItemSubpixelBox).value, 1);
  EXPECT_EQ(Item(r, ItemSubpixel).value, 3);
  EXPECT_TRUE(Item(r, ItemSubpixel).enabled);
  EXPECT_EQ(Item(r, ItemSubpixel).popupItems,
            (std::vector<std::string>{"1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128", "1/256"}));
  EXPECT_EQ(Item(r, ItemBlurBox).value, 1);
  EXPECT_EQ(Item(r, ItemBlurRadius).text, "7");
  EXPECT_TRUE(Item(r, ItemBlurRadius).enabled);
  EXPECT_EQ(Item(r, ItemObscuredBox).value, 0);
  EXPECT_EQ(Item(r, ItemTolerance).text, "45");
  EXPECT_FALSE(Item(r, ItemTolerance).enabled);
  EXPECT_EQ(Item(r, ItemFrameRate).text, "29.970029970029969");  // 30000 / 1001 as the field shows it
  EXPECT_FALSE(ok_);
  EXPECT_EQ(Settings().effectPointStream, s.effectPointStream);
}

// The stabiliser: "Layer:" chosen, both popups and the effect point radio inactive, only its own
// layer offered; OK makes that layer the target.
TEST_F(OptionsTest, StabilizerControlsAndOk) {
  OpenOptions({{"ORV Pointy"}}, true);
  ASSERT_EQ(Run({{A::Return}}), 0);
  const DialogRecord& r = Last();
  EXPECT_EQ(r.title, "Steadypoint Options");
  EXPECT_EQ(Item(r, ItemApplyTo).value, ItemLayerRadio);
  EXPECT_FALSE(Item(r, ItemTargetLayer).enabled);
  EXPECT_FALSE(Item(r, ItemEffectPoint).enabled);
  EXPECT_FALSE(Item(r, ItemEffectPointRadio).enabled);
  EXPECT_EQ(Item(r, ItemTargetLayer).disabledPopupItems, (std::vector<int16_t>{2, 3, 4, 5}));
  EXPECT_EQ(Item(r, ItemTargetLayer).value, 1);
  EXPECT_TRUE(ok_);
  EXPECT_EQ(Settings().targetLayer, m_.trackedLayer);
  EXPECT_EQ(Settings().applyToEffectPoint, 0);
}

// Without a point parameter on the tracked layer the effect point choice is not offered, even
// when the settings name an effect point.
TEST_F(OptionsTest, NoEffectPointOffered) {
  OpenOptions({{"ORV Flat"}});
  TrackerSettings s = Settings();
  s.applyToEffectPoint = 1;
  s.effectPointStream = 64;
  SetSettings(&m_, &s);
  ASSERT_EQ(Run({{A::Click, ItemEffectPointRadio}, {A::Return}}), 0);
  const DialogRecord& r = Last();
  EXPECT_TRUE(Item(r, ItemEffectPoint).popupItems.empty());
  EXPECT_FALSE(Item(r, ItemEffectPointRadio).enabled);
  EXPECT_EQ(Item(r, ItemApplyTo).value, ItemLayerRadio);
  EXPECT_EQ(r.refused.size(), 1u);
  EXPECT_TRUE(ok_);
  EXPECT_EQ(Settings().applyToEffectPoint, 0);
  EXPECT_EQ(Settings().targetLayer, LayerHandle(0, 1));
}

// What OK stores for the apply-to choice: an enabled layer entry, an effect point's code, and the
// previous target whenever the chosen layer entry is disabled or none is chosen.
TEST_F(OptionsTest, OkTarget) {
  struct Case {
    const char* name;
    int32_t startTarget;  // layer index, -1 none
    std::vector<DialogAction> script;
    int16_t expectedChoice;  // the layer entry chosen at entry
    int32_t target;          // layer index, -1 none
    int16_t effectPoint;     // expected code, 0: not applied to an effect point
  } cases[] = {
      {"current target kept", 1, {{A::Return}}, 2, 1, 0},
      {"another eligible layer", 1, {{A::Pick, ItemTargetLayer, "", 5}, {A::Return}}, 2, 4, 0},
      {"disabled entry refused", 1, {{A::Pick, ItemTargetLayer, "", 3}, {A::Return}}, 2, 1, 0},
      // Not eligible: the choice falls back to entry 1, the tracked layer, which OK must not store.
      {"ineligible target", 3, {{A::Return}}, 1, 3, 0},
      {"no target yet", -1, {{A::Return}}, 1, -1, 0},
      {"effect point", 1, {{A::Click, ItemEffectPointRadio}, {A::Pick, ItemEffectPoint, "", 2}, {A::Return}}, 2, 1,
       64 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenOptions({{"ORV Pointy"}});
    TrackerSettings s = Settings();
    s.targetLayer = c.startTarget < 0 ? nullptr : LayerHandle(0, c.startTarget);
    SetSettings(&m_, &s);
    ASSERT_EQ(Run(c.script), 0);
    EXPECT_EQ(Item(Last(), ItemTargetLayer).value, c.expectedChoice);
    EXPECT_TRUE(ok_);
    const TrackerSettings after = Settings();
    EXPECT_EQ(after.targetLayer, c.target < 0 ? nullptr : LayerHandle(0, c.target));
    EXPECT_EQ(after.applyToEffectPoint, c.effectPoint != 0);
    if (c.effectPoint) {
      EXPECT_EQ(after.effectPointStream, c.effectPoint);
    }
  }
}

// The typed frame rate becomes 16.16 frames per second rounded half away from zero, then the
// step's duration.
TEST_F(OptionsTest, FrameRateRounding) {
  struct Case {
    double rate;
    int32_t fixed;
  } kernel[] = {
      {30.0, 30 << 16},
      {30.0 + 0.5 / 65536, (30 << 16) + 1},  // exactly half: away from zero
      {30.0 + 0.49 / 65536, 30 << 16},
      {0.1, 6554},        // 6553.6
      {29.9997, 1966060}, // 1966060.34
  };
  for (const Case& c : kernel) EXPECT_EQ(FrameRateToFixed(c.rate), c.fixed) << c.rate;

  struct Typed {
    const char* text;
    TDB_TimeRecord duration;  // 65536 / fixed, reduced
  } typed[] = {
      {"25", {1, 25}},
      {"29.97", {32768, 982057}},  // 1964113.92 -> 1964114
      {"0.1", {32768, 3277}},      // 6553.6 -> 6554
      {"29.9997", {16384, 491515}},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.text);
    OpenOptions();
    ASSERT_EQ(Run({{A::Type, ItemFrameRate, t.text}, {A::Return}}), 0);
    EXPECT_TRUE(ok_);
    EXPECT_EQ(Settings().frameDuration.timeValue, t.duration.timeValue);
    EXPECT_EQ(Settings().frameDuration.timeScale, t.duration.timeScale);
  }
}

// Every other control as OK stores it, and nothing at all on Cancel.
TEST_F(OptionsTest, OkStoresAndCancelLeaves) {
  const std::vector<DialogAction> edits = {
      {A::Click, ItemTrackFields},          {A::Pick, ItemSubpixel, "", 4}, {A::Click, ItemBlurBox},
      {A::Type, ItemBlurRadius, "12"},      {A::Click, ItemObscuredBox},    {A::Type, ItemTolerance, "100"},
  };
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    OpenOptions();
    const TrackerSettings before = Settings();
    std::vector<DialogAction> script = edits;
    script.push_back({ok ? A::Return : A::Escape});
    ASSERT_EQ(Run(script), 0);
    EXPECT_TRUE(Last().refused.empty()) << Last().refused.front();
    EXPECT_EQ(ok_, ok);
    const TrackerSettings after = Settings();
    if (!ok) {
      EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
      continue;
    }
    EXPECT_EQ(after.trackFields, 1);
    EXPECT_EQ(after.subpixelShift, 4);
    EXPECT_EQ(after.blurBeforeMatch, 1);
    EXPECT_EQ(after.blurRadius, 12);
    EXPECT_EQ(after.trackObscured, 1);
    EXPECT_EQ(after.tolerance, 100);
    EXPECT_EQ(after.frameDuration.timeValue, 1);
    EXPECT_EQ(after.frameDuration.timeScale, 30u);
  }
}

// The check boxes and radio buttons govern other panes: what a person could then no longer do is
// refused.
TEST_F(OptionsTest, ControlsGovernPanes) {
  struct Case {
    const char* name;
    std::vector<DialogAction> script;
    size_t refusals;
    int16_t subpixelShift;
  } cases[] = {
      {"blur off: radius closed", {{A::Type, ItemBlurRadius, "5"}}, 1, 1},
      {"blur on: radius open", {{A::Click, ItemBlurBox}, {A::Type, ItemBlurRadius, "5"}}, 0, 1},
      {"obscured off: tolerance closed", {{A::Type, ItemTolerance, "5"}}, 1, 1},
      {"obscured on, off again", {{A::Click, ItemObscuredBox}, {A::Click, ItemObscuredBox}, {A::Type, ItemTolerance, "5"}},
       1, 1},
      {"sub-pixel off: steps closed", {{A::Click, ItemSubpixelBox}, {A::Pick, ItemSubpixel, "", 2}}, 1, 0},
      {"effect point chosen: layers closed",
       {{A::Click, ItemEffectPointRadio}, {A::Pick, ItemTargetLayer, "", 5}}, 1, 1},
      {"layer chosen again: layers open",
       {{A::Click, ItemEffectPointRadio}, {A::Click, ItemLayerRadio}, {A::Pick, ItemEffectPoint, "", 1},
        {A::Pick, ItemTargetLayer, "", 5}},
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenOptions({{"ORV Pointy"}});
    std::vector<DialogAction> script = c.script;
    script.push_back({A::Return});
    ASSERT_EQ(Run(script), 0);
    EXPECT_EQ(Last().refused.size(), c.refusals);
    EXPECT_EQ(Settings().subpixelShift, c.subpixelShift);
  }
}

// Sub-pixel matching off: the box is clear, and turning it on offers 1/2 rather than no step.
TEST_F(OptionsTest, SubpixelOffThenOn) {
  OpenOptions();
  TrackerSettings s = Settings();
  s.subpixelShift = 0;
  SetSettings(&m_, &s);
  ASSERT_EQ(Run({{A::Click, ItemSubpixelBox}, {A::Return}}), 0);
  EXPECT_EQ(Item(Last(), ItemSubpixelBox).value, 0);
  EXPECT_FALSE(Item(Last(), ItemSubpixel).enabled);
  EXPECT_EQ(Settings().subpixelShift, 1);
}

// Save... writes what the dialog shows and then puts the model's settings back, so Cancel after a
// save leaves the model as it was; Load... changes the model at once and the controls show it, so
// OK right after a load stores the loaded settings and Cancel keeps them.
TEST_F(OptionsTest, SaveAndLoadSettingsFiles) {
  const std::string path = TempPath("settings");
  std::remove((path + ".qzt").c_str());
  OpenOptions({{"ORV Pointy"}});
  const TrackerSettings before = Settings();
  ScriptFileDialogs({path});
  ASSERT_EQ(Run({{A::Type, ItemFrameRate, "25"}, {A::Click, ItemBlurBox}, {A::Type, ItemBlurRadius, "9"},
                 {A::Click, ItemEffectPointRadio}, {A::Pick, ItemEffectPoint, "", 2}, Save(), {A::Escape}}),
            0);
  EXPECT_FALSE(ok_);
  EXPECT_TRUE(Same(Settings(), before));
  ASSERT_EQ(FileRequests().size(), 1u);
  EXPECT_EQ(FileRequests()[0].kind, kFileRequestSave);
  EXPECT_EQ(FileRequests()[0].prompt, "Save Tracker settings as:");
  EXPECT_EQ(FileRequests()[0].name, "Untitled.qzt");
  ASSERT_TRUE(std::ifstream(path + ".qzt").good());  // the extension added to the chosen name

  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK after the load" : "Cancel after the load");
    OpenOptions({{"ORV Pointy"}});
    SetTrackType(&m_, TrackPositionAndRotation);
    ScriptFileDialogs({path + ".qzt"});
    ASSERT_EQ(Run({Load(), {ok ? A::Return : A::Escape}}), 0);
    EXPECT_EQ(FileRequests().back().kind, kFileRequestOpen);
    EXPECT_EQ(FileRequests().back().extensionFilter, "qzt");
    EXPECT_EQ(FileRequests().back().typeFilter, "QZAP");
    const TrackerSettings after = Settings();
    EXPECT_EQ(after.frameDuration.timeValue, 1);
    EXPECT_EQ(after.frameDuration.timeScale, 25u);
    EXPECT_EQ(after.blurBeforeMatch, 1);
    EXPECT_EQ(after.blurRadius, 9);
    EXPECT_EQ(after.applyToEffectPoint, 1);
    EXPECT_EQ(after.effectPointStream, 64 + 2);
    EXPECT_EQ(m_.trackType, TrackPosition);
  }
  std::remove((path + ".qzt").c_str());
}

// Save... stores what the fields show without OK's range check, so a value typed out of range is
// brought within the field's range instead of reaching the file (or failing the save).
TEST_F(OptionsTest, SaveKeepsValuesWithinTheFields) {
  const std::string path = TempPath("ranges.qzt");
  OpenOptions();
  ScriptFileDialogs({path});
  ASSERT_EQ(Run({{A::Type, ItemFrameRate, "0"}, {A::Click, ItemObscuredBox}, {A::Type, ItemTolerance, "999"}, Save(),
                 {A::Escape}}),
            0);
  OpenOptions();
  ScriptFileDialogs({path});
  ASSERT_EQ(Run({Load(), {A::Escape}}), 0);
  EXPECT_EQ(Settings().tolerance, 100);
  EXPECT_EQ(Settings().frameDuration.timeValue, 32768);  // 0.1 fps: 6554 in 16.16
  EXPECT_EQ(Settings().frameDuration.timeScale, 3277u);
  std::remove(path.c_str());
}

// The stabiliser's files: their own prompt, extension and filter.
TEST_F(OptionsTest, StabilizerFiles) {
  const std::string path = TempPath("steady.qzs");
  OpenOptions({}, true);
  ScriptFileDialogs({path, path});
  ASSERT_EQ(Run({Save(), Load(), {A::Return}}), 0);
  ASSERT_EQ(FileRequests().size(), 2u);
  EXPECT_EQ(FileRequests()[0].prompt, "Save Stabilizer settings as:");
  EXPECT_EQ(FileRequests()[0].name, "Untitled.qzs");
  EXPECT_EQ(FileRequests()[1].extensionFilter, "qzs");
  EXPECT_TRUE(std::ifstream(path).good());  // a name ending in the extension keeps it once
  EXPECT_TRUE(ok_);
  std::remove(path.c_str());
}

// The user's cancel of a file dialog is no error: the dialog goes on, the model is untouched.
TEST_F(OptionsTest, CancelledFileDialogs) {
  OpenOptions();
  const TrackerSettings before = Settings();
  ScriptFileDialogs({"", ""});
  ASSERT_EQ(Run({{A::Type, ItemBlurRadius, "3"}, Save(), Load(), {A::Escape}}), 0);
  EXPECT_EQ(FileRequests().size(), 2u);
  EXPECT_EQ(Last().answer, kCancelCommand);
  EXPECT_TRUE(Same(Settings(), before));
}

// A file that cannot be loaded ends the dialog with its error; the model keeps what it had.
TEST_F(OptionsTest, FailedLoadEndsTheDialog) {
  const std::string path = TempPath("bad.qzt");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t error;
  } cases[] = {
      {"not a chunk file", {'h', 'e', 'l', 'l', 'o'}, kHostErrEndOfFile},
      {"missing", {}, kHostErrNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path.c_str());
    if (!c.bytes.empty()) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                                      std::streamsize(c.bytes.size()));
    OpenOptions();
    const TrackerSettings before = Settings();
    ScriptFileDialogs({path});
    EXPECT_EQ(Run({Load(), {A::Return}}), c.error);
    EXPECT_FALSE(ok_);
    EXPECT_TRUE(Same(Settings(), before));
    EXPECT_EQ(ModuleOwnership().files, 0);
  }
  std::remove(path.c_str());
}

// A failure at any host call of a save or a load reaches the frame with its code; the file is
// closed and disposed, and a save puts the model's settings back first.
TEST_F(OptionsTest, FileFailureSweep) {
  const std::string path = TempPath("sweep.qzt");
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "load");
    FailureSweep({}, {{A::Type, ItemBlurRadius, "4"}, save ? Save() : Load(), {A::Escape}}, path, save);
    EXPECT_TRUE(std::ifstream(path).good());
  }
  std::remove(path.c_str());
}

TEST(OptionsKernels, EffectPointCodes) {
  struct Case {
    int32_t effect, param, code;
  } cases[] = {{0, 1, 64}, {0, 3, 66}, {2, 1, 192}, {0, 64, 127}, {0, 65, -1}, {510, 64, 32767}, {511, 1, -1},
               {0, 0, -1}, {-1, 1, -1}};
  for (const Case& c : cases) EXPECT_EQ(EffectPointCode(c.effect, c.param), c.code) << c.effect << ", " << c.param;
}

// A failure at any host call of opening and running the dialog reaches the frame with its code,
// and the dialog, its list and its panes are gone.
TEST_F(OptionsTest, FailureSweep) {
  FailureSweep({{"ORV Pointy"}}, {{A::Click, ItemEffectPointRadio}, {A::Return}}, "", true);
}

}  // namespace
}  // namespace orv::test

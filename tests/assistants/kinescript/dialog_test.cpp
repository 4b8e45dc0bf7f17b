// SPDX-License-Identifier: MIT
// The Kinescript module through its dialog, answered by script: what the dialog shows when it
// opens, Apply and its outcomes, the word popups, the popup sets, keys and program files.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "assistant_fixture.h"
#include "classlib/dialog_runtime.h"
#include "kinescript_fixture.h"

namespace orv::test {
namespace {

enum Item : int16_t { ItemApply = 1, ItemCancel, ItemProgram, ItemFunctions, ItemMath, ItemOperators, ItemConstants,
                      ItemLayer1, ItemProperty1, ItemChannel1, ItemLayer2, ItemProperty2, ItemChannel2, ItemErrors,
                      ItemMode, ItemSampleAt, ItemRate, ItemRateLabel, ItemKeyframesOnly, ItemLoad, ItemSave,
                      ItemProgress = 29 };
constexpr uint16_t kCommandKey = 0x0100, kOptionKey = 0x0800;

DialogAction Act(DialogAction::Kind kind, int16_t item = 0, std::string text = {}, int32_t value = 0,
                 uint16_t modifiers = 0) {
  DialogAction a{kind, item, std::move(text), value};
  a.modifiers = modifiers;
  return a;
}
const DialogAction kApply = Act(DialogAction::Return);
const DialogAction kCancel = Act(DialogAction::Escape);

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "orvane_ks_" + std::to_string(getpid()) + "_" + name;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two layers (the second active), ten streams each, at 10 frames per second over one second.
ProjectValue Project() {
  ProjectValue p = TwoLayers();
  p.comps[0].frameDuration = {1, 10};
  p.comps[0].duration = {1, 1};
  p.comps[0].layers[0].inPoint.reset();
  p.comps[0].layers[0].outPoint.reset();
  p.activeComp = 0;
  p.activeLayer = 1;
  return p;
}

class Kinescript : public AssistantTest {
 protected:
  Kinescript() : AssistantTest("Kinescript") {}
  void TearDown() override {
    if (module_) {
      EXPECT_EQ(ModuleOwnership().lists, 0);
      EXPECT_EQ(ModuleOwnership().files, 0);
    }
    AssistantTest::TearDown();
  }
  CallOutcome Run(std::vector<DialogAction> answers, std::vector<std::string> files = {}) {
    ScriptDialog(5010, std::move(answers));
    ScriptFileDialogs(std::move(files));
    const CallOutcome out = module_->DoCommand(command_);
    EXPECT_TRUE(out.problems.empty()) << (out.problems.empty() ? "" : out.problems.front());
    return out;
  }
  const DialogRecord& Last() { return DialogHistory().back(); }
  const ItemSnapshot& End(int16_t item) { return Last().atEnd[size_t(item - 1)]; }
  const ItemSnapshot& Entry(int16_t item) { return Last().atEntry[size_t(item - 1)]; }
};

std::string Selected(const ItemSnapshot& text) {
  return text.text.substr(size_t(text.selectionStart), size_t(text.selectionEnd - text.selectionStart));
}

TEST_F(Kinescript, OpensOnTheActiveAndFirstLayersWithTheExample) {
  ASSERT_TRUE(Prepare(Project()));
  Run({kCancel});
  EXPECT_EQ(Last().answer, 101);
  EXPECT_EQ(Entry(ItemLayer1).popupItems, (std::vector<std::string>{"Solid 1", "Back"}));
  EXPECT_EQ(Entry(ItemLayer1).value, 2) << "row 1: the active layer";
  EXPECT_EQ(Entry(ItemLayer2).value, 1) << "row 2: the first layer";
  EXPECT_EQ(Entry(ItemProperty1).value, 4) << "Position";
  EXPECT_EQ(Entry(ItemProperty1).popupItems.size(), 10u);
  EXPECT_EQ(Entry(ItemChannel1).popupItems, (std::vector<std::string>{"All", "-", "X", "Y"}));
  EXPECT_EQ(Entry(ItemChannel1).value, 1);
  EXPECT_EQ(Entry(ItemErrors).text, "No Errors");
  EXPECT_EQ(Entry(ItemRate).text, "10");
  EXPECT_EQ(Entry(ItemMode).value, ItemSampleAt);
  EXPECT_EQ(Entry(ItemProgram).text.size(), 644u);
  EXPECT_EQ(std::count(Entry(ItemProgram).text.begin(), Entry(ItemProgram).text.end(), '\r'), 11);
  EXPECT_FALSE(Entry(ItemProgress).shown);
  EXPECT_EQ(Entry(ItemOperators).popupItems.size(), 13u);
  for (const std::string& op : Entry(ItemOperators).popupItems) EXPECT_NE(op, "!=");
  EXPECT_EQ(Entry(ItemMath).popupItems.size(), 27u);
  EXPECT_EQ(Entry(ItemFunctions).popupItems.size(), 17u);
  EXPECT_EQ(Entry(ItemConstants).popupItems.back(), "{1.0,1.0,1.0,1.0}");
}

TEST_F(Kinescript, ApplyOnTheExampleCopiesTheSecondRowIntoTheFirst) {
  ProjectValue p = Project();
  ASSERT_TRUE(Prepare(p));
  const CallOutcome out = Run({Act(DialogAction::Pick, ItemLayer1, {}, 1), Act(DialogAction::Pick, ItemLayer2, {}, 2),
                               kApply});
  EXPECT_EQ(out.failure, 0);
  EXPECT_EQ(Last().answer, 100);
  EXPECT_EQ(UndoNames(), std::vector<std::string>{"Kinescript"});
  const ProjectValue after = SaveProject();
  const StreamValue& copied = StreamOf(after, 3, 0);
  ASSERT_EQ(copied.keys.size(), 10u) << "one key per sample: 10 a second, the range's frames 0 to 9";
  const StreamValue& from = StreamOf(after, 3, 1);
  EXPECT_EQ(copied.keys.front().value[0], from.keys.front().value[0]);
  EXPECT_TRUE(after.comps[0].selection.empty());
  EXPECT_TRUE(Undo());
  EXPECT_EQ(StreamOf(SaveProject(), 3, 0).keys.size(), p.comps[0].layers[0].streams[3].keys.size());
}

}  // namespace
}  // namespace orv::test

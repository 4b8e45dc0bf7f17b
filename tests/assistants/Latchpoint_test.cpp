// SPDX-License-Identifier: MIT
// Latchpoint loaded from its own file: its commands, which projects enable them, and the command
// itself, which ends after its active-layer test until the tracking window exists.
#include <gtest/gtest.h>


#include "assistant_fixture.h"
#include "classlib/window_host.h"
#include "fixtures.h"
#include "loader.h"

namespace orv::test {
namespace {

using namespace orv::gp;

LayerValue SourceLayer(int16_t w, int16_t h, uint32_t flags) {
  LayerValue l;
  l.name = "layer";
  l.streams = {Constant(3, 2)};
  l.source.width = w;
  l.source.height = h;
  l.source.flags = flags;
  return l;
}

class Latchpoint : public AssistantTest {
 protected:
  Latchpoint() : AssistantTest("Latchpoint") {}
};

// Steadypoint: the active layer's source has a size, flag 0x20 and not 0x10. Latchpoint as well
// when another layer has a source with a size or flag 0x20.
TEST_F(Latchpoint, EnabledByTheLayersSources) {
  struct Row {
    const char* name;
    std::vector<LayerValue> layers;
    bool latchpoint, steadypoint;
  } rows[] = {
      {"footage and a second footage", {SourceLayer(64, 48, 0x20), SourceLayer(64, 48, 0x20)}, true, true},
      {"footage alone", {SourceLayer(64, 48, 0x20)}, false, true},
      {"second layer sized, no footage flag", {SourceLayer(64, 48, 0x20), SourceLayer(10, 0, 0)}, true, true},
      {"second layer footage flag, no size", {SourceLayer(64, 48, 0x20), SourceLayer(0, 0, 0x20)}, true, true},
      {"second layer neither", {SourceLayer(64, 48, 0x20), SourceLayer(0, 0, 0)}, false, true},
      {"active without the footage flag", {SourceLayer(64, 48, 0), SourceLayer(64, 48, 0x20)}, false, false},
      {"active excluded by 0x10", {SourceLayer(64, 48, 0x30), SourceLayer(64, 48, 0x20)}, false, false},
      {"active without size", {SourceLayer(0, 0, 0x20), SourceLayer(64, 48, 0x20)}, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ProjectValue p;
    CompValue c;
    c.layers = r.layers;
    p.comps = {c};
    p.activeComp = 0;
    p.activeLayer = 0;
    Prepare(p);  // once a row: the menu updates below need no fresh module
    for (int32_t kind : {2, 3, 4, 1}) {
      const CallOutcome update = module_->UpdateMenus(kind);
      EXPECT_EQ(update.failure, 0);
      const bool acts = kind >= 2;
      EXPECT_EQ(module_->IsEnabled(module_->commands()[0]), acts && r.latchpoint) << kind;
      EXPECT_EQ(module_->IsEnabled(module_->commands()[1]), acts && r.steadypoint) << kind;
    }
  }
}

// Both commands open the tracking window on the active layer and answer 1; without one they answer
// 0 after asking for it. The 29 window commands are obtained after the two menu commands.
TEST_F(Latchpoint, CommandsOpenTheWindowOnTheActiveLayer) {
  ProjectValue p;
  CompValue c;
  c.layers = {SourceLayer(64, 48, 0x20), SourceLayer(64, 48, 0x20)};
  p.comps = {c};
  p.activeComp = 0;
  p.activeLayer = 0;
  Prepare(p);
  int32_t unique = 0;
  for (const HostCall& call : CallLog()) unique += call.name == "NIM_GetUniqueCommand";
  EXPECT_EQ(unique, 31);
  ASSERT_EQ(module_->commands().size(), 2u);
  for (int32_t command : module_->commands()) {
    for (bool active : {true, false}) {
      SetActiveLayer(active ? 0 : -1, active ? 0 : -1);
      ClearCallLog();
      const CallOutcome outcome = module_->DoCommand(command);
      EXPECT_EQ(outcome.result, active ? 1 : 0);
      EXPECT_EQ(outcome.failure, 0);
      EXPECT_EQ(CallLog()[0].name, "NIM_GetActiveLayer");
      EXPECT_EQ(OpenWindows().size(), active ? 1u : 0u);
      if (active) {
        module_->Call([] {
          CloseAllWindows();
          return 0;
        });
      } else {
        EXPECT_EQ(CallLog().size(), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace orv::test

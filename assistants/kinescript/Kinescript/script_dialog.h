// SPDX-License-Identifier: MIT
// The Kinescript dialog: the program and its messages, the word popups, the two popup sets the
// program reads through pop_layer, pop_property and pop_channel, the sampling choice, Apply (the
// script run), and program files. Module state that outlives one dialog is here too.
#pragma once

#include "assistant_frame.h"
#include "dialog_frame.h"
#include "host_api.h"
#include "window_classes.h"

namespace orv::kinescript {

using namespace orv::gp;

struct ScriptSettings {
  BEE_ItemH compItem;
  BEE_LayerH activeLayer;
  TDB_TimeRecord startTime;
  TDB_TimeRecord endTime;
  TDB_TimeRecord stepTime;
  uint8_t keyframesOnly;
};

enum ScriptString { StrName, StrMenu, StrUntitled, StrProgramBuffer, StrSavePrompt, StrEquationBuffer, StrNoErrors };

// The dialog's commands, obtained at load in this order.
struct ScriptCommands {
  int32_t scriptSpare, runScript, saveProgram, loadProgram;
};

// What the module keeps while the host runs.
struct ScriptState {
  const ModuleData* data = nullptr;
  ScriptCommands commands{};
  ScriptSettings settings{};
  void** lastProgramText = nullptr;  // the text last applied and a zero byte
  int32_t lastProgramSize = 0;       // its length plus one
  // The composition of the last OK and, per set, its layer, property and channel items; -1 none.
  BEE_ItemH rememberedComp = nullptr;
  int16_t rememberedItems[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
  char programFileName[260] = {};
};
ScriptState& State();
const char* Text(int32_t index);

constexpr int16_t kDialogId = 5010;
constexpr int32_t kOkCommand = 100, kCancelCommand = 101;
constexpr int16_t kSampleAtItem = 16, kKeyframesOnlyItem = 19;
constexpr uint32_t kModuleCode = 0x8A000001;

extern const char kExampleProgram[];
constexpr int32_t kExampleProgramLength = 644;

class CScriptDLOG : public AssistantDialog {
 public:
  void IScriptDLOG(CDirectorOwner* owner, ResFileH resourceFile);
  uint8_t RunDialog(void* settings) override;
  void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
  void DoKeyDown(char key, uint8_t keyCode, EventRecord* event) override;
  void DoCommand(int32_t command) override;

  // What the run reads and changes.
  BEE_LayerH GetLayerOfSet(int32_t set);
  int16_t GetPropertyOfSet(int32_t set);
  int16_t GetChannelOfSet(int32_t set);
  static void SelectLine(CEditText* pane, int32_t position);

  CPopupPanePlus* layerPopup[2] = {};
  CPopupPanePlus* propertyPopup[2] = {};
  CPopupPanePlus* channelPopup[2] = {};
  CEditText* programText = nullptr;
  CEditText* errorsText = nullptr;
  CScrollPane* programScroll = nullptr;  // a vertical bar beside each text
  CScrollPane* errorsScroll = nullptr;
  CPopupPanePlus* functionsPopup = nullptr;
  CPopupPanePlus* mathPopup = nullptr;
  CPopupPanePlus* operatorsPopup = nullptr;
  CPopupPanePlus* constantsPopup = nullptr;
  CNumText* sampleRateText = nullptr;
  CRadioGroupPane* sampleModeGroup = nullptr;
  CRadioControl* sampleAtRadio = nullptr;
  CRadioControl* keyframesOnlyRadio = nullptr;
  CButton* loadButton = nullptr;
  CButton* saveButton = nullptr;
  CButton* applyButton = nullptr;
  CButton* cancelButton = nullptr;
  CProgressPane* progressBar = nullptr;
  LIST_H propertyCodes[2] = {};
  ScriptSettings settings{};
  uint8_t runFinished = 0;
  uint16_t disabledStreams[2] = {};  // per set, bit s: the property item of stream s is disabled

 protected:
  int32_t DisposeParts() override;

 private:
  bool HandleScriptCommand(int32_t command);
  void FillWordPopups();
  CScrollPane* MakeTextScroll(CEditText* text);
  int16_t FillLayerPopup(int32_t set, BEE_LayerH select);
  int16_t FillPropertyPopup(int32_t set);
  void AppendEffectParameters(int32_t set, BEE_LayerH layer);
  int16_t FillChannelPopup(int32_t set);
  bool PropertyEnabled(int32_t set, int16_t item) const;
  void PickWord(CPopupPanePlus* popup, int16_t item);
  void SetProgram(const char* bytes, int32_t length);
};

/// Apply: runs the program over the composition; *runFinished is 1 when the dialog is to end as OK.
void RunScript(CScriptDLOG* dialog, uint8_t* runFinished);
/// Save... and Load...: 0 also when the user cancels the file dialog.
int32_t SaveProgram(CScriptDLOG* dialog);
int32_t LoadProgram(CScriptDLOG* dialog);

}  // namespace orv::kinescript

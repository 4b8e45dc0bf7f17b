// SPDX-License-Identifier: MIT
// Apply: the dialog around one run of the program. The controls are put out of reach while it
// runs, the text is kept for the next opening, and the run's messages and the line they concern
// are shown afterwards.
#include <cstdio>

#include "host_api_curves.h"
#include "run_core.h"
#include "script_dialog.h"

namespace orv::kinescript {
namespace {

constexpr int16_t kBusyCursor = 4;

void ShowWordPopups(CScriptDLOG* d, bool show) {
  for (CPopupPanePlus* p : {d->functionsPopup, d->mathPopup, d->operatorsPopup, d->constantsPopup})
    show ? p->Show() : p->Hide();
}

void ActivateButtons(CScriptDLOG* d, bool active) {
  for (CButton* b : {d->loadButton, d->saveButton, d->applyButton, d->cancelButton})
    active ? b->Activate() : b->Deactivate();
}

void SamplingStarts(void* context) {
  auto* d = static_cast<CScriptDLOG*>(context);
  ShowWordPopups(d, false);
  d->progressBar->SetProgressValue(0, 1);
  d->progressBar->Show();
  static_cast<CWindowPlus*>(d->GetWindow())->Update();
}

void Progress(void* context, const TDB_TimeRecord& elapsed, const TDB_TimeRecord& total) {
  static_cast<CScriptDLOG*>(context)->progressBar->SetProgressValue(elapsed.timeValue, total.timeValue);
}

// The text as it stands, with a zero byte after it, in the module's kept block; false when no
// block could be had (nothing is kept then).
bool KeepText(CEditText* programText) {
  ScriptState& s = State();
  const int32_t length = programText->GetLength() + 1;
  if (length > s.lastProgramSize && s.lastProgramText) {
    U_FreeHandle(s.lastProgramText);
    s.lastProgramText = nullptr;
  }
  if (!s.lastProgramText) {
    s.lastProgramSize = 0;
    s.lastProgramText = U_AllocateHandleClear(kModuleCode, Text(StrProgramBuffer), length);
    if (!s.lastProgramText) return false;
  }
  s.lastProgramSize = length;
  HLock(s.lastProgramText);
  char* kept = static_cast<char*>(*s.lastProgramText);
  BlockMove(*programText->GetTextHandle(), kept, length - 1);
  kept[length - 1] = 0;
  return true;
}

// The run's end on every path: the controls back unless the dialog closes, the messages shown.
void EndRun(CScriptDLOG* d, bool finished, const char* messages, int32_t length, int32_t selectPos) {
  if (!finished) {
    ShowWordPopups(d, true);
    d->progressBar->Hide();
    ActivateButtons(d, true);
  }
  if (messages) d->errorsText->SetTextPtr(messages, length);
  if (selectPos >= 0) CScriptDLOG::SelectLine(d->programText, selectPos);
  _SetCursor(&qd.arrow);
}

}  // namespace

void RunScript(CScriptDLOG* d, uint8_t* runFinished) {
  *runFinished = 0;
  _SetCursor(*_GetCursor(kBusyCursor));
  ActivateButtons(d, false);
  ScriptSettings& s = d->settings;
  s.keyframesOnly = d->sampleModeGroup->GetSelectedItem() == kKeyframesOnlyItem;
  const TDB_TimeRecord frame = (*s.compItem)->frameDuration;
  s.stepTime = StepForRate(frame, d->sampleRateText->GetDoubleValue());
  if (!KeepText(d->programText)) return EndRun(d, false, nullptr, 0, -1);
  // A rate the frame's time scale cannot step would sample the same instant for ever. No program
  // runs, so the Errors field keeps what it showed and an alert says why.
  if (s.stepTime.timeValue <= 0) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "The sample rate is too high: this composition samples at most %u times per second.",
                  frame.timeScale);
    ErrorAlert(0, message);
    return EndRun(d, false, nullptr, 0, -1);
  }

  RunSettings run;
  run.composition = s.compItem;
  run.start = s.startTime;
  run.end = s.endTime;
  run.step = s.stepTime;
  for (int32_t set = 0; set < 2; ++set) {
    run.layerChoice[set] = d->layerPopup[set]->GetCheckedItem() - 1;
    run.propertyChoice[set] = d->GetPropertyOfSet(set);
    run.channelChoice[set] = d->GetChannelOfSet(set);
  }
  run.keyframesOnly = s.keyframesOnly;
  const RunHooks hooks{d, SamplingStarts, Progress};
  RunResult result;
  RunCore(static_cast<char*>(*State().lastProgramText), State().lastProgramSize, run, hooks, &result);
  *runFinished = result.runFinished();
  if (result.commitFailed) {
    // Some streams may have been replaced already; they stay one undo step.
    result.messageLength = std::snprintf(result.messages, sizeof result.messages,
                                         "The keyframes could not all be written (error %d).", result.failure);
  }
  EndRun(d, *runFinished, result.messages, result.messageLength, result.selectPos);
}

}  // namespace orv::kinescript

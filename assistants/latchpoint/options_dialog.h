// SPDX-License-Identifier: MIT
// The tracking window's options dialog (DLOG and DITL 7875): where the motion goes (a target layer
// or an effect point of the tracked layer), the tracking step's frame rate, fields, sub-pixel
// matching, blur and obscured tracking, and Save... and Load... of settings files. OK stores the
// edited settings in the model; Cancel leaves them, except what a load has already changed.
#pragma once

#include <cstdint>

#include "dialog_classes.h"
#include "tracker_model.h"

namespace orv::latchpoint {

constexpr int16_t kOptionsDialogId = 7875;

// DITL 7875's items the dialog works with.
enum OptionsItem : int16_t {
  ItemOk = 1, ItemCancel = 2, ItemApplyTo = 5, ItemLayerRadio = 6, ItemTargetLayer = 7, ItemEffectPointRadio = 8,
  ItemEffectPoint = 9, ItemFrameRate = 12, ItemTrackFields = 14, ItemFieldsNote = 15, ItemSubpixelBox = 16,
  ItemSubpixel = 17, ItemBlurBox = 19, ItemBlurRadius = 20, ItemObscuredBox = 22, ItemTolerance = 23, ItemSave = 25,
  ItemLoad = 26,
};

// What the window hands the dialog: the resource file it keeps open (its reference number) and
// the commands the entry obtained for the Save... and Load... buttons.
struct OptionsDialogSetup {
  int16_t resRefNum;
  int32_t cmdSaveSettings, cmdLoadSettings;
};

// The 16.16 frames per second of a typed rate, rounded half away from zero.
int32_t FrameRateToFixed(double rate);
// The effect point code of parameter p (from 1) of effect e (from 0), -1 when no int16 code holds it.
int32_t EffectPointCode(int32_t effect, int32_t param);

class TrackerOptionsDialog : public CDirDLOG {
 public:
  /// Builds the dialog from the window's resource file, fills the layer and effect point menus.
  /// Failures go through FailMirnErr; the dialog can be disposed afterwards.
  void ITrackerOptionsDialog(CDirectorOwner* owner, TrackerModel* model, const OptionsDialogSetup& setup);

  void Dispose() override;                                                            // 2
  void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;  // 7
  void DoCommand(int32_t command) override;                                           // 17
  /// Shows the model's settings and runs the dialog; on OK stores the edited settings. True on OK.
  virtual uint8_t RunDialog();                                                        // 57

 private:
  void FillTargetLayerMenu();
  int32_t FillEffectPointMenu();
  int32_t TargetItemEnabled(BEE_LayerH layer, uint8_t* enabled) const;
  void ApplyControlRule(CCollaborator* control, bool on);
  void SetControlsFromSettings(const TrackerSettings& s);
  void ReadSettingsFromControls(TrackerSettings* s);
  bool HandleOptionsCommand(int32_t command);
  int32_t SaveSettingsFile();
  int32_t LoadSettingsFile();
  LIST_H CompositionLayers() const;

  LIST_H effectPointCodes = nullptr;  // int16 code of each effect point menu item
  CPopupPanePlus* targetLayerPopup = nullptr;
  CPopupPanePlus* effectPointPopup = nullptr;
  CPopupPanePlus* subpixelPopup = nullptr;
  CNumText* frameRateText = nullptr;
  CNumText* blurText = nullptr;
  CNumText* toleranceText = nullptr;
  CRadioGroupPane* applyToGroup = nullptr;
  CRadioControl* layerRadio = nullptr;
  CRadioControl* effectPointRadio = nullptr;
  CCheckBox* trackFieldsBox = nullptr;
  CCheckBox* subpixelBox = nullptr;
  CCheckBox* blurBox = nullptr;
  CCheckBox* obscuredBox = nullptr;
  CButton* saveButton = nullptr;
  CButton* loadButton = nullptr;
  TrackerModel* model = nullptr;
  TrackerSettings settingsCopy{};
  OptionsDialogSetup setup{};
};

}  // namespace orv::latchpoint

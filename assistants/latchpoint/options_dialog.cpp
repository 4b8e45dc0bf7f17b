// SPDX-License-Identifier: MIT
#include "options_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "failure_frame.h"
#include "host_api_script.h"

namespace orv::latchpoint {
namespace {

constexpr int32_t kOkCommand = 100;
constexpr int16_t kPointParam = 6;  // the parameter kind of a 2-D point
constexpr int16_t kMaxSubpixelShift = 8;
constexpr uint32_t kSourceMovie = 0x20;

MenuHandle MenuOf(const CPopupPanePlus* popup) { return popup->GetPopupMenu()->GetMacMenu(); }

// Appends a C string as a menu item; a Pascal string holds 255 bytes, so a longer text is cut.
void AppendItem(MenuHandle menu, const char* text) {
  uint8_t item[256];
  CopyC2P(text, item);
  _AppendMenu(menu, item);
}

// A field's number within the field's own range: a value typed out of range reaches the settings
// only through Save..., which stores what the dialog shows without OK's range check.
double FieldValue(const CNumText* field) {
  return std::clamp(field->GetDoubleValue(), field->Minimum(), field->Maximum());
}

int16_t WholeFieldValue(const CNumText* field) { return int16_t(std::lround(FieldValue(field))); }

// The settings files of a window's kind.
struct FileKind {
  uint32_t type;
  const char* extension;  // appended to names
  const char* filter;     // of the open dialog
  int32_t savePrompt;
};
constexpr FileKind kTrackerFiles{FourCC("QZtr"), ".qzt", "qzt", StrSavePromptTracker};
constexpr FileKind kStabilizerFiles{FourCC("QZst"), ".qzs", "qzs", StrSavePromptStabilizer};
constexpr uint32_t kCreator = FourCC("QZAP");

const FileKind& FilesOf(const TrackerModel* m) { return m->isStabilizer ? kStabilizerFiles : kTrackerFiles; }

// A settings file from the file dialog to its disposal; what is open is closed whatever happened.
struct SettingsFile {
  FILE_H file = nullptr;
  SLU_H slu = nullptr;
  bool opened = false;

  int32_t Open(int16_t permission) {
    int32_t err = FILE_Open(permission, file);
    opened = err == 0;
    if (err == 0) err = SLU_InitFile(file, 0, &slu);
    return err;
  }
  // Answers err, or the first error of the closing when err is 0.
  int32_t Finish(int32_t err) {
    auto keep = [&err](int32_t e) {
      if (err == 0) err = e;
    };
    if (slu) keep(SLU_DisposeFile(slu));
    if (opened) keep(FILE_Close(file));
    if (file) keep(FILE_Dispose(file));
    *this = {};
    return err;
  }
};

int32_t NoCancel(int32_t err) { return err == kHostErrCancelled ? 0 : err; }

}  // namespace

int32_t FrameRateToFixed(double rate) { return int32_t(std::lround(rate * 65536.0)); }

int32_t EffectPointCode(int32_t effect, int32_t param) {
  if (effect < 0 || param < 1 || param > 64) return -1;
  const int32_t code = (effect + 1) * 64 + (param - 1);
  return code <= INT16_MAX ? code : -1;
}

void TrackerOptionsDialog::ITrackerOptionsDialog(CDirectorOwner* owner, TrackerModel* m,
                                                 const OptionsDialogSetup& s) {
  setup = s;
  UseResFile(s.resRefNum);
  IDirDLOG(kOptionsDialogId, owner);
  targetLayerPopup = GetPopupPanePlus(ItemTargetLayer);
  effectPointPopup = GetPopupPanePlus(ItemEffectPoint);
  subpixelPopup = GetPopupPanePlus(ItemSubpixel);
  frameRateText = GetNumText(ItemFrameRate);
  blurText = GetNumText(ItemBlurRadius);
  toleranceText = GetNumText(ItemTolerance);
  applyToGroup = GetRadioGroupPane(ItemApplyTo);
  layerRadio = GetRadioButton(ItemLayerRadio);
  effectPointRadio = GetRadioButton(ItemEffectPointRadio);
  trackFieldsBox = GetCheckBox(ItemTrackFields);
  subpixelBox = GetCheckBox(ItemSubpixelBox);
  blurBox = GetCheckBox(ItemBlurBox);
  obscuredBox = GetCheckBox(ItemObscuredBox);
  GetEditText(ItemFieldsNote);  // fetched as the others are, not used
  saveButton = GetButton(ItemSave);
  loadButton = GetButton(ItemLoad);
  saveButton->SetClickCmd(s.cmdSaveSettings);
  loadButton->SetClickCmd(s.cmdLoadSettings);
  model = m;

  FillTargetLayerMenu();
  ORV_FAIL(LIST_New(0, sizeof(int16_t), 8, 1, &effectPointCodes));
  const int32_t err = FillEffectPointMenu();
  ORV_FAIL(err);
}

LIST_H TrackerOptionsDialog::CompositionLayers() const { return (*(*model->trackedLayer)->compItem)->layerList; }

// The tracker moves another layer that has a visual source; the stabiliser only its own layer.
int32_t TrackerOptionsDialog::TargetItemEnabled(BEE_LayerH layer, uint8_t* enabled) const {
  *enabled = 0;
  if (model->isStabilizer) {
    *enabled = layer == model->trackedLayer;
    return 0;
  }
  if (layer == model->trackedLayer) return 0;
  int16_t w = 0, h = 0;
  if (int32_t err = BEE_GetSourceDimensions(layer, &w, &h, nullptr)) return err;
  const BEE_ItemH source = (*layer)->sourceItem;
  *enabled = (w != 0 || h != 0) && source && ((*source)->sourceFlags & kSourceMovie);
  return 0;
}

void TrackerOptionsDialog::FillTargetLayerMenu() {
  TrackerSettings settings;
  ORV_FAIL(GetSettings(model, &settings));
  targetLayerPopup->ClearMenu();
  const MenuHandle menu = MenuOf(targetLayerPopup);
  const LIST_H layers = CompositionLayers();
  int32_t count = 0;
  ORV_FAIL(LIST_GetNumItems(layers, &count));
  int16_t selection = 0;
  for (int32_t i = 0; i < count && i < INT16_MAX; ++i) {
    int32_t word = 0;
    ORV_FAIL(LIST_Get4Item(layers, i, &word));
    const auto layer = reinterpret_cast<BEE_LayerH>(word);
    BEE_LayerInfo info;
    ORV_FAIL(BEE_GetLayerInfo(layer, &info));
    AppendItem(menu, info.name[0] ? info.name : info.sourceName);
    const auto item = int16_t(i + 1);
    uint8_t enabled = 0;
    ORV_FAIL(TargetItemEnabled(layer, &enabled));
    if (!enabled) DisableItem(menu, item);
    else if (model->isStabilizer || layer == settings.targetLayer) selection = item;
  }
  targetLayerPopup->SetComboBox();
  targetLayerPopup->SelectMenuItem(selection ? selection : 1);
}

int32_t TrackerOptionsDialog::FillEffectPointMenu() {
  TrackerSettings settings;
  if (int32_t err = GetSettings(model, &settings)) return err;
  if (int32_t err = LIST_RemoveRange(effectPointCodes, 0, -1)) return err;
  effectPointPopup->ClearMenu();
  const MenuHandle menu = MenuOf(effectPointPopup);
  const LIST_H parade = (*model->trackedLayer)->effectParade;
  int32_t effects = 0;
  if (parade) {
    if (int32_t err = LIST_GetNumItems(parade, &effects)) return err;
  }
  int16_t selection = 0;
  for (int32_t e = 0; e < effects; ++e) {
    FLT_SeqH seq = nullptr;
    FLT_PFInfo effectInfo;
    if (int32_t err = FLT_GetParadeSeq(parade, e, &seq)) return err;
    if (int32_t err = FLT_InqPFInfo(0, seq, &effectInfo)) return err;
    const int32_t params = (*seq)->paramCount;
    for (int32_t p = 1; p < params; ++p) {
      FLT_ParamInfo paramInfo;
      if (int32_t err = FLT_SeqInqParamInfo(seq, p, 0, &paramInfo)) return err;
      const int32_t code = EffectPointCode(e, p);
      if (paramInfo.kind != kPointParam || code < 0) continue;
      char paramName[kParamNameSize];
      if (int32_t err = FLT_SeqInqParamName(seq, p, paramName)) return err;
      char text[256];
      std::snprintf(text, sizeof text, "%s/%s", effectInfo.displayName, paramName);
      const auto code16 = int16_t(code);
      if (int32_t err = LIST_Insert(&code16, -1, effectPointCodes)) return err;
      AppendItem(menu, text);
      if (settings.applyToEffectPoint && code16 == settings.effectPointStream) selection = CountMItems(menu);
    }
  }
  effectPointPopup->SetComboBox();
  if (CountMItems(menu) > 0) effectPointPopup->SelectMenuItem(selection ? selection : 1);
  return 0;
}

// What turning a radio button or check box on or off changes in the other panes.
void TrackerOptionsDialog::ApplyControlRule(CCollaborator* control, bool on) {
  if (control == layerRadio && on) {
    effectPointPopup->Deactivate();
    targetLayerPopup->Activate();
  } else if (control == effectPointRadio && on) {
    targetLayerPopup->Deactivate();
    effectPointPopup->Activate();
  } else if (control == subpixelBox) {
    on ? subpixelPopup->Activate() : subpixelPopup->Deactivate();
  } else if (control == blurBox) {
    on ? blurText->Enable() : blurText->Disable();
  } else if (control == obscuredBox) {
    on ? toleranceText->Enable() : toleranceText->Disable();
  }
}

void TrackerOptionsDialog::ProviderChanged(CCollaborator* provider, int32_t reason, void* info) {
  if (reason == kReasonControlValue && info) ApplyControlRule(provider, *static_cast<const int16_t*>(info) != 0);
  CDirector::ProviderChanged(provider, reason, info);
}

void TrackerOptionsDialog::SetControlsFromSettings(const TrackerSettings& s) {
  if (s.isStabilizer) {
    targetLayerPopup->Deactivate();
    effectPointPopup->Deactivate();
    effectPointRadio->Deactivate();
    applyToGroup->SetSelectedItem(ItemLayerRadio);
  } else {
    applyToGroup->SetSelectedItem(s.applyToEffectPoint ? ItemEffectPointRadio : ItemLayerRadio);
  }
  if (CountMItems(MenuOf(effectPointPopup)) == 0) {
    effectPointRadio->Deactivate();
    applyToGroup->SetSelectedItem(ItemLayerRadio);
  }
  trackFieldsBox->SetValue(s.trackFields != 0);
  subpixelBox->SetValue(s.subpixelShift != 0);
  blurBox->SetValue(s.blurBeforeMatch != 0);
  obscuredBox->SetValue(s.trackObscured != 0);
  const TDB_TimeRecord& d = s.frameDuration;
  frameRateText->SetDoubleValue(d.timeValue != 0 ? double(d.timeScale) / d.timeValue : 0.0);
  blurText->SetDoubleValue(s.blurRadius);
  toleranceText->SetDoubleValue(s.tolerance);
  // With matching off the popup still offers a step, so turning the box on never reads "none".
  subpixelPopup->SelectMenuItem(int16_t(std::clamp<int32_t>(s.subpixelShift, 1, kMaxSubpixelShift)));

  // The panes the controls govern follow the values just set, as a click on each would leave them.
  if (!s.isStabilizer)
    ApplyControlRule(applyToGroup->GetSelectedItem() == ItemLayerRadio ? layerRadio : effectPointRadio, true);
  ApplyControlRule(subpixelBox, subpixelBox->GetValue() != 0);
  ApplyControlRule(blurBox, blurBox->GetValue() != 0);
  ApplyControlRule(obscuredBox, obscuredBox->GetValue() != 0);
}

void TrackerOptionsDialog::ReadSettingsFromControls(TrackerSettings* s) {
  s->trackFields = trackFieldsBox->GetValue() != 0;
  s->subpixelShift = subpixelBox->GetValue() ? subpixelPopup->GetCheckedItem() : 0;
  s->blurBeforeMatch = blurBox->GetValue() != 0;
  s->trackObscured = obscuredBox->GetValue() != 0;
  ORV_FAIL(TDB_FrameRate2Duration(FrameRateToFixed(FieldValue(frameRateText)), &s->frameDuration));
  s->blurRadius = WholeFieldValue(blurText);
  s->tolerance = WholeFieldValue(toleranceText);
  if (applyToGroup->GetSelectedItem() == ItemLayerRadio) {
    s->applyToEffectPoint = 0;
    // A disabled item (the tracked layer, one without a visual source) or none keeps the target.
    const int16_t checked = targetLayerPopup->GetCheckedItem();
    if (checked < 1) return;
    int32_t word = 0;
    ORV_FAIL(LIST_Get4Item(CompositionLayers(), checked - 1, &word));
    const auto layer = reinterpret_cast<BEE_LayerH>(word);
    uint8_t enabled = 0;
    ORV_FAIL(TargetItemEnabled(layer, &enabled));
    if (enabled) s->targetLayer = layer;
  } else {
    s->applyToEffectPoint = 1;
    const int16_t checked = effectPointPopup->GetCheckedItem();
    if (checked < 1) return;
    int16_t code = 0;
    ORV_FAIL(LIST_GetItem(effectPointCodes, checked - 1, &code));
    s->effectPointStream = code;
  }
}

uint8_t TrackerOptionsDialog::RunDialog() {
  ORV_FAIL(GetSettings(model, &settingsCopy));
  SetControlsFromSettings(settingsCopy);
  SetTitleC(Text(settingsCopy.isStabilizer ? StrOptionsTitleStabilizer : StrOptionsTitle));
  BeginDialog();
  if (DoModalDialog(kOkCommand) != kOkCommand) return 0;
  ReadSettingsFromControls(&settingsCopy);
  ORV_FAIL(SetSettings(model, &settingsCopy));
  return 1;
}

// Saves the model as the dialog shows it; the model's own settings are put back afterwards.
int32_t TrackerOptionsDialog::SaveSettingsFile() {
  TrackerSettings kept;
  ORV_FAIL(GetSettings(model, &kept));
  ReadSettingsFromControls(&settingsCopy);
  int32_t err = SetSettings(model, &settingsCopy);

  const FileKind& kind = FilesOf(model);
  FILE_Request request{};
  request.kind = kFileRequestSave;
  std::snprintf(request.prompt, sizeof request.prompt, "%s", Text(kind.savePrompt));
  std::snprintf(request.name, sizeof request.name, "%s", Text(StrUntitled));
  SettingsFile f;
  if (err == 0) err = CatExt(request.name, kFileNameSize, 0, kind.extension);
  if (err == 0) err = FILE_New(&request, 0, &f.file);
  if (err == 0) {
    SLU_Chunk chunk{};
    err = CatExt((*f.file)->name, kFileNameSize, 0, kind.extension);
    if (err == 0) err = FILE_Create(0, kind.type, kCreator, f.file);
    if (err == 0) err = f.Open(kFileWrite);
    if (err == 0) err = SLU_BeginChunkWrite(f.slu, kRifx, 0, kSluForm, &chunk);
    if (err == 0) err = WriteSettingsChunk(model, f.slu);
    if (err == 0) err = SLU_EndChunkWrite(f.slu, &chunk);
    err = f.Finish(err);
  }
  ORV_FAIL(SetSettings(model, &kept));
  return NoCancel(err);
}

namespace {

struct LoadRun {
  TrackerModel* model;
  SettingsFile file;
  int32_t err;
};

// The reading runs in a frame of its own: a failure raised inside (a layer lookup's) closes the
// file before it goes on.
void ReadSettings(void* context) {
  auto* run = static_cast<LoadRun*>(context);
  SLU_Chunk outer{};
  int32_t err = run->file.Open(kFileRead);
  if (err == 0) err = SLU_Descend(run->file.slu, kRifx, kSluForm, nullptr, &outer, 0);
  if (err == 0) err = ReadSettingsChunk(run->model, run->file.slu, nullptr);
  if (err == 0) err = SLU_Ascend(run->file.slu, &outer);
  run->err = run->file.Finish(err);
}

void CloseAfterFailure(void* context, int32_t) { static_cast<LoadRun*>(context)->file.Finish(0); }

}  // namespace

// Loads settings and tracked data into the model; the controls then show what was loaded.
int32_t TrackerOptionsDialog::LoadSettingsFile() {
  FILE_Request request{};
  request.kind = kFileRequestOpen;
  std::snprintf(request.typeFilter, sizeof request.typeFilter, "QZAP");
  std::snprintf(request.extensionFilter, sizeof request.extensionFilter, "%s", FilesOf(model).filter);
  LoadRun run{model, {}, 0};
  int32_t err = FILE_New(&request, 0, &run.file.file);
  if (err == 0) {
    const int32_t failure = RunFailureFrame(ReadSettings, CloseAfterFailure, &run);
    err = failure ? failure : run.err;
  }
  if (err != 0) return NoCancel(err);
  // The menus' choices follow the loaded target too, or OK would put the old one back.
  FillTargetLayerMenu();
  err = FillEffectPointMenu();
  ORV_FAIL(err);
  ORV_FAIL(GetSettings(model, &settingsCopy));
  SetControlsFromSettings(settingsCopy);
  return 0;
}

// The file operations may raise failures of their own, so G_inCoDE is raised only once they answer.
bool TrackerOptionsDialog::HandleOptionsCommand(int32_t command) {
  if (command != setup.cmdLoadSettings && command != setup.cmdSaveSettings) return false;
  const int32_t err = command == setup.cmdLoadSettings ? LoadSettingsFile() : SaveSettingsFile();
  ORV_FAIL(err);
  return true;
}

void TrackerOptionsDialog::DoCommand(int32_t command) {
  if (!HandleOptionsCommand(command)) CDirDLOG::DoCommand(command);
}

// The dialog goes whatever the list's disposal answers; its error is raised after.
void TrackerOptionsDialog::Dispose() {
  const LIST_H codes = effectPointCodes;
  effectPointCodes = nullptr;
  const int32_t err = codes ? LIST_Dispose(codes) : 0;
  CDirDLOG::Dispose();
  ORV_FAIL(err);
}

}  // namespace orv::latchpoint

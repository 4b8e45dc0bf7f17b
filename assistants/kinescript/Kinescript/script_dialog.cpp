// SPDX-License-Identifier: MIT
// The Kinescript dialog: building it, the word popups, the popup sets, opening and OK, the
// commands and keys, and the selection of a program line.
#include "script_dialog.h"

#include <cstdio>
#include <cstring>

#include "compiler.h"
#include "host_api_curves.h"
#include "host_api_script.h"
#include "host_api_tracker.h"

namespace orv::kinescript {

// Builds and runs the dialog in which a program is written, pointed at layers and applied.
// RunDialog fills the popups, restores remembered choices and the last program, and waits in the
// modal loop. Choosing a layer refills the property popup of its set, and choosing a property
// refills the channel popup, both through ProviderChanged. Commands pass through
// HandleScriptCommand first, then to the base class, and a finished run closes the dialog as OK.
// The script state outlives the dialog and carries the program, the file name and the chosen items
// to the next opening.
const char kExampleProgram[] =
    "// This Program Sets the value of the first set of popups to the\r"
    "// value of the second set of popups multiplied by a scale factor.\r"
    "\r"
    "//      LAYER                                  PROPERTY                     CHANNEL\r"
    "//      ------                                 ----------                     --------\r"
    "// 1: layer to copy values to         property copied to          channel of property to copy to\r"
    "// 2: layer to copy values from     property copied from     channel of property to copy from\r"
    "\r"
    "scale_factor = 1.0;\r"
    "value(pop_layer(1), pop_property(1)) [pop_channel(1)] =\r"
    "  value(pop_layer(2), pop_property(2)) [pop_channel(2)] * scale_factor;\r";
// The declared length leaves out the terminating zero that sizeof counts. Editing the example
// means changing the constant too, since RunDialog passes it as the text's length.
static_assert(sizeof kExampleProgram == kExampleProgramLength + 1);

namespace {

// ProviderChanged treats the ids from the first to the second, 5000 to 5003, as word popups, so
// the four must stay together.
constexpr int16_t kMenuFunctions = 5000, kMenuConstants = 5003;
// Indexed by set: 5004 to 5006 serve the first set and 5007 to 5009 the second.
constexpr int16_t kMenuLayer[2] = {5004, 5007}, kMenuProperty[2] = {5005, 5008}, kMenuChannel[2] = {5006, 5009};
constexpr int16_t kLayerStreams = 10;      // items 1 to 10: the layer's streams 0 to 9
constexpr int16_t kDefaultProperty = 4;    // Position
constexpr int16_t kFirstChannel = 3;       // after "All" and "-"
constexpr int16_t kMaxChannels = 4;
constexpr uint16_t kCommandKey = 0x0100, kOptionKey = 0x0800;
constexpr int16_t kScrollBarWidth = 16;

// An item's text is also what PickWord puts into the program, so a change here changes the
// inserted words.
const char* const kFunctions[] = {
    "value(LAYER, PROPERTY)", "velocity(LAYER, PROPERTY)", "effect_value(LAYER, EFFECT, PARAM)",
    "tangent(LAYER, PROPERTY)", "pop_layer(N)", "pop_property(N)", "pop_channel(N)", "time()", "frame_num()",
    "sample_num()", "frame_to_time(N)", "comp_audio_amplitude()", "layer_audio_amplitude(LAYER)",
    "layer_size(LAYER)", "layer_time_bounds(LAYER)", "print(V)", "tmap(TIME, EXPRESSION)"};
const char* const kMath[] = {
    "log(V)", "ceil(V)", "floor(V)", "round(V)", "sqrt(V)", "square(V)", "sin(V)", "asin(V)", "cos(V)", "acos(V)",
    "tan(V)", "atan(V)", "random(V)", "abs(V)", "exp(V)", "deg_to_rad(V)", "rad_to_deg(V)",
    "comp_to_layer(LAYER, V)", "layer_to_comp(LAYER, V)", "atan2(X, Y)", "pow(A, B)", "fmod(A, B)",
    "dot(V1, V2)", "cross(V1, V2)", "dist(V1, V2)", "length(V)", "normalize(V)"};
const char* const kOperators[] = {"+", "-", "*", "/", "=", "==", "<", "<=", ">", ">=", "&&", "||", "!"};
const char* const kConstants[] = {"comp_size", "comp_frame_duration", "start_time", "end_time", "step_time",
                                  "num_layers", "1.0", "{1.0,1.0}", "{1.0,1.0,1.0}", "{1.0,1.0,1.0,1.0}"};

MenuHandle MenuOf(CPopupPanePlus* popup) { return popup->GetPopupMenu()->GetMacMenu(); }

// The Menu Manager reads characters such as "(", "/", "<" and ";" in appended text as item
// attributes. A blank item is therefore appended first and its text set afterwards, which takes
// the characters as they are.
void AppendItem(MenuHandle menu, const char* text) {
  uint8_t pascal[256];
  CopyC2P(" ", pascal);
  _AppendMenu(menu, pascal);
  CopyC2P(text, pascal);
  SetMenuItemText(menu, CountMItems(menu), pascal);
}

template <size_t N>
void FillMenu(CPopupPanePlus* popup, const char* const (&words)[N]) {
  for (const char* word : words) AppendItem(MenuOf(popup), word);
  popup->SetComboBox();
}

// Goes from the last item down, since a deletion moves the later items up. Keeping 0 empties the
// menu; keeping 2 leaves "All" and "-" in a channel menu.
void DeleteItemsAfter(MenuHandle menu, int16_t keep) {
  for (int16_t i = CountMItems(menu); i > keep; --i) _DeleteMenuItem(menu, i);
}

// The three popups of a set go inactive without a layer to offer.
void ActivateSet(CPopupPanePlus* const (&popups)[3], bool active) {
  for (CPopupPanePlus* p : popups) active ? p->Activate() : p->Deactivate();
}

}  // namespace

void CScriptDLOG::IScriptDLOG(CDirectorOwner* owner, ResFileH resourceFile) {
  // Comes first, as the panes fetched below belong to the dialog it sets up.
  IAssistantDialog(kDialogId, owner, resourceFile);
  for (int32_t set = 0; set < 2; ++set) {
    // Holds the 16-bit property codes of the effect parameters in the set's property popup;
    // DisposeParts frees it.
    ORV_FAIL(LIST_New(0, 2, 8, 1, &propertyCodes[set]));
    // The first set uses items 8, 9 and 10, the second 11, 12 and 13.
    layerPopup[set] = GetPopupPanePlus(int16_t(8 + 3 * set));
    propertyPopup[set] = GetPopupPanePlus(int16_t(9 + 3 * set));
    channelPopup[set] = GetPopupPanePlus(int16_t(10 + 3 * set));
  }
  functionsPopup = GetPopupPanePlus(4);
  mathPopup = GetPopupPanePlus(5);
  operatorsPopup = GetPopupPanePlus(6);
  constantsPopup = GetPopupPanePlus(7);
  programText = GetEditText(3);
  errorsText = GetEditText(14);
  errorsText->Specify(false, true, false);
  programScroll = MakeTextScroll(programText);
  errorsScroll = MakeTextScroll(errorsText);
  sampleRateText = GetNumText(17);
  sampleModeGroup = GetRadioGroupPane(15);
  sampleAtRadio = GetRadioButton(kSampleAtItem);
  keyframesOnlyRadio = GetRadioButton(kKeyframesOnlyItem);
  const ScriptCommands& commands = State().commands;
  applyButton = GetButton(1);
  // Apply sends the run command instead of OK, so the dialog stays open until a run finishes.
  applyButton->SetClickCmd(commands.runScript);
  applyButton->SetDefault(true);
  cancelButton = GetButton(2);
  saveButton = GetButton(21);
  saveButton->SetClickCmd(commands.saveProgram);
  loadButton = GetButton(20);
  loadButton->SetClickCmd(commands.loadProgram);
  progressBar = static_cast<CProgressPane*>(FindViewByID(29));
  FillWordPopups();
  // The name offered by the first save; a completed save or load replaces it with the file's own.
  std::snprintf(State().programFileName, sizeof State().programFileName, "%s", Text(StrUntitled));
}

// Goes on after a failure and returns the first error. The handles are cleared, so a second call
// finds nothing to dispose.
int32_t CScriptDLOG::DisposeParts() {
  int32_t err = 0;
  for (LIST_H& codes : propertyCodes) {
    const int32_t e = codes ? LIST_Dispose(codes) : 0;
    codes = nullptr;
    if (err == 0) err = e;
  }
  return err;
}

// A vertical bar just right of the text, over its height and 3 pixels more above and below; the
// dialog's window disposes it.
CScrollPane* CScriptDLOG::MakeTextScroll(CEditText* text) {
  auto* scroll = new CScrollPane;
  if (!scroll) ORV_FAIL(kHostErrMemory);
  const Rect16 f = text->WindowFrame();
  scroll->IScrollPane(static_cast<CWindowPlus*>(GetWindow()), this, kScrollBarWidth, int16_t(text->Height() + 6),
                      int16_t(f.left + text->Width() + 2), int16_t(f.top - 3), 5, 5, false, true, false);
  scroll->InstallPanorama(text);
  return scroll;
}

void CScriptDLOG::FillWordPopups() {
  FillMenu(functionsPopup, kFunctions);
  FillMenu(mathPopup, kMath);
  FillMenu(operatorsPopup, kOperators);
  FillMenu(constantsPopup, kConstants);
}

BEE_LayerH CScriptDLOG::GetLayerOfSet(int32_t set) {
  const LIST_H layers = (*settings.compItem)->layerList;
  const int16_t item = layerPopup[set]->GetCheckedItem();
  // Popup items count from 1 and the list from 0; an item outside the list gives null, which
  // callers take as no layer.
  if (!layers || item < 1 || item > (*layers)->count) return nullptr;
  int32_t layer = 0;
  ORV_FAIL(LIST_Get4Item(layers, item - 1, &layer));
  // The list keeps the layer handles as 32-bit values, as FillLayerPopup also reads them.
  return reinterpret_cast<BEE_LayerH>(layer);
}

// Gives the property code of the chosen item: items 1 to 10 are streams 0 to 9, and later ones are
// looked up in the set's code list. Item 12 reads list index 1, the second effect parameter.
// Nothing chosen gives -1.
int16_t CScriptDLOG::GetPropertyOfSet(int32_t set) {
  const int16_t item = propertyPopup[set]->GetCheckedItem();
  if (item < 1) return -1;
  if (item <= kLayerStreams) return int16_t(item - 1);
  int16_t code = -1;
  ORV_FAIL(LIST_GetItem(propertyCodes[set], item - kLayerStreams - 1, &code));
  return code;
}

// "All", item 1, gives -2 and the first channel, item 3, gives 0, as the run settings expect.
int16_t CScriptDLOG::GetChannelOfSet(int32_t set) { return int16_t(channelPopup[set]->GetCheckedItem() - kFirstChannel); }

// Layers by name (the source's when the layer has none); the item of `select`, else 1; 0 when
// the composition has no layer, its set's popups then inactive.
int16_t CScriptDLOG::FillLayerPopup(int32_t set, BEE_LayerH select) {
  const MenuHandle menu = MenuOf(layerPopup[set]);
  DeleteItemsAfter(menu, 0);
  const LIST_H layers = (*settings.compItem)->layerList;
  const int16_t count = layers ? (*layers)->count : 0;
  // The returned item is a proposal: the caller has to select it, because filling the menu chooses
  // nothing by itself.
  int16_t item = count > 0 ? 1 : 0;
  for (int16_t i = 0; i < count; ++i) {
    int32_t handle = 0;
    ORV_FAIL(LIST_Get4Item(layers, i, &handle));
    const auto layer = reinterpret_cast<BEE_LayerH>(handle);
    BEE_LayerInfo info;
    ORV_FAIL(BEE_GetLayerInfo(layer, &info));
    AppendItem(menu, info.name[0] ? info.name : info.sourceName);
    if (layer == select) item = int16_t(i + 1);
  }
  layerPopup[set]->SetComboBox();
  CPopupPanePlus* const popups[3] = {layerPopup[set], propertyPopup[set], channelPopup[set]};
  ActivateSet(popups, count > 0);
  return item;
}

// Refills the property popup for the set's layer and returns the item to select: the former choice
// if it is still offered, else a default. Without a layer the menu stays empty and the result is
// 0.
int16_t CScriptDLOG::FillPropertyPopup(int32_t set) {
  CPopupPanePlus* popup = propertyPopup[set];
  // Read before the items are deleted, because it is compared with the new menu below.
  int16_t current = popup->GetCheckedItem();
  const MenuHandle menu = MenuOf(popup);
  DeleteItemsAfter(menu, 0);
  const BEE_LayerH layer = GetLayerOfSet(set);
  if (!layer) {
    popup->SetComboBox();
    return 0;
  }
  int16_t fallback = kDefaultProperty;
  // One bit for each of the ten streams, built anew for the layer; PropertyEnabled reads it.
  disabledStreams[set] = 0;
  for (int16_t s = 0; s < kLayerStreams; ++s) {
    StreamTextBlock text;
    ORV_FAIL(BEE_GetStreamText(layer, s, 1, &text));
    AppendItem(menu, text.name);
    bool offered = false;
    ORV_FAIL(Compiler::IsValidProperty(layer, s, &offered));
    if (offered) continue;
    // A stream that is not offered is disabled and not left out, so that item number minus one
    // remains the stream number.
    DisableItem(menu, int16_t(s + 1));
    disabledStreams[set] |= uint16_t(1u << s);
    // Works because the streams come in rising order: with streams 3 and 4 disabled the default
    // goes from item 4 to 5 and then to 6.
    if (s + 1 == fallback) ++fallback;
    // Zero marks the former choice as lost, so the default is used.
    if (s + 1 == current) current = 0;
  }
  // Must come before the items are counted, since the effect parameters are choices too.
  AppendEffectParameters(set, layer);
  popup->SetComboBox();
  const int16_t count = CountMItems(menu);
  // A former item number may lie past the end when the new layer has fewer effect parameters.
  if (current != 0 && current <= count) return current;
  // The default moved past every disabled stream: the first enabled item after it, else 1.
  while (fallback <= count && !PropertyEnabled(set, fallback)) ++fallback;
  return fallback <= count ? fallback : 1;
}

// Items above 10 are effect parameters and count as enabled. Item 4 tests bit 3 of the mask.
bool CScriptDLOG::PropertyEnabled(int32_t set, int16_t item) const {
  return item > kLayerStreams || !(disabledStreams[set] & (1u << (item - 1)));
}

// "effect/parameter" for every parameter of kind 1, 2, 3, 5 or 6, with its code in the set's list.
void CScriptDLOG::AppendEffectParameters(int32_t set, BEE_LayerH layer) {
  // Emptied first, so that the list index and the menu position of a parameter stay in step.
  ORV_FAIL(LIST_RemoveRange(propertyCodes[set], 0, -1));
  const LIST_H parade = (*layer)->effectParade;
  const int16_t effects = parade ? (*parade)->count : 0;
  for (int16_t e = 0; e < effects; ++e) {
    EffectParadeEntry entry{};
    ORV_FAIL(LIST_GetItem(parade, e, &entry));
    FLT_PFInfo effect;
    ORV_FAIL(FLT_InqPFInfo((*entry.effect)->installedNumber, 0, &effect));
    FLT_SeqH seq = nullptr;
    ORV_FAIL(FLT_GetParadeSeq(parade, e, &seq));
    // Starts at 1, so parameter 0 of an effect is not offered.
    for (int32_t p = 1; p < (*seq)->paramCount; ++p) {
      FLT_ParamInfo info;
      ORV_FAIL(FLT_SeqInqParamInfo(seq, p, 0, &info));
      if (info.kind < 1 || info.kind > 6 || info.kind == 4) continue;
      char name[32];
      ORV_FAIL(FLT_SeqInqParamName(seq, p, name));
      char item[160];
      // The two cuts allow at most 63 + 1 + 31 = 95 characters, well within the buffer.
      std::snprintf(item, sizeof item, "%.63s/%.31s", effect.displayName, name);
      AppendItem(MenuOf(propertyPopup[set]), item);
      // For the third effect (e = 2) and its parameter 5 the code is 3 * 64 + 4 = 196. The
      // smallest code is 64, clear of the stream codes 0 to 9.
      const int16_t code = int16_t((e + 1) * 64 + (p - 1));
      // Appended right after its menu item; GetPropertyOfSet relies on one code for each item in
      // the same order.
      ORV_FAIL(LIST_Insert(&code, -1, propertyCodes[set]));
    }
  }
}

// Rebuilds the channel items from the dimensions of the chosen property and returns the item to
// select. Without a layer or property the menu keeps just its first two items.
int16_t CScriptDLOG::FillChannelPopup(int32_t set) {
  CPopupPanePlus* popup = channelPopup[set];
  const int16_t current = popup->GetCheckedItem();
  const MenuHandle menu = MenuOf(popup);
  DeleteItemsAfter(menu, 2);
  const BEE_LayerH layer = GetLayerOfSet(set);
  const int16_t code = layer ? GetPropertyOfSet(set) : -1;
  int16_t count = 0;
  if (code >= 0) {
    StreamTextBlock text;
    ORV_FAIL(BEE_GetStreamText(layer, code, 1, &text));
    const StreamRef ref{layer, code};
    TDB_StreamH stream = nullptr;
    ORV_FAIL(BEE_StreamLookup(&ref, &stream));
    count = (*stream)->dimensionCount;
    // At most four channels are listed, even if the stream reports more dimensions.
    for (int16_t d = 0; d < count && d < kMaxChannels; ++d) {
      char number[8];
      std::snprintf(number, sizeof number, "%d", d + 1);
      char name[33];
      std::snprintf(name, sizeof name, "%.32s", text.dimensionNames[d]);
      // A dimension without a name is shown by its number, counted from 1.
      AppendItem(menu, name[0] ? name : number);
    }
  }
  popup->SetComboBox();
  // Three dimensions fill items 3 to 5. A former choice of 5 is kept there, but with two
  // dimensions the last valid item is 4 and the choice falls back to "All".
  return current >= kFirstChannel && current <= count + 2 && current <= CountMItems(menu) ? current : 1;
}

void CScriptDLOG::PickWord(CPopupPanePlus* popup, int16_t item) {
  uint8_t pascal[256];
  GetMenuItemText(MenuOf(popup), item, pascal);
  char word[256];
  // A Pascal string has its length in the first byte; at most 255 characters and the added zero
  // fit the buffer.
  std::memcpy(word, pascal + 1, pascal[0]);
  word[pascal[0]] = 0;
  programText->BecomeGopher(true);
  // Replaces the selection, or inserts at the caret when nothing is selected; the 1 lets the user
  // undo it.
  SendMessageA(programText->GetNativeControl(), EM_REPLACESEL, 1, word);
  // The space keeps the next picked or typed word apart from this one.
  programText->TypeChar(' ', 0, 0);
}

// Receives the notices of the popups and radio buttons and keeps the dependent panes in step.
// Refilling a popup ends in selecting an item, which passes the change on from layer to property
// to channel.
void CScriptDLOG::ProviderChanged(CCollaborator* provider, int32_t reason, void* info) {
  if (reason == kReasonPopupChoice) {
    const int32_t choice = *static_cast<int32_t*>(info);
    // The menu id is in the upper 16 bits and the item in the lower 16.
    const int16_t menu = int16_t(choice >> 16), item = int16_t(choice & 0xFFFF);
    if (menu >= kMenuFunctions && menu <= kMenuConstants)
      PickWord(static_cast<CPopupPanePlus*>(provider), item);
    for (int32_t set = 0; set < 2; ++set) {
      if (menu == kMenuLayer[set]) {
        const int16_t property = FillPropertyPopup(set);
        propertyPopup[set]->SelectMenuItem(1);
        propertyPopup[set]->SelectMenuItem(property);
      } else if (menu == kMenuProperty[set]) {
        const int16_t channel = FillChannelPopup(set);
        channelPopup[set]->SelectMenuItem(1);
        channelPopup[set]->SelectMenuItem(channel);
      }
    }
  } else if (reason == kReasonControlValue) {
    const bool on = *static_cast<int16_t*>(info) == 1;
    // Both radio buttons report their changes, so one turning on and the other turning off lead to
    // the same state of the rate field, in whichever order they arrive.
    if ((provider == sampleAtRadio && on) || (provider == keyframesOnlyRadio && !on)) sampleRateText->Enable();
    if ((provider == keyframesOnlyRadio && on) || (provider == sampleAtRadio && !on)) sampleRateText->Disable();
  }
  // The base class sees the notices handled above as well.
  CDirector::ProviderChanged(provider, reason, info);
}

void CScriptDLOG::SetProgram(const char* bytes, int32_t length) { programText->SetTextPtr(bytes, length); }

// Returns 1 when the dialog ended with OK and 0 otherwise. Of the caller's settings it writes back
// `keyframesOnly` alone.
uint8_t CScriptDLOG::RunDialog(void* settingsRecord) {
  ScriptSettings& s = *static_cast<ScriptSettings*>(settingsRecord);
  ScriptState& state = State();
  // The popup fills read the composition from this copy, so it must be made before them.
  settings = s;
  // Item numbers mean nothing in another composition; -1 fails the range checks below, so the
  // defaults stand.
  if (s.compItem != state.rememberedComp)
    for (auto& set : state.rememberedItems) set[0] = set[1] = set[2] = -1;
  // A remembered item the popup no longer has (a layer or effect removed since) or cannot choose
  // is passed over, and the popup keeps what it was filled with.
  auto exists = [](CPopupPanePlus* popup, int16_t item) { return item >= 1 && item <= CountMItems(MenuOf(popup)); };
  for (int32_t set = 0; set < 2; ++set) {
    const int16_t* remembered = state.rememberedItems[set];
    // The first set starts at the active layer, the second at the first layer; a remembered item
    // still in the menu goes before both.
    int16_t item = FillLayerPopup(set, set == 0 ? s.activeLayer : nullptr);
    if (remembered[0] >= 1 && remembered[0] <= CountMItems(MenuOf(layerPopup[set]))) item = remembered[0];
    if (item == 0) {
      // With no layer there is nothing to select, so the two dependent popups are filled directly
      // to clear them.
      FillPropertyPopup(set);
      FillChannelPopup(set);
      continue;
    }
    // Comes before the remembered property and channel are tried, because their popups are filled
    // in answer to this choice and not by a call here.
    layerPopup[set]->SelectMenuItem(item);
    if (exists(propertyPopup[set], remembered[1]) && PropertyEnabled(set, remembered[1]))
      propertyPopup[set]->SelectMenuItem(remembered[1]);
    // Item 2 is the "-" divider and cannot be chosen.
    if (exists(channelPopup[set], remembered[2]) && remembered[2] != kFirstChannel - 1)
      channelPopup[set]->SelectMenuItem(remembered[2]);
  }
  errorsText->SetTextCString(Text(StrNoErrors));
  // The reverse of a step: 20 units in a scale of 600 show as 30 samples a second. The test also
  // prevents a division by zero.
  if (s.stepTime.timeValue > 0) sampleRateText->SetDoubleValue(double(s.stepTime.timeScale) / s.stepTime.timeValue);
  sampleModeGroup->SetSelectedItem(s.keyframesOnly ? kKeyframesOnlyItem : kSampleAtItem);
  // The remembered size counts the terminating zero, which the text pane does not take.
  if (state.lastProgramText) SetProgram(static_cast<const char*>(*state.lastProgramText), state.lastProgramSize - 1);
  else SetProgram(kExampleProgram, kExampleProgramLength);

  BeginDialog();
  // Any other ending returns before the present choices are recorded.
  if (DoModalDialog(state.commands.runScript) != kOkCommand) return 0;
  state.rememberedComp = s.compItem;
  for (int32_t set = 0; set < 2; ++set) {
    state.rememberedItems[set][0] = layerPopup[set]->GetCheckedItem();
    state.rememberedItems[set][1] = propertyPopup[set]->GetCheckedItem();
    state.rememberedItems[set][2] = channelPopup[set]->GetCheckedItem();
  }
  s.keyframesOnly = sampleModeGroup->GetSelectedItem() == kKeyframesOnlyItem;
  return 1;
}

// Returns true when the command was dealt with here, so that DoCommand does not pass it to the
// base class.
bool CScriptDLOG::HandleScriptCommand(int32_t command) {
  const ScriptCommands& c = State().commands;
  // Cancel with the Option key held puts the example program back and keeps the dialog open.
  if (command == kCancelCommand && U_ModKeyDown(int16_t(kOptionKey))) {
    SetProgram(kExampleProgram, kExampleProgramLength);
    return true;
  }
  if (command == c.scriptSpare) return true;
  if (command == c.runScript) {
    // Sets `runFinished`, which DoCommand tests as soon as this returns.
    RunScript(this, &runFinished);
    return true;
  }
  if (command == c.loadProgram) {
    // A cancelled file dialog comes back as 0, so it does not raise a failure here; saving works
    // alike.
    ORV_FAIL(LoadProgram(this));
    return true;
  }
  if (command == c.saveProgram) {
    ORV_FAIL(SaveProgram(this));
    return true;
  }
  return false;
}

void CScriptDLOG::DoCommand(int32_t command) {
  if (!HandleScriptCommand(command)) CDirDLOG::DoCommand(command);
  // Tested after the command is handled, so a run that finished ends the modal loop with OK, and
  // RunDialog then records the choices.
  if (runFinished) CDirDLOG::DoCommand(kOkCommand);
}

// Command-S and command-O click Save... and Load...; other keys are dropped.
void CScriptDLOG::DoKeyDown(char, uint8_t, EventRecord* event) {
  const ScriptCommands& c = State().commands;
  // The table is passed without a length; the empty last row marks its end.
  const KeyCommandRow table[] = {{kCommandKey, 0, 'S', c.saveProgram}, {kCommandKey, 0, 'O', c.loadProgram}, {}};
  const int32_t command = TranslateKeyToCommand(table, event);
  // Goes through the button, whose click command is the same one, instead of sending the command
  // directly.
  if (command == c.saveProgram) saveButton->SimulateClick();
  else if (command == c.loadProgram) loadButton->SimulateClick();
  else if (command != 0) DoCommand(command);
}

// The line holding `position` (kept within the text), from after the line end before it to the
// next line end; LF, CR LF and CR end a line alike, as the run counts them.
void CScriptDLOG::SelectLine(CEditText* pane, int32_t position) {
  const int32_t length = pane->GetLength();
  const char* text = *pane->GetTextHandle();
  if (position < 0) position = 0;
  if (position > length) position = length;
  // In "a=1;", CR, "b=2;" the position 7 lies in the second line: the search back meets the CR at
  // 4 and gives start 5, and the search forward finds no line end and leaves 9, the length.
  int32_t start = 0, end = length;
  for (int32_t i = position - 1; i >= 1; --i)
    if (text[i] == '\r' || text[i] == '\n') {
      start = i + 1;
      break;
    }
  // Starts at the position itself, so one that falls on a line end selects the line which that
  // character closes, without the line end.
  for (int32_t i = position; i < length; ++i)
    if (text[i] == '\r' || text[i] == '\n') {
      end = i;
      break;
    }
  pane->SetSelection(start, end, true);
  // Follows the selection, since it brings that selection into view.
  pane->ScrollToSelection();
}

}  // namespace orv::kinescript

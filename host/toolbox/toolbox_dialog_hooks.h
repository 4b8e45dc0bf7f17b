// SPDX-License-Identifier: MIT
// The host's side of the toolbox dialog manager: the resources that are current, the script a
// dialog is answered by, and what tests look at. Not for modules.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "classlib/dialog_runtime.h"
#include "toolbox_dialogs.h"

namespace orv::toolbox {

struct ToolboxResource {
  std::string type;  // four characters ("DLOG", "DITL", "MNUU")
  int32_t id = 0;
  std::vector<uint8_t> bytes;
};

/// The current resource file: GetNewDialog and _GetMenu read from it (the effect host makes an
/// effect's resources current during CmdOptionsDialog).
ORV_TOOLBOX_EXPORT void SetResources(std::vector<ToolboxResource> resources);

/// One step of a dialog's script: a raw event, or an answer as `assist` gives it (a click on an
/// item, typing into it, setting it, OK, Cancel):
///  - typing replaces an edit text's contents and hits its item;
///  - setting a check box or radio button to a value it lacks is one click on it (a mouse down at
///    its centre), to the value it has nothing; an edit text is typed into;
///  - setting (or picking) the user item that carries a font popup picks a font by its name (case
///    ignored) or its number in the menu: a click on the popup whose menu answers that entry;
///  - Return is Enter and Escape is Command-period, both through the module's filter.
using DialogStep = std::variant<EventRecord, host::assist::DialogAction>;

/// The script of the next dialog. When none is queued, the next answers registered with the
/// assistant runtime's ScriptDialog (for that DLOG id, or for any) are taken. Showing a dialog
/// queues one update event first. When the script runs out, Command-period is sent through the
/// filter and the dialog is recorded as unanswered; more than kDialogPollCap further calls of
/// ModalDialog answer item 2 (Cancel) and record a fault. Every dialog goes into the assistant
/// runtime's DialogHistory (items at the first ModalDialog, refused answers, the last item).
ORV_TOOLBOX_EXPORT void ScriptModalDialog(std::vector<DialogStep> steps);
constexpr int kDialogPollCap = 10000;

/// PopUpMenuSelect's answers for clicks given as raw events: the entry (0: none chosen).
ORV_TOOLBOX_EXPORT void QueuePopupChoices(std::vector<int16_t> entries);

/// The screen (GetMainDevice, GetSystemMetrics) and the combo box's item height.
ORV_TOOLBOX_EXPORT void SetScreen(int16_t width, int16_t height);
ORV_TOOLBOX_EXPORT void SetComboItemHeight(int32_t height);

struct DialogObservations {
  int32_t beeps = 0;              // SysBeep calls
  uint32_t ticks = 0;             // TickCount's clock
  int32_t liveDialogs = 0;        // dialogs not disposed
  int32_t liveControls = 0;       // native controls not destroyed
  int32_t popupWidth = 0;         // the menu's width and height when PopUpMenuSelect last showed it
  int32_t popupHeight = 0;
  uint32_t scrapType = 0;         // the desk scrap: its type (0 empty) and bytes
  std::string scrapText;
  std::vector<int32_t> comboHeights;  // the height of each combo box made (bottom - top)
  std::string damagedResource;        // the first DLOG, DITL or MNUU GetNewDialog or _GetMenu
                                      // refused as damaged: what is wrong with it ("" none)
};
ORV_TOOLBOX_EXPORT DialogObservations ObserveDialogs();
ORV_TOOLBOX_EXPORT void SetScrap(uint32_t type, const std::string& bytes);

/// The address the trap table holds for a trap (the host's own routine unless a module set one).
ORV_TOOLBOX_EXPORT void* TrapAddress(uint16_t trap);

}  // namespace orv::toolbox

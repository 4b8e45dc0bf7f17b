// SPDX-License-Identifier: MIT
// The host's side of a dialog: the window read from "DLOG", one pane per "DITL" item, and the
// state of the modal loop. Internal to the host library.
#pragma once

#include <string>
#include <vector>

#include "dialog_classes.h"
#include "dialog_runtime.h"
#include "resource_parser.h"

namespace orv::gp {

struct DialogState {
  int16_t dlogId = 0;
  std::string title;
  orv::host::assist::ResourceRect rect;
  std::vector<orv::host::assist::ItemSpec> specs;  // item n at n - 1
  std::vector<CPane*> panes;                       // item n at n - 1; owned
  CWindowPlus* window = nullptr;                   // the dialog's; disposed by its director

  bool modal = false, ended = false;
  int32_t defaultCommand = 0, endCommand = 0;
  // The running modal loop's script and record, and the modifiers held when it began. They live
  // here, not in the loop's frame: a module's failure jumps out of that frame past destructors,
  // and the module then disposes the dialog, which frees them and lets the keys go.
  orv::host::assist::DialogScript script;
  orv::host::assist::DialogRecord record;
  uint16_t modifiersBefore = 0;

  /// Reads the resources and makes the panes; throws ResourceError.
  void Build(CDirDLOG* dialog, int16_t id);
  void DisposePanes();
  CPane* Pane(int16_t item) const;
  const orv::host::assist::ItemSpec* Spec(int16_t item) const;
  bool EndsDialog(int32_t command) const;
  CRadioGroupPane* GroupOf(int16_t item) const;
  std::vector<orv::host::assist::ItemSnapshot> Snapshot() const;
  void Refuse(const std::string& why);
  /// Refuses the default command by the first number field outside its range.
  void RefuseOutOfRange();

  // The protected fields of the panes, for the builder.
  static void SetItem(CPane* pane, int16_t item, bool enabled, bool shown);
  static void SetEdit(CEditText* pane, const std::string& text, int32_t maxLength);
  static void SetRange(CNumText* pane, double minimum, double maximum, bool decimals);
  static void SetButton(CButton* pane, const std::string& title, int32_t command);
  static void AddMember(CRadioGroupPane* group, CRadioControl* radio);
  static void SetPopup(CPopupPane* pane, CPopupMenu* menu, MenuHandle handle, int16_t id);
};

}  // namespace orv::gp

namespace orv::host::assist {

constexpr int32_t kResNotFound = -192;

/// Raises a host error from inside the class library, as FailMirnErr would. The caller holds
/// nothing with a destructor across it.
void RaiseHostFailure(int32_t code);

/// Host-made objects are not counted as the module's calls (and cannot be failed by injection).
struct HostAllocation {
  HostAllocation();
  ~HostAllocation();
};

/// A toolbox menu made from items, and one freed; null handle on failure.
gp::MenuHandle NewMenu(const std::vector<std::string>& items);
void DisposeMenu(gp::MenuHandle menu);
std::vector<std::string> MenuItemsOf(gp::MenuHandle menu);
bool MenuItemEnabled(gp::MenuHandle menu, int16_t item);
/// Removes every item (CPopupPanePlus::ClearMenu).
void ClearMenuItems(gp::MenuHandle menu);

}  // namespace orv::host::assist

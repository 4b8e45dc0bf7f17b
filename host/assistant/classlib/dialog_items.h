// SPDX-License-Identifier: MIT
// The items of a module's dialogs as a person finds them, read from its resources without running
// it: number, kind, label, and the range a number field checks. `orvane params` lists them and
// `--dialog LABEL=VALUE` names an item by its label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resource_parser.h"

namespace orv::host::assist {

struct DialogItem {
  int16_t item = 0;
  ItemSpec spec;
  // A button's, check box's or radio button's own text; for a field or popup the static text just
  // left of it or just above it (else a popup's menu title); a static text's own text. Without a
  // trailing colon; empty when none.
  std::string label;
  std::vector<std::string> entries;  // a popup's menu entries as shown
};

struct ModuleDialog {
  int16_t id = 0;
  std::string title;
  std::vector<DialogItem> items;  // item n at n - 1
};

/// The label of item `index + 1` among the dialog's items, as DialogItem::label has it (without a
/// popup's menu title).
std::string ItemLabel(const std::vector<ItemSpec>& specs, size_t index);

/// The dialogs in a module's resources. Throws ModuleError or ResourceError.
std::vector<ModuleDialog> ReadModuleDialogs(const std::string& modulePath);

/// The number of the item a person can answer (no static text, group or progress bar) whose label
/// is `label`, case and a trailing colon ignored: 0 when none has it, -1 when several have it.
int16_t FindItemByLabel(const ModuleDialog& dialog, const std::string& label);

}  // namespace orv::host::assist

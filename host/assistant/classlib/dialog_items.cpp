// SPDX-License-Identifier: MIT
#include "dialog_items.h"

#include <map>

#include "module_file.h"
#include "text_match.h"

namespace orv::host::assist {
namespace {

// How close (pixels) a static text must sit to the item it names.
constexpr int kLabelGap = 16;

// Strips any mix of colons and spaces at the end: "Width : " becomes "Width", and ":" becomes
// empty. Leading spaces stay.
std::string WithoutColon(std::string text) {
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  return text;
}

bool Answerable(ItemSpec::Kind kind) {
  return kind != ItemSpec::Static && kind != ItemSpec::RadioGroup && kind != ItemSpec::Thermo;
}

bool OwnText(ItemSpec::Kind kind) {
  return kind == ItemSpec::Button || kind == ItemSpec::CheckBox || kind == ItemSpec::Radio;
}

// The text right before the item on its row (a static text, or a check box or radio button that
// introduces it), else, but for user areas (frames), the static text right above it.
std::string NearbyLabel(const std::vector<ItemSpec>& specs, const ItemSpec& spec) {
  // The item never finds itself here: ItemLabel asks only for kinds that the first test in the
  // loop skips.
  const ItemSpec* left = nullptr;
  const ItemSpec* above = nullptr;
  for (const ItemSpec& d : specs) {
    const ResourceRect& r = d.rect;
    const bool isStatic = d.kind == ItemSpec::Static;
    if ((!isStatic && !OwnText(d.kind)) || d.hidden || d.text.empty()) continue;
    // Ranges that merely touch do not overlap: a text with bottom 20 is not on the row of an item
    // with top 20, but it can be the one above it.
    const bool sameRow = r.top < spec.rect.bottom && spec.rect.top < r.bottom;
    const bool sameColumn = r.left < spec.rect.right && spec.rect.left < r.right;
    // With the item's left edge at 100, a text ending at 84 is 16 pixels away and counts, one
    // ending at 83 does not. Among several the nearest wins, and on a tie the earlier one.
    if (sameRow && r.right <= spec.rect.left && spec.rect.left - r.right <= kLabelGap &&
        (!left || r.right > left->rect.right))
      left = &d;
    if (isStatic && spec.kind != ItemSpec::User && sameColumn && r.bottom <= spec.rect.top &&
        spec.rect.top - r.bottom <= kLabelGap && (!above || r.bottom > above->rect.bottom))
      above = &d;
  }
  // A text on the left wins even if the one above is nearer.
  if (left) return left->text;
  return above ? above->text : "";
}

}  // namespace

// The index must be within specs. Radio groups and progress bars get an empty label.
std::string ItemLabel(const std::vector<ItemSpec>& specs, size_t index) {
  const ItemSpec& spec = specs[index];
  if (OwnText(spec.kind) || spec.kind == ItemSpec::Static) return WithoutColon(spec.text);
  return Answerable(spec.kind) ? WithoutColon(NearbyLabel(specs, spec)) : "";
}

std::vector<ModuleDialog> ReadModuleDialogs(const std::string& modulePath) {
  // Everything is collected first, since a dialog may come before the item list or menus it refers
  // to. If an id repeats, the later "DITL" or "MNUU" replaces the earlier, while each "DLOG" is
  // kept.
  std::map<int32_t, std::vector<uint8_t>> ditls;
  std::map<int32_t, MnuuResource> menus;
  std::vector<std::pair<int32_t, DlogResource>> dlogs;
  for (Resource& r : ReadModuleResources(modulePath)) {
    if (r.type == "DLOG") dlogs.emplace_back(r.id, ParseDlog(r.bytes));
    else if (r.type == "DITL") ditls[r.id] = std::move(r.bytes);
    else if (r.type == "MNUU") menus[r.id] = ParseMnuu(r.bytes);
  }
  std::vector<ModuleDialog> dialogs;
  for (const auto& [id, dlog] : dlogs) {
    const auto ditl = ditls.find(dlog.ditlId);
    // One dialog without its item list fails the whole read, whereas a missing menu only leaves
    // the popup's entries empty.
    if (ditl == ditls.end()) throw ResourceError("DLOG " + std::to_string(id) + ": no DITL " + std::to_string(dlog.ditlId));
    ModuleDialog dialog{int16_t(id), dlog.title, {}};
    for (const DitlItemResource& r : ParseDitl(ditl->second)) {
      DialogItem item{int16_t(dialog.items.size() + 1), DescribeItem(r), "", {}};
      if (const auto menu = menus.find(item.spec.menuId); item.spec.kind == ItemSpec::Popup && menu != menus.end())
        for (const MnuuItem& m : menu->second.items) item.entries.push_back(ShownText(m.text));
      dialog.items.push_back(std::move(item));
    }
    // Labels need a second pass over the full list, because the text naming a field may be listed
    // after it.
    std::vector<ItemSpec> specs;
    for (const DialogItem& item : dialog.items) specs.push_back(item.spec);
    for (DialogItem& item : dialog.items) {
      const ItemSpec& spec = item.spec;
      item.label = ItemLabel(specs, size_t(item.item - 1));
      if (item.label.empty() && spec.kind == ItemSpec::Popup)
        if (const auto menu = menus.find(spec.menuId); menu != menus.end()) item.label = WithoutColon(menu->second.title);
    }
    dialogs.push_back(std::move(dialog));
  }
  return dialogs;
}

int16_t FindItemByLabel(const ModuleDialog& dialog, const std::string& label) {
  int16_t found = 0;
  for (const DialogItem& d : dialog.items) {
    if (!Answerable(d.spec.kind) || d.label.empty() || !SameText(d.label, WithoutColon(label))) continue;
    // A second match ends the search: with "Size" on items 3 and 7 the answer is -1, not 3.
    if (found != 0) return -1;
    found = d.item;
  }
  return found;
}

}  // namespace orv::host::assist

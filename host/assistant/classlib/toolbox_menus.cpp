// SPDX-License-Identifier: MIT
// Toolbox menus (the popups' menus, built from "MNUU") and Pascal strings. A handle the host did
// not make, or an item outside the menu, changes nothing.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "dialog_state.h"
#include "host_state.h"

namespace orv::gp {
// Items and flags are parallel: disabled[i] belongs to items[i], so code that adds, erases or
// clears entries in one must do the same in the other. Callers count items from 1, so item 3 is at
// index 2.
struct MenuInfo {
  std::vector<std::string> items;
  std::vector<uint8_t> disabled;  // per item
};
}  // namespace orv::gp

namespace orv::host::assist {
namespace {

// A handle is the address of master, a pointer to a pointer. As master points into its own block,
// a block must not be copied or moved; the map holds it by unique_ptr, which keeps its address
// fixed.
struct MenuBlock {
  gp::MenuInfo info;
  gp::MenuInfo* master = &info;
};

std::map<const void*, std::unique_ptr<MenuBlock>>& Menus() {
  static std::map<const void*, std::unique_ptr<MenuBlock>> menus;
  return menus;
}

// The handle is only compared as a key and not dereferenced, so a foreign pointer gives null
// instead of a bad read.
gp::MenuInfo* Find(gp::MenuHandle menu) {
  const auto it = Menus().find(menu);
  return it == Menus().end() ? nullptr : &it->second->info;
}

// The first byte is the length: the bytes 3, a, b, c give "abc". Null gives an empty string.
std::string FromPascal(const uint8_t* text) {
  return text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
}

}  // namespace

gp::MenuHandle NewMenu(const std::vector<std::string>& items) {
  auto block = std::make_unique<MenuBlock>();
  block->info.items = items;
  block->info.disabled.assign(items.size(), 0);
  gp::MenuHandle handle = &block->master;
  // Moving the unique_ptr leaves the block where it is, so the handle taken above stays good;
  // block itself is null from here on.
  Menus()[handle] = std::move(block);
  return handle;
}

// Erasing the entry destroys the block, so pointers that Find gave for this menu dangle
// afterwards.
void DisposeMenu(gp::MenuHandle menu) { Menus().erase(menu); }

std::vector<std::string> MenuItemsOf(gp::MenuHandle menu) {
  const gp::MenuInfo* info = Find(menu);
  return info ? info->items : std::vector<std::string>{};
}

bool MenuItemEnabled(gp::MenuHandle menu, int16_t item) {
  const gp::MenuInfo* info = Find(menu);
  return info && item >= 1 && size_t(item) <= info->items.size() && !info->disabled[size_t(item - 1)];
}

void ClearMenuItems(gp::MenuHandle menu) {
  if (gp::MenuInfo* info = Find(menu)) {
    info->items.clear();
    info->disabled.clear();
  }
}

}  // namespace orv::host::assist

namespace orv::gp {

using orv::host::assist::Find;
using orv::host::assist::Log;

void GetMenuItemText(MenuHandle menu, int16_t item, uint8_t* text) {
  Log("GetMenuItemText", "%p, %d", (void*)menu, item);
  if (!text) return;
  const MenuInfo* info = Find(menu);
  // A bad handle or item still writes an empty Pascal string, so the caller does not read old
  // bytes from its buffer.
  CopyC2P(info && item >= 1 && size_t(item) <= info->items.size() ? info->items[size_t(item - 1)].c_str() : "", text);
}

void DisableItem(MenuHandle menu, int16_t item) {
  Log("DisableItem", "%p, %d", (void*)menu, item);
  MenuInfo* info = Find(menu);
  if (info && item >= 1 && size_t(item) <= info->items.size()) info->disabled[size_t(item - 1)] = 1;
}

}  // namespace orv::gp

using namespace orv::host::assist;

extern "C" {

int16_t CountMItems(orv::gp::MenuHandle menu) {
  const orv::gp::MenuInfo* info = Find(menu);
  const int16_t count = info ? int16_t(info->items.size()) : 0;
  Log("CountMItems", "%p -> %d", (void*)menu, count);
  return count;
}

void _AppendMenu(orv::gp::MenuHandle menu, const uint8_t* text) {
  Log("_AppendMenu", "%p, \"%s\"", (void*)menu, FromPascal(text).c_str());
  // The limit keeps the count within the int16_t that CountMItems returns; at 32767 items a
  // further one is dropped.
  if (orv::gp::MenuInfo* info = Find(menu); info && info->items.size() < size_t(INT16_MAX)) {
    info->items.push_back(FromPascal(text));
    info->disabled.push_back(0);
  }
}

void _DeleteMenuItem(orv::gp::MenuHandle menu, int16_t item) {
  Log("_DeleteMenuItem", "%p, %d", (void*)menu, item);
  orv::gp::MenuInfo* info = Find(menu);
  if (info && item >= 1 && size_t(item) <= info->items.size()) {
    // Later items move down with their flags: after deleting item 2 of 4, the old item 3 is item
    // 2.
    info->items.erase(info->items.begin() + (item - 1));
    info->disabled.erase(info->disabled.begin() + (item - 1));
  }
}

void SetMenuItemText(orv::gp::MenuHandle menu, int16_t item, const uint8_t* text) {
  Log("SetMenuItemText", "%p, %d, \"%s\"", (void*)menu, item, FromPascal(text).c_str());
  orv::gp::MenuInfo* info = Find(menu);
  if (info && item >= 1 && size_t(item) <= info->items.size()) info->items[size_t(item - 1)] = FromPascal(text);
}

// Texts longer than 255 characters are cut, as a Pascal string cannot hold them.
void CopyC2P(const char* text, uint8_t* pascal) {
  // No zero is written after the text, so the destination needs n + 1 bytes, at most 256. Null
  // text gives a length of 0.
  const size_t n = text ? std::min<size_t>(std::strlen(text), 255) : 0;
  pascal[0] = uint8_t(n);
  if (n) std::memmove(pascal + 1, text, n);
}

}  // extern "C"

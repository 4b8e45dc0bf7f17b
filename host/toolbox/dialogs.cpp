// SPDX-License-Identifier: MIT
// The toolbox dialog manager for effects: dialogs from the current resources, ModalDialog driven
// by a script through the module's filter, controls and edit texts, the scrap, menus with the trap
// table, the tick counter, and the Win32 combo box and menu as an in-memory model.
#include <algorithm>
#include <cctype>
#include <deque>
#include <map>

#include "classlib/resource_parser.h"
#include "text_match.h"
#include "capture.h"
#include "toolbox_dialog_hooks.h"
#include "toolbox_state.h"
#include "toolbox_text.h"

namespace orv::toolbox::detail {
int StringWidthIn(const GrafPort* port, const uint8_t* text, int count);
}

namespace orv::toolbox::detail {
namespace {

namespace assist = orv::host::assist;
using assist::DialogAction;

constexpr uint32_t kItemMagic = 0x4954454D;  // 'ITEM'

struct DialogBox;

// An item's handle points at this block.
struct ItemBlock {
  // The module's handle leads here, while the lookups below go by the handle's own address and
  // read nothing from this block.
  uint32_t magic = kItemMagic;
  // A plain back pointer, not an owner. It holds because the box stays at one address until
  // DisposeDialog or ResetDialogs destroys it, and the block goes with it.
  DialogBox* dialog = nullptr;
  int16_t item = 0;
};

Rect16 R(const assist::ResourceRect& r) { return Rect16{r.top, r.left, r.bottom, r.right}; }

// The address of an item's `master` field is the Handle that GetDialogItem gives out. The vector
// of items must therefore not grow, shrink or be reordered once a caller may hold such a handle.
// Owning its block makes an item movable but not copyable.
struct Item {
  assist::DitlItemResource res;
  int16_t type = 0;  // without the disabled bit
  bool enabled = true;
  std::string text;     // static and edit texts
  int16_t value = 0;    // check boxes and radio buttons
  int16_t hilite = 0;
  // Character offsets into `text`, the end not included; equal values are a caret. For the active
  // edit text, SyncTE copies them to the dialog's text record.
  int16_t selStart = 0, selEnd = 0;
  std::unique_ptr<ItemBlock> block;
  void* master = nullptr;
};

// One live dialog. Callers know it by the address of `record`, and the record's handles are the
// addresses of the master pointers below, so a box is kept behind a unique_ptr and must not be
// moved or copied after GetNewDialog has filled it in.
struct DialogBox {
  DialogRecord record{};
  int16_t id = 0;
  std::string title;
  std::vector<Item> items;  // item n at n - 1
  std::vector<uint8_t> windowBlock;
  void* windowMaster = nullptr;
  std::vector<uint8_t> regionBlock;
  void* regionMaster = nullptr;
  TERec te{};
  void* teMaster = nullptr;
  HWND window = 0;
  // The memory `port` draws into. It must not be resized while the port exists, since the port was
  // made over its address.
  std::vector<uint32_t> pixels;
  GrafPort* port = nullptr;
  Point16 position{0, 0};  // global top-left of the port rectangle
  bool shown = false;

  std::deque<DialogStep> script;  // steps before the answers: a test's own, and events an answer made
  host::assist::DialogScript answers;  // the answers registered for the dialog, taken in turn
  size_t nextAnswer = 0;
  // `exhausted` is set once the closing Command-period has been given, so it is given only once.
  // `snapshotTaken` means that a history is open and EndHistory still has to record it.
  bool scripted = false, exhausted = false, snapshotTaken = false;
  // Counts null events after the answers ran out. It runs on over repeated ModalDialog calls, so a
  // module that loops on the call still reaches the cap.
  int32_t idleCalls = 0;
  assist::DialogRecord history;

  // Item numbers start at 1, and 0, negative or too large numbers give null. Callers rely on this:
  // with no active edit text `editField` is -1, so At(editField + 1) asks for item 0 and gets
  // null.
  Item* At(int16_t n) { return n >= 1 && size_t(n) <= items.size() ? &items[size_t(n - 1)] : nullptr; }
};

struct Combo {
  HWND parent = 0;
  Rect16 rect{};
  std::vector<std::string> entries;
  // Counted from 0, with -1 for no selection; a snapshot shows it plus one.
  int32_t cursel = -1;
};

// `items` and `marks` run in parallel, so whatever adds an entry must add to both; SetItemMark
// checks its index against `items` alone.
struct Menu {
  std::vector<std::string> items;
  std::vector<int16_t> marks;
  HMENU native = 0;
  bool inserted = false;
};

// The state shared by all the calls here. The dialogs are owned by the map and destroyed with
// their entry, so pointers to them, `modal` included, must be dropped before or along with it.
struct DialogState {
  std::map<const DialogRecord*, std::unique_ptr<DialogBox>> dialogs;
  std::map<HWND, Combo> combos;
  std::map<const void*, Menu> menus;  // by the menu's toolbox handle
  std::vector<ToolboxResource> resources;
  std::vector<DialogStep> nextScript;
  bool haveNextScript = false;
  // Entry numbers from 1. Expand adds one along with the click that opens a font popup, or a test
  // queues them; PopUpMenuSelect takes them from the front.
  std::deque<int16_t> popupChoices;
  // ResetDialogs leaves both counters running, so a number from before a reset does not come to
  // mean a new window or menu. Dialogs and combo boxes draw from the same counter and cannot share
  // a number.
  HWND nextWindow = 0x1000;
  HMENU nextMenu = 0x2000;
  DialogBox* modal = nullptr;  // the dialog ModalDialog runs (the front one)
  int16_t screenWidth = 1024, screenHeight = 768;
  int32_t comboItemHeight = 16;
  std::vector<uint8_t> deviceBlock;
  void* deviceMaster = nullptr;
  int32_t beeps = 0;
  // Zero stands for an empty scrap. `teScrap` is the edit texts' own scrap, used by cut, copy and
  // paste; it meets `scrap` only through TEFromScrap and TEToScrap.
  uint32_t scrapType = 0;
  std::string scrap, teScrap;
  // Holds replacements only; TrapAddress falls back to the built-in routine when there is no
  // entry.
  std::map<uint16_t, void*> traps;
  int32_t popupWidth = 0, popupHeight = 0;
  std::vector<int32_t> comboHeights;
  std::string damaged;  // the first resource refused as damaged
};

DialogState& D() {
  static DialogState d;
  return d;
}

// An edit text's longest text: the module reads it back as a Pascal string (GetDialogItemText).
constexpr size_t kEditTextLength = 255;

// A resource that cannot be what it claims: a fault, and the first one is kept for the front end.
void RefuseDamaged(const char* routine, const std::string& why) {
  // The reason goes in as an argument and not as the format, so a percent sign in it is printed as
  // it is.
  RecordFault(routine, "damaged resource: %s", why.c_str());
  if (D().damaged.empty()) D().damaged = why;
}

std::string Pascal(const uint8_t* p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }
void ToPascal(const std::string& s, uint8_t* out) {
  // The length is a single byte, so longer text is cut at 255. `out` must have room for 256 bytes,
  // and no NUL is written.
  const size_t n = std::min<size_t>(s.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}

// Looks the address up without reading through it, so it can be asked about any pointer, a plain
// port or a dialog already disposed of included. _SetPort depends on that to tell the two kinds
// apart.
DialogBox* FindDialog(const void* p) {
  auto it = D().dialogs.find(static_cast<const DialogRecord*>(p));
  return it != D().dialogs.end() ? it->second.get() : nullptr;
}

// Searches the items of all live dialogs for the one whose `master` field lies at this address.
// What the handle points at plays no part in the match, so a handle made elsewhere is simply not
// found.
Item* FindItem(Handle h, DialogBox** owner = nullptr) {
  if (!h || !*h) return nullptr;
  for (auto& [rec, box] : D().dialogs)
    for (Item& item : box->items)
      if (&item.master == static_cast<void*>(h)) {
        if (owner) *owner = box.get();
        return &item;
      }
  return nullptr;
}

// The first match wins. The pointer leads into the shared list and goes stale when SetResources or
// ResetDialogs changes it.
const ToolboxResource* FindResource(const char* type, int32_t id) {
  for (const ToolboxResource& r : D().resources)
    if (r.type == type && r.id == id) return &r;
  return nullptr;
}

Menu* FindMenu(MenuRef menu) {
  if (!menu) return nullptr;
  auto it = D().menus.find(menu);
  if (it == D().menus.end()) return nullptr;
  // A menu whose handle was disposed is gone, its native menu with it.
  if (S().handles.find(menu) == S().handles.end()) {
    D().menus.erase(it);
    return nullptr;
  }
  return &it->second;
}

Menu* FindNativeMenu(HMENU native) {
  // FindMenu may erase the entry the iterator stands on when its handle is gone. Returning at once
  // matters: going on with the loop would use a dead iterator.
  for (auto it = D().menus.begin(); it != D().menus.end(); ++it)
    if (it->second.native == native) return FindMenu(static_cast<MenuRef>(const_cast<void*>(it->first)));
  return nullptr;
}

// Copies the active edit text's selection into the record behind `textH`. It goes one way, so it
// has to follow each change of `editField` or of the active selection. With no active edit text
// both ends become 0.
void SyncTE(DialogBox& d) {
  const Item* item = d.At(int16_t(d.record.editField + 1));
  d.te.selStart = item ? item->selStart : 0;
  d.te.selEnd = item ? item->selEnd : 0;
}

// The record doubles as a port for the module, but drawing uses the real port. Its pen and text
// fields are copied over before a filter or a GetPort caller can read them; nothing is copied
// back.
void SyncPortFields(DialogBox& d) {
  d.record.pnMode = d.port->pnMode;
  d.record.txFont = d.port->txFont;
  d.record.txFace = d.port->txFace;
  d.record.txMode = d.port->txMode;
  d.record.txSize = d.port->txSize;
}

// Gives global coordinates, as events carry them. With the dialog at v 100, h 200 and an item at
// top 10, left 20, bottom 30, right 80, the centre is v 120, h 250. DefaultHandling takes the
// position off again and finds v 20, h 50.
Point16 ItemCentre(const DialogBox& d, const Item& item) {
  const Rect16 r = R(item.res.rect);
  return Point16{int16_t(d.position.v + (r.top + r.bottom) / 2), int16_t(d.position.h + (r.left + r.right) / 2)};
}

EventRecord MakeEvent(uint16_t what, uint32_t message, Point16 where = {0, 0}, uint16_t modifiers = 0) {
  EventRecord e{};
  e.what = what;
  e.message = message;
  e.when = toolbox::Clock();
  e.where = where;
  e.modifiers = modifiers;
  return e;
}

// A refusal lasts for the dialog's whole life: the list is not emptied, and both ModalDialog and
// EndHistory act on whether it holds anything.
void Refuse(DialogBox& d, const std::string& why) {
  d.history.refused.push_back(why);
  RecordFault("ModalDialog", "refused: %s", why.c_str());
}

// A font popup is a user item with a native combo box over it; its menu is the font list.
bool IsFontPopup(const DialogBox& d, const Item& item) {
  // Only the top left corners are compared, so a combo box whose height or width differs from its
  // user item's still counts.
  if (item.type != kItemUser) return false;
  for (const auto& [hwnd, combo] : D().combos)
    if (combo.parent == d.window && combo.rect.top == item.res.rect.top && combo.rect.left == item.res.rect.left)
      return true;
  return false;
}

// Replaces an edit text's contents as typing over a full selection does.
void TypeInto(Item& item, const std::string& text) {
  item.text = text;
  item.selStart = item.selEnd = int16_t(std::min<size_t>(text.size(), 32767));
}

// Turns an answer into the events (or direct edits) it stands for; false when refused. `hit` is
// the item a direct edit hits.
bool Expand(DialogBox& d, const DialogAction& a, std::deque<DialogStep>& out, int16_t* hit) {
  const std::string what = "item " + std::to_string(a.item);
  switch (a.kind) {
    // These two answers name no item, so they are settled before the item lookup, which would
    // refuse them.
    case DialogAction::Return: out.push_back(MakeEvent(kKeyDown, 3)); return true;
    case DialogAction::Escape: out.push_back(MakeEvent(kKeyDown, '.', {0, 0}, kCmdKey)); return true;
    default: break;
  }
  Item* item = d.At(a.item);
  if (!item) return Refuse(d, what + ": no such item"), false;
  // A disabled edit text is let through, because being disabled does not keep text from being
  // typed into it here.
  if (!item->enabled && item->type != kItemEdit) return Refuse(d, what + ": the item is disabled"), false;
  const bool popup = IsFontPopup(d, *item);
  if (a.kind == DialogAction::Click) {
    out.push_back(MakeEvent(kMouseDown, 0, ItemCentre(d, *item)));
    return true;
  }
  if (a.kind == DialogAction::Type || (a.kind == DialogAction::Set && item->type == kItemEdit)) {
    if (item->type != kItemEdit) return Refuse(d, "typing into " + what + ": not a text field"), false;
    if (a.text.size() > kEditTextLength)
      return Refuse(d, "typing into " + what + ": the field holds at most " + std::to_string(kEditTextLength) +
                           " characters, the text has " + std::to_string(a.text.size())),
             false;
    // Typing makes the field the active one, then edits it directly without any event. Setting
    // `hit` makes ModalDialog return this item at once, and the module's filter is not called for
    // it.
    d.record.editField = int16_t(a.item - 1);
    TypeInto(*item, a.text);
    SyncTE(d);
    *hit = a.item;
    return true;
  }
  if (popup && (a.kind == DialogAction::Set || a.kind == DialogAction::Pick)) {
    const std::vector<std::string> fonts = toolbox::FontNames();
    // The entry counts from 1, and 0 means not found yet. Pick gives the number itself. Set takes
    // text that is wholly a number as the entry, so "3" is the third font; for a name strtol stops
    // early, the entry stays 0 and the names are searched.
    int32_t entry = a.kind == DialogAction::Pick ? a.value : 0;
    if (a.kind == DialogAction::Set) {
      char* end = nullptr;
      const long n = std::strtol(a.text.c_str(), &end, 10);
      if (!a.text.empty() && *end == 0) entry = int32_t(n);
      for (size_t i = 0; entry == 0 && i < fonts.size(); ++i)
        if (host::SameText(fonts[i], a.text)) entry = int32_t(i + 1);
    }
    if (entry < 1 || size_t(entry) > fonts.size())
      return Refuse(d, "picking \"" + a.text + "\" in " + what + ": no such font (it has " + host::NameList(fonts) + ")"), false;
    // The choice is queued before the click, because handling the click is what leads the module
    // to PopUpMenuSelect, which takes the choice from this queue.
    D().popupChoices.push_back(int16_t(entry));
    out.push_back(MakeEvent(kMouseDown, 0, ItemCentre(d, *item)));
    return true;
  }
  if (a.kind == DialogAction::Set && (item->type == kItemCheckBox || item->type == kItemRadio)) {
    if (a.text != "0" && a.text != "1")
      return Refuse(d, "setting " + what + " to \"" + a.text + "\": it takes 0 or 1"), false;
    const int16_t want = a.text == "1" ? 1 : 0;
    // The value is not written here: the click is reported as a hit, and changing the value is up
    // to the module. When the item already has the wanted value there is no event at all, and
    // ModalDialog goes on to the next step.
    if (item->value != want) out.push_back(MakeEvent(kMouseDown, 0, ItemCentre(d, *item)));
    return true;
  }
  if (a.kind == DialogAction::Set && item->type == kItemButton) {
    out.push_back(MakeEvent(kMouseDown, 0, ItemCentre(d, *item)));
    return true;
  }
  Refuse(d, "setting " + what + " to \"" + a.text + "\": the item takes no value");
  return false;
}

std::vector<assist::ItemSnapshot> Snapshot(const DialogBox& d) {
  std::vector<assist::ItemSnapshot> items;
  for (size_t i = 0; i < d.items.size(); ++i) {
    const Item& it = d.items[i];
    assist::ItemSnapshot s;
    s.item = int16_t(i + 1);
    s.enabled = it.enabled;
    s.text = it.text;
    s.value = it.value;
    switch (it.type) {
      case kItemButton: s.kind = "button"; break;
      case kItemCheckBox: s.kind = "checkbox"; break;
      case kItemRadio: s.kind = "radio"; break;
      case kItemStatic: s.kind = "static"; break;
      case kItemEdit: s.kind = "edit"; break;
      default: s.kind = "user"; break;
    }
    // In the resource a font popup is only a user item, so the kind set above is replaced once a
    // combo box is found at its corner.
    if (IsFontPopup(d, it)) {
      s.kind = "popup";
      for (const auto& [hwnd, combo] : D().combos)
        if (combo.parent == d.window && combo.rect.top == it.res.rect.top && combo.rect.left == it.res.rect.left) {
          s.popupItems = combo.entries;
          // Shown from 1 like the other entry numbers, so no selection (-1) comes out as 0.
          s.value = combo.cursel + 1;
        }
    }
    items.push_back(std::move(s));
  }
  return items;
}

// The item under a point of the window (local coordinates), enabled items only.
int16_t ItemAt(const DialogBox& d, Point16 local) {
  // Items are tried in resource order, so where two enabled items overlap the lower number wins.
  // The bottom and right edges lie outside, and 0 means that nothing was hit.
  for (size_t i = 0; i < d.items.size(); ++i) {
    const Item& it = d.items[i];
    const Rect16 r = R(it.res.rect);
    if (it.enabled && local.v >= r.top && local.v < r.bottom && local.h >= r.left && local.h < r.right)
      return int16_t(i + 1);
  }
  return 0;
}

// What the dialog does with an event its filter left alone: the item it hits, or 0.
int16_t DefaultHandling(DialogBox& d, const EventRecord& e) {
  switch (e.what) {
    case kMouseDown: {
      const Point16 local{int16_t(e.where.v - d.position.v), int16_t(e.where.h - d.position.h)};
      const int16_t n = ItemAt(d, local);
      // A click on an edit text also makes it the active one. When the click hit nothing, `n` is 0
      // and the lookup gives null.
      if (Item* item = d.At(n); item && item->type == kItemEdit) {
        d.record.editField = int16_t(n - 1);
        SyncTE(d);
      }
      return n;
    }
    case kKeyDown: {
      Item* item = d.At(int16_t(d.record.editField + 1));
      if (!item) return 0;
      const char c = char(e.message & 0xFF);
      // Both ends are brought within the text, and the end not before the start, because erase and
      // replace throw when their start lies past the end of the string.
      const size_t a = size_t(std::min<int>(item->selStart, int(item->text.size())));
      const size_t b = size_t(std::clamp<int>(item->selEnd, int(a), int(item->text.size())));
      if (c == 8) {  // backspace: the selection, or the character before the caret
        // With "abc" and the caret at 2, `from` is 1 and one character goes, leaving "ac" with the
        // caret at 1. A selection is erased from its start. At offset 0 without a selection
        // nothing is erased.
        const size_t from = a == b && a > 0 ? a - 1 : a;
        item->text.erase(from, b - from);
        item->selStart = item->selEnd = int16_t(from);
      } else {
        item->text.replace(a, b - a, 1, c);
        item->selStart = item->selEnd = int16_t(a + 1);
      }
      SyncTE(d);
      return int16_t(d.record.editField + 1);
    }
    // Returning 0 means no item was hit, so ModalDialog goes on to its next step after the redraw.
    case kUpdateEvt: UpdateDialog(&d.record, d.record.visRgn); return 0;
    default: return 0;
  }
}

void EndHistory(DialogBox& d) {
  // Without a ModalDialog call there is no history to record.
  if (!d.snapshotTaken) return;
  // Answers still queued when an answer closed the dialog: the front end refuses them.
  if (!d.history.unanswered && d.history.refused.empty())
    d.history.unusedAnswers = int32_t(std::count_if(d.script.begin(), d.script.end(), [](const DialogStep& step) {
      return std::holds_alternative<host::assist::DialogAction>(step);
    }) + (d.answers.size() - d.nextAnswer));
  assist::RecordDialog(d.history);
  d.snapshotTaken = false;
}

void DrawItems(DialogBox& d) {
  // The drawing calls work on the current port, so the dialog's own is put in place for the
  // drawing and the caller's is restored at the end.
  GWorldPtr saved = S().current;
  S().current = d.port;
  const Rect16 all{0, 0, d.record.portRect.bottom, d.record.portRect.right};
  EraseRect(&all);
  for (const Item& it : d.items) {
    Rect16 r = R(it.res.rect);
    uint8_t text[256];
    ToPascal(it.text, text);
    switch (it.type) {
      case kItemButton:
      case kItemEdit: _FrameRect(&r); break;
      case kItemCheckBox:
      case kItemRadio: {
        // A 12 by 12 box, two pixels below the item's top. A set value fills the 6 by 6 square
        // left by an inset of 3, and the text then starts 16 pixels further right to clear the
        // box.
        Rect16 box{int16_t(r.top + 2), r.left, int16_t(r.top + 14), int16_t(r.left + 12)};
        _FrameRect(&box);
        if (it.value) {
          InsetRect(&box, 3, 3);
          _FillRect(&box, reinterpret_cast<const Pattern*>("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"));
        }
        r.left = int16_t(r.left + 16);
        break;
      }
      default: break;
    }
    if (it.type == kItemUser || it.text.empty()) continue;
    const int16_t saveFont = d.port->txFont, saveSize = d.port->txSize;
    d.port->txFont = 0;
    d.port->txSize = 12;
    _MoveTo(int16_t(r.left + (it.type == kItemButton ? 8 : 2)), int16_t(r.top + 12));
    // Only the first line is drawn. Without a carriage return `find` gives npos, and substr then
    // takes the whole text.
    const size_t eol = it.text.find('\r');
    uint8_t line[256];
    ToPascal(it.text.substr(0, eol), line);
    DrawString(line);
    d.port->txFont = saveFont;
    d.port->txSize = saveSize;
  }
  S().current = saved;
}

}  // namespace

void ResetDialogs() {
  DialogState& d = D();
  // The ports go before the boxes, whose pixels they draw into. Open histories are not recorded
  // here, unlike in DisposeDialog.
  for (auto& [rec, box] : d.dialogs)
    if (box->port) DisposePort(box->port);
  d.dialogs.clear();
  d.combos.clear();
  d.menus.clear();
  d.resources.clear();
  d.nextScript.clear();
  d.haveNextScript = false;
  d.popupChoices.clear();
  d.modal = nullptr;
  d.screenWidth = 1024;
  d.screenHeight = 768;
  d.comboItemHeight = 16;
  d.beeps = 0;
  d.scrapType = 0;
  d.scrap.clear();
  d.teScrap.clear();
  d.traps.clear();
  d.popupWidth = d.popupHeight = 0;
  d.comboHeights.clear();
  d.damaged.clear();
}

}  // namespace orv::toolbox::detail

using namespace orv;
using namespace orv::toolbox;
using namespace orv::toolbox::detail;

extern "C" {

DialogPtr GetNewDialog(int16_t id, void* storage, void* behind) {
  if (TraceFailable("GetNewDialog", "%d", id)) return nullptr;
  (void)storage, (void)behind;
  const ToolboxResource* dlog = FindResource("DLOG", id);
  if (!dlog) return nullptr;
  auto box = std::make_unique<DialogBox>();
  // A parse error from either resource ends in the handler below: it is noted as damage, the
  // half-built box is freed and the caller gets null. A resource that is simply absent gives null
  // without a fault.
  try {
    const host::assist::DlogResource parsed = host::assist::ParseDlog(dlog->bytes);
    const ToolboxResource* ditl = FindResource("DITL", parsed.ditlId);
    if (!ditl) return nullptr;
    for (const host::assist::DitlItemResource& r : host::assist::ParseDitl(ditl->bytes)) {
      Item item;
      item.res = r;
      // The high bit of the type byte is the disabled flag: 0x84 is a disabled item of type 4, and
      // 0x04 the same item enabled.
      item.type = int16_t(r.type & 0x7F);
      item.enabled = (r.type & 0x80) == 0;
      item.text = r.text;
      // One closing NUL is dropped from static and edit texts. For the other kinds the next line
      // cuts the text at its first NUL instead, by way of c_str.
      if (!item.text.empty() && item.text.back() == '\0') item.text.pop_back();
      if (item.type != kItemStatic && item.type != kItemEdit) item.text = r.text.c_str();
      box->items.push_back(std::move(item));
    }
    box->title = parsed.title;
    // ParseDlog keeps the sides within kDialogSideLimit: the pixels below stay within 64 MiB.
    const int16_t w = int16_t(parsed.rect.right - parsed.rect.left), h = int16_t(parsed.rect.bottom - parsed.rect.top);
    // Thrown rather than returned, so that an empty rectangle is reported through the same path as
    // a resource that does not parse.
    if (w <= 0 || h <= 0)
      throw host::assist::ResourceError("DLOG: an empty dialog (" + std::to_string(w) + " x " + std::to_string(h) +
                                        " pixels)");
    box->position = Point16{parsed.rect.top, parsed.rect.left};
    box->record.portRect = Rect16{0, 0, h, w};
  } catch (const host::assist::ResourceError& e) {
    RefuseDamaged("GetNewDialog", e.what());
    return nullptr;
  }
  DialogBox& d = *box;
  d.id = id;
  d.window = D().nextWindow++;
  d.windowBlock.assign(64, 0);
  // The window number is stored inside a block, at the offset where the record's window data is
  // expected to hold it. The record gets the address of the master pointer, which makes it a
  // handle.
  std::memcpy(d.windowBlock.data() + kWindowHandleAt, &d.window, sizeof d.window);
  d.windowMaster = d.windowBlock.data();
  d.record.windowData = reinterpret_cast<Handle>(&d.windowMaster);
  d.regionBlock.assign(10, 0);
  d.regionMaster = d.regionBlock.data();
  d.record.visRgn = reinterpret_cast<Handle>(&d.regionMaster);
  d.teMaster = &d.te;
  d.record.textH = reinterpret_cast<Handle>(&d.teMaster);
  d.record.magic = kDialogMagic;
  // No active edit text yet; the loop over the items below picks the first one, if there is any.
  d.record.editField = -1;
  const int w = d.record.portRect.right, h = d.record.portRect.bottom;
  d.pixels.assign(size_t(w) * size_t(h), 0xFFFFFFFFu);
  // The port is laid directly over `pixels`, four bytes to a pixel, so the vector has to be filled
  // to its full size first.
  d.port = NewPortOverPixels(reinterpret_cast<uint8_t*>(d.pixels.data()), w * 4, w, h, kAlphaIgnored);
  if (!d.port) return nullptr;
  d.port->owner = kOwnedWindow;
  // The blocks and master pointers are set only now that the item list is complete; had the vector
  // grown afterwards, the addresses of the `master` fields would have changed.
  for (size_t i = 0; i < d.items.size(); ++i) {
    Item& item = d.items[i];
    item.block = std::make_unique<ItemBlock>();
    item.block->dialog = &d;
    item.block->item = int16_t(i + 1);
    item.master = item.block.get();
    if (item.type == kItemEdit && d.record.editField < 0) d.record.editField = int16_t(i);
  }
  SyncTE(d);
  SyncPortFields(d);
  // The script: a test's own, or the answers registered for this dialog.
  DialogState& s = D();
  // A test's script wins and serves one dialog only. Answers registered for this id are not taken
  // in that case and stay with their registry.
  if (s.haveNextScript) {
    d.script.assign(s.nextScript.begin(), s.nextScript.end());
    s.nextScript.clear();
    s.haveNextScript = false;
    d.scripted = true;
  } else if (host::assist::TakeDialogScript(id, &d.answers)) {
    d.scripted = true;
  }
  d.history.dlogId = id;
  d.history.title = d.title;
  DialogRecord* rec = &d.record;
  // Moving the unique_ptr leaves the box itself where it is, so `rec` and `d` stay valid. The
  // newest dialog becomes the one ModalDialog runs.
  s.dialogs.emplace(rec, std::move(box));
  s.modal = s.dialogs[rec].get();
  return rec;
}

void DisposeDialog(DialogPtr dialog) {
  TRACE("DisposeDialog");
  DialogBox* d = FindDialog(dialog);
  if (!d) {
    if (dialog) RecordFault("DisposeDialog", "not a live dialog");
    return;
  }
  // The history has to be recorded while the box, its remaining script and its answers still
  // exist.
  EndHistory(*d);
  // Combo boxes on this window go with it; erase returns the next iterator, so the walk can go on.
  for (auto it = D().combos.begin(); it != D().combos.end();)
    it = it->second.parent == d->window ? D().combos.erase(it) : std::next(it);
  // Disposed of before the box is erased below, because the port draws into the box's pixels.
  if (d->port) DisposePort(d->port);
  d->record.magic = 0;
  if (D().modal == d) D().modal = nullptr;
  D().dialogs.erase(dialog);
}

// Takes steps until something hits an item, then returns with its number. Each event goes to the
// module's filter first and to DefaultHandling only if the filter declines it. Calls for the same
// dialog continue where the last one stopped, as the script, the answer position and the history
// live in the box.
void ModalDialog(ModalFilterProc filter, int16_t* item) {
  TRACE("ModalDialog");
  DialogBox* d = D().modal;
  if (item) *item = 0;
  if (!d || !item) {
    RecordFault("ModalDialog", "no dialog");
    return;
  }
  // Taken once, at the first call, so it shows the items as the module set them up and before any
  // answer has changed them.
  if (!d->snapshotTaken) {
    d->history.atEntry = Snapshot(*d);
    d->snapshotTaken = true;
  }
  for (;;) {
    EventRecord event;
    // The script goes before the answers, because it holds the events that the last answer was
    // turned into, and these must be used up before the next answer is taken.
    if (!d->script.empty() || d->nextAnswer < d->answers.size()) {
      DialogStep step;
      if (!d->script.empty()) {
        step = std::move(d->script.front());
        d->script.pop_front();
      } else {
        step = d->answers[d->nextAnswer++];
      }
      if (const auto* a = std::get_if<host::assist::DialogAction>(&step)) {
        std::deque<DialogStep> events;
        int16_t hit = 0;
        // A direct edit has no event to deliver, so the call returns here without asking the
        // filter.
        if (Expand(*d, *a, events, &hit) && hit) {
          *item = hit;
          d->history.answer = hit;
          return;
        }
        // Pushed to the front in reverse to keep their order ahead of what is waiting: events A, B
        // before a waiting C are pushed as B, then A, and come out as A, B, C.
        for (auto it = events.rbegin(); it != events.rend(); ++it) d->script.push_front(*it);
        // Dropping all the remaining steps sends the next turn to the Command-period below, which
        // also marks the dialog as unanswered.
        if (host::assist::RefusalEndsDialog() && !d->history.refused.empty()) {
          d->script.clear();
          d->nextAnswer = d->answers.size();
        }
        continue;
      }
      event = std::get<EventRecord>(step);
    } else if (!d->exhausted) {
      // Out of answers: the user's Command-period, and the dialog counts as unanswered.
      d->exhausted = true;
      d->history.unanswered = true;
      event = MakeEvent(kKeyDown, '.', {0, 0}, kCmdKey);
    } else if (++d->idleCalls > kDialogPollCap) {
      RecordFault("ModalDialog", "the dialog did not end after its answers ran out: Cancel");
      *item = 2;
      d->history.answer = 2;
      return;
    } else {
      event = MakeEvent(kNullEvent, 0);
    }
    if (event.what == kUpdateEvt || event.what == kActivateEvt)
      event.message = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&d->record));
    SyncPortFields(*d);
    int16_t hit = 0;
    // A filter that returns true has the last word: its item is returned, even 0, and the default
    // handling is skipped.
    if (filter && filter(&d->record, &event, &hit)) {
      *item = hit;
      d->history.answer = hit;
      return;
    }
    if (const int16_t n = DefaultHandling(*d, event)) {
      *item = n;
      d->history.answer = n;
      return;
    }
    if (event.what == kNullEvent) return;  // a null event hits nothing: the caller asks again
  }
}

// Each out pointer may be null. For a dialog that is not live or an item that does not exist the
// answers are type 0, a null handle and an empty rectangle. The handle is valid only as long as
// the dialog.
void GetDialogItem(DialogPtr dialog, int16_t item, int16_t* type, Handle* handle, Rect16* box) {
  TRACE("GetDialogItem", "%d", item);
  DialogBox* d = FindDialog(dialog);
  Item* it = d ? d->At(item) : nullptr;
  if (type) *type = it ? int16_t(it->type | (it->enabled ? 0 : kItemDisabled)) : 0;
  if (handle) *handle = it ? reinterpret_cast<Handle>(&it->master) : nullptr;
  if (box) *box = it ? Rect16{it->res.rect.top, it->res.rect.left, it->res.rect.bottom, it->res.rect.right} : Rect16{};
}

void SetDialogItemText(Handle item, const uint8_t* text) {
  TRACE("SetDialogItemText", "\"%s\"", Pascal(text).c_str());
  if (Item* it = FindItem(item)) {
    it->text = Pascal(text);
    it->selStart = it->selEnd = int16_t(it->text.size());
  }
}

void GetDialogItemText(Handle item, uint8_t* text) {
  TRACE("GetDialogItemText");
  if (!text) return;
  Item* it = FindItem(item);
  ToPascal(it ? it->text : std::string(), text);
}

void SelectDialogItemText(DialogPtr dialog, int16_t item, int16_t start, int16_t end) {
  TRACE("SelectDialogItemText", "%d %d %d", item, start, end);
  DialogBox* d = FindDialog(dialog);
  Item* it = d ? d->At(item) : nullptr;
  if (!it || it->type != kItemEdit) return;
  const int n = int(it->text.size());
  d->record.editField = int16_t(item - 1);
  // With the five characters of "hello", 0 to 32767 selects 0 to 5. An end before the start is
  // raised to it, so 3 to 1 becomes a caret at 3.
  it->selStart = int16_t(std::clamp<int>(start, 0, n));
  it->selEnd = int16_t(std::clamp<int>(end, it->selStart, n));
  SyncTE(*d);
}

// `box` is set even when there is no active item, and is null for a dialog that is not live.
// Callers may use it once the returned item is not null.
static Item* ActiveEdit(DialogPtr dialog, DialogBox** box) {
  DialogBox* d = FindDialog(dialog);
  if (box) *box = d;
  return d ? d->At(int16_t(d->record.editField + 1)) : nullptr;
}

void DialogCopy(DialogPtr dialog) {
  TRACE("DialogCopy");
  // An empty selection leaves the earlier contents of the edit scrap in place.
  if (Item* it = ActiveEdit(dialog, nullptr); it && it->selEnd > it->selStart)
    D().teScrap = it->text.substr(size_t(it->selStart), size_t(it->selEnd - it->selStart));
}

void DialogCut(DialogPtr dialog) {
  TRACE("DialogCut");
  DialogBox* d = nullptr;
  Item* it = ActiveEdit(dialog, &d);
  if (!it || it->selEnd <= it->selStart) return;
  D().teScrap = it->text.substr(size_t(it->selStart), size_t(it->selEnd - it->selStart));
  it->text.erase(size_t(it->selStart), size_t(it->selEnd - it->selStart));
  it->selEnd = it->selStart;
  SyncTE(*d);
}

void DialogPaste(DialogPtr dialog) {
  TRACE("DialogPaste");
  DialogBox* d = nullptr;
  Item* it = ActiveEdit(dialog, &d);
  if (!it) return;
  const size_t a = size_t(std::min<int>(it->selStart, int(it->text.size())));
  const size_t b = size_t(std::clamp<int>(it->selEnd, int(a), int(it->text.size())));
  // The selection is replaced and the caret put after the new text: pasting "XYZ" over 2 to 4 of
  // "abcdef" gives "abXYZef" with the caret at 5. With an empty scrap the selection is just
  // deleted.
  it->text.replace(a, b - a, D().teScrap);
  it->selStart = it->selEnd = int16_t(std::min<size_t>(a + D().teScrap.size(), 32767));
  SyncTE(*d);
}

void UpdateDialog(DialogPtr dialog, Handle region) {
  TRACE("UpdateDialog");
  (void)region;
  if (DialogBox* d = FindDialog(dialog)) DrawItems(*d);
}

// UpdateDialog redraws the whole dialog whatever the region, so this pair has nothing to set up or
// restore and is only traced.
void BeginUpdate(DialogPtr dialog) { TRACE("BeginUpdate"); (void)dialog; }
void EndUpdate(DialogPtr dialog) { TRACE("EndUpdate"); (void)dialog; }

int16_t GetControlValue(Handle control) {
  TRACE("GetControlValue");
  const Item* it = FindItem(control);
  return it ? it->value : 0;
}

void SetControlValue(Handle control, int16_t value) {
  TRACE("SetControlValue", "%d", value);
  if (Item* it = FindItem(control)) it->value = value;
}

void HiliteControl(Handle control, int16_t part) {
  TRACE("HiliteControl", "%d", part);
  if (Item* it = FindItem(control)) it->hilite = part;
}

void GetPort(void** port) {
  TRACE("GetPort");
  if (!port) return;
  *port = S().current;
  // If the current port belongs to a dialog, the caller gets the dialog's record in its place,
  // with the port fields brought up to date first. _SetPort turns the record back into the port,
  // so saving and restoring a port works for both kinds.
  for (auto& [rec, box] : D().dialogs)
    if (box->port == S().current) {
      SyncPortFields(*box);
      *port = &box->record;
    }
}

void _SetPort(void* port) {
  TRACE("_SetPort");
  if (DialogBox* d = FindDialog(port)) {
    S().current = d->port;
    return;
  }
  SetGWorld(static_cast<GWorldPtr>(port), nullptr);
}

void _ShowWindow(DialogPtr window) {
  TRACE("_ShowWindow");
  DialogBox* d = FindDialog(window);
  if (!d || d->shown) return;
  d->shown = true;
  // Put at the front so that the dialog is drawn before any answer is played. It happens at the
  // first show only.
  d->script.push_front(MakeEvent(kUpdateEvt, 0));
}

void _MoveWindow(DialogPtr window, int16_t h, int16_t v, uint8_t front) {
  TRACE("_MoveWindow", "%d %d %d", h, v, front);
  // Items keep local coordinates, so only the origin used to convert points changes. The arguments
  // come as h, v while a point is built as v, h.
  if (DialogBox* d = FindDialog(window)) d->position = Point16{v, h};
}

GDHandle GetMainDevice() {
  TRACE("GetMainDevice");
  DialogState& s = D();
  // The block is written anew at each call, so a change made by SetScreen shows at the next one.
  // The handle returned is the same each time.
  s.deviceBlock.assign(sizeof(GDevice), 0);
  GDevice dev{};
  dev.gdRect = Rect16{0, 0, s.screenHeight, s.screenWidth};
  std::memcpy(s.deviceBlock.data(), &dev, sizeof dev);
  s.deviceMaster = s.deviceBlock.data();
  return reinterpret_cast<GDHandle>(&s.deviceMaster);
}

// The global position of the current port's origin. For a port that is no dialog's it is 0, 0, so
// local and global coordinates are then the same.
static Point16 WindowOrigin() {
  for (auto& [rec, box] : D().dialogs)
    if (box->port == S().current) return box->position;
  return Point16{0, 0};
}

void LocalToGlobal(Point16* point) {
  TRACE("LocalToGlobal");
  if (!point) return;
  const Point16 o = WindowOrigin();
  point->v = int16_t(point->v + o.v);
  point->h = int16_t(point->h + o.h);
}

void GlobalToLocal(Point16* point) {
  TRACE("GlobalToLocal");
  if (!point) return;
  const Point16 o = WindowOrigin();
  point->v = int16_t(point->v - o.v);
  point->h = int16_t(point->h - o.h);
}


void SysBeep(int16_t duration) {
  TRACE("SysBeep", "%d", duration);
  ++D().beeps;
}

int16_t TEFromScrap() {
  TRACE("TEFromScrap");
  // Anything but text is refused, and the edit scrap then keeps what it had.
  if (D().scrapType != kTextScrapType) return -102;
  D().teScrap = D().scrap;
  return 0;
}

int16_t TEToScrap() {
  TRACE("TEToScrap");
  D().scrapType = kTextScrapType;
  D().scrap = D().teScrap;
  return 0;
}

int32_t ZeroScrap() {
  TRACE("ZeroScrap");
  D().scrapType = 0;
  D().scrap.clear();
  return 0;
}

int32_t GetScrap(Handle destination, uint32_t type, int32_t* offset) {
  TRACE("GetScrap", "%08x", type);
  (void)destination;
  // The test for 0 comes first because 0 marks an empty scrap: without it, asking for type 0 would
  // match and report a scrap of length 0.
  if (D().scrapType == 0 || D().scrapType != type) return -102;  // no such type
  if (offset) *offset = 0;
  return int32_t(D().scrap.size());
}

uint8_t SystemEdit(int16_t command) {
  TRACE("SystemEdit", "%d", command);
  return 0;  // no desk accessory takes it
}

MenuRef _GetMenu(int16_t id) {
  if (TraceFailable("_GetMenu", "%d", id)) return nullptr;
  const ToolboxResource* res = FindResource("MNUU", id);
  if (!res) return nullptr;
  host::assist::MnuuResource parsed;
  try {
    parsed = host::assist::ParseMnuu(res->bytes);
  } catch (const host::assist::ResourceError& e) {
    RefuseDamaged("_GetMenu", e.what());
    return nullptr;
  }
  // The handle holds only the record the module reads. The entries and marks are kept in the map
  // under the handle's address, which is how FindMenu gets from one to the other.
  Handle h = toolbox::NewHandleWithBytes(nullptr, sizeof(MenuRecord));
  if (!h) return nullptr;
  auto* rec = static_cast<MenuRecord*>(*h);
  rec->menuID = id;
  Menu m;
  for (const auto& item : parsed.items) m.items.push_back(host::assist::ShownText(item.text));
  m.marks.assign(m.items.size(), 0);
  m.native = D().nextMenu++;
  rec->nativeMenu = m.native;
  D().menus[h] = std::move(m);
  return reinterpret_cast<MenuRef>(h);
}

void DetachResource(Handle resource) { TRACE("DetachResource"); (void)resource; }

void AppendResMenu(MenuRef menu, uint32_t type) {
  TRACE("AppendResMenu", "%08x", type);
  Menu* m = FindMenu(menu);
  if (!m || type != kFontResType) return;
  // Fonts are added in the order of FontNames, the same order in which Expand numbers them. The
  // numbers agree with the menu's entries as long as the menu was empty before.
  for (const std::string& name : toolbox::FontNames()) {
    m->items.push_back(name);
    m->marks.push_back(0);
  }
}

void SetItemMark(MenuRef menu, int16_t item, int16_t mark) {
  TRACE("SetItemMark", "%d %d", item, mark);
  Menu* m = FindMenu(menu);
  if (m && item >= 1 && size_t(item) <= m->items.size()) m->marks[size_t(item - 1)] = mark;
}

void GetMenuItemText(MenuRef menu, int16_t item, uint8_t* text) {
  TRACE("GetMenuItemText", "%d", item);
  if (!text) return;
  Menu* m = FindMenu(menu);
  ToPascal(m && item >= 1 && size_t(item) <= m->items.size() ? m->items[size_t(item - 1)] : std::string(), text);
}

void _InsertMenu(MenuRef menu, int16_t before) {
  TRACE("_InsertMenu", "%d", before);
  if (Menu* m = FindMenu(menu)) m->inserted = true;
}

void _DeleteMenu(int16_t id) {
  TRACE("_DeleteMenu", "%d", id);
  // The handle is checked before it is followed, since the map can still hold a menu whose handle
  // was disposed of. The menu itself stays and is only marked as not inserted.
  for (auto& [h, m] : D().menus)
    if (S().handles.count(h) && static_cast<const MenuRecord*>(*static_cast<void* const*>(h))->menuID == id)
      m.inserted = false;
}

void CalcMenuSize(MenuRef menu) {
  TRACE("CalcMenuSize");
  Menu* m = FindMenu(menu);
  if (!m) return;
  // The width is the widest entry, measured in the current port's font, plus 32; the height is 16
  // for each entry, so ten entries give 160. Both are capped at 32767 to fit the record's 16-bit
  // fields.
  int width = 0;
  for (const std::string& item : m->items) {
    uint8_t text[256];
    ToPascal(item, text);
    width = std::max(width, StringWidthIn(S().current, text + 1, text[0]));
  }
  (*menu)->menuWidth = int16_t(std::min(width + 32, 32767));
  (*menu)->menuHeight = int16_t(std::min<size_t>(m->items.size() * 16, 32767));
}

int32_t PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t item) {
  TRACE("PopUpMenuSelect", "%d %d %d", top, left, item);
  Menu* m = FindMenu(menu);
  if (!m) return 0;
  // The menu is measured through the trap table, so a module's replacement takes effect.
  auto size = reinterpret_cast<CalcMenuSizeProc>(toolbox::TrapAddress(kCalcMenuSizeTrap));
  size(menu);
  // Kept for ObserveDialogs, so a test can see what a replaced measuring routine made of the menu.
  D().popupWidth = (*menu)->menuWidth;
  D().popupHeight = (*menu)->menuHeight;
  // With no choice waiting the answer is 0, as when the user lets go outside the menu. A waiting
  // choice is used up even if the menu has no such entry.
  if (D().popupChoices.empty()) return 0;
  const int16_t entry = D().popupChoices.front();
  D().popupChoices.pop_front();
  if (entry < 1 || size_t(entry) > m->items.size()) return 0;
  // The menu's id goes in the high word and the entry in the low one: id 128 and entry 3 give
  // 0x00800003, from which LoWord gets the 3 back.
  return int32_t(uint32_t(uint16_t((*menu)->menuID)) << 16 | uint16_t(entry));
}

void* NGetTrapAddress(uint16_t trap, int8_t type) {
  TRACE("NGetTrapAddress", "%04x %d", trap, type);
  return toolbox::TrapAddress(trap);
}

void NSetTrapAddress(void* address, uint16_t trap, int8_t type) {
  TRACE("NSetTrapAddress", "%04x %d", trap, type);
  // PopUpMenuSelect is the one place that calls through the table, and only with this trap. A null
  // address is refused because it would be called there.
  if (trap != kCalcMenuSizeTrap || !address) {
    RecordFault("NSetTrapAddress", "trap %04x is not patchable here", trap);
    return;
  }
  D().traps[trap] = address;
}

int16_t LoWord(int32_t value) { return int16_t(uint32_t(value) & 0xFFFF); }

uint8_t EqualString(const uint8_t* a, const uint8_t* b, uint8_t caseSensitive, uint8_t diacriticalSensitive) {
  TRACE("EqualString", "\"%s\" \"%s\" %d %d", Pascal(a).c_str(), Pascal(b).c_str(), caseSensitive,
        diacriticalSensitive);
  if (!a || !b) return a == b;
  // Folding turns one character into one character, so strings of different lengths cannot be
  // equal.
  if (a[0] != b[0]) return 0;
  // Accented Roman letters compare as their base letters when marks are ignored.
  static const char kBase[33] = "AACENOUaaaaaaceeeeiiiinooooouuuu";
  auto fold = [&](uint8_t c) -> int {
    // The 32 letters of the table stand for codes 0x80 to 0x9F: 0x8E is index 14, an 'e'. Marks
    // are removed before case is folded, so an accented capital can match a plain small letter.
    if (!diacriticalSensitive && c >= 0x80 && c < 0xA0) c = uint8_t(kBase[c - 0x80]);
    return caseSensitive ? c : std::tolower(c);
  };
  for (int i = 1; i <= a[0]; ++i)
    if (fold(a[i]) != fold(b[i])) return 0;
  return 1;
}

char* c2pstr(char* text) {
  if (!text) return text;
  // At most 255 characters fit the length byte; the rest stay where they were.
  const size_t n = strnlen(text, 255);
  // The conversion is done in place, and memmove is needed because the two ranges overlap. The
  // length byte takes the room of the closing NUL, so "abc" uses four bytes before and after.
  std::memmove(text + 1, text, n);
  text[0] = char(n);
  return text;
}

char* p2cstr(uint8_t* text) {
  if (!text) return nullptr;
  const size_t n = text[0];
  // The reverse move, one byte down. The NUL lands where the last character was, so no extra room
  // is needed.
  std::memmove(text, text + 1, n);
  text[n] = 0;
  return reinterpret_cast<char*>(text);
}

HWND CreateOneControl(HWND parent, int32_t kind, int32_t style, const Rect16* rect, const uint8_t* title, int32_t a,
                      int32_t b) {
  TRACE("CreateOneControl", "%d %d %s \"%s\" %d %d", kind, style, RectText(rect).c_str(), Pascal(title).c_str(), a, b);
  bool known = false;
  // The parent has to be a live dialog's window. Otherwise DisposeDialog would not find the combo
  // box by its parent and remove it.
  for (auto& [rec, box] : D().dialogs) known |= box->window == parent;
  if (!known || !rect) {
    RecordFault("CreateOneControl", "no such dialog window");
    return 0;
  }
  Combo c;
  c.parent = parent;
  c.rect = *rect;
  const HWND hwnd = D().nextWindow++;
  // The parent and rectangle stored here are what IsFontPopup goes by, so from now on a user item
  // with the same top left corner counts as a font popup.
  D().combos[hwnd] = c;
  D().comboHeights.push_back(int32_t(rect->bottom) - rect->top);
  return hwnd;
}

int32_t SendMessageA(HWND window, uint32_t message, uint32_t wParam, int32_t lParam) {
  TRACE("SendMessageA", "%x %u", message, wParam);
  auto it = D().combos.find(window);
  if (it == D().combos.end()) {
    RecordFault("SendMessageA", "no such window");
    return CB_ERR;
  }
  Combo& c = it->second;
  // Taken before any change, so for CB_ADDSTRING it is also the index of the entry just added.
  const int32_t count = int32_t(c.entries.size());
  char* text = reinterpret_cast<char*>(static_cast<uintptr_t>(uint32_t(lParam)));
  switch (message) {
    case CB_ADDSTRING:
      if (!text) return CB_ERR;
      c.entries.emplace_back(text);
      return count;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return c.cursel;
    case CB_GETLBTEXT:  // the whole entry and its NUL, as the native call writes it
      // Read as signed, a very large index turns negative and is refused along with those past the
      // end.
      if (!text || int32_t(wParam) < 0 || int32_t(wParam) >= count) return CB_ERR;
      std::memcpy(text, c.entries[wParam].c_str(), c.entries[wParam].size() + 1);
      return int32_t(c.entries[wParam].size());
    case CB_GETLBTEXTLEN:
      if (int32_t(wParam) < 0 || int32_t(wParam) >= count) return CB_ERR;
      return int32_t(c.entries[wParam].size());
    case CB_SETCURSEL:
      // An index out of range, -1 included, clears the selection and still answers CB_ERR, as the
      // native combo box does.
      if (int32_t(wParam) < 0 || int32_t(wParam) >= count) {
        c.cursel = -1;
        return CB_ERR;
      }
      c.cursel = int32_t(wParam);
      return c.cursel;
    case CB_GETITEMHEIGHT: return D().comboItemHeight;
    default: return 0;
  }
}

int32_t GetMenuItemCount(HMENU menu) {
  TRACE("GetMenuItemCount");
  const Menu* m = FindNativeMenu(menu);
  // An unknown menu gives -1, which keeps it apart from a menu without entries.
  return m ? int32_t(m->items.size()) : -1;
}

int32_t GetMenuStringA(HMENU menu, uint32_t item, char* text, int32_t max, uint32_t flags) {
  TRACE("GetMenuStringA", "%u %d %x", item, max, flags);
  const Menu* m = FindNativeMenu(menu);
  // By position (MF_BYPOSITION) from 0, or by command, the entry's number from 1.
  const int64_t index = (flags & MF_BYPOSITION) ? int64_t(item) : int64_t(item) - 1;
  if (!m || index < 0 || index >= int64_t(m->items.size())) {
    if (text && max > 0) text[0] = 0;
    return 0;
  }
  const std::string& s = m->items[size_t(index)];
  // Without a buffer the call only reports the full length, so a caller can size one first.
  if (!text || max <= 0) return int32_t(s.size());
  // `max` includes the NUL: "Geneva" with a `max` of 4 gives "Gen" and returns 3.
  const size_t n = std::min<size_t>(s.size(), size_t(max - 1));
  std::memcpy(text, s.data(), n);
  text[n] = 0;
  return int32_t(n);
}

int32_t GetSystemMetrics(int32_t index) {
  TRACE("GetSystemMetrics", "%d", index);
  if (index == SM_CXSCREEN) return D().screenWidth;
  if (index == SM_CYSCREEN) return D().screenHeight;
  return 0;
}

int32_t DestroyWindow(HWND window) {
  TRACE("DestroyWindow");
  // Only combo boxes can be destroyed this way; a dialog's window goes with DisposeDialog, and its
  // number gives 0 here.
  return D().combos.erase(window) ? 1 : 0;
}

}  // extern "C"

namespace orv::toolbox {

void SetResources(std::vector<ToolboxResource> resources) { D().resources = std::move(resources); }

void ScriptModalDialog(std::vector<DialogStep> steps) {
  D().nextScript = std::move(steps);
  // A flag of its own, because an empty script is a script too: it keeps registered answers from
  // being taken, and the dialog gets Command-period as soon as its waiting events are used up.
  D().haveNextScript = true;
}

// Replaces the choices still waiting instead of adding to them.
void QueuePopupChoices(std::vector<int16_t> entries) { D().popupChoices.assign(entries.begin(), entries.end()); }

void SetScreen(int16_t width, int16_t height) {
  D().screenWidth = width;
  D().screenHeight = height;
}

void SetComboItemHeight(int32_t height) { D().comboItemHeight = height; }

DialogObservations ObserveDialogs() {
  DialogObservations o;
  o.beeps = D().beeps;
  o.ticks = toolbox::Clock();
  o.liveDialogs = int32_t(D().dialogs.size());
  o.liveControls = int32_t(D().combos.size());
  o.popupWidth = D().popupWidth;
  o.popupHeight = D().popupHeight;
  o.scrapType = D().scrapType;
  o.scrapText = D().scrap;
  o.comboHeights = D().comboHeights;
  o.damagedResource = D().damaged;
  return o;
}

void SetScrap(uint32_t type, const std::string& bytes) {
  D().scrapType = type;
  D().scrap = bytes;
}

void* TrapAddress(uint16_t trap) {
  auto it = D().traps.find(trap);
  if (it != D().traps.end()) return it->second;
  // A trap nobody replaced resolves to the built-in CalcMenuSize, and any other trap number to
  // null.
  return trap == kCalcMenuSizeTrap ? reinterpret_cast<void*>(&CalcMenuSize) : nullptr;
}

}  // namespace orv::toolbox

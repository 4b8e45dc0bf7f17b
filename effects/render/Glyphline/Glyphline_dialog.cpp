// SPDX-License-Identifier: MIT
// Glyphline's options dialog: the text, the font (a native combo box over the popup item, filled
// from the toolbox's font menu), the style and the alignment, edited in a modal dialog built from
// the module's own DLOG, DITL and MNUU 128 and run with a filter of the module's own.
#include <algorithm>
#include <cstring>

#include "Glyphline_dialog.h"
#include "dialog_resources.h"
#include "effect_frame.h"
#include "toolbox.h"
#include "toolbox_dialogs.h"
#include "toolbox_text.h"

namespace orv::glyphline {
namespace {

namespace rsrc = orv::gp::rsrc;

constexpr int16_t kDialogId = 128;
constexpr int16_t kMenuId = 128;
// The values are dialog item numbers, which count from 1 in the order of kDitl, so the two lists
// must change together. The code also relies on runs of numbers: ItemBold to ItemShadow (6 to 10)
// pair with the five style bits, and ItemLeft to ItemRight (12 to 14) become alignments 0 to 2 by
// subtracting ItemLeft.
enum Item : int16_t { ItemOk = 1, ItemCancel, ItemText, ItemFontPopup, ItemFontLabel, ItemBold, ItemItalic,
                      ItemUnderline, ItemOutline, ItemShadow, ItemStyleLabel, ItemLeft, ItemCenter, ItemRight,
                      ItemAlignLabel };

constexpr rsrc::Dlog kDlog{{115, 145, 431, 593}, 1, 0, 1, kDialogId, ""};
constexpr std::array<rsrc::DitlItem, 15> kDitl{{
    {{288, 372, 308, 440}, rsrc::kButton, "OK"},
    {{288, 292, 308, 356}, rsrc::kButton, "Cancel"},
    {{100, 10, 272, 438}, rsrc::kEditText, ""},
    {{8, 66, 24, 284}, rsrc::kUserItem, ""},
    {{8, 18, 24, 62}, rsrc::kStaticText | rsrc::kDisabled, "Font:"},
    {{55, 66, 71, 130}, rsrc::kCheckBox, "Bold"},
    {{71, 66, 87, 126}, rsrc::kCheckBox, "Italic"},
    {{39, 143, 55, 229}, rsrc::kCheckBox, "Underline"},
    {{55, 143, 71, 223}, rsrc::kCheckBox, "Outline"},
    {{71, 143, 87, 227}, rsrc::kCheckBox, "Shadow"},
    {{39, 18, 55, 62}, rsrc::kStaticText | rsrc::kDisabled, "Style:"},
    {{39, 353, 55, 417}, rsrc::kRadio, "Left"},
    {{55, 353, 71, 417}, rsrc::kRadio, "Center"},
    {{71, 353, 87, 417}, rsrc::kRadio, "Right"},
    {{39, 273, 55, 348}, rsrc::kStaticText | rsrc::kDisabled, "Alignment:"},
}};
constexpr rsrc::Mnuu kFontMenu{"Font", {}};

ORVANE_RESOURCE(kDlogResource, MakeResource("DLOG", kDialogId, rsrc::kLanguage, rsrc::BuildDlog<kDlog>()));
ORVANE_RESOURCE(kDitlResource, MakeResource("DITL", kDialogId, rsrc::kLanguage, rsrc::BuildDitl<kDitl>()));
ORVANE_RESOURCE(kMnuuResource, MakeResource("MNUU", kMenuId, rsrc::kLanguage, rsrc::BuildMnuu<kFontMenu>()));

// The popup's record, module-wide while the dialog is open.
struct FontPopupRecord {
  // rect starts as the item's box and is later stretched downwards by InitTextDialog to give the
  // combo box its drop-down height. frame and area are taken before that, so they keep the size of
  // the closed popup.
  Rect16 rect;
  Rect16 frame;
  Rect16 area;
  int16_t current;
  int16_t menuId;
  MenuRef menu;
  uint8_t title[256];
};
FontPopupRecord FontPopup;
HWND fontCombo = 0;
int16_t alignmentItem = ItemLeft;
int16_t keptMenuWidth = 0, keptMenuHeight = 0;

constexpr uint8_t kEllipsis = 0xC9;
constexpr int16_t kCheckMark = 18;
// Item types as GetDialogItem reports them. A disabled item has 0x80 added, which is why callers
// mask with 0x7F before comparing.
constexpr int16_t kButtonType = 4, kCheckBoxType = 5, kRadioType = 6, kEditType = 16;

Handle ItemHandle(DialogPtr dialog, int16_t item, int16_t* type = nullptr, Rect16* box = nullptr) {
  int16_t t = 0;
  Handle h = nullptr;
  Rect16 r{};
  GetDialogItem(dialog, item, &t, &h, &r);
  if (type) *type = t;
  if (box) *box = r;
  return h;
}

void SetItemText(DialogPtr dialog, int16_t item, const uint8_t* text) {
  int16_t type = 0;
  Rect16 box{};
  Handle h = ItemHandle(dialog, item, &type, &box);
  SetDialogItemText(h, text);
  if ((type & 0x7F) == kEditType) SelectDialogItemText(dialog, item, 0, 0x7FFF);
  InvalRect(&box);
}

void GetItemText(DialogPtr dialog, int16_t item, uint8_t* text) {
  int16_t type = 0;
  Handle h = ItemHandle(dialog, item, &type);
  if ((type & 0x7F) == kEditType) GetDialogItemText(h, text);
}

void SetItemValue(DialogPtr dialog, int16_t item, int16_t value) { SetControlValue(ItemHandle(dialog, item), value); }
int16_t GetItemValue(DialogPtr dialog, int16_t item) { return GetControlValue(ItemHandle(dialog, item)) ? 1 : 0; }

// Guards Copy and Cut, so that a shortcut with nothing selected does not empty the scrap.
bool HasTextSelection(DialogPtr dialog) {
  Handle te = dialog->textH;
  if (te == nullptr) return false;
  const auto* r = static_cast<const TERec*>(*te);
  return r->selStart < r->selEnd;
}

bool ScrapHasType(int16_t, uint32_t type) {
  int32_t offset = 0;
  return GetScrap(nullptr, type, &offset) > 0;
}

void SelectComboItem(int16_t n) {
  if (n > 0 && SendMessageA(fontCombo, CB_GETCOUNT, 0, 0) >= n) SendMessageA(fontCombo, CB_SETCURSEL, uint32_t(n - 1), 0);
}

// Combo entries longer than this are not read (a font name holds at most 255 characters anyway).
constexpr int32_t kEntryBuffer = 4096;

// Entry `index` of the combo box as a Pascal string cut to 255 characters; false when there is none.
bool ComboEntry(int32_t index, uint8_t* out) {
  // The length is asked first because CB_GETLBTEXT takes no buffer size. Refusing kEntryBuffer or
  // more leaves room for the closing NUL, and CB_ERR is negative, so it is refused as well.
  const int32_t length = SendMessageA(fontCombo, CB_GETLBTEXTLEN, uint32_t(index), 0);
  if (length < 0 || length >= kEntryBuffer) return false;
  char buffer[kEntryBuffer];
  if (SendMessageA(fontCombo, CB_GETLBTEXT, uint32_t(index), int32_t(reinterpret_cast<uintptr_t>(buffer))) < 0)
    return false;
  const size_t n = std::min<size_t>(size_t(length), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, buffer, n);
  return true;
}

// Trailing blanks go first, then characters from the end until the text and an ellipsis fit
// together. 18 pixels are kept free of text, so the popup in kDitl, 284 - 66 = 218 wide, has room
// for 200.
void FitPopupTitle() {
  uint8_t* title = FontPopup.title;
  title[0] = 0;
  if (FontPopup.current != 0) GetMenuItemText(FontPopup.menu, FontPopup.current, title);
  while (title[0] > 0 && title[title[0]] == ' ') --title[0];
  const int32_t room = FontPopup.rect.right - FontPopup.rect.left - 18;
  if (StringWidth(title) <= room) return;
  const int32_t ellipsis = CharWidth(kEllipsis);
  // Nothing may fit at all: the title then is the ellipsis alone.
  while (title[0] > 0 && StringWidth(title) + ellipsis > room) --title[0];
  if (title[0] < 255) title[++title[0]] = kEllipsis;
}

bool InitFontPopup(DialogPtr dialog, int16_t item, int16_t menuId, int16_t current) {
  ItemHandle(dialog, item, nullptr, &FontPopup.rect);
  FontPopup.frame = FontPopup.rect;
  InsetRect(&FontPopup.frame, -1, -1);
  FontPopup.area = FontPopup.frame;
  FontPopup.area.bottom = int16_t(FontPopup.area.bottom + 1);
  FontPopup.area.right = int16_t(FontPopup.area.right + 1);
  FontPopup.current = current;
  FontPopup.menuId = menuId;
  FontPopup.menu = _GetMenu(menuId);
  if (FontPopup.menu == nullptr) return false;
  // Detaching gives the dialog its own copy: the fonts appended later stay out of the Resource
  // Manager's one, and DisposeHandle becomes the right way for FreePopupMenu to release it.
  DetachResource(reinterpret_cast<Handle>(FontPopup.menu));
  FitPopupTitle();
  if (current != 0) SetItemMark(FontPopup.menu, current, kCheckMark);
  return true;
}

void FreePopupMenu() {
  if (FontPopup.menu != nullptr) DisposeHandle(reinterpret_cast<Handle>(FontPopup.menu));
  FontPopup.menu = nullptr;
}

void CloseTextDialog(DialogPtr dialog) {
  FreePopupMenu();
  DisposeDialog(dialog);
}

// Each axis is centred only when the screen is larger than the dialog; otherwise that coordinate
// stays. On a 1024 x 768 screen the 448 x 316 dialog gets left 576 / 2 = 288 and top 452 / 2 =
// 226.
void CenterDialog(DialogPtr dialog) {
  const Rect16 port = dialog->portRect;
  Point16 topLeft{port.top, port.left};
  LocalToGlobal(&topLeft);
  GDHandle device = GetMainDevice();
  Rect16 screen{};
  std::memcpy(&screen, static_cast<const uint8_t*>(*device) + 18, sizeof screen);
  int32_t left = topLeft.h, top = topLeft.v;
  const int32_t dw = (screen.right - screen.left) - (port.right - port.left);
  const int32_t dh = (screen.bottom - screen.top) - (port.bottom - port.top);
  if (dw > 0) left = screen.left + (dw >> 1);
  if (dh > 0) top = screen.top + (dh >> 1);
  _MoveWindow(dialog, int16_t(left), int16_t(top), 0);
}

HWND NativeWindow(DialogPtr dialog) {
  HWND hwnd = 0;
  std::memcpy(&hwnd, static_cast<const uint8_t*>(*dialog->windowData) + kWindowHandleAt, sizeof hwnd);
  return hwnd;
}

// Expects r.text as a Pascal string, which OptionsDialogHandler has made of it, and the dialog as
// the current port. The fonts go from the toolbox menu through its native menu into the combo box,
// where the record's font is then looked up.
void InitTextDialog(EffectInput* input, DialogPtr dialog, TextRecord& r) {
  SetItemText(dialog, ItemText, reinterpret_cast<const uint8_t*>(r.text));
  const int16_t bits[] = {1, 2, 4, 8, 0x10};
  for (int16_t i = 0; i < 5; ++i)
    if (r.styleBits & bits[i]) SetItemValue(dialog, int16_t(ItemBold + i), 1);
  for (int16_t item = ItemLeft; item <= ItemRight; ++item) SetItemValue(dialog, item, 0);
  // An alignment outside 0 to 2 shows as left, so the buttons and what is saved agree.
  alignmentItem = int16_t(ItemLeft + AlignmentOf(r));
  SetItemValue(dialog, alignmentItem, 1);

  AppendResMenu(FontPopup.menu, kFontResType);
  const HMENU nativeMenu = (*FontPopup.menu)->nativeMenu;
  const int32_t count = GetMenuItemCount(nativeMenu);
  const HWND window = NativeWindow(dialog);
  // This first combo box serves only to measure the item height, because the drop-down height has
  // to be known when the lasting one is created.
  fontCombo = CreateOneControl(window, 4, 127, &FontPopup.rect, FontPopup.title, 0, 1);
  const int32_t itemHeight = SendMessageA(fontCombo, CB_GETITEMHEIGHT, 0, 0);
  // Whole rows are dropped until the list fits the screen: 40 fonts of 16 pixels need 640, which a
  // 480 pixel screen cuts to 480, so rect.bottom becomes 8 + 480 = 488.
  int32_t h = itemHeight * count;
  while (h > GetSystemMetrics(SM_CYSCREEN)) h -= itemHeight;
  FontPopup.rect.bottom = int16_t(FontPopup.rect.top + h);
  DestroyWindow(fontCombo);
  fontCombo = CreateOneControl(window, 4, 127, &FontPopup.rect, FontPopup.title, 0, 1);

  for (int32_t i = 0; i < count; ++i) {
    char name[256];
    GetMenuStringA(nativeMenu, uint32_t(i), name, 256, MF_BYPOSITION);
    SendMessageA(fontCombo, CB_ADDSTRING, 0, int32_t(reinterpret_cast<uintptr_t>(name)));
  }
  // The first entry stays selected when the search below finds no match, and OK then saves that
  // font unless another is picked.
  SendMessageA(fontCombo, CB_SETCURSEL, 0, 0);
  FontPopup.current = 0;

  // A new record offers Geneva; it is written into the record even when the dialog is cancelled.
  if (r.fontName[0] == 0) {
    char* name = reinterpret_cast<char*>(r.fontName);
    input->utils->strcpy(name, input->ballString(GlobalBall(input), StrGeneva));
    c2pstr(name);
  }
  for (int16_t i = 1; i <= count; ++i) {
    uint8_t entry[256];
    if (!ComboEntry(i - 1, entry)) continue;
    if (EqualString(entry, r.fontName, 0, 0)) {
      SelectComboItem(i);
      FontPopup.current = i;
      break;
    }
  }
}

DialogPtr OpenTextDialog(EffectInput* input, TextRecord& r, void* savedPort) {
  DialogPtr dialog = GetNewDialog(kDialogId, nullptr, reinterpret_cast<void*>(-1));
  if (dialog == nullptr) {
    SysBeep(1);
    return nullptr;
  }
  CenterDialog(dialog);
  _SetPort(dialog);
  if (!InitFontPopup(dialog, ItemFontPopup, kMenuId, 1)) {
    CloseTextDialog(dialog);
    _SetPort(savedPort);
    return nullptr;
  }
  InitTextDialog(input, dialog, r);
  _ShowWindow(dialog);
  return dialog;
}

void MenuSizeHook(MenuRef menu) {
  (*menu)->menuWidth = keptMenuWidth;
  (*menu)->menuHeight = keptMenuHeight;
}

// The menu opens exactly as wide as the popup: while it is up, the toolbox measures it with the
// hook instead of its own CalcMenuSize.
int32_t PopUpWithWidth(MenuRef menu, Point16 where, int16_t width, int16_t current) {
  // The real CalcMenuSize has to run before the trap is replaced, since the hook hands back the
  // height found here.
  CalcMenuSize(menu);
  keptMenuWidth = width;
  keptMenuHeight = (*menu)->menuHeight;
  void* previous = NGetTrapAddress(kCalcMenuSizeTrap, 1);
  NSetTrapAddress(reinterpret_cast<void*>(&MenuSizeHook), kCalcMenuSizeTrap, 1);
  const int32_t chosen = PopUpMenuSelect(menu, where.v, where.h, current);
  // The trap serves callers beyond this popup, so the earlier address must be back in place before
  // returning.
  NSetTrapAddress(previous, kCalcMenuSizeTrap, 1);
  return chosen;
}

bool TrackFontPopup() {
  // PopUpMenuSelect needs the menu in the menu list. -1 adds it without a title in the menu bar,
  // and _DeleteMenu takes it out again without freeing it, so the same menu serves the next click.
  _InsertMenu(FontPopup.menu, -1);
  CalcMenuSize(FontPopup.menu);
  Point16 where{FontPopup.rect.top, FontPopup.rect.left};
  LocalToGlobal(&where);
  const int32_t chosen = PopUpWithWidth(FontPopup.menu, where, int16_t(FontPopup.rect.right - FontPopup.rect.left),
                                        FontPopup.current);
  _DeleteMenu(FontPopup.menuId);
  if (chosen == 0 || LoWord(chosen) == FontPopup.current) return false;
  SelectComboItem(LoWord(chosen));
  return true;
}

// True means the click hit the popup and is used up. *item is then ItemFontPopup after a new
// choice and 0 otherwise; HandleTextDialogItem keeps the dialog open for both.
bool PopupClick(Point16 where, int16_t* item) {
  if (!_PtInRect(where, &FontPopup.area)) return false;
  *item = TrackFontPopup() ? ItemFontPopup : 0;
  return true;
}

// The OK button's box is grown by 4 pixels and framed with a 3 pixel pen, which leaves a gap of 1.
// The pen state is put back, or later drawing in this port would use the thick pen.
void DrawDefaultRing(DialogPtr dialog) {
  PenState saved{};
  GetPenState(&saved);
  Rect16 box{};
  ItemHandle(dialog, ItemOk, nullptr, &box);
  InsetRect(&box, -4, -4);
  PenSize(3, 3);
  static constexpr Pattern kBlack{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  PenPat(&kBlack);
  FrameRoundRect(&box, 16, 16);
  SetPenState(&saved);
}

void DrawFontPopup() {
  const Rect16& f = FontPopup.frame;
  _FrameRect(&f);
  _MoveTo(f.right, int16_t(f.top + 2));
  _LineTo(f.right, f.bottom);
  _LineTo(int16_t(f.left + 2), f.bottom);
  void* port = nullptr;
  GetPort(&port);
  const auto* bytes = static_cast<const uint8_t*>(port);
  // The port's text settings are read as raw bytes, so these offsets must match the port's layout.
  // They are restored at the end because the dialog's own items are drawn in the same port.
  int16_t font, mode, size;
  std::memcpy(&font, bytes + 84, 2);
  const uint8_t face = bytes[86];
  std::memcpy(&mode, bytes + 88, 2);
  std::memcpy(&size, bytes + 90, 2);
  TextFont(0);
  const int16_t defaultSize = GetDefFontSize();
  TextSize(defaultSize > 0 ? defaultSize : 12);
  TextFace(0);
  TextMode(0);
  _MoveTo(int16_t(f.left + 13), int16_t(f.bottom - 5));
  DrawString(FontPopup.title);
  TextFont(font);
  TextSize(size);
  TextFace(face);
  TextMode(mode);
}

// BeginUpdate limits drawing to the damaged area and marks it as repaired; without it the update
// event would keep coming back. The ring and the popup frame are extra drawing, added once
// UpdateDialog has drawn the items.
void RedrawTextDialog(DialogPtr dialog) {
  void* saved = nullptr;
  GetPort(&saved);
  _SetPort(dialog);
  BeginUpdate(dialog);
  UpdateDialog(dialog, dialog->visRgn);
  DrawDefaultRing(dialog);
  DrawFontPopup();
  EndUpdate(dialog);
  _SetPort(saved);
}

// ModalDialog calls this for its events. Returning 1 ends that ModalDialog call with *item as the
// item hit, while 0 leaves the event to the normal handling, which is how plain typing reaches the
// text field.
uint8_t TextDialogFilter(DialogPtr dialog, EventRecord* event, int16_t* item) {
  bool flash = false, handled = false;
  switch (event->what) {
    case kMouseDown:
    case kMouseUp: {
      Point16 where = event->where;
      GlobalToLocal(&where);
      handled = PopupClick(where, item);
      break;
    }
    case kKeyDown: {
      const char c = char(event->message & 0xFF);
      // Character 3 is the Enter key. Return is 13 and passes through, so it can start a new line
      // in the text.
      if (c == 3) {
        *item = ItemOk;
        flash = handled = true;
      } else if (event->modifiers & kCmdKey) {
        handled = true;
        switch (c) {
          case '.':
            *item = ItemCancel;
            flash = true;
            break;
          case 'A':
          case 'a':
            if (dialog->editField >= 0) SelectDialogItemText(dialog, int16_t(dialog->editField + 1), 0, 0x7FFF);
            *item = 0;
            break;
          case 'C':
          case 'c':
            if (HasTextSelection(dialog)) {
              SystemEdit(3);
              // The shared scrap is emptied first; DialogCopy then fills TextEdit's private scrap,
              // and TEToScrap publishes it to other programs.
              ZeroScrap();
              DialogCopy(dialog);
              TEToScrap();
            }
            break;
          case 'X':
          case 'x':
            if (HasTextSelection(dialog)) {
              SystemEdit(3);
              ZeroScrap();
              DialogCut(dialog);
              TEToScrap();
            }
            break;
          case 'V':
          case 'v':
            if (ScrapHasType(1, kTextScrapType)) {
              TEFromScrap();
              DialogPaste(dialog);
            }
            break;
          default: break;  // swallowed
        }
      }
      break;
    }
    case kUpdateEvt:
      if (event->message == uint32_t(reinterpret_cast<uintptr_t>(dialog))) {
        RedrawTextDialog(dialog);
        *item = 0;
        handled = true;
      }
      break;
    case kActivateEvt:
      if (event->message == uint32_t(reinterpret_cast<uintptr_t>(dialog))) {
        _SetPort(dialog);
        *item = 0;
      }
      break;
    default: break;
  }
  // A shortcut shows its button pressed for 7 ticks, about 0.12 seconds at 60 ticks a second, as a
  // mouse click would.
  if (flash) {
    int16_t type = 0;
    Handle button = ItemHandle(dialog, *item, &type);
    if ((type & 0x7F) == kButtonType) {
      const uint32_t t = TickCount();
      HiliteControl(button, 1);
      while (TickCount() < t + 7) {
      }
    }
  }
  return handled ? 1 : 0;
}

// False ends the loop in RunTextDialog, and just OK and Cancel give it. Item 0, the filter's
// answer when nothing was hit, is caught by the range test.
bool HandleTextDialogItem(DialogPtr dialog, int16_t item) {
  if (item < 1 || item > ItemAlignLabel) return true;
  int16_t type = 0;
  Handle h = ItemHandle(dialog, item, &type);
  switch (type & 0x7F) {
    case kButtonType: return item != ItemOk && item != ItemCancel;
    case kCheckBoxType: SetControlValue(h, GetControlValue(h) ? 0 : 1); return true;
    case kRadioType:
      // A click on the lit button changes nothing. Otherwise the new button goes on and the old
      // one off: from Left to Right, item 14 is set, item 12 is cleared and alignmentItem becomes
      // 14.
      if (item >= ItemLeft && item <= ItemRight && item != alignmentItem) {
        SetControlValue(h, 1);
        SetItemValue(dialog, alignmentItem, 0);
        alignmentItem = item;
      }
      return true;
    default: return true;
  }
}

// Has to run while the dialog is open, because it reads the live controls. r.text receives a
// Pascal string, and without a combo box selection the record keeps its font.
void SaveTextDialog(DialogPtr dialog, TextRecord& r) {
  GetItemText(dialog, ItemText, reinterpret_cast<uint8_t*>(r.text));
  const int32_t sel = SendMessageA(fontCombo, CB_GETCURSEL, 0, 0);
  if (sel != CB_ERR) {
    uint8_t entry[256];
    if (ComboEntry(sel, entry)) std::memcpy(r.fontName, entry, size_t(entry[0]) + 1);
  }
  r.styleBits = 0;
  const int16_t bits[] = {1, 2, 4, 8, 0x10};
  for (int16_t i = 0; i < 5; ++i)
    if (GetItemValue(dialog, int16_t(ItemBold + i))) r.styleBits = int16_t(r.styleBits | bits[i]);
  r.alignment = int16_t(alignmentItem - ItemLeft);
}

// The caller's port is saved before the dialog becomes the port and restored before the dialog is
// disposed of, so drawing does not continue in a window that is gone.
bool RunTextDialog(EffectInput* input, TextRecord& r) {
  void* savedPort = nullptr;
  GetPort(&savedPort);
  DialogPtr dialog = OpenTextDialog(input, r, savedPort);
  if (dialog == nullptr) return false;
  int16_t item = 0;
  do {
    ModalDialog(TextDialogFilter, &item);
  } while (HandleTextDialogItem(dialog, item));
  const bool ok = item == ItemOk;
  if (ok) SaveTextDialog(dialog, r);
  _SetPort(savedPort);
  CloseTextDialog(dialog);
  return ok;
}

}  // namespace

// The handle stays locked while the dialog runs, because r points into it and toolbox calls may
// move unlocked blocks. c2pstr and p2cstr have to pair on both outcomes, or a cancelled dialog
// would leave a Pascal text in the record. A dialog that cannot be opened also gives
// ErrInterrupted.
int32_t OptionsDialogHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  int32_t err;
  TextRecord* r = CheckedRecord(input, reply, &err);
  if (r == nullptr) return err;
  HLock(input->instanceData);
  // The dialog works with a Pascal text; at most 255 characters are taken, NUL or not.
  c2pstr(r->text);
  const bool ok = RunTextDialog(input, *r);
  p2cstr(reinterpret_cast<uint8_t*>(r->text));
  HUnlock(input->instanceData);
  return ok ? ErrNone : ErrInterrupted;
}

}  // namespace orv::glyphline

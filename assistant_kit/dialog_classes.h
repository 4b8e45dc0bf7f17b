// SPDX-License-Identifier: MIT
// The host's class library as the dialogs use it: the object chain up to the dialog director
// CDirDLOG, the panes the host builds from a dialog's "DITL" items, and the toolbox menus of
// popups. The host library (liborvane.so) implements them; the modules subclass CDirDLOG.
//
// The virtual operations are declared in the host's slot order (slot in the comment), with no
// virtual destructor in the director chain: objects are made by CObject::operator new, set up by
// their I... initialisers and ended by Dispose. Panes are the host's own and may be extended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect_records.h"  // Rect16, Point16
#include "engine_records.h"

#define ORV_HOST_EXPORT __attribute__((visibility("default")))

namespace orv::gp {

struct DialogState;  // the host's side of a dialog: its window, items and panes
struct EventRecord;  // window_classes.h
class CView;
class CWindowPlus;
class CPane;
class CEditText;
class CNumText;
class CPopupPanePlus;
class CCheckBox;
class CRadioGroupPane;
class CRadioControl;
class CButton;

// Change reasons of ProviderChanged.
enum : int32_t {
  kReasonControlValue = 3,  // a control changed; for a radio button *(int16*)info == 1: turned on
  kReasonPopupChoice = 1001,  // *(int32*)info == (MNUU id << 16) | chosen item
};

class ORV_HOST_EXPORT CObject {
 public:
  /// 0 when the host has no memory for the object.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* object) noexcept;

  virtual int32_t MemberOf(int32_t classId);  // 0
  virtual CObject* Copy();                    // 1
  virtual void Dispose();                     // 2: frees the object
  virtual void Lock(uint8_t lock);            // 3
};

class ORV_HOST_EXPORT CCollaborator : public CObject {
 public:
  virtual void DependUpon(CCollaborator* provider);                                  // 4
  virtual void CancelDependency(CCollaborator* provider);                            // 5
  virtual void BroadcastChange(int32_t reason, void* info);                          // 6
  virtual void ProviderChanged(CCollaborator* provider, int32_t reason, void* info); // 7
  virtual void AddDependent(CCollaborator* dependent);                               // 8
  virtual void RemoveDependent(CCollaborator* dependent);                            // 9
  virtual void AddProvider(CCollaborator* provider);                                 // 10
  virtual void RemoveProvider(CCollaborator* provider);                              // 11
  void Dispose() override;  // drops every dependency, then frees

 protected:
  void DropDependencies();
};

class ORV_HOST_EXPORT CBureaucrat : public CCollaborator {
 public:
  virtual void Notify(void* task);                     // 12
  virtual void NotifyClean(void* task);                // 13
  // The key's character, its virtual key code and the whole event (window_classes.h).
  virtual void DoKeyDown(char key, uint8_t keyCode, EventRecord* event);  // 14
  virtual void DoAutoKey(char key, uint8_t keyCode, EventRecord* event);  // 15
  virtual void DoKeyUp(char key, uint8_t keyCode, EventRecord* event);    // 16
  virtual void DoCommand(int32_t command);             // 17
  virtual uint8_t Dawdle(int32_t* maxSleep);           // 18
  virtual void UpdateMenus();                          // 19
  virtual uint8_t BecomeGopher(uint8_t become);        // 20
  virtual int32_t DoAppleEvent(void* event);           // 21
};

class ORV_HOST_EXPORT CDirectorOwner : public CBureaucrat {
 public:
  virtual void AddDirector(CDirectorOwner* director);         // 22
  virtual void RemoveDirector(CDirectorOwner* director);      // 23
  virtual void ActivateDirector(CDirectorOwner* director);    // 24
  virtual void DeactivateDirector(CDirectorOwner* director);  // 25
  virtual void Suspend();                                     // 26
  virtual void Resume();                                      // 27
  virtual uint8_t Quit();                                     // 28
  virtual uint8_t Close(uint8_t quitting);                    // 29
};

class ORV_HOST_EXPORT CDirector : public CDirectorOwner {
 public:
  /// Sets the supervisor; the subclass makes the window.
  void IDirector(CDirectorOwner* owner);
  /// Disposes the window (when there is one), then the object.
  void Dispose() override;
  /// Takes the window off the screen and disposes the director (through its own Dispose).
  uint8_t Close(uint8_t quitting) override;
  void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
  void UpdateMenus() override;
  void Suspend() override;
  void Resume() override;
  virtual void Activate();                         // 30
  virtual void Deactivate();                       // 31
  virtual uint8_t CloseWind(void* window);         // 32
  virtual void ActivateWind(void* window);         // 33
  virtual void DeactivateWind(void* window);       // 34
  virtual uint8_t IsActive();                      // 35
  virtual uint8_t OwnsWindow(void* window);        // 36
  virtual void* GetWindow();                       // 37: the CWindowPlus, or null
  virtual CPane* FindViewByID(int32_t id);         // 38

 protected:
  CDirectorOwner* supervisor_ = nullptr;
  CWindowPlus* itsWindow = nullptr;  // the window the director made, or null
};

class ORV_HOST_EXPORT CDirDLOG : public CDirector {
 public:
  /// Builds the window (GetWindow) and one pane per item of the "DLOG" and "DITL" `dlogId` of the
  /// current resource file, each pane a view of the window at its item's rectangle. A missing or damaged resource raises the host's error through the failure
  /// frame; the object can then still be disposed.
  void IDirDLOG(int16_t dlogId, CDirectorOwner* owner);
  void Dispose() override;  // disposes the panes and the window, then the object
  void DoCommand(int32_t command) override;  // an ending command ends the modal loop
  CPane* FindViewByID(int32_t id) override;   // the pane of DITL item `id`
  uint8_t Close(uint8_t quitting) override;

  virtual int32_t DoModalDialog(int32_t defaultCommand);     // 39: the command that ended it
  virtual uint8_t Validate();                                // 40: number fields within range
  virtual void BeginDialog();                                // 41
  virtual void EndDialog();                                  // 42
  virtual CEditText* GetEditText(int16_t item);              // 43
  virtual CNumText* GetNumText(int16_t item);                // 44
  virtual CEditText* GetDialogText(int16_t item);            // 45
  virtual CPopupPanePlus* GetPopupPanePlus(int16_t item);    // 46
  virtual CCheckBox* GetCheckBox(int16_t item);              // 47
  virtual CRadioGroupPane* GetRadioGroupPane(int16_t item);  // 48
  virtual CPane* GetTimeEntry(int16_t item);                 // 49
  virtual CPane* GetColorPickPane(int16_t item);             // 50
  virtual CRadioControl* GetRadioButton(int16_t item);       // 51
  virtual CPane* GetHotText(int16_t item);                   // 52
  virtual CPane* GetPane(int16_t item);                      // 53
  virtual CButton* GetButton(int16_t item);                  // 54
  virtual void DisableTheMenus();                            // 55
  virtual void EnableTheMenus();                             // 56

  /// Replaces the window's title.
  void SetTitleC(const char* title);

  DialogState* state() const { return state_; }

 protected:
  DialogState* state_ = nullptr;
};

// Views: rectangles of a window. A view's frame is kept in window coordinates; its own
// coordinates put the frame's top-left corner at Origin() ((0, 0), or a panorama's position).
// Sizing options follow the enclosure when it changes size: horizontally 0 stays at the left,
// 1 keeps its distance to the right edge, 5 grows with it; vertically 2 stays at the top, 3 keeps
// its distance to the bottom, 5 grows (4, sticky, stays in both).
class ORV_HOST_EXPORT CView : public CBureaucrat {
 public:
  virtual ~CView();
  /// Disposes the subviews (the last made first), leaves the enclosure, then deletes the view.
  void Dispose() override;
  virtual uint8_t IsEnabled() const;
  virtual uint8_t IsShown() const;
  /// Makes the window's port current with the view's own coordinates.
  virtual void Prepare();
  /// Draws the part `area` (own coordinates) of the view; the base draws nothing.
  virtual void Draw(const Rect16* area);
  /// Puts the frame into the window's update region.
  virtual void Refresh();
  virtual void Show();
  virtual void Hide();
  virtual void Enable();
  virtual void Disable();
  /// A press at `where` (own coordinates).
  virtual void DoClick(Point16 where, int16_t modifiers, int32_t when);
  virtual void AdjustCursor(Point16 where, int16_t modifiers);
  /// Moves the frame's edges by delta {top, left, bottom, right}; subviews follow their sizing.
  virtual void ChangeSize(const Rect16* delta, uint8_t redraw);
  virtual void Offset(int16_t dh, int16_t dv, uint8_t redraw);
  /// The frame becomes the enclosure's interior (its frame less bars), in the chosen directions.
  virtual void FitToEnclosure(uint8_t horizontal, uint8_t vertical);
  /// The frame becomes the enclosure's whole frame, in the chosen directions.
  virtual void FitToEnclFrame(uint8_t horizontal, uint8_t vertical);
  /// The frame in own coordinates.
  virtual void GetFrame(Rect16* out) const;
  /// The part of the frame that subviews fit to (window coordinates).
  virtual Rect16 Interior() const;
  /// Own coordinates of the frame's top-left corner.
  virtual Point16 Origin() const;

  Rect16 WindowFrame() const { return frame_; }
  int16_t Width() const { return int16_t(frame_.right - frame_.left); }
  int16_t Height() const { return int16_t(frame_.bottom - frame_.top); }
  CView* Enclosure() const { return enclosure_; }
  CWindowPlus* Window() const { return window_; }
  CBureaucrat* Supervisor() const { return supervisor_; }
  /// The deepest shown view under a window point (this one when no subview holds it), or null.
  CView* HitView(Point16 windowPoint);
  Point16 WindowToLocal(Point16 windowPoint) const;
  size_t SubviewCount() const;
  CView* Subview(size_t i) const;

  /// Places a new view in its enclosure: w x h at (h, v) of the enclosure's own coordinates.
  void IView(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl, int16_t vEncl,
             int16_t hSizing, int16_t vSizing);

 protected:
  friend struct DialogState;
  friend class CWindowPlus;
  void EnclosureResized(int16_t dw, int16_t dh);
  void MoveFrame(const Rect16& frame);  // the frame and, by the same offset, the subviews

  CBureaucrat* supervisor_ = nullptr;  // who receives its commands
  CView* enclosure_ = nullptr;
  CWindowPlus* window_ = nullptr;
  Rect16 frame_{};  // window coordinates
  int16_t hSizing_ = 0, vSizing_ = 2;
  uint8_t enabled_ = 1, shown_ = 1;
  struct Subviews;
  Subviews* subviews_ = nullptr;  // owned
};

// Panes. A dialog's pane has its DITL item number; a window's pane has 0.
class ORV_HOST_EXPORT CPane : public CView {
 public:
  int16_t ItemNumber() const { return item_; }
  /// Places the pane as IView does.
  void IPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl, int16_t vEncl,
             int16_t hSizing, int16_t vSizing);

 protected:
  friend struct DialogState;
  int16_t item_ = 0;
};

class CScrollPane;

// A pane that shows part of a larger picture: `bounds` is the picture's extent in own
// coordinates and the position is the own coordinate at the frame's top-left corner. Installed in
// a scroll pane, its scroll bars follow the position, the bounds and the frame.
class ORV_HOST_EXPORT CPanorama : public CPane {
 public:
  void IPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                 int16_t vEncl, int16_t hSizing, int16_t vSizing);
  void Dispose() override;  // leaves its scroll pane first
  void ChangeSize(const Rect16* delta, uint8_t redraw) override;
  virtual void SetBounds(const Rect16* bounds);
  virtual void GetBounds(Rect16* out) const;
  virtual void GetPosition(Point16* out) const;
  /// Scrolls so that `position` is at the frame's top-left, kept within the bounds; redraws with
  /// `redraw`.
  virtual void ScrollTo(Point16 position, uint8_t redraw);
  /// The distance one arrow of a scroll bar moves it, until the scroll pane's SetSteps says
  /// otherwise: one pixel, a text's line height.
  virtual Point16 ScrollUnit() const;
  Point16 Origin() const override;
  CScrollPane* ScrollPane() const { return scrollPane_; }

 protected:
  friend class CScrollPane;
  /// The position kept within the bounds (a picture smaller than the frame at its top-left).
  Point16 Clamped(Point16 position) const;
  /// Moves to a position (already kept within the bounds) without the host's call record: the
  /// subviews keep their places in the picture and the scroll bars follow.
  void MovePosition(Point16 position, uint8_t redraw);
  /// New bounds without the host's call record, the position kept within them.
  void PlaceBounds(const Rect16& bounds);
  Rect16 bounds_{};
  Point16 position_{};
  CScrollPane* scrollPane_ = nullptr;
};

// A scroll bar of a scroll pane: two arrows, the page areas between them and a thumb whose place
// shows the panorama's position within its bounds. A press on an arrow scrolls one step, on a
// page area one frame less one step (both repeated while the button stays down there), and the
// thumb drags the panorama along.
class ORV_HOST_EXPORT CScrollBar : public CPane {
 public:
  enum Part : int16_t { kNoPart, kLessArrow, kMoreArrow, kLessPage, kMorePage, kThumb };
  /// Places the bar in its scroll pane; `horizontal` gives the axis it scrolls.
  void IScrollBar(CScrollPane* owner, uint8_t horizontal, int16_t width, int16_t height, int16_t hEncl,
                  int16_t vEncl, int16_t hSizing, int16_t vSizing);
  /// `value` within minimum..maximum; `page` the length of the panorama's frame on the bar's axis.
  virtual void SetValues(int16_t value, int16_t minimum, int16_t maximum, int16_t page);
  int16_t Value() const { return value_; }
  int16_t Minimum() const { return minimum_; }
  int16_t Maximum() const { return maximum_; }
  uint8_t IsHorizontal() const { return horizontal_; }
  /// The part under a point of the bar (own coordinates); no thumb and no page areas while the
  /// whole picture is in view.
  Part FindPart(Point16 where) const;
  /// A part's rectangle in own coordinates (empty when the bar has no such part now).
  Rect16 PartRect(Part part) const;
  void Draw(const Rect16* area) override;
  void DoClick(Point16 where, int16_t modifiers, int32_t when) override;

 protected:
  void TrackPart(Part part);
  void DragThumb(Point16 press);
  void Step(Part part);
  int16_t Along(Point16 p) const { return horizontal_ ? p.h : p.v; }
  CScrollPane* owner_ = nullptr;
  uint8_t horizontal_ = 0;
  int16_t value_ = 0, minimum_ = 0, maximum_ = 0, page_ = 0;
};

class ORV_HOST_EXPORT CSizeBox : public CPane {};

// A pane with scroll bars 16 pixels wide along its right and bottom edges (each as it is asked
// for), a size box in the corner, and one panorama, in it or beside it, whose view the bars move.
class ORV_HOST_EXPORT CScrollPane : public CPane {
 public:
  void IScrollPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                   int16_t vEncl, int16_t hSizing, int16_t vSizing, uint8_t hasHoriz, uint8_t hasVert,
                   uint8_t hasSizeBox);
  void Dispose() override;  // lets its panorama go first
  /// The panorama the bars show and scroll; the steps become its scroll unit.
  virtual void InstallPanorama(CPanorama* panorama);
  virtual void SetSteps(int16_t hStep, int16_t vStep);
  /// Scrolls the panorama by whole steps.
  virtual void Scroll(int16_t hSteps, int16_t vSteps, uint8_t redraw);
  /// Sets the bars from the panorama's position, bounds and frame.
  virtual void Calibrate();
  CScrollBar* GetHScrollBar() const { return hBar_; }
  CScrollBar* GetVScrollBar() const { return vBar_; }
  CSizeBox* GetSizeBox() const { return sizeBox_; }
  CPanorama* GetPanorama() const { return panorama_; }
  Point16 Steps() const { return {vStep_, hStep_}; }
  Rect16 Interior() const override;

 protected:
  friend class CPanorama;
  friend class CScrollBar;
  /// Moves the panorama's position on one axis by `delta`, or to `to` (kept within the bounds),
  /// and redraws the window at once, as a press on a bar shows it.
  void ScrollAxis(bool horizontal, int32_t delta);
  void ScrollAxisTo(bool horizontal, int16_t to);
  CScrollBar *hBar_ = nullptr, *vBar_ = nullptr;
  CSizeBox* sizeBox_ = nullptr;
  CPanorama* panorama_ = nullptr;
  int16_t hStep_ = 1, vStep_ = 1;
};

// The native edit control behind a text pane (EM_REPLACESEL through SendMessageA).
struct NativeEdit;
constexpr uint32_t EM_REPLACESEL = 0x00C2;

// A text of lines ending at CR. As a panorama its picture is its lines, a line height (the font
// size plus 2) apart, so a scroll pane moves it line by line.
class ORV_HOST_EXPORT CEditText : public CPanorama {
 public:
  virtual void SetTextCString(const char* text);
  /// The text as a C string, valid until the pane changes.
  virtual const char* GetTextCString() const;
  /// A typed text: refused (false) when it is longer than the pane allows.
  virtual bool Accepts(const char* text) const;
  /// Selects characters start to end (clamped to the text; start > end selects nothing at end).
  virtual void SetSelection(int32_t start, int32_t end, uint8_t redraw);
  /// Scrolls the least that brings the line of the selection's start into the frame.
  virtual void ScrollToSelection();
  uint8_t BecomeGopher(uint8_t become) override;
  /// Types one character over the selection; the caret follows it. Refused beyond the length.
  virtual void TypeChar(char c, int16_t modifiers, int32_t repeat);
  virtual int32_t GetLength() const;
  /// A handle to the text's bytes (GetLength of them), valid until the pane changes.
  virtual char** GetTextHandle();
  NativeEdit* GetNativeControl() { return reinterpret_cast<NativeEdit*>(this); }
  void GetSelection(int32_t* start, int32_t* end) const {
    *start = selStart_;
    *end = selEnd_;
  }
  bool IsGopher() const { return gopher_; }
  /// Puts `count` bytes over the selection, the caret after them; false when the pane's limit refuses.
  bool ReplaceSelection(const char* bytes, int32_t count);
  ~CEditText() override;

  // In a window: a text pane of lines ending at CR, drawn in its font with no editing.
  void IEditText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                 int16_t vEncl, int16_t hSizing, int16_t vSizing, int16_t lineWidth);
  virtual void Specify(uint8_t editable, uint8_t selectable, uint8_t stylable);
  /// Replaces the text with `length` bytes, selects nothing and shows its first line.
  virtual void SetTextPtr(const char* text, int32_t length);
  /// -1 right, 0 left, 1 centred.
  virtual void SetAlignment(int16_t alignment);
  virtual void SetFontNumber(int16_t font);
  virtual void SetFontSize(int16_t size);
  virtual void SetFontStyle(int16_t face);
  /// The lines, clipped to the frame, with the selection inverted.
  void Draw(const Rect16* area) override;
  Point16 ScrollUnit() const override;  // a line vertically
  int16_t LineHeight() const;
  int16_t Alignment() const { return alignment_; }
  uint8_t Editable() const { return editable_; }
  uint8_t Selectable() const { return selectable_; }
  int16_t FontNumber() const { return font_; }
  int16_t FontSize() const { return size_; }
  int16_t FontStyle() const { return face_; }

 protected:
  friend struct DialogState;
  char* text_ = nullptr;  // owned, length_ bytes and a zero
  int32_t length_ = 0;
  int32_t maxLength_ = 255;
  int32_t selStart_ = 0, selEnd_ = 0;
  bool gopher_ = false;
  int16_t alignment_ = 0, lineWidth_ = 0, font_ = 0, size_ = 0, face_ = 0;
  uint8_t editable_ = 1, selectable_ = 1, stylable_ = 0;

  /// The picture's bounds follow the text: its lines by the frame's width.
  void FitBoundsToText();
  void ShowSelection(uint8_t redraw);
};

class ORV_HOST_EXPORT CNumText : public CEditText {
 public:
  virtual void SetDoubleValue(double value);
  virtual double GetDoubleValue() const;
  bool Accepts(const char* text) const override;
  virtual bool InRange() const;
  double Minimum() const { return min_; }
  double Maximum() const { return max_; }
  bool Decimals() const { return decimals_; }

 protected:
  friend struct DialogState;
  double min_ = 0, max_ = 0;
  bool decimals_ = false;
};

class ORV_HOST_EXPORT CControl : public CPane {
 public:
  virtual void Activate();
  virtual void Deactivate();
  virtual void SetValue(int32_t value);
  virtual int32_t GetValue() const;

 protected:
  int32_t value_ = 0;
};

class ORV_HOST_EXPORT CButton : public CControl {
 public:
  virtual void SetDefault(uint8_t isDefault);
  /// A click the user could make: an inactive or hidden button does nothing.
  virtual void SimulateClick();
  /// The command the button sends from now on.
  virtual void SetClickCmd(int32_t command);
  int32_t Command() const { return command_; }
  uint8_t IsDefault() const { return default_; }

  // In a window: a push button with a title; a click on it is SimulateClick.
  void IButton(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
               int16_t vEncl, int16_t hSizing, int16_t vSizing, const char* title);
  virtual void SetTitleC(const char* title);
  /// The title, valid until it changes.
  const char* GetTitleC() const { return title_; }
  void DoClick(Point16 where, int16_t modifiers, int32_t when) override;
  void Draw(const Rect16* area) override;

 protected:
  friend struct DialogState;
  int32_t command_ = 0;  // the command the button sends ("label#command")
  uint8_t default_ = 0;
  char title_[64] = {};
};

class ORV_HOST_EXPORT CCheckBox : public CControl {};

// An "@Thermo" item: a progress bar showing value of maximum.
class ORV_HOST_EXPORT CProgressPane : public CPane {
 public:
  virtual void SetProgressValue(int32_t value, int32_t maximum);
  /// A frame filled from the left by value of maximum.
  void Draw(const Rect16* area) override;
  int32_t Value() const { return value_; }
  int32_t Maximum() const { return maximum_; }

 protected:
  int32_t value_ = 0, maximum_ = 0;
};

class ORV_HOST_EXPORT CRadioControl : public CControl {};

class ORV_HOST_EXPORT CRadioGroupPane : public CPane {
 public:
  /// Selects the member radio button with that DITL item number; an item that is not a member
  /// of the group changes nothing.
  virtual void SetSelectedItem(int16_t item);
  /// The DITL item number of the selected member, 0 when none is on.
  virtual int16_t GetSelectedItem() const;
  bool IsMember(int16_t item) const;

 protected:
  friend struct DialogState;
  CRadioControl* members_[32] = {};
  int16_t memberCount_ = 0;
};

// A toolbox menu: items counted from 1.
struct MenuInfo;
using MenuHandle = MenuInfo**;

class ORV_HOST_EXPORT CPopupMenu : public CBureaucrat {
 public:
  virtual MenuHandle GetMacMenu() const;
  int16_t MenuId() const { return id_; }

 protected:
  friend struct DialogState;
  MenuHandle menu_ = nullptr;
  int16_t id_ = 0;
};

class ORV_HOST_EXPORT CPopupPane : public CPane {
 public:
  virtual CPopupMenu* GetPopupMenu() const;
  ~CPopupPane() override;

 protected:
  friend struct DialogState;
  CPopupMenu* popup_ = nullptr;  // owned
};

class ORV_HOST_EXPORT CPopupPanePlus : public CPopupPane {
 public:
  /// Marks an item (from 1) as the current choice; one outside the menu changes nothing.
  /// Tells the dialog as a pick does (kReasonPopupChoice).
  virtual void SelectMenuItem(int16_t item);
  virtual int16_t GetCheckedItem() const;
  /// Rebuilds the pane after its menu changed: a choice beyond the menu is dropped.
  virtual void SetComboBox();
  /// Enables and disables the popup as a control does.
  virtual void Activate();
  virtual void Deactivate();
  /// Removes every item of the menu; nothing is chosen afterwards.
  void ClearMenu();
  /// A frame with the chosen entry's text and a mark for the menu.
  void Draw(const Rect16* area) override;

  // In a window: a popup over "MNUU" `menuId` of the current resource file, its supervisor a
  // dependent. A missing or damaged menu raises -192 through the failure frame.
  void IPopupPanePlus(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                      int16_t vEncl, int16_t hSizing, int16_t vSizing, int16_t menuId);
  /// The user's pick of an item: refused (false) when the pane is inactive or the item is outside
  /// the menu or disabled; else the item is checked and reason 1001 is broadcast.
  bool PickItem(int16_t item);

 protected:
  int16_t checked_ = 0;
};

// The toolbox menu calls of the dialogs' popups (the drawing toolbox has its own menus).
ORV_HOST_EXPORT void GetMenuItemText(MenuHandle menu, int16_t item, uint8_t* pascalText);
/// A disabled item cannot be picked.
ORV_HOST_EXPORT void DisableItem(MenuHandle menu, int16_t item);
/// EM_REPLACESEL (wParam 1: undoable) puts the C string lParam over the selection.
ORV_HOST_EXPORT int32_t SendMessageA(NativeEdit* control, uint32_t message, uint32_t wParam, const char* lParam);

}  // namespace orv::gp

extern "C" {
// Toolbox menus and strings. Pascal strings have their length in the first byte.
ORV_HOST_EXPORT int16_t CountMItems(orv::gp::MenuHandle menu);
ORV_HOST_EXPORT void _AppendMenu(orv::gp::MenuHandle menu, const uint8_t* pascalText);
ORV_HOST_EXPORT void _DeleteMenuItem(orv::gp::MenuHandle menu, int16_t item);
ORV_HOST_EXPORT void SetMenuItemText(orv::gp::MenuHandle menu, int16_t item, const uint8_t* pascalText);
ORV_HOST_EXPORT void CopyC2P(const char* text, uint8_t* pascalText);
}

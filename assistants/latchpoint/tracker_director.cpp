// SPDX-License-Identifier: MIT
#include "tracker_director.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "capture.h"
#include "failure_frame.h"
#include "grow_box.h"
#include "host_api_capture.h"
#include "host_api_curves.h"
#include "host_api_script.h"
#include "host_api_timeline.h"
#include "host_api_tracker.h"
#include "info_pane.h"
#include "options_dialog.h"
#include "time_controls.h"
#include "toolbox.h"
#include "track_info.h"

namespace orv::latchpoint {

namespace {

constexpr int32_t kDirectorClass = 0x54524B44;  // 'TRKD'
// The order is top, left, bottom, right, which the other Rect16 values here follow too.
constexpr Rect16 kOpeningFrame{40, 40, 400, 530};  // 490 x 360
constexpr uint32_t kPopupStyle = 0x80CC0000;       // WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME
constexpr int32_t kButtonFace = 15;                // COLOR_BTNFACE
constexpr size_t kTitleSize = 256;
constexpr size_t kLineSize = 256;  // DrawPointInfoNow's line buffer

// Raises a caught failure again to the outer frame, as FailMirnErr does.
void Reraise(int32_t code) {
  // Also raises fresh errors, such as a failed allocation. The counter goes up before FailMirnErr
  // here as it does at the direct calls.
  ++G_inCoDE;
  FailMirnErr(code);
}

// The result is below 0 when a is earlier than b, 0 when they are equal and above 0 when a is
// later; GotoAdjacentKey tests for its ends with it. A host error leaves through FailMirnErr
// instead of returning.
int32_t Compare(const TDB_TimeRecord& a, const TDB_TimeRecord& b) {
  int32_t sign = 0;
  ++G_inCoDE;
  FailMirnErr(TDB_CompareTime(&a, &b, &sign));
  return sign;
}

TDB_TimeRecord Add(const TDB_TimeRecord& a, const TDB_TimeRecord& b) {
  TDB_TimeRecord out{};
  ++G_inCoDE;
  FailMirnErr(TDB_AddTime(&a, &b, 0, &out));
  return out;
}

TDB_TimeRecord Sub(const TDB_TimeRecord& a, const TDB_TimeRecord& b) {
  TDB_TimeRecord out{};
  ++G_inCoDE;
  FailMirnErr(TDB_SubTime(&a, &b, 0, &out));
  return out;
}

uint32_t ArgbOfColorRef(uint32_t c) {
  // A COLORREF holds red in its low byte, so red and blue change places and the alpha is set to
  // opaque: 0x00112233 becomes 0xFF332211.
  return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

}  // namespace

void FormatWindowTitle(char* out, size_t size, const char* head, const char* layerName) {
  if (size == 0) return;
  std::snprintf(out, size, "%s [%s]", head, layerName);
}

int32_t TrackerDirector::MemberOf(int32_t classId) {
  return classId == kDirectorClass ? 1 : CDirector::MemberOf(classId);
}

// The layer's name, or its source's when the layer has none.
int32_t TrackerDirector::LayerDisplayName(BEE_LayerH of, char* out, size_t size) {
  BEE_LayerInfo info{};
  // The error is returned, not raised, so each caller passes the result through FailMirnErr.
  if (int32_t err = ORV_RETURN(BEE_GetLayerInfo(of, &info))) return err;
  // Both names are terminated in their last byte before they are read as C strings.
  info.name[sizeof info.name - 1] = info.sourceName[sizeof info.sourceName - 1] = 0;
  std::snprintf(out, size, "%s", info.name[0] ? info.name : info.sourceName);
  return 0;
}

void TrackerDirector::MakeWindowTitle(char* out, size_t size, bool isStabilizer) {
  char name[sizeof(BEE_LayerInfo::name)] = {};
  ++G_inCoDE;
  FailMirnErr(LayerDisplayName(layer, name, sizeof name));
  FormatWindowTitle(out, size, Text(isStabilizer ? StrSteadypoint : StrLatchpoint), name);
}

// The order of the steps matters. The layer is set before the title and the panes read it, the
// commands reach the view's class before a view is made, and the info pane needs the view and
// ruler that MakeTrackerPanes creates. FormatTrackInfo comes after MakeTrackerControls because it
// writes into the text panes made there. A failure at any step leaves through FailMirnErr, and
// OpenTrackerWindow disposes the half-built director.
void TrackerDirector::ITrackerDirector(CDirectorOwner* owner, BEE_LayerH trackedLayer, bool isStabilizer) {
  WindowModule& w = Window();
  Rect16 frame = kOpeningFrame;
  uint8_t created = 0;
  ++G_inCoDE;
  FailMirnErr(FILE_OpenResFile(1, &created, w.resourceFile));
  // The number is recorded as soon as the file is open, because Dispose closes the file only when
  // it is not 0.
  w.resRefNum = (*w.resourceFile)->refNum;
  UseResFile(w.resRefNum);

  layer = trackedLayer;
  IDirector(owner);
  const WindowCommands& c = w.commands;
  // The view gets the window's own command numbers, so HandleTrackerCommand can later hand it a
  // command unchanged.
  TrackerView::SetCommands({c[CmdZoomIn], c[CmdZoomOut], c[CmdHandTool], c[CmdZoomTool], c[CmdArrowTool],
                            c[CmdRefreshRegions], c[CmdActualSize]});

  itsWindow = new CWindowPlus;
  if (!itsWindow) Reraise(kHostErrMemory);
  itsWindow->INewWindowPlus(&frame, 0, 5, 0, 0, gDesktop, this, 21, nullptr);
  MakeNativeWindow();
  itsWindow->SetModal(true);
  char title[kTitleSize];
  MakeWindowTitle(title, sizeof title, isStabilizer);
  itsWindow->SetTitleC(title);

  scrollPane = new CScrollPane;
  if (!scrollPane) Reraise(kHostErrMemory);
  scrollPane->IScrollPane(itsWindow, this, 0, 0, 0, 0, 5, 5, true, true, true);
  scrollPane->FitToEnclFrame(true, true);
  const Rect16 shorten{0, 106, 0, 0};  // room for the info pane
  scrollPane->GetHScrollBar()->ChangeSize(&shorten, false);

  MakeTrackerPanes(scrollPane, isStabilizer);

  growBox = new GrowBoxPane;
  if (!growBox) Reraise(kHostErrMemory);
  // The grow box is placed over the corner that the scroll pane keeps for its size box, so the
  // scroll pane must have its final frame by now.
  const Rect16 box = scrollPane->GetSizeBox()->WindowFrame();
  growBox->IGrowBoxPane(itsWindow, this, box.left, box.top);

  const int32_t fps = GetLayerUnderlyingFPS(layer, 1);
  infoPane = new ViewInfoPane;
  if (!infoPane) Reraise(kHostErrMemory);
  infoPane->IViewInfoPane(itsWindow, this, 0, int16_t(scrollPane->Height() - 16), &timeControls->currentTime,
                          view->zoom, fps);

  scrollPane->SetSteps(8, 8);

  const Rect16 gray = (*GetGrayRgn())->rgnBBox;
  // The least height and width, 360 and 490, equal the opening size; the greatest are those of the
  // desktop's bounding box.
  const Rect16 limits{360, 490, int16_t(gray.bottom - gray.top), int16_t(gray.right - gray.left)};
  itsWindow->SetSizeRect(&limits);

  MakeTrackerControls(scrollPane, isStabilizer);
  // Runs before FormatTrackInfo so that the summary can show the chosen target's name. A
  // stabilizer shows the tracked layer itself and needs no target.
  if (!isStabilizer) ChooseDefaultTarget();
  FormatTrackInfo();
  PlaceWindow();
  view->RefreshImage(nullptr);
  gBartender->UpdateAllMenus();
}

// The native side: a popup window of the host's class around the window's port.
void TrackerDirector::MakeNativeWindow() {
  // Room for a length byte and up to 255 characters; p2cstr turns the title into a C string in
  // place.
  uint8_t pascal[256];
  itsWindow->GetTitle(pascal);
  Rect16 r;
  itsWindow->GetInterior(&r);
  const HWND hwnd = CreateWindowExA(0, "QZ_CDirDLOG_Cls", p2cstr(pascal), kPopupStyle, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, hWndMain, 0, hExeInst, nullptr);
  GrafPort* port = itsWindow->Port();
  // The port goes at offset 0 and the window object at offset 4, so the host's window class must
  // reserve at least 8 extra bytes. Both are stored as 32-bit values.
  SetWindowLongA(hwnd, 0, int32_t(reinterpret_cast<uintptr_t>(port)));
  SetWindowLongA(hwnd, 4, int32_t(reinterpret_cast<uintptr_t>(itsWindow)));
  port->nativeWindow = hwnd;
  void* dc = GetDC(hwnd);
  const uint32_t colour = GetSysColor(kButtonFace);
  SetBkColor(dc, colour);
  // The port keeps the same button-face colour as the device context, in its own byte order.
  port->bkColor = ArgbOfColorRef(colour);
  ReleaseDC(hwnd, dc);
}

void TrackerDirector::MakeTrackerPanes(CScrollPane* enclosure, bool isStabilizer) {
  view = new TrackerView;
  if (!view) Reraise(kHostErrMemory);
  view->ITrackerView(enclosure, this, layer, isStabilizer);
  view->FitToEnclosure(true, true);
  enclosure->InstallPanorama(view);
  // The view first fills the enclosure, then its bottom edge goes up by 116 to leave room for the
  // ruler and the controls.
  const Rect16 up{0, 0, -116, 0};
  view->ChangeSize(&up, false);
  timeControls = new TrackTimeControls;
  if (!timeControls) Reraise(kHostErrMemory);
  // The view and the director share this one ruler, so a time changed through either is seen by
  // both.
  view->timeControls = timeControls;
  timeControls->ITrackTimeControls(enclosure, this);
  // Top and bottom move by the same amount, so the ruler goes up 54 pixels and keeps its height.
  const Rect16 raise{-54, 0, -54, 0};
  timeControls->ChangeSize(&raise, false);
}

void TrackerDirector::PanesBuilt() {}

void TrackerDirector::MakeTrackerControls(CScrollPane* enclosure, bool isStabilizer) {
  const int16_t w = enclosure->Width(), h = enclosure->Height();
  FontStyleSheet small{}, control{};
  GetFontStyleSheet(1, &small);
  GetFontStyleSheet(0, &control);
  struct TextSpec {
    CEditText** pane;
    // In this table h and v are the horizontal and vertical positions, not a height; each text is
    // 60 high.
    int16_t width, h, v;
  } const texts[] = {{&labelsText, 91, int16_t(w - 490), int16_t(h - 80)},
                     {&valuesText, 75, int16_t(w - 390), int16_t(h - 80)},
                     {&pointsText, 172, int16_t(w - 487), int16_t(h - 80)}};
  for (const TextSpec& t : texts) {
    *t.pane = new CEditText;
    if (!*t.pane) Reraise(kHostErrMemory);
    (*t.pane)->IEditText(enclosure, this, t.width, 60, t.h, t.v, 0, 3, t.width);
    (*t.pane)->SetFontNumber(small.font);
    (*t.pane)->SetFontSize(small.size);
    (*t.pane)->SetFontStyle(small.face);
    (*t.pane)->Specify(false, false, false);
  }
  labelsText->SetTextPtr(Text(StrLabels), int32_t(std::strlen(Text(StrLabels))));
  labelsText->SetAlignment(-1);
  labelsText->Hide();
  valuesText->Hide();

  trackTypePopup = new CPopupPanePlus;
  if (!trackTypePopup) Reraise(kHostErrMemory);
  trackTypePopup->IPopupPanePlus(enclosure, this, 220, 19, int16_t(w - 327), int16_t(h - 75), 1, 3,
                                 isStabilizer ? kStabilizerMenu : kTrackerMenu);
  // The buttons do not exist yet. Were this selection taken as a pick, PickTrackType would use
  // applyButton while it is still null; the flag in ShowTrackType prevents that.
  ShowTrackType(ItemOfTrackType(view->model->trackType));

  struct ButtonSpec {
    CButton** pane;
    // Again h is the horizontal position; the buttons share a height of 20 and one vertical
    // position.
    int16_t width, h;
    int32_t text;
    WindowCommand command;
  } const buttons[] = {{&optionsButton, 74, int16_t(w - 315), StrOptions, CmdOpenOptions},
                       {&trackButton, 72, int16_t(w - 232), isStabilizer ? StrStabilize : StrTrack, CmdStartTracking},
                       {&cancelButton, 60, int16_t(w - 150), StrCancel, CmdCancelTracker},
                       {&applyButton, 54, int16_t(w - 80), StrApply, CmdApplyTracking}};
  for (const ButtonSpec& b : buttons) {
    *b.pane = new CButton;
    if (!*b.pane) Reraise(kHostErrMemory);
    (*b.pane)->IButton(enclosure, this, b.width, 20, b.h, int16_t(h - 45), 1, 3, Text(b.text));
    (*b.pane)->SetClickCmd(Window().commands[b.command]);
  }
  // Needs the popup made above, since it may disable one of its items.
  if (!isStabilizer) LookUpQuadfit();
  // SetDefaultButton goes through all four buttons, so it can run only after the loop has made
  // them.
  SetDefaultButton(cancelButton);
  // Apply stays off until ApplyButtonRule finds tracked data or a run has ended.
  applyButton->Deactivate();
}

// The last installed effect named "VORN Quadfit" serves; without one the popup's fourth item is
// disabled.
void TrackerDirector::LookUpQuadfit() {
  int32_t count = 0;
  ++G_inCoDE;
  FailMirnErr(FLT_InqNumPF(&count));
  // Effects are numbered from 1, which leaves the index 0 free to mean that none was found.
  for (int32_t n = 1; n <= count; ++n) {
    FLT_PFInfo info{};
    ++G_inCoDE;
    FailMirnErr(FLT_InqPFInfo(n, 0, &info));
    info.matchName[sizeof info.matchName - 1] = 0;
    // The loop goes on after a match, so with matches at 3 and 7 the index ends as 7.
    if (U_strcmp(info.matchName, "VORN Quadfit") == 0) view->model->quadfitEffectIndex = int16_t(n);
  }
  if (view->model->quadfitEffectIndex == 0) DisableItem(trackTypePopup->GetPopupMenu()->GetMacMenu(), 4);
}

// The first other layer with a sized source, or a footage source, becomes the target.
void TrackerDirector::ChooseDefaultTarget() {
  TrackerModel* model = view->model;
  TrackerSettings s{};
  ++G_inCoDE;
  FailMirnErr(GetSettings(model, &s));
  const LIST_H layers = (*(*layer)->compItem)->layerList;
  int32_t count = 0;
  ++G_inCoDE;
  FailMirnErr(LIST_GetNumItems(layers, &count));
  for (int32_t i = 0; i < count; ++i) {
    int32_t word = 0;
    ++G_inCoDE;
    FailMirnErr(LIST_Get4Item(layers, i, &word));
    const auto other = reinterpret_cast<BEE_LayerH>(word);
    // The tracked layer cannot be its own default target.
    if (other == layer) continue;
    int16_t width = 0, height = 0;
    ++G_inCoDE;
    FailMirnErr(BEE_GetSourceDimensions(other, &width, &height, nullptr));
    // A layer without a source item counts as having no flags.
    const uint32_t flags = (*other)->sourceItem ? (*(*other)->sourceItem)->sourceFlags : 0;
    // One non-zero dimension is enough, and the flag admits a source of 0 x 0.
    if (width != 0 || height != 0 || (flags & 0x20)) {
      s.targetLayer = other;
      break;
    }
  }
  ++G_inCoDE;
  // The settings are written back even when no layer qualified; the target is then the one they
  // already held.
  FailMirnErr(SetSettings(model, &s));
}

void TrackerDirector::PlaceWindow() {
  Rect16& remembered = Window().rememberedWindowRect;
  // A left and right of -1 mean that no position is remembered yet. The window then keeps its
  // opening size and is only centred; otherwise it takes the size and place that Close stored.
  if (remembered.left == -1 && remembered.right == -1) {
    remembered = kOpeningFrame;
    U_CenterRectOnScreen(&remembered);
  } else {
    itsWindow->ChangeSize(int16_t(remembered.right - remembered.left), int16_t(remembered.bottom - remembered.top));
  }
  itsWindow->Move(remembered.left, remembered.top);
  itsWindow->Select();
}

void TrackerDirector::FormatTrackInfo() {
  TrackerModel* model = view->model;
  TrackerSettings s{};
  ++G_inCoDE;
  FailMirnErr(GetSettings(model, &s));
  char name[sizeof(BEE_LayerInfo::name)] = {};
  // The name follows a fixed precedence: the tracked layer for a stabilizer, then the word for an
  // effect point, then the target layer. With none of these it stays empty.
  if (s.isStabilizer) {
    ++G_inCoDE;
    FailMirnErr(LayerDisplayName(model->trackedLayer, name, sizeof name));
  } else if (s.applyToEffectPoint) {
    std::snprintf(name, sizeof name, "%s", Text(StrEffect));
  } else if (s.targetLayer) {
    ++G_inCoDE;
    FailMirnErr(LayerDisplayName(s.targetLayer, name, sizeof name));
  }
  ++G_inCoDE;
  U_TruncateString(11, name);
  // No FailMirnErr follows this call, so the counter raised before it is lowered by hand.
  --G_inCoDE;
  char text[512];
  FormatTrackValues(s, name, text, sizeof text);
  valuesText->SetTextPtr(text, int32_t(std::strlen(text)));

  TrackRecord record{};
  ++G_inCoDE;
  // The point lines describe the ruler's current time, so the text is out of date once that time
  // or the tracked data changes.
  FailMirnErr(GetPointsAt(model, &timeControls->currentTime, &record, nullptr));
  FormatTrackPoints(record, model->pointCount, text, sizeof text);
  pointsText->SetTextPtr(text, int32_t(std::strlen(text)));
}

// Line by line at 12-pixel steps; a line longer than the buffer stops the drawing with a report.
void TrackerDirector::DrawPointInfoNow() {
  pointsText->Prepare();
  SetFontSizeStyleFromSheet(1);
  const char* text = pointsText->GetTextCString();
  char line[kLineSize];
  int16_t y = 0;
  size_t n = 0;
  // The final zero is handled as a line end too, so the last line is drawn without a closing
  // return: "ab\rcd" puts "ab" at 0 and "cd" at 12.
  for (const char* c = text;; ++c) {
    if (*c == '\r' || *c == 0) {
      line[n] = 0;
      DrawQuickText(line, y);
      y = int16_t(y + 12);
      n = 0;
      if (*c == 0) break;
      continue;
    }
    // A two-byte character is copied whole, so its second byte is never tested as a line end. The
    // test of c[1] keeps a lead byte at the very end of the text from taking the terminator with
    // it.
    const size_t width = U_CharByte(c, 0) == -1 && c[1] ? 2 : 1;
    // At most 255 bytes fit beside the terminator: after 254, a single byte is still taken but a
    // two-byte character stops the drawing.
    if (n + width > kLineSize - 1) {
      Up_ReportErrString(int32_t(0x8C000002), 4, Text(StrLineOverflow));
      ++Module().errorsShown;
      return;
    }
    std::memcpy(line + n, c, width);
    n += width;
    // The loop's own step adds the remaining one.
    c += width - 1;
  }
}

void TrackerDirector::UpdateInfoPane() {
  infoPane->SetInfoTime(&timeControls->currentTime);
  infoPane->SetInfoZoom(view->zoom);
}

bool TrackerDirector::SetDefaultButton(CButton* button) {
  // False tells the caller that nothing changed, which lets PreferTrackButton skip the redraw.
  if (button == defaultButton) return false;
  // All four are cleared first, so exactly one button is marked as default afterwards.
  for (CButton* b : {optionsButton, trackButton, applyButton, cancelButton}) b->SetDefault(false);
  button->SetDefault(true);
  defaultButton = button;
  return true;
}

void TrackerDirector::PreferTrackButton() {
  if (SetDefaultButton(trackButton)) InvalidateControlStrip();
}

void TrackerDirector::InvalidateControlStrip() {
  scrollPane->Prepare();
  // The strip starts one pixel below the ruler and view and stops 16 pixels short of the right and
  // bottom edges. With a ruler 30 high, a view 240 high and a scroll pane 490 wide and 360 high,
  // it runs from 271 to 344 and from 0 to 474.
  const Rect16 r{int16_t(timeControls->Height() + view->Height() + 1), 0, int16_t(scrollPane->Height() - 16),
                 int16_t(scrollPane->Width() - 16)};
  EraseRect(&r);
  InvalRect(&r);
  const Rect16 frame = scrollPane->WindowFrame();
  // The same strip, moved from the scroll pane's coordinates to the window's by adding the pane's
  // top and left.
  itsWindow->InvalidateRect({int16_t(frame.top + r.top), int16_t(frame.left + r.left), int16_t(frame.top + r.bottom),
                             int16_t(frame.left + r.right)});
}

void TrackerDirector::EraseContent() {
  scrollPane->Prepare();
  const Rect16 r{0, 0, int16_t(scrollPane->Height() - 16), int16_t(scrollPane->Width() - 16)};
  EraseRect(&r);
  scrollPane->Refresh();
}

// Apply is active while the point that the track type moves has tracked data.
void TrackerDirector::ApplyButtonRule(int16_t point) {
  if (HasTrackedData(view->model, point))
    applyButton->Activate();
  else
    applyButton->Deactivate();
}

// Selecting the popup's item broadcasts it as a choice; the director's own selection is no pick.
void TrackerDirector::ShowTrackType(int16_t item) {
  // The flag works because the broadcast reaches ProviderChanged while SelectMenuItem is still
  // running; a broadcast sent later would count as a pick.
  showingTrackType = true;
  trackTypePopup->SelectMenuItem(item);
  showingTrackType = false;
}

void TrackerDirector::ProviderChanged(CCollaborator* provider, int32_t reason, void* info) {
  if (reason == gp::kReasonPopupChoice && info && !showingTrackType) {
    const int32_t choice = *static_cast<const int32_t*>(info);
    // The choice packs the menu's number in the high word and the item in the low word: 0x00800003
    // is item 3 of menu 128.
    const int16_t menu = int16_t(choice >> 16);
    if (menu == kTrackerMenu || menu == kStabilizerMenu) PickTrackType(int16_t(choice & 0xFFFF));
  }
  CDirector::ProviderChanged(provider, reason, info);
}

void TrackerDirector::PickTrackType(int16_t item) {
  const TrackTypeRow* row = TrackTypeOfItem(item);
  if (!row) return;
  // A negative resetAbove leaves the selection alone. With resetAbove 0, a selected point 2 is
  // deselected, while point 0 stays selected.
  if (row->resetAbove >= 0 && view->selectedPoint > row->resetAbove) view->selectedPoint = -1;
  ApplyButtonRule(row->applyPoint);
  SetDefaultButton(trackButton);
  InvalidateControlStrip();
  // Picking the current type again still refreshes the buttons above, but leaves the model and the
  // image as they are.
  if (row->trackType == view->model->trackType) return;
  ++G_inCoDE;
  FailMirnErr(SetTrackType(view->model, row->trackType));
  FormatTrackInfo();
  view->Prepare();
  view->DrawRegions(true, nullptr);
}

void TrackerDirector::SyncTrackTypePopup() {
  const int16_t item = ItemOfTrackType(view->model->trackType);
  if (trackTypePopup->GetCheckedItem() != item) ShowTrackType(item);
  // Runs even when the popup already shows the right item, because the tracked data may have
  // changed under the same type, as after ClearTrack.
  if (const TrackTypeRow* row = TrackTypeOfItem(item)) ApplyButtonRule(row->applyPoint);
}

void TrackerDirector::HandleKey(KeyTable table, EventRecord* event) {
  WindowModule& w = Window();
  gp::KeyCommandRow* rows = table == KeyTable::Down ? w.keyDown : table == KeyTable::Auto ? w.autoKey : w.keyUp;
  // A reference into the window module, so each table is filled on its first key event and the
  // mark outlives this call.
  bool& filled = w.tableFilled[int(table)];
  if (!filled) {
    FillKeyTable(table, w.commands, rows);
    filled = true;
  }
  // An unmatched key is dropped, not passed on.
  if (const int32_t command = TranslateKeyToCommand(rows, event)) HandleTrackerCommand(command);
}

void TrackerDirector::DoKeyDown(char, uint8_t, EventRecord* event) { HandleKey(KeyTable::Down, event); }
void TrackerDirector::DoAutoKey(char, uint8_t, EventRecord* event) { HandleKey(KeyTable::Auto, event); }
void TrackerDirector::DoKeyUp(char, uint8_t, EventRecord* event) { HandleKey(KeyTable::Up, event); }
// Menu commands join the path that keys take, so both end in the same switch.
void TrackerDirector::DoCommand(int32_t command) { HandleTrackerCommand(command); }
void TrackerDirector::UpdateMenus() { CDirector::UpdateMenus(); }
void TrackerDirector::Activate() { CDirector::Activate(); }
void TrackerDirector::Deactivate() { CDirector::Deactivate(); }

void TrackerDirector::HandleTrackerCommand(int32_t command) {
  // The command numbers come from the module's table; Find turns a number back into the Cmd code
  // that the switch uses.
  const int32_t which = Window().commands.Find(command);
  TrackTimeControls* tc = timeControls;
  switch (which) {
    // Acts on whichever button is the default at the time: Cancel after opening, Track once a type
    // is picked, Apply after a run.
    case CmdClickDefault: defaultButton->SimulateClick(); break;
    case CmdNextFrame: {
      const TDB_TimeRecord t = Add(tc->currentTime, tc->frameDuration);
      view->GotoTime(&t);
      break;
    }
    case CmdPreviousFrame: {
      const TDB_TimeRecord t = Sub(tc->currentTime, tc->frameDuration);
      view->GotoTime(&t);
      break;
    }
    case CmdFirstFrame: {
      const TDB_TimeRecord t{0, 30};
      view->GotoTime(&t);
      break;
    }
    case CmdLastFrame: {
      TDB_TimeRecord d{};
      ++G_inCoDE;
      FailMirnErr(BEE_GetSourceDuration(view->sourceItem, &d));
      // The last frame starts one frame before the end: at 1/30 per frame, a source of 100/30 has
      // its last frame at 99/30.
      const TDB_TimeRecord t = Sub(d, tc->frameDuration);
      view->GotoTime(&t);
      break;
    }
    case CmdGotoInPoint: {
      const TDB_TimeRecord t = tc->inPoint;
      view->GotoTime(&t);
      break;
    }
    case CmdGotoOutPoint: {
      const TDB_TimeRecord t = tc->outPoint;
      view->GotoTime(&t);
      break;
    }
    case CmdNextKeyChange: GotoAdjacentKey(1); break;
    case CmdPreviousKeyChange: GotoAdjacentKey(-1); break;
    case CmdPlayFrames: view->PlayFrames(); break;
    case CmdIgnoredKey: break;
    case CmdClearTrack: ClearTrack(); break;
    // The steps are 16.16 fixed point, so 0x10000 is one pixel; y grows downwards.
    case CmdNudgeUp: Nudge(0, -0x10000); break;
    case CmdNudgeDown: Nudge(0, 0x10000); break;
    case CmdNudgeLeft: Nudge(-0x10000, 0); break;
    case CmdNudgeRight: Nudge(0x10000, 0); break;
    case CmdZoomIn:
    case CmdZoomOut:
    case CmdHandTool:
    case CmdZoomTool:
    case CmdArrowTool:
    case CmdActualSize:
      // The view gets the original command number, not the Cmd code, as it was given those numbers
      // in SetCommands. The info pane is updated afterwards because the zoom may have changed.
      view->DoCommand(command);
      UpdateInfoPane();
      break;
    case CmdOpenOptions: OpenOptions(); break;
    case CmdStartTracking: StartTracking(); break;
    case CmdApplyTracking: ApplyTracking(); break;
    case CmdCancelTracker: Close(false); break;
    default: break;  // commands the window does not know are dropped
  }
}

// J and K: the first and last frames of a run of tracked (or untracked) frames of point 0,
// stopping at the in and out points and at the ends.
void TrackerDirector::GotoAdjacentKey(int32_t d) {
  TrackerModel* model = view->model;
  TrackTimeControls* tc = timeControls;
  TDB_TimeRecord step{}, duration{};
  ++G_inCoDE;
  FailMirnErr(GetTrackStep(model, &step));
  ++G_inCoDE;
  FailMirnErr(BEE_GetSourceDuration(view->sourceItem, &duration));
  const TDB_TimeRecord last = Sub(duration, step);
  const TDB_TimeRecord zero{0, duration.timeScale};
  TDB_TimeRecord t = tc->currentTime;
  // Going back, the search compares with the frame before the current one. Otherwise a start on
  // the first frame of a run would find a change at once and never leave that run.
  if (d < 0) t = Sub(t, step);
  uint8_t k0 = 0, k = 0;
  ++G_inCoDE;
  FailMirnErr(HasKeyAt(model, &t, &k0, 0));
  for (;;) {
    t = d > 0 ? Add(t, step) : Sub(t, step);
    ++G_inCoDE;
    FailMirnErr(HasKeyAt(model, &t, &k, 0));
    if (Compare(t, zero) <= 0) {
      t = zero;
      break;
    }
    if (Compare(t, last) >= 0) {
      t = last;
      break;
    }
    // Going forward with frames 5 to 9 tracked, a start at 2 stops at 5, and a start at 5 stops at
    // 10, the first frame whose state differs.
    if (SameTime(t, tc->inPoint) || SameTime(t, tc->outPoint) || k != k0) break;
  }
  if (SameTime(t, tc->currentTime)) return;
  // Going back, the search has stepped one frame past the run it started in. With frames 5 to 9
  // tracked, a start at 9 breaks at 4, and this step returns to 5.
  if (d < 0 && k != k0) t = Add(t, step);
  view->GotoTime(&t);
}

void TrackerDirector::ClearTrack() {
  TrackTimeControls* tc = timeControls;
  // The in point's own frame keeps its data, as clearing starts one frame later; with an in point
  // of 0, that frame is cleared too.
  const TDB_TimeRecord start = tc->inPoint.timeValue == 0 ? tc->inPoint : Add(tc->inPoint, tc->frameDuration);
  ++G_inCoDE;
  FailMirnErr(ClearTrackedRange(view->model, &start, &tc->outPoint));
  view->Prepare();
  view->DrawRegions(true, nullptr);
  tc->Prepare();
  tc->Refresh();
  // Clearing may have removed the data that Apply depends on, so the button's state is worked out
  // again.
  SyncTrackTypePopup();
  if (!HasTrackedData(view->model, 0)) PreferTrackButton();
}

void TrackerDirector::Nudge(Fixed dx, Fixed dy) {
  // With the modifier held, one key press moves the point by 10 pixels, or 0xA0000 in fixed point.
  const Fixed times = U_ModKeyDown(0x200) ? 10 : 1;
  const FixedPoint delta{dx * times, dy * times};
  // When the view reports that nothing was moved, the redraw is skipped.
  if (!view->NudgeSelectedPoint(&delta)) return;
  view->Prepare();
  view->DrawRegions(true, nullptr);
}

namespace {

// The function given to CatchFailure captures nothing, so the director goes in and the dialog's
// answer comes out through this struct.
struct OptionsRun {
  TrackerDirector* director;
  bool ok;
};

}  // namespace

void TrackerDirector::OpenOptions() {
  TrackTimeControls* tc = timeControls;
  // The ruler's times are put back after the dialog, whether it was accepted, cancelled or failed.
  const TDB_TimeRecord in = tc->inPoint, out = tc->outPoint, current = tc->currentTime;
  optionsDialog = new TrackerOptionsDialog;
  if (!optionsDialog) Reraise(kHostErrMemory);
  OptionsRun run{this, false};
  // A failure in the dialog is held here so that the times are restored and the dialog is disposed
  // before it goes on.
  const int32_t failure = gp::CatchFailure(
      [](void* c) {
        auto* r = static_cast<OptionsRun*>(c);
        TrackerDirector* self = r->director;
        const WindowModule& w = Window();
        self->optionsDialog->ITrackerOptionsDialog(
            gNib, self->view->model, {w.resRefNum, w.commands[CmdSaveSettings], w.commands[CmdLoadSettings]});
        r->ok = self->optionsDialog->RunDialog();
        gBartender->UpdateAllMenus();
      },
      &run);
  // The frame duration is read again only after an accepted dialog.
  if (failure == 0 && run.ok) {
    TrackerSettings s{};
    ++G_inCoDE;
    FailMirnErr(GetSettings(view->model, &s));
    tc->frameDuration = s.frameDuration;
    if (s.trackFields) {
      const TDB_Ratio half{1, 2};
      ++G_inCoDE;
      // With fields the ruler moves in half frames: 1/30 becomes 1/60.
      FailMirnErr(TDB_MulTime(&s.frameDuration, &half, 0, &tc->frameDuration));
    }
    tc->Prepare();
    tc->Refresh();
  }
  tc->inPoint = in;
  tc->outPoint = out;
  view->GotoTime(&current);
  SyncTrackTypePopup();
  view->Prepare();
  view->DrawRegions(true, nullptr);
  InvalidateControlStrip();
  optionsDialog->Dispose();
  optionsDialog = nullptr;
  // Comes last because Reraise leaves the method, and the dialog must be gone by then.
  if (failure != 0) Reraise(failure);
}

void TrackerDirector::StartTracking() {
  TrackTimeControls* tc = timeControls;
  // The view stays out of interactive use until the run has ended, and the Track button reads as
  // Stop meanwhile.
  view->interactive = 0;
  trackButton->SetTitleC(Text(StrStop));
  SetDefaultButton(trackButton);
  labelsText->Show();
  valuesText->Show();
  pointsText->Hide();
  InvalidateControlStrip();

  // Comparing this count after the run shows whether an error was already reported during it.
  const uint32_t shownBefore = Module().errorsShown;
  ++G_inCoDE;
  // The result is returned instead of raised, so a failed run still reaches the steps that bring
  // the window back to normal.
  const int32_t result = ReturnMirnErr(TrackRange(view->model, &tc->inPoint, &tc->outPoint));
  // A run reports its own failures where it can; one that nobody showed is shown here, once.
  if (result != 0 && result != 1 && Module().errorsShown == shownBefore) {
    ErrorAlert(result, "");
    ++Module().errorsShown;
  }

  // The window leaves the tracking state before anything is redrawn: a failure while redrawing
  // goes on to the host's frame but leaves a window that works.
  labelsText->Hide();
  valuesText->Hide();
  pointsText->Show();
  // Drops every queued event, so keys and clicks made during the run do not act on the window
  // afterwards.
  FlushEvents(0xFFFF, 0);
  view->interactive = 1;
  applyButton->Activate();
  trackButton->SetTitleC(Text(view->model->isStabilizer ? StrStabilize : StrTrack));
  SetDefaultButton(applyButton);
  view->RedrawAll(nullptr, true);
  tc->Prepare();
  tc->Refresh();
  InvalidateControlStrip();
}

void TrackerDirector::ApplyTracking() {
  gNib->DisplayInfoMessage(Text(StrSettingKeys), "");
  _SetCursor(*_GetCursor(4));
  ++G_inCoDE;
  // A failure leaves here, before Close, so the window stays open with its tracked data.
  FailMirnErr(ApplyTrackedData(view->model));
  _SetCursor(&qd.arrow);
  Close(false);
}

uint8_t TrackerDirector::Close(uint8_t quitting) {
  Rect16 frame, global;
  itsWindow->GetFrame(&frame);
  itsWindow->FrameToGlobalR(&frame, &global);
  // Stored in screen coordinates before the base class closes the window; PlaceWindow uses it for
  // the next opening.
  Window().rememberedWindowRect = global;
  return CDirector::Close(quitting);
}

void TrackerDirector::Dispose() {
  WindowModule& w = Window();
  // Only a file this window opened is closed: a failed opening leaves the count as it was.
  if (w.resRefNum != 0) {
    ++G_inCoDE;
    FILE_CloseResFile(w.resourceFile);
    --G_inCoDE;
  }
  // Cleared so that a later Dispose, without a new opening in between, does not close the file
  // again.
  w.resRefNum = 0;
  gBartender->RemoveWindowMenus();
  CDirector::Dispose();
}

void OpenTrackerWindow(BEE_LayerH layer, bool isStabilizer) {
  // Created outside the failure frame, so the pointer is still at hand when the building fails.
  auto* director = new TrackerDirector;
  if (!director) Reraise(kHostErrMemory);
  struct Opening {
    TrackerDirector* director;
    BEE_LayerH layer;
    bool isStabilizer;
  } opening{director, layer, isStabilizer};
  const int32_t failure = gp::CatchFailure(
      [](void* c) {
        auto* o = static_cast<Opening*>(c);
        o->director->ITrackerDirector(gNib, o->layer, o->isStabilizer);
      },
      &opening);
  if (failure == 0) return;
  // Dispose must cope with a director whose panes were only partly made. It runs before the
  // failure goes on, because Reraise does not come back.
  director->Dispose();
  Reraise(failure);
}

}  // namespace orv::latchpoint

// SPDX-License-Identifier: MIT
// The tracking window's director: builds the window around the image view and its time ruler,
// the info texts, the track-type popup and the four buttons, and turns keys, clicks and popup
// picks into the window's commands. "Latchpoint..." and "Steadypoint..." open the same window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tracker_model.h"
#include "tracker_view.h"
#include "window_classes.h"
#include "window_keys.h"

namespace orv::latchpoint {

class TrackTimeControls;
class ViewInfoPane;
class GrowBoxPane;
class TrackerOptionsDialog;

/// The window's title: "%s [%s]" of the head ("Latchpoint" or "Steadypoint") and the layer's
/// name, cut to fit `size` bytes.
void FormatWindowTitle(char* out, size_t size, const char* head, const char* layerName);

class TrackerDirector : public CDirector, public TrackerViewOwner {
 public:
  int32_t MemberOf(int32_t classId) override;                                         // 0
  void Dispose() override;                                                            // 2
  void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;  // 7
  void DoKeyDown(char key, uint8_t keyCode, EventRecord* event) override;              // 14
  void DoAutoKey(char key, uint8_t keyCode, EventRecord* event) override;              // 15
  void DoKeyUp(char key, uint8_t keyCode, EventRecord* event) override;                // 16
  void DoCommand(int32_t command) override;                                           // 17
  void UpdateMenus() override;                                                        // 19
  uint8_t Close(uint8_t quitting) override;                                           // 29
  void Activate() override;                                                           // 30
  void Deactivate() override;                                                         // 31
  virtual void MakeTrackerPanes(CScrollPane* enclosure, bool isStabilizer);           // 57
  virtual void PanesBuilt();                                                          // 58
  /// Writes at most `size` bytes, the terminating zero included.
  virtual void MakeWindowTitle(char* out, size_t size, bool isStabilizer);            // 59

  /// Builds the window; failures go through FailMirnErr and leave a director that Dispose ends.
  void ITrackerDirector(CDirectorOwner* owner, BEE_LayerH layer, bool isStabilizer);

  // Called by the view, the time controls and the grow box.
  void UpdateInfoPane() override;
  void FormatTrackInfo() override;
  void PreferTrackButton() override;
  void DrawPointInfoNow() override;
  void SyncTrackTypePopup();
  void EraseContent();

  CWindowPlus* window() const { return itsWindow; }

  BEE_LayerH layer = nullptr;
  CScrollPane* scrollPane = nullptr;
  GrowBoxPane* growBox = nullptr;
  TrackerView* view = nullptr;
  TrackTimeControls* timeControls = nullptr;  // the view's time ruler
  ViewInfoPane* infoPane = nullptr;
  TrackerOptionsDialog* optionsDialog = nullptr;
  CPopupPanePlus* trackTypePopup = nullptr;
  CButton *optionsButton = nullptr, *trackButton = nullptr, *applyButton = nullptr, *cancelButton = nullptr;
  CButton* defaultButton = nullptr;
  CEditText *labelsText = nullptr, *valuesText = nullptr, *pointsText = nullptr;

 private:
  void MakeNativeWindow();
  void MakeTrackerControls(CScrollPane* enclosure, bool isStabilizer);
  void LookUpQuadfit();
  void ChooseDefaultTarget();
  void PlaceWindow();
  bool SetDefaultButton(CButton* button);
  void InvalidateControlStrip();
  void HandleKey(KeyTable table, EventRecord* event);
  void HandleTrackerCommand(int32_t command);
  void PickTrackType(int16_t item);
  void GotoAdjacentKey(int32_t direction);
  void ClearTrack();
  void Nudge(Fixed dx, Fixed dy);
  void OpenOptions();
  void StartTracking();
  void ApplyTracking();
  void ApplyButtonRule(int16_t point);
  int32_t LayerDisplayName(BEE_LayerH of, char* out, size_t size);
  void ShowTrackType(int16_t item);

  bool showingTrackType = false;  // the director itself selects the popup's item: no pick
};

/// Opens the window for the active layer inside a failure frame: a failure disposes the director
/// and goes on to the caller's frame.
void OpenTrackerWindow(BEE_LayerH layer, bool isStabilizer);

}  // namespace orv::latchpoint

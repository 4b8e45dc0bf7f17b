// SPDX-License-Identifier: MIT
// The Rozidad: adds random deviation to the keys of one stream between its first and last
// selected key, through a noise stream with one key every 1/frequency seconds.
#include <cmath>
#include <cstdio>

#include "assistant_frame.h"
#include "dialog_frame.h"
#include "dialog_resources.h"
#include "host_api_curves.h"
#include "host_api_keys.h"
#include "numeric.h"
#include "rozidad_noise.h"
#include "selection_walk.h"

namespace orv::rozidad {
namespace {

using namespace orv::gp;

// The values index kStrings from 0, so the two lists must keep the same order; kModule also finds
// its menu text through StrMenu.
enum Str { StrName, StrMenu, StrStatus, StrCanceled, StrPerSecond };
// The last text is a printf format: ProviderChanged fills its one %s with the stream's units, so
// an edited text must keep exactly one.
const char* const kStrings[] = {"The Rozidad", "The Rozidad...", "Wiggling Selected Parameter", "Rozidad canceled",
                                "%s/sec", ORVANE_STRINGS_END};

constexpr VersionCheck kVersions[] = {
    {Interface::TDB, 15}, {Interface::LIST, 6}, {Interface::BEE, 57}, {Interface::U, 44}, {Interface::M, 8}};

constexpr int32_t kAssistantId = 5006;
// Also the size of the v, a and b arrays in Deviations and of the value arrays in WiggleStream.
// Raising it means widening those too, since both are indexed up to the stream's dimension count.
constexpr int16_t kMaxDimensions = 4;
constexpr int16_t kMinKeys = 2;
constexpr int32_t kPollEvery = 10;        // AbortInQueue every this many noise keys and copy keys
constexpr uint32_t kNoiseKeyFlags = 0x38;

// ---- Dialog 5001 ----

constexpr int16_t kDialogId = 5001;
constexpr int16_t kDimensionMenuId = 7000;
// Item numbers are 1-based positions in kDitl, from 1 for the OK button to 23 for Jagged. An item
// inserted or moved in one list must be inserted or moved in the other.
enum Item : int16_t { ItemOk = 1, ItemCancel, ItemApplyLabel, ItemApplyTo, ItemTemporal, ItemSpatial, ItemFrame,
                      ItemDimensionLabel, ItemDimensionMode, ItemOneDimension, ItemIndependent, ItemSame,
                      ItemDimension, ItemFrequencyLabel, ItemFrequency, ItemPerSecond, ItemMagnitudeLabel,
                      ItemMagnitude, ItemUnits, ItemNoiseLabel, ItemNoise, ItemSmooth, ItemJagged };
// Must equal the number after # in the OK button's title; RunDialog treats a different result as a
// cancel.
constexpr int32_t kOkCommand = 100;

constexpr rsrc::Dlog kDlog{{96, 174, 404, 467}, 5, 0, 0, kDialogId, "The Rozidad"};
// The edit fields' starting numbers and the word "units" are placeholders that RunDialog
// overwrites before the dialog begins. The popup's 7000 has to match kDimensionMenuId.
constexpr std::array<rsrc::DitlItem, 23> kDitl{{
    {{270, 206, 290, 274}, rsrc::kButton, "OK#100"},
    {{270, 126, 290, 190}, rsrc::kButton, "Cancel#101"},
    {{8, 20, 24, 87}, rsrc::kStaticText | rsrc::kDisabled, "Apply To:"},
    {{24, 32, 48, 276}, rsrc::kStaticText, "@rg"},
    {{28, 34, 44, 162}, rsrc::kRadio, "Temporal Graph"},
    {{28, 163, 44, 271}, rsrc::kRadio, "Spatial Path"},
    {{65, 16, 143, 277}, rsrc::kUserItem, ""},
    {{57, 24, 74, 97}, rsrc::kStaticText | rsrc::kDisabled, "Dimension"},
    {{72, 28, 140, 260}, rsrc::kStaticText, "@rg"},
    {{75, 34, 91, 149}, rsrc::kRadio, "One Dimension"},
    {{96, 34, 114, 254}, rsrc::kRadio, "All Dimensions Independently"},
    {{119, 34, 135, 220}, rsrc::kRadio, "All Dimensions The Same"},
    {{74, 158, 89, 232}, rsrc::kStaticText, "@*7000"},
    {{155, 20, 175, 100}, rsrc::kStaticText | rsrc::kDisabled, "Frequency:"},
    {{155, 108, 171, 168}, rsrc::kEditText, "10.0000\r@#0.001#100#. JC L7", true},
    {{155, 178, 175, 262}, rsrc::kStaticText | rsrc::kDisabled, "per second"},
    {{189, 20, 209, 100}, rsrc::kStaticText | rsrc::kDisabled, "Magnitude:"},
    {{189, 108, 205, 168}, rsrc::kEditText, "9999999\r@#0.000001#9999999#. JC L7", true},
    {{189, 178, 205, 293}, rsrc::kStaticText | rsrc::kDisabled, "units"},
    {{221, 20, 237, 104}, rsrc::kStaticText | rsrc::kDisabled, "Noise Type:"},
    {{239, 28, 261, 188}, rsrc::kStaticText, "@rg"},
    {{241, 33, 257, 106}, rsrc::kRadio, "Smooth"},
    {{241, 110, 257, 183}, rsrc::kRadio, "Jagged"},
}};
// The popup's entries are replaced by the stream's dimension names at run time.
constexpr std::string_view kDimensionItems[] = {"X", "Y", "blue"};
constexpr rsrc::Mnuu kDimensionMenu{" ", kDimensionItems};

ORVANE_RESOURCE(kDlogResource, MakeResource("DLOG", kDialogId, rsrc::kLanguage, rsrc::BuildDlog<kDlog>()));
ORVANE_RESOURCE(kDitlResource, MakeResource("DITL", kDialogId, rsrc::kLanguage, rsrc::BuildDitl<kDitl>()));
ORVANE_RESOURCE(kMnuuResource,
                MakeResource("MNUU", kDimensionMenuId, rsrc::kLanguage, rsrc::BuildMnuu<kDimensionMenu>()));

// ---- Settings ----

struct RozidadSettings {
  BEE_LayerH layer;
  int16_t stream;         // written by the menu test
  int16_t dimensionMode;  // -2 all independently, -1 all the same, 0 to 3 that dimension only
  // Zero or less gives WiggleStream a period of 0, and with it no noise keys.
  double frequency;       // noise keys per second
  double magnitude;       // in the stream's user units
  uint8_t smooth;
  uint8_t spatial;
};
// Outlives a single run: the dialog writes back only on OK, so the next run opens with the values
// last accepted.
RozidadSettings gSettings;
// Set at the start of Command. Text dereferences it, so Text must not be called before that.
const ModuleData* gData = nullptr;

void ResetSettings() { gSettings = {nullptr, -1, -2, 5.0, 1.0, 1, 0}; }

const char* Text(int32_t index) { return STR_BallStringLookup(gData->ball, index); }

class RozidadDialog : public AssistantDialog {
 public:
  void IRozidadDialog(CDirectorOwner* owner, ResFileH resourceFile) {
    IAssistantDialog(kDialogId, owner, resourceFile);
    applyTo_ = GetRadioGroupPane(ItemApplyTo);
    temporal_ = GetRadioButton(ItemTemporal);
    spatial_ = GetRadioButton(ItemSpatial);
    dimensionMode_ = GetRadioGroupPane(ItemDimensionMode);
    oneDimension_ = GetRadioButton(ItemOneDimension);
    independent_ = GetRadioButton(ItemIndependent);
    same_ = GetRadioButton(ItemSame);
    dimension_ = GetPopupPanePlus(ItemDimension);
    frequency_ = GetNumText(ItemFrequency);
    magnitude_ = GetNumText(ItemMagnitude);
    units_ = GetEditText(ItemUnits);
    noise_ = GetRadioGroupPane(ItemNoise);
  }
  uint8_t RunDialog(void* settings) override;
  void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;

 private:
  void FillDimensionPopup(BEE_LayerH layer, int16_t stream);

  CRadioGroupPane* applyTo_ = nullptr;
  CRadioControl* temporal_ = nullptr;
  CRadioControl* spatial_ = nullptr;
  CRadioGroupPane* dimensionMode_ = nullptr;
  CRadioControl* oneDimension_ = nullptr;
  CRadioControl* independent_ = nullptr;
  CRadioControl* same_ = nullptr;
  CPopupPanePlus* dimension_ = nullptr;
  CNumText* frequency_ = nullptr;
  CNumText* magnitude_ = nullptr;
  CEditText* units_ = nullptr;
  CRadioGroupPane* noise_ = nullptr;
  // Set by RunDialog and read by ProviderChanged to decide whether the units label switches
  // between units and units per second.
  uint8_t streamSpatial_ = 0;
  RozidadSettings settings_{};
  char unitsText_[32] = {};
};

// Rebuilds the popup for one stream, so that menu item d + 1 stands for dimension d. RunDialog
// relies on that offset in both directions.
void RozidadDialog::FillDimensionPopup(BEE_LayerH layer, int16_t stream) {
  const MenuHandle menu = dimension_->GetPopupMenu()->GetMacMenu();
  // Deleting from the bottom up keeps the numbers of the remaining items valid.
  for (int16_t i = CountMItems(menu); i >= 1; --i) _DeleteMenuItem(menu, i);
  StreamTextBlock text;
  ORV_FAIL(BEE_GetStreamText(layer, stream, 0, &text));
  const StreamRef ref{layer, stream};
  TDB_StreamH handle = nullptr;
  ORV_FAIL(BEE_StreamLookup(&ref, &handle));
  const int16_t count = (*handle)->dimensionCount < kMaxDimensions ? (*handle)->dimensionCount : kMaxDimensions;
  for (int16_t i = 0; i < count; ++i) {
    uint8_t item[256];
    CopyC2P(" ", item);
    // AppendMenu interprets characters such as ( ; and / in its text, while SetMenuItemText takes
    // the text literally. Appending a blank item first lets a dimension name contain them.
    _AppendMenu(menu, item);
    char name[33];
    // A dimension without a name shows its 1-based number, so dimension 0 reads "1".
    if (text.dimensionNames[i][0] != 0) std::snprintf(name, sizeof name, "%.31s", text.dimensionNames[i]);
    else std::snprintf(name, sizeof name, "%d", i + 1);
    CopyC2P(name, item);
    SetMenuItemText(menu, int16_t(i + 1), item);
  }
  dimension_->SetComboBox();
}

// Loads the settings and the stream's properties into the controls, runs the dialog, and writes
// the controls back only on OK. Returns 1 for OK, else 0.
uint8_t RozidadDialog::RunDialog(void* settings) {
  RozidadSettings& s = *static_cast<RozidadSettings*>(settings);
  settings_ = s;
  StreamTextBlock text;
  ORV_FAIL(BEE_GetStreamText(s.layer, s.stream, 0, &text));
  std::snprintf(unitsText_, sizeof unitsText_, "%.31s", text.units);
  units_->SetTextCString(unitsText_);
  frequency_->SetDoubleValue(s.frequency);
  magnitude_->SetDoubleValue(s.magnitude);
  const StreamRef ref{s.layer, s.stream};
  TDB_StreamH stream = nullptr;
  ORV_FAIL(BEE_StreamLookup(&ref, &stream));
  // Must be known before the radio buttons below are selected, because ProviderChanged reads it
  // when a button turns on.
  streamSpatial_ = ((*stream)->streamFlags & StreamSpatial) != 0;
  const int16_t dimensions = (*stream)->dimensionCount;
  const int16_t kind = (*stream)->streamKind;

  FillDimensionPopup(s.layer, s.stream);
  dimension_->SelectMenuItem(2);
  // Menu items count from 1: a saved mode of 2 selects item 3. The modes -1 and -2, and a
  // dimension this stream does not have, fall back to item 1.
  dimension_->SelectMenuItem(s.dimensionMode >= 0 && s.dimensionMode < dimensions ? int16_t(s.dimensionMode + 1) : 1);
  dimensionMode_->SetSelectedItem(s.dimensionMode == -2 ? ItemIndependent
                                                        : (s.dimensionMode == -1 ? ItemSame : ItemOneDimension));
  applyTo_->SetSelectedItem(s.spatial ? ItemSpatial : ItemTemporal);
  // The spatial choice needs a spatial stream whose kind is not 1. Otherwise the selection is
  // forced back to temporal, so a spatial setting saved from an earlier stream is not applied to
  // one without a path.
  if (streamSpatial_ && kind != 1) {
    spatial_->Activate();
  } else {
    spatial_->Deactivate();
    applyTo_->SetSelectedItem(ItemTemporal);
  }
  noise_->SetSelectedItem(s.smooth ? ItemSmooth : ItemJagged);

  BeginDialog();
  // Returns before anything is written to s, so cancelling keeps the earlier settings.
  if (DoModalDialog(kOkCommand) != kOkCommand) return 0;
  s.frequency = frequency_->GetDoubleValue();
  s.magnitude = magnitude_->GetDoubleValue();
  const int16_t mode = dimensionMode_->GetSelectedItem();
  // Maps the radio group back to the coded mode; with One Dimension chosen, checked item 3 becomes
  // dimension 2.
  s.dimensionMode = mode == ItemIndependent ? -2 : (mode == ItemSame ? -1 : int16_t(dimension_->GetCheckedItem() - 1));
  s.spatial = applyTo_->GetSelectedItem() == ItemSpatial;
  s.smooth = noise_->GetSelectedItem() == ItemSmooth;
  return 1;
}

// Reacts only to a control that has just taken the value 1, which is the radio button being turned
// on. Every notification is still passed on to the base class at the end.
void RozidadDialog::ProviderChanged(CCollaborator* provider, int32_t reason, void* info) {
  if (reason == kReasonControlValue && info && *static_cast<const int16_t*>(info) == 1) {
    if (provider == oneDimension_) {
      dimension_->Activate();
      // With nothing checked, RunDialog would compute 0 - 1 = -1, which is the code for all
      // dimensions the same, so one item has to be checked here.
      if (dimension_->GetCheckedItem() == 0) dimension_->SelectMenuItem(1);
    } else if (provider == independent_ || provider == same_) {
      dimension_->Deactivate();
    } else if (provider == temporal_ && streamSpatial_) {
      // On a motion path the temporal graph shows speed, so the magnitude is read as units per
      // second. 64 bytes hold the 31 characters of units plus the suffix.
      char label[64];
      std::snprintf(label, sizeof label, Text(StrPerSecond), unitsText_);
      units_->SetTextCString(label);
    } else if (provider == spatial_ && streamSpatial_) {
      units_->SetTextCString(unitsText_);
    }
  }
  CDirector::ProviderChanged(provider, reason, info);
}

void InitDialog(AssistantDialog* dialog, ResFileH resourceFile) {
  // The cast holds because Command passes this function together with a new RozidadDialog.
  static_cast<RozidadDialog*>(dialog)->IRozidadDialog(gNib, resourceFile);
}

// ---- The work: host calls carry one error by hand, the first one wins ----

double Seconds(const TDB_TimeRecord& t) { return double(t.timeValue) / t.timeScale; }

// Adds in 64 bits and saturates, so a noise time past the int32 range stays at INT32_MAX instead
// of wrapping to a negative time.
int32_t AddClamped(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : int32_t(sum));
}

struct WiggleContext {
  const RozidadSettings* settings;  // magnitude in internal units
  LIST_H* selection;
  // Set once a stream passes the checks in VisitWiggle; without it WiggleSelection does not
  // install the new selection.
  bool wiggled;
};

// Hands the copy over, or disposes it: a copy that is not the host's is never left behind.
int32_t HandOverOrDispose(BEE_LayerH layer, int16_t index, TDB_StreamH copy, bool handOver, int32_t err) {
  // An earlier error or handOver == false skips the command and goes straight to disposal. After a
  // successful command the copy belongs to the host and must not be disposed here.
  if (handOver && err == 0) {
    StreamReplaceRecord record{layer, index, copy};
    CommandRecordBlock block{&record, sizeof record};
    err = BEE_DoCommand(ReplaceStream, &block);
    if (err == 0) return 0;
  }
  if (copy) {
    const int32_t dispose = TDB_DisposeStream(copy);
    // A failed disposal is reported only when nothing failed before it.
    if (err == 0) err = dispose;
  }
  return err;
}

double Length2(const double* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1]); }

// Works in phases on a duplicate: prepare the keys in the range, build the noise stream and add
// matching keys to the copy, merge the noise into the copy, then replace the original. Until that
// replacement the original is untouched, so an error or a cancel needs no undoing.
int32_t WiggleStream(BEE_LayerH layer, int16_t index, LIST_H keys, const RozidadSettings& s, TDB_StreamH stream,
                     LIST_H* selection) {
  gNib->DisplayInfoMessage(Text(StrStatus), "");
  _SetCursor(*_GetCursor(kWatchCursor));
  const bool streamSpatial = ((*stream)->streamFlags & StreamSpatial) != 0;
  const bool pathTiming = streamSpatial && !s.spatial;  // the temporal graph of a motion path
  // The timing of a motion path is a single speed however many dimensions the position has, so one
  // set of deviations is enough.
  const int32_t count = pathTiming ? 1 : (*stream)->dimensionCount;
  const int32_t kind = s.spatial ? 1 : 0;
  TDB_StreamH copy = nullptr, noise = nullptr;
  int32_t err = TDB_DuplicateStream(stream, &copy);
  if (err == 0) err = TDB_CloneStream(stream, &noise);
  if (err == 0 && pathTiming) (*noise)->streamFlags &= ~StreamNoiseBit;
  bool interrupted = false, handOver = false;
  int16_t first = 0, last = 0;
  TDB_TimeRecord firstTime{}, lastTime{};
  // A constant stream skips all the work; handOver stays false, the copy is disposed and the
  // result is 0.
  const bool constant = err == 0 && ((*stream)->streamFlags & StreamConstant);
  if (err == 0 && !constant) {
    // Only the first and last selected keys matter: the keys between them are changed too,
    // selected or not.
    err = LIST_GetItem(keys, 0, &first);
    if (err == 0) err = LIST_GetItem(keys, -1, &last);
    if (err == 0) err = TDB_IndexToTime(copy, first, &firstTime);
    if (err == 0) err = TDB_IndexToTime(copy, last, &lastTime);
    // Velocities are read before TDB_SetKey and written back after it, so that changing the key's
    // two sides does not lose them. The sides facing out of the range get 0 instead of 2. The
    // int32_t counter lets the loop end even when last is the largest int16_t.
    for (int32_t k = first; k <= last && err == 0; ++k) {
      double in[4] = {}, out[4] = {};
      err = TDB_GetKeyVelocityF(copy, int16_t(k), 0, in, out);
      if (err == 0) err = TDB_SetKey(copy, int16_t(k), 0, k == first ? 0 : 2, k == last ? 0 : 2);
      if (err == 0) err = TDB_SetKeyVelocityF(copy, int16_t(k), 0, in, out);
    }
    // The noise keys; the copy gets a key on the curve at every inner noise time.
    const double T = s.frequency > 0 ? 1 / s.frequency : 0;
    // At 5 keys per second the period is 0.2 s: a 2 s span is 10 periods and gets 11 keys, a 2.05
    // s span is 10.25 periods and gets 12.
    const int32_t N = T > 0 ? NoiseKeyCount(Seconds(lastTime) - Seconds(firstTime), T) : 0;
    for (int32_t i = 0; i < N && err == 0 && !interrupted; ++i) {
      Deviations dev{};
      MakeDeviations(count, s.magnitude, T, {s.dimensionMode, s.smooth, s.spatial}, streamSpatial, &dev);
      double* const v = dev.v;
      const double* const a = dev.a;
      const double* const b = dev.b;
      // These steadily rising values replace the random ones for path timing, where the merge uses
      // only the velocities and leaves the copy's positions alone.
      if (pathTiming) v[0] = v[1] = i * T;
      // Each time is computed from the first key, not from the previous noise key, so truncation
      // does not add up. With the first key at 1200, scale 600 and a period of 0.2 s, key 3 lands
      // at 1200 + 360 = 1560. The last noise key takes lastTime itself, so it meets the last
      // selected key exactly.
      const TDB_TimeRecord t =
          i < N - 1 ? TDB_TimeRecord{AddClamped(firstTime.timeValue, TruncToInt32(i * T * firstTime.timeScale)),
                                     firstTime.timeScale}
                    : lastTime;
      int16_t key = kNoKey;
      TDB_InsertKeyF(noise, &t, 0, 1, v, 2, 2);
      err = TDB_TimeToIndex(noise, &t, 0, &key);
      if (err == 0 && i == 0) err = TDB_SetKeyFlags(noise, key, kNoiseKeyFlags, 0);
      if (err != 0) break;
      if (s.spatial) TDB_SetKeySpaceTangentsF(noise, key, -1, a, b);
      else TDB_SetKeyVelocityF(noise, key, -1, a, b);
      // The first and last noise times already have keys in the copy. The update comes before each
      // insertion because the new key is to lie on the curve as it stands after the previous one.
      if (i > 0 && i < N - 1) {
        err = TDB_UpdateStream(copy);
        if (err == 0) TDB_InsertKey(copy, &t, 0, 1, nullptr, 0, 0);
      }
      if (i % kPollEvery == 0 && AbortInQueue() != 0) interrupted = true;
    }
    if (err == 0 && !interrupted) err = TDB_UpdateStream(noise);
    // The inserted keys push the last selected key to a higher index: with keys 2 to 4 and 9
    // insertions at times that had no key, last goes from 4 to 13. The index first still holds,
    // since the insertions come after it.
    if (err == 0 && !interrupted) err = TDB_TimeToIndex(copy, &lastTime, 0, &last);
    // The merge: every key of the copy in the range takes the noise on its value and tangents.
    for (int32_t k = first; k <= last && err == 0 && !interrupted; ++k) {
      TDB_TimeRecord t{};
      double c[4] = {}, d[4] = {}, w[4] = {}, a[4] = {}, b[4] = {}, p[4] = {}, q[4] = {};
      uint8_t noiseKey = 0;
      err = TDB_IndexToTime(copy, int16_t(k), &t);
      if (err == 0) err = TDB_GetValueF(copy, &t, 0, 0, c, nullptr);
      if (err == 0) err = TDB_GetDeriv(copy, &t, 0, kind, 0, d, 0);
      if (err == 0) err = TDB_GetValueF(noise, &t, 0, 0, w, &noiseKey);
      // On a noise key the incoming and outgoing deviations can differ, so both are read. Between
      // noise keys the curve has one derivative, which serves both sides.
      if (err == 0 && noiseKey) {
        int16_t key = kNoKey;
        err = TDB_TimeToIndex(noise, &t, 0, &key);
        if (err == 0) err = s.spatial ? TDB_GetKeySpaceTangentsF(noise, key, -1, a, b)
                                      : TDB_GetKeyVelocityF(noise, key, -1, a, b);
      } else if (err == 0) {
        err = TDB_GetDeriv(noise, &t, 0, kind, 0, a, 0);
        for (int32_t i = 0; i < 4; ++i) b[i] = a[i];
      }
      if (err == 0 && s.spatial) err = TDB_GetKeySpaceTangentsF(copy, int16_t(k), -1, p, q);
      if (err != 0) break;
      // Measured before the noise is added, so smooth mode keeps the old ratio of the handles.
      // With lengths 5 in and 10 out, a new incoming handle of (-6, -8) gives an outgoing one of
      // (12, 16), still twice as long.
      const double lengthIn = Length2(p), lengthOut = Length2(q);
      for (int32_t dim = 0; dim < count; ++dim) {
        w[dim] = c[dim] + w[dim];
        if (s.spatial) {
          a[dim] = p[dim] + a[dim];
          // The outgoing handle opposite the incoming one, as long as the key's was; a key with a
          // zero-length handle has no ratio to keep, so the two stay equally long.
          if (s.smooth) b[dim] = lengthIn != 0 && lengthOut != 0 ? -(a[dim] / lengthIn) * lengthOut : -a[dim];
          else b[dim] = q[dim] + b[dim];
        } else {
          // Both sides start from the one derivative d; smooth noise has equal deviations on a
          // noise key, so the two velocities come out equal there.
          a[dim] = d[dim] + a[dim];
          b[dim] = d[dim] + b[dim];
        }
      }
      // The first and last keys keep their values, which joins the wiggled range to the curve
      // outside it. Path timing changes no values at all.
      if (k > first && k < last && !pathTiming) err = TDB_InsertKeyF(copy, &t, 0, 1, w, 0, 0);
      // The tangents facing out of the range are passed as null, so no deviation is handed over
      // for them.
      const double* in = k == first ? nullptr : a;
      const double* out = k == last ? nullptr : b;
      if (err == 0) err = s.spatial ? TDB_SetKeySpaceTangentsF(copy, int16_t(k), -1, in, out)
                                    : TDB_SetKeyVelocityF(copy, int16_t(k), -1, in, out);
      if (err == 0 && k % kPollEvery == 0 && AbortInQueue() != 0) interrupted = true;
    }
    // Reached only by a stream that is not constant, and true only after a complete merge; a
    // partly merged copy is disposed below.
    handOver = err == 0 && !interrupted;
  }
  err = HandOverOrDispose(layer, index, copy, handOver, err);
  // The indexes first to last were counted in the copy, so they fit the layer's stream only after
  // the replacement has succeeded.
  for (int32_t k = first; handOver && err == 0 && k <= last; ++k) {
    const KeyRef ref{{layer, index}, int16_t(k)};
    err = BEE_SelectKeyframe(&ref, 1, selection);
  }
  if (noise) {
    const int32_t dispose = TDB_DisposeStream(noise);
    if (err == 0) err = dispose;
  }
  // A cancel is shown as a message and leaves err as it was, so the caller does not see it as a
  // failure.
  if (interrupted) gNib->DisplayInfoMessage(Text(StrCanceled), "");
  _SetCursor(&qd.arrow);
  if (err == 0 && index == kAudioStream) NIM_RefreshWindows(0);
  return err;
}

// Called by WalkSelectionList for a selected stream. Streams of kind 1 or with more than four
// dimensions are passed over without an error.
int32_t VisitWiggle(void* context, const SelectionEntry& entry, int16_t streamIndex, LIST_H keys) {
  auto* w = static_cast<WiggleContext*>(context);
  const StreamRef ref{entry.layer, streamIndex};
  TDB_StreamH stream = nullptr;
  const int32_t err = BEE_StreamLookup(&ref, &stream);
  if (err != 0 || !stream || (*stream)->streamKind == 1 || (*stream)->dimensionCount > kMaxDimensions) return err;
  w->wiggled = true;
  return WiggleStream(entry.layer, streamIndex, keys, *w->settings, stream, w->selection);
}

int32_t WiggleSelection(const RozidadSettings& s) {
  // Written as !(magnitude > 0) so that a NaN is turned away as well as zero and negative values.
  // It stands before BEE_StartGroup, so no group is left open.
  if (!s.layer || !(s.magnitude > 0)) return 0;
  // Once the group has started there is no early return: later failures are carried in err so that
  // the cleanup and BEE_EndGroup still run.
  int32_t err = BEE_StartGroup(Text(StrName), 0);
  if (err != 0) return err;
  const BEE_ItemH comp = (*s.layer)->compItem;
  LIST_H copy = nullptr, selection = nullptr;
  const LIST_H current = (*comp)->keySelection;
  // The walk needs its own copy, because the composition's selection is cleared next and the
  // streams are replaced while the walk is under way.
  if (current) err = BEE_DuplicateSelection(current, &copy);
  SetSelectionBlock clear{nullptr, comp};
  if (err == 0) err = BEE_DoCommand(SetSelection, &clear);
  if (err == 0) err = BEE_NewSelection(&selection);
  WiggleContext context{&s, &selection, false};
  if (err == 0) err = WalkSelectionList(copy, VisitWiggle, &context);
  if (copy) {
    const int32_t dispose = BEE_DisposeSelection(copy);
    if (err == 0) err = dispose;
  }
  // Tracks ownership of the new selection: once SetSelection succeeds the host has it, otherwise
  // it is disposed below.
  bool handedOver = false;
  if (context.wiggled && err == 0) {
    SetSelectionBlock block{selection, comp};
    err = BEE_DoCommand(SetSelection, &block);
    handedOver = err == 0;
  }
  if (selection && !handedOver) {
    const int32_t dispose = BEE_DisposeSelection(selection);
    if (err == 0) err = dispose;
  }
  // Runs whatever happened before; its own error counts only when there was no earlier one.
  const int32_t end = BEE_EndGroup();
  return err != 0 ? err : end;
}

// ---- Callbacks ----

int32_t MenuTest(BEE_LayerH layer, uint8_t* ok) {
  // Also stores the stream in gSettings, which the dialog and the unit conversion in Command then
  // use.
  return CheckEligible(layer, &gSettings.stream, ok, kMaxDimensions, kMinKeys);
}

// The magnitude stays in user units in the settings; the work gets it in internal units.
void Command(const ModuleData& data, BEE_LayerH layer) {
  gData = &data;
  gSettings.layer = layer;
  const uint8_t ok = RunAssistantDialog(new RozidadDialog, InitDialog, data.resourceFile, &gSettings);
  // Converting a copy keeps repeated runs from converting an already converted magnitude.
  RozidadSettings work = gSettings;
  // The conversion uses the stream stored by the menu test, and the result is applied to each
  // stream the walk wiggles.
  work.magnitude = ToInternalUnits(layer, gSettings.stream, gSettings.magnitude);
  if (ok) ORV_FAIL(WiggleSelection(work));
}

constexpr AssistantModule kModule{
    .info = {.assistantId = kAssistantId,
             .displayName = "The Rozidad",
             .versions = kVersions,
             .menuTextIndex = StrMenu,
             .setsClientData = false,
             .infoWord = 0x00C88402,
             .menuKinds = MenuKinds({2, 3, 4}),
             .handledWithoutLayer = true},
    .strings = kStrings,
    .hooks = {.resetSettings = ResetSettings, .menuTest = MenuTest, .command = Command},
};

}  // namespace
}  // namespace orv::rozidad

ORVANE_ASSISTANT(orv::rozidad::kModule, TempNoise)

// SPDX-License-Identifier: MIT
// The Zezududi: replaces the keys of one stream between its first and last selected key by fewer
// keys that follow the same motion within a tolerance, fitted through one sample per frame.
#include <cmath>

#include "assistant_frame.h"
#include "dialog_frame.h"
#include "dialog_resources.h"
#include "host_api_curves.h"
#include "host_api_tracker.h"
#include "numeric.h"
#include "selection_walk.h"

namespace orv::zezududi {
namespace {

using namespace orv::gp;

enum Str { StrName, StrMenu, StrSampleBuffer, StrStatus };
const char* const kStrings[] = {"The Zezududi", "The Zezududi...", "Array of Sample Points",
                                "Smoothing Selected Parameter", ORVANE_STRINGS_END};

constexpr VersionCheck kVersions[] = {
    {Interface::TDB, 15}, {Interface::LIST, 6}, {Interface::BEE, 57}, {Interface::U, 44}, {Interface::M, 8}};

constexpr int32_t kAssistantId = 5005;
constexpr int32_t kNoBuffer = 4;       // no sample buffer
constexpr double kFlat = 1e-10;        // a value range or a step below this does not move
constexpr int32_t kFitIterations = 8;
constexpr int32_t kMaxDimensions = 2;  // of the streams the command works on

// ---- Dialog 5003 ----

constexpr int16_t kDialogId = 5003;
enum Item : int16_t { ItemFrame = 1, ItemToleranceLabel, ItemTolerance, ItemUnits, ItemApplyLabel, ItemApplyTo,
                      ItemTemporal, ItemSpatial, ItemBoth, ItemCancel, ItemOk };
constexpr int32_t kOkCommand = 100;

using rsrc::kHidden;
constexpr rsrc::Dlog kDlog{{235, 290, 418, 595}, 5, 0, 0, kDialogId, "The Zezududi"};
constexpr std::array<rsrc::DitlItem, 11> kDitl{{
    {{53, 16, 112, 289}, rsrc::kUserItem, ""},
    {{17, 15, 37, 83}, rsrc::kStaticText | rsrc::kDisabled, "Tolerance:"},
    {{17, 91, 33, 171}, rsrc::kEditText, "0.00000001\r@#0.00000001#999999999#. JC L10", true},
    {{17, 179, 33, 288}, rsrc::kStaticText | rsrc::kDisabled, "Units"},
    {{45, 24, 61, 84}, rsrc::kStaticText | rsrc::kDisabled, "Apply To"},
    {{63, 28, 107, 264}, rsrc::kStaticText, "@rg"},
    {{66, 31, 82, 159}, rsrc::kRadio, "Temporal Graph"},
    {{86, 31, 102, 139}, rsrc::kRadio, "Spatial Path"},
    {{103, 31 + kHidden, 119, 255 + kHidden}, rsrc::kStaticText | rsrc::kDisabled, "Spatial Path && Temporal Graph"},
    {{145, 138, 165, 202}, rsrc::kButton, "Cancel#101"},
    {{145, 218, 165, 286}, rsrc::kButton, "OK#100"},
}};
// Shipped with the dialog although no item names it.
constexpr std::string_view kUntitledItems[] = {"1", "2", "3", "4"};
constexpr rsrc::Mnuu kUntitledMenu{"Untitled", kUntitledItems};

ORVANE_RESOURCE(kDlogResource, MakeResource("DLOG", kDialogId, rsrc::kLanguage, rsrc::BuildDlog<kDlog>()));
ORVANE_RESOURCE(kDitlResource, MakeResource("DITL", kDialogId, rsrc::kLanguage, rsrc::BuildDitl<kDitl>()));
ORVANE_RESOURCE(kMnuuResource, MakeResource("MNUU", 128, rsrc::kLanguage, rsrc::BuildMnuu<kUntitledMenu>()));

// ---- Settings ----

struct SmootherSettings {
  BEE_ItemH composition;
  BEE_LayerH layer;
  int16_t stream;     // written by the menu test
  double tolerance;   // in the stream's user units
  int16_t applyTo;    // 0 temporal graph, 1 spatial path, 2 both (no visible button)
};
SmootherSettings gSettings;

void ResetSettings() { gSettings = {nullptr, nullptr, -1, 1.0, 0}; }

class SmootherDialog : public AssistantDialog {
 public:
  void ISmootherDialog(CDirectorOwner* owner, ResFileH resourceFile) {
    IAssistantDialog(kDialogId, owner, resourceFile);
    units_ = GetEditText(ItemUnits);
    tolerance_ = GetNumText(ItemTolerance);
    applyTo_ = GetRadioGroupPane(ItemApplyTo);
    temporal_ = GetRadioButton(ItemTemporal);
    spatial_ = GetRadioButton(ItemSpatial);
    ok_ = GetButton(ItemOk);
  }
  uint8_t RunDialog(void* settings) override;

 private:
  CEditText* units_ = nullptr;
  CNumText* tolerance_ = nullptr;
  CRadioGroupPane* applyTo_ = nullptr;
  CRadioControl* temporal_ = nullptr;
  CRadioControl* spatial_ = nullptr;
  CButton* ok_ = nullptr;
};

// The choice always matches the stream: a motion path is smoothed in space, all else in time.
uint8_t SmootherDialog::RunDialog(void* settings) {
  SmootherSettings& s = *static_cast<SmootherSettings*>(settings);
  StreamTextBlock text;
  ORV_FAIL(BEE_GetStreamText(s.layer, s.stream, 0, &text));
  units_->SetTextCString(text.units);
  tolerance_->SetDoubleValue(s.tolerance);
  applyTo_->SetSelectedItem(s.applyTo == 1 ? ItemSpatial : (s.applyTo == 2 ? ItemBoth : ItemTemporal));
  const StreamRef ref{s.layer, s.stream};
  TDB_StreamH stream = nullptr;
  ORV_FAIL(BEE_StreamLookup(&ref, &stream));
  if (((*stream)->streamFlags & StreamSpatial) && (*stream)->streamKind != 1) {
    temporal_->Deactivate();
    spatial_->Activate();
    applyTo_->SetSelectedItem(ItemSpatial);
  } else {
    temporal_->Activate();
    spatial_->Deactivate();
    applyTo_->SetSelectedItem(ItemTemporal);
  }
  if ((*stream)->dimensionCount > kMaxDimensions) ok_->Deactivate();
  else ok_->Activate();

  BeginDialog();
  if (DoModalDialog(kOkCommand) != kOkCommand) return 0;
  s.tolerance = tolerance_->GetDoubleValue();
  switch (applyTo_->GetSelectedItem()) {
    case ItemTemporal: s.applyTo = 0; break;
    case ItemSpatial: s.applyTo = 1; break;
    case ItemBoth: s.applyTo = 2; break;
    default: break;
  }
  return 1;
}

void InitDialog(AssistantDialog* dialog, ResFileH resourceFile) {
  static_cast<SmootherDialog*>(dialog)->ISmootherDialog(gNib, resourceFile);
}

// ---- The work: host calls carry one error by hand, the first one wins ----

double Seconds(const TDB_TimeRecord& t) { return double(t.timeValue) / t.timeScale; }

struct KeyRange {
  int16_t first = 0, last = 0;
  TDB_TimeRecord firstTime{}, lastTime{};
  TDB_TimeRecord frameDuration{};  // in layer time
  int32_t n = 0;                   // samples
};

struct GatherWalk {
  BEE_LayerH layer;
  bool found;
  int16_t stream, first, last;
};

// Keys selected on another layer are not this command's: the keys and the edits share a layer.
int32_t VisitGather(void* context, const SelectionEntry& entry, int16_t streamIndex, LIST_H keys) {
  auto* w = static_cast<GatherWalk*>(context);
  if (entry.layer != w->layer) return 0;
  int32_t err = LIST_GetItem(keys, 0, &w->first);
  if (err == 0) err = LIST_GetItem(keys, -1, &w->last);
  w->stream = streamIndex;
  w->found = err == 0;
  return err;
}

int32_t LayerStep(BEE_LayerH layer, BEE_ItemH comp, int32_t selector, const TDB_TimeRecord& at,
                  TDB_TimeRecord* out) {
  TDB_TimeRecord t{};
  int32_t err = BEE_LayerToCompTime(layer, &at, &t);
  if (err == 0) err = BEE_GetItemStepTime(comp, selector, &t, &t);
  if (err == 0) err = BEE_CompToLayerTime(layer, &t, out);
  return err;
}

int32_t GatherKeyRange(BEE_LayerH layer, KeyRange* out) {
  GatherWalk walk{layer, false, 0, 0, 0};
  int32_t err = WalkSelection(layer, VisitGather, &walk);
  if (err == 0 && (!walk.found || walk.stream != gSettings.stream)) err = kHostErrParam;
  KeyRange r;
  r.first = walk.first;
  r.last = walk.last;
  const BEE_ItemH comp = gSettings.composition;
  TDB_StreamH stream = nullptr;
  const StreamRef ref{layer, walk.stream};
  if (err == 0) err = BEE_StreamLookup(&ref, &stream);
  if (err == 0) err = TDB_IndexToTime(stream, r.first, &r.firstTime);
  if (err == 0) err = TDB_IndexToTime(stream, r.last, &r.lastTime);
  r.frameDuration = (*comp)->frameDuration;
  if (err == 0) err = BEE_CompToLayerDuration(layer, &r.frameDuration, &r.frameDuration);
  TDB_TimeRecord s0{}, s1{}, span{};
  int32_t order = 0, frames = 0;
  if (err == 0) err = LayerStep(layer, comp, 0, r.firstTime, &s0);
  if (err == 0) err = LayerStep(layer, comp, 1, r.lastTime, &s1);
  if (err == 0) err = TDB_CompareTime(&s0, &s1, &order);
  if (err == 0 && order > 0) r.n = 2;
  if (err == 0 && order <= 0) {
    err = TDB_SubTime(&s1, &s0, 0, &span);
    if (err == 0) err = TDB_CountFrames(&span, &r.frameDuration, 0, &frames);
    // n samples of 16 bytes must fit one handle
    if (err == 0 && frames > INT32_MAX / 16 - 2) err = kNoBuffer;
    r.n = frames + 2;
  }
  if (err == 0 && out) *out = r;
  return err;
}

BezPoint SampleAt(const TDB_TimeRecord& t, const double* value, int32_t d, bool spatial) {
  return spatial ? BezPoint{value[0], value[1]} : BezPoint{Seconds(t), value[d]};
}

// One sample per frame between the two keys, the keys' own values at both ends.
int32_t SampleStream(const KeyRange& r, int32_t d, bool spatial, BezPoint* samples, double* maximum, double* minimum) {
  const SmootherSettings& s = gSettings;
  const StreamRef ref{s.layer, s.stream};
  TDB_StreamH stream = nullptr;
  double value[4] = {};
  int32_t err = BEE_StreamLookup(&ref, &stream);
  if (err == 0) err = TDB_GetValueF(stream, &r.firstTime, 0, 0, value, nullptr);
  samples[0] = SampleAt(r.firstTime, value, d, spatial);
  double lo = value[d], hi = value[d];
  TDB_TimeRecord g{};
  if (err == 0 && r.n > 2) err = LayerStep(s.layer, s.composition, 0, r.firstTime, &g);
  for (int32_t i = 1; i < r.n - 1 && err == 0; ++i) {
    err = TDB_GetValueF(stream, &g, 0, 0, value, nullptr);
    if (err != 0) break;
    samples[i] = SampleAt(g, value, d, spatial);
    if (value[d] < lo) lo = value[d];
    if (value[d] > hi) hi = value[d];
    err = TDB_AddTime(&g, &r.frameDuration, 0, &g);
  }
  if (err == 0) err = TDB_GetValueF(stream, &r.lastTime, 0, 0, value, nullptr);
  if (err == 0) {
    samples[r.n - 1] = SampleAt(r.lastTime, value, d, spatial);
    if (value[d] < lo) lo = value[d];
    if (value[d] > hi) hi = value[d];
  }
  if (maximum) *maximum = hi;
  if (minimum) *minimum = lo;
  return err;
}

int32_t DeleteKeysBetween(BEE_LayerH layer, int16_t stream, int16_t first, int16_t last) {
  int32_t err = 0;
  for (int32_t key = last - 1; key > first && err == 0; --key) {
    const KeyRef ref{{layer, stream}, int16_t(key)};
    err = BEE_CmdDeleteKeyframe(&ref);
  }
  return err;
}

int32_t SetKeyInterpolation(BEE_LayerH layer, int16_t stream, int16_t key, uint8_t inCode, uint8_t outCode) {
  KeyInterpRecord record{layer, stream, key, inCode, outCode};
  CommandRecordBlock block{&record, sizeof record};
  return BEE_DoCommand(ChangeKeyInterpolation, &block);
}

// Selects keys first ... last of the settings' stream; kNoKey for either clears the selection.
int32_t SelectKeyRange(BEE_ItemH comp, int16_t first, int16_t last) {
  if (first == kNoKey || last == kNoKey) {
    SetSelectionBlock clear{nullptr, comp};
    return BEE_DoCommand(SetSelection, &clear);
  }
  return SelectKeys(StreamRef{gSettings.layer, gSettings.stream}, comp, first, last);
}

// Multiplies the time of every point of a fitted chain.
int32_t ScaleChainTimes(LIST_H chain, double factor) {
  void* address = nullptr;
  int32_t err = LIST_Lock(1, chain);
  if (err != 0) return err;
  err = LIST_GetAddress(chain, 0, 0, &address);
  if (err == 0) {
    auto* points = static_cast<BezPoint*>(address);
    for (int16_t i = 0; i < (*chain)->count; ++i) points[i].x *= factor;
  }
  const int32_t unlock = LIST_Unlock(chain);
  return err != 0 ? err : unlock;
}

// Splits segment p[0] ... p[3] where its time is x; five points as BEZ_SubdivideCurve answers them.
int32_t SplitAtTime(const BezPoint* p, double x, BezPoint* five) {
  const BEZ_Curve curve{kBezCurveKind, {&p[0], &p[1], &p[2], &p[3]}};
  double t = 0;
  int32_t err = BEZ_TFromX(&curve, x, &t);
  if (err == 0) err = BEZ_SubdivideCurve(&curve, t, five);
  return err;
}

// Gives both chains knots at the same times, so one key per knot carries both dimensions: where
// one chain's knot comes first, the other's segment is split there.
int32_t AlignKnots(LIST_H chain0, LIST_H chain1) {
  int32_t err = 0;
  for (int32_t i0 = 3, i1 = 3; err == 0 && i0 < (*chain0)->count && i1 < (*chain1)->count; i0 += 3, i1 += 3) {
    BezPoint a{}, b{};
    err = LIST_GetItem(chain0, i0, &a);
    if (err == 0) err = LIST_GetItem(chain1, i1, &b);
    if (err != 0 || std::fabs(a.x - b.x) < kFlat) continue;
    LIST_H later = a.x < b.x ? chain1 : chain0;
    const int32_t i = a.x < b.x ? i1 : i0;
    const double x = a.x < b.x ? a.x : b.x;
    BezPoint p[4];
    for (int32_t k = 0; k < 4 && err == 0; ++k) err = LIST_GetItem(later, i - 3 + k, &p[k]);
    BezPoint five[5];
    if (err == 0) err = SplitAtTime(p, x, five);
    if (err == 0) err = LIST_SetItem(&five[0], i - 2, later, 0);
    if (err == 0) err = LIST_SetItem(&five[4], i - 1, later, 0);
    for (int32_t k = 1; k <= 3 && err == 0; ++k) err = LIST_Insert(&five[k], i - 1, later);
  }
  return err;
}

// Snaps a layer time to the composition's frame grid.
int32_t SnapToFrame(TDB_TimeRecord* t) {
  const SmootherSettings& s = gSettings;
  int32_t err = BEE_LayerToCompTime(s.layer, t, t);
  if (err == 0) err = BEE_GridToCompTime(s.composition, t);
  if (err == 0) err = BEE_CompToLayerTime(s.layer, t, t);
  return err;
}

// A knot becomes a key only strictly between the previous key written and the end key, and only
// on a time with no key yet: two knots on one frame keep the first, and no end key is touched.
int32_t FreeKeyTime(TDB_StreamH copy, const TDB_TimeRecord& t, const TDB_TimeRecord& previous,
                    const TDB_TimeRecord& end, bool* free) {
  int32_t afterPrevious = 0, beforeEnd = 0;
  int16_t existing = kNoKey;
  int32_t err = TDB_CompareTime(&t, &previous, &afterPrevious);
  if (err == 0) err = TDB_CompareTime(&t, &end, &beforeEnd);
  if (err == 0) err = TDB_TimeToIndex(copy, &t, 0, &existing);
  *free = err == 0 && afterPrevious > 0 && beforeEnd < 0 && existing == kNoKey;
  return err;
}

// Hands the copy to the host, or disposes it when that cannot happen.
int32_t HandOver(TDB_StreamH copy, int32_t err) {
  if (err == 0) {
    StreamReplaceRecord record{gSettings.layer, gSettings.stream, copy};
    CommandRecordBlock block{&record, sizeof record};
    err = BEE_DoCommand(ReplaceStream, &block);
    if (err == 0) return 0;
  }
  if (copy) {
    const int32_t dispose = TDB_DisposeStream(copy);
    if (err == 0) err = dispose;
  }
  return err;
}

// What a key takes from the chains, per dimension: the value and the handles (seconds and value
// units from the point).
struct KeyShapeOfCurve {
  double value[4] = {};
  double inX[kMaxDimensions] = {}, inY[kMaxDimensions] = {}, outX[kMaxDimensions] = {}, outY[kMaxDimensions] = {};
};

// Dimension d of the shape from point c of its chain p (no handle on a side not asked for).
void TakeKnot(const BezPoint* p, int32_t c, bool in, bool out, int32_t d, KeyShapeOfCurve* k) {
  k->value[d] = p[c].y;
  if (in) k->inX[d] = p[c - 1].x - p[c].x, k->inY[d] = p[c - 1].y - p[c].y;
  if (out) k->outX[d] = p[c + 1].x - p[c].x, k->outY[d] = p[c + 1].y - p[c].y;
}

KeyShapeOfCurve KnotShape(const BezPoint* const* points, int32_t dims, int32_t c, bool in, bool out) {
  KeyShapeOfCurve k;
  for (int32_t d = 0; d < dims; ++d) TakeKnot(points[d], c, in, out, d, &k);
  return k;
}

// The chains at time x (seconds, strictly inside them): on a knot its own handles, else the split
// point's, which keep the velocities of the segment's ends.
int32_t CurveShapeAt(const BezPoint* const* points, int32_t dims, int32_t count, double x, KeyShapeOfCurve* out) {
  int32_t err = 0;
  for (int32_t d = 0; d < dims && err == 0; ++d) {
    const BezPoint* p = points[d];
    int32_t c = 3;
    while (c < count - 1 && p[c].x < x) c += 3;
    // A split this near a knot would leave a handle too short to give a velocity.
    const int32_t nearest = x - p[c - 3].x < p[c].x - x ? c - 3 : c;
    if (std::fabs(p[nearest].x - x) < kFlat && nearest > 0 && nearest < count - 1) {
      TakeKnot(p, nearest, true, true, d, out);
      continue;
    }
    BezPoint five[5];
    err = SplitAtTime(&p[c - 3], x, five);
    if (err != 0) break;
    const BezPoint& at = five[2];
    out->value[d] = at.y;
    out->inX[d] = five[3].x - at.x, out->inY[d] = five[3].y - at.y;
    out->outX[d] = five[1].x - at.x, out->outY[d] = five[1].y - at.y;
  }
  return err;
}

int32_t SetTemporalTangents(TDB_StreamH copy, int16_t key, const KeyShapeOfCurve& k, bool in, bool out) {
  return TDB_SetKeyTangentsF(copy, key, -1, in ? k.inX : nullptr, in ? k.inY : nullptr, out ? k.outX : nullptr,
                             out ? k.outY : nullptr);
}

// One key per inner knot of the chains (aligned), on a copy handed over in one ReplaceStream. A
// knot's time is truncated onto the key grid and snapped to a frame; a key that then lies on the
// knot's own frame takes the knot, one that lies elsewhere (a grid coarser than the frames, or a
// truncation a hair below the frame) takes the chains' value and handles at its own time.
int32_t InsertKeysFromCurves(const KeyRange& r, int16_t first, int16_t* last, LIST_H* chains, int32_t dims) {
  const StreamRef ref{gSettings.layer, gSettings.stream};
  TDB_StreamH stream = nullptr, copy = nullptr;
  int32_t err = BEE_StreamLookup(&ref, &stream);
  if (err == 0) err = TDB_DuplicateStream(stream, &copy);
  const BezPoint* points[kMaxDimensions] = {};
  int32_t locked = 0;
  for (; locked < dims && err == 0; ++locked) {
    void* address = nullptr;
    err = LIST_GetAddress(chains[locked], 0, 1, &address);
    if (err != 0) break;
    points[locked] = static_cast<const BezPoint*>(address);
  }
  const int32_t count = err == 0 ? (*chains[0])->count : 0;
  for (int32_t d = 1; d < dims && err == 0; ++d)
    if ((*chains[d])->count != count) err = kHostErrParam;  // the chains were not aligned
  int32_t inserted = 0;
  if (err == 0) err = SetTemporalTangents(copy, first, KnotShape(points, dims, 0, false, true), false, true);
  const uint32_t scale = err == 0 ? (*copy)->keyTimeScale : 0;
  const double halfFrame = Seconds(r.frameDuration) / 2;
  TDB_TimeRecord previous = r.firstTime;
  for (int32_t c = 3; c <= count - 4 && err == 0; c += 3) {
    TDB_TimeRecord t{TruncToInt32(points[0][c].x * scale), scale}, frame{};
    bool free = false;
    int32_t order = 0;
    err = SnapToFrame(&t);
    frame = t;
    if (err == 0) err = TDB_ConvTime(&frame, scale, &t, 0);  // where the key will lie
    if (err == 0) err = TDB_CompareTime(&t, &frame, &order);
    if (err == 0) err = FreeKeyTime(copy, t, previous, r.lastTime, &free);
    if (err != 0 || !free) continue;
    // Every knot lies on the frame of its sample, give or take rounding.
    const bool onKnot = order == 0 && std::fabs(Seconds(t) - points[0][c].x) < halfFrame;
    KeyShapeOfCurve shape = KnotShape(points, dims, c, true, true);
    if (!onKnot) err = CurveShapeAt(points, dims, count, Seconds(t), &shape);
    int16_t key = kNoKey;
    if (err == 0) err = TDB_InsertKeyF(copy, &t, 0, 1, shape.value, 0, 0);
    if (err == 0) err = TDB_TimeToIndex(copy, &t, 0, &key);
    if (err == 0) err = SetTemporalTangents(copy, key, shape, true, true);
    previous = t;
    ++inserted;
  }
  const int16_t newLast = int16_t(first + 1 + inserted);
  if (err == 0) err = SetTemporalTangents(copy, newLast, KnotShape(points, dims, count - 1, true, false), true, false);
  for (int32_t d = 0; d < locked; ++d) {
    const int32_t unlock = LIST_Unlock(chains[d]);
    if (err == 0) err = unlock;
  }
  err = HandOver(copy, err);
  if (err == 0) *last = newLast;
  return err;
}

void** NewSampleBuffer(const ModuleData& data, int32_t n) {
  void** buffer = U_AllocateHandleClear(ModuleCode(kAssistantId), STR_BallStringLookup(data.ball, StrSampleBuffer),
                                        n * int32_t(sizeof(BezPoint)));
  if (buffer) HLock(buffer);
  return buffer;
}

int32_t FreeSampleBuffer(void** buffer, int32_t err) {
  HUnlock(buffer);
  const int32_t free = U_FreeHandle(buffer);
  return err != 0 ? err : free;
}

int32_t DisposeList(LIST_H list, int32_t err) {
  if (!list) return err;
  const int32_t dispose = LIST_Dispose(list);
  return err != 0 ? err : dispose;
}

// Each dimension against time. A flat dimension is fitted like the others, as the straight
// line through its two ends; keys are only deleted when every dimension is flat.
int32_t SmoothTemporal(const ModuleData& data, const KeyRange& r, double tolerance, int32_t dims, int16_t* last) {
  if (dims < 1 || dims > kMaxDimensions) return kHostErrParam;
  void** buffer = NewSampleBuffer(data, r.n);
  if (!buffer) return kNoBuffer;
  auto* samples = static_cast<BezPoint*>(*buffer);
  LIST_H chains[kMaxDimensions] = {};
  bool everyFlat = true;
  int32_t err = 0;
  const double span = Seconds(r.lastTime) - Seconds(r.firstTime);
  for (int32_t d = 0; d < dims && err == 0; ++d) {
    double maximum = 0, minimum = 0;
    err = SampleStream(r, d, false, samples, &maximum, &minimum);
    if (err != 0) break;
    const double range = maximum - minimum;
    if (range < kFlat) {
      samples[1] = samples[r.n - 1];
      err = BEZ_FitMultipleCurvesIterate(samples, 2, tolerance * tolerance, kFitIterations, &chains[d], nullptr);
      continue;
    }
    everyFlat = false;
    // The time axis scaled so that the key span and the value range have the same extent.
    for (int32_t i = 0; i < r.n; ++i) samples[i].x *= range / span;
    err = BEZ_FitMultipleCurvesIterate(samples, r.n, tolerance * tolerance, kFitIterations, &chains[d], nullptr);
    if (err == 0) err = ScaleChainTimes(chains[d], span / range);
  }
  const BEE_LayerH layer = gSettings.layer;
  const int16_t stream = gSettings.stream;
  if (err == 0 && dims == 2 && !everyFlat) err = AlignKnots(chains[0], chains[1]);
  if (err == 0) err = DeleteKeysBetween(layer, stream, r.first, r.last);
  if (err == 0) *last = int16_t(r.first + 1);
  if (err == 0 && !everyFlat) {
    err = SetKeyInterpolation(layer, stream, r.first, 0, 2);
    if (err == 0) err = SetKeyInterpolation(layer, stream, *last, 2, 0);
    if (err == 0) err = InsertKeysFromCurves(r, r.first, last, chains, dims);
  }
  for (LIST_H chain : chains) err = DisposeList(chain, err);
  return FreeSampleBuffer(buffer, err);
}

// Space tangents of knot c: relative handles in (x, y).
int32_t SetSpaceTangents(TDB_StreamH copy, int16_t key, const BezPoint* p, int32_t c, bool in, bool out) {
  const double inHandle[2] = {in ? p[c - 1].x - p[c].x : 0, in ? p[c - 1].y - p[c].y : 0};
  const double outHandle[2] = {out ? p[c + 1].x - p[c].x : 0, out ? p[c + 1].y - p[c].y : 0};
  return TDB_SetKeySpaceTangentsF(copy, key, -1, in ? inHandle : nullptr, out ? outHandle : nullptr);
}

int32_t InsertSpatialKeys(const KeyRange& r, int16_t first, int16_t* last, LIST_H knots, LIST_H chain) {
  const StreamRef ref{gSettings.layer, gSettings.stream};
  TDB_StreamH stream = nullptr, copy = nullptr;
  void* chainAddress = nullptr;
  void* knotAddress = nullptr;
  int32_t err = BEE_StreamLookup(&ref, &stream);
  if (err == 0) err = TDB_DuplicateStream(stream, &copy);
  const bool chainLocked = err == 0 && (err = LIST_GetAddress(chain, 0, 1, &chainAddress)) == 0;
  const bool knotsLocked = err == 0 && (err = LIST_GetAddress(knots, 0, 1, &knotAddress)) == 0;
  const auto* p = static_cast<const BezPoint*>(chainAddress);
  const auto* sampleOfKnot = static_cast<const int32_t*>(knotAddress);
  const int32_t count = err == 0 ? (*chain)->count : 0;
  if (err == 0 && (*knots)->count * 3 - 2 != count) err = kHostErrParam;
  int32_t inserted = 0;
  if (err == 0) err = SetSpaceTangents(copy, first, p, 0, false, true);
  TDB_TimeRecord previous = r.firstTime;
  for (int32_t c = 3; c <= count - 4 && err == 0; c += 3) {
    const TDB_Ratio frames{sampleOfKnot[c / 3], 1};
    TDB_TimeRecord offset{}, t{};
    bool free = false;
    err = TDB_MulTime(&r.frameDuration, &frames, r.firstTime.timeScale, &offset);
    if (err == 0) err = TDB_AddTime(&r.firstTime, &offset, 0, &t);
    if (err == 0) err = SnapToFrame(&t);
    if (err == 0) err = FreeKeyTime(copy, t, previous, r.lastTime, &free);
    if (err != 0 || !free) continue;
    const double value[4] = {p[c].x, p[c].y, 0, 0};
    int16_t key = kNoKey;
    err = TDB_InsertKeyF(copy, &t, 0, 1, value, 0, 0);
    if (err == 0) err = TDB_TimeToIndex(copy, &t, 0, &key);
    if (err == 0) err = SetSpaceTangents(copy, key, p, c, true, true);
    previous = t;
    ++inserted;
  }
  const int16_t newLast = int16_t(first + 1 + inserted);
  if (err == 0) err = SetSpaceTangents(copy, newLast, p, count - 1, true, false);
  if (chainLocked) {
    const int32_t unlock = LIST_Unlock(chain);
    if (err == 0) err = unlock;
  }
  if (knotsLocked) {
    const int32_t unlock = LIST_Unlock(knots);
    if (err == 0) err = unlock;
  }
  err = HandOver(copy, err);
  if (err == 0) *last = newLast;
  return err;
}

// A motion path fitted as one curve in space; no interpolation code changes.
int32_t SmoothSpatial(const ModuleData& data, const KeyRange& r, double tolerance, int16_t* last) {
  void** buffer = NewSampleBuffer(data, r.n);
  if (!buffer) return kNoBuffer;
  auto* samples = static_cast<BezPoint*>(*buffer);
  int32_t err = SampleStream(r, 0, true, samples, nullptr, nullptr);
  bool moves = false;
  for (int32_t i = 1; i < r.n && !moves; ++i)
    moves = std::fabs(samples[i].x - samples[i - 1].x) >= kFlat || std::fabs(samples[i].y - samples[i - 1].y) >= kFlat;
  LIST_H chain = nullptr, knots = nullptr;
  if (err == 0 && moves)
    err = BEZ_FitMultipleCurvesIterate(samples, r.n, tolerance * tolerance, kFitIterations, &chain, &knots);
  if (err == 0) err = DeleteKeysBetween(gSettings.layer, gSettings.stream, r.first, r.last);
  if (err == 0) *last = int16_t(r.first + 1);
  if (err == 0 && moves) err = InsertSpatialKeys(r, r.first, last, knots, chain);
  err = DisposeList(chain, err);
  err = DisposeList(knots, err);
  return FreeSampleBuffer(buffer, err);
}

int32_t SmoothSelection(const ModuleData& data, double tolerance) {
  const SmootherSettings& s = gSettings;
  KeyRange r;
  int32_t err = GatherKeyRange(s.layer, &r);
  gNib->DisplayInfoMessage(STR_BallStringLookup(data.ball, StrStatus), "");
  _SetCursor(*_GetCursor(kWatchCursor));
  bool started = false;
  if (err == 0) started = (err = BEE_StartGroup(STR_BallStringLookup(data.ball, StrName), 0)) == 0;
  if (err == 0) err = SelectKeyRange(s.composition, kNoKey, kNoKey);
  TDB_StreamH stream = nullptr;
  const StreamRef ref{s.layer, s.stream};
  if (err == 0) err = BEE_StreamLookup(&ref, &stream);
  int16_t last = r.last;
  if (err == 0) {
    err = ((*stream)->streamFlags & StreamSpatial) ? SmoothSpatial(data, r, tolerance, &last)
                                                   : SmoothTemporal(data, r, tolerance, (*stream)->dimensionCount, &last);
  }
  if (err == 0) err = SelectKeyRange(s.composition, r.first, last);
  if (started) {
    const int32_t end = BEE_EndGroup();
    if (err == 0) err = end;
  }
  _SetCursor(&qd.arrow);
  gNib->DisplayInfoMessage("", "");
  if (err == 0 && s.stream == kAudioStream) NIM_RefreshWindows(0);
  return err;
}

// ---- Callbacks ----

int32_t MenuTest(BEE_LayerH layer, uint8_t* ok) {
  return CheckEligible(layer, &gSettings.stream, ok, kMaxDimensions, 3);
}

// The tolerance stays in user units in the settings; the work gets it in internal units.
void Command(const ModuleData& data, BEE_LayerH layer) {
  gSettings.layer = layer;
  gSettings.composition = (*layer)->compItem;
  const uint8_t ok = RunAssistantDialog(new SmootherDialog, InitDialog, data.resourceFile, &gSettings);
  const double tolerance = ToInternalUnits(layer, gSettings.stream, gSettings.tolerance);
  if (ok) ORV_FAIL(SmoothSelection(data, tolerance));
}

constexpr AssistantModule kModule{
    .info = {.assistantId = kAssistantId,
             .displayName = "The Zezududi",
             .versions = kVersions,
             .menuTextIndex = StrMenu,
             .setsClientData = true,
             .infoWord = 0x00C88403,
             .menuKinds = MenuKinds({2, 3, 4}),
             .handledWithoutLayer = true},
    .strings = kStrings,
    .hooks = {.resetSettings = ResetSettings, .menuTest = MenuTest, .command = Command},
};

}  // namespace
}  // namespace orv::zezududi

ORVANE_ASSISTANT(orv::zezududi::kModule, Smoother)

// SPDX-License-Identifier: MIT
// Zoomcurve: rewrites the scale keys between the first and last selected scale key of the active
// layer so that the scale changes exponentially, one key every half frame, in one undo group.
#include <cmath>

#include "assistant_frame.h"
#include "selection_walk.h"

namespace orv::zoomcurve {
namespace {

using namespace orv::gp;

enum Str { StrName, StrArrayOfPoints };
const char* const kStrings[] = {"Zoomcurve", "array of points", ORVANE_STRINGS_END};

constexpr VersionCheck kVersions[] = {
    {Interface::TDB, 15}, {Interface::LIST, 6}, {Interface::BEE, 57}, {Interface::U, 44}, {Interface::M, 8}};

constexpr double kZeroScale = 0.0001;  // what an exactly zero end value counts as

// The selected scale keys, their composition times and their values after the zero rule.
struct ScaleKeys {
  TDB_StreamH stream = nullptr;
  int16_t first = 0, last = 0;
  TDB_TimeRecord t0{}, t1{};
  double v0[4] = {}, v1[4] = {};  // x, y (room for every dimension the host may write)
};

// Zero counts as positive.
bool Negative(double v) { return v < 0; }

// An exactly zero value becomes 0.0001 with the sign of the other key's value.
void ZeroRule(double& first, double& last) {
  if (first == 0) first = Negative(last) ? -kZeroScale : kZeroScale;
  if (last == 0) last = Negative(first) ? -kZeroScale : kZeroScale;
}

struct ScaleWalk {
  BEE_LayerH layer;
  int32_t streams = 0;
  bool found = false;
  int16_t first = 0, last = 0;
};

// One stream with selected keys, the scale stream of the layer the command works on.
int32_t VisitScaleKeys(void* context, const SelectionEntry& entry, int16_t streamIndex, LIST_H keys) {
  auto* w = static_cast<ScaleWalk*>(context);
  if (++w->streams > 1 || streamIndex != kScaleStream || entry.layer != w->layer) return kNotEligible;
  int32_t err = LIST_GetItem(keys, 0, &w->first);
  if (err == 0) err = LIST_GetItem(keys, -1, &w->last);
  w->found = err == 0;
  return err;
}

// The menu test and the key range of the command. A range running backwards in composition time
// (a time-reversed layer) does not qualify: the curve would have no keys to write.
int32_t CheckScaleKeys(BEE_LayerH layer, uint8_t* ok, ScaleKeys* out) {
  *ok = 0;
  ScaleWalk walk{layer};
  int32_t err = WalkSelection(layer, VisitScaleKeys, &walk);
  if (err == kNotEligible) return 0;
  if (err != 0 || !walk.found || walk.first == walk.last) return err;

  ScaleKeys k;
  k.first = walk.first;
  k.last = walk.last;
  const StreamRef ref{layer, kScaleStream};
  TDB_TimeRecord layerTime0{}, layerTime1{};
  int32_t order = 0;
  err = BEE_StreamLookup(&ref, &k.stream);
  if (err == 0) err = TDB_IndexToTime(k.stream, k.first, &layerTime0);
  if (err == 0) err = BEE_LayerToCompTime(layer, &layerTime0, &k.t0);
  if (err == 0) err = TDB_IndexToTime(k.stream, k.last, &layerTime1);
  if (err == 0) err = BEE_LayerToCompTime(layer, &layerTime1, &k.t1);
  if (err == 0) err = TDB_GetKeyF(k.stream, k.first, k.v0, 0, 0);
  if (err == 0) err = TDB_GetKeyF(k.stream, k.last, k.v1, 0, 0);
  if (err == 0) err = TDB_CompareTime(&k.t1, &k.t0, &order);
  if (err != 0) return err;

  ZeroRule(k.v0[1], k.v1[1]);
  ZeroRule(k.v0[0], k.v1[0]);
  *ok = Negative(k.v0[0]) == Negative(k.v1[0]) && Negative(k.v0[1]) == Negative(k.v1[1]) && order > 0;
  if (*ok && out) *out = k;
  return 0;
}

int32_t MenuTest(BEE_LayerH layer, uint8_t* ok) { return CheckScaleKeys(layer, ok, nullptr); }

int32_t SetKeyInterpolation(BEE_LayerH layer, int16_t key, uint8_t inCode, uint8_t outCode) {
  KeyInterpRecord record{layer, kScaleStream, key, inCode, outCode};
  CommandRecordBlock block{&record, sizeof record};
  return BEE_DoCommand(ChangeKeyInterpolation, &block);
}

// Writes count keys, key i at t0 + i half frames (exact time arithmetic, so no two keys share a
// time and none is skipped), value first * e^(k t) per axis in percent. A key whose time lands
// on the first key on the stream's key grid is not written, so the first key keeps its value.
// *lastKey receives the index of the last key written.
int32_t WriteZoomcurveKeys(BEE_LayerH layer, const ScaleKeys& keys, int64_t count, const double k[2],
                           const TDB_TimeRecord& halfFrame, int16_t* lastKey) {
  const double h = double(halfFrame.timeValue) / halfFrame.timeScale;
  int32_t err = 0;
  TDB_TimeRecord time = keys.t0;
  for (int64_t i = 0; i < count && err == 0; ++i) {
    const TDB_Ratio steps{int32_t(i), 1};
    TDB_TimeRecord offset{}, layerTime{};
    int16_t existing = kNoKey;
    err = TDB_MulTime(&halfFrame, &steps, 0, &offset);
    if (err == 0) err = TDB_AddTime(&keys.t0, &offset, 0, &time);
    if (err == 0) err = BEE_CompToLayerTime(layer, &time, &layerTime);
    if (err == 0) err = TDB_TimeToIndex(keys.stream, &layerTime, 0, &existing);
    if (err != 0 || (i > 0 && existing == keys.first)) continue;
    const double t = double(i) * h;
    // The curve value first, then percent: the product's rounding depends on the order.
    const double value[2] = {100 * (keys.v0[0] * std::exp2(k[0] * t * M_LOG2E)),
                             100 * (keys.v0[1] * std::exp2(k[1] * t * M_LOG2E))};
    err = BEE_CmdSetStreamFPV(layer, kScaleStream, &time, 0, value);
    if (err == 0) err = TDB_TimeToIndex(keys.stream, &layerTime, 0, lastKey);
  }
  return err;
}

int32_t ApplyZoomcurve(const ModuleData& data) {
  BEE_LayerH layer = NIM_GetActiveLayer();
  if (!layer) return 0;
  uint8_t ok = 0;
  ScaleKeys keys;
  if (int32_t err = CheckScaleKeys(layer, &ok, &keys); err != 0 || !ok) return err;
  BEE_ItemH comp = (*layer)->compItem;
  if (int32_t err = BEE_StartGroup(STR_BallStringLookup(data.ball, StrName), 0)) return err;

  SetSelectionBlock clear{nullptr, comp};
  int32_t err = BEE_DoCommand(SetSelection, &clear);
  for (int16_t key = int16_t(keys.last - 1); key > keys.first && err == 0; --key) {
    const KeyRef ref{{layer, kScaleStream}, key};
    err = BEE_CmdDeleteKeyframe(&ref);
  }
  const int16_t last = int16_t(keys.first + 1);
  if (err == 0) err = SetKeyInterpolation(layer, keys.first, 0, 1);
  if (err == 0) err = SetKeyInterpolation(layer, last, 1, 0);

  TDB_TimeRecord span{}, halfFrame{};
  const TDB_Ratio half{1, 2};
  if (err == 0) err = TDB_SubTime(&keys.t1, &keys.t0, 0, &span);
  if (err == 0) err = TDB_MulTime(&(*comp)->frameDuration, &half, 0, &halfFrame);
  int16_t lastWritten = keys.first;
  if (err == 0) {
    const double T = double(span.timeValue) / span.timeScale;
    const double k[2] = {std::log(keys.v1[0] / keys.v0[0]) / T, std::log(keys.v1[1] / keys.v0[1]) / T};
    // Half frames within the span, counted exactly: floor(span / halfFrame) + 1.
    const int64_t count = int64_t(span.timeValue) * halfFrame.timeScale /
                              (int64_t(span.timeScale) * halfFrame.timeValue) + 1;
    err = WriteZoomcurveKeys(layer, keys, count, k, halfFrame, &lastWritten);
  }
  if (err == 0) err = SelectKeys(StreamRef{layer, kScaleStream}, comp, keys.first, lastWritten);
  const int32_t end = BEE_EndGroup();
  return err != 0 ? err : end;
}

void Command(const ModuleData& data, BEE_LayerH) { ORV_FAIL(ApplyZoomcurve(data)); }

constexpr AssistantModule kModule{
    .info = {.assistantId = 5001,
             .displayName = "Zoomcurve",
             .versions = kVersions,
             .menuTextIndex = StrName,
             .setsClientData = false,
             .infoWord = 0x00C88401,
             .menuKinds = MenuKinds({2, 3, 4}),
             .handledWithoutLayer = true},
    .strings = kStrings,
    .hooks = {.menuTest = MenuTest, .command = Command},
};

}  // namespace
}  // namespace orv::zoomcurve

ORVANE_ASSISTANT(orv::zoomcurve::kModule, Zoomcurve)

// SPDX-License-Identifier: MIT
#include "selection_walk.h"

#include "assistant_frame.h"

namespace orv::gp {

// Walks a composition's key selection and calls a visitor once for each stream that has selected
// keys; the eligibility check is such a visitor, and SelectKeys builds and installs a new
// selection. The first non-zero answer from a visitor or host call ends a walk and is returned. A
// missing composition or empty selection gives 0 with no visit.
int32_t WalkSelection(BEE_LayerH layer, SelectionVisitor visit, void* context) {
  BEE_ItemH comp = (*layer)->compItem;
  return WalkSelectionList(comp ? (*comp)->keySelection : nullptr, visit, context);
}

int32_t WalkSelectionList(LIST_H selection, SelectionVisitor visit, void* context) {
  if (!selection || (*selection)->count == 0) return 0;
  void* address = nullptr;
  int32_t err = LIST_GetAddress(selection, 0, 1, &address);
  if (err != 0) return err;
  const auto* entries = static_cast<const SelectionEntry*>(address);
  const int16_t entryCount = (*selection)->count;
  for (int16_t i = 0; i < entryCount && err == 0; ++i) {
    const SelectionEntry entry = entries[i];
    if (!entry.streamLists || (*entry.streamLists)->count == 0) continue;
    void* lists = nullptr;
    err = LIST_GetAddress(entry.streamLists, 0, 1, &lists);
    if (err != 0) break;
    const auto* keyLists = static_cast<const LIST_H*>(lists);
    const int16_t streamCount = (*entry.streamLists)->count;
    for (int16_t j = 0; j < streamCount && err == 0; ++j) {
      LIST_H keys = keyLists[j];
      if (keys && (*keys)->count > 0) err = visit(context, entry, j, keys);
    }
    // Runs even when the visitor failed, so the lists do not stay locked; an earlier error takes
    // precedence over the unlock's.
    const int32_t unlock = LIST_Unlock(entry.streamLists);
    if (err == 0) err = unlock;
  }
  const int32_t unlock = LIST_Unlock(selection);
  return err != 0 ? err : unlock;
}

namespace {

struct EligibleWalk {
  BEE_LayerH layer;
  int16_t* stream;
  int16_t maxDimensions, minKeys;
  int32_t count;
};

// Writes the stream index before any check, so the caller's value may change even when the answer
// is no. With two streams selected, the second visit makes count 2 and stops the walk.
int32_t VisitEligible(void* context, const SelectionEntry& entry, int16_t streamIndex, LIST_H keys) {
  auto* w = static_cast<EligibleWalk*>(context);
  const StreamRef ref{entry.layer, streamIndex};
  TDB_StreamH stream = nullptr;
  const int32_t err = BEE_StreamLookup(&ref, &stream);
  *w->stream = streamIndex;
  ++w->count;
  if (err != 0) return err;
  if (!stream) return 0;
  const StreamHeader& h = **stream;
  if (w->count > 1 || entry.layer != w->layer || (h.streamFlags & StreamConstant) || h.streamKind == 1 ||
      h.dimensionCount > w->maxDimensions || (*keys)->count < w->minKeys)
    return kNotEligible;
  return 0;
}

}  // namespace

// Ineligibility is not an error: kNotEligible becomes 0 with *ok 0. An empty selection leaves
// count 0, so *ok is 0 and *stream is untouched.
int32_t CheckEligible(BEE_LayerH layer, int16_t* stream, uint8_t* ok, int16_t maxDimensions, int16_t minKeys) {
  EligibleWalk walk{layer, stream, maxDimensions, minKeys, 0};
  int32_t err = WalkSelection(layer, VisitEligible, &walk);
  *ok = err == 0 && walk.count == 1;
  return err == kNotEligible ? 0 : err;
}

double ToInternalUnits(BEE_LayerH layer, int16_t stream, double userValue) {
  double value[4] = {userValue, 0, 0, 0};
  ORV_FAIL(BEE_ConvertStreamFPV(layer, stream, 0, value));
  return value[0];
}

int32_t SelectKeys(const StreamRef& stream, BEE_ItemH comp, int16_t first, int16_t last) {
  LIST_H selection = nullptr;
  int32_t err = BEE_NewSelection(&selection);
  // The 32-bit counter can pass a last of 32767 without wrapping. A negative first, or last below
  // first, selects nothing, yet the empty selection is still installed.
  for (int32_t key = first; key <= last && key >= 0 && err == 0; ++key) {
    const KeyRef ref{stream, int16_t(key)};
    err = BEE_SelectKeyframe(&ref, 1, &selection);
  }
  if (err == 0) {
    SetSelectionBlock block{selection, comp};
    err = BEE_DoCommand(SetSelection, &block);
    if (err == 0) return 0;
  }
  // Reached only on failure; after a successful command the selection is not disposed here.
  if (selection) {
    const int32_t dispose = BEE_DisposeSelection(selection);
    if (err == 0) err = dispose;
  }
  return err;
}

}  // namespace orv::gp

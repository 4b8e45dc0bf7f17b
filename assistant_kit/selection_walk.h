// SPDX-License-Identifier: MIT
// The walk of a composition's keyframe selection that the eligibility tests share, and the
// eligibility test of the dialog assistants. Codes are carried by hand (first error wins; each
// unlock reports its own error only when none came before).
#pragma once

#include "host_api.h"

namespace orv::gp {

// The code of a selection that does not qualify; it never leaves the tests.
constexpr int32_t kNotEligible = 0x1A05;

/// Called for every stream of the selection with a non-empty key list; a non-zero answer ends
/// the walk with that code.
using SelectionVisitor = int32_t (*)(void* context, const SelectionEntry& entry, int16_t streamIndex,
                                     LIST_H keys);

/// Walks the keyframe selection of the layer's composition with the selection and each entry's
/// stream lists locked. A missing or empty selection visits nothing.
int32_t WalkSelection(BEE_LayerH layer, SelectionVisitor visit, void* context);
/// The same walk over any selection list (a copy the module holds); 0 visits nothing.
int32_t WalkSelectionList(LIST_H selection, SelectionVisitor visit, void* context);

/// Exactly one selected stream, on `layer` itself, not constant, not of kind 1, with at most
/// `maxDimensions` values per key and at least `minKeys` selected keys: *ok true and its index in
/// *stream. Keys selected on another layer do not qualify: the command works on `layer`.
int32_t CheckEligible(BEE_LayerH layer, int16_t* stream, uint8_t* ok, int16_t maxDimensions, int16_t minKeys);

/// Makes keys first ... last of a stream the composition's keyframe selection, as one edit. The
/// new selection is the host's once handed over; on any failure it is disposed here.
int32_t SelectKeys(const StreamRef& stream, BEE_ItemH comp, int16_t first, int16_t last);

/// A setting kept in the stream's user units, converted for the work (BEE_ConvertStreamFPV
/// direction 0, failures through FailMirnErr). The settings record itself stays in user units,
/// so a failed run cannot leave it converted.
double ToInternalUnits(BEE_LayerH layer, int16_t stream, double userValue);

}  // namespace orv::gp

// SPDX-License-Identifier: MIT
// Further host operations (liborvane.so) that the wiggling assistant calls: empty clones, keys
// inserted on the curve, key velocities, spatial tangents, codes and flags, derivatives, and the
// host's random numbers. Errors as in host_api.h.
#pragma once

#include <cstdint>

#include "host_api.h"

namespace orv::gp {

extern "C" {

/// A stream like `stream` (kind, dimensions, flags without StreamConstant, key time scale)
/// holding no keys; the caller's until handed over or disposed.
ORV_HOST_EXPORT int32_t TDB_CloneStream(TDB_StreamH stream, TDB_StreamH* clone);
/// With no value: a key at `time` holding the curve's value there, with the curve's derivative as
/// both velocities (codes 0 and 0), so the curve does not change; a key already there is left
/// alone. With a value: a key of that record or point (the tracker's streams; host_api_tracker.h).
ORV_HOST_EXPORT int32_t TDB_InsertKey(TDB_StreamH stream, const TDB_TimeRecord* time, int32_t zero, int32_t one,
                                      const void* value, int32_t inCode, int32_t outCode);
/// The key's velocities, every dimension (`selector` 0 and -1 alike); a null side is left alone.
ORV_HOST_EXPORT int32_t TDB_GetKeyVelocityF(TDB_StreamH stream, int16_t key, int32_t selector, double* in,
                                            double* out);
ORV_HOST_EXPORT int32_t TDB_SetKeyVelocityF(TDB_StreamH stream, int16_t key, int32_t selector, const double* in,
                                            const double* out);
ORV_HOST_EXPORT int32_t TDB_GetKeySpaceTangentsF(TDB_StreamH stream, int16_t key, int32_t minusOne, double* in,
                                                 double* out);
/// The key's interpolation codes only.
ORV_HOST_EXPORT int32_t TDB_SetKey(TDB_StreamH stream, int16_t key, int32_t zero, int32_t inCode, int32_t outCode);
/// The key's flags under `mask` become `value`'s.
ORV_HOST_EXPORT int32_t TDB_SetKeyFlags(TDB_StreamH stream, int16_t key, uint32_t mask, uint32_t value);
/// Kind 0: value units per second at `time` (at a key: of the segment starting there; at the last
/// key: of the one ending there). Kind 1: the path's tangent there, as a handle one third of the
/// segment long (derivative x segment seconds / 3, value units). 0 outside the keys.
ORV_HOST_EXPORT int32_t TDB_GetDeriv(TDB_StreamH stream, const TDB_TimeRecord* time, int32_t zero, int32_t kind,
                                     int32_t zero2, double* out, int32_t zero3);
/// Recomputes a stream after key edits (this host keeps streams current; the call is counted).
ORV_HOST_EXPORT int32_t TDB_UpdateStream(TDB_StreamH stream);

/// The host's random numbers over qd.randSeed: seed := seed x 16807 mod (2^31 - 1) (a seed of 0
/// counts as 1), answer (seed mod 65535) - 32767, in -32767 ... 32767.
ORV_HOST_EXPORT int16_t Random();

}  // extern "C"

}  // namespace orv::gp

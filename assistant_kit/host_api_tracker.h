// SPDX-License-Identifier: MIT
// The host operations and records the tracker reaches beyond those of host_api.h: keyed streams of
// records and points, time conversions, bitmap worlds and the effect routines it borrows, layer
// sources and transforms, the installed effects and their parameters, chunk files.
//
// Host rules the tracker relies on (the host's README says more):
// - TDB_NewStream's first argument is the stream's kind: 1 opaque records of the descriptor's size,
//   2 points (FixedPoint in TDB_InsertKey/TDB_GetValue, two doubles in the F calls).
// - A new stream, and TDB_SetConstant(s, 0, 0), give a keyed stream with no key; an insert on a
//   constant stream sets its constant. Key code 3 holds a key's value up to the next key; before
//   the first key the first key's value holds.
// - TDB_ForRange calls back for every key from `from` to `to`, both included.
#pragma once

#include <cstdint>

#include "effect_records.h"
#include "host_api.h"
#include "host_api_files.h"
#include "tracker_records.h"
#include "utility_table.h"

namespace orv::gp {

using TDB_ForRangeFn = int32_t (*)(void* refcon, TDB_StreamH stream, int16_t index, int32_t timeValue);

extern "C" {

// Streams and keys.
ORV_HOST_EXPORT int32_t TDB_NewStream(int32_t kind, uint32_t keyTimeScale, int32_t spatial, int32_t zero,
                                      int32_t lo, int32_t hi, const void* descriptor, TDB_StreamH* out);
ORV_HOST_EXPORT int32_t TDB_InsertKey(TDB_StreamH stream, const TDB_TimeRecord* time, int32_t zero, int32_t one,
                                      const void* value, int32_t inCode, int32_t outCode);
ORV_HOST_EXPORT int32_t TDB_GetValue(TDB_StreamH stream, const TDB_TimeRecord* time, int32_t zero1, int32_t zero2,
                                     void* value, uint8_t* isKey);
ORV_HOST_EXPORT int32_t TDB_GetKey(TDB_StreamH stream, int16_t index, void* value, int32_t zero1, int32_t zero2);
ORV_HOST_EXPORT int32_t TDB_RemoveKey(TDB_StreamH stream, int16_t index, int32_t zero);
ORV_HOST_EXPORT int32_t TDB_SetConstant(TDB_StreamH stream, int32_t constant, int32_t zero);
ORV_HOST_EXPORT int32_t TDB_ForRange(TDB_StreamH stream, const TDB_TimeRecord* from, const TDB_TimeRecord* to,
                                     void* refcon, TDB_ForRangeFn callback, int32_t zero);
ORV_HOST_EXPORT int32_t TDB_ForIndexRange(TDB_StreamH stream, int16_t first, int16_t last, void* refcon,
                                          TDB_ForRangeFn callback, int32_t zero);
ORV_HOST_EXPORT int32_t TDB_ConvTime(const TDB_TimeRecord* in, uint32_t scale, TDB_TimeRecord* out, int32_t zero);
ORV_HOST_EXPORT int32_t TDB_FrameRate2Duration(int32_t fps, TDB_TimeRecord* out);
ORV_HOST_EXPORT int32_t TDB_WriteStream(TDB_StreamH stream, SLU_H slu);
ORV_HOST_EXPORT int32_t TDB_ReadStream(SLU_H slu, int32_t zero, TDB_StreamH* out);

// Bitmap worlds.
ORV_HOST_EXPORT int32_t BM_NewWorld(void* port, int32_t flags, const Rect16* rect, int32_t depth, int32_t zero1,
                                    int32_t zero2, BM_WorldH* out);
ORV_HOST_EXPORT int32_t BM_LockPixels(int32_t isNew, BM_WorldH world, int32_t zero);
ORV_HOST_EXPORT int32_t BM_UnlockPixels(BM_WorldH world);
ORV_HOST_EXPORT int32_t BM_DisposeWorld(BM_WorldH world);
ORV_HOST_EXPORT uint8_t* BMp_GetPixBaseAddr(BM_WorldH world);

// The effect routines the tracker borrows, on bitmap worlds.
ORV_HOST_EXPORT int32_t PF_WorldCopy(int32_t zero1, BM_WorldH source, BM_WorldH destination, const Rect16* sourceRect,
                                     int32_t zero2);
ORV_HOST_EXPORT int32_t PF_MakeBMIntoPF(BM_WorldH world, int32_t zero, PixelWorld* out);
ORV_HOST_EXPORT int32_t PF_SubpixelSample_Premul(int32_t zero, Fixed x, Fixed y, const SampleSpec* spec,
                                                 ArgbPixel* out);
ORV_HOST_EXPORT int32_t PF_GetCallbackBlock(int32_t quality, int32_t zero, UtilityTable* out);
ORV_HOST_EXPORT int32_t PF_FastBlur_Premul(EffectInput* input, EffectReply* reply, double radius, void* progress,
                                           int32_t mode, PixelWorld* world);

// Maths on Fixed values and rectangles.
ORV_HOST_EXPORT Fixed M_FixMul(Fixed a, Fixed b);
ORV_HOST_EXPORT Fixed M_FixDiv(Fixed a, Fixed b);
ORV_HOST_EXPORT void M_Rect2FixedRect(const Rect16* rect, Fixed* out);  // out: left, top, right, bottom
ORV_HOST_EXPORT uint8_t M_SectRect(const Rect16* a, const Rect16* b, Rect16* out);
ORV_HOST_EXPORT void M_OffsetRect(Rect16* rect, int16_t dh, int16_t dv);

// Layers, their sources and transforms.
/// The layer's source size (0 x 0 without a source) and its rectangle (the composition's size
/// without a source); each output may be null.
ORV_HOST_EXPORT int32_t BEE_GetSourceDimensions(BEE_LayerH layer, int16_t* width, int16_t* height, Rect16* bounds);
// which 0: the layer time of the layer's first frame; 1: of its end (one frame past its last).
ORV_HOST_EXPORT int32_t BEE_GetLayerTime(BEE_LayerH layer, int32_t which, TDB_TimeRecord* out, int32_t* unused);
ORV_HOST_EXPORT int32_t BEE_DrawMattedSourceFrame(BEE_LayerH layer, const TDB_TimeRecord* layerTime, BM_WorldH world);
ORV_HOST_EXPORT int32_t BEE_GetStreamFPV(BEE_LayerH layer, int16_t stream, const TDB_TimeRecord* compTime,
                                         int32_t zero, double* out);
ORV_HOST_EXPORT int32_t BEE_TransformFloatPointSourceToComp(BEE_LayerH layer, const TDB_TimeRecord* compTime,
                                                            double* xy);
ORV_HOST_EXPORT int32_t BEE_TransformFloatPointCompToSource(BEE_LayerH layer, const TDB_TimeRecord* compTime,
                                                            double* xy, int32_t zero);
ORV_HOST_EXPORT int32_t BEE_CmdApplyEffect(BEE_LayerH layer, int16_t installedNumber);
ORV_HOST_EXPORT int32_t LIST_GetNumItems(LIST_H list, int32_t* count);
ORV_HOST_EXPORT int32_t LIST_Get4Item(LIST_H list, int32_t index, int32_t* out);

// Installed and applied effects.
ORV_HOST_EXPORT int32_t FLT_InqNumPF(int32_t* count);
/// An installed effect by number (from 1), or with number 0 the one an applied sequence is of.
ORV_HOST_EXPORT int32_t FLT_InqPFInfo(int32_t number, FLT_SeqH sequence, FLT_PFInfo* out);
ORV_HOST_EXPORT int32_t FLT_GetParadeSeq(LIST_H parade, int32_t effect, FLT_SeqH* out);
ORV_HOST_EXPORT int32_t FLT_SeqInqParamInfo(FLT_SeqH seq, int32_t param, int32_t zero, FLT_ParamInfo* out);
/// A parameter's name (32 bytes with the terminator).
ORV_HOST_EXPORT int32_t FLT_SeqInqParamName(FLT_SeqH seq, int32_t param, char* name);

// Chunk files: RIFX chunks (id in text order, big-endian body length, a container's body its form
// and children, odd bodies padded) over a host file.
ORV_HOST_EXPORT int32_t SLU_InitFile(FILE_H file, int32_t zero, SLU_H* out);
ORV_HOST_EXPORT int32_t SLU_DisposeFile(SLU_H slu);
ORV_HOST_EXPORT int32_t SLU_BeginChunkWrite(SLU_H slu, uint32_t id, int32_t zero, uint32_t form, SLU_Chunk* chunk);
ORV_HOST_EXPORT int32_t SLU_EndChunkWrite(SLU_H slu, SLU_Chunk* chunk);
ORV_HOST_EXPORT int32_t SLU_WriteAtom(SLU_H slu, uint32_t id, int32_t size, const void* data);
ORV_HOST_EXPORT int32_t SLU_Descend(SLU_H slu, uint32_t id, uint32_t form, const SLU_Chunk* parent, SLU_Chunk* chunk,
                                    int32_t zero);
ORV_HOST_EXPORT int32_t SLU_Ascend(SLU_H slu, SLU_Chunk* chunk);

}  // extern "C"

}  // namespace orv::gp

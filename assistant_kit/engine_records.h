// SPDX-License-Identifier: MIT
// The host's records as the assistants read and build them: byte layouts fixed by the host,
// little-endian, 32-bit pointers. Several 32-bit fields sit at 2-byte-aligned offsets, so the
// records are packed to 2 and every offset is checked below.
//
// General rules of the assistant side:
// - A handle is a pointer to a pointer to a record; the record is reached by dereferencing twice.
// - Times are TDB_TimeRecord: seconds = timeValue / timeScale.
// - Host calls answer an int32 error, 0 for success; errors pass through the modules unchanged.
// - Stream values are vectors of dimensionCount doubles in the host's internal units.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::gp {

// Packed to 2: compositions hold one at a 2-byte-aligned offset, and modules pass its address.
#pragma pack(push, 2)
struct TDB_TimeRecord {
  int32_t timeValue;
  uint32_t timeScale;  // units per second
};
#pragma pack(pop)
static_assert(sizeof(TDB_TimeRecord) == 8 && offsetof(TDB_TimeRecord, timeScale) == 4 &&
              alignof(TDB_TimeRecord) == 2);

// A ratio for TDB_MulTime.
struct TDB_Ratio {
  int32_t num;
  int32_t den;
};
static_assert(sizeof(TDB_Ratio) == 8);

#pragma pack(push, 2)

// The host list: the item count at +8; the items themselves are the host's.
struct ListRecord {
  uint32_t hostReserved0;
  uint32_t hostReserved4;
  int16_t count;
  int16_t hostReserved10;
};
static_assert(sizeof(ListRecord) == 12 && offsetof(ListRecord, count) == 8);
using LIST_H = ListRecord**;

struct StreamHeader {
  int16_t hostReserved0;
  int16_t dimensionCount;  // 1 to 4 values per key
  uint32_t streamFlags;
  uint32_t hostReserved8;
  uint32_t keyTimeScale;  // units per second of key times in this stream
  int16_t valueSize;      // bytes of one key of a record stream (kind 1), else 0
  uint8_t hostReserved18[38];
  int16_t streamKind;  // 1: a stream no assistant works on
  uint8_t hostReserved58[22];
  LIST_H keyList;          // the keys (item count at +8 of its record), 0 when none; kept current
  uint8_t hostReserved54[8];
  int32_t constantValue;   // first word of a constant stream's value, 0x80000000 when it holds none
};
static_assert(sizeof(StreamHeader) == 0x60);
static_assert(offsetof(StreamHeader, dimensionCount) == 2 && offsetof(StreamHeader, streamFlags) == 4 &&
              offsetof(StreamHeader, keyTimeScale) == 12 && offsetof(StreamHeader, streamKind) == 56 &&
              offsetof(StreamHeader, valueSize) == 16 && offsetof(StreamHeader, keyList) == 0x50 && offsetof(StreamHeader, constantValue) == 0x5C);
using TDB_StreamH = StreamHeader**;

constexpr uint32_t StreamConstant = 0x1;  // no keyframes
constexpr uint32_t StreamSpatial = 0x2;   // a spatial stream with a motion path
constexpr uint32_t StreamNoiseBit = 0x4;

struct ItemRecord;
using BEE_ItemH = ItemRecord**;

struct BEE_Layer {
  uint8_t hostReserved0[2];
  int32_t layerId;  // unique within the project, from 1
  uint8_t hostReserved6[0x38];
  BEE_ItemH compItem;
  uint8_t hostReserved42[6];
  BEE_ItemH sourceItem;
  uint8_t hostReserved4C[0x2E];
  uint8_t layerSwitches;  // +0x7A: bit 0x2 the layer's audio is on
  uint8_t hostReserved7B[0x0F];
  TDB_StreamH positionStream;  // stream 3's handle, kept current by the host
  uint8_t hostReserved8E[0x14];
  TDB_StreamH optionalStream;  // +0xA2: stream 9's handle; StreamConstant set: stream 9 is not offered
  uint8_t hostReservedA6[2];
  LIST_H effectParade;  // the applied effects in order, 8-byte entries (EffectParadeEntry)
};
static_assert(sizeof(BEE_Layer) == 0xAC);
static_assert(offsetof(BEE_Layer, layerId) == 0x02 && offsetof(BEE_Layer, compItem) == 0x3E &&
              offsetof(BEE_Layer, sourceItem) == 0x48 && offsetof(BEE_Layer, layerSwitches) == 0x7A &&
              offsetof(BEE_Layer, positionStream) == 0x8A && offsetof(BEE_Layer, optionalStream) == 0xA2 &&
              offsetof(BEE_Layer, effectParade) == 0xA8);
constexpr uint8_t kLayerAudioOn = 0x2;
using BEE_LayerH = BEE_Layer**;

constexpr int16_t kItemComposition = 4;

struct ItemRecord {
  uint8_t hostReserved0[6];
  int16_t itemKind;  // 4: composition
  uint8_t hostReserved8[4];
  uint32_t sourceFlags;  // a source's
  uint8_t hostReserved10[0x6E];
  LIST_H layerList;  // a composition's: list of layer handles
  uint8_t hostReserved82[4];
  int16_t resolutionDivisors[2];  // a composition's: horizontal, vertical reduction of drawn frames
  uint8_t hostReserved8A[8];
  TDB_TimeRecord frameDuration;
  uint8_t hostReserved9A[0x84];
  LIST_H keySelection;  // list of SelectionEntry, 0 when none
  uint8_t hostReserved122[4];
  int32_t frameRate;  // frames per second, 16.16
};
static_assert(sizeof(ItemRecord) == 0x12A);
static_assert(offsetof(ItemRecord, itemKind) == 6 && offsetof(ItemRecord, sourceFlags) == 0x0C &&
              offsetof(ItemRecord, layerList) == 0x7E && offsetof(ItemRecord, resolutionDivisors) == 0x86 &&
              offsetof(ItemRecord, frameDuration) == 0x92 &&
              offsetof(ItemRecord, keySelection) == 0x11E && offsetof(ItemRecord, frameRate) == 0x126);

// Stream numbers of a layer's own streams; an effect e's parameter p is (e + 1) * 64 + (p - 1).
enum StreamIndex : int16_t { kAnchorStream = 2, kPositionStream = 3, kScaleStream = 4, kRotationStream = 5,
                             kAudioStream = 7 };

struct StreamRef {
  BEE_LayerH layer;
  int16_t streamIndex;
};
static_assert(sizeof(StreamRef) == 6 && offsetof(StreamRef, streamIndex) == 4);

constexpr int16_t kNoKey = int16_t(0x8000);

struct KeyRef {
  StreamRef stream;
  int16_t keyIndex;  // kNoKey: no key
};
static_assert(sizeof(KeyRef) == 8 && offsetof(KeyRef, keyIndex) == 6);

// One item of a keyframe selection: streamLists is a list indexed by streamIndex of key lists
// (0 for a stream with no selected key); a key list holds int16 key indices in ascending order.
struct SelectionEntry {
  BEE_LayerH layer;
  LIST_H streamLists;
};
static_assert(sizeof(SelectionEntry) == 8 && offsetof(SelectionEntry, streamLists) == 4);

// The blocks of BEE_DoCommand.
enum EditCode : int32_t { SetSelection = 7, ReplaceStream = 10, ChangeKeyInterpolation = 24 };

struct SetSelectionBlock {
  LIST_H selection;  // 0 clears; from a successful command on the host's
  BEE_ItemH composition;
};
static_assert(sizeof(SetSelectionBlock) == 8 && offsetof(SetSelectionBlock, composition) == 4);

struct CommandRecordBlock {
  void* record;
  int32_t size;  // always 10
};
static_assert(sizeof(CommandRecordBlock) == 8 && offsetof(CommandRecordBlock, size) == 4);

struct StreamReplaceRecord {
  BEE_LayerH layer;
  int16_t streamIndex;
  TDB_StreamH newStream;  // from a successful command on the host's
};
static_assert(sizeof(StreamReplaceRecord) == 10 && offsetof(StreamReplaceRecord, streamIndex) == 4 &&
              offsetof(StreamReplaceRecord, newStream) == 6);

struct KeyInterpRecord {
  BEE_LayerH layer;
  int16_t streamIndex;
  int16_t keyIndex;
  uint8_t inCode;
  uint8_t outCode;
};
static_assert(sizeof(KeyInterpRecord) == 10 && offsetof(KeyInterpRecord, streamIndex) == 4 &&
              offsetof(KeyInterpRecord, keyIndex) == 6 && offsetof(KeyInterpRecord, inCode) == 8 &&
              offsetof(KeyInterpRecord, outCode) == 9);

#pragma pack(pop)

// The callbacks record the entry fills. The module touches nothing beyond offset 40.
using GP_DoCommandFn = uint8_t (*)(int32_t ignored, int32_t command);
using GP_UpdateMenusFn = void (*)(int32_t ignored, int32_t menuUpdateKind);
using GP_ShutdownFn = void (*)();
using GP_GetInfoFn = void (*)(int32_t ignored, int32_t* out);

struct GP_Callbacks {
  int32_t clientData;
  int32_t reserved4, reserved8, reserved12;
  GP_DoCommandFn doCommand;
  int32_t reserved20, reserved24;
  GP_UpdateMenusFn updateMenus;
  int32_t reserved32;
  GP_ShutdownFn shutdown;
  GP_GetInfoFn getInfo;
};
static_assert(sizeof(GP_Callbacks) == 44);
static_assert(offsetof(GP_Callbacks, doCommand) == 16 && offsetof(GP_Callbacks, updateMenus) == 28 &&
              offsetof(GP_Callbacks, shutdown) == 36 && offsetof(GP_Callbacks, getInfo) == 40);

// The module's resource file as the host hands it to the entry: refnum at byte 0x138.
struct ResFileRecord {
  uint8_t hostReserved0[0x138];
  int16_t refNum;
};
static_assert(sizeof(ResFileRecord) == 0x13A && offsetof(ResFileRecord, refNum) == 0x138);
using ResFileH = ResFileRecord**;

using GPMainFn = int32_t (*)(int32_t callCode, int32_t unused, ResFileH resourceFile, GP_Callbacks* callbacks);

}  // namespace orv::gp

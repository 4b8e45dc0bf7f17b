// SPDX-License-Identifier: MIT
// The host records the tracker reads and builds beyond engine_records.h: bitmap worlds, applied
// effects and their parameter sequences, installed effects, chunks of chunk files. Little-endian,
// 32-bit pointers, packed to 2 like the engine's records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine_records.h"

namespace orv::gp {

// Errors of the file and chunk calls.
enum : int32_t {
  kHostErrEndOfFile = -39,  // no such chunk before the end, or a read past the end
  kHostErrFormat = -1006,   // a chunk whose bytes do not hold what it claims
  kBMPurged = 1,            // BM_LockPixels: the pixels were let go and are garbage
};

#pragma pack(push, 2)

// A host bitmap world of 32-bit ArgbPixel pixels.
struct BM_WorldRecord {
  uint8_t hostReserved0[8];
  int16_t width;   // +8
  int16_t height;  // +10
  uint8_t hostReserved12[0x2E];
  uint8_t* baseAddr;  // +0x3A, 0 when BMp_GetPixBaseAddr must be asked
  int16_t rowBytes;   // +0x3E
};
static_assert(sizeof(BM_WorldRecord) == 0x40);
static_assert(offsetof(BM_WorldRecord, width) == 8 && offsetof(BM_WorldRecord, height) == 10 &&
              offsetof(BM_WorldRecord, baseAddr) == 0x3A && offsetof(BM_WorldRecord, rowBytes) == 0x3E);
using BM_WorldH = BM_WorldRecord**;

// One applied effect of a layer's effectParade list.
struct FLT_EffectRecord {
  uint8_t hostReserved0[0x18];
  int16_t installedNumber;  // +0x18: the number FLT_InqPFInfo knows it by
  int16_t hostReserved1A;
};
static_assert(sizeof(FLT_EffectRecord) == 0x1C && offsetof(FLT_EffectRecord, installedNumber) == 0x18);
using FLT_EffectH = FLT_EffectRecord**;

struct EffectParadeEntry {
  FLT_EffectH effect;
  int32_t hostReserved4;
};
static_assert(sizeof(EffectParadeEntry) == 8);

// An applied effect's parameter sequence: the parameter count, the layer parameter included.
struct FLT_SeqRecord {
  uint8_t hostReserved0[12];
  int32_t paramCount;  // +12
};
static_assert(sizeof(FLT_SeqRecord) == 16 && offsetof(FLT_SeqRecord, paramCount) == 12);
using FLT_SeqH = FLT_SeqRecord**;

constexpr int32_t kParamNameSize = 32;

// What FLT_SeqInqParamInfo answers of one parameter.
struct FLT_ParamInfo {
  int32_t kind;  // the ParamSlot kind: 6 a 2-D point
  char name[kParamNameSize];
};
static_assert(sizeof(FLT_ParamInfo) == 36);

// What FLT_InqPFInfo answers of one installed effect.
struct FLT_PFInfo {
  char matchName[64];    // +0
  char displayName[64];  // +64
  char fileName[128];    // +128
};
static_assert(sizeof(FLT_PFInfo) == 256 && offsetof(FLT_PFInfo, displayName) == 64);

// A chunk being read or written in a chunk file.
struct SLU_Chunk {
  uint32_t id;        // four characters, the first in the high byte
  uint32_t form;      // a container's form, else 0
  uint32_t length;    // body length (a container's includes its form)
  uint32_t bodyStart; // file offset of the body
};
static_assert(sizeof(SLU_Chunk) == 16);

#pragma pack(pop)

struct FILE_Record;
using FILE_H = FILE_Record**;

// A chunk file: the host file it reads and writes.
struct SLU_Record {
  FILE_H file;
};
using SLU_H = SLU_Record**;

// Four-character codes, the first character in the high byte.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

}  // namespace orv::gp

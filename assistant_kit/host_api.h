// SPDX-License-Identifier: MIT
// The operations the host library (liborvane.so) exports to the assistants, under the host's
// names. Every operation answering int32 returns an error code, 0 for success; errors of the host
// itself are the kHostErr codes below.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "dialog_classes.h"
#include "engine_records.h"

#define ORV_HOST_EXPORT __attribute__((visibility("default")))

namespace orv::gp {

struct StringBall;

// Error codes of the host itself.
enum : int32_t {
  kHostErrParam = -50,       // a bad handle, index, time or argument
  kHostErrMemory = -108,     // out of memory
  kHostErrVersion = -1002,   // the host offers an older interface than asked for
  kHostErrLocked = -1003,    // a list changed while its items are locked
  kHostErrTime = -1004,      // a time that no int32 value can hold
  kHostErrGroup = -1005,     // undo groups started twice, or ended without a start
  kHostErrWatchdog = -1006,  // a wait on the mouse or the clock that could not end (no script, over an hour)
};

// Interface numbers the host offers; a check asking for more fails with kHostErrVersion.
enum : int32_t { kTdbVersion = 15, kListVersion = 6, kBeeVersion = 57, kUVersion = 44, kMVersion = 8,
                 kSndVersion = 19, kOmVersion = 6, kBmVersion = 27 };

extern "C" {

// Failure convention. G_inCoDE is raised by the module right before each call whose result goes to
// FailMirnErr or ReturnMirnErr; the wrapper takes the count back.
ORV_HOST_EXPORT extern int16_t G_inCoDE;
ORV_HOST_EXPORT extern std::jmp_buf* __cur_buf;  // the innermost failure frame, 0 when none
ORV_HOST_EXPORT void FailMirnErr(int32_t err);   // does not return when err is non-zero
ORV_HOST_EXPORT int32_t ReturnMirnErr(int32_t err);
ORV_HOST_EXPORT void DebugStr(const uint8_t* pascalText);
ORV_HOST_EXPORT void Up_ReportErrString(int32_t code, int32_t severity, const char* text);
ORV_HOST_EXPORT void Up_ReportError(int32_t code, int32_t severity);
ORV_HOST_EXPORT extern int32_t Up_G_err_buf[64];
ORV_HOST_EXPORT extern char Up_G_buffer[256];

// Interface versions.
ORV_HOST_EXPORT int32_t TDB_CheckVersions(uint32_t moduleCode, int32_t version);
ORV_HOST_EXPORT int32_t LIST_CheckVersions(uint32_t moduleCode, int32_t version);
ORV_HOST_EXPORT int32_t BEE_CheckVersions(uint32_t moduleCode, int32_t version);
ORV_HOST_EXPORT int32_t U_CheckVersions(uint32_t moduleCode, int32_t version);
ORV_HOST_EXPORT int32_t M_CheckVersions(uint32_t moduleCode, int32_t version);
ORV_HOST_EXPORT int32_t SND_CheckVersions(uint32_t moduleCode, int32_t version);
ORV_HOST_EXPORT int32_t OM_CheckVersions(uint32_t moduleCode, int32_t version);
ORV_HOST_EXPORT int32_t BM_CheckVersions(uint32_t moduleCode, int32_t version);

// Menus, the active objects, the user's stop request.
ORV_HOST_EXPORT int32_t NIM_GetUniqueCommand();
ORV_HOST_EXPORT void NIM_InsertMenuCmd(int32_t command, const char* text, int32_t menu, int32_t position);
ORV_HOST_EXPORT void NIM_EnableCmd(int32_t command);
ORV_HOST_EXPORT BEE_LayerH NIM_GetActiveLayer();
ORV_HOST_EXPORT BEE_ItemH NIM_GetActiveItem();
ORV_HOST_EXPORT void NIM_RefreshWindows(int32_t all);
ORV_HOST_EXPORT int32_t AbortInQueue();

// Resource files.
ORV_HOST_EXPORT int32_t FILE_OpenResFile(int16_t permission, uint8_t* created, ResFileH file);
ORV_HOST_EXPORT int32_t FILE_CloseResFile(ResFileH file);
ORV_HOST_EXPORT void UseResFile(int16_t refNum);

// String balls: built from a table ended by the pointer 0xFFFFFFFF.
ORV_HOST_EXPORT int32_t STR_NewBall(const char* const* table, int32_t id, const char* name, int32_t one,
                                    StringBall** out);
ORV_HOST_EXPORT const char* STR_BallStringLookup(StringBall* ball, int32_t index);
ORV_HOST_EXPORT int32_t STR_DisposeBall(StringBall* ball);

// Handles.
ORV_HOST_EXPORT void** U_AllocateHandleClear(uint32_t owner, const char* name, int32_t size);
ORV_HOST_EXPORT int32_t U_FreeHandle(void** handle);
ORV_HOST_EXPORT void BlockMove(const void* from, void* to, int32_t count);

// Lists.
ORV_HOST_EXPORT int32_t LIST_GetAddress(LIST_H list, int32_t first, int32_t lock, void** items);
ORV_HOST_EXPORT int32_t LIST_Unlock(LIST_H list);
ORV_HOST_EXPORT int32_t LIST_GetItem(LIST_H list, int32_t index, void* out);
ORV_HOST_EXPORT int32_t LIST_Insert(const void* item, int32_t index, LIST_H list);
ORV_HOST_EXPORT int32_t LIST_Dispose(LIST_H list);

// Time arithmetic, exact on rationals (see the host's README for the scale of results).
ORV_HOST_EXPORT int32_t TDB_AddTime(const TDB_TimeRecord* a, const TDB_TimeRecord* b, int32_t zero,
                                    TDB_TimeRecord* out);
ORV_HOST_EXPORT int32_t TDB_SubTime(const TDB_TimeRecord* a, const TDB_TimeRecord* b, int32_t zero,
                                    TDB_TimeRecord* out);
ORV_HOST_EXPORT int32_t TDB_MulTime(const TDB_TimeRecord* t, const TDB_Ratio* ratio, uint32_t scale,
                                    TDB_TimeRecord* out);
ORV_HOST_EXPORT int32_t TDB_CompareTime(const TDB_TimeRecord* a, const TDB_TimeRecord* b, int32_t* sign);

// Streams and keys.
ORV_HOST_EXPORT int32_t TDB_IndexToTime(TDB_StreamH stream, int16_t key, TDB_TimeRecord* out);
ORV_HOST_EXPORT int32_t TDB_TimeToIndex(TDB_StreamH stream, const TDB_TimeRecord* time, int32_t zero, int16_t* out);
ORV_HOST_EXPORT int32_t TDB_GetKeyF(TDB_StreamH stream, int16_t key, double* value, int32_t zero1, int32_t zero2);
ORV_HOST_EXPORT int32_t TDB_GetValueF(TDB_StreamH stream, const TDB_TimeRecord* time, int32_t zero1, int32_t zero2,
                                      double* value, uint8_t* keyExists);
ORV_HOST_EXPORT int32_t TDB_InsertKeyF(TDB_StreamH stream, const TDB_TimeRecord* time, int32_t zero, int32_t one,
                                       const double* value, int32_t inCode, int32_t outCode);
ORV_HOST_EXPORT int32_t TDB_DuplicateStream(TDB_StreamH stream, TDB_StreamH* copy);
ORV_HOST_EXPORT int32_t TDB_DisposeStream(TDB_StreamH stream);

// The engine.
ORV_HOST_EXPORT int32_t BEE_StreamLookup(const StreamRef* ref, TDB_StreamH* stream);
ORV_HOST_EXPORT int32_t BEE_ConvertStreamFPV(BEE_LayerH layer, int16_t stream, int32_t direction, double* value);
ORV_HOST_EXPORT int32_t BEE_LayerToCompTime(BEE_LayerH layer, const TDB_TimeRecord* in, TDB_TimeRecord* out);
ORV_HOST_EXPORT int32_t BEE_CompToLayerTime(BEE_LayerH layer, const TDB_TimeRecord* in, TDB_TimeRecord* out);
ORV_HOST_EXPORT int32_t BEE_GridToCompTime(BEE_ItemH composition, TDB_TimeRecord* time);
ORV_HOST_EXPORT int32_t BEE_GetItemDimensions(BEE_ItemH item, int16_t* width, int16_t* height);
ORV_HOST_EXPORT int32_t BEE_NewSelection(LIST_H* selection);
ORV_HOST_EXPORT int32_t BEE_DuplicateSelection(LIST_H selection, LIST_H* copy);
ORV_HOST_EXPORT int32_t BEE_SelectKeyframe(const KeyRef* key, int32_t one, LIST_H* selection);
ORV_HOST_EXPORT int32_t BEE_DisposeSelection(LIST_H selection);
ORV_HOST_EXPORT int32_t BEE_StartGroup(const char* name, int32_t zero);
ORV_HOST_EXPORT int32_t BEE_EndGroup();
ORV_HOST_EXPORT int32_t BEE_DoCommand(int32_t code, void* block);
ORV_HOST_EXPORT int32_t BEE_CmdDeleteKeyframe(const KeyRef* key);
ORV_HOST_EXPORT int32_t BEE_CmdSetStreamFPV(BEE_LayerH layer, int16_t stream, const TDB_TimeRecord* time,
                                            int32_t zero, const double* value);
ORV_HOST_EXPORT int32_t BEE_CmdSetStreamVary(BEE_LayerH layer, int16_t stream, const TDB_TimeRecord* time,
                                             int32_t one);

}  // extern "C"

// The application object: the status line, and the owner of the dialogs.
class ORV_HOST_EXPORT CNibApp : public CDirectorOwner {
 public:
  void DisplayInfoMessage(const char* text, const char* text2);
};
extern "C" ORV_HOST_EXPORT CNibApp* gNib;

}  // namespace orv::gp

// SPDX-License-Identifier: MIT
// The host's files: the user's choice of a file to save or open, files on disk read and written
// whole, names and extensions.
//
// Host rules the modules rely on (the host's README says more):
// - FILE_New answers the request with the file the user chose (not opened yet), or
//   kHostErrCancelled when the user cancelled; the file is the module's until FILE_Dispose. Its
//   record holds the name, which the module may still change (CatExt) before FILE_Create.
// - FILE_Open(1, f) reads; FILE_Open(2, f) writes from the start, and the file ends where the
//   writing ends (FILE_Close puts the bytes on disk).
// - Names are at most kFileNameSize bytes with their terminating zero.
#pragma once

#include <cstdint>

#include "host_api.h"
#include "tracker_records.h"

namespace orv::gp {

enum : int32_t {
  kHostErrIO = -36,          // the disk refused a read or a write
  kHostErrNotFound = -43,    // no file of that name
  kHostErrCancelled = -128,  // the user cancelled the file dialog
};

enum : int32_t { kFileNameSize = 260 };

enum : int16_t { kFileRequestSave = 5, kFileRequestOpen = 6 };
enum : int16_t { kFileRead = 1, kFileWrite = 2 };

// A file chosen through FILE_New.
struct FILE_Record {
  char name[kFileNameSize];  // the path, zero-terminated
};

// What a file dialog asks: a save names a prompt and proposes a name; an open filters by file
// type and extension (texts, empty for none).
struct FILE_Request {
  int16_t kind;              // kFileRequestSave or kFileRequestOpen
  char prompt[256];
  char name[kFileNameSize];
  char typeFilter[8];
  char extensionFilter[8];
};

extern "C" {

ORV_HOST_EXPORT int32_t FILE_New(const FILE_Request* request, int32_t zero, FILE_H* out);
ORV_HOST_EXPORT int32_t FILE_Create(int32_t zero, uint32_t type, uint32_t creator, FILE_H file);
ORV_HOST_EXPORT int32_t FILE_Open(int16_t permission, FILE_H file);
ORV_HOST_EXPORT int32_t FILE_NRead(FILE_H file, int32_t count, void* buffer);
ORV_HOST_EXPORT int32_t FILE_NWrite(FILE_H file, int32_t count, const void* buffer);
ORV_HOST_EXPORT int32_t FILE_InqSize(FILE_H file, int32_t* size);
/// The file's name (its path) into `name`, which holds kFileNameSize bytes.
ORV_HOST_EXPORT int32_t FILE_InqName(FILE_H file, int32_t zero, char* name);
ORV_HOST_EXPORT int32_t FILE_Close(FILE_H file);
ORV_HOST_EXPORT int32_t FILE_Dispose(FILE_H file);
// Appends the extension unless the name already ends in it (in any case); a result that would not
// fit in `size` bytes leaves the name as it is and answers kHostErrParam.
ORV_HOST_EXPORT int32_t CatExt(char* name, int32_t size, int32_t zero, const char* extension);

}  // extern "C"

}  // namespace orv::gp

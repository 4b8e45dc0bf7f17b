// SPDX-License-Identifier: MIT
// Program files: the program's bytes exactly as the text pane holds them (no terminator; typed
// lines end in CR, a loaded file's as it had them), saved as a text file with ".KS" and loaded
// back as they are.
#include <cstdio>
#include <cstring>

#include "host_api_files.h"
#include "script_dialog.h"
#include "script_text.h"

namespace orv::kinescript {
namespace {

constexpr const char* kExtension = ".KS";
constexpr uint32_t kTextType = FourCC("TEXT"), kTextCreator = FourCC("ttxt");
constexpr int32_t kProgramLimit = 4096;  // the program pane's length

// The first error wins; the user's cancel is none.
int32_t Outcome(int32_t err) { return err == kHostErrCancelled ? 0 : err; }

void AlertTooLong(int32_t size) {
  char why[128];
  std::snprintf(why, sizeof why, "The program file holds %d bytes; the program text takes at most %d.", size,
                kProgramLimit);
  ErrorAlert(0, why);
}

}  // namespace

int32_t SaveProgram(CScriptDLOG* d) {
  ScriptState& s = State();
  FILE_Request request{};
  request.kind = kFileRequestSave;
  std::strncpy(request.prompt, Text(StrSavePrompt), sizeof request.prompt - 1);
  std::memcpy(request.name, s.programFileName, sizeof request.name);
  CatExt(request.name, kFileNameSize, 0, kExtension);
  FILE_H file = nullptr;
  int32_t err = FILE_New(&request, 0, &file);
  if (err != 0) return Outcome(err);
  CatExt((*file)->name, kFileNameSize, 0, kExtension);
  err = FILE_Create(0, kTextType, kTextCreator, file);
  if (err == 0) err = FILE_Open(kFileWrite, file);
  if (err == 0) {
    err = FILE_NWrite(file, d->programText->GetLength(), *d->programText->GetTextHandle());
    const int32_t close = FILE_Close(file);
    if (err == 0) err = close;
  }
  if (err == 0) err = FILE_InqName(file, 0, s.programFileName);
  const int32_t dispose = FILE_Dispose(file);
  return Outcome(err != 0 ? err : dispose);
}

// A file longer than the program pane takes is refused before anything is read: an alert says
// why, and the dialog stays open with its text as it was.
int32_t LoadProgram(CScriptDLOG* d) {
  FILE_Request request{};
  request.kind = kFileRequestOpen;
  std::strcpy(request.typeFilter, "TXT");
  std::strcpy(request.extensionFilter, "KS");
  FILE_H file = nullptr;
  int32_t err = FILE_New(&request, 0, &file);
  if (err != 0) return Outcome(err);
  err = FILE_Open(kFileRead, file);
  bool loaded = false;
  if (err == 0) {
    int32_t size = 0;
    err = FILE_InqSize(file, &size);
    const bool tooLong = err == 0 && (size < 0 || size > kProgramLimit);
    if (tooLong) AlertTooLong(size);
    void** bytes = nullptr;
    if (err == 0 && !tooLong && !(bytes = U_AllocateHandleClear(kModuleCode, Text(StrEquationBuffer), size + 1)))
      err = kErrMemory;
    if (bytes && err == 0) err = FILE_NRead(file, size, *bytes);
    if (bytes && err == 0) {
      d->programText->SetTextPtr(static_cast<const char*>(*bytes), size);
      loaded = true;
    }
    if (bytes) U_FreeHandle(bytes);
    const int32_t close = FILE_Close(file);
    if (err == 0) err = close;
  }
  if (err == 0 && loaded) err = FILE_InqName(file, 0, State().programFileName);
  const int32_t dispose = FILE_Dispose(file);
  return Outcome(err != 0 ? err : dispose);
}

}  // namespace orv::kinescript

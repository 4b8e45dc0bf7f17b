// SPDX-License-Identifier: MIT
// Files on disk for the modules: the file dialogs answered by script, a file read whole when it
// is opened for reading and written whole when it is closed after writing, names and extensions.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "file_identity.h"
#include "host_state.h"

namespace orv::host::assist {
namespace {

// A file opened for reading is held in memory; one larger than this is refused as out of memory.
constexpr long kReadLimit = 64L << 20;

// A text copied into a fixed field, cut to fit with its zero.
template <size_t N>
void CopyText(char (&to)[N], const std::string& from) {
  const size_t n = std::min(from.size(), N - 1);
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

template <size_t N>
std::string Text(const char (&from)[N]) {
  return std::string(from, strnlen(from, N));
}

// Why a named file failed, in the user's words, kept for FileNotes.
void Note(const std::string& note) { H().fileNotes.push_back(note); }

std::string Quote(const std::string& path) { return "\"" + path + "\""; }

// Why `path` cannot be written: its folder is missing, or what the opening said.
std::string WriteFailure(const std::string& path, const std::string& error) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
    return "cannot write " + Quote(path) + ": no such folder " + Quote(folder.string());
  return "cannot write " + Quote(path) + ": " + error;
}

// The refusal to write a file the command protects, noted; 0 for any other file.
int32_t ProtectionRefusal(const char* name) {
  HostState& h = H();
  if (h.protectedFiles.empty()) return 0;
  const auto it = h.protectedFiles.find(FileIdentity().Of(name));
  if (it == h.protectedFiles.end()) return 0;
  const std::string note = "cannot write " + Quote(name) + ": it is " + it->second;
  Note(note);
  h.refusedWrites.push_back(note);
  return kHostErrIO;
}

int32_t ReadWhole(MemoryFile& f) {
  std::FILE* in = std::fopen(f.record.name, "rb");
  if (!in) {
    Note((errno == ENOENT ? "no such file " + Quote(f.record.name)
                          : "cannot read " + Quote(f.record.name) + ": " + std::strerror(errno)));
    return kHostErrNotFound;
  }
  int32_t err = 0;
  long size = -1;
  if (std::fseek(in, 0, SEEK_END) == 0) size = std::ftell(in);
  if (size < 0 || std::fseek(in, 0, SEEK_SET) != 0) err = kHostErrIO;
  else if (size > kReadLimit) err = kHostErrMemory;
  if (err == 0) {
    f.bytes.resize(size_t(size));
    if (size > 0 && std::fread(f.bytes.data(), 1, size_t(size), in) != size_t(size)) err = kHostErrIO;
  }
  std::fclose(in);
  if (err) f.bytes.clear();
  return err;
}

// Ends a disk file's opening; after writing, its bytes replace the file on disk when `write` is
// set, and otherwise the file on disk stays as it was.
int32_t CloseDisk(MemoryFile& f, bool write) {
  int32_t err = 0;
  if (f.disk) {
    if (write && !(f.disk->Write(f.bytes.data(), f.bytes.size()) && f.disk->Commit())) err = kHostErrIO;
    if (write) Note(err ? WriteFailure(f.record.name, f.disk->error()) : "wrote " + std::string(f.record.name));
    f.disk.reset();
  }
  f.openAs = 0;
  f.bytes.clear();
  f.position = 0;
  return err;
}

}  // namespace

MemoryFile* FindFile(const void* handle) {
  const auto it = H().files.find(handle);
  return it == H().files.end() ? nullptr : it->second.get();
}

void ScriptFileDialogs(std::vector<std::string> answers) { H().fileAnswers = std::move(answers); }

const std::vector<FileRequestRecord>& FileRequests() { return H().fileRequests; }
void ClearFileRequests() {
  H().fileRequests.clear();
  H().fileNotes.clear();
}
const std::vector<std::string>& FileNotes() { return H().fileNotes; }

void ProtectFiles(const std::vector<ProtectedFile>& files) {
  FileIdentity identity;
  for (const ProtectedFile& f : files)
    H().protectedFiles.try_emplace(identity.Of(f.path), f.what + " " + Quote(f.path));
}
const std::vector<std::string>& RefusedWrites() { return H().refusedWrites; }

}  // namespace orv::host::assist

using namespace orv::host::assist;
using namespace orv;

extern "C" {

int32_t FILE_New(const FILE_Request* request, int32_t, FILE_H* out) {
  if (int32_t e = Enter("FILE_New", "%d", request ? request->kind : 0)) return e;
  if (!request || !out || (request->kind != kFileRequestSave && request->kind != kFileRequestOpen))
    return kHostErrParam;
  HostState& h = H();
  FileRequestRecord asked{request->kind, Text(request->prompt), Text(request->name), Text(request->typeFilter),
                          Text(request->extensionFilter), ""};
  if (!h.fileAnswers.empty()) {
    asked.answer = h.fileAnswers.front();
    h.fileAnswers.erase(h.fileAnswers.begin());
  }
  h.fileRequests.push_back(asked);
  if (asked.answer.empty()) return kHostErrCancelled;
  if (asked.answer.size() >= size_t(kFileNameSize)) return kHostErrParam;
  auto f = std::make_unique<MemoryFile>();
  std::memcpy(f->record.name, asked.answer.c_str(), asked.answer.size() + 1);
  f->owner = Owner::Module;
  *out = f->handle();
  h.files[*out] = std::move(f);
  return 0;
}

// Checks that the file can be written, touching nothing on disk: the file appears when a writing
// of it closes, so a save that fails before then leaves no empty file behind.
int32_t FILE_Create(int32_t, uint32_t type, uint32_t creator, FILE_H handle) {
  if (int32_t e = Enter("FILE_Create", "0x%08X, 0x%08X", type, creator)) return e;
  MemoryFile* f = FindFile(handle);
  if (!f || !f->onDisk() || f->openAs || !std::memchr(f->record.name, 0, sizeof f->record.name)) return kHostErrParam;
  if (int32_t err = ProtectionRefusal(f->record.name)) return err;
  const host::AtomicFile probe(f->record.name);
  if (probe.ok()) return 0;
  Note(WriteFailure(f->record.name, probe.error()));
  return kHostErrIO;
}

int32_t FILE_Open(int16_t permission, FILE_H handle) {
  if (int32_t e = Enter("FILE_Open", "%d", permission)) return e;
  MemoryFile* f = FindFile(handle);
  if (!f || !f->onDisk() || f->openAs || (permission != kFileRead && permission != kFileWrite) ||
      !std::memchr(f->record.name, 0, sizeof f->record.name))
    return kHostErrParam;
  if (permission == kFileRead) {
    if (int32_t err = ReadWhole(*f)) return err;
  } else {
    if (int32_t err = ProtectionRefusal(f->record.name)) return err;
    f->disk = std::make_unique<host::AtomicFile>(f->record.name);
    if (!f->disk->ok()) {
      Note(WriteFailure(f->record.name, f->disk->error()));
      f->disk.reset();
      return kHostErrIO;
    }
    f->bytes.clear();
  }
  f->position = 0;
  f->openAs = permission;
  return 0;
}

int32_t FILE_NRead(FILE_H handle, int32_t count, void* buffer) {
  if (int32_t e = Enter("FILE_NRead", "%p, %d", (void*)handle, count)) return e;
  MemoryFile* f = FindFile(handle);
  if (!f || !f->readable() || count < 0 || (count > 0 && !buffer)) return kHostErrParam;
  if (f->position > f->bytes.size() || size_t(count) > f->bytes.size() - f->position) return kHostErrEndOfFile;
  if (count) std::memcpy(buffer, f->bytes.data() + f->position, size_t(count));
  f->position += size_t(count);
  return 0;
}

int32_t FILE_NWrite(FILE_H handle, int32_t count, const void* buffer) {
  if (int32_t e = Enter("FILE_NWrite", "%p, %d", (void*)handle, count)) return e;
  MemoryFile* f = FindFile(handle);
  if (!f || !f->writable() || count < 0 || (count > 0 && !buffer)) return kHostErrParam;
  if (f->bytes.size() < f->position + size_t(count)) f->bytes.resize(f->position + size_t(count));
  if (count) std::memcpy(f->bytes.data() + f->position, buffer, size_t(count));
  f->position += size_t(count);
  return 0;
}

int32_t FILE_InqSize(FILE_H handle, int32_t* size) {
  if (int32_t e = Enter("FILE_InqSize", "%p", (void*)handle)) return e;
  MemoryFile* f = FindFile(handle);
  if (!f || !size || !f->readable()) return kHostErrParam;
  *size = int32_t(f->bytes.size());
  return 0;
}

int32_t FILE_InqName(FILE_H handle, int32_t, char* name) {
  if (int32_t e = Enter("FILE_InqName", "%p", (void*)handle)) return e;
  MemoryFile* f = FindFile(handle);
  if (!f || !name) return kHostErrParam;
  // The module may have written the record's name: at most kFileNameSize bytes with the zero.
  const size_t n = strnlen(f->record.name, kFileNameSize - 1);
  std::memcpy(name, f->record.name, n);
  name[n] = 0;
  return 0;
}

int32_t FILE_Close(FILE_H handle) {
  const int32_t e = Enter("FILE_Close", "%p", (void*)handle);
  MemoryFile* f = FindFile(handle);
  if (!f || !f->onDisk() || !f->openAs) return e ? e : kHostErrParam;
  const int32_t err = CloseDisk(*f, e == 0 && f->openAs == kFileWrite);
  return e ? e : err;
}

int32_t FILE_Dispose(FILE_H handle) {
  const int32_t e = Enter("FILE_Dispose", "%p", (void*)handle);
  MemoryFile* f = FindFile(handle);
  if (!f || !f->onDisk()) return e ? e : kHostErrParam;
  CloseDisk(*f, false);
  DisposeMemoryFile(handle);
  return e;
}

int32_t CatExt(char* name, int32_t size, int32_t, const char* extension) {
  const size_t length = name && size > 0 ? strnlen(name, size_t(size)) : 0;
  Log("CatExt", "%.*s, %d, %s", int(length), name ? name : "", size, extension ? extension : "(null)");
  if (!name || !extension || size <= 0) return kHostErrParam;
  const size_t extLength = std::strlen(extension);
  if (length == size_t(size)) return kHostErrParam;  // no terminating zero within the size
  auto same = [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); };
  if (length >= extLength && std::equal(extension, extension + extLength, name + length - extLength, same)) return 0;
  if (length + extLength + 1 > size_t(size)) return kHostErrParam;
  std::memcpy(name + length, extension, extLength + 1);
  return 0;
}

}  // extern "C"

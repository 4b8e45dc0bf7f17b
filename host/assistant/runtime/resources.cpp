// SPDX-License-Identifier: MIT
// Resource files: the module's own resources, opened and closed in nested pairs.
#include "host_state.h"

namespace orv::host::assist {

ResFileH NewResFile(std::vector<Resource> resources) {
  // The counter outlives the files: the first two get 100 and 101, and disposing of one does not
  // hand its number out again.
  static int16_t nextRefNum = 100;
  auto file = std::make_unique<ResFile>();
  file->resources = std::move(resources);
  file->record.refNum = nextRefNum++;
  // The handle is the address of a member inside the heap object, so it stays valid when the
  // unique_ptr moves into the map.
  ResFileH handle = &file->master;
  H().resFiles[handle] = std::move(file);
  return handle;
}

void DisposeResFile(ResFileH file) { H().resFiles.erase(file); }

const Resource* FindResource(const std::string& type, int32_t id) {
  for (const auto& [handle, file] : H().resFiles) {
    // A resource is found only in the file that is both current and open. The pointer returned
    // points into that file's vector and dies with DisposeResFile.
    if (file->record.refNum != H().currentRefNum || file->opens == 0) continue;
    for (const Resource& r : file->resources)
      if (r.type == type && r.id == id) return &r;
  }
  return nullptr;
}

}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

int32_t FILE_OpenResFile(int16_t permission, uint8_t* created, ResFileH handle) {
  if (int32_t e = Enter("FILE_OpenResFile", "%d, %p", permission, (void*)handle)) return e;
  const auto it = H().resFiles.find(handle);
  if (it == H().resFiles.end()) return kHostErrParam;
  ++it->second->opens;
  H().currentRefNum = it->second->record.refNum;
  if (created) *created = 0;
  return 0;
}

int32_t FILE_CloseResFile(ResFileH handle) {
  const int32_t e = Enter("FILE_CloseResFile", "%p", (void*)handle);
  const auto it = H().resFiles.find(handle);
  if (it == H().resFiles.end() || it->second->opens == 0) return e ? e : kHostErrParam;
  // Opens are counted, so a file opened twice needs two closes. The current file number is not put
  // back here; the caller does that with UseResFile.
  --it->second->opens;
  return e;
}

void UseResFile(int16_t refNum) {
  Log("UseResFile", "%d", refNum);
  H().currentRefNum = refNum;
}

}  // extern "C"

// SPDX-License-Identifier: MIT
// Per-instance data stored and restored: the effect flattens its instance (command 7) and the host
// keeps the block's bytes; restoring puts them in a new handle and re-creates the instance from it
// (command 6). The host knows each handle's size, so it never trusts a size the effect reports.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "effect_host.h"
#include "toolbox_text.h"

namespace orv::host {
namespace {

size_t ForeignHandleFaults(const Instrumentation& instr) {
  return size_t(std::count_if(instr.faults.begin(), instr.faults.end(), [](const std::string& f) {
    return f.find("did not give") != std::string::npos;
  }));
}

}  // namespace

std::vector<uint8_t> EffectSession::StoreInstance() {
  if (!open_) Open();
  const std::string name = module_->name();
  if (instanceData_ == nullptr) throw ModuleError(name + " keeps no instance data");
  if (int32_t err = Call(CmdInstanceFlatten))
    throw ModuleError(name + ": storing its instance data failed: " + EffectFailure(err, ReplyMessage(reply())));
  const int64_t size = InstanceSize();
  if (size < 0) throw ModuleError(name + ": its instance data is not in a handle the host gave");
  const auto* block = static_cast<const uint8_t*>(*instanceData_);
  return std::vector<uint8_t>(block, block + size);
}

// The size of the instance block: a handle of newHandle, or a toolbox handle (an effect that makes
// its record with NewHandleClear); -1 for anything else.
int64_t EffectSession::InstanceSize() const {
  if (const auto it = handles_.find(instanceData_); it != handles_.end()) return int64_t(it->second);
  return instanceData_ != nullptr ? toolbox::HandleSize(instanceData_) : -1;
}

void EffectSession::RestoreInstance(const std::vector<uint8_t>& bytes) {
  if (!open_) Open();
  const std::string name = module_->name();
  if (instanceData_ == nullptr) throw ModuleError(name + " keeps no instance data");
  const int64_t known = InstanceSize();
  if (known < 0) throw ModuleError(name + ": its instance data is not in a handle the host gave");
  const bool toolboxHandle = handles_.count(instanceData_) == 0;
  const size_t size = size_t(known);
  if (bytes.size() != size)
    throw ModuleError(name + ": stored instance data of " + std::to_string(bytes.size()) + " bytes, expected " +
                      std::to_string(size));

  // The instance in hand goes; the stored bytes take its place in a handle of the host's.
  Call(CmdInstanceDispose);
  if (OwnsHandle(instanceData_)) DisposeHandle(instanceData_);
  instanceData_ = nullptr;
  // The stored bytes go into a handle of the same kind as the one they came from.
  if (toolboxHandle) {
    instanceData_ = toolbox::NewHandleWithBytes(bytes.data(), int32_t(size));
    if (instanceData_ == nullptr) throw ModuleError(name + ": no memory for its instance data");
  } else {
    void* block = std::calloc(1, std::max<size_t>(size, 1));
    if (block == nullptr) throw ModuleError(name + ": no memory for its instance data");
    std::memcpy(block, bytes.data(), size);
    Handle h = new void*(block);
    handles_[h] = size;
    instanceData_ = h;
  }

  const size_t foreignBefore = ForeignHandleFaults(instr_);
  const int32_t err = Call(CmdInstanceRecreate);
  const std::string message = ReplyMessage(reply());  // before the calls below answer in its place
  context_.input.instanceData = instanceData_;  // the input names the instance now in hand
  if (err == 0 && instanceData_ != nullptr && ForeignHandleFaults(instr_) == foreignBefore) return;

  // Damaged: whatever the re-creation left goes, and a fresh instance takes its place.
  if (instanceData_ != nullptr) Call(CmdInstanceDispose);
  if (OwnsHandle(instanceData_)) DisposeHandle(instanceData_);
  instanceData_ = nullptr;
  Call(CmdInstanceCreate);
  context_.input.instanceData = instanceData_;
  throw ModuleError(name + ": the stored instance data is damaged" +
                    (err != 0 ? "; re-creating the instance failed: " + EffectFailure(err, message) : ""));
}

}  // namespace orv::host

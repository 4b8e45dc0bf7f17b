// SPDX-License-Identifier: MIT
// The object chain of the class library: allocation (counted, and failable for the modules'
// own objects), the dependency mechanism between providers and dependents, and the do-nothing
// defaults of the bureaucrat, director-owner and director operations.
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <map>
#include <vector>

#include "dialog_state.h"
#include "window_classes.h"
#include "host_state.h"

namespace orv::host::assist {
namespace {

int32_t gLiveObjects = 0;
// A depth, not a flag, so HostAllocation scopes can nest; allocations count as the module's again
// only when it is back at 0.
int32_t gHostAllocating = 0;

// Who depends on whom; kept outside the objects so a module's object layout is the host's chain.
std::map<gp::CCollaborator*, std::vector<gp::CCollaborator*>>& Dependents() {
  static std::map<gp::CCollaborator*, std::vector<gp::CCollaborator*>> map;
  return map;
}
std::map<gp::CCollaborator*, std::vector<gp::CCollaborator*>>& Providers() {
  static std::map<gp::CCollaborator*, std::vector<gp::CCollaborator*>> map;
  return map;
}

// Erases the key along with its last value, so an object without links leaves no entry behind
// under its address.
void Remove(std::map<gp::CCollaborator*, std::vector<gp::CCollaborator*>>& map, gp::CCollaborator* key,
            gp::CCollaborator* value) {
  const auto it = map.find(key);
  if (it == map.end()) return;
  std::erase(it->second, value);
  if (it->second.empty()) map.erase(it);
}

}  // namespace

HostAllocation::HostAllocation() { ++gHostAllocating; }
HostAllocation::~HostAllocation() { --gHostAllocating; }

int32_t LiveDialogObjects() { return gLiveObjects; }

void RaiseHostFailure(int32_t code) {
  // Control resumes at the setjmp that filled __cur_buf, skipping the destructors of the frames
  // between.
  if (__cur_buf != nullptr) std::longjmp(*__cur_buf, code);
  // A Pascal string: 0x13 is its length, 19 characters. The literal is split because the E that
  // follows would otherwise be read as another hex digit of the escape.
  DebugStr(reinterpret_cast<const uint8_t*>("\x13" "Exception Underflow"));
}

}  // namespace orv::host::assist

namespace orv::gp {

using namespace orv::host::assist;

void* CObject::operator new(size_t size) noexcept {
  // The depth is tested first, so host allocations never reach Enter. A nonzero result from Enter
  // makes this allocation fail; as the operator is noexcept, the new expression then yields null
  // and runs no constructor.
  if (gHostAllocating == 0 && Enter("CObject::operator new", "%u", unsigned(size))) return nullptr;
  // Zeroed memory, so fields that a constructor leaves alone start as 0 or null.
  void* object = std::calloc(1, size);
  if (object) ++gLiveObjects;
  return object;
}

void CObject::operator delete(void* object) noexcept {
  if (!object) return;
  --gLiveObjects;
  std::free(object);
}

int32_t CObject::MemberOf(int32_t) { return 0; }
CObject* CObject::Copy() { return nullptr; }
// The chain up to CDirDLOG holds only plain data: freeing without a destructor is complete.
void CObject::Dispose() { operator delete(this); }
void CObject::Lock(uint8_t) {}

// Records the link in both maps, so that either end can find and cut it when it is disposed. The
// provider must not be null.
void CCollaborator::DependUpon(CCollaborator* provider) {
  AddProvider(provider);
  provider->AddDependent(this);
}

void CCollaborator::CancelDependency(CCollaborator* provider) {
  RemoveProvider(provider);
  provider->RemoveDependent(this);
}

// The live list, no copy: a module's failure inside a dependent jumps out of this frame past
// destructors. A dependent that drops out meanwhile is passed over.
void CCollaborator::BroadcastChange(int32_t reason, void* info) {
  // The entry is looked up again after each call because a dependent may cut links, or dispose of
  // this object, which removes the entry and ends the loop. The index moves on only if the slot
  // still holds the same dependent: when A leaves the list A, B, C at index 0, B slides into slot
  // 0 and is told next.
  for (size_t i = 0;;) {
    auto it = Dependents().find(this);
    if (it == Dependents().end() || i >= it->second.size()) return;
    CCollaborator* const d = it->second[i];
    d->ProviderChanged(this, reason, info);
    it = Dependents().find(this);
    if (it != Dependents().end() && i < it->second.size() && it->second[i] == d) ++i;
  }
}

void CCollaborator::ProviderChanged(CCollaborator*, int32_t, void*) {}

// A dependent is listed once however often it is added, so one broadcast does not reach it twice;
// the order of adding is the order of telling.
void CCollaborator::AddDependent(CCollaborator* dependent) {
  auto& list = Dependents()[this];
  if (std::find(list.begin(), list.end(), dependent) == list.end()) list.push_back(dependent);
}

void CCollaborator::RemoveDependent(CCollaborator* dependent) { Remove(Dependents(), this, dependent); }

void CCollaborator::AddProvider(CCollaborator* provider) {
  auto& list = Providers()[this];
  if (std::find(list.begin(), list.end(), provider) == list.end()) list.push_back(provider);
}

void CCollaborator::RemoveProvider(CCollaborator* provider) { Remove(Providers(), this, provider); }

// The links go first: once the memory is freed, a broadcast from a provider would call into a dead
// object.
void CCollaborator::Dispose() {
  DropDependencies();
  CObject::Dispose();
}

void CCollaborator::DropDependencies() {
  if (const auto it = Providers().find(this); it != Providers().end()) {
    // Walks a copy, since CancelDependency erases from the stored list and, with the last link,
    // removes the map entry that holds it.
    const std::vector<CCollaborator*> providers = it->second;
    for (CCollaborator* p : providers) CancelDependency(p);
  }
  if (const auto it = Dependents().find(this); it != Dependents().end()) {
    const std::vector<CCollaborator*> dependents = it->second;
    for (CCollaborator* d : dependents) d->CancelDependency(this);
  }
}

void CBureaucrat::Notify(void*) {}
void CBureaucrat::NotifyClean(void*) {}
void CBureaucrat::DoKeyDown(char, uint8_t, EventRecord*) {}
void CBureaucrat::DoAutoKey(char, uint8_t, EventRecord*) {}
void CBureaucrat::DoKeyUp(char, uint8_t, EventRecord*) {}
void CBureaucrat::DoCommand(int32_t) {}
uint8_t CBureaucrat::Dawdle(int32_t*) { return 0; }
void CBureaucrat::UpdateMenus() {}
uint8_t CBureaucrat::BecomeGopher(uint8_t) { return 1; }
int32_t CBureaucrat::DoAppleEvent(void*) { return 0; }

void CDirectorOwner::AddDirector(CDirectorOwner*) {}
void CDirectorOwner::RemoveDirector(CDirectorOwner*) {}
void CDirectorOwner::ActivateDirector(CDirectorOwner*) {}
void CDirectorOwner::DeactivateDirector(CDirectorOwner*) {}
void CDirectorOwner::Suspend() {}
void CDirectorOwner::Resume() {}
uint8_t CDirectorOwner::Quit() { return 1; }
// Agrees to close but disposes of nothing, unlike CDirector::Close.
uint8_t CDirectorOwner::Close(uint8_t) { return 1; }

// Only stores the owner; AddDirector is not called on it.
void CDirector::IDirector(CDirectorOwner* owner) {
  Log("CDirector::IDirector", "%s", "");
  supervisor_ = owner;
}

// Disposes of the window before the director's own links and memory go, and clears the pointer so
// that nothing run after it finds the old window.
void CDirector::Dispose() {
  if (itsWindow) {
    itsWindow->Dispose();
    itsWindow = nullptr;
  }
  CCollaborator::Dispose();
}

// The director is freed by the time this returns, so the caller must not touch it afterwards.
uint8_t CDirector::Close(uint8_t) {
  Log("CDirector::Close", "%s", "");
  Dispose();
  return 1;
}

void CDirector::ProviderChanged(CCollaborator*, int32_t, void*) {}
void CDirector::UpdateMenus() {}
void CDirector::Suspend() {}
void CDirector::Resume() {}
void CDirector::Activate() {}
void CDirector::Deactivate() {}
// Answers 1 without closing the window, which stays until Dispose.
uint8_t CDirector::CloseWind(void*) { return 1; }
void CDirector::ActivateWind(void*) {}
void CDirector::DeactivateWind(void*) {}
uint8_t CDirector::IsActive() { return 1; }
uint8_t CDirector::OwnsWindow(void*) { return 0; }
void* CDirector::GetWindow() { return itsWindow; }
CPane* CDirector::FindViewByID(int32_t) { return nullptr; }

}  // namespace orv::gp

// SPDX-License-Identifier: MIT
#include "loader.h"

#include <dlfcn.h>

#include "classlib/window_host.h"
#include "host_state.h"

namespace orv::host::assist {

// Runs one call into the module and audits what it left behind. A FailMirnErr inside the call
// jumps back to RunInHostFrame and becomes out.failure, with out.result never assigned. The state
// taken before the call is then compared with the state after it, and each difference becomes a
// problem in the outcome instead of an exception.
template <class F>
CallOutcome LoadedAssistant::Drive(F&& call) {
  CallOutcome out;
  const int16_t countBefore = G_inCoDE;
  const Ownership before = ModuleOwnership();
  const bool windowsBefore = !OpenWindows().empty();
  // RunInHostFrame takes a plain function pointer, so the lambda cannot capture and reaches the
  // call through this struct. It holds only pointers, so the jump skips no destructor.
  struct Context {
    F* call;
    CallOutcome* out;
  } context{&call, &out};
  out.failure = RunInHostFrame(
      [](void* c) {
        auto* ctx = static_cast<Context*>(c);
        ctx->out->result = (*ctx->call)();
      },
      &context);
  SetHeldModifiers(0);  // a failure may have left a handler before it let go of the keys
  out.problems = TakeProblems();
  // If the count was 0 and the module raised it without calling a wrapper, this reports 1 (was 0)
  // and puts 0 back, so the next call is not blamed for it.
  if (G_inCoDE != countBefore) {
    out.problems.push_back("G_inCoDE left at " + std::to_string(G_inCoDE) + " (was " + std::to_string(countBefore) +
                           ")");
    G_inCoDE = countBefore;
  }
  if (GroupOpen()) {
    out.problems.push_back("undo group left open");
    BEE_EndGroup();  // the host closes what the module left
  }
  // The ownership checks wait until no window is open.
  if (!OpenWindows().empty()) {
    // What the module owns now is its window's, until the window closes.
    if (!windowsBefore) resFilesBeforeWindows_ = before.openResFiles;
    return out;
  }
  // The call that closes the last window is measured against the count from before the first one
  // opened. With 1 open before, 2 while the window is up and 1 after, the books balance; measured
  // against 2 they would not.
  const int32_t resFilesBefore = windowsBefore ? resFilesBeforeWindows_ : before.openResFiles;
  const Ownership after = ModuleOwnership();
  // A module may keep memory blocks between callbacks (a text kept for its next dialog); a failed
  // callback must not add to them, and none may be left after GP_Shutdown.
  const int32_t newHandles = shutDown_ ? after.handles
                             : out.failure != 0 && after.handles > before.handles ? after.handles - before.handles
                                                                                 : 0;
  // A failed call that takes the handles from 3 to 5 reports 2 new ones; the same growth in a
  // successful call reports none.
  if (after.selections || after.lists || after.streams || newHandles || after.files)
    out.problems.push_back("module still owns " + std::to_string(after.selections) + " selection(s), " +
                           std::to_string(after.lists) + " list(s), " + std::to_string(after.streams) +
                           " stream copy(ies), " + std::to_string(newHandles) + " new handle(s), " +
                           std::to_string(after.files) + " file(s)");
  if (after.lockedLists) out.problems.push_back(std::to_string(after.lockedLists) + " list(s) left locked");
  if (after.openResFiles != resFilesBefore) out.problems.push_back("resource file opens unbalanced");
  return out;
}

// The property list is checked before dlopen, because loading a library already runs its static
// initialisers; a file of the wrong kind is refused before that.
std::unique_ptr<LoadedAssistant> LoadedAssistant::Open(const std::string& path) {
  const PropertyList pipl = ReadPropertyList(path);
  if (pipl.Kind() == "eFKT")
    throw ModuleError(path + ": an image effect, not a keyframe assistant (orvane render runs it)");
  if (pipl.Kind() != "QZgp")
    throw ModuleError(path + ": not a keyframe assistant (its property list is of kind \"" + pipl.Kind() + "\")");
  const std::string entryName = pipl.Entry();
  if (entryName.empty()) throw ModuleError(path + ": the property list names no entry (\"wx86\")");
  std::unique_ptr<LoadedAssistant> a(new LoadedAssistant);
  a->path_ = path;
  a->name_ = pipl.Name();
  CheckLoadableFile(path);
  // RTLD_NOW makes an unresolved function fail here with a message, not in the middle of a
  // callback. RTLD_LOCAL keeps the module's symbols from resolving those of modules loaded later.
  a->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!a->library_) throw ModuleError(path + ": cannot load the module: " + dlerror());
  a->entry_ = reinterpret_cast<gp::GPMainFn>(dlsym(a->library_, entryName.c_str()));
  if (!a->entry_) throw ModuleError(path + ": the module exports no entry \"" + entryName + "\"");
  a->resourceFile_ = NewResFile(ReadModuleResources(path));
  return a;
}

std::unique_ptr<LoadedAssistant> LoadedAssistant::Load(const std::string& path) {
  std::unique_ptr<LoadedAssistant> a = Open(path);
  const CallOutcome outcome = a->CallEntry(1, &a->callbacks_);
  const std::string who = path + ": " + a->name_;
  // Tested before the result, which means nothing when the entry was left by a jump. On each throw
  // here the destructor runs, and calls the shutdown callback if the entry had already set one.
  if (outcome.failure != 0)
    throw ModuleError(who + " failed to load: its entry raised error " + std::to_string(outcome.failure));
  if (outcome.result != 0)
    throw ModuleError(who + " failed to load: its entry returned error " + std::to_string(outcome.result));
  if (a->callbacks_.doCommand == nullptr)
    throw ModuleError(who + " is not loaded: its entry reported success but left no command callback");
  return a;
}

// The library is closed last, since the shutdown callback is code inside it.
LoadedAssistant::~LoadedAssistant() {
  if (!shutDown_ && callbacks_.shutdown) Shutdown();
  // Menu items of this module go with it.
  std::erase_if(H().menu, [&](const MenuItem& m) { return Mine(m.command); });
  if (resourceFile_) DisposeResFile(resourceFile_);
  if (library_) dlclose(library_);
}

// The two marks bracket the command numbers handed out while the entry runs: if nextCommand goes
// from 5 to 8, they are 5 and 8. Drive returns normally after a raised error, so the end mark is
// set then too.
CallOutcome LoadedAssistant::CallEntry(int32_t callCode, gp::GP_Callbacks* callbacks) {
  firstCommand_ = H().nextCommand;
  CallOutcome out = Drive([&] { return entry_(callCode, 0, resourceFile_, callbacks); });
  endCommand_ = H().nextCommand;
  return out;
}

std::vector<int32_t> LoadedAssistant::commands() const {
  std::vector<int32_t> out;
  for (const MenuItem& m : H().menu)
    if (Mine(m.command)) out.push_back(m.command);
  return out;
}

// Every item of the module is disabled first, so only those the callback enables this time end up
// enabled. If it raises an error halfway, the items it had not reached stay disabled.
CallOutcome LoadedAssistant::UpdateMenus(int32_t kind) {
  for (MenuItem& m : H().menu)
    if (Mine(m.command)) m.enabled = false;
  return Drive([&] {
    callbacks_.updateMenus(0, kind);
    return 0;
  });
}

// An unknown command counts as disabled.
bool LoadedAssistant::IsEnabled(int32_t command) const {
  for (const MenuItem& m : H().menu)
    if (m.command == command) return m.enabled;
  return false;
}

CallOutcome LoadedAssistant::DoCommand(int32_t command) {
  return Drive([&] { return int32_t(callbacks_.doCommand(0, command)); });
}

// Gives 0 when the callback raises an error before it writes the info.
int32_t LoadedAssistant::GetInfo() {
  int32_t info = 0;
  Drive([&] {
    callbacks_.getInfo(0, &info);
    return 0;
  });
  return info;
}

// The flag is set first: it makes Drive report every handle still held, not just new ones, and
// keeps the destructor from shutting down twice. Windows close in a Drive of their own, so an
// error there does not keep the shutdown callback from running. The callback must be set; the
// destructor tests it before calling.
CallOutcome LoadedAssistant::Shutdown() {
  shutDown_ = true;
  CallOutcome closing;
  if (!OpenWindows().empty())
    closing = Drive([] {
      CloseAllWindows();
      return 0;
    });
  CallOutcome out = Drive([&] {
    callbacks_.shutdown();
    return 0;
  });
  // Problems stay in the order they happened, closing first. The shutdown's own error wins, and
  // the closing error is used only when there is none.
  out.problems.insert(out.problems.begin(), closing.problems.begin(), closing.problems.end());
  if (out.failure == 0) out.failure = closing.failure;
  return out;
}

// Puts any function under the same failure frame and checks as the module's callbacks.
CallOutcome LoadedAssistant::Call(const std::function<int32_t()>& fn) {
  return Drive([&] { return fn(); });
}

}  // namespace orv::host::assist

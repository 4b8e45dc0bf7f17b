// SPDX-License-Identifier: MIT
// Loading an assistant module by its property list and driving it: the entry with call code 1,
// menu updates, command picks, the information word and shut-down. Every call into the module
// runs inside the host's outermost failure frame, and the ledgers are read after it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assistant_host.h"

namespace orv::host::assist {

// What one call into the module came to.
struct CallOutcome {
  int32_t result = 0;   // the entry's result, or GP_DoCommand's handled flag
  int32_t failure = 0;  // the code that reached the host's frame through FailMirnErr, 0 when none
  std::vector<std::string> problems;  // ledger findings: unbalanced G_inCoDE, open group, leaks
};

class LoadedAssistant {
 public:
  /// Opens the module and binds the entry its property list names; the entry is not called.
  /// Throws ModuleError when the file is no assistant or the entry is missing.
  static std::unique_ptr<LoadedAssistant> Open(const std::string& path);
  /// Open, then the entry with call code 1. A module whose entry fails, or leaves doCommand empty,
  /// is not loaded: ModuleError says why.
  static std::unique_ptr<LoadedAssistant> Load(const std::string& path);
  ~LoadedAssistant();  // GP_Shutdown when the entry filled it, then the module is unloaded

  LoadedAssistant(const LoadedAssistant&) = delete;
  LoadedAssistant& operator=(const LoadedAssistant&) = delete;

  /// Calls the entry with the given call code and callbacks record (a test may pass its own).
  CallOutcome CallEntry(int32_t callCode, gp::GP_Callbacks* callbacks);

  const std::string& name() const { return name_; }
  const gp::GP_Callbacks& callbacks() const { return callbacks_; }
  gp::ResFileH resourceFile() const { return resourceFile_; }
  /// The menu commands this module inserted, in order.
  std::vector<int32_t> commands() const;

  /// Menu update of `kind`: the module's commands are disabled first, then it enables its own.
  CallOutcome UpdateMenus(int32_t kind);
  bool IsEnabled(int32_t command) const;
  CallOutcome DoCommand(int32_t command);
  int32_t GetInfo();
  /// Closes the module's open windows (Close(false) of their directors), then GP_Shutdown.
  CallOutcome Shutdown();
  /// Runs fn (which may reach the module: window clicks and keys) as a call into the module. While
  /// a window stays open what the module owns is its window's; the ledgers are read when the last
  /// window has closed, against the state before the first one opened.
  CallOutcome Call(const std::function<int32_t()>& fn);

 private:
  LoadedAssistant() = default;
  template <class F>
  CallOutcome Drive(F&& call);
  bool Mine(int32_t command) const { return command >= firstCommand_ && command < endCommand_; }

  std::string path_, name_;
  void* library_ = nullptr;
  gp::GPMainFn entry_ = nullptr;
  gp::ResFileH resourceFile_ = nullptr;
  gp::GP_Callbacks callbacks_{};
  int32_t firstCommand_ = 0, endCommand_ = 0;  // the command numbers handed out during the entry
  bool shutDown_ = false;
  int32_t resFilesBeforeWindows_ = 0;  // open resource files when the first window opened
};

}  // namespace orv::host::assist

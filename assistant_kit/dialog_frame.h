// SPDX-License-Identifier: MIT
// The frame every assistant dialog follows: a subclass of the host's CDirDLOG with one new virtual
// operation, RunDialog (slot 57), and a Dispose that closes the module's resource file. The
// initialiser opens the resource file, makes it current and has the host build the dialog from
// the module's own "DLOG" and "DITL" resources.
#pragma once

#include "dialog_classes.h"
#include "host_api.h"

namespace orv::gp {

class AssistantDialog : public CDirDLOG {
 public:
  /// Puts the settings into the panes, runs the dialog and, on OK (command 100) only, reads the
  /// panes back into the settings. True on OK.
  virtual uint8_t RunDialog(void* settings) = 0;  // 57
  /// Releases the subclass's own objects, closes the resource file the initialiser opened and
  /// disposes the dialog; then the first error of those steps goes to FailMirnErr.
  void Dispose() override;

 protected:
  /// Releases what the subclass made beyond the panes, whatever the initialiser got to; answers
  /// the first error. Also called, its answer unused, when a failure disposes the dialog.
  virtual int32_t DisposeParts() { return 0; }
  /// Opens the resource file (failures through FailMirnErr), makes it current (UseResFile with
  /// the reference number at byte 0x138 of its record) and builds dialog `dlogId`.
  void IAssistantDialog(int16_t dlogId, CDirectorOwner* owner, ResFileH resourceFile);

 private:
  friend void DisposeAfterFailure(AssistantDialog* dialog);
  ResFileH resourceFile_ = nullptr;
  uint8_t resourceOpen_ = 0;
};

/// Runs a dialog the caller made with `new` (null when the host had no memory):
/// init(dialog, resourceFile), then RunDialog(settings), then Dispose. Initialiser and RunDialog run inside a failure frame,
/// so a failure in either still disposes the dialog and closes the resource file before it goes
/// on to the host. No dialog object is a failure with the host's out-of-memory code.
uint8_t RunAssistantDialog(AssistantDialog* dialog, void (*init)(AssistantDialog* dialog, ResFileH resourceFile),
                           ResFileH resourceFile, void* settings);

}  // namespace orv::gp

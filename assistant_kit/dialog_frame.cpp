// SPDX-License-Identifier: MIT
#include "dialog_frame.h"

#include "assistant_frame.h"
#include "failure_frame.h"

namespace orv::gp {

void AssistantDialog::IAssistantDialog(int16_t dlogId, CDirectorOwner* owner, ResFileH resourceFile) {
  resourceFile_ = resourceFile;
  uint8_t created = 0;
  ORV_FAIL(FILE_OpenResFile(1, &created, resourceFile));
  resourceOpen_ = 1;
  UseResFile((*resourceFile)->refNum);
  IDirDLOG(dlogId, owner);
}

// The object goes whatever the close answers; a close error is raised after it is gone.
void AssistantDialog::Dispose() {
  const ResFileH file = resourceFile_;
  const uint8_t open = resourceOpen_;
  const int32_t parts = DisposeParts();
  ++G_inCoDE;
  const int32_t err = open ? FILE_CloseResFile(file) : 0;
  CDirDLOG::Dispose();
  FailMirnErr(parts != 0 ? parts : err);
}

// After a failure the first error is the one that counts: the close only reports its own.
void DisposeAfterFailure(AssistantDialog* dialog) {
  dialog->DisposeParts();
  if (dialog->resourceOpen_) {
    dialog->resourceOpen_ = 0;
    ORV_RETURN(FILE_CloseResFile(dialog->resourceFile_));
  }
  dialog->CDirDLOG::Dispose();
}

namespace {

struct DialogRun {
  AssistantDialog* dialog;
  void (*init)(AssistantDialog*, ResFileH);
  ResFileH resourceFile;
  void* settings;
  uint8_t ok;
};

}  // namespace

uint8_t RunAssistantDialog(AssistantDialog* dialog, void (*init)(AssistantDialog*, ResFileH), ResFileH resourceFile,
                           void* settings) {
  if (!dialog) ORV_FAIL(kHostErrMemory);
  DialogRun run{dialog, init, resourceFile, settings, 0};
  const int32_t failure = RunFailureFrame(
      [](void* c) {
        auto* r = static_cast<DialogRun*>(c);
        r->init(r->dialog, r->resourceFile);
        r->ok = r->dialog->RunDialog(r->settings);
      },
      [](void* c, int32_t) { DisposeAfterFailure(static_cast<DialogRun*>(c)->dialog); }, &run);
  if (failure != 0) return 0;  // no outer frame took the failure; the dialog is gone already
  const uint8_t ok = run.ok;
  dialog->Dispose();
  return ok;
}

}  // namespace orv::gp

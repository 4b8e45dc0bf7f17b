// SPDX-License-Identifier: MIT
// Glyphline's options dialog and what it shares with the rest of the module.
#pragma once

#include "Glyphline_record.h"
#include "effect_records.h"

namespace orv::glyphline {

enum Str { StrAbout, StrSize, StrPosition, StrTextColor, StrComposite, StrNoMemory, StrDamaged, StrNoTextBuffer,
           StrGeneva };

/// Writes a string of the table into `message`, sets OutShowMessage (assigned) and answers err.
int32_t Refuse(EffectInput* input, EffectReply* reply, int32_t text, int32_t err);
/// The instance record in native order, or null with 512 and the damaged-record message when
/// there is none, its block is too short or its magic is wrong.
TextRecord* CheckedRecord(EffectInput* input, EffectReply* reply, int32_t* err);

/// CmdOptionsDialog: 0 when the user ends the dialog with OK, 517 otherwise.
int32_t OptionsDialogHandler(EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output);

}  // namespace orv::glyphline

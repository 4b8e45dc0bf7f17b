// SPDX-License-Identifier: MIT
// The frame's fixed handlers, the dispatcher and the parameter definer.
#include "effect_frame.h"

#include <algorithm>
#include <cstring>

namespace orv {

// Checks both levels, the handle and the block it points to. The result can still be null after
// EffectShutdown has cleared the word, so callers test it before reading a string.
StringBall* GlobalBall(const EffectInput* input) {
  if (input->globalData == nullptr || *input->globalData == nullptr) return nullptr;
  return *static_cast<StringBall**>(*input->globalData);
}

int32_t EffectAbout(const EffectModule& m, EffectInput* input, EffectReply* reply) {
  StringBall* ball = GlobalBall(input);
  if (ball == nullptr) return ErrOutOfMemory;  // start-up never succeeded: nothing to read
  // String 0 is the format itself, so its conversions must take exactly two long arguments, major
  // and then minor.
  input->utils->sprintf(reply->message, input->ballString(ball, 0), static_cast<long>(m.info.major),
                        static_cast<long>(m.info.minor));
  return ErrNone;
}

int32_t EffectStartup(const EffectModule& m, EffectInput* input, EffectReply* reply) {
  StringBall* ball = nullptr;
  int32_t err = input->newBall(m.strings, m.info.ballId, m.info.ballName, 1, &ball);
  if (err == ErrNone) {
    // The block has room for one 4-byte pointer, which relies on a build with 32-bit pointers.
    // Once the ball is stored here, the global block owns it until shutdown.
    Handle h = input->utils->newHandle(4);
    if (h != nullptr) {
      *static_cast<StringBall**>(*h) = ball;
      reply->globalData = h;
    } else {
      err = ErrOutOfMemory;
    }
  }
  // Both failures end here. A ball that was built but found no block is disposed, as nothing else
  // would hold it. The reply's globalData is not set on this path.
  if (err != ErrNone) {
    if (ball != nullptr) input->disposeBall(ball);
    reply->outFlags |= OutShowMessage;
    static constexpr char kSuffix[] = " could not be initialized.";
    char text[kMessageCapacity] = {};
    // sizeof kSuffix is 27 with its terminator, so a long name is cut to kMessageCapacity - 27
    // bytes and the suffix still fits whole.
    const size_t n = std::min(std::strlen(m.info.ballName), sizeof text - sizeof kSuffix);
    std::memcpy(text, m.info.ballName, n);
    std::memcpy(text + n, kSuffix, sizeof kSuffix);
    input->utils->strcpy(reply->message, text);
    return err;
  }
  // Version 1.2 gives 0x80000 | 0x10000 | 0x600 = 0x90600. The property list's eVER is built by
  // the same function from the same fields, so the two agree.
  reply->version = VersionWord(m.info.major, m.info.minor);
  // Assigning drops whatever bits outFlags already held; the OR keeps them.
  if (m.info.assignGlobalFlags)
    reply->outFlags = m.info.globalFlags;
  else
    reply->outFlags |= m.info.globalFlags;
  return ErrNone;
}

int32_t EffectShutdown(EffectInput* input, EffectReply* reply) {
  if (input->globalData == nullptr) return ErrNone;  // nothing was started
  if (StringBall* ball = GlobalBall(input)) input->disposeBall(ball);
  // The host hands the same handle in the reply; fall back to the input's when it does not.
  Handle h = reply->globalData != nullptr ? reply->globalData : input->globalData;
  // The word is cleared while the block still exists, so this must come before disposeHandle. The
  // handle cannot be null here, since the input's was checked on entry.
  if (*h != nullptr) *static_cast<StringBall**>(*h) = nullptr;
  input->utils->disposeHandle(input->globalData);
  reply->globalData = nullptr;
  return ErrNone;
}

namespace {
// A null handler counts as success, so a stale record without an instanceRecreate handler does not
// stop the command.
int32_t Call(Handler h, EffectInput* input, EffectReply* reply, ParamSlot** params, PixelWorld* output) {
  return h != nullptr ? h(input, reply, params, output) : ErrNone;
}
}  // namespace

int32_t Dispatch(const EffectModule& m, uint32_t cmd, EffectInput* input, EffectReply* reply, ParamSlot** params,
                 PixelWorld* output, UiEventRecord* event) {
  const EffectHandlers& h = m.handlers;
  int32_t recreated = ErrNone;
  // The order of the tests matters: instanceStale runs last, only when a record exists and the
  // command may use it. Leaving out CmdInstanceRecreate keeps that handler from running twice in
  // one call.
  if (h.instanceStale != nullptr && input->instanceData != nullptr && cmd != CmdInstanceRecreate &&
      cmd != CmdInstanceFlatten && cmd != CmdInstanceDispose && cmd <= CmdUiEvent && h.instanceStale(input)) {
    recreated = Call(h.instanceRecreate, input, reply, params, output);
    if (recreated != ErrNone && h.staleStops) return recreated;
  }
  // The command's own result wins over the re-creation's. If re-creation fails and staleStops is
  // false, a render handler that returns 0 still yields 0, while a command without a handler
  // returns the re-creation error.
  auto run = [&](Handler handler) { return handler != nullptr ? handler(input, reply, params, output) : recreated; };
  switch (cmd) {
    case CmdAbout: return EffectAbout(m, input, reply);
    case CmdStartup: return h.startup ? run(h.startup) : EffectStartup(m, input, reply);
    case CmdShutdown: return h.shutdown ? run(h.shutdown) : EffectShutdown(input, reply);
    case CmdDefineParams: return run(h.defineParams);
    case CmdInstanceCreate: return run(h.instanceCreate);
    case CmdInstanceRecreate: return run(h.instanceRecreate);
    case CmdInstanceFlatten: return run(h.instanceFlatten);
    case CmdInstanceDispose: return run(h.instanceDispose);
    case CmdOptionsDialog: return run(h.optionsDialog);
    case CmdPrepareFrame: return run(h.prepareFrame);
    case CmdRender: return run(h.render);
    // Called directly because run has no way to pass the event record.
    case CmdUiEvent: return h.uiEvent ? h.uiEvent(input, reply, params, output, event) : recreated;
    default: return ErrNone;
  }
}

void WriteParamDefinition(const ParamDef& def, const EffectInput* input, StringBall* ball, ParamSlot& slot) {
  slot.kind = def.kind;
  input->utils->strcpy(slot.name, def.name == kNoName ? "" : input->ballString(ball, def.name));
  // The field is 64 bits wide so that -1 can mean "leave alone" while every 32-bit flag word stays
  // expressible.
  if (def.paramFlags >= 0) slot.paramFlags = static_cast<uint32_t>(def.paramFlags);
  ParamSlot::Value& v = slot.u;
  switch (def.kind) {
    case ParamLayer: v.layer.defaultLayer = def.defaultValue; break;
    case ParamIntSlider:
    case ParamFixedSlider:  // same layout; a fixed slider adds precision and display flags
      if (!def.keepValue) v.intSlider.value = def.defaultValue;
      v.intSlider.text1[0] = 0;
      v.intSlider.text2[0] = 0;
      v.intSlider.validMin = def.validMin;
      v.intSlider.validMax = def.validMax;
      v.intSlider.sliderMin = def.sliderMin;
      v.intSlider.sliderMax = def.sliderMax;
      v.intSlider.defaultValue = def.defaultValue;
      if (def.kind == ParamFixedSlider) {
        v.fixedSlider.precision = def.precision;
        v.fixedSlider.displayFlags = def.displayFlags;
      }
      break;
    case ParamAngle:
      if (!def.keepValue) v.angle.value = def.defaultValue;
      v.angle.defaultValue = def.defaultValue;
      break;
    case ParamCheckbox:
      v.checkbox.value = def.defaultValue;
      v.checkbox.defaultValue = static_cast<uint8_t>(def.defaultValue);
      v.checkbox.label = input->ballString(ball, def.text);
      break;
    case ParamColor:  // the alpha byte keeps what the slot held unless the row sets it
      if (def.setAlpha) v.color.value.alpha = def.colour.alpha;
      v.color.value.red = def.colour.red;
      v.color.value.green = def.colour.green;
      v.color.value.blue = def.colour.blue;
      // Copied after the channels are set, so the default also takes the alpha the slot held when
      // setAlpha is false.
      v.color.defaultValue = v.color.value;
      break;
    case ParamPoint:
      v.point.x = def.x;
      v.point.y = def.y;
      v.point.defaultX = def.x;
      v.point.defaultY = def.y;
      v.point.byte43 = 0;
      break;
    case ParamPopup:
      v.popup.value = def.defaultValue;
      v.popup.choiceCount = def.choiceCount;
      v.popup.defaultValue = static_cast<int16_t>(def.defaultValue);
      v.popup.choices = input->ballString(ball, def.text);
      break;
    case ParamCustomUi:
      slot.uiFlags = 2;
      slot.uiWidth = def.uiWidth;
      slot.uiHeight = def.uiHeight;
      break;
  }
}

int32_t DefineParams(EffectInput* input, EffectReply* reply, std::span<const ParamDef> table) {
  StringBall* ball = GlobalBall(input);
  if (ball == nullptr) return ErrOutOfMemory;  // start-up never succeeded: no names to read
  ParamSlot slot;
  // Without this, fields the first rows do not write would reach addParam uninitialised.
  std::memset(&slot, 0, sizeof slot);
  for (const ParamDef& def : table) {
    WriteParamDefinition(def, input, ball, slot);
    if (int32_t err = input->addParam(input->effectRef, -1, &slot)) return err;
    if (def.kind != ParamCustomUi) continue;
    if (def.clearSlotAfter) {
      std::memset(&slot, 0, sizeof slot);
    } else {
      // Only custom controls set these fields. Left in place, uiFlags 2 would carry over into the
      // next row's parameter.
      slot.uiFlags = 0;
      slot.uiWidth = slot.uiHeight = 0;
    }
  }
  // Reached only when every addParam call returned 0, so a failed table leaves the count
  // untouched. Five rows give 6.
  reply->paramCount = static_cast<int32_t>(table.size()) + 1;
  return ErrNone;
}

}  // namespace orv

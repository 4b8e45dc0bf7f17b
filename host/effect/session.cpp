// SPDX-License-Identifier: MIT
// The call context of an effect: the EffectInput callbacks, the lifecycle of one use of the
// effect, its parameters and the render of a frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>

#include "effect_host.h"
#include "numeric.h"
#include "routines.h"
#include "text_match.h"
#include "toolbox.h"

namespace orv::host {

// The host's string container: the texts of a module's table, read by index.
}  // namespace orv::host

// Drives one effect module through its life and renders its frames, and answers the calls the
// module makes back while it runs. Every command goes through Call, which makes the session
// current, seeds a fresh reply, runs the module's entry and then records what the module left
// undone as faults. Open sends start-up, parameter definition and instance creation in that order;
// rendering splits into PrepareFrame, which fills the parameters and settles the output size, and
// RenderPrepared, which draws. Handles, string balls and parameters belong to the session, and the
// first two are freed only after Close has sent its last commands.
struct orv::StringBall {
  int32_t id;
  std::string name;
  std::vector<std::string> texts;
};

namespace orv::host {
namespace {

// The session whose command is running, null outside Call. Callbacks without a ref argument find
// their session here. It is one plain global rather than one per thread, so commands of different
// sessions must not run at the same time.
EffectSession* g_current = nullptr;

// A table longer than this has lost its end marker.
constexpr size_t kMaxBallTexts = 4096;
// The end marker is a pointer with all 32 bits set, not null; NewBall treats a null entry as a
// broken table.
const char* const kTableEnd = reinterpret_cast<const char*>(0xFFFFFFFFu);

std::string Hex(const void* p) {
  std::ostringstream s;
  s << p;
  return s.str();
}

int32_t CheckoutParamCallback(uint32_t ref, int32_t index, int32_t time, int32_t timeStep, uint32_t timeScale,
                              ParamSlot* out) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineCheckoutParam, [&] {
        return "index=" + std::to_string(index) + " time=" + std::to_string(time) + "/" + std::to_string(timeScale);
      }))
    return err;
  // Tested after Enter, so a call with a zero scale is still seen there, and before the division.
  // Otherwise time 1500 at scale 3000 asks for second 0.5.
  if (timeScale == 0) return ErrBeyondLimits;
  return s.Checkout(index, double(time) / double(timeScale), out);
}

int32_t CheckinParamCallback(uint32_t ref, ParamSlot* slot) {
  EffectSession& s = EffectSession::FromRef(ref);
  const int32_t err = s.Enter(RoutineCheckinParam, [&] { return Hex(slot); });
  s.Checkin(slot);  // released even when the call reports a failure
  return err;
}

// `where` is not used: parameters are appended in the order of the calls, and that order gives
// them their index.
int32_t AddParamCallback(uint32_t ref, int32_t where, ParamSlot* definition) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineAddParam, [&] { return std::string(definition->name); })) return err;
  return s.AddParam(*definition);
}

int32_t AbortCheckCallback(uint32_t ref) { return EffectSession::FromRef(ref).Poll(); }

int32_t ProgressCallback(uint32_t ref, int32_t done, int32_t total) {
  EffectSession& s = EffectSession::FromRef(ref);
  // Logged directly instead of through Enter, so the result comes from ReportProgress alone.
  if (s.instrumentation().logCalls)
    s.instrumentation().log.push_back({"progress", std::to_string(done) + "/" + std::to_string(total)});
  return s.ReportProgress(done, total);
}

int32_t RegisterUiCallback(uint32_t ref, UiRegistration* registration) {
  EffectSession& s = EffectSession::FromRef(ref);
  if (int32_t err = s.Enter(RoutineRegisterUi, [&] { return "windowMask=" + std::to_string(registration->windowMask); }))
    return err;
  s.SetWindowMask(registration->windowMask);
  return ErrNone;
}

// Toolbox calls that can fail count among the session's failable calls while a command runs.
int32_t ToolboxGate(void* session, const char* routine, const char* args) {
  return static_cast<EffectSession*>(session)->Enter(RoutineIdOf(routine), [&] { return std::string(args); });
}

// The module passes no ref here, so the call works only while Call has a session current. `out` is
// written only on success.
int32_t NewBallCallback(const char* const* table, int32_t id, const char* name, int32_t, StringBall** out) {
  EffectSession* s = EffectSession::Current();
  if (int32_t err = s->Enter(RoutineNewBall, [&] { return std::to_string(id) + " " + name; })) return err;
  StringBall* ball = s->NewBall(table, id, name);
  if (ball == nullptr) return ErrOutOfMemory;
  *out = ball;
  return ErrNone;
}

const char* BallStringCallback(StringBall* ball, int32_t index) { return EffectSession::Current()->BallString(ball, index); }

int32_t DisposeBallCallback(StringBall* ball) {
  EffectSession::Current()->DisposeBall(ball);
  return ErrNone;
}

// One function per offset, so that the message can name the slot that was called. It aborts
// because the host cannot know what arguments or result the module expects.
template <int Offset>
void TrapInput() {
  std::fprintf(stderr, "orvane host: the effect called the unused EffectInput callback at +0x%02x\n", Offset);
  std::abort();
}

}  // namespace

EffectSession* EffectSession::Current() { return g_current; }

// Fills the input record that every command receives. effectRef is the address of context_, and
// context_ points back to this session, so the session must stay at one address for as long as the
// module may hold the ref.
EffectSession::EffectSession(std::shared_ptr<LoadedEffect> module) : module_(std::move(module)) {
  EffectInput& in = context_.input;
  context_.session = this;
  in.checkoutParam = CheckoutParamCallback;
  in.checkinParam = CheckinParamCallback;
  in.addParam = AddParamCallback;
  in.abortCheck = AbortCheckCallback;
  in.progress = ProgressCallback;
  in.registerUi = RegisterUiCallback;
  // The template argument is the slot's byte offset with four-byte pointers: reserved18[2] sits at
  // 0x18 + 2 * 4 = 0x20.
  in.reserved18[0] = TrapInput<0x18>;
  in.reserved18[1] = TrapInput<0x1c>;
  in.reserved18[2] = TrapInput<0x20>;
  in.newBall = NewBallCallback;
  in.ballString = BallStringCallback;
  in.disposeBall = DisposeBallCallback;
  in.reserved30[0] = TrapInput<0x30>;
  in.reserved30[1] = TrapInput<0x34>;
  in.reserved30[2] = TrapInput<0x38>;
  in.reserved30[3] = TrapInput<0x3c>;
  in.reserved30[4] = TrapInput<0x40>;
  in.reserved30[5] = TrapInput<0x44>;
  in.reserved30[6] = TrapInput<0x48>;
  in.reserved30[7] = TrapInput<0x4c>;
  in.reserved30[8] = TrapInput<0x50>;
  in.reserved30[9] = TrapInput<0x54>;
  FillUtilityTable();
  in.utils = &utils_;
  in.effectRef = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&context_));
  // The drawing globals: clear, so the pattern at 118 that Glyphline fills with is all back colour.
  static uint8_t drawGlobals[206] = {};
  in.drawGlobals = drawGlobals;
  in.quality = 1;
  // 3000 units make a second, so the steps of 100 below stand for 1/30 second until PrepareInput
  // sets the frame step from the request.
  in.timeScale = 3000;
  in.timeStep = 100;
  in.frameTimeStep = 100;
  in.downsampleXNum = in.downsampleYNum = in.aspectNum = 1;
  in.downsampleXDen = in.downsampleYDen = in.aspectDen = 1;
}

// Close comes first because the module's dispose and shutdown commands may still use its handles
// and balls. Its exceptions are swallowed, since one leaving a destructor would end the program.
EffectSession::~EffectSession() {
  try {
    Close();
  } catch (...) {
  }
  for (auto& [h, size] : handles_) {
    std::free(*h);
    delete h;
  }
  for (StringBall* b : balls_) delete b;
  for (auto& [data, port] : worldPorts_) toolbox::DisposePort(static_cast<GrafPort*>(port));
}

int32_t EffectSession::Call(uint32_t cmd, ParamSlot** params, PixelWorld* output, UiEventRecord* event) {
  EffectReply& r = reply_.reply;
  // The whole reply is cleared first, then the guard bytes behind it are set to 0x5c. Any guard
  // byte that differs after the command shows that the module wrote past the reply.
  std::memset(&reply_, 0, sizeof reply_);
  std::memset(reply_.guard, 0x5c, sizeof reply_.guard);
  // A prepare-frame that writes no size keeps the layer's size (Render reads -1 as not written).
  if (cmd == CmdPrepareFrame) r.outWidth = -1;
  // Both records start with the data pointers kept from the last command, so a command that leaves
  // the reply's pointers alone keeps them, and one that replaces them is followed below.
  context_.input.globalData = globalData_;
  context_.input.instanceData = instanceData_;
  r.globalData = globalData_;
  r.instanceData = instanceData_;
  // The outer session is remembered so that a command of one session can run inside a command of
  // another; the gate and the current session are both put back afterwards.
  previous_ = g_current;
  g_current = this;
  toolbox::SetFailureGate(ToolboxGate, this);
  PixelsMayHaveChanged();
  const int32_t err = module_->entry()(cmd, &context_.input, &r, params, output, event);
  PixelsMayHaveChanged();
  toolbox::SetFailureGate(previous_ != nullptr ? ToolboxGate : nullptr, previous_);
  g_current = previous_;
  if (std::any_of(std::begin(reply_.guard), std::end(reply_.guard), [](uint8_t b) { return b != 0x5c; }))
    instr_.faults.push_back("command " + std::to_string(cmd) + " wrote past the end of message");
  // Ends the text inside its buffer even if the module filled it completely, since later readers
  // take it as a C string.
  r.message[kMessageCapacity - 1] = 0;
  globalData_ = r.globalData;
  instanceData_ = r.instanceData;
  if (!checkouts_.empty()) {
    instr_.faults.push_back("command " + std::to_string(cmd) + " left " + std::to_string(checkouts_.size()) +
                            " parameter(s) checked out");
    // Cleared so that the next command starts with nothing checked out and the same slots are not
    // reported again.
    checkouts_.clear();
  }
  if (tablesHeld_ != 0) {
    instr_.faults.push_back("command " + std::to_string(cmd) + " left the product table lent");
    tablesHeld_ = 0;
  }
  // Rethrows a failed layer read that Checkout stored, now that no module code is on the stack and
  // the session's state is restored. The exchange empties the store first, or the next command
  // would throw the same failure again.
  if (layerFailure_) std::rethrow_exception(std::exchange(layerFailure_, nullptr));
  return err;
}

// Balances the count of lent tables. A release too many is recorded and leaves the count at zero;
// whatever is still lent when a command ends is reported by Call.
void EffectSession::ReleaseTable() {
  if (tablesHeld_ == 0) instr_.faults.push_back("hostTable release without a table lent");
  else --tablesHeld_;
}

void EffectSession::Open() {
  if (open_) return;
  PrepareInput(RenderRequest{seconds_});  // the layer's size is known from the first command on
  const std::string name = module_->name();
  int32_t err = Call(CmdStartup);
  if (err != 0) {
    const std::string msg = ReplyMessage(reply());
    throw ModuleError(name + ": start-up failed: " + EffectFailure(err, msg));
  }
  started_ = true;
  startupFlags_ = reply().outFlags;
  err = Call(CmdDefineParams);
  if (err == 0) {
    paramCount_ = reply().paramCount;
    // The module's count includes the layer at index 0, which is never added: three added
    // parameters must give 4. On a mismatch the host's own count wins, because FillParam indexes
    // params_ with it.
    if (paramCount_ != int32_t(params_.size()) + 1) {
      instr_.faults.push_back("paramCount " + std::to_string(paramCount_) + " but " +
                              std::to_string(params_.size()) + " parameters were added");
      paramCount_ = int32_t(params_.size()) + 1;
    }
    err = Call(CmdInstanceCreate);
  }
  if (err != 0) {
    // The message is copied before Close, whose commands clear the reply it is read from.
    const std::string msg = ReplyMessage(reply());
    Close();
    throw ModuleError(name + ": set-up failed: " + EffectFailure(err, msg));
  }
  open_ = true;
}

// Sends only the commands that have something to undo: dispose when there is instance data,
// shutdown when start-up succeeded. This lets Open call it after a set-up that failed halfway.
void EffectSession::Close() {
  if (instanceData_ != nullptr) Call(CmdInstanceDispose);
  if (started_) Call(CmdShutdown);
  started_ = open_ = false;
}

std::string EffectSession::About() {
  if (int32_t err = Call(CmdAbout))
    throw ModuleError(module_->name() + ": about failed: " + EffectFailure(err, ReplyMessage(reply())));
  return reply().message;
}

Handle EffectSession::NewHandle(uint32_t size) {
  if (Enter(RoutineNewHandle, [&] { return std::to_string(size); }) != 0) return nullptr;
  // Zero-filled, and at least one byte, so a request for 0 still gets a real block. The recorded
  // size stays the one asked for.
  void* block = std::calloc(1, std::max<size_t>(size, 1));
  if (block == nullptr) return nullptr;
  Handle h = new void*(block);
  handles_[h] = size;
  return h;
}

void EffectSession::DisposeHandle(Handle h) {
  if (instr_.logCalls) instr_.log.push_back({"disposeHandle", Hex(h)});
  auto it = handles_.find(h);
  if (it == handles_.end()) {
    // A null handle is ignored without a fault; any other unknown handle is reported and left
    // alone, as freeing it could damage memory the host does not own.
    if (h != nullptr) instr_.faults.push_back("disposeHandle of a handle the host did not give");
    return;
  }
  std::free(*h);
  delete h;
  handles_.erase(it);
}

StringBall* EffectSession::NewBall(const char* const* table, int32_t id, const char* name) {
  auto* ball = new StringBall{id, name, {}};
  for (size_t i = 0; table[i] != kTableEnd; ++i) {
    // The marker is tested before this, so a table of exactly 4096 texts with its marker passes.
    // Without a marker the loop stops here instead of reading on through memory.
    if (i == kMaxBallTexts || table[i] == nullptr) {
      instr_.faults.push_back("string table of ball " + std::to_string(id) + " has no end marker");
      delete ball;
      return nullptr;
    }
    // Copies the text, so the ball does not depend on the module's table afterwards.
    ball->texts.emplace_back(table[i]);
  }
  balls_.insert(ball);
  return ball;
}

const char* EffectSession::BallString(StringBall* ball, int32_t index) {
  // Membership is tested first, so an unknown ball is never dereferenced. The pointer returned
  // below stays good until the ball is disposed of.
  if (balls_.count(ball) == 0 || index < 0 || size_t(index) >= ball->texts.size()) {
    instr_.faults.push_back("ballString(" + std::to_string(index) + ") outside the ball");
    return "";
  }
  return ball->texts[size_t(index)].c_str();
}

const std::vector<std::string>* EffectSession::BallTexts(int32_t id) const {
  for (const StringBall* b : balls_)
    if (b->id == id) return &b->texts;
  return nullptr;
}

void EffectSession::DisposeBall(StringBall* ball) {
  if (instr_.logCalls) instr_.log.push_back({"disposeBall", Hex(ball)});
  if (balls_.erase(ball) == 0) {
    instr_.faults.push_back("disposeBall of a ball the host did not make");
    return;
  }
  delete ball;
}

namespace {
// A parameter starts at its default fields: a definition's `value` may hold what an earlier
// definition left in the module's slot.
void StartAtDefault(ParamSlot& v) {
  ParamSlot::Value& u = v.u;
  switch (v.kind) {
    case ParamIntSlider:
    // Both slider kinds go through intSlider, as they do in ParamState::ValueAt.
    case ParamFixedSlider: u.intSlider.value = u.intSlider.defaultValue; break;
    case ParamAngle: u.angle.value = u.angle.defaultValue; break;
    case ParamCheckbox: u.checkbox.value = u.checkbox.defaultValue; break;
    case ParamColor: u.color.value = u.color.defaultValue; break;
    case ParamPoint:
      u.point.x = u.point.defaultX;
      u.point.y = u.point.defaultY;
      break;
    case ParamPopup: u.popup.value = u.popup.defaultValue; break;
    default: break;
  }
}
}  // namespace

int32_t EffectSession::AddParam(const ParamSlot& definition) {
  ParamState p;
  p.definition = definition;
  p.value = definition;
  // Only the value's copy of the name is terminated; Name() reads the definition's copy with a
  // length limit instead.
  p.value.name[sizeof p.value.name - 1] = 0;
  // Drops whatever pixel pointer and size the module's slot held, so that a layer parameter starts
  // without a picture.
  if (definition.kind == ParamLayer) std::memset(&p.value.u.world, 0, sizeof p.value.u.world);
  StartAtDefault(p.value);
  params_.push_back(p);
  return ErrNone;
}

// Exact names win over labels, and both win over matches without case: with parameters "Mix" and
// "mix", typing "mix" finds the second. Results start at 1 because index 0 is the layer; -1 means
// not found.
int32_t EffectSession::FindParam(const std::string& name) const {
  for (size_t i = 0; i < params_.size(); ++i)
    if (name == params_[i].Name()) return int32_t(i) + 1;
  // A checkbox with an empty name goes by its label (the ball's text, alive while the session is);
  // and people may type either without regard to case.
  for (size_t i = 0; i < params_.size(); ++i)
    if (params_[i].definition.name[0] == 0 && name == params_[i].KnownAs()) return int32_t(i) + 1;
  for (size_t i = 0; i < params_.size(); ++i)
    if (SameText(name, params_[i].KnownAs())) return int32_t(i) + 1;
  return -1;
}

void EffectSession::PrepareInput(const RenderRequest& request) {
  EffectInput& in = context_.input;
  in.quality = request.quality;
  // Second 2.5 becomes 7500 at the scale of 3000, and 25 frames a second give a step of 120.
  in.currentTime = RoundToInt32(request.seconds * in.timeScale);
  in.frameTimeStep = request.fps > 0 ? RoundToInt32(in.timeScale / request.fps) : 100;
  seconds_ = request.seconds;
  rowPad_ = request.rowPadBytes;
  const auto own = layers_.find(0);
  // The size is taken from the frame at the requested time, and is 0 by 0 when no layer is set at
  // index 0.
  const std::shared_ptr<const Image> frame = own != layers_.end() ? own->second.FrameAt(seconds_) : nullptr;
  in.layerWidth = frame ? frame->width : 0;
  in.layerHeight = frame ? frame->height : 0;
  // Reset for each request, because PrepareFrame stores the effect's own origin here.
  in.originX = in.originY = 0;
}

// Opens the session if needed, fills the parameters and asks the effect for its output size. The
// result must be rendered before the next PrepareFrame on this session, which drops the layer
// worlds that the slots refer to.
PreparedFrame EffectSession::PrepareFrame(const RenderRequest& request) {
  if (!open_) Open();
  PreparedFrame frame;
  RenderResult& result = frame.result;
  PrepareInput(request);
  EffectInput& in = context_.input;

  // Sized before any address is taken, as params points into slots and growing it later would
  // leave those pointers dangling. Moving the PreparedFrame keeps them valid, because the vector's
  // storage moves with it.
  frame.slots.resize(static_cast<size_t>(paramCount_));
  frame.params.resize(static_cast<size_t>(paramCount_));
  ForgetLayerWorlds();
  for (int32_t i = 0; i < paramCount_; ++i) {
    FillParam(i, seconds_, frame.slots[size_t(i)], layerWorlds_[i]);
    frame.params[size_t(i)] = &frame.slots[size_t(i)];
  }

  // Prepare-frame: the request is the whole layer. An effect without a handler leaves the size
  // alone and gets an output of the layer's size at origin 0.
  const Rect16 request16{0, 0, int16_t(in.layerHeight), int16_t(in.layerWidth)};
  PixelWorld requested{};
  requested.width = in.layerWidth;
  requested.height = in.layerHeight;
  requested.extent = request16;
  in.extentRect = request16;
  result.error = Call(CmdPrepareFrame, frame.params.data(), &requested);
  if (result.error != 0) {
    result.message = ReplyMessage(reply());
    return frame;
  }
  int32_t outW = in.layerWidth, outH = in.layerHeight;
  // The width decides for all four fields: -1, set by Call, means nothing was written, while 0
  // counts as an answer and gives an empty output.
  if (reply().outWidth >= 0) {
    outW = reply().outWidth;
    outH = reply().outHeight;
    in.originX = reply().outOriginX;
    in.originY = reply().outOriginY;
  }
  // The effect says the frame is unchanged, so the output is a copy of the layer, or empty without
  // one, and Render skips the render command.
  if ((reply().outFlags & OutIdentityFrame) != 0) {
    result.identityFrame = true;
    // Copied from the frame itself: `cond ? frame : Image()` would first copy the frame into a
    // temporary, a third picture beside the layer and the output.
    const auto own = layers_.find(0);
    if (own != layers_.end()) result.output = World::FromImage(*own->second.FrameAt(seconds_), rowPad_);
    else result.output = World(0, 0, rowPad_);
    return frame;
  }
  result.output = World(std::max(outW, 0), std::max(outH, 0), rowPad_);
  // From here the extent describes the output, which may be larger or smaller than the layer.
  in.extentRect = Rect16{0, 0, int16_t(result.output.height()), int16_t(result.output.width())};
  return frame;
}

int32_t EffectSession::RenderPrepared(PreparedFrame& frame) {
  RenderResult& result = frame.result;
  result.error = Call(CmdRender, frame.params.data(), &result.output.record());
  // The message is kept on success too. Damaged padding found below is recorded as a fault and
  // does not change the error returned.
  result.message = ReplyMessage(reply());
  if (!result.output.GuardsIntact()) instr_.faults.push_back("render wrote into the padding of the output rows");
  for (auto& [index, world] : layerWorlds_)
    if (!world.GuardsIntact()) instr_.faults.push_back("render wrote into the padding of a layer");
  return result.error;
}

RenderResult EffectSession::Render(const RenderRequest& request) {
  PreparedFrame frame = PrepareFrame(request);
  if (frame.result.error == 0 && !frame.result.identityFrame) RenderPrepared(frame);
  // A member is not moved out by a plain return, so without the move the result would be copied.
  return std::move(frame.result);
}

}  // namespace orv::host

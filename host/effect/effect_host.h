// SPDX-License-Identifier: MIT
// The effect host: loads an effect module, gives it the records and routines it calls, keeps its
// parameters, and drives its commands (start-up, parameters, prepare-frame, render, shut-down).
// Everything it does for a module is instrumented: a log of host calls, failure injection on the
// N-th call of any routine, interruption injection, and ledgers of what the module holds.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "call_counting.h"
#include "effect_records.h"
#include "frame_cache.h"
#include "module_file.h"
#include "utility_table.h"

namespace orv::host {

// A picture in straight (not premultiplied) ARGB, row after row.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<ArgbPixel> pixels;

  Image() = default;
  Image(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h), ArgbPixel{0, 0, 0, 0}) {}
  ArgbPixel& at(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  const ArgbPixel& at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A pixel world the host owns: the buffer and the record that describes it. Rows may carry
// padding (filled with a guard pattern) so that a module reading or writing past a row shows.
class World {
 public:
  static constexpr uint8_t kGuard = 0xA7;

  World() : World(0, 0) {}
  World(int32_t width, int32_t height, int32_t rowPadBytes = 0);
  static World FromImage(const Image& image, int32_t rowPadBytes = 0);
  /// A world over a picture's own pixels, rows unpadded: no copy, and it keeps the picture alive.
  /// What is written into the world is written into the picture.
  static World Over(std::shared_ptr<const Image> image);
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  World(World&&) noexcept;
  World& operator=(World&&) noexcept;
  ~World();

  PixelWorld& record() { return record_; }
  const PixelWorld& record() const { return record_; }
  int32_t width() const { return record_.width; }
  int32_t height() const { return record_.height; }
  Image ToImage() const;
  bool GuardsIntact() const;
  /// Whether a picture fits the world as it is: the same size, rows padded alike.
  bool Fits(const Image& image, int32_t rowPadBytes) const;
  /// Puts a picture that fits into the world, and the guard pattern back into its padding: the
  /// world is then as FromImage makes it.
  void CopyFrom(const Image& image);

 private:
  std::vector<uint8_t> buffer_;
  std::shared_ptr<const Image> shown_;  // the picture a world made by Over shows, else null
  int32_t pad_ = 0;
  PixelWorld record_{};
};

// A loaded module file: its property list and its bound entry.
class LoadedEffect {
 public:
  /// Reads the property list from the file, checks it names an effect, loads the file and binds
  /// the entry the list names. Throws ModuleError with a message for the user.
  static std::shared_ptr<LoadedEffect> Load(const std::string& path);
  ~LoadedEffect();

  const std::string& path() const { return path_; }
  const PropertyList& properties() const { return properties_; }
  std::string name() const { return properties_.Name(); }
  EffectEntry entry() const { return entry_; }

 private:
  LoadedEffect() = default;
  std::string path_;
  PropertyList properties_;
  void* library_ = nullptr;
  EffectEntry entry_ = nullptr;
};

struct HostCall {
  std::string routine;
  std::string args;
};

// The failable routines of the host, counted and failed by a small id; the names are those of the
// call log and of `failRoutine`. The drawing toolbox's failable calls get ids as they first arrive.
enum RoutineId : uint16_t {
  RoutineSample,
  RoutineSampleArea,
  RoutineIterate,
  RoutineIterateOrigin,
  RoutineGetRoutine,
  RoutineCopyWorld,
  RoutineFillWorld,
  RoutineNewWorld,
  RoutineWorldPort,
  RoutineConvertWorld,
  RoutineTransferWorld,
  RoutineBlendWorlds,
  RoutineBlur,
  RoutineHostTable,
  RoutineNewHandle,
  RoutineLockHandle,
  RoutineCheckoutParam,
  RoutineCheckinParam,
  RoutineAddParam,
  RoutineRegisterUi,
  RoutineNewBall,
  RoutineCount  // the first id a toolbox routine gets
};

/// The id of the routine with that name; a name not seen before gets the next free id.
RoutineId RoutineIdOf(std::string_view name);
const std::string& RoutineName(RoutineId id);

// Calls counted per routine. Kept by id; tests read and reset them by name.
class RoutineCounts {
 public:
  /// One more call of the routine; returns its count.
  int64_t Add(RoutineId id) {
    if (id >= counts_.size()) counts_.resize(size_t(id) + 1, 0);
    return ++counts_[id];
  }
  int64_t& operator[](std::string_view name);
  /// 1 when the routine has been called since the counts were cleared, else 0.
  size_t count(std::string_view name) const;
  void clear() { counts_.assign(counts_.size(), 0); }

 private:
  std::vector<int64_t> counts_;
};

// Test and diagnostics hooks. Failable calls are counted from 1 in the order they arrive, and polls
// likewise, while `counting` is on: in test programs (which set countHostCallsByDefault before their
// first session), not for users, whose renders then pay nothing for them. A failure or interruption
// armed, or the log, counts calls for the while it is set.
struct Instrumentation {
  bool counting = countHostCallsByDefault;
  bool logCalls = false;
  std::vector<HostCall> log;
  int64_t failableCalls = 0;
  RoutineCounts callsByRoutine;

  // Fail one call: the failAt-th failable call overall (failRoutine empty), or the failAt-th call
  // of failRoutine. A handle routine fails by returning 0; the others return failCode.
  int64_t failAt = 0;
  std::string failRoutine;
  int32_t failCode = -9999;
  bool failed = false;  // set when the failure was delivered

  // Interrupt: the interruptAt-th poll (progress, abortCheck or a row of iterate) answers 517.
  int64_t interruptAt = 0;
  int64_t polls = 0;
  int32_t lastProgressDone = 0, lastProgressTotal = 0;

  std::vector<std::string> faults;  // contract breaches seen by the host (message overflow, ...)
};

struct RenderRequest {
  double seconds = 0;
  int32_t quality = 1;  // 1 best, 0 draft
  int32_t rowPadBytes = 0;  // padding of the worlds the host makes, to catch row overruns
  double fps = 0;  // frame rate: frameTimeStep = timeScale / fps, rounded (100 when 0)
};

/// An error code an effect or the effect host answered with, in the user's words.
std::string EffectErrorWords(int32_t code);
/// The effect's message in a reply: "" unless it set OutShowMessage.
std::string ReplyMessage(const EffectReply& reply);
/// A failed command in words: the effect's own message (given with OutShowMessage, in Macintosh
/// Roman) as UTF-8, else the code's words; the code follows in brackets ("... (error 4)").
std::string EffectFailure(int32_t code, const std::string& message);

struct RenderResult {
  int32_t error = 0;
  std::string message;  // the effect's message when it set OutShowMessage
  World output;
  bool identityFrame = false;
};

// A parameter's value at a time; between two keys numbers, colours and points are interpolated
// linearly (rounded to the nearest step), checkboxes and popups hold the earlier key's value.
struct Keyframe {
  double seconds = 0;
  ParamSlot value{};
};

// A frame made ready to render: the parameters at its time and the output world that
// prepare-frame sized (or prepare-frame's error, or the identity copy, in `result`).
struct PreparedFrame {
  std::vector<ParamSlot> slots;
  std::vector<ParamSlot*> params;
  RenderResult result;
};

// How a parameter's value is kept by the host: the definition, the value, and keys when it
// changes over time (then `value` is not used).
struct ParamState {
  ParamSlot definition{};
  ParamSlot value{};
  bool pointInPercent = true;  // a point holds percentages until a user sets pixels
  std::vector<Keyframe> keys;  // sorted by time

  /// The name as the module defined it: up to 32 characters (a 32-character name's end marker
  /// lies beyond the name field).
  std::string Name() const;
  /// What the front end calls it: the name, or a checkbox's label where the name is empty.
  std::string KnownAs() const;
  /// The value at a time (the kind's fields of the value area).
  ParamSlot ValueAt(double seconds) const;
  /// Adds or replaces the key at a time.
  void SetKey(double seconds, const ParamSlot& value);
};

// A layer's pictures: one still, or a sequence of frames at a rate, frame n (from `first`) starting
// at n / fps seconds. The frame shown at a time is the one holding it; times up to 1/65536 s early
// count as that frame, and times outside the sequence show its end frames.
// Frames are held in memory, or, for footage too long to hold, read as they are asked for.
struct LayerSource {
  std::vector<Image> frames{};  // held; none when `reader` reads them
  double fps = 0;
  int32_t first = 0;  // the number of the first frame
  std::shared_ptr<FrameCache<Image>> reader{};
  int32_t Count() const { return reader ? reader->count() : int32_t(frames.size()); }
  /// Frame `index` from the first (0 to Count() - 1): throws what the reader throws.
  std::shared_ptr<const Image> Frame(int32_t index) const;
  std::shared_ptr<const Image> FrameAt(double seconds) const;
  /// The number of the frame holding a time, whether the sequence has it or not.
  int32_t FrameNumberAt(double seconds) const;
};

// One use of an effect: the module's global and instance data, its parameters and the layers.
class EffectSession {
 public:
  explicit EffectSession(std::shared_ptr<LoadedEffect> module);
  ~EffectSession();
  EffectSession(const EffectSession&) = delete;
  EffectSession& operator=(const EffectSession&) = delete;

  const LoadedEffect& module() const { return *module_; }
  Instrumentation& instrumentation() { return instr_; }

  // --- lifecycle ---------------------------------------------------------------------------------
  /// Start-up, parameter definition and instance creation; throws ModuleError with the effect's
  /// message when one fails.
  void Open();
  /// Instance disposal and shut-down (also done by the destructor).
  void Close();
  std::string About();

  /// One raw call of `main` with the host's records; mirrors the handles into the reply first.
  int32_t Call(uint32_t cmd, ParamSlot** params = nullptr, PixelWorld* output = nullptr,
               UiEventRecord* event = nullptr);
  EffectInput& input() { return context_.input; }
  EffectReply& reply() { return reply_.reply; }
  UtilityTable& utils() { return utils_; }

  // --- parameters --------------------------------------------------------------------------------
  const std::vector<ParamState>& params() const { return params_; }
  std::vector<ParamState>& params() { return params_; }
  int32_t paramCount() const { return paramCount_; }
  /// Index of the parameter with that name, or -1.
  int32_t FindParam(const std::string& name) const;

  // --- layers ------------------------------------------------------------------------------------
  /// The picture of a layer parameter (index 0 is the effect's own layer).
  void SetLayer(int32_t index, const Image& image);
  void SetLayer(int32_t index, LayerSource source);
  bool HasLayer(int32_t index) const { return layers_.count(index) != 0; }

  /// Prepare-frame (where the module handles it) and render at a time.
  RenderResult Render(const RenderRequest& request);
  /// The two halves of Render, for rendering one prepared frame again and again.
  PreparedFrame PrepareFrame(const RenderRequest& request);
  int32_t RenderPrepared(PreparedFrame& frame);

  // --- instance data ---------------------------------------------------------------------------
  /// Whether the effect keeps per-instance data (its create gave a handle).
  bool HasInstanceData() const { return instanceData_ != nullptr; }
  /// Flattens the instance (CmdInstanceFlatten) and returns its block's bytes, as many as the
  /// handle create made holds. Throws ModuleError when there is none or flatten fails.
  std::vector<uint8_t> StoreInstance();
  /// Replaces the instance by stored bytes: refused (ModuleError) before any module code runs when
  /// their size is not the instance's; else the bytes go into a new handle and CmdInstanceRecreate
  /// runs on it. A non-zero result, or a handle the host did not give touched meanwhile, means the
  /// data was damaged: the session then gets a fresh instance and ModuleError is thrown.
  void RestoreInstance(const std::vector<uint8_t>& bytes);

  /// For tests: the handle the effect gets as its instance data from the next command on, taken
  /// as it is (a damaged or foreign record); the session's own is not disposed.
  void SetInstanceData(Handle h) { instanceData_ = h; }
  Handle instanceData() const { return instanceData_; }

  // --- options dialog --------------------------------------------------------------------------
  /// The flags start-up put into outFlags (OutHasOptions: the effect has an options dialog).
  uint32_t startupFlags() const { return startupFlags_; }
  /// CmdOptionsDialog with the module's own resources current for the toolbox's dialog manager and
  /// the parameters as at the session's time; the dialog is answered by the script queued for it
  /// (toolbox::ScriptModalDialog, or assist::ScriptDialog). Returns the command's result.
  int32_t OptionsDialog();

  // --- ledgers -----------------------------------------------------------------------------------
  size_t LiveHandles() const { return handles_.size(); }
  size_t LiveBalls() const { return balls_.size(); }
  /// The texts of the live ball with that id (the module's string table), or null.
  const std::vector<std::string>* BallTexts(int32_t id) const;
  size_t LiveWorlds() const { return worlds_.size(); }
  size_t LiveCheckouts() const { return checkouts_.size(); }

  // The routines below are the host side of the records; they are public for the C callbacks.
  struct Context {
    EffectInput input;  // first, so the EffectInput* routines receive leads back here
    EffectSession* session;
  };
  static EffectSession& FromRef(uint32_t ref) {
    return *reinterpret_cast<Context*>(static_cast<uintptr_t>(ref))->session;
  }
  static EffectSession& FromInput(EffectInput* input) { return *reinterpret_cast<Context*>(input)->session; }
  static EffectSession* Current();

  struct NoArguments {
    std::string operator()() const { return {}; }
  };
  /// A failable call: counted, logged with the arguments `describe` gives (called only while the
  /// log is on) and failed when it is the injected one; returns that failure, or 0. With nothing
  /// counted, logged or armed it costs the test of three fields.
  template <class Describe = NoArguments>
  int32_t Enter(RoutineId id, Describe&& describe = {}) {
    if (!Instrumented()) return ErrNone;
    return EnterInstrumented(id, instr_.logCalls ? std::string(describe()) : std::string());
  }
  /// Whether failable calls are counted, logged or armed to fail: a routine called for every pixel
  /// tests this and takes Enter's way only then.
  bool Instrumented() const { return instr_.counting || instr_.failAt != 0 || instr_.logCalls; }
  /// A poll for interruption (progress, abortCheck, a row of iterate): 517 when injected.
  int32_t Poll() {
    if (!instr_.counting && instr_.interruptAt == 0) return ErrNone;
    return ++instr_.polls == instr_.interruptAt ? ErrInterrupted : ErrNone;
  }
  /// Progress of the work in hand; answers like Poll.
  int32_t ReportProgress(int32_t done, int32_t total);
  std::function<void(int32_t done, int32_t total)> onProgress;

  Handle NewHandle(uint32_t size);
  void DisposeHandle(Handle h);
  bool OwnsHandle(Handle h) const { return handles_.count(h) != 0; }

  StringBall* NewBall(const char* const* table, int32_t id, const char* name);
  const char* BallString(StringBall* ball, int32_t index);
  void DisposeBall(StringBall* ball);

  int32_t AddParam(const ParamSlot& definition);
  /// A parameter at a time as the effect sees it. A layer's picture becomes a world kept in
  /// `keep` (left empty when the layer has none: the world's data is then null): the frame itself
  /// (rows unpadded), or with `copyLayer` a copy of it.
  void FillParam(int32_t index, double seconds, ParamSlot& out, World& keep, bool copyLayer = false);
  int32_t Checkout(int32_t index, double seconds, ParamSlot* out);
  int32_t Checkin(ParamSlot* slot);

  /// Worlds made by newWorld, kept until disposeWorld (which also frees the world's port).
  PixelWorld* NewWorld(int32_t width, int32_t height, PixelWorld* out, uint32_t flags = 0);
  bool DisposeWorld(PixelWorld* world);
  /// The drawing port over a newWorld world's own pixels, made on first request; null for a world
  /// the host did not make.
  void* WorldPort(const PixelWorld* world);

  // --- controls ----------------------------------------------------------------------------------
  /// The windows the effect registered its control for (bit k: window kind k), 0 before registerUi.
  uint32_t windowMask() const { return windowMask_; }
  void SetWindowMask(uint32_t mask) { windowMask_ = mask; }
  /// One CmdUiEvent with the parameters as at a render at that time (points in pixels) and the
  /// window's port current. The parameters the effect marked changed are stored back (as
  /// constants, or as keys at that time where they have keys) and their indices added to `changed`.
  int32_t DeliverEvent(UiEventRecord& event, double seconds, void* windowPort, std::set<int32_t>* changed);

  /// hostTable: the product table lent to the module; one still lent when a call returns is a fault.
  void HoldTable() { ++tablesHeld_; }
  void ReleaseTable();
  int32_t LiveTables() const { return tablesHeld_; }

  /// getRoutine: the host routines by selector; each group of routines registers its own.
  void RegisterRoutine(int32_t selector, HostRoutine routine) { routines_[selector] = routine; }
  HostRoutine Routine(int32_t selector) const;
  int32_t rowPadBytes() const { return rowPad_; }

 private:
  int32_t EnterInstrumented(RoutineId id, std::string args);
  void FillUtilityTable();
  int64_t InstanceSize() const;
  void PrepareInput(const RenderRequest& request);
  World FrameWorld(const Image& frame);
  /// Drops the layers' worlds of the frame in hand, and the replaced layers they showed.
  void ForgetLayerWorlds();

  std::shared_ptr<LoadedEffect> module_;
  Context context_{};
  struct ReplyBlock {
    EffectReply reply;
    uint8_t guard[64];
  } reply_{};
  UtilityTable utils_{};
  Instrumentation instr_;
  bool open_ = false;
  bool started_ = false;
  Handle globalData_ = nullptr;
  Handle instanceData_ = nullptr;
  uint32_t startupFlags_ = 0;

  std::map<Handle, size_t> handles_;
  std::set<StringBall*> balls_;
  std::vector<ParamState> params_;
  int32_t paramCount_ = 0;
  std::map<int32_t, LayerSource> layers_;
  std::map<int32_t, World> layerWorlds_;  // params[] layers of the call in hand
  std::vector<LayerSource> retiredLayers_;  // layers replaced while layerWorlds_ may show them
  std::map<ArgbPixel*, std::unique_ptr<World>> worlds_;
  std::map<ArgbPixel*, uint32_t> worldFlags_;  // newWorld's flags: 1 shows a world by colour alone
  std::map<ArgbPixel*, void*> worldPorts_;
  uint32_t windowMask_ = 0;
  struct CheckedOut {
    int32_t index;
    World world;
  };
  std::map<ParamSlot*, CheckedOut> checkouts_;
  std::vector<World> spareWorlds_;  // checked in, their storage kept for the next check-out
  std::exception_ptr layerFailure_;  // a layer frame that a check-out could not read, for after the call
  std::map<int32_t, HostRoutine> routines_;
  int32_t tablesHeld_ = 0;
  int32_t rowPad_ = 0;
  double seconds_ = 0;
  EffectSession* previous_ = nullptr;
};

}  // namespace orv::host

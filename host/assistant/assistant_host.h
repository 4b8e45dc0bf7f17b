// SPDX-License-Identifier: MIT
// The assistant host as tests and the front end drive it: the project in value form, the engine's
// live state, the undo stack, and the instrumentation (call log, failure injection, scripted stop
// requests, ledgers). The operations the modules call are in host_api.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_cache.h"
#include "host_api.h"
#include "tracker_records.h"

namespace orv {
struct ArgbPixel;
struct PixelWorld;
}  // namespace orv

namespace orv::gp {
inline bool operator==(const TDB_TimeRecord& a, const TDB_TimeRecord& b) {
  return a.timeValue == b.timeValue && a.timeScale == b.timeScale;
}
inline bool operator==(const TDB_Ratio& a, const TDB_Ratio& b) { return a.num == b.num && a.den == b.den; }
}  // namespace orv::gp

namespace orv::host::assist {

using gp::TDB_Ratio;
using ArgbPixel = orv::ArgbPixel;
using PixelWorld = orv::PixelWorld;
using gp::TDB_TimeRecord;

// A key's velocities and spatial tangents.
struct KeyShape {
  double inVelocity[4] = {}, outVelocity[4] = {};  // value units per second
  double inTangent[4] = {}, outTangent[4] = {};    // spatial handles, relative to the key
  bool operator==(const KeyShape&) const = default;
};

struct KeyValue {
  int32_t time = 0;  // in the stream's keyTimeScale
  double value[4] = {};
  uint8_t inCode = 1, outCode = 1;  // 1 linear; 0 and 2 follow the velocities
  uint32_t flags = 0;
  std::vector<uint8_t> record{};  // the value of a record stream (kind 1) instead of `value`

  /// Its velocities and tangents; all zero until one is set.
  const KeyShape& shape() const { return shape_.Get(); }
  /// The same, to change.
  KeyShape& EditShape() { return shape_.Edit(); }
  bool operator==(const KeyValue&) const = default;

 private:
  // Most keys are linear without handles: their shape is held apart, and only once one is set,
  // so that such a key costs a third of what it would with its shape in line.
  class ShapeBox {
   public:
    ShapeBox() = default;
    ShapeBox(const ShapeBox& other) : shape_(other.shape_ ? std::make_unique<KeyShape>(*other.shape_) : nullptr) {}
    ShapeBox(ShapeBox&&) noexcept = default;
    ShapeBox& operator=(const ShapeBox& other) {
      if (this != &other) shape_ = other.shape_ ? std::make_unique<KeyShape>(*other.shape_) : nullptr;
      return *this;
    }
    ShapeBox& operator=(ShapeBox&&) noexcept = default;
    const KeyShape& Get() const { return shape_ ? *shape_ : kFlat; }
    KeyShape& Edit() {
      if (!shape_) shape_ = std::make_unique<KeyShape>();
      return *shape_;
    }
    bool operator==(const ShapeBox& other) const { return Get() == other.Get(); }

   private:
    static constexpr KeyShape kFlat{};
    std::unique_ptr<KeyShape> shape_;
  };
  ShapeBox shape_;
};

struct StreamValue {
  int16_t index = 0;
  std::string name{};
  int16_t dimensions = 1;
  uint32_t flags = 0;  // gp::StreamConstant, gp::StreamSpatial, ...
  uint32_t keyTimeScale = 600;
  int16_t kind = 0;
  double constant[4] = {};  // the value while the stream has no keys
  std::vector<KeyValue> keys{};  // ascending times, no two alike
  int16_t recordSize = 0;        // kind 1: bytes of each record value
  std::vector<uint8_t> constantRecord{};  // kind 1: the record while the stream is constant
  bool holdsConstant = true;     // false for a new stream that never held a constant
  bool operator==(const StreamValue&) const = default;
};

/// A layer's sound: stereo 16-bit frames at 44100 Hz, read as they are asked for.
class Sound {
 public:
  /// Reads frames first to first + count - 1 into `out`, two samples a frame; throws
  /// std::runtime_error saying why it cannot.
  using Reader = std::function<void(int64_t first, int64_t count, int16_t* out)>;
  Sound(int64_t frames, Reader read) : frames_(frames), read_(std::move(read)) {}
  int64_t FrameCount() const { return frames_; }
  /// Frames first to first + count - 1, all within FrameCount(); throws what the reader throws.
  void Read(int64_t first, int64_t count, int16_t* out) const { read_(first, count, out); }

 private:
  int64_t frames_;
  Reader read_;
};

// One frame of a layer's source, ArgbPixel bytes row after row.
struct SourceFrame {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> argb;
};

// A layer's source: footage (one still, or frames at a rate) or a size without pixels. Its frames
// are held, or read as they are asked for (footage too long to hold).
struct SourceValue {
  int16_t width = 0, height = 0;
  uint32_t flags = 0;      // sourceFlags of the source item
  std::string footage{};   // the file it came from, as the project names it
  double fps = 0;          // frames per second; 0 for a still
  std::shared_ptr<const std::vector<SourceFrame>> frames{};  // held; none (and no reader): no pixels
  std::shared_ptr<FrameCache<SourceFrame>> reader{};         // or read as asked for
  int32_t FrameCount() const;
  /// Frame `index` (0 to FrameCount() - 1); throws std::exception naming the file when a frame
  /// read cannot be, or has not the source's size.
  std::shared_ptr<const SourceFrame> Frame(int32_t index) const;
  std::string audio{};     // the WAV file of its sound, as the project names it
  std::shared_ptr<const Sound> sound{};  // none: no audio
  bool operator==(const SourceValue&) const = default;
};

// An applied effect: which installed effect (by match name); its parameter p is stream
// (e + 1) * 64 + (p - 1) of the layer.
struct EffectValue {
  std::string matchName{};
  bool operator==(const EffectValue&) const = default;
};

struct LayerValue {
  std::string name{};
  TDB_TimeRecord offset{0, 1};   // composition time of layer time 0
  TDB_Ratio stretch{1, 1};       // composition seconds per layer second; negative plays backwards
  std::vector<StreamValue> streams{};  // ascending index
  SourceValue source{};
  std::vector<EffectValue> effects{};  // in order
  // Layer times of the layer's first frame and of its end; unset: the source's extent.
  std::optional<TDB_TimeRecord> inPoint{}, outPoint{};
  bool audioOn = true;  // its sound is heard (when the source has any)
  bool operator==(const LayerValue&) const = default;
};

struct SelectedKeys {
  int32_t layer = 0;  // index in the composition
  int16_t stream = 0;
  std::vector<int16_t> keys{};  // ascending
  bool operator==(const SelectedKeys&) const = default;
};

struct CompValue {
  std::string name{};
  int16_t width = 640, height = 480;
  TDB_TimeRecord frameDuration{1, 30};
  TDB_TimeRecord duration{10, 1};
  int16_t resolution[2] = {1, 1};  // divisors of drawn frames: horizontal, vertical
  std::vector<LayerValue> layers{};
  std::vector<SelectedKeys> selection{};
  std::vector<TDB_TimeRecord> workArea{};  // {start, end}; empty: the whole composition
  bool operator==(const CompValue&) const = default;
};

struct ProjectValue {
  std::vector<CompValue> comps{};
  int32_t activeComp = -1, activeLayer = -1;  // the active layer is activeLayer of comps[activeComp]
  bool operator==(const ProjectValue&) const = default;
};

/// Checks a project for what the engine cannot hold; returns an empty text when it is sound,
/// else what is wrong and where ("comps[0].layers[1].streams[2]: ...").
std::string ValidateProject(const ProjectValue& project);

/// Reads exactly `size` bytes of a WAV from byte `at` into `out`, or throws std::runtime_error
/// saying why it cannot.
using WavBytesAt = std::function<void(uint64_t at, size_t size, uint8_t* out)>;
/// The sound of a WAV of `size` bytes (16-bit PCM, 44100 Hz, 1 or 2 channels; a mono WAV is heard
/// on both channels): its header is checked now, throwing std::runtime_error saying what is wrong,
/// and its samples are read as they are asked for.
std::shared_ptr<const Sound> WavSound(uint64_t size, WavBytesAt read);
/// The same of a WAV file, any size the format allows. Samples are read from the file by name, a
/// span at a time: a read throws, naming the file, once the file has changed or gone.
std::shared_ptr<const Sound> OpenWavFile(const std::string& path);
/// Sound held in memory as stereo frames.
std::shared_ptr<const Sound> HeldSound(std::vector<int16_t> frames);

/// Runs fn(context) inside a host failure frame: answers the code a FailMirnErr brought back to
/// the frame, or 0. What the module leaves (groups, ledgers) is the caller's to check.
int32_t RunInHostFrame(void (*fn)(void* context), void* context);

/// Puts the host back to its start: no project, no menus, no balls, empty log and undo stack,
/// no dialog answers or dialog history.
void ResetHost();
/// Replaces the engine's project and empties the undo stack; throws std::invalid_argument with
/// ValidateProject's text. A project moved in is held once: its keys are moved, not copied.
void LoadProject(ProjectValue project);
/// The engine's project as it stands.
ProjectValue SaveProject();
/// The same, moved out of the engine (no copy of its keys), which is left without a project.
ProjectValue TakeProject();

gp::BEE_ItemH CompHandle(int32_t comp);
gp::BEE_LayerH LayerHandle(int32_t comp, int32_t layer);
void SetActiveLayer(int32_t comp, int32_t layer);  // -1, -1: none

/// Undo stack: one entry per closed group, newest last.
std::vector<std::string> UndoNames();
/// Undoes the newest group: streams and selection return exactly to their state before it.
/// False when there is none, or it was closed while its state before it was not kept.
bool Undo();
/// Whether an undo group keeps the project's state before it, for Undo (on unless turned off): a
/// command run by a user never undoes, and that state would be a second copy of every key.
void KeepUndoStates(bool on);

// Instrumentation.
struct HostCall {
  std::string name;
  std::string args;
};
const std::vector<HostCall>& CallLog();
void ClearCallLog();
/// Whether the calls are logged (on unless turned off): a command run by a user turns it off, as
/// its log would grow with the work (a long track answers millions of calls). Counting and
/// injected failures go on either way.
void LogCalls(bool on);
/// Host calls that can fail (those answering an error code) made since the last ClearCallLog.
int32_t FallibleCallCount();
/// Makes the nth fallible call from now (counted from 1) answer `code` without doing its work;
/// calls that release something still release it. An empty routine counts every routine.
void InjectFailure(int32_t nth, int32_t code, const std::string& routine = "");
void ClearInjection();
/// Answers of AbortInQueue, one per call; calls beyond the script answer 0.
void ScriptAbort(std::vector<int32_t> answers);

/// Objects that the modules own now (selections, stream copies, handles), by kind.
struct Ownership {
  int32_t selections = 0, lists = 0, streams = 0, handles = 0, balls = 0, lockedLists = 0, openResFiles = 0, files = 0;
  bool operator==(const Ownership&) const = default;
};
Ownership ModuleOwnership();
bool GroupOpen();

/// Problems the host noticed: a wrapper called without its G_inCoDE raise, an edit outside an undo
/// group, a key edit on a live stream, "Exception Underflow". Cleared by TakeProblems.
std::vector<std::string> TakeProblems();

// What the modules showed.
struct MenuItem {
  int32_t command = 0;
  std::string text;
  int32_t menu = 0, position = 0;
  bool enabled = false;
};
const std::vector<MenuItem>& MenuItems();
const std::vector<std::string>& StatusHistory();
const std::vector<std::string>& Reports();

// Installed effects: what FLT_InqNumPF and FLT_InqPFInfo number from 1, and what
// BEE_CmdApplyEffect defines an instance from.
struct InstalledParam {
  int32_t kind = 0;       // the ParamSlot kind (0 layer, 6 point, ...)
  std::string name;
  int16_t dimensions = 1;
  double defaultValue[4] = {};  // a point's in percent of the source's size
};
struct InstalledEffect {
  std::string fileName{}, matchName{}, displayName{};
  std::vector<InstalledParam> params{};  // the layer parameter first
};
/// The stream an effect's parameter starts with: constant at its default (a point's percent of
/// the source's size, in source pixels), named as the parameter.
StreamValue DefaultParamStream(const InstalledParam& param, int16_t index, uint32_t keyTimeScale,
                               const SourceValue& source);
/// A module file of the plug-in folder that could not be installed: its match name when its
/// property list reads and it is an effect, and why, naming the file.
struct SkippedModule {
  std::string path{}, matchName{}, why{};
};
/// Replaces the installed effects (numbered from 1 in this order) and the skipped modules.
void SetInstalledEffects(std::vector<InstalledEffect> effects, std::vector<SkippedModule> skipped = {});
const std::vector<InstalledEffect>& InstalledEffects();
/// Why no installed effect carries the match name: none is installed, or the module that carries
/// it was skipped (the reason, naming its file).
std::string MissingEffectText(const std::string& matchName);

// What the effect host lends the bitmap routines: its point sampler and its four-channel blur in
// place. Without them PF_SubpixelSample_Premul and PF_FastBlur_Premul answer kHostErrParam.
struct PixelServices {
  ArgbPixel (*sample)(const PixelWorld& world, int32_t x, int32_t y) = nullptr;  // x, y in 16.16
  void (*blur)(PixelWorld& world, double radius) = nullptr;
};
void SetPixelServices(const PixelServices& services);

/// Bitmap worlds the modules hold now.
int32_t LiveBitmapWorlds();
/// Lets an unlocked world's pixels go as memory runs short: they become garbage, and the next lock
/// that asks (BM_LockPixels or BM_LoadLockPixels with 1 first) reports it. False for a locked world.
bool PurgeWorldPixels(gp::BM_WorldH world);

// Files in memory for the chunk library.
/// A file over the bytes given, read and written at a position from 0.
gp::FILE_H NewMemoryFile(std::vector<uint8_t> bytes = {});
const std::vector<uint8_t>& MemoryFileBytes(gp::FILE_H file);
void DisposeMemoryFile(gp::FILE_H file);

/// Answers of the file dialogs (FILE_New), one per dialog in turn: a path, or an empty text for
/// the user's cancel. Dialogs beyond the script are cancelled.
void ScriptFileDialogs(std::vector<std::string> answers);
/// What the file dialogs asked, and the answer each got ("" cancelled).
struct FileRequestRecord {
  int16_t kind = 0;
  std::string prompt, name, typeFilter, extensionFilter, answer;
};
const std::vector<FileRequestRecord>& FileRequests();
void ClearFileRequests();
/// What happened to the files the modules named, for the user, in order: "no such file \"a.KS\"",
/// "cannot write \"b.KS\": no such folder \"nodir\"", "wrote x.json.KS". Kept with the requests.
const std::vector<std::string>& FileNotes();
/// A file the command reads or writes itself, and how messages name it ("the project").
struct ProtectedFile {
  std::string path, what;
};
/// Until the host is reset, a module may not write these files, by any name of theirs (a link,
/// another spelling): FILE_Create and FILE_Open for writing answer kHostErrIO and note why
/// ("cannot write \"p.KS\": it is the project \"p.KS\""), also in RefusedWrites.
void ProtectFiles(const std::vector<ProtectedFile>& files);
/// The notes of the writes refused so, in order.
const std::vector<std::string>& RefusedWrites();

}  // namespace orv::host::assist

// SPDX-License-Identifier: MIT
// The host's live objects behind the handles it hands out, and the instrumentation every exported
// operation goes through. Internal to the host library.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "assistant_host.h"
#include "atomic_file.h"
#include "host_api_files.h"
#include "module_file.h"

namespace orv {
struct GrafPort;  // toolbox.h
}

namespace orv::host::assist {

using namespace orv::gp;

enum class Owner { Host, Module };

// A host list: the record the modules see, then the items.
struct List {
  ListRecord record{};
  ListRecord* master = &record;
  uint32_t itemSize = 4;
  std::vector<uint8_t> items;
  int32_t locks = 0;
  Owner owner = Owner::Host;
  bool isSelection = false;  // the top list of a keyframe selection (its inner lists belong to it)
  // The module's item functions (LIST_SetFuncs): disposal of an item, order of two items.
  void (*disposeItem)(void* item) = nullptr;
  int32_t (*compareItems)(const void* a, const void* b) = nullptr;

  LIST_H handle() { return &master; }
  int32_t count() const { return int32_t(items.size() / itemSize); }
  uint8_t* at(int32_t i) { return items.data() + size_t(i) * itemSize; }
  void Sync() { record.count = int16_t(count()); }
};

struct Layer;

struct Stream {
  StreamHeader header{};
  StreamHeader* master = &header;
  StreamValue value;  // keys and constant; the header mirrors dimensions, flags, scale and kind
  Owner owner = Owner::Host;
  Layer* layer = nullptr;  // the layer it belongs to (a copy: the layer it was copied from)
  ListRecord keyList{};    // what the header's keyList shows: the key count at +8
  ListRecord* keyListMaster = &keyList;
  bool implicit = false;   // one of streams 0 to 9 that the project did not give: saved once changed

  TDB_StreamH handle() { return &master; }
  void SyncHeader();
};

struct Comp;

// An applied effect's host records: the parade entry's effect record and its parameter sequence.
struct AppliedEffect {
  FLT_EffectRecord record{};
  FLT_EffectRecord* master = &record;
  FLT_SeqRecord seq{};
  FLT_SeqRecord* seqMaster = &seq;
  int32_t installed = 0;  // index into the installed effects, from 0
  std::string matchName;
};

// A layer's streams by index. Its own streams 0 to 9 that the project does not give are made when
// first asked for, constant at their defaults: a layer that holds nothing costs little.
class LayerStreams {
 public:
  using Map = std::map<int16_t, Stream*>;

  /// Streams 0 to 9 made from here on belong to `layer`, their key times at `keyTimeScale`.
  void Reset(Layer* layer, uint32_t keyTimeScale) {
    layer_ = layer;
    implicitScale_ = keyTimeScale;
    made_.clear();
  }
  Map::iterator find(int16_t index) const {
    Make(index);
    return made_.find(index);
  }
  size_t count(int16_t index) const { return IsOwn(index) ? 1 : made_.count(index); }
  Stream*& operator[](int16_t index) {
    Make(index);
    return made_[index];
  }
  /// Gives the layer its own `stream` at `index`, none made for it first.
  void Put(int16_t index, Stream* stream) { made_[index] = stream; }
  /// The streams made so far, by index.
  Map::iterator begin() const { return made_.begin(); }
  Map::iterator end() const { return made_.end(); }
  void clear() { made_.clear(); }

 private:
  static bool IsOwn(int16_t index) { return index >= 0 && index < 10; }
  void Make(int16_t index) const;  // project.cpp

  Layer* layer_ = nullptr;
  uint32_t implicitScale_ = 600;
  mutable Map made_;  // making a default stream changes nothing a reader sees
};

struct Layer {
  BEE_Layer record{};
  BEE_Layer* master = &record;
  ItemRecord sourceRecord{};  // the source item: sourceFlags
  ItemRecord* sourceMaster = &sourceRecord;
  SourceValue source;
  std::vector<std::unique_ptr<AppliedEffect>> effects;
  List* parade = nullptr;
  std::string name;
  TDB_TimeRecord offset{0, 1};
  TDB_Ratio stretch{1, 1};
  std::optional<TDB_TimeRecord> inPoint, outPoint;
  uint32_t sourceStamp = 0;  // the change counter when its source was last set
  LayerStreams streams;
  Comp* comp = nullptr;
  int32_t index = 0;

  BEE_LayerH handle() { return &master; }
};

struct Comp {
  ItemRecord record{};
  ItemRecord* master = &record;
  std::string name;
  int16_t width = 0, height = 0;
  TDB_TimeRecord duration{0, 1};
  std::vector<Layer*> layers;
  int32_t index = 0;
  std::vector<TDB_TimeRecord> workArea;  // {start, end}, or empty for the whole composition

  BEE_ItemH handle() { return &master; }
};

struct HandleBlock {
  std::vector<uint8_t> bytes;
  void* master = nullptr;
  Owner owner = Owner::Module;
};

struct Ball {
  int32_t id = 0;
  std::vector<std::string> strings;
};

struct ResFile {
  ResFileRecord record{};
  ResFileRecord* master = &record;
  std::vector<Resource> resources;
  int32_t opens = 0;
};

struct UndoGroup {
  std::string name;
  std::optional<ProjectValue> before;  // none while KeepUndoStates is off
};

struct BitmapWorld {
  BM_WorldRecord record{};
  BM_WorldRecord* master = &record;
  std::vector<uint8_t> pixels;
  int32_t locks = 0;
  orv::GrafPort* port = nullptr;  // a world over a port draws into the port's pixels
  bool purged = false;            // the pixels were let go while unlocked (PurgeWorldPixels)
  BM_WorldH handle() { return &master; }
};

// A host file. One in memory only (no path) is always readable and writable; one on disk, chosen
// through FILE_New, holds its bytes while it is open: read whole at FILE_Open(1), put on disk by
// FILE_Close after FILE_Open(2), replacing the file on disk only when all of it is written.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  FILE_Record record{};  // the path on disk; empty for a file in memory only
  FILE_Record* master = &record;
  int16_t openAs = 0;         // 0 closed, kFileRead or kFileWrite
  std::unique_ptr<host::AtomicFile> disk;  // the file being written
  Owner owner = Owner::Host;
  FILE_H handle() { return &master; }
  bool onDisk() const { return record.name[0] != 0; }
  bool readable() const { return !onDisk() || openAs != 0; }
  bool writable() const { return !onDisk() || openAs == kFileWrite; }
};

// A chunk file over a host file: the chunks being written, whose lengths are patched at their end.
struct ChunkFile {
  SLU_Record record{};
  SLU_Record* master = &record;
  MemoryFile* file = nullptr;
  std::vector<size_t> open;  // offsets of the length words of chunks being written
  SLU_H handle() { return &master; }
};

struct HostState {
  // Objects, keyed by the handle the modules hold.
  std::map<const void*, std::unique_ptr<List>> lists;
  std::map<const void*, std::unique_ptr<Stream>> streams;
  std::map<const void*, std::unique_ptr<Layer>> layers;
  std::map<const void*, std::unique_ptr<Comp>> comps;
  std::vector<Comp*> compOrder;
  std::map<const void*, std::unique_ptr<HandleBlock>> handles;
  std::map<const void*, std::unique_ptr<Ball>> balls;
  std::map<const void*, std::unique_ptr<ResFile>> resFiles;
  int16_t currentRefNum = 0;

  Layer* activeLayer = nullptr;
  Comp* activeComp = nullptr;

  bool groupOpen = false;
  UndoGroup group;
  std::vector<UndoGroup> undo;
  bool keepUndoStates = true;

  int32_t nextCommand = 1000;
  std::vector<MenuItem> menu;
  std::vector<std::string> status, reports;

  std::vector<InstalledEffect> installed;
  std::vector<SkippedModule> skippedModules;  // of the plug-in folder, for MissingEffectText
  PixelServices pixels;
  std::map<const void*, std::unique_ptr<BitmapWorld>> worlds;
  std::map<const void*, std::unique_ptr<MemoryFile>> files;
  std::map<const void*, std::unique_ptr<ChunkFile>> chunkFiles;
  std::vector<std::string> fileAnswers;  // the file dialogs' answers to come ("" cancels)
  std::vector<FileRequestRecord> fileRequests;
  std::vector<std::string> fileNotes;  // FileNotes()
  std::map<std::string, std::string> protectedFiles;  // FileIdentity: the note's naming of the file
  std::vector<std::string> refusedWrites;             // RefusedWrites()
  int32_t nextLayerId = 1;
  uint32_t changeCounter = 0;  // BEE_Now: counts source changes

  // Instrumentation.
  std::vector<HostCall> log;
  bool logging = true;
  int32_t fallibleCalls = 0;
  int32_t injectAt = 0, injectCode = 0, injectSeen = 0;
  std::string injectRoutine;
  std::vector<int32_t> abortScript;
  size_t abortCalls = 0;
  int32_t clickAtFrame = -1;  // ScriptClickAtFrame's frame until the click is posted
  bool clickSeen = false;     // AbortInQueue answered a posted click
  std::vector<std::string> problems;
};

HostState& H();

/// Logs a call that cannot fail.
void Log(const char* name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/// Logs a call that can fail and answers the injected code for it, 0 when none.
int32_t Enter(const char* name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int32_t Enter(const char* name);
void Problem(const std::string& text);

/// A time record as the call log shows it: "value/scale", or "null".
inline std::string T(const TDB_TimeRecord* t) {
  return t ? std::to_string(t->timeValue) + "/" + std::to_string(t->timeScale) : std::string("null");
}

/// floor(n / d), for a divisor of either sign.
inline int64_t FloorDiv(int64_t n, int64_t d) { return n / d - ((n % d != 0) && ((n < 0) != (d < 0))); }

/// Runs `work`, which answers a host error code; when the memory it needs cannot be had, answers
/// kHostErrMemory instead, as the routine's callers test: no exception may cross a module's frames.
template <class Work>
int32_t WithinMemory(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return kHostErrMemory;
  }
}

// Lookups of handles; null when the handle is not one of the host's.
List* FindList(const void* handle);
Stream* FindStream(const void* handle);
Layer* FindLayer(const void* handle);
Comp* FindComp(const void* handle);
/// The layer whose source item this is, or null.
Layer* FindSourceLayer(const void* item);
/// A layer source's duration: its frame count over its rate; 0 for a still or no pixels.
TDB_TimeRecord SourceDuration(const Layer& layer);
MemoryFile* FindFile(const void* handle);

List* NewList(uint32_t itemSize, Owner owner);
void DisposeList(List* list);  // and, for a selection, its inner lists
/// Inserts a copy of `item` before item `index`; kHostErrMemory when the list cannot grow.
int32_t InsertItem(List& list, int32_t index, const void* item);

// Selections in value form (layer handles instead of indices).
struct SelectionItem {
  Layer* layer;
  int16_t stream;
  std::vector<int16_t> keys;
};
std::vector<SelectionItem> ReadSelection(List* selection);
List* BuildSelection(const std::vector<SelectionItem>& items, Owner owner);
/// Replaces the composition's selection (the old one is disposed).
void SetCompSelection(Comp* comp, List* selection);
/// Keeps the composition's selection on the same keys after a key of a live stream was
/// inserted (delta 1) or deleted (delta -1) at index `at`.
void ShiftSelectedKeys(Layer* layer, int16_t stream, int16_t at, int32_t delta);

/// Key code 3: the key's value holds up to the next key.
constexpr uint8_t kHoldCode = 3;
/// The value of a stream of doubles at grid position x (keys interpolated by their codes).
void ValueAt(const StreamValue& value, double x, double* out);
/// The values TDB_GetKeyF fills and BEE_CmdSetStreamFPV takes: x and y (x alone on a stream of one
/// dimension). Their callers hold two; the stream's further dimensions are left as they are.
inline int XYCount(const StreamValue& value) { return value.dimensions < 2 ? value.dimensions : 2; }
/// The index of the key at a grid time, or -1.
int32_t KeyIndexAt(const Stream& stream, int32_t gridTime);
/// What the header's constantValue shows: the first word of the constant, 0x80000000 for none.
int32_t ConstantWord(const StreamValue& value);

Stream* NewStream(StreamValue value, Layer* layer, Owner owner);
/// The stream's value of dimension d at x units of its key time scale (its keys, or its constant).
double StreamValueAt(const StreamValue& value, double x, int d);
/// A key on the curve at that time, the curve unchanged (TDB_InsertKey without a value).
int32_t InsertKeyOnCurve(TDB_StreamH handle, const TDB_TimeRecord* time);
/// The answer to a key added to a stream that holds 32767 keys already (key indices are int16):
/// kHostErrMemory, its reason noted in words.
int32_t StreamFull();
void DisposeStream(Stream* stream);

// Exact time helpers: a time on a stream's key grid (nearest unit, halves up), and key lookup.
bool ToKeyGrid(const TDB_TimeRecord& t, uint32_t scale, int32_t* out);
int32_t LayerToComp(const Layer* layer, const TDB_TimeRecord& in, TDB_TimeRecord* out);
int32_t CompToLayer(const Layer* layer, const TDB_TimeRecord& in, TDB_TimeRecord* out);

/// Unit factor of a stream: user value = internal value * factor.
double UserUnitFactor(int16_t streamIndex);

// Resource files: one per loaded module, its resources read from the module's file.
ResFileH NewResFile(std::vector<Resource> resources);
void DisposeResFile(ResFileH file);
/// A resource of the current resource file (UseResFile), or null.
const Resource* FindResource(const std::string& type, int32_t id);

/// Gives a layer its source (size, flags, pixels) and its applied effects (parade, sequences).
void SetLayerSource(Layer* layer, const SourceValue& source);
/// Rebuilds the layer's applied effects from value form; unknown match names are refused by
/// ValidateProject before this runs.
void SetLayerEffects(Layer* layer, const std::vector<EffectValue>& effects);
std::vector<EffectValue> LayerEffects(const Layer* layer);
void DropLayerEffects(Layer* layer);  // the parade too
/// The installed effect with that match name (the last one carrying it), or -1.
int32_t FindInstalled(const std::string& matchName);
/// Forgets the composition windows, their ports and the sound (capture.cpp).
void ResetCompWindows();

// Project in value form.
ProjectValue Snapshot();
void RestoreStreamsAndSelection(const ProjectValue& project);

}  // namespace orv::host::assist

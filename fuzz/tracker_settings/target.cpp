// SPDX-License-Identifier: MIT
// Tracker settings files: the file's outer chunk, then the tracker's 'LIST' 'Lpnt' chunk with its
// settings atom and six streams (TDB_ReadStream), read into a tracker model over the assistant
// host, as the tracker's load command does. A refused file must change nothing the model owns.
// With ORVANE_FUZZ_SAVE_SEED=<file> the first run also writes a settings file, for the corpus.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "effect_bridge.h"
#include "fuzz_support.h"
#include "tracker_model.h"

namespace {

using namespace orv::latchpoint;
using namespace orv::host::assist;
using orv::Fixed;
using orv::Rect16;

// Builds an 8 by 8 layer with one held frame, every byte 0x80, and constant streams 2 to 5. The
// indices are pushed in ascending order, as LayerValue requires; stream 5 has one dimension, the
// others two.
LayerValue Layer(const char* name) {
  auto frames = std::make_shared<std::vector<SourceFrame>>();
  frames->push_back({8, 8, std::vector<uint8_t>(8 * 8 * 4, 0x80)});
  LayerValue l;
  l.name = name;
  for (int16_t index : {2, 3, 4, 5}) {
    StreamValue s;
    s.index = index;
    s.dimensions = index == 5 ? 1 : 2;
    s.flags = orv::gp::StreamConstant;
    l.streams.push_back(s);
  }
  l.source.width = 8;
  l.source.height = 8;
  l.source.flags = 0x20;
  l.source.fps = 30;
  l.source.frames = std::move(frames);
  return l;
}

// Owns everything one input needs. It is built anew for each input, so nothing read from one file
// carries over to the next, and its destructor checks that the ownership counts are back to zero.
struct Tracker {
  TrackerModel m{};
  BM_WorldH world = nullptr;

  Tracker() {
    ResetHost();
    InstallEffectHostPixels();
    ProjectValue p;
    CompValue c;
    c.name = "comp";
    c.layers = {Layer("tracked"), Layer("target")};
    p.comps = {c};
    p.activeComp = 0;
    p.activeLayer = 0;
    LoadProject(p);
    if (STR_NewBall(kStrings, kAssistantId, kStrings[0], 1, &Module().ball) != 0) orv::fuzz::Fault("no ball");
    const Rect16 frame{0, 0, 8, 8};
    if (BM_NewWorld(nullptr, 8, &frame, 32, 0, 0, &world) != 0) orv::fuzz::Fault("no world");
    if (InitTrackerModel(&m, LayerHandle(0, 0), world, false) != 0) orv::fuzz::Fault("no model");
    // A point with keys at two times, so the saved streams hold keys.
    for (int k = 0; k < 2; ++k) {
      TrackPoint& p0 = m.points.point[0];
      const Fixed f[4] = {1 << 16, 1 << 16, (4 + k) << 16, (4 + k) << 16};
      // The search rectangle is the feature rectangle grown by 1.0 (65536) on each side: the first
      // two edges move down, the last two up. For k = 0, feature 1, 1, 4, 4 gives search 0, 0, 5,
      // 5; for k = 1, feature 1, 1, 5, 5 gives 0, 0, 6, 6.
      for (int i = 0; i < 4; ++i) p0.featureRect[i] = f[i], p0.searchRect[i] = f[i] + (i < 2 ? -65536 : 65536);
      p0.confidence = 90;
      // Times 0/600 and 20/600, so the two keys lie 1/30 second apart.
      const TDB_TimeRecord t{k * 20, 600};
      SetPointsAt(&m, &t, &m.points);
    }
  }
  ~Tracker() {
    // The model goes before the world it was set up with, and the ball must be gone before the
    // ownership comparison, which expects zero of every kind.
    if (DisposeTrackerModel(&m) != 0) orv::fuzz::Fault("cannot dispose the model");
    BM_DisposeWorld(world);
    STR_DisposeBall(Module().ball);
    Module().ball = nullptr;
    if (LiveBitmapWorlds() != 0 || !(ModuleOwnership() == Ownership{})) orv::fuzz::Fault("the model left things alive");
    ResetHost();
  }
};

struct Context {
  TrackerModel* m;
  SLU_H slu;
};

// Writes the model inside the same outer chunk that FuzzOne descends into. The first step to
// answer an error stops the rest, and the bytes are written out before the memory file that holds
// them is disposed.
void SaveSeed(TrackerModel* m, const char* path) {
  FILE_H file = NewMemoryFile();
  SLU_H slu = nullptr;
  SLU_Chunk outer{};
  if (SLU_InitFile(file, 0, &slu) || SLU_BeginChunkWrite(slu, kRifx, 0, kSluForm, &outer) ||
      WriteSettingsChunk(m, slu) || SLU_EndChunkWrite(slu, &outer))
    orv::fuzz::Fault("cannot save a settings file");
  const std::vector<uint8_t>& bytes = MemoryFileBytes(file);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  SLU_DisposeFile(slu);
  DisposeMemoryFile(file);
}

}  // namespace

void orv::fuzz::FuzzOne(const uint8_t* data, size_t size) {
  Tracker t;
  if (const char* seed = std::getenv("ORVANE_FUZZ_SAVE_SEED")) {
    static bool saved = false;
    if (!saved) SaveSeed(&t.m, seed), saved = true;
  }
  // Taken after the tracker and any seed are made, so the model's own objects count on both sides
  // of the comparison.
  const Ownership before = ModuleOwnership();
  FILE_H file = NewMemoryFile(std::vector<uint8_t>(data, data + size));
  SLU_H slu = nullptr;
  if (SLU_InitFile(file, 0, &slu) != 0) Fault("cannot open a memory file");
  SLU_Chunk outer{};
  // An error here is an ordinary refusal: the read is skipped, but the cleanup and the ownership
  // check still run.
  int32_t err = SLU_Descend(slu, kRifx, kSluForm, nullptr, &outer, 0);
  Context c{&t.m, slu};
  if (err == 0)
    err = RunInHostFrame([](void* p) {
      auto* c = static_cast<Context*>(p);
      const int32_t e = ReadSettingsChunk(c->m, c->slu, nullptr);
      // The host records a wrapper called without this raise as a problem.
      ++G_inCoDE;
      FailMirnErr(e);
    }, &c);
  SLU_DisposeFile(slu);
  DisposeMemoryFile(file);
  // Holds for accepted files as well as refused ones.
  if (!(ModuleOwnership() == before)) Fault("reading a settings file changed what the module owns");
}

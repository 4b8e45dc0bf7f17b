// SPDX-License-Identifier: MIT
// What a mouse capture in the composition window calls: the work area, a layer's source size and
// transform, matrices, frame rates and time texts, the composition's window, view and timeline,
// the preferences and sound worlds (logged; nothing is played), and the watchdog of waits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "capture.h"
#include "composition_window.h"
#include "host_api_capture.h"
#include "host_state.h"
#include "classlib/window_host.h"
#include "sound_worlds.h"

namespace orv::gp {

// The host's composition objects: one per composition window, made by GetCComp.
class HostComp : public CComp {
 public:
  HostComp(CCompWindow* w, CPanoProjItem* v, CPanoSequencer* s) {
    window_ = w;
    view_ = v;
    sequencer_ = s;
  }
};

}  // namespace orv::gp

namespace orv::host::assist {
namespace {

// WindowOf recognizes a window by the addresses of its parts, so a Window has to stay where it was
// made; the unique_ptr in the map keeps it in place.
struct Window {
  const Comp* comp = nullptr;
  // Four bytes a pixel. The port draws into this storage, so it must not be resized while the port
  // lives, and DisposePort has to run before it is freed.
  std::vector<uint8_t> pixels;
  GrafPort* port = nullptr;
  CCompWindow window;
  CPanoProjItem view;
  CPanoSequencer sequencer;
  std::unique_ptr<HostComp> object;
};

// A sound world with its two levels of pointers: the handle is the address of master, which points
// at world, and world.samples is the address of samplesMaster, which points at the sample data.
// The box must not move, or these pointers would lead to the old place.
struct WorldBox {
  SND_World world;
  SND_World* master;
  std::vector<int16_t> samples;  // frameCount stereo frames
  int16_t* samplesMaster;
};

struct CaptureState {
  CompWindowSetup setup;
  std::map<int32_t, std::unique_ptr<Window>> windows;  // by composition index
  std::map<std::pair<int32_t, uint32_t>, int32_t> needles;  // time -> times drawn
  // Calls look a handle up here by its address, without reading through it, so a released one is
  // refused rather than followed.
  std::set<const void*> sound;  // worlds and play specs
  std::map<const void*, std::unique_ptr<WorldBox>> worlds;
  std::set<std::unique_ptr<int32_t>> plays;
};

CaptureState& C() {
  static CaptureState state;
  return state;
}

Window* WindowOf(const void* part) {
  for (auto& [index, w] : C().windows)
    if (part == &w->window || part == &w->view || part == &w->sequencer) return w.get();
  return nullptr;
}

// The host's failure frame ends a wait that cannot end.
void HostWatchdog(const char* message) {
  // The problem, the report and the error answer are noted before FailMirnErr, because that call
  // hands control to the failure frame.
  Problem(std::string("watchdog: ") + message);
  H().reports.push_back(message);
  NoteHostAnswer(kHostErrWatchdog, std::string("a wait that could not end: ") + message);
  ++G_inCoDE;
  FailMirnErr(kHostErrWatchdog);
}

// Initialized for its side effect: the watchdog is in place once the statics here are set up,
// without a call from anyone.
const bool kWatchdogInstalled = [] {
  orv::toolbox::SetWatchdog(HostWatchdog);
  return true;
}();

// Row-vector matrices: (x, y, 1) x m.
M_Matrix Multiply(const M_Matrix& a, const M_Matrix& b) {
  // Starts from zeros because the loops add into it. With row vectors a acts first, then b: a
  // translation by 10 times a scaling by 2 takes x = 1 to 22, the other order to 12.
  M_Matrix r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}
M_Matrix Translation(double dx, double dy) { return M_Matrix{{{1, 0, 0}, {0, 1, 0}, {dx, dy, 1}}}; }
M_Matrix Scaling(double kx, double ky) { return M_Matrix{{{kx, 0, 0}, {0, ky, 0}, {0, 0, 1}}}; }

// A stream's value at a layer time, or the fallback when the layer has no such stream.
void StreamAt(const Layer* layer, int16_t index, const TDB_TimeRecord& t, double* out, double fallback) {
  out[0] = out[1] = fallback;
  const auto it = layer->streams.find(index);
  if (it == layer->streams.end()) return;
  const StreamValue& v = it->second->value;
  // Converts to the stream's own key units and keeps fractions: 15 at scale 30 is 300 at a key
  // scale of 600. The caller must have ruled out a zero timeScale.
  const double x = double(t.timeValue) * v.keyTimeScale / t.timeScale;
  for (int d = 0; d < v.dimensions && d < 2; ++d) out[d] = StreamValueAt(v, x, d);
  if (v.dimensions == 1) out[1] = out[0];
}

// A composition's rate in 16.16 frames per second; 1 when it has none.
int32_t Rate(const Comp* comp) { return comp && comp->record.frameRate > 0 ? comp->record.frameRate : 0x10000; }

// "HH:MM:SS:FF": whole frames of the time at `rate` (16.16) frames a second, the frames counted
// in seconds of the nominal rate (the rate rounded, at least 1).
void Format(const TDB_TimeRecord* t, int32_t rate, char* text) {
  if (!text) return;
  if (!t || t->timeScale == 0) {
    std::strcpy(text, "00:00:00:00");
    return;
  }
  if (rate < 1) rate = 0x10000;
  // 29.97 is 1964114 in 16.16 and gives a nominal 30, so 1800 frames read 00:01:00:00 although
  // they last slightly longer than a minute. The minimum of 1 covers rates below one half, which
  // would round to 0 and then divide.
  const int64_t fps = std::max<int64_t>((int64_t{rate} + 0x8000) >> 16, 1);
  // |value| x rate < 2^62 and scale x 65536 < 2^48: exact in 64 bits.
  const int64_t num = int64_t{t->timeValue} * rate, den = int64_t{t->timeScale} << 16;
  // Rounds toward minus infinity, where plain division would round toward zero: half a second
  // before zero at 1 frame a second is frame -1, not 0.
  const int64_t frames = num >= 0 ? num / den : -((-num + den - 1) / den);
  const char* sign = frames < 0 ? "-" : "";
  const int64_t f = frames < 0 ? -frames : frames;
  char full[96];
  std::snprintf(full, sizeof full, "%s%02lld:%02lld:%02lld:%02lld", sign, (long long)(f / fps / 3600),
                (long long)(f / fps / 60 % 60), (long long)(f / fps % 60), (long long)(f % fps));
  std::snprintf(text, 32, "%.31s", full);  // the callers' texts hold 32 bytes
}

// A time in the frame duration's scale, nearest unit (halves up).
TDB_TimeRecord InFrameScale(const TDB_TimeRecord& t, uint32_t scale) {
  // Adding half a divisor before dividing rounds to nearest; the negative branch adds one less so
  // that a half still goes up: at scale 1, 1/2 becomes 1 and -1/2 becomes 0. t.timeScale must not
  // be zero.
  const int64_t num = int64_t{t.timeValue} * scale;
  const int64_t v = num >= 0 ? (2 * num + t.timeScale) / (2 * int64_t{t.timeScale})
                             : -((-2 * num + t.timeScale - 1) / (2 * int64_t{t.timeScale}));
  return {int32_t(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v)), scale};
}

}  // namespace

void SetCompWindowSetup(const CompWindowSetup& setup) {
  // Existing windows were built with the old zoom, offsets and switches, so they go first; sound
  // worlds and play specs go with them.
  ResetCompWindows();
  C().setup = setup;
}

void ResetCompWindows() {
  CaptureState& c = C();
  // The ports go before the windows, since clearing the map frees the pixels they draw into. The
  // setup is kept, but sound handles and CComp pointers given out earlier are dead after this.
  for (auto& [index, w] : c.windows)
    if (w->port) orv::toolbox::DisposePort(w->port);
  c.windows.clear();
  c.needles.clear();
  c.sound.clear();
  c.worlds.clear();
  c.plays.clear();
}

GrafPort* CompWindowPort(int32_t comp) {
  const auto it = C().windows.find(comp);
  return it == C().windows.end() ? nullptr : it->second->port;
}

int32_t NeedlesShown() {
  int32_t shown = 0;
  // Drawing inverts, so a second draw at the same time removes the needle: three draws count 1,
  // two count 0.
  for (const auto& [t, n] : C().needles) shown += n % 2;
  return shown;
}

int32_t LiveSoundObjects() { return int32_t(C().sound.size()); }

SND_WorldH NewSoundWorld(const SND_SampleInfo& info, std::vector<int16_t> frames) {
  auto box = std::make_unique<WorldBox>();
  box->world.info = info;
  box->world.frameCount = int32_t(frames.size() / 2);
  box->samples = std::move(frames);
  box->samplesMaster = box->samples.data();
  box->world.samples = &box->samplesMaster;
  box->master = &box->world;
  // Read out before the box moves into the map; the pointer box is empty afterwards, while the
  // WorldBox itself stays at its address.
  SND_WorldH world = &box->master;
  C().sound.insert(world);
  C().worlds[world] = std::move(box);
  return world;
}

bool IsSoundWorld(const void* world) { return C().worlds.count(world) != 0; }

}  // namespace orv::host::assist

using namespace orv::host::assist;
using orv::Fixed;
using orv::Rect16;

namespace orv::gp {

void CComp::Show(int32_t what) { Log("CComp::Show", "%d", what); }
// The window comes to the front: its port becomes the current one.
void CCompWindow::Select() {
  Log("CCompWindow::Select", "%s", "");
  if (Window* w = WindowOf(this)) SetGWorld(w->port, nullptr);
}
void CCompWindow::Update() { Log("CCompWindow::Update", "%s", ""); }

// The window's port becomes current with its origin on the composition's origin.
void CPanoProjItem::Prepare() {
  Log("CPanoProjItem::Prepare", "%s", "");
  Window* w = WindowOf(this);
  if (!w) return;
  SetGWorld(w->port, nullptr);
  // The window's top left corner gets the coordinates (-offsetH, -offsetV), so composition point
  // (0, 0) lands offsetH pixels in and offsetV down. SetOrigin works on the current port, hence
  // SetGWorld first.
  SetOrigin(int16_t(-C().setup.offsetH), int16_t(-C().setup.offsetV));
}

void CPanoProjItem::PointFloatFrameToFloatSource(const M_Point* frame, M_Point* source) {
  Log("CPanoProjItem::PointFloatFrameToFloatSource", "%g, %g", frame ? frame->x : 0, frame ? frame->y : 0);
  if (!frame || !source) return;
  // A double, so that the division keeps fractions: 5 at zoom 2 is 2.5. No offset is taken off,
  // because the origin set by Prepare already accounts for it.
  const double zoom = C().setup.zoom;
  *source = M_Point{frame->x / zoom, frame->y / zoom};
}

void CPanoProjItem::PointFixedSourceToFixedFrame(const Fixed* source, Fixed* frame) {
  Log("CPanoProjItem::PointFixedSourceToFixedFrame", "%d, %d", source ? source[0] : 0, source ? source[1] : 0);
  if (!source || !frame) return;
  frame[0] = source[0] * C().setup.zoom;
  frame[1] = source[1] * C().setup.zoom;
}

void CPanoProjItem::RectSourceToFrame(const Rect16* source, Rect16* frame) {
  Log("CPanoProjItem::RectSourceToFrame", "%d,%d,%d,%d", source ? source->top : 0, source ? source->left : 0,
      source ? source->bottom : 0, source ? source->right : 0);
  if (!source || !frame) return;
  const int z = C().setup.zoom;
  *frame = Rect16{int16_t(source->top * z), int16_t(source->left * z), int16_t(source->bottom * z),
                  int16_t(source->right * z)};
}

void CPanoSequencer::InvertTimeNeedleAtTime(const TDB_TimeRecord* time) {
  Log("CPanoSequencer::InvertTimeNeedleAtTime", "%s", T(time).c_str());
  // Keyed by the raw value and scale: the draw that takes a needle off must give the same pair, as
  // 1/30 and 20/600 count as two times.
  if (time) ++C().needles[{time->timeValue, time->timeScale}];
}

}  // namespace orv::gp

extern "C" {

int32_t BEE_GetItemTime(BEE_ItemH item, int32_t selector, TDB_TimeRecord* out) {
  // A nonzero answer from Enter ends the call at once, with nothing written for the caller.
  if (int32_t e = Enter("BEE_GetItemTime", "%p, %d", (void*)item, selector)) return e;
  const Comp* comp = FindComp(item);
  if (!comp || !out || (selector != 1 && selector != 2)) return kHostErrParam;
  const uint32_t scale = comp->record.frameDuration.timeScale;
  // Anything but two entries counts as no work area; the answer is then time 0 for selector 1 and
  // the full duration for selector 2.
  if (comp->workArea.size() == 2) *out = InFrameScale(comp->workArea[size_t(selector - 1)], scale);
  else *out = selector == 1 ? TDB_TimeRecord{0, scale} : InFrameScale(comp->duration, scale);
  return 0;
}

// Moves the anchor to the origin, scales, rotates, then moves to the position. With anchor (10,
// 0), scale 2, rotation 90 and position (100, 50), the layer point (15, 0) goes to (5, 0), (10,
// 0), (0, 10) and ends at (100, 60).
int32_t BEE_GetLayerToCompMatrix(BEE_LayerH layerH, const TDB_TimeRecord* t, M_Matrix* out) {
  if (int32_t e = Enter("BEE_GetLayerToCompMatrix", "%p, %s", (void*)layerH, T(t).c_str())) return e;
  const Layer* layer = FindLayer(layerH);
  if (!layer || !t || !out || t->timeScale == 0) return kHostErrParam;
  double anchor[2], position[2], scale[2], rotation[2];
  StreamAt(layer, kAnchorStream, *t, anchor, 0);
  StreamAt(layer, kPositionStream, *t, position, 0);
  // The fallback is 1 here and 0 for the others, so a layer with none of these streams gets the
  // identity matrix.
  StreamAt(layer, kScaleStream, *t, scale, 1);
  StreamAt(layer, kRotationStream, *t, rotation, 0);
  // Clockwise on screen (y down): (x, y) -> (x cos - y sin, x sin + y cos).
  const double r = rotation[0] * M_PI / 180, c = std::cos(r), s = std::sin(r);
  const M_Matrix rotate{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
  *out = Multiply(Multiply(Multiply(Translation(-anchor[0], -anchor[1]), Scaling(scale[0], scale[1])), rotate),
                  Translation(position[0], position[1]));
  return 0;
}

int32_t M_TranslateMatrix(M_Matrix* m, double dx, double dy) {
  if (int32_t e = Enter("M_TranslateMatrix", "%g, %g", dx, dy)) return e;
  if (!m) return kHostErrParam;
  *m = Multiply(*m, Translation(dx, dy));
  return 0;
}

// Scales about the origin, after what m already does; the four unnamed arguments have no effect.
int32_t M_ScaleMatrix(M_Matrix* m, double kx, double ky, double, double, double, double) {
  if (int32_t e = Enter("M_ScaleMatrix", "%g, %g", kx, ky)) return e;
  if (!m) return kHostErrParam;
  *m = Multiply(*m, Scaling(kx, ky));
  return 0;
}

int32_t M_TransformPoints(const M_Matrix* m, int32_t count, M_Point* points) {
  if (int32_t e = Enter("M_TransformPoints", "%d", count)) return e;
  if (!m || count < 0 || (count > 0 && !points)) return kHostErrParam;
  for (int32_t i = 0; i < count; ++i) {
    const M_Point p = points[i];
    // The matrix's third column is not read, so there is no perspective divide; the matrices built
    // here hold 0, 0, 1 in it.
    points[i] = M_Point{p.x * m->m[0][0] + p.y * m->m[1][0] + m->m[2][0], p.x * m->m[0][1] + p.y * m->m[1][1] + m->m[2][1]};
  }
  return 0;
}

int32_t GetLayerUnderlyingFPS(BEE_LayerH layerH, int32_t one) {
  Log("GetLayerUnderlyingFPS", "%p, %d", (void*)layerH, one);
  // Footage at a rate runs at its own rate; anything else at its composition's.
  const Layer* layer = FindLayer(layerH);
  if (!layer) return Rate(nullptr);
  const int64_t footage = std::llround(layer->source.fps * 65536);
  // A rate that rounds to 0 or does not fit 32 bits in 16.16 counts as none, so the cast below
  // keeps the value.
  const bool hasRate = layer->source.FrameCount() > 0 && footage > 0 && footage <= INT32_MAX;
  return hasRate ? int32_t(footage) : Rate(layer->comp);
}

void FormatTime(const TDB_TimeRecord* t, int32_t fps, char* text) {
  Log("FormatTime", "%s, %d", T(t).c_str(), fps);
  Format(t, fps, text);
}

void FormatDuration(const TDB_TimeRecord* t, int32_t fps, char* text) {
  Log("FormatDuration", "%s, %d", T(t).c_str(), fps);
  Format(t, fps, text);
}

void FormatItemTime(const TDB_TimeRecord* t, BEE_ItemH item, char* text) {
  Log("FormatItemTime", "%s", T(t).c_str());
  const Comp* comp = FindComp(item);
  // An unknown item formats at 1 frame a second: the seconds are still right and the frame field
  // is 00.
  Format(t, Rate(comp), text);
}

void FormatItemDuration(const TDB_TimeRecord* t, BEE_ItemH item, char* text) {
  Log("FormatItemDuration", "%s", T(t).c_str());
  const Comp* comp = FindComp(item);
  Format(t, Rate(comp), text);
}

// Makes the window on the first call and returns the same object after that. The object belongs to
// the capture state; it lasts until ResetCompWindows or until another composition takes the same
// index.
CComp* GetCComp(BEE_ItemH item) {
  Log("GetCComp", "%p", (void*)item);
  const Comp* comp = FindComp(item);
  CaptureState& c = C();
  if (!comp || !c.setup.object) return nullptr;
  std::unique_ptr<Window>& w = c.windows[comp->index];
  if (!w || w->comp != comp) {
    if (w && w->port) orv::toolbox::DisposePort(w->port);
    w = std::make_unique<Window>();
    w->comp = comp;
    const int32_t width = comp->width * c.setup.zoom + 2 * c.setup.offsetH;
    const int32_t height = comp->height * c.setup.zoom + 2 * c.setup.offsetV;
    // 0xFF bytes make the window white. The pixels get their final size before the port takes
    // their address.
    w->pixels.assign(size_t(width) * size_t(height) * 4, 0xFF);
    w->port = orv::toolbox::NewPortOverPixels(w->pixels.data(), width * 4, width, height, orv::kAlphaIgnored);
    w->object = std::make_unique<HostComp>(&w->window, c.setup.view ? &w->view : nullptr,
                                           c.setup.sequencer ? &w->sequencer : nullptr);
  }
  return w->object.get();
}

// The sound format of the preferences, stored big-endian: 44100 Hz, 2 channels, 16 bits.
int32_t PREF_ReadData(uint32_t type, int32_t id, int32_t offset, int32_t size, int32_t, void* out) {
  if (int32_t e = Enter("PREF_ReadData", "0x%08X, %d, %d, %d", type, id, offset, size)) return e;
  if (type != 0x50726566 || id != 128 || offset != 344 || size != 12 || !out) return kHostErrParam;
  // 0xAC44 is 44100, followed by two zero bytes of fraction; then come 2 and 16 as 16-bit values.
  // Once swapped, the rate is 0xAC440000, which is negative when read as a signed 32-bit number.
  const uint8_t bytes[12] = {0xAC, 0x44, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0, 0, 0, 0};
  std::memcpy(out, bytes, 12);
  return 0;
}

// A swap undoes itself, so this must run once per record read; a second call brings back the
// big-endian bytes.
void SwapSNDSampleInfo(SND_SampleInfo* info) {
  Log("SwapSNDSampleInfo", "%s", "");
  if (!info) return;
  info->sampleRate = int32_t(__builtin_bswap32(uint32_t(info->sampleRate)));
  info->channels = int16_t(__builtin_bswap16(uint16_t(info->channels)));
  info->sampleSize = int16_t(__builtin_bswap16(uint16_t(info->sampleSize)));
  info->reserved = int32_t(__builtin_bswap32(uint32_t(info->reserved)));
}

// Nothing is rendered: the world has the requested format and no frames. The caller releases it
// with SND_DisposeWorld.
int32_t BEE_RenderItemSound(BEE_ItemH item, const TDB_TimeRecord* start, const TDB_TimeRecord* duration,
                            const SND_SampleInfo* info, SND_WorldH* world) {
  if (int32_t e = Enter("BEE_RenderItemSound", "%p, %s, %s, %d", (void*)item, T(start).c_str(), T(duration).c_str(),
                        info ? info->sampleRate : 0))
    return e;
  if (!FindComp(item) || !start || !duration || !info || !world) return kHostErrParam;
  *world = NewSoundWorld(*info, {});
  return 0;
}

int32_t SND_Stretch(Fixed ratio, const int16_t* stretch, SND_WorldH world) {
  if (int32_t e = Enter("SND_Stretch", "%d, {%d, %d}", ratio, stretch ? stretch[0] : 0, stretch ? stretch[1] : 0))
    return e;
  return C().sound.count(world) ? 0 : kHostErrParam;
}

// Replaces the format alone; the samples are not converted and frameCount stays.
int32_t SND_UpdateWorld(const SND_SampleInfo* info, SND_WorldH world) {
  if (int32_t e = Enter("SND_UpdateWorld", "%d", info ? info->sampleRate : 0)) return e;
  if (!info || !C().sound.count(world)) return kHostErrParam;
  (*world)->info = *info;
  return 0;
}

int32_t SND_Extend(const TDB_TimeRecord* start, const TDB_TimeRecord* duration, SND_WorldH world) {
  if (int32_t e = Enter("SND_Extend", "%s, %s", T(start).c_str(), T(duration).c_str())) return e;
  return C().sound.count(world) ? 0 : kHostErrParam;
}

int32_t SND_NewPlaySpec(SND_WorldH world, int32_t, int32_t, SND_PlaySpec* play) {
  if (int32_t e = Enter("SND_NewPlaySpec", "%s", "")) return e;
  if (!play || !C().sound.count(world)) return kHostErrParam;
  // The number serves as a unique address to stand for the play spec. The world is not noted with
  // it, so releasing the world leaves the play spec live.
  auto spec = std::make_unique<int32_t>(0);
  *play = spec.get();
  C().sound.insert(*play);
  C().plays.insert(std::move(spec));
  return 0;
}

int32_t SND_Play(SND_PlaySpec* play) {
  if (int32_t e = Enter("SND_Play", "%s", "")) return e;
  return play && C().sound.count(*play) ? 0 : kHostErrParam;
}

// Releasing calls release even when a failure is injected into them.
int32_t SND_ClearPlaySpec(SND_PlaySpec* play, int32_t one) {
  const int32_t e = Enter("SND_ClearPlaySpec", "%d", one);
  // An error from Enter is reported ahead of a bad handle. A second release finds nothing to erase
  // and fails.
  if (!play || !C().sound.erase(*play)) return e ? e : kHostErrParam;
  for (auto it = C().plays.begin(); it != C().plays.end(); ++it)
    if (it->get() == *play) {
      C().plays.erase(it);
      break;
    }
  *play = nullptr;
  return e;
}

int32_t SND_DisposeWorld(SND_WorldH world) {
  const int32_t e = Enter("SND_DisposeWorld", "%s", "");
  if (!C().sound.erase(world)) return e ? e : kHostErrParam;
  // Frees the box the handle points into. The handle came by value, so the caller's copy is not
  // cleared as a play spec is.
  C().worlds.erase(world);
  return e;
}

}  // extern "C"

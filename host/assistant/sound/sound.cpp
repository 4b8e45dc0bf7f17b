// SPDX-License-Identifier: MIT
// Sound: WAV files as layer sources, and the audio of a layer or a composition over a span of
// time rendered into a sound world.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host_api_capture.h"
#include "host_api_files.h"
#include "host_state.h"
#include "read_file.h"
#include "sound_worlds.h"

namespace orv::host::assist {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFormatRate = int32_t(0xAC440000u);  // 44100.0 in 16.16
constexpr int64_t kMaxRenderFrames = int64_t{kRate} * 3600;
// File frames a render reads at once (256 KB of stereo frames), whatever the span it asks for.
constexpr int64_t kWindowFrames = int64_t{1} << 16;
// Bytes of a WAV's headers read at once: a walk over many small chunks reads the file in pieces.
constexpr size_t kHeaderPiece = size_t{1} << 16;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

Layer* LayerOfSource(const void* item) {
  for (auto& [handle, layer] : H().layers)
    if (item == &layer->sourceMaster) return layer.get();
  return nullptr;
}

bool Audible(const Layer& layer) { return layer.source.sound && (layer.record.layerSwitches & kLayerAudioOn); }

// The layer's file sample under each frame from comp time t on, added with saturation. The frames
// go in runs whose file frames lie within a window (the file frame moves one way with the frame),
// and only the window is read.
void MixLayer(const Layer& layer, const TDB_TimeRecord& t, std::vector<int16_t>& frames) {
  const Sound& sound = *layer.source.sound;
  const int64_t fileFrames = sound.FrameCount();
  const double start = double(t.timeValue) / t.timeScale - double(layer.offset.timeValue) / layer.offset.timeScale;
  const double perSecond = double(kRate) * layer.stretch.den / layer.stretch.num;  // file frames per comp second
  const auto fileFrame = [&](size_t i) { return std::floor((start + double(i) / kRate) * perSecond + 0.5); };
  const double step = std::abs(perSecond) / kRate;  // file frames per frame
  const size_t run = step < double(kWindowFrames - 2) ? size_t(double(kWindowFrames - 2) / (step + 1)) : 1;
  std::vector<int16_t> window;
  for (size_t from = 0, n = frames.size() / 2; from < n; from += run) {
    const size_t to = std::min(n, from + run);
    const double a = fileFrame(from), b = fileFrame(to - 1);
    const double low = std::max(std::min(a, b), 0.0), high = std::min(std::max(a, b), double(fileFrames - 1));
    if (!(low <= high)) continue;  // the run is outside the file
    window.resize(size_t(high - low + 1) * 2);
    sound.Read(int64_t(low), int64_t(high - low + 1), window.data());
    for (size_t i = from; i < to; ++i) {
      const double at = fileFrame(i);
      if (!(at >= low && at <= high)) continue;  // silence outside the file
      for (size_t c = 0; c < 2; ++c) {
        const int32_t sum = int32_t(frames[2 * i + c]) + window[2 * size_t(at - low) + c];
        frames[2 * i + c] = int16_t(std::clamp(sum, -32768, 32767));
      }
    }
  }
}

int32_t Render(const std::vector<const Layer*>& layers, const TDB_TimeRecord* time, const TDB_TimeRecord* duration,
               const SND_SampleInfo* format, SND_WorldH* world) {
  if (!time || !duration || !format || !world || time->timeScale == 0 || duration->timeScale == 0 ||
      duration->timeValue < 0 || format->sampleRate != kFormatRate || format->channels != 2 || format->sampleSize != 2)
    return kHostErrParam;
  const int64_t n = (int64_t{duration->timeValue} * kRate + duration->timeScale / 2) / duration->timeScale;
  if (n > kMaxRenderFrames) return kHostErrMemory;
  return WithinMemory([&]() -> int32_t {  // an hour of sound takes 635 MB, which the process may not have
    std::vector<int16_t> frames(size_t(n) * 2, 0);
    try {
      for (const Layer* layer : layers) MixLayer(*layer, *time, frames);
    } catch (const std::runtime_error& e) {
      H().fileNotes.push_back(e.what());  // the front end tells why the call failed
      return kHostErrIO;
    }
    *world = NewSoundWorld(*format, std::move(frames));
    return 0;
  });
}

// Where a checked WAV holds its sound.
struct WavLayout {
  uint64_t dataAt = 0;  // the first sample's byte
  int64_t frames = 0;
  uint32_t channels = 0;
};

// The bytes of a WAV's headers, read a piece at a time.
class HeaderBytes {
 public:
  HeaderBytes(uint64_t size, const WavBytesAt& read) : size_(size), read_(read) {}
  // `count` bytes (at most 16) from `at`, all within the WAV.
  const uint8_t* At(uint64_t at, size_t count) {
    if (at < from_ || at + count > from_ + piece_.size()) {
      piece_.resize(size_t(std::min<uint64_t>(kHeaderPiece, size_ - at)));
      read_(at, piece_.size(), piece_.data());
      from_ = at;
    }
    return piece_.data() + (at - from_);
  }

 private:
  uint64_t size_;
  const WavBytesAt& read_;
  uint64_t from_ = 0;
  std::vector<uint8_t> piece_;
};

// Walks the chunks to the sound, checking the format on the way; throws saying what is wrong.
WavLayout CheckWav(uint64_t size, const WavBytesAt& read) {
  HeaderBytes bytes(size, read);
  if (size < 12 || std::memcmp(bytes.At(0, 4), "RIFF", 4) != 0 || std::memcmp(bytes.At(8, 4), "WAVE", 4) != 0)
    throw std::runtime_error("not a WAV file");
  uint32_t channels = 0;
  for (uint64_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = bytes.At(at, 8);
    const bool fmt = std::memcmp(chunk, "fmt ", 4) == 0, data = std::memcmp(chunk, "data", 4) == 0;
    const uint32_t chunkSize = Le32(chunk + 4);
    if (chunkSize > size - at - 8) throw std::runtime_error("a chunk runs past the end of the file");
    if (fmt) {
      if (chunkSize < 16) throw std::runtime_error("the format chunk is too short");
      const uint8_t* body = bytes.At(at + 8, 16);
      channels = Le16(body + 2);
      if (Le16(body) != 1 || Le32(body + 4) != uint32_t(kRate) || Le16(body + 14) != 16 || (channels != 1 && channels != 2))
        throw std::runtime_error("only 16-bit PCM at 44100 Hz with 1 or 2 channels is read");
    } else if (data) {
      if (channels == 0) throw std::runtime_error("the sound comes before its format");
      return {at + 8, int64_t(chunkSize / (2 * channels)), channels};
    }
    at += 8 + uint64_t(chunkSize) + (chunkSize & 1);
  }
  throw std::runtime_error("no sound in the file");
}

// What tells a file from the one whose header was checked.
struct FileStamp {
  uint64_t device = 0, inode = 0;
  int64_t size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat64& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
          int64_t(st.st_mtim.tv_nsec)};
}

// A file open to read, closed when it goes.
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

// Reads exactly `size` bytes at `at`; false when the file ends first or a read fails.
bool ReadAt(int fd, uint64_t at, size_t size, uint8_t* out) {
  while (size > 0) {
    const ssize_t got = pread64(fd, out, size, off64_t(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += uint64_t(got), out += got, size -= size_t(got);
  }
  return true;
}

// The sound of a checked WAV, its frames read through `read` as they are asked for.
std::shared_ptr<const Sound> SoundOf(const WavLayout& layout, WavBytesAt read) {
  return std::make_shared<const Sound>(layout.frames, [layout, read = std::move(read)](int64_t first, int64_t count,
                                                                                      int16_t* out) {
    if (count == 0) return;  // nothing to read, not even an empty span
    const size_t frameBytes = 2 * layout.channels;
    std::vector<uint8_t> bytes(size_t(count) * frameBytes);
    read(layout.dataAt + uint64_t(first) * frameBytes, bytes.size(), bytes.data());
    for (size_t i = 0; i < size_t(count); ++i)
      for (size_t c = 0; c < 2; ++c)
        out[2 * i + c] = int16_t(Le16(bytes.data() + i * frameBytes + (layout.channels == 2 ? 2 * c : 0)));
  });
}

}  // namespace

std::shared_ptr<const Sound> WavSound(uint64_t size, WavBytesAt read) {
  const WavLayout layout = CheckWav(size, read);
  return SoundOf(layout, std::move(read));
}

std::shared_ptr<const Sound> OpenWavFile(const std::string& path) {
  std::string refusal;
  OpenFile file{OpenRegularFile(path, refusal)};
  if (file.fd < 0)
    throw std::runtime_error(refusal.empty() && errno != ENOENT && errno != EISDIR ? "cannot open " + path
                                                                                     : "not a file: " + path);
  struct stat64 st {};
  if (fstat64(file.fd, &st) != 0) throw std::runtime_error("cannot open " + path);
  const FileStamp stamp = StampOf(st);
  const WavLayout layout = CheckWav(uint64_t(st.st_size), [&](uint64_t at, size_t size, uint8_t* out) {
    if (!ReadAt(file.fd, at, size, out)) throw std::runtime_error("cannot read " + path);
  });
  // The samples are read later by name, the file opened for each span: a file that is no longer
  // the one checked is refused, never read by its old layout.
  return SoundOf(layout, [path, stamp](uint64_t at, size_t size, uint8_t* out) {
    std::string refusal;
    OpenFile again{OpenRegularFile(path, refusal)};
    struct stat64 now {};
    if (again.fd < 0 && errno == ENOENT) throw std::runtime_error(path + ": gone since the project was read");
    if (again.fd < 0 || fstat64(again.fd, &now) != 0 || !(StampOf(now) == stamp))
      throw std::runtime_error(path + ": changed since the project was read");
    if (!ReadAt(again.fd, at, size, out)) throw std::runtime_error(path + ": changed since the project was read");
  });
}

std::shared_ptr<const Sound> HeldSound(std::vector<int16_t> frames) {
  const int64_t count = int64_t(frames.size() / 2);
  return std::make_shared<const Sound>(count, [frames = std::move(frames)](int64_t first, int64_t n, int16_t* out) {
    std::copy_n(frames.begin() + 2 * first, 2 * n, out);
  });
}

}  // namespace orv::host::assist

using namespace orv::host::assist;

extern "C" {

uint8_t BEEp_ItemHasAudio(BEE_ItemH item) {
  Log("BEEp_ItemHasAudio", "%p", (void*)item);
  if (const Layer* layer = LayerOfSource(item)) return layer->source.sound ? 1 : 0;
  if (const Comp* comp = FindComp(item))
    return std::any_of(comp->layers.begin(), comp->layers.end(), [](const Layer* l) { return bool(l->source.sound); });
  return 0;
}

int32_t BEE_RenderLayerSound(BEE_LayerH handle, const TDB_TimeRecord* time, const TDB_TimeRecord* duration,
                             const SND_SampleInfo* format, SND_WorldH* world) {
  if (int32_t e = Enter("BEE_RenderLayerSound", "%p, %s, %s", (void*)handle, T(time).c_str(), T(duration).c_str()))
    return e;
  const Layer* layer = FindLayer(handle);
  if (!layer) return kHostErrParam;
  return Render(Audible(*layer) ? std::vector<const Layer*>{layer} : std::vector<const Layer*>{}, time, duration,
                format, world);
}

int32_t BEE_RenderCompSound(BEE_ItemH item, const TDB_TimeRecord* time, const TDB_TimeRecord* duration,
                            const SND_SampleInfo* format, SND_WorldH* world) {
  if (int32_t e = Enter("BEE_RenderCompSound", "%p, %s, %s", (void*)item, T(time).c_str(), T(duration).c_str()))
    return e;
  const Comp* comp = FindComp(item);
  if (!comp) return kHostErrParam;
  std::vector<const Layer*> layers;
  for (const Layer* l : comp->layers)
    if (Audible(*l)) layers.push_back(l);
  return Render(layers, time, duration, format, world);
}

int32_t SND_LockBuffer(int32_t, SND_WorldH world) {
  if (int32_t e = Enter("SND_LockBuffer", "%p", (void*)world)) return e;
  return IsSoundWorld(world) ? 0 : kHostErrParam;
}

}  // extern "C"

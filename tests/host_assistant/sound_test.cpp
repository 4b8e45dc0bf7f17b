// SPDX-License-Identifier: MIT
// Sound: WAV files read as layer sources, and layer and composition sound rendered into worlds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "composition_window.h"
#include "fixtures.h"
#include "host_api_capture.h"
#include "host_api_files.h"
#include "project_json.h"

namespace orv::test {
namespace {

using namespace orv::gp;

// Builds WAV files byte by byte and checks what the host makes of them, first as decoded stereo
// frames, then as rendered sound. The bytes reach the reader either from memory, through a
// callback, or from a file in a temporary directory, and both ways are compared with the samples
// that went in. The SoundRender fixture loads a project of three layers and keeps a copy of it; a
// test that needs another setup edits that copy and loads it again before rendering. Worlds have
// to be disposed of before teardown, which expects no live sound objects.
void Put16(std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A WAV file: RIFF, the format chunk (unless fmtFirst is false: after the sound), then the samples.
std::vector<uint8_t> Wav(uint16_t channels, const std::vector<int16_t>& samples, uint32_t rate = 44100,
                         uint16_t bits = 16, uint16_t format = 1, bool fmtFirst = true) {
  // With the format first, RIFF takes bytes 0 to 11, the padded LIST chunk 12 to 23, the format
  // chunk's header 24 to 31 and its body 32 to 47, the data header 48 to 55, and samples start at
  // 56. The tests patch and cut files at these offsets, so a change to the layout here moves what
  // they damage.
  std::vector<uint8_t> fmt, data, b;
  Put16(fmt, format), Put16(fmt, channels), Put32(fmt, rate), Put32(fmt, rate * channels * bits / 8);
  Put16(fmt, uint16_t(channels * bits / 8)), Put16(fmt, bits);
  // Samples are written as 16 bits whatever `bits` says. A file declared as 8-bit therefore
  // differs in its header alone, which is enough for a test that expects the header to be refused.
  for (int16_t s : samples) Put16(data, uint16_t(s));
  auto chunk = [&b](const char* id, const std::vector<uint8_t>& body) {
    b.insert(b.end(), id, id + 4);
    Put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    // The size written above leaves out the pad byte, so a reader has to round an odd size up to
    // find the next chunk: the 3-byte LIST body takes 4 bytes.
    if (body.size() & 1) b.push_back(0);
  };
  // The RIFF size stays 0, and the tests still expect these files to be read, so reading must not
  // depend on that field.
  b.insert(b.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  chunk("LIST", {1, 2, 3});  // an odd chunk before the format, padded
  if (fmtFirst) chunk("fmt ", fmt);
  chunk("data", data);
  if (!fmtFirst) chunk("fmt ", fmt);
  return b;
}

// The sound of a WAV held in memory, and all its frames.
std::shared_ptr<const Sound> FromBytes(const std::vector<uint8_t>& bytes) {
  // The callback refers to the caller's bytes and does not copy them, so they must outlive the
  // sound. Where a test passes a temporary, the sound is used within the same full expression.
  return WavSound(bytes.size(), [&bytes](uint64_t at, size_t size, uint8_t* out) {
    // A failed ASSERT returns from the lambda, which is why it returns void, and so skips the copy
    // that would run past the bytes.
    ASSERT_LE(at + size, bytes.size());
    std::memcpy(out, bytes.data() + at, size);
  });
}
std::vector<int16_t> Frames(const Sound& sound, int64_t first, int64_t count) {
  // A frame is two samples, one per channel, even when the file is mono, so `count` frames need
  // twice as many slots.
  std::vector<int16_t> out(size_t(count) * 2);
  sound.Read(first, count, out.data());
  return out;
}
std::vector<int16_t> AllFrames(const Sound& sound) { return Frames(sound, 0, sound.FrameCount()); }

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, closed at the end of the statement, so the whole file is written
  // before a test opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Mono samples are doubled into both channels, so {7, -32768} becomes two frames of equal pairs.
TEST(Sound, WavFilesAreReadAsStereoFrames) {
  EXPECT_EQ(AllFrames(*FromBytes(Wav(2, {1, -2, 3, -4}))), (std::vector<int16_t>{1, -2, 3, -4}));
  EXPECT_EQ(AllFrames(*FromBytes(Wav(1, {7, -32768}))), (std::vector<int16_t>{7, 7, -32768, -32768}));
  std::vector<uint8_t> odd = Wav(2, {5, 6, 7, 8});
  // The file ends with 8 bytes of samples after the 4-byte data size, so the size's low byte is 12
  // from the end. Size and file are both shortened to 6 bytes, so the chunk still fits; the frame
  // {5, 6} is kept and the lone 7 is dropped.
  odd[odd.size() - 12] = 6;  // a data chunk of 6 bytes: one whole frame and half of another
  odd.resize(odd.size() - 2);
  EXPECT_EQ(AllFrames(*FromBytes(odd)), (std::vector<int16_t>{5, 6}));
}

// Every refusal comes from the header alone, before a sample is asked for.
TEST(Sound, DamagedOrUnsupportedWavHeadersAreRefused) {
  std::vector<uint8_t> overlong = Wav(2, {5, 6});
  // With 4 bytes of samples, the low byte of the data size is 8 from the end; the chunk now claims
  // 200 bytes.
  overlong[overlong.size() - 8] = 200;
  std::vector<uint8_t> huge = Wav(1, {5, 6});
  std::fill_n(huge.end() - 8, 4, uint8_t(0xFF));  // a data chunk of 4 GiB
  std::vector<uint8_t> shortFormat = Wav(2, {1, 2});
  shortFormat[28] = 14;  // the format chunk's size (after RIFF and a padded LIST chunk)
  const std::vector<uint8_t> silent = Wav(2, {});
  // The silent file is 56 bytes long. Cutting at 11 leaves the RIFF header incomplete, at 30 it
  // ends inside the format chunk's 8-byte header, and at 32 that header is whole but its 16-byte
  // body is gone, hence three different errors.
  const auto cut = [&silent](size_t size) { return std::vector<uint8_t>(silent.begin(), silent.begin() + ptrdiff_t(size)); };

  struct Row {
    std::vector<uint8_t> bytes;
    const char* error;
  };
  const Row rows[] = {
      {{}, "not a WAV file"},
      {cut(11), "not a WAV file"},
      {cut(30), "no sound in the file"},  // cut inside the format chunk's header
      {cut(32), "a chunk runs past the end of the file"},
      {Wav(2, {1, 2}, 48000), "only 16-bit PCM at 44100 Hz with 1 or 2 channels is read"},
      {Wav(2, {1, 2}, 44100, 8), "only 16-bit PCM at 44100 Hz with 1 or 2 channels is read"},
      {Wav(3, {1, 2, 3}), "only 16-bit PCM at 44100 Hz with 1 or 2 channels is read"},
      {Wav(0, {}), "only 16-bit PCM at 44100 Hz with 1 or 2 channels is read"},
      {Wav(2, {1, 2}, 44100, 16, 3), "only 16-bit PCM at 44100 Hz with 1 or 2 channels is read"},
      {shortFormat, "the format chunk is too short"},
      {Wav(2, {1, 2}, 44100, 16, 1, false), "the sound comes before its format"},
      {overlong, "a chunk runs past the end of the file"},
      {huge, "a chunk runs past the end of the file"},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "no sound in the file"},
  };
  for (const Row& r : rows) {
    try {
      FromBytes(r.bytes);
      // Reached when nothing was thrown; the expected error tells which row it was.
      ADD_FAILURE() << r.error;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), r.error);
    }
  }
}

// Samples that differ from frame to frame and from channel to channel.
std::vector<int16_t> Noise(size_t count) {
  std::vector<int16_t> samples(count);
  // A fixed seed and wrapping 32-bit arithmetic give the same samples in each run. The upper 16
  // bits become the sample.
  uint32_t x = 12345;
  for (int16_t& s : samples) s = int16_t((x = x * 1103515245u + 12345u) >> 16);
  return samples;
}

// A file's frames read a span at a time are the whole file's, from its first frame to its last.
TEST(Sound, SpansOfAFileAreTheWholeFilesFrames) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvane_sound_spans";
  std::filesystem::create_directories(dir);
  const std::vector<int16_t> samples = Noise(2 * 70001);
  std::vector<int16_t> monoFrames;
  // The mono file holds the first 70001 samples, and its expected frames repeat each of them for
  // the second channel.
  for (size_t i = 0; i < 70001; ++i) monoFrames.insert(monoFrames.end(), {samples[i], samples[i]});
  for (const uint16_t channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::vector<int16_t> fileSamples(samples.begin(), samples.begin() + ptrdiff_t(70001 * channels));
    const std::vector<int16_t>& whole = channels == 2 ? samples : monoFrames;
    WriteFile(dir / "s.wav", Wav(channels, fileSamples));
    const std::shared_ptr<const Sound> sound = OpenWavFile((dir / "s.wav").string());
    // A wrong count stops the test here, before the slices below rely on 70001 frames.
    ASSERT_EQ(sound->FrameCount(), 70001);
    EXPECT_EQ(AllFrames(*sound), whole);
    EXPECT_EQ(AllFrames(*FromBytes(Wav(channels, fileSamples))), whole);
    // The spans cover the first frame, the last one, a run that ends exactly at the end, one
    // across frame 65536, and nearly the whole file from an odd start.
    for (const auto& [first, count] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 1}, {0, 2}, {70000, 1}, {69990, 11}, {65535, 3}, {1, 69999}}) {
      const auto slice = whole.begin() + ptrdiff_t(2 * first);
      EXPECT_EQ(Frames(*sound, first, count), std::vector<int16_t>(slice, slice + ptrdiff_t(2 * count))) << first;
    }
  }
  std::filesystem::remove_all(dir);
}

class SoundRender : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    // Layers 0 and 1 have sound of three and two frames, and layer 2 has none, so the mix overlaps
    // in just two frames.
    ProjectValue p = ScaleProject({1, 30}, 600, {Key(0, 1, 1)}, {});
    p.comps[0].selection.clear();
    p.comps[0].layers[0].source.sound = HeldSound({100, -200, 300, -400, 500, -600});  // three frames
    p.comps[0].layers.push_back(p.comps[0].layers[0]);
    // This reference is finished with before the next push_back, which may move the layers and
    // leave it dangling.
    LayerValue& second = p.comps[0].layers[1];
    second.source.sound = HeldSound({32700, -32700, 32700, -32700});
    second.offset = {1, 44100};  // starts one frame later
    p.comps[0].layers.push_back(ScaleLayer(600, {Key(0, 1, 1)}));  // silent
    project = p;
    LoadProject(p);
  }
  void TearDown() override {
    // Counted before the reset, so that the reset can't hide a world a test left behind.
    EXPECT_EQ(LiveSoundObjects(), 0);
    ResetHost();
  }
  // The frames of a render from `from` frames over `count` frames (44100ths of a second).
  std::vector<int16_t> Render(int32_t layer, int32_t from, int32_t count, int32_t* error = nullptr) {
    // 44100 is 0xAC44, here in the upper 16 bits. The result is too large for a positive int32_t,
    // so it is written unsigned and cast.
    const SND_SampleInfo format{int32_t(0xAC440000u), 2, 2, 2};
    const TDB_TimeRecord time{from, 44100}, duration{count, 44100};
    SND_WorldH world = nullptr;
    // A negative layer number renders the composition, the sum of its layers, instead of one
    // layer.
    const int32_t e = layer < 0 ? BEE_RenderCompSound(CompHandle(0), &time, &duration, &format, &world)
                                : BEE_RenderLayerSound(LayerHandle(0, layer), &time, &duration, &format, &world);
    if (error) *error = e;
    // A failed render and one of zero frames both come back empty; a test that must tell them
    // apart passes `error`.
    if (e) return {};
    EXPECT_EQ(SND_LockBuffer(0, world), 0);
    // `samples` is a handle, so it takes a second dereference to reach the data. The copy is made
    // after the lock and before the world is disposed of.
    std::vector<int16_t> out(*(*world)->samples, *(*world)->samples + 2 * (*world)->frameCount);
    EXPECT_EQ(SND_DisposeWorld(world), 0);
    return out;
  }
  ProjectValue project;
};

// In the mix, frame 0 is layer 0 alone, as layer 1 starts a frame later. Frame 1 sums to 300 +
// 32700 = 33000 and -400 - 32700 = -33100, which are held at 32767 and -32768; frame 2 saturates
// the same way, and frame 3 is past both sounds.
TEST_F(SoundRender, LayersSoundFromTheirFileAndSilenceOutsideIt) {
  // Starting at frame -1 gives a silent frame before the sound, its three frames, then a silent
  // one after it.
  EXPECT_EQ(Render(0, -1, 5), (std::vector<int16_t>{0, 0, 100, -200, 300, -400, 500, -600, 0, 0}));
  EXPECT_EQ(Render(1, 0, 4), (std::vector<int16_t>{0, 0, 32700, -32700, 32700, -32700, 0, 0}));
  EXPECT_EQ(Render(2, 0, 2), (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(Render(0, 0, 0), (std::vector<int16_t>{}));
  // The sum of the layers, saturated to 16 bits.
  EXPECT_EQ(Render(-1, 0, 4), (std::vector<int16_t>{100, -200, 32767, -32768, 32767, -32768, 0, 0}));
  EXPECT_TRUE(BEEp_ItemHasAudio(CompHandle(0)));
  EXPECT_TRUE(BEEp_ItemHasAudio((*LayerHandle(0, 0))->sourceItem));
  EXPECT_FALSE(BEEp_ItemHasAudio((*LayerHandle(0, 2))->sourceItem));
  EXPECT_EQ((*LayerHandle(0, 0))->layerSwitches & kLayerAudioOn, kLayerAudioOn);
}

TEST_F(SoundRender, ALayerWhoseAudioIsOffIsNotHeard) {
  project.comps[0].layers[1].audioOn = false;
  LoadProject(project);
  EXPECT_EQ((*LayerHandle(0, 1))->layerSwitches & kLayerAudioOn, 0);
  EXPECT_EQ(Render(-1, 0, 2), (std::vector<int16_t>{100, -200, 300, -400}));
  // The switch silences the layer's own render too, not just its part in the mix.
  EXPECT_EQ(Render(1, 0, 2), (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(SaveProject(), project);
}

// At half speed, output frame i takes source frame floor(i / 2 + 0.5): 0, 1, 1, 2, 2, then 3,
// which is past the three frames and silent. Ties go to the later frame.
TEST_F(SoundRender, StretchedLayersTakeTheNearestSample) {
  project.comps[0].layers[0].stretch = {2, 1};  // half speed
  LoadProject(project);
  EXPECT_EQ(Render(0, 0, 6), (std::vector<int16_t>{100, -200, 300, -400, 300, -400, 500, -600, 500, -600, 0, 0}));
}

TEST_F(SoundRender, BadRequestsAreRefused) {
  const SND_SampleInfo mono{int32_t(0xAC440000u), 1, 2, 2};
  const TDB_TimeRecord t{0, 30}, negative{-1, 30};
  SND_WorldH world = nullptr;
  EXPECT_EQ(BEE_RenderLayerSound(LayerHandle(0, 0), &t, &t, &mono, &world), kHostErrParam);
  const SND_SampleInfo format{int32_t(0xAC440000u), 2, 2, 2};
  EXPECT_EQ(BEE_RenderLayerSound(LayerHandle(0, 0), &t, &negative, &format, &world), kHostErrParam);
  // A layer handle passed as an item must be recognised as the wrong kind and refused.
  EXPECT_EQ(BEE_RenderCompSound(reinterpret_cast<BEE_ItemH>(LayerHandle(0, 0)), &t, &t, &format, &world),
            kHostErrParam);
  EXPECT_EQ(SND_LockBuffer(0, nullptr), kHostErrParam);
  // The request is well formed but needs 7200 * 44100 frames of 4 bytes, about 1.27 GB, so it is
  // refused for memory and not as a bad parameter.
  const TDB_TimeRecord tooLong{7200, 1};
  EXPECT_EQ(BEE_RenderCompSound(CompHandle(0), &t, &tooLong, &format, &world), kHostErrMemory);
}

// A file's sound renders as the nearest file frame under each frame, read a window at a time:
// runs that start before the file, end past it, lie wholly past it, cross windows, play slower,
// faster, backwards, or so fast that each frame has a window of its own.
TEST_F(SoundRender, AFilesSoundRendersAsItsWholeFrames) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvane_sound_render";
  std::filesystem::create_directories(dir);
  const std::vector<int16_t> file = Noise(2 * 70001);
  WriteFile(dir / "s.wav", Wav(2, file));
  // A reference into the kept project: each row changes the layer through it, then loads the
  // project again.
  LayerValue& layer = project.comps[0].layers[0];
  layer.source.sound = OpenWavFile((dir / "s.wav").string());
  struct Row {
    TDB_Ratio stretch;
    TDB_TimeRecord offset;
    int32_t from, count;
  } rows[] = {
      {{1, 1}, {0, 1}, -100, 300},      {{1, 1}, {0, 1}, 69900, 300},      {{1, 1}, {0, 1}, 70100, 50},
      {{1, 1}, {0, 1}, 0, 140000},      {{2, 1}, {1, 3}, 0, 150000},       {{1, 3}, {0, 1}, 10, 30000},
      {{-1, 2}, {2, 1}, 0, 88200},      {{1, 1000}, {0, 1}, 0, 100},       {{1, 200000}, {0, 1}, 0, 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.stretch.num) + "/" + std::to_string(r.stretch.den) + " from " + std::to_string(r.from));
    layer.stretch = r.stretch;
    layer.offset = r.offset;
    LoadProject(project);
    // The start in seconds, measured from the layer's offset, and then the file frames passed per
    // second of composition. With stretch -1/2 and offset 2 s, output frame i lands on file frame
    // 176400 - 2i, so sound begins at i = 53200, on the last file frame, and runs backwards.
    const double start = r.from / 44100.0 - double(r.offset.timeValue) / r.offset.timeScale;
    const double perSecond = 44100.0 * r.stretch.den / r.stretch.num;
    std::vector<int16_t> expected(size_t(r.count) * 2, 0);
    for (size_t i = 0; i < size_t(r.count); ++i) {
      const double at = std::floor((start + double(i) / 44100) * perSecond + 0.5);
      // The range is checked before the position becomes an index, and frames outside the file
      // keep their zeros. At stretch 1/200000 the second output frame is already at 200000, so one
      // frame sounds.
      if (at >= 0 && at < 70001) std::copy_n(file.begin() + ptrdiff_t(2 * at), 2, expected.begin() + ptrdiff_t(2 * i));
    }
    EXPECT_EQ(Render(0, r.from, r.count), expected);
  }
  std::filesystem::remove_all(dir);
}

// The file is read again at each render: one changed, replaced or gone since the project was read
// fails the render as a disk failure, saying so, and leaves no world.
TEST_F(SoundRender, AFileChangedOrGoneSinceTheProjectWasReadFailsTheRender) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvane_sound_gone";
  const std::filesystem::path wav = dir / "s.wav";
  // The file is 64 bytes long; 40 leaves it ending inside the format chunk's body.
  const auto truncate = [&wav] { std::filesystem::resize_file(wav, 40); };
  const auto replace = [&] {
    // Mono {1, 2, 3, 4} and stereo {9, 9, 9, 9} both make files of 64 bytes, so a comparison of
    // sizes would not notice this replacement.
    WriteFile(dir / "other.wav", Wav(2, {9, 9, 9, 9}));
    std::filesystem::rename(dir / "other.wav", wav);
  };
  const auto remove = [&wav] { std::filesystem::remove(wav); };
  const struct {
    std::function<void()> change;
    const char* says;
  } rows[] = {{truncate, "changed since the project was read"},
              {replace, "changed since the project was read"},
              {remove, "gone since the project was read"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.says);
    std::filesystem::create_directories(dir);
    WriteFile(wav, Wav(1, {1, 2, 3, 4}));
    project.comps[0].layers[0].source.sound = OpenWavFile(wav.string());
    LoadProject(project);
    // The file renders properly first, so the failures below come from the change.
    EXPECT_EQ(Render(0, 0, 2), (std::vector<int16_t>{1, 1, 2, 2}));
    r.change();
    ClearFileRequests();
    // Both the layer and the composition must fail: a layer that can't be read is not left out of
    // the mix, though layer 1's sound is held in memory.
    for (const int32_t layer : {0, -1}) {
      int32_t error = 0;
      EXPECT_EQ(Render(layer, 0, 2, &error), std::vector<int16_t>{});
      EXPECT_EQ(error, kHostErrIO);
      // Stops here if there are no notes, since back() on an empty list is undefined.
      ASSERT_FALSE(FileNotes().empty());
      EXPECT_EQ(FileNotes().back(), wav.string() + ": " + r.says);
    }
    std::filesystem::remove_all(dir);
  }
}

TEST(SoundProject, AWavSourceIsReadBesideTheProjectAndSavedByName) {
  ResetHost();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvane_sound_test";
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> wav = Wav(1, {3, -3});
  std::ofstream(dir / "tone.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
  const std::string text =
      R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"name": "a", "source": {"audio": "tone.wav"},)"
      R"( "audioOn": false}]}]})";
  const ProjectValue p = ParseProject(text, dir.string());
  const SourceValue& s = p.comps[0].layers[0].source;
  ASSERT_TRUE(s.sound);
  EXPECT_EQ(AllFrames(*s.sound), (std::vector<int16_t>{3, 3, -3, -3}));
  EXPECT_EQ(s.width, 0);
  EXPECT_FALSE(p.comps[0].layers[0].audioOn);
  const std::string saved = ProjectToJson(p, dir.string());
  EXPECT_NE(saved.find(R"("audio":"tone.wav")"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("audioOn":false)"), std::string::npos);
  // Reading the saved text again shows that the bare name still leads to the file when the same
  // directory is given.
  const ProjectValue again = ParseProject(saved, dir.string());
  EXPECT_EQ(AllFrames(*again.comps[0].layers[0].source.sound), AllFrames(*s.sound));
  // A damaged file is refused when the project is read, naming the place and what is wrong.
  std::vector<uint8_t> cut = Wav(2, {1, 2, 3, 4});
  // The data chunk still claims 8 bytes while 6 remain, so it is refused, unlike a chunk whose
  // size was lowered along with the file.
  cut.resize(cut.size() - 2);
  WriteFile(dir / "cut.wav", cut);
  const struct {
    const char* file;
    std::string says;
  } bad[] = {{"missing.wav", "not a file: " + (dir / "missing.wav").string()},
             {".", "not a file: " + dir.string()},
             {"cut.wav", "a chunk runs past the end of the file"}};
  for (const auto& b : bad) {
    const std::string t = R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"source": {"audio": ")" +
                          std::string(b.file) + "\"}}]}]}";
    try {
      ParseProject(t, dir.string());
      ADD_FAILURE() << b.file;
    } catch (const ProjectError& e) {
      // The message must hold both the place in the project and the cause.
      EXPECT_NE(std::string(e.what()).find("source.audio"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orv::test

// SPDX-License-Identifier: MIT
// Sound: WAV files read as layer sources, and layer and composition sound rendered into worlds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "composition_window.h"
#include "fixtures.h"
#include "host_api_capture.h"
#include "project_json.h"

namespace orv::test {
namespace {

using namespace orv::gp;

void Put16(std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A WAV file: RIFF, the format chunk (unless fmtFirst is false: after the sound), then the samples.
std::vector<uint8_t> Wav(uint16_t channels, const std::vector<int16_t>& samples, uint32_t rate = 44100,
                         uint16_t bits = 16, uint16_t format = 1, bool fmtFirst = true) {
  std::vector<uint8_t> fmt, data, b;
  Put16(fmt, format), Put16(fmt, channels), Put32(fmt, rate), Put32(fmt, rate * channels * bits / 8);
  Put16(fmt, uint16_t(channels * bits / 8)), Put16(fmt, bits);
  for (int16_t s : samples) Put16(data, uint16_t(s));
  auto chunk = [&b](const char* id, const std::vector<uint8_t>& body) {
    b.insert(b.end(), id, id + 4);
    Put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  chunk("LIST", {1, 2, 3});  // an odd chunk before the format, padded
  if (fmtFirst) chunk("fmt ", fmt);
  chunk("data", data);
  if (!fmtFirst) chunk("fmt ", fmt);
  return b;
}

TEST(Sound, WavFilesAreReadAsStereoFrames) {
  EXPECT_EQ(ParseWav(Wav(2, {1, -2, 3, -4})), (std::vector<int16_t>{1, -2, 3, -4}));
  EXPECT_EQ(ParseWav(Wav(1, {7, -32768})), (std::vector<int16_t>{7, 7, -32768, -32768}));
  std::vector<uint8_t> odd = Wav(2, {5, 6, 7, 8});
  odd[odd.size() - 12] = 6;  // a data chunk of 6 bytes: one whole frame and half of another
  odd.resize(odd.size() - 2);
  EXPECT_EQ(ParseWav(odd), (std::vector<int16_t>{5, 6}));
  std::vector<uint8_t> overlong = Wav(2, {5, 6});
  overlong[overlong.size() - 8] = 200;
  const std::vector<uint8_t> silent = Wav(2, {});

  struct Row {
    std::vector<uint8_t> bytes;
    const char* error;
  };
  const Row rows[] = {
      {{}, "not a WAV file"},
      {Wav(2, {1, 2}, 48000), "only 16-bit PCM at 44100 Hz with 1 or 2 channels is read"},
      {Wav(2, {1, 2}, 44100, 8), "only 16-bit PCM at 44100 Hz with 1 or 2 channels is read"},
      {Wav(3, {1, 2, 3}), "only 16-bit PCM at 44100 Hz with 1 or 2 channels is read"},
      {Wav(2, {1, 2}, 44100, 16, 3), "only 16-bit PCM at 44100 Hz with 1 or 2 channels is read"},
      {Wav(2, {1, 2}, 44100, 16, 1, false), "the sound comes before its format"},
      {overlong, "a chunk runs past the end of the file"},
      {std::vector<uint8_t>(silent.begin(), silent.begin() + 32), "a chunk runs past the end of the file"},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "no sound in the file"},
  };
  for (const Row& r : rows) {
    try {
      ParseWav(r.bytes);
      ADD_FAILURE() << r.error;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), r.error);
    }
  }
}

class SoundRender : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    ProjectValue p = ScaleProject({1, 30}, 600, {Key(0, 1, 1)}, {});
    p.comps[0].selection.clear();
    p.comps[0].layers[0].source.sound = Frames({100, -200, 300, -400, 500, -600});  // three frames
    p.comps[0].layers.push_back(p.comps[0].layers[0]);
    LayerValue& second = p.comps[0].layers[1];
    second.source.sound = Frames({32700, -32700, 32700, -32700});
    second.offset = {1, 44100};  // starts one frame later
    p.comps[0].layers.push_back(ScaleLayer(600, {Key(0, 1, 1)}));  // silent
    project = p;
    LoadProject(p);
  }
  void TearDown() override {
    EXPECT_EQ(LiveSoundObjects(), 0);
    ResetHost();
  }
  static std::shared_ptr<const std::vector<int16_t>> Frames(std::vector<int16_t> f) {
    return std::make_shared<const std::vector<int16_t>>(std::move(f));
  }
  // The frames of a render from `from` frames over `count` frames (44100ths of a second).
  std::vector<int16_t> Render(int32_t layer, int32_t from, int32_t count, int32_t* error = nullptr) {
    const SND_SampleInfo format{int32_t(0xAC440000u), 2, 2, 2};
    const TDB_TimeRecord time{from, 44100}, duration{count, 44100};
    SND_WorldH world = nullptr;
    const int32_t e = layer < 0 ? BEE_RenderCompSound(CompHandle(0), &time, &duration, &format, &world)
                                : BEE_RenderLayerSound(LayerHandle(0, layer), &time, &duration, &format, &world);
    if (error) *error = e;
    if (e) return {};
    EXPECT_EQ(SND_LockBuffer(0, world), 0);
    std::vector<int16_t> out(*(*world)->samples, *(*world)->samples + 2 * (*world)->frameCount);
    EXPECT_EQ(SND_DisposeWorld(world), 0);
    return out;
  }
  ProjectValue project;
};

TEST_F(SoundRender, LayersSoundFromTheirFileAndSilenceOutsideIt) {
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
  EXPECT_EQ(Render(1, 0, 2), (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(SaveProject(), project);
}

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
  EXPECT_EQ(BEE_RenderCompSound(reinterpret_cast<BEE_ItemH>(LayerHandle(0, 0)), &t, &t, &format, &world),
            kHostErrParam);
  EXPECT_EQ(SND_LockBuffer(0, nullptr), kHostErrParam);
  const TDB_TimeRecord tooLong{7200, 1};
  EXPECT_EQ(BEE_RenderCompSound(CompHandle(0), &t, &tooLong, &format, &world), kHostErrMemory);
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
  EXPECT_EQ(*s.sound, (std::vector<int16_t>{3, 3, -3, -3}));
  EXPECT_EQ(s.width, 0);
  EXPECT_FALSE(p.comps[0].layers[0].audioOn);
  const std::string saved = ProjectToJson(p, dir.string());
  EXPECT_NE(saved.find(R"("audio":"tone.wav")"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("audioOn":false)"), std::string::npos);
  const ProjectValue again = ParseProject(saved, dir.string());
  EXPECT_EQ(*again.comps[0].layers[0].source.sound, *s.sound);
  for (const char* bad : {R"("missing.wav")", R"(".")"}) {
    const std::string t = R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"source": {"audio": )" +
                          std::string(bad) + "}}]}]}";
    EXPECT_THROW(ParseProject(t, dir.string()), ProjectError) << bad;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orv::test

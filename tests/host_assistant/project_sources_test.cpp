// SPDX-License-Identifier: MIT
// Project files with layers' sources (footage, sizes, flags), in and out times, applied effects and
// composition resolution: what is read, what the host makes of it, what is written back, and the
// refusals naming the place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "host_api_files.h"
#include "host_api_tracker.h"
#include "project_json.h"
#include "scratch_dir.h"

namespace orv::test {
namespace {

using namespace orv::host::assist;
using host::FrameCache;

InstalledEffect Corners() {
  InstalledEffect fx{"Quadfit.so", "VORN Quadfit", "Quadfit", {}};
  fx.params = {{0, "layer"}, {6, "Upper Left", 2, {0, 0}}, {6, "Upper Right", 2, {100, 0}},
               {6, "Lower Left", 2, {0, 100}}, {6, "Lower Right", 2, {100, 100}}};
  return fx;
}

InstalledEffect Amount() {
  InstalledEffect fx{"Amount.so", "VORN Amount", "Amount", {}};
  fx.params = {{0, "layer"}, {2, "Amount", 1, {25}}};
  return fx;
}

// Footage of three 4 x 2 frames for a sequence, one for a still, read as asked for; the paths
// asked for and the frames read are kept. An uneven sequence's second frame is 2 x 2.
struct FakeFootage {
  std::vector<std::string> asked;
  std::vector<int32_t> read;
  std::shared_ptr<FrameCache<SourceFrame>> operator()(const std::string& path, double& fps) {
    asked.push_back(path);
    if (path.find("missing") != std::string::npos) throw std::runtime_error(path + ": cannot open");
    const bool sequence = path.find("%04d") != std::string::npos, uneven = path.find("uneven") != std::string::npos;
    if (!sequence) fps = 0;
    return std::make_shared<FrameCache<SourceFrame>>(sequence ? 3 : 1, [this, uneven](int32_t k) {
      read.push_back(k);
      const int32_t w = uneven && k == 1 ? 2 : 4;
      return SourceFrame{w, 2, std::vector<uint8_t>(size_t(w) * 8, uint8_t(k))};
    });
  }
};

std::string Project(const std::string& layers, const std::string& comp = "") {
  return R"({"compositions": [{"frameDuration": [1, 30], "duration": [4, 1])" + comp + R"(, "layers": [)" + layers +
         R"(]}], "active": {"composition": 0, "layer": 0}})";
}

class ProjectSources : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    SetInstalledEffects({Amount(), Corners()});
  }
  void TearDown() override {
    ResetHost();
    SetInstalledEffects({});
  }
  ProjectValue Parse(const std::string& text) {
    return ParseProject(text, "/proj", [this](const std::string& p, double& fps) { return footage_(p, fps); });
  }
  FakeFootage footage_;
};

TEST_F(ProjectSources, SourcesTimesEffectsAndResolution) {
  const std::string text = Project(
      R"({"name": "plate", "source": {"footage": "plate/%04d.png", "fps": 30},
          "streams": [{"index": 3, "dimensions": 2, "keyTimeScale": 3000, "constant": [1, 2]},
                      {"index": 65, "dimensions": 2, "keys": [{"time": 0, "value": [7, 8]}]}],
          "effects": [{"match": "VORN Quadfit"}, {"match": "VORN Amount"}]},
         {"name": "still", "source": {"footage": "/abs/still.png", "fps": 25, "flags": 1}, "in": [1, 10], "out": [3, 2]},
         {"name": "solid", "source": {"width": 64, "height": 48}},
         {"name": "flagged", "source": {"width": 0, "height": 0, "flags": 32}},
         {"name": "none"})",
      R"(, "resolution": [2, 3])");
  const ProjectValue p = Parse(text);
  EXPECT_EQ(footage_.asked, (std::vector<std::string>{"/proj/plate/%04d.png", "/abs/still.png"}));
  const CompValue& c = p.comps[0];
  EXPECT_EQ(c.resolution[0], 2);
  EXPECT_EQ(c.resolution[1], 3);

  const LayerValue& plate = c.layers[0];
  EXPECT_EQ(plate.source.width, 4);
  EXPECT_EQ(plate.source.height, 2);
  EXPECT_EQ(plate.source.flags, 0x20u);
  EXPECT_EQ(plate.source.fps, 30);
  EXPECT_EQ(plate.source.FrameCount(), 3);
  EXPECT_EQ(footage_.read, (std::vector<int32_t>{0, 0})) << "only the first frames, for the sizes";
  EXPECT_EQ(plate.effects, (std::vector<EffectValue>{{"VORN Quadfit"}, {"VORN Amount"}}));
  // Quadfit's corners at 64 .. 67 (the keyed one kept), Amount's value at 128; ascending order.
  std::vector<int16_t> indices;
  for (const StreamValue& s : plate.streams) indices.push_back(s.index);
  EXPECT_EQ(indices, (std::vector<int16_t>{3, 64, 65, 66, 67, 128}));
  EXPECT_EQ(plate.streams[2].keys.size(), 1u);
  const StreamValue& lowerRight = plate.streams[4];
  EXPECT_EQ(lowerRight.name, "Lower Right");
  EXPECT_EQ(lowerRight.flags, uint32_t(gp::StreamConstant | gp::StreamSpatial));
  EXPECT_EQ(lowerRight.keyTimeScale, 3000u);  // the position's
  EXPECT_EQ(lowerRight.constant[0], 4);       // 100 % of the source's size
  EXPECT_EQ(lowerRight.constant[1], 2);
  EXPECT_EQ(plate.streams[5].constant[0], 25);
  EXPECT_EQ(plate.streams[5].flags, uint32_t(gp::StreamConstant));

  const LayerValue& still = c.layers[1];
  EXPECT_EQ(still.source.fps, 0);  // a still holds at every time
  EXPECT_EQ(still.source.flags, 1u);
  EXPECT_EQ(still.inPoint, (TDB_TimeRecord{1, 10}));
  EXPECT_EQ(still.outPoint, (TDB_TimeRecord{3, 2}));
  EXPECT_EQ(c.layers[2].source.width, 64);
  EXPECT_EQ(c.layers[2].source.flags, 0u);
  EXPECT_EQ(c.layers[2].source.FrameCount(), 0);
  EXPECT_EQ(c.layers[3].source.flags, 0x20u);
  EXPECT_EQ(c.layers[4].source, SourceValue{});

  // The host: layer times (the source's extent by default), the footage drawn.
  LoadProject(p);
  struct Row {
    int32_t layer, which;
    TDB_TimeRecord time;
  } rows[] = {{0, 0, {0, 1}}, {0, 1, {1, 10}},  // three frames at 30 fps
              {1, 0, {1, 10}}, {1, 1, {3, 2}}, {2, 0, {0, 1}}, {2, 1, {4, 1}}, {4, 1, {4, 1}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.layer << " " << r.which);
    TDB_TimeRecord t{};
    ASSERT_EQ(gp::BEE_GetLayerTime(LayerHandle(0, r.layer), r.which, &t, nullptr), 0);
    EXPECT_EQ(t, r.time);
  }
  TDB_TimeRecord t{};
  EXPECT_NE(gp::BEE_GetLayerTime(LayerHandle(0, 0), 2, &t, nullptr), 0);
  EXPECT_EQ(SaveProject(), p);

  // Written relative to the output's folder, and read back from there as the same project.
  const std::string written = ProjectToJson(p, "/proj/out");
  EXPECT_NE(written.find("\"footage\":\"../plate/%04d.png\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"footage\":\"../../abs/still.png\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"resolution\":["), std::string::npos);
  // Parameters still at their defaults are made again by the reader, not written; the keyed one is.
  EXPECT_EQ(written.find("\"index\":64"), std::string::npos) << written;
  EXPECT_NE(written.find("\"index\":65"), std::string::npos) << written;
  const ProjectValue back =
      ParseProject(written, "/proj/out", [this](const std::string& path, double& fps) { return footage_(path, fps); });
  // Frames are shared by pointer; the same footage read again compares by its pixels.
  ProjectValue a = p, b = back;
  for (ProjectValue* q : {&a, &b})
    for (LayerValue& l : q->comps[0].layers) {
      if (l.source.reader) {
        EXPECT_EQ(l.source.FrameCount(), l.source.footage.find("%04d") == std::string::npos ? 1 : 3);
      }
      l.source.reader = nullptr;
    }
  EXPECT_EQ(a, b);
}

// Footage frames are read as they are drawn: in order each once, the first kept from the reading
// of the project, and none held for long; a frame of another size fails its drawing with the
// reason for the front end, and the frames after it draw.
TEST_F(ProjectSources, FootageFramesAreReadAsTheyAreDrawn) {
  LoadProject(Parse(Project(R"({"source": {"footage": "plate/%04d.png", "fps": 30}},
                               {"source": {"footage": "uneven/%04d.png", "fps": 30}})")));
  const Rect16 r{0, 0, 2, 4};
  gp::BM_WorldH world = nullptr;
  ASSERT_EQ(gp::BM_NewWorld(nullptr, 8, &r, 32, 0, 0, &world), 0);
  auto draw = [&](int32_t layer, int32_t frame) {
    const TDB_TimeRecord t{frame, 30};
    return gp::BEE_DrawMattedSourceFrame(LayerHandle(0, layer), &t, world);
  };
  footage_.read.clear();
  for (int32_t frame : {0, 1, 1, 2}) EXPECT_EQ(draw(0, frame), 0) << frame;
  EXPECT_EQ(gp::BMp_GetPixBaseAddr(world)[0], 2) << "frame 2's pixels";
  EXPECT_EQ(footage_.read, (std::vector<int32_t>{1, 2}));

  ClearFileRequests();
  EXPECT_EQ(draw(1, 1), gp::kHostErrIO);
  ASSERT_EQ(FileNotes().size(), 1u);
  EXPECT_NE(FileNotes()[0].find("/proj/uneven/%04d.png: frame 1 is 2 x 2 pixels, not the footage's 4 x 2"),
            std::string::npos)
      << FileNotes()[0];
  EXPECT_EQ(draw(1, 2), 0);
  gp::BM_DisposeWorld(world);
}

// Footage is named from the folder a project file really is in, as the file system resolves ".."
// past a link: a project read through a link to its folder (or to itself) finds the same footage,
// and one written through such a link names it so that it reads back by every name.
TEST_F(ProjectSources, FootagePathsAreResolvedAsTheFileSystemResolvesThem) {
  namespace fs = std::filesystem;
  const std::string dir = FreshDir("linked_paths");
  fs::create_directories(dir + "real/a/b");
  fs::create_directories(dir + "proj");
  fs::create_directory_symlink("real/a/b", dir + "blink");
  fs::create_symlink("../real/a/b/good.json", dir + "proj/good-link.json");
  std::ofstream(dir + "real/a/b/good.json") << Project(R"({"source": {"footage": "../../../proj/plate/%04d.png"}})");
  const std::string plate = (fs::canonical(dir + "proj") / "plate/%04d.png").string();
  const auto read = [this](const std::string& path) {
    footage_.asked.clear();
    const ProjectValue p =
        ReadProjectFile(path, [this](const std::string& name, double& fps) { return footage_(name, fps); });
    EXPECT_EQ(footage_.asked, std::vector<std::string>{p.comps[0].layers[0].source.footage});
    return p;
  };
  for (const char* name : {"real/a/b/good.json", "blink/good.json", "proj/good-link.json"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read(dir + name).comps[0].layers[0].source.footage, plate);
  }
  const ProjectValue project = read(dir + "real/a/b/good.json");
  fs::create_symlink("../real/a/b/t.json", dir + "proj/t-link.json");
  for (const char* out : {"blink/t.json", "proj/t-link.json"}) {
    SCOPED_TRACE(out);
    std::ofstream(dir + "real/a/b/t.json") << "earlier\n";  // a link's target is written through
    WriteProjectFile(dir + out, project);
    std::ifstream in(dir + "real/a/b/t.json");
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(written.find(R"("footage":"../../../proj/plate/%04d.png")"), std::string::npos) << written;
    for (const char* name : {"real/a/b/t.json", "blink/t.json", "proj/t-link.json"})
      EXPECT_EQ(read(dir + name).comps[0].layers[0].source.footage, plate) << name;
  }
}

TEST_F(ProjectSources, RefusalsNameThePlace) {
  struct Row {
    std::string text, message;
  } rows[] = {
      {Project(R"({"source": {"footage": "missing/%04d.png", "fps": 30}})"),
       "project.compositions[0].layers[0].source.footage: /proj/missing/%04d.png: cannot open"},
      {Project(R"({"source": {"footage": "plate/%04d.png", "fps": 0}})"),
       "project.compositions[0].layers[0].source.fps: the rate must be above 0"},
      {Project(R"({"source": {"footage": "plate/%04d.png", "fps": -30}})"),
       "project.compositions[0].layers[0].source.fps: the rate must be above 0"},
      {Project(R"({"source": {"width": 64}})"), "project.compositions[0].layers[0].source: missing \"height\""},
      {Project(R"({}, {"effects": [{"match": "VORN Quadfit"}, {"match": "VORN Nothing"}]})"),
       "project.compositions[0].layers[1].effects[1].match: no installed effect \"VORN Nothing\""},
      {Project("{}", R"(, "resolution": [1, 0])"), "project.compositions[0].resolution[1]: must be from 1 to 32767"},
      {Project("{}", R"(, "resolution": [2])"), "project.compositions[0].resolution: expected [horizontal, vertical]"},
      {Project(R"({"in": [1, 0]})"), "project.compositions[0].layers[0].in[1]: must be from 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    try {
      Parse(r.text);
      ADD_FAILURE() << "accepted";
    } catch (const ProjectError& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
  }
  // Footage where nothing can read it is refused, not taken as a source without pixels.
  EXPECT_THROW(ParseProject(Project(R"({"source": {"footage": "plate/%04d.png", "fps": 30}})")), ProjectError);
}

}  // namespace
}  // namespace orv::test

// SPDX-License-Identifier: MIT
// Settings files over the host's chunk library: the atom byte for byte, save and load, other
// versions and sizes, short and long atoms, and files that are refused without changing anything.
#include "tracker_fixture.h"

namespace orv::test {
namespace {

class SettingsTest : public TrackerTest {
 protected:
  std::vector<uint8_t> Save() {
    FILE_H file = NewMemoryFile();
    SLU_H slu = nullptr;
    EXPECT_EQ(SLU_InitFile(file, 0, &slu), 0);
    SLU_Chunk outer{};
    EXPECT_EQ(SLU_BeginChunkWrite(slu, kRifx, 0, kSluForm, &outer), 0);
    EXPECT_EQ(WriteSettingsChunk(&m_, slu), 0);
    EXPECT_EQ(SLU_EndChunkWrite(slu, &outer), 0);
    std::vector<uint8_t> bytes = MemoryFileBytes(file);
    SLU_DisposeFile(slu);
    DisposeMemoryFile(file);
    return bytes;
  }
  // Reads the file's tracker chunk; injectAt > 0 fails that host call of the read with 0x7777.
  int32_t Load(const std::vector<uint8_t>& bytes, int32_t injectAt = 0, int32_t* calls = nullptr) {
    FILE_H file = NewMemoryFile(bytes);
    SLU_H slu = nullptr;
    EXPECT_EQ(SLU_InitFile(file, 0, &slu), 0);
    SLU_Chunk outer{};
    int32_t err = SLU_Descend(slu, kRifx, kSluForm, nullptr, &outer, 0);
    std::pair<SettingsTest*, SLU_H> context(this, slu);
    ClearCallLog();
    if (injectAt > 0) InjectFailure(injectAt, 0x7777);
    if (err == 0) err = RunInHostFrame([](void* self) {
      auto* t = static_cast<std::pair<SettingsTest*, SLU_H>*>(self);
      // A failure inside (FindLayerById's wrappers) reaches the frame on its own.
      const int32_t e = ReadSettingsChunk(&t->first->m_, t->second, nullptr);
      ++G_inCoDE;
      FailMirnErr(e);
    }, &context);
    ClearInjection();
    if (calls) *calls = FallibleCallCount();
    SLU_DisposeFile(slu);
    DisposeMemoryFile(file);
    return err;
  }
  // Offset of the atom's body in a saved file: RIFX header 12, LIST header 12, lpdt header 8.
  static constexpr size_t kAtomAt = 32;
};

// Tracker, target id 7, 1/30 s in 600ths, defaults, type 0, a 160 x 120 layer.
TEST_F(SettingsTest, AtomBytes) {
  Open(TrackProject(MovingFrames(1, 0, 0)));
  m_.settings.targetLayer = LayerHandle(0, 1);
  (*m_.settings.targetLayer)->layerId = 7;
  uint8_t atom[kAtomSize];
  BuildSettingsAtom(&m_, atom);
  const uint8_t expected[kAtomSize] = {1, 0, 0, 0, 7, 0, 0, 0, 20, 0, 0, 0, 0x58, 2, 0, 0, 0, 0, 0, 0,
                                       0, 0, 2, 0, 1, 0, 80, 0, 0, 0, 0, 0, 160, 0, 120, 0};
  EXPECT_EQ(std::vector<uint8_t>(atom, atom + kAtomSize), std::vector<uint8_t>(expected, expected + kAtomSize));
  const std::vector<uint8_t> file = Save();
  const uint8_t head[] = {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'S', 'L', 'U', ' ', 'L', 'I', 'S', 'T', 0, 0, 0, 0,
                          'L', 'p', 'n', 't', 'l', 'p', 'd', 't', 0, 0, 0, 60};
  for (size_t i = 0; i < sizeof head; ++i)
    if (i < 4 || (i >= 8 && i < 16) || i >= 20) {
      EXPECT_EQ(file[i], head[i]) << i;
    }
  EXPECT_EQ(uint32_t(file[4]) << 24 | file[5] << 16 | file[6] << 8 | file[7], file.size() - 8);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + kAtomAt, file.begin() + kAtomAt + kAtomSize),
            std::vector<uint8_t>(expected, expected + kAtomSize));
  // Without a target the id is 0.
  m_.settings.targetLayer = nullptr;
  BuildSettingsAtom(&m_, atom);
  EXPECT_EQ(atom[4], 0);
}

// Save, change everything, load: settings, type and every key come back.
TEST_F(SettingsTest, SaveThenLoadRestores) {
  Open(TrackProject(MovingFrames(1, 0, 0)));
  SetTrackType(&m_, TrackPositionAndRotation);
  m_.settings.targetLayer = LayerHandle(0, 1);
  m_.settings.blurBeforeMatch = 1;
  m_.settings.blurRadius = 5;
  m_.settings.subpixelShift = 3;
  m_.settings.reservedWords[2] = 77;
  for (int32_t k = 0; k < 3; ++k) {
    TrackRecord r = m_.points;
    r.point[0].confidence = 50 + k;
    ASSERT_EQ(SetPointsAt(&m_, &Frame(k), &r), 0);
    for (int s = 0; s < 5; ++s) {
      const FixedPoint v{k << 16, s << 16};
      ASSERT_EQ(TDB_InsertKey(m_.pointStreams[s], &Frame(k), 0, 1, &v, 3, 3), 0);
    }
  }
  const std::vector<uint8_t> file = Save();
  const TrackerSettings saved = m_.settings;
  std::vector<std::vector<std::pair<int32_t, FixedPoint>>> keys;
  for (int s = 0; s < 5; ++s) keys.push_back(PointKeys(s));
  ASSERT_EQ(ClearTrackedRange(&m_, &Frame(0), &Frame(9)), 0);
  SetTrackType(&m_, TrackPosition);
  m_.settings.blurRadius = 2;
  m_.settings.targetLayer = nullptr;
  ASSERT_EQ(Load(file), 0);
  EXPECT_EQ(m_.trackType, TrackPositionAndRotation);
  EXPECT_EQ(std::memcmp(&m_.settings, &saved, sizeof saved), 0);
  for (int s = 0; s < 5; ++s) {
    const auto back = PointKeys(s);
    ASSERT_EQ(back.size(), keys[size_t(s)].size());
    for (size_t k = 0; k < back.size(); ++k) EXPECT_EQ(back[k].second.y, keys[size_t(s)][k].second.y);
  }
  TrackRecord r{};
  ASSERT_EQ(GetPointsAt(&m_, &Frame(2), &r, nullptr), 0);
  EXPECT_EQ(r.point[0].confidence, 52);
}

// Minor 3 loads; major 2 is refused with string 23 and error 7, nothing taken; a file of a
// 720 x 486 layer changes settings and type only (string 24, severity 4); atoms of 70 and 30 bytes.
TEST_F(SettingsTest, VersionsSizesAndAtomLengths) {
  Open(TrackProject(MovingFrames(1, 0, 0)));
  m_.settings.blurRadius = 9;
  const FixedPoint v{5 << 16, 5 << 16};
  ASSERT_EQ(TDB_InsertKey(m_.pointStreams[0], &Frame(1), 0, 1, &v, 3, 3), 0);
  const std::vector<uint8_t> file = Save();
  m_.settings.blurRadius = 2;

  std::vector<uint8_t> minor3 = file;
  minor3[kAtomAt + 2] = 3;
  EXPECT_EQ(Load(minor3), 0);
  EXPECT_EQ(m_.settings.blurRadius, 9);

  m_.settings.blurRadius = 2;
  std::vector<uint8_t> major2 = file;
  major2[kAtomAt] = 2;
  TakeProblems();
  const size_t reports = Reports().size();
  EXPECT_EQ(Load(major2), kErrWrongVersion);
  EXPECT_EQ(m_.settings.blurRadius, 2);
  ASSERT_EQ(Reports().size(), reports + 1);
  EXPECT_NE(Reports().back().find("Cannot read setting file for tracker version 2.0"), std::string::npos)
      << Reports().back();
  auto lastCall = [](const char* name) {
    std::string args;
    for (const HostCall& c : CallLog())
      if (c.name == name) args = c.args;
    return args;
  };
  EXPECT_EQ(lastCall("Up_ReportError"), "0x8C000001, 8");

  std::vector<uint8_t> bigger = file;
  bigger[kAtomAt + 32] = 0xD0, bigger[kAtomAt + 33] = 0x02;  // 720
  bigger[kAtomAt + 34] = 0xE6, bigger[kAtomAt + 35] = 0x01;  // 486
  bigger[kAtomAt + 28] = 2;                                  // TrackRotation
  ASSERT_EQ(ClearTrackedRange(&m_, &Frame(0), &Frame(9)), 0);
  EXPECT_EQ(Load(bigger), 0);
  EXPECT_EQ(m_.settings.blurRadius, 9);
  EXPECT_EQ(m_.trackType, TrackRotation);
  EXPECT_FALSE(HasTrackedData(&m_, 0));  // tracked data left as it was
  EXPECT_NE(Reports().back().find("Layer dimensions don't match. Leaving tracked data unchanged."), std::string::npos);
  EXPECT_EQ(lastCall("Up_ReportErrString").rfind("0x8C000001, 4, ", 0), 0u);

  // 70 bytes: the first 60 are the atom; 30 bytes: the rest reads as zeros (a layer of 0 x 0).
  for (int32_t length : {70, 30}) {
    SCOPED_TRACE(length);
    // The atom's first `length` bytes (all of it when longer), padded to `length` with 0xEE.
    std::vector<uint8_t> f(file.begin(), file.begin() + kAtomAt + std::min<int32_t>(length, kAtomSize));
    f.resize(kAtomAt + size_t(length), 0xEE);
    f.insert(f.end(), file.begin() + kAtomAt + kAtomSize, file.end());
    f[kAtomAt - 1] = uint8_t(length);
    const uint32_t list = uint32_t(f.size() - 20), whole = uint32_t(f.size() - 8);
    for (int i = 0; i < 4; ++i) f[16 + size_t(i)] = uint8_t(list >> (24 - 8 * i)), f[4 + size_t(i)] = uint8_t(whole >> (24 - 8 * i));
    m_.settings.blurRadius = 2;
    ASSERT_EQ(ClearTrackedRange(&m_, &Frame(0), &Frame(9)), 0);
    EXPECT_EQ(Load(f), 0);
    EXPECT_EQ(m_.settings.blurRadius, 9);
    EXPECT_EQ(HasTrackedData(&m_, 0), length == 70);
  }
}

// A file whose settings would hang a run, or whose streams are of the wrong kind or out of
// order, is refused and changes nothing.
TEST_F(SettingsTest, RefusedFilesChangeNothing) {
  Open(TrackProject(MovingFrames(1, 0, 0)));
  const std::vector<uint8_t> file = Save();
  struct Row {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
  } rows[] = {{"frame duration 0", kAtomAt + 8, {0, 0, 0, 0}},
              {"frame scale 0", kAtomAt + 12, {0, 0, 0, 0}},
              {"shift 17", kAtomAt + 24, {17, 0}},
              {"blur radius 0", kAtomAt + 22, {0, 0}},
              {"blur radius 100", kAtomAt + 22, {100, 0}},
              {"region stream of kind 2", kAtomAt + kAtomSize + 8, {2, 0}},
              {"record left past right", kAtomAt + kAtomSize + 8 + 24 + 192 + 8, {0, 0, 0, 0x7F}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> bad = file;
    std::copy(r.bytes.begin(), r.bytes.end(), bad.begin() + ptrdiff_t(r.at));
    uint8_t before[sizeof m_];
    std::memcpy(before, &m_, sizeof m_);
    const Ownership owned = ModuleOwnership();
    EXPECT_NE(Load(bad), 0);
    EXPECT_EQ(std::memcmp(before, &m_, sizeof m_), 0);
    EXPECT_EQ(ModuleOwnership(), owned);
  }
  // Every failing host call: its code comes back, nothing is taken, no stream is left over.
  int32_t calls = 0;
  ASSERT_EQ(ClearTrackedRange(&m_, &Frame(0), &Frame(9)), 0);
  m_.settings.blurRadius = 3;
  EXPECT_EQ(Load(file, 0, &calls), 0);
  m_.settings.blurRadius = 3;
  for (int32_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    const Ownership owned = ModuleOwnership();
    EXPECT_EQ(Load(file, n), 0x7777);
    EXPECT_EQ(ModuleOwnership(), owned);
    // Only the old streams' disposal comes after the file was taken (and still frees them).
    std::string failed;
    for (const HostCall& c : CallLog())
      if (c.args.find("injected") != std::string::npos) failed = c.name;
    EXPECT_EQ(m_.settings.blurRadius, failed == "TDB_DisposeStream" ? 2 : 3) << failed;
    m_.settings.blurRadius = 3;
    EXPECT_EQ(G_inCoDE, 0);
  }
}

// Every failing host call of a write is its result.
TEST_F(SettingsTest, WriteFailures) {
  Open(TrackProject(MovingFrames(1, 0, 0)));
  for (int32_t n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    FILE_H file = NewMemoryFile();
    SLU_H slu = nullptr;
    ASSERT_EQ(SLU_InitFile(file, 0, &slu), 0);
    ClearCallLog();
    InjectFailure(n, 0x7777);
    EXPECT_EQ(WriteSettingsChunk(&m_, slu), 0x7777);
    ClearInjection();
    EXPECT_EQ(FallibleCallCount(), n);  // the first error ends the writing
    SLU_DisposeFile(slu);
    DisposeMemoryFile(file);
  }
}

}  // namespace
}  // namespace orv::test

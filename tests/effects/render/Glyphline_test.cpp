// SPDX-License-Identifier: MIT
// Glyphline: its property list and definitions, the stored record, damaged records over every
// command that reads one, the coverage reduction and compositing kernel, renders with the bitmap
// test font worked out by hand, the options dialog driven by script, and the failure sweeps.
#include <gtest/gtest.h>

#include <cstring>

#include "Glyphline_record.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "toolbox.h"
#include "toolbox_dialog_hooks.h"
#include "toolbox_text.h"

namespace orv::test::glyphline_cases {
namespace {

using namespace orv::glyphline;
using host::assist::DialogAction;

std::string P(const ArgbPixel& p) {
  return std::to_string(p.alpha) + "," + std::to_string(p.red) + "," + std::to_string(p.green) + "," +
         std::to_string(p.blue);
}

constexpr const char* kDamaged = "Glyphline internal structure damaged.";

// Every test starts from a clean toolbox with the bitmap test font.
class Glyph : public ::testing::Test {
 protected:
  Glyph() {
    toolbox::Reset();
    toolbox::UseTestFont(true);
    host::assist::ResetDialogRuntime();
  }
  ~Glyph() override { toolbox::Reset(); }

  std::unique_ptr<host::EffectSession> Session(int32_t w = 40, int32_t h = 20) {
    auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Glyphline"));
    s->Open();
    s->SetLayer(0, Filled(w, h, ArgbPixel{255, 0, 0, 255}));
    return s;
  }
  static TextRecord& Record(host::EffectSession& s) { return *static_cast<TextRecord*>(*s.instanceData()); }
  // The record as the host holds it (big-endian), with a text, alignment and size.
  static void Prepare(host::EffectSession& s, const char* text, int16_t alignment, int32_t size) {
    std::vector<uint8_t> bytes = s.StoreInstance();
    TextRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    SwapTextRecord(&r);
    std::strncpy(r.text, text, sizeof r.text - 1);
    r.text[sizeof r.text - 1] = 0;
    r.alignment = alignment;
    SwapTextRecord(&r);
    std::memcpy(bytes.data(), &r, sizeof r);
    s.RestoreInstance(bytes);
    Value(s, 1).u.intSlider.value = size;
    SetPoint(s, 2, 10 << 16, 10 << 16);
  }
};

std::vector<uint8_t> NewRecordBytes() {
  std::vector<uint8_t> b(522, 0);
  b[1] = 0xFF, b[2] = 0x2B, b[3] = 0xED, b[4] = 0x01;
  return b;
}

TEST_F(Glyph, PropertyListByteForByte) {
  const host::PropertyList list = host::ReadPropertyList(std::string(ORVANE_PLUGIN_DIR) + "/Glyphline.so");
  std::vector<uint8_t> bytes;
  for (const host::Property& p : list.properties) bytes.insert(bytes.end(), p.value.begin(), p.value.end());
  ASSERT_EQ(list.properties.size(), 11u);
  const char* keys[] = {"kind", "name", "catg", "wx86", "ePVR", "eSVR", "eVER", "eINF", "eGLO", "eMNA", "qzFL"};
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(host::CodeToString(list.properties[i].key), keys[i]);
  // Values: counted strings padded (and the padding counted), eINF 2 bytes.
  const std::vector<uint8_t> expected = {
      'T', 'K', 'F', 'e',                                            // kind 'eFKT' stored reversed
      9, 'G', 'l', 'y', 'p', 'h', 'l', 'i', 'n', 'e', 0, 0,           // name
      4, 'T', 'e', 'x', 't', 0, 0, 0,                                // catg
      'm', 'a', 'i', 'n', 0, 0, 0, 0,                                // wx86
      2, 0, 0, 0, 11, 0, 0, 0,                                       // ePVR, eSVR
      0x00, 0x06, 0x19, 0x00,                                        // eVER 0x190600
      1, 0,                                                          // eINF
      0x61, 0, 0, 0,                                                 // eGLO
      15, 'V', 'O', 'R', 'N', ' ', 'G', 'l', 'y', 'p', 'h', 'l', 'i', 'n', 'e', '2',  // eMNA
      0, 0, 0, 0,                                                    // qzFL
  };
  EXPECT_EQ(bytes, expected);
}

TEST_F(Glyph, StartupCreateAndDefinitionsWithLeftovers) {
  auto s = Session();
  EXPECT_EQ(s->startupFlags(), 0x61u);
  EXPECT_EQ(s->StoreInstance(), NewRecordBytes());  // big-endian while the host holds it
  EXPECT_EQ(s->Call(CmdInstanceDispose), 0);
  EXPECT_EQ(s->Call(CmdInstanceCreate), 0);
  EXPECT_EQ(s->reply().outFlags, 0x80u);
  ExpectDefinitions(*s, {
      {"Size", ParamIntSlider, Slider(36, 0, 512, 0, 512, 0, 0, 0)},
      {"Position", ParamPoint, Point(50 << 16, 50 << 16) + std::vector<Field>{ParamFlags(0)}},
      // The colour keeps the alpha byte the point left (0); red, green, blue written.
      {"Text Color", ParamColor, {{0x38, 4, 0x0000FF00}, {0x3c, 4, 0x0000FF00}}},
      // An empty name over "Text Color": only its first byte is written.
      {"", ParamCheckbox, Checkbox(0) + std::vector<Field>{{0x11, 4, 0x20747865}}, "Composite On Original"},
  });
  EXPECT_EQ(s->FindParam("Composite On Original"), 4);
}

TEST_F(Glyph, SwapIsItsOwnInverse) {
  TextRecord r{};
  r.textMagic = kTextMagic, r.recordVersion = 0x0100, r.styleBits = 0x15, r.alignment = 2;
  std::strcpy(r.text, "ab");
  TextRecord copy = r;
  SwapTextRecord(&copy);
  const auto* b = reinterpret_cast<const uint8_t*>(&copy);
  EXPECT_EQ(b[0], 0x00); EXPECT_EQ(b[1], 0xFF); EXPECT_EQ(b[2], 0x2B); EXPECT_EQ(b[3], 0xED);
  EXPECT_EQ(b[518], 0x00); EXPECT_EQ(b[519], 0x15); EXPECT_EQ(b[520], 0); EXPECT_EQ(b[521], 2);
  EXPECT_EQ(b[6], 'a');
  SwapTextRecord(&copy);
  EXPECT_EQ(std::memcmp(&copy, &r, sizeof r), 0);
}

// Damaged records: render, re-creation and the dialog refuse them with 512 and the message.
TEST_F(Glyph, DamagedRecordsAreRefusedEverywhere) {
  struct Case {
    const char* what;
    int32_t size;  // -1: no handle
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const std::vector<Case> cases = {
      {"null", -1, nullptr},
      {"short", 3, nullptr},
      {"521 bytes", 521, nullptr},
      {"wrong magic", 522, [](std::vector<uint8_t>& b) { b[3] = 0xEE; }},
      {"little-endian", 522, [](std::vector<uint8_t>& b) { std::swap(b[0], b[3]), std::swap(b[1], b[2]); }},
  };
  for (const Case& c : cases)
    for (int command : {CmdRender, CmdInstanceRecreate, CmdOptionsDialog}) {
      SCOPED_TRACE(std::string(c.what) + " command " + std::to_string(command));
      auto s = Session();
      Handle own = s->instanceData();
      std::vector<uint8_t> bytes = NewRecordBytes();
      bytes.resize(size_t(std::max(c.size, 0)));
      if (c.damage) c.damage(bytes);
      Handle bad = c.size < 0 ? nullptr : toolbox::NewHandleWithBytes(bytes.data(), c.size);
      s->SetInstanceData(bad);
      int32_t err;
      if (command == CmdRender) err = s->Render({}).error;
      else if (command == CmdOptionsDialog) err = s->OptionsDialog();
      else err = s->Call(CmdInstanceRecreate);
      EXPECT_EQ(err, 512);
      EXPECT_EQ(s->reply().outFlags, uint32_t(OutShowMessage));
      EXPECT_STREQ(s->reply().message, kDamaged);
      if (bad) {
        EXPECT_EQ(std::memcmp(*bad, bytes.data(), bytes.size()), 0) << "the bytes were changed";
      }
      EXPECT_EQ(toolbox::ObserveDialogs().liveDialogs, 0);
      s->SetInstanceData(own);
      DisposeHandle(bad);
      s->Close();
      EXPECT_EQ(toolbox::Live().handles, 0);
      EXPECT_EQ(toolbox::FaultCount(), 0u) << toolbox::Fault(0);
    }
}

TEST_F(Glyph, VersionsKeptOrResetAndOddFieldsHandled) {
  auto s = Session();
  std::vector<uint8_t> b = NewRecordBytes();
  b[5] = 0xFF;  // 0x01FF: kept
  b[6] = 'x';
  s->RestoreInstance(b);
  EXPECT_EQ(s->StoreInstance(), b);
  b[4] = 0x02, b[5] = 0x00;  // 0x0200: an empty record replaces it
  s->RestoreInstance(b);
  EXPECT_EQ(s->StoreInstance(), NewRecordBytes());
  // 256 text bytes without a NUL and alignment 7: renders read 255 characters, left aligned.
  b = NewRecordBytes();
  std::memset(b.data() + 6, 'W', 256);
  b[521] = 7;
  s->RestoreInstance(b);
  Value(*s, 1).u.intSlider.value = 2;
  for (int32_t q : {0, 1}) {
    host::RenderRequest rq;
    rq.quality = q;
    EXPECT_EQ(s->Render(rq).error, 0);
  }
  EXPECT_TRUE(s->instrumentation().faults.empty());
  // The dialog confirmed as it opens: 255 characters and left alignment go back.
  host::assist::ScriptDialog(128, {{DialogAction::Return}});
  EXPECT_EQ(s->OptionsDialog(), 0);
  const std::vector<uint8_t> after = s->StoreInstance();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data() + 6), 256), std::string(255, 'W') + '\0');
  EXPECT_EQ(after[520], 0); EXPECT_EQ(after[521], 0);
}

TEST_F(Glyph, RecordAllocationFailures) {
  {
    auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Glyphline"));
    s->instrumentation().failRoutine = "NewHandleClear";
    s->instrumentation().failAt = 1;
    try {
      s->Open();
      ADD_FAILURE() << "create succeeded";
    } catch (const host::ModuleError& e) {
      EXPECT_NE(std::string(e.what()).find("-108"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("Not enough memory to execute Glyphline."), std::string::npos);
    }
  }
  // Re-creation of another version: the old record is freed, the reply keeps no freed handle.
  auto s = Session();
  std::vector<uint8_t> b = NewRecordBytes();
  b[4] = 0x02;
  s->instrumentation().failRoutine = "NewHandleClear";
  s->instrumentation().failAt = 1;
  s->instrumentation().callsByRoutine.clear();
  EXPECT_THROW(s->RestoreInstance(b), host::ModuleError);
  EXPECT_EQ(toolbox::FaultCount(), 0u) << toolbox::Fault(0);
  EXPECT_EQ(toolbox::Live().handles, 1);  // the fresh instance the host made afterwards
  EXPECT_EQ(s->StoreInstance(), NewRecordBytes());
}

// --- kernels ---------------------------------------------------------------------------------------

int32_t g_abortAtRow = 0, g_rows = 0;
int32_t AbortAt(uint32_t) { return ++g_rows == g_abortAtRow ? 517 : 0; }

TEST(GlyphKernels, Reduce4x4Levels) {
  EffectInput in{};
  in.abortCheck = AbortAt;
  g_abortAtRow = 0;
  // Three destination pixels wide (width4 12, an odd count: the last uses a high nibble), one row.
  struct Case {
    uint8_t a, b;  // the row's two bytes, repeated on all four rows
    uint8_t p0, p1, p2;
  };
  const Case cases[] = {
      {0xFF, 0xFF, 0, 0, 0},        // all set: no ink
      {0x00, 0x00, 255, 255, 255},  // none set: all ink
      {0x3C, 0xC3, 128, 128, 128},  // 8 clear bits in each block... per nibble 2 clear x 4 rows
      {0xF0, 0x0F, 0, 255, 255},    // the odd last pixel reads the high nibble of its byte
  };
  for (const Case& c : cases) {
    uint8_t src[4 * 4];
    for (int r = 0; r < 4; ++r) src[4 * r] = c.a, src[4 * r + 1] = c.b, src[4 * r + 2] = 0, src[4 * r + 3] = 0;
    ArgbPixel dst[3] = {};
    EXPECT_EQ(Reduce4x4(src, 12, 4, 4, dst, 12, &in), 0);
    EXPECT_EQ(dst[0].alpha, c.p0);
    EXPECT_EQ(dst[1].alpha, c.p1);
    EXPECT_EQ(dst[2].alpha, c.p2);
  }
  // One clear bit per block level by level.
  for (int ink = 0; ink <= 16; ++ink) {
    uint8_t src[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (int k = 0; k < ink; ++k) src[k / 4] = uint8_t(src[k / 4] & ~(0x80 >> (k % 4)));
    ArgbPixel dst{};
    EXPECT_EQ(Reduce4x4(src, 4, 4, 1, &dst, 4, &in), 0);
    EXPECT_EQ(dst.alpha, kCoverageLevels[ink]);
  }
  // abortCheck after each row: its answer after row 2 of 3 is returned, row 3 not written.
  uint8_t src[12] = {};
  ArgbPixel dst[3] = {};
  g_rows = 0, g_abortAtRow = 2;
  EXPECT_EQ(Reduce4x4(src, 4, 12, 1, dst, 4, &in), 517);
  EXPECT_EQ(dst[1].alpha, 255);
  EXPECT_EQ(dst[2].alpha, 0);
}

TEST(GlyphKernels, TextCompositeKernel) {
  const ArgbPixel opaque{255, 0, 0, 200}, clear{0, 0, 0, 0};
  struct Case {
    uint8_t a;
    ArgbPixel layer;
    uint16_t composite;
    ArgbPixel expected;
  };
  // wb = 255 * 127 * 255, wt = 128 * 65025: colours (c*wb + t*wt) / (wb + wt), alpha (wb + wt) / 65025.
  const Case cases[] = {
      {0, opaque, 1, opaque},       {0, opaque, 0, clear},
      {255, opaque, 1, {255, 10, 20, 30}}, {255, clear, 0, {255, 10, 20, 30}},
      {128, opaque, 1, {255, 5, 10, 114}},  // 200*8258175/16581375 = 99.6.. + 30*8323200/16581375 = 15.05..
      {128, clear, 1, {128, 10, 20, 30}},   {128, opaque, 0, {128, 10, 20, 30}},
  };
  for (const Case& c : cases) {
    TextCompositeRecord rec{{0, 10, 20, 30}, c.composite};
    ArgbPixel in = c.layer, out{0, 0, 0, c.a};
    EXPECT_EQ(TextCompositeKernel(&rec, 0, 0, &in, &out), 0);
    EXPECT_EQ(P(out), P(c.expected)) << int(c.a);
  }
}

// --- renders with the test font ------------------------------------------------------------------
// "AB" at size 8: ascent 6, descent 2, advance 4, ink 3 columns wide from the ascent line down to
// the baseline; the block is 12 x 8, its vertical centre at Position (10, 10): rows 6 to 11.

std::string InkRow(const host::RenderResult& r, int32_t y) {
  std::string row;
  for (int32_t x = 0; x < r.output.width(); ++x) {
    const uint8_t a = At(r, x, y).alpha;
    row += a == 255 ? '#' : a == 0 ? '.' : '+';
  }
  return row;
}

TEST_F(Glyph, AlignmentsAtPositionInBothQualities) {
  struct Case {
    int16_t alignment;
    const char* draft;  // row 6 to 11, x 0 to 19
    const char* best;
  };
  const Case cases[] = {
      // left: the block's left edge at x 10
      {0, "..........###.###...", "..........###+###+.."},
      // centre: the text (8 wide) over 6..13, centred on 10. In best quality the block (9 wide)
      // starts at 5.5 and the text half a pixel into it: the coverage 128 255 255 255 191 255 255
      // 255 64 is sampled half a pixel off, so neighbours mix.
      {1, "......###.###.......", ".....++##++##++....."},
      // right: the text's right end at 10
      {2, "..###.###...........", "..###+###+.........."},
  };
  for (const Case& c : cases)
    for (int32_t q : {0, 1}) {
      SCOPED_TRACE("alignment " + std::to_string(c.alignment) + (q ? " best" : " draft"));
      auto s = Session();
      Prepare(*s, "AB", c.alignment, 8);
      host::RenderRequest rq;
      rq.quality = q;
      const host::RenderResult r = s->Render(rq);
      ASSERT_EQ(r.error, 0);
      for (int32_t y = 0; y < 20; ++y)
        EXPECT_EQ(InkRow(r, y).substr(0, 20), y >= 6 && y < 12 ? (q ? c.best : c.draft) : std::string(20, '.'))
            << "row " << y;
      const int32_t ink = int32_t(std::string(q ? c.best : c.draft).find('#'));
      EXPECT_EQ(P(At(r, ink, 6)), P(ArgbPixel{255, 255, 0, 0}));  // Text Color red, its alpha ignored
    }
}

TEST_F(Glyph, BestCoverageSitsAtSubPixelPlaces) {
  // Half a pixel right: the 191 column mixes with its neighbours by the host's sampler; the text
  // then is no longer exact, but every level stays one of the table's or a mix between them.
  auto s = Session();
  Prepare(*s, "AB", 0, 8);
  SetPoint(*s, 2, (10 << 16) + 0x8000, 10 << 16);
  s->instrumentation().logCalls = true;
  const host::RenderResult r = s->Render({});
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(At(r, 10, 8).alpha, 128);  // half of 255 over the left edge (0 beside it)
  EXPECT_EQ(s->instrumentation().lastProgressTotal, 20 + 8);
}

TEST_F(Glyph, SizeZeroEmptyTextAndMissedBlocks) {
  auto s = Session();
  const host::Image layer = Filled(40, 20, ArgbPixel{255, 0, 0, 255});
  Prepare(*s, "AB", 0, 0);
  SetCheckbox(*s, 4, 1);
  host::RenderResult r = s->Render({});
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(P(At(r, 3, 3)), P(ArgbPixel{255, 0, 0, 255}));
  SetCheckbox(*s, 4, 0);
  r = s->Render({});
  EXPECT_EQ(P(At(r, 3, 3)), P(ArgbPixel{0, 0, 0, 0}));
  // A block outside the frame: only the final pass; progress over the layer alone.
  Prepare(*s, "AB", 0, 8);
  SetPoint(*s, 2, 500 << 16, 10 << 16);
  SetCheckbox(*s, 4, 1);
  for (int32_t q : {0, 1}) {
    host::RenderRequest rq;
    rq.quality = q;
    r = s->Render(rq);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(P(At(r, 39, 10)), P(ArgbPixel{255, 0, 0, 255}));
    EXPECT_EQ(s->instrumentation().lastProgressTotal, 20);
  }
  // An empty text likewise.
  Prepare(*s, "", 0, 8);
  r = s->Render({});
  EXPECT_EQ(P(At(r, 10, 8)), P(ArgbPixel{255, 0, 0, 255}));
}

TEST_F(Glyph, TheMarginNeverPassesTheRightEdge) {
  // The block ends at the frame's right edge; the copy of the draft clip plus margin is refused
  // by the host when it passes the edge, so it must not.
  auto s = Session(14, 20);
  Prepare(*s, "AB", 2, 8);
  SetPoint(*s, 2, 14 << 16, 10 << 16);
  for (int32_t q : {0, 1}) {
    host::RenderRequest rq;
    rq.quality = q;
    const host::RenderResult r = s->Render(rq);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(InkRow(r, 8), q ? "......###+###+" : "......###.###.");
  }
}

TEST_F(Glyph, AbortCheckAfterMeasurementAndBeforeTheFinalPass) {
  auto s = Session();
  Prepare(*s, "AB", 0, 8);
  // Draft polls: after the measurement (1), before the final pass (2), then the rows of iterate.
  for (int64_t at : {1, 2}) {
    s->instrumentation().polls = 0;
    s->instrumentation().interruptAt = at;
    host::RenderRequest rq;
    rq.quality = 0;
    EXPECT_EQ(s->Render(rq).error, 517);
    EXPECT_EQ(s->LiveWorlds(), 0u);
  }
}

TEST_F(Glyph, AWideBestClipIsRefused) {
  toolbox::UseTestFont(false);  // a real font: its widest glyph makes a margin that passes 8191
  auto s = Session(9000, 4);
  Prepare(*s, std::string(100, 'W').c_str(), 0, 512);
  SetPoint(*s, 2, 0, 2 << 16);
  const host::RenderResult r = s->Render({});
  EXPECT_EQ(r.error, 516);
  EXPECT_EQ(r.message, "Glyphline is unable to allocate a text buffer.");
  EXPECT_EQ(s->LiveWorlds(), 0u);
  EXPECT_EQ(toolbox::Live().gworlds, 0);
}

TEST_F(Glyph, RealFontsRenderTooAndDraftIsTwoLevelled) {
  toolbox::UseTestFont(false);
  auto s = Session(120, 40);
  Prepare(*s, "Hg\rWy", 1, 14);
  SetPoint(*s, 2, 60 << 16, 20 << 16);
  host::RenderRequest rq;
  rq.quality = 0;
  host::RenderResult r = s->Render(rq);
  ASSERT_EQ(r.error, 0);
  int inked = 0;
  for (const ArgbPixel& p : r.output.ToImage().pixels) {
    EXPECT_TRUE(p.alpha == 0 || p.alpha == 255);
    inked += p.alpha == 255;
  }
  EXPECT_GT(inked, 20);
  r = s->Render({});
  ASSERT_EQ(r.error, 0);
}

// Glyphs lying off the layer change nothing and cost nothing: a line with many more glyphs before
// or after the few that reach the layer renders the same picture, and the toolbox renders no more
// glyphs for it, in each style that widens the ink, each alignment and both qualities.
TEST_F(Glyph, GlyphsOffTheLayerChangeNothingAndCostNothing) {
  toolbox::UseTestFont(false);
  struct Case {
    int16_t alignment;
    int32_t x;              // Position: the start, the end or the centre of the line
    int before, after;      // extra glyphs around the seven that reach the layer
  };
  // Centred, the extras go evenly on both sides in a count that keeps the centre where it was.
  const Case cases[] = {{0, 6, 0, 40}, {2, 54, 40, 0}, {1, 30, 20, 20}};
  for (int16_t style : {0, int(kOutline), int(kShadow), kOutline | kShadow})
    for (const Case& c : cases)
      for (int32_t q : {0, 1}) {
        SCOPED_TRACE("style " + std::to_string(style) + " alignment " + std::to_string(c.alignment) +
                     (q ? " best" : " draft"));
        const std::string visible(7, 'W');
        const std::string all = std::string(size_t(c.before), 'W') + visible + std::string(size_t(c.after), 'W');
        host::Image pictures[2];
        size_t rendered[2];
        for (int i = 0; i < 2; ++i) {
          auto s = Session(60, 40);
          Prepare(*s, (i ? all : visible).c_str(), c.alignment, 16);
          std::vector<uint8_t> b = s->StoreInstance();
          b[518] = 0, b[519] = uint8_t(style);  // big-endian while the host holds it
          s->RestoreInstance(b);
          SetPoint(*s, 2, c.x << 16, 20 << 16);
          host::RenderRequest rq;
          rq.quality = q;
          const size_t start = toolbox::GlyphsRasterised();
          const host::RenderResult r = s->Render(rq);
          ASSERT_EQ(r.error, 0);
          rendered[i] = toolbox::GlyphsRasterised() - start;
          pictures[i] = r.output.ToImage();
        }
        ASSERT_EQ(pictures[1].pixels.size(), pictures[0].pixels.size());
        EXPECT_EQ(std::memcmp(pictures[1].pixels.data(), pictures[0].pixels.data(),
                              pictures[0].pixels.size() * sizeof(ArgbPixel)),
                  0);
        EXPECT_GT(rendered[0], 0u);
        EXPECT_EQ(rendered[1], rendered[0]);
      }
}

TEST_F(Glyph, RenderSweep) {
  auto make = [] {
    auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Glyphline"));
    s->Open();
    s->SetLayer(0, Filled(40, 20, ArgbPixel{255, 0, 0, 255}));
    Prepare(*s, "AB\rC", 1, 8);
    return s;
  };
  EXPECT_TRUE(FailureSweepScenario(
      make,
      [](host::EffectSession& s) {
        host::RenderRequest draft;
        draft.quality = 0;
        int32_t err = s.Render(draft).error;
        if (err == 0) err = s.Render({}).error;
        if (err == 0) err = s.Call(CmdInstanceRecreate);
        if (err == 0) err = s.Call(CmdInstanceFlatten);
        return err;
      },
      false));
}

// --- the options dialog ----------------------------------------------------------------------------

class GlyphDialog : public Glyph {
 protected:
  GlyphDialog() { toolbox::SetFontNames({"Chicago", "Geneva", "Monaco"}); }
  int32_t Run(host::EffectSession& s, std::vector<toolbox::DialogStep> steps) {
    toolbox::ScriptModalDialog(std::move(steps));
    return s.OptionsDialog();
  }
  static toolbox::DialogStep Act(DialogAction::Kind kind, int16_t item = 0, std::string text = {}) {
    DialogAction a;
    a.kind = kind, a.item = item, a.text = std::move(text);
    return a;
  }
  static toolbox::DialogStep Cmd(char c) {
    EventRecord e{};
    e.what = kKeyDown, e.message = uint8_t(c), e.modifiers = kCmdKey;
    return e;
  }
  static std::string FontName(const TextRecord& r) { return std::string(reinterpret_cast<const char*>(r.fontName + 1), r.fontName[0]); }
};

TEST_F(GlyphDialog, ANewRecordOffersGenevaAndKeepsItOnCancel) {
  auto s = Session();
  EXPECT_EQ(Run(*s, {Act(DialogAction::Escape)}), 517);
  const TextRecord r = [&] {
    std::vector<uint8_t> b = s->StoreInstance();
    TextRecord t;
    std::memcpy(&t, b.data(), sizeof t);
    return t;
  }();
  EXPECT_EQ(FontName(r), "Geneva");
  ASSERT_EQ(host::assist::DialogHistory().size(), 1u);
  const auto& popup = host::assist::DialogHistory()[0].atEntry[3];
  EXPECT_EQ(popup.kind, "popup");
  EXPECT_EQ(popup.popupItems, (std::vector<std::string>{"Chicago", "Geneva", "Monaco"}));
  EXPECT_EQ(popup.value, 2);
  EXPECT_FALSE(host::assist::DialogHistory()[0].unanswered);
}

// Every failable call of an answered dialog failed in turn (and every poll interrupted): whatever the
// dialog answers (517 where it cannot open), nothing is left behind.
TEST_F(GlyphDialog, FailureSweepOverTheDialog) {
  SweepCounts n;
  EXPECT_TRUE(FailureSweepScenario(
      [] {
        auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Glyphline"));
        s->SetLayer(0, Filled(40, 20, ArgbPixel{255, 0, 0, 255}));
        return s;
      },
      [](host::EffectSession& s) {
        toolbox::ScriptModalDialog({Act(DialogAction::Set, 3, "two"), Act(DialogAction::Set, 6, "1"),
                                    Act(DialogAction::Set, 4, "monaco"), Act(DialogAction::Return)});
        const int32_t err = s.OptionsDialog();
        return err == 517 ? int32_t(0) : err;
      },
      true, &n));
  EXPECT_GT(n.calls, 0);
}

TEST_F(GlyphDialog, BoxesRadiosTextAndFontGoBackOnOk) {
  auto s = Session();
  const void* trap = toolbox::TrapAddress(kCalcMenuSizeTrap);
  EXPECT_EQ(Run(*s, {Act(DialogAction::Set, 3, "two\rlines"), Act(DialogAction::Set, 6, "1"),
                     Act(DialogAction::Set, 8, "1"), Act(DialogAction::Set, 10, "1"), Act(DialogAction::Set, 7, "0"),
                     Act(DialogAction::Set, 14, "1"), Act(DialogAction::Set, 4, "monaco"), Act(DialogAction::Return)}),
            0);
  s->StoreInstance();
  s->Call(CmdInstanceRecreate);  // native again only inside calls: read the stored bytes instead
  const std::vector<uint8_t> b = s->StoreInstance();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 6)), "two\rlines");
  EXPECT_EQ(b[262], 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 263), 6), "Monaco");
  EXPECT_EQ(b[518], 0); EXPECT_EQ(b[519], 0x15);
  EXPECT_EQ(b[520], 0); EXPECT_EQ(b[521], 2);
  // The popup opened as wide as the popup item (66 to 284) and the trap is the toolbox's again.
  EXPECT_EQ(toolbox::ObserveDialogs().popupWidth, 218);
  EXPECT_EQ(toolbox::TrapAddress(kCalcMenuSizeTrap), trap);
  EXPECT_EQ(toolbox::ObserveDialogs().liveDialogs, 0);
  EXPECT_EQ(toolbox::ObserveDialogs().liveControls, 0);
  EXPECT_EQ(toolbox::Live().handles, 1);  // the record; the menu was freed
}

TEST_F(GlyphDialog, CancelAfterEditsChangesNothingAndKeysFlash) {
  auto s = Session();
  host::assist::ScriptDialog(128, {{DialogAction::Return}});
  ASSERT_EQ(s->OptionsDialog(), 0);  // Geneva stored
  const std::vector<uint8_t> before = s->StoreInstance();
  toolbox::EnableTrace(true);
  const uint32_t ticks = toolbox::ObserveDialogs().ticks;
  EXPECT_EQ(Run(*s, {Act(DialogAction::Set, 3, "changed"), Act(DialogAction::Set, 9, "1"), Cmd('.')}), 517);
  EXPECT_EQ(s->StoreInstance(), before);
  EXPECT_GE(toolbox::ObserveDialogs().ticks, ticks + 8);  // the 7-tick highlight of Cancel
  bool hilited = false;
  for (size_t i = 0; i < toolbox::TraceSize(); ++i) hilited |= std::string(toolbox::TraceLine(i)) == "HiliteControl 1";
  EXPECT_TRUE(hilited);
}

TEST_F(GlyphDialog, CommandKeysAndTheScrap) {
  auto s = Session();
  toolbox::SetScrap(0x50494354, "picture");  // 'PICT': nothing to paste
  EXPECT_EQ(Run(*s, {Act(DialogAction::Type, 3, "abc"), Cmd('C'), Cmd('x'), Cmd('V'), Cmd('Q'), Cmd('a'),
                     Cmd('c'), Cmd('v'), Cmd('v'), Act(DialogAction::Return)}),
            0);
  // Copy and cut with the caret at the end did nothing; after select-all the copy took "abc",
  // and pasting twice over the selection gives "abcabc".
  const toolbox::DialogObservations o = toolbox::ObserveDialogs();
  EXPECT_EQ(o.scrapType, kTextScrapType);
  EXPECT_EQ(o.scrapText, "abc");
  const std::vector<uint8_t> b = s->StoreInstance();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 6)), "abcabc");
}

TEST_F(GlyphDialog, FontMatchingAndLongEntries) {
  auto s = Session();
  std::vector<uint8_t> b = s->StoreInstance();
  b[262] = 6;
  std::memcpy(b.data() + 263, "gEnEvA", 6);
  s->RestoreInstance(b);
  ASSERT_EQ(Run(*s, {Act(DialogAction::Escape)}), 517);
  EXPECT_EQ(host::assist::DialogHistory().back().atEntry[3].value, 2);
  // An unknown font leaves the first entry selected; OK stores it.
  std::memcpy(b.data() + 263, "Zapfxx", 6);
  s->RestoreInstance(b);
  ASSERT_EQ(Run(*s, {Act(DialogAction::Return)}), 0);
  b = s->StoreInstance();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 262), 8), "\x07" "Chicago");
  // An entry of 300 characters is stored cut to 255.
  toolbox::SetFontNames({std::string(300, 'L'), "Geneva"});
  ASSERT_EQ(Run(*s, {Act(DialogAction::Set, 4, "1"), Act(DialogAction::Return)}), 0);
  b = s->StoreInstance();
  EXPECT_EQ(b[262], 255);
  EXPECT_EQ(b[262 + 255], 'L');
  EXPECT_EQ(toolbox::FaultCount(), 0u) << toolbox::Fault(0);
}

TEST_F(GlyphDialog, TheDropDownIsNeverTallerThanTheScreen) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("Font " + std::to_string(i));
  toolbox::SetFontNames(names);
  toolbox::SetScreen(1024, 768);
  toolbox::SetComboItemHeight(16);
  auto s = Session();
  ASSERT_EQ(Run(*s, {Act(DialogAction::Escape)}), 517);
  EXPECT_EQ(toolbox::ObserveDialogs().comboHeights, (std::vector<int32_t>{16, 768}));
}

TEST_F(GlyphDialog, MissingResourcesAnswerCancelled) {
  auto s = Session();
  const std::vector<uint8_t> before = s->StoreInstance();
  const std::vector<host::Resource> all = host::ReadModuleResources(std::string(ORVANE_PLUGIN_DIR) + "/Glyphline.so");
  auto without = [&](const char* type) {
    std::vector<toolbox::ToolboxResource> r;
    for (const host::Resource& e : all)
      if (e.type != type && e.type != "PIPL") r.push_back({e.type, e.id, e.bytes});
    return r;
  };
  toolbox::SetResources(without("DLOG"));
  EXPECT_EQ(s->Call(CmdOptionsDialog), 517);
  EXPECT_EQ(toolbox::ObserveDialogs().beeps, 1);
  toolbox::SetResources(without("MNUU"));
  EXPECT_EQ(s->Call(CmdOptionsDialog), 517);
  EXPECT_EQ(toolbox::ObserveDialogs().beeps, 1);
  EXPECT_EQ(toolbox::ObserveDialogs().liveDialogs, 0);
  EXPECT_EQ(s->StoreInstance(), before);
  // A failure of the toolbox's own: the same answers.
  s->instrumentation().failRoutine = "GetNewDialog";
  s->instrumentation().failAt = 1;
  s->instrumentation().callsByRoutine.clear();
  EXPECT_EQ(s->OptionsDialog(), 517);
  EXPECT_EQ(toolbox::ObserveDialogs().beeps, 2);
  s->instrumentation().failRoutine = "_GetMenu";
  s->instrumentation().callsByRoutine.clear();
  EXPECT_EQ(s->OptionsDialog(), 517);
  EXPECT_EQ(toolbox::ObserveDialogs().beeps, 2);
  EXPECT_EQ(toolbox::Live().handles, 1);
}

TEST_F(GlyphDialog, UnansweredAndRunawayDialogsEnd) {
  auto s = Session();
  EXPECT_EQ(Run(*s, {Act(DialogAction::Set, 6, "1")}), 517);
  EXPECT_TRUE(host::assist::DialogHistory().back().unanswered);
  // An answer the dialog cannot take is refused and recorded.
  EXPECT_EQ(Run(*s, {Act(DialogAction::Set, 4, "Nofont"), Act(DialogAction::Escape)}), 517);
  EXPECT_EQ(host::assist::DialogHistory().back().refused.size(), 1u);
}

}  // namespace
}  // namespace orv::test::glyphline_cases

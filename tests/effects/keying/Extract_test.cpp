// SPDX-License-Identifier: MIT
// Extract: its frame (property list, definitions with the leftovers of the reused slot), the keep
// table, renders worked out by hand for each channel through the host's product table, the
// histogram counts, progress and interruption, and the instance record's life.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "Extract_kernel.h"
#include "distort_fixtures.h"
#include "failure_sweep.h"
#include "frame_checks.h"
#include "toolbox.h"

namespace orv::test::extract_cases {
namespace {

using extract::ExtractHistogram;

// Counted from 1, so direct access to the session's list uses PChannel - 1.
enum { PChannel = 2, PBlack = 3, PWhite = 4, PBlackSoftness = 5, PWhiteSoftness = 6, PInvert = 7 };

const FrameRow kExtract{"Extract", "Extract", "Keying", 1, 5, 0x8410, "VORN Extract", 1, false,
                        "Key out pixels by the value of one channel."};

// Null whenever the session holds no record, as after a flatten. Call it again after any command
// that can replace the record.
ExtractHistogram* Record(host::EffectSession& s) { return extract::RecordOf(s.reply().instanceData); }

TEST(ExtractFrame, PropertyListStartupAndDefinitionsWithTheirLeftovers) {
  ExpectFrame(kExtract, {2, 9, 10, 12, 13, 14, 16});

  host::EffectSession s(LoadEffect("Extract"));
  // Switched on before Open, because the definitions and the control's registration are made while
  // the session opens and would otherwise be missing from the log.
  s.instrumentation().logCalls = true;
  s.Open();
  // The control's fields go back to 0 after it; the sliders keep the popup's default at +0x3e and
  // the checkbox the sliders' ranges.
  const std::vector<Field> intSlider = {{0x90, 2, 0}, {0x92, 2, 0}, {0x3e, 2, 1}, {0x04, 4, 0}, {0x08, 4, 0}};
  // Fields are given as offset, size in bytes and value. All definitions go through one reused
  // slot, so a field that a definition does not write still holds what an earlier one left there:
  // the sliders' 1 at 0x3e is the popup's default, and the checkbox's 255 at 0x80 and 0x88 comes
  // from the sliders. The expectations pin these leftovers as well as the values written on
  // purpose.
  ExpectDefinitions(
      s, {{"Histogram", ParamCustomUi, {{0x04, 4, 2}, {0x08, 2, 262}, {0x0a, 2, 102}, {0x38, 4, 0}, {0x80, 4, 0}}},
          {"Channel", ParamPopup, Popup(1, 5) + std::vector<Field>{{0x04, 4, 0}, {0x08, 4, 0}},
           "Luminance|Red|Green|Blue|Alpha"},
          {"Black Point", ParamIntSlider, Slider(0, 0, 255, 0, 255, 0, 0, 0) + intSlider},
          {"White Point", ParamIntSlider, Slider(255, 0, 255, 0, 255, 0, 0, 0) + intSlider},
          {"Black Softness", ParamIntSlider, Slider(0, 0, 255, 0, 255, 0, 0, 0) + intSlider},
          {"White Softness", ParamIntSlider, Slider(0, 0, 255, 0, 255, 0, 0, 0) + intSlider},
          {"Invert", ParamCheckbox,
           Checkbox(0) + std::vector<Field>{{0x3e, 2, 1}, {0x7c, 4, 0}, {0x80, 4, 255}, {0x88, 4, 255}, {0x04, 4, 0}},
           ""}});
  // Walks the log in call order. An addParam seen once a registration has been counted raises
  // addsAfter, so 1 and 0 together mean a single registration after the last definition.
  int registrations = 0, addsAfter = 0;
  for (const host::HostCall& c : s.instrumentation().log) {
    if (c.routine == "registerUi") {
      ++registrations;
      EXPECT_EQ(c.args, "windowMask=4");
    }
    if (c.routine == "addParam" && registrations > 0) ++addsAfter;
  }
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(addsAfter, 0);
  // 7 is the number of definitions listed above.
  ExpectDefineParamsStopsAtFailure("Extract", 7);
}

// ---- the keep table -----------------------------------------------------------------------------

struct TableCase {
  const char* what;
  // In the order BuildExtractTable takes them: black point, white point, black softness, white
  // softness.
  int32_t b, w, bs, ws;
  bool invert;
  int32_t (*want)(int32_t i);  // worked out from the steps by hand, in exact integers
};

// The ramps divide in whole numbers and drop the rest: with black 100 and softness 20, entry 90 is
// 10 * 255 / 20 = 127. The points themselves belong to the kept range, so 100 and 200 give 255.
// With white below black the order of writing shows: at entry 130 the black ramp would give 10 *
// 255 / 30 = 85, but the white ramp's 10 * 255 / 40 = 63 stands. A ramp may start or end outside
// the table: white 240 with softness 40 is still at 159 in entry 255.
const TableCase kTables[] = {
    {"defaults", 0, 255, 0, 0, false, [](int32_t) { return 255; }},
    {"black 100 softness 20", 100, 255, 20, 0, false,
     [](int32_t i) { return i < 80 ? 0 : i <= 100 ? (i - 80) * 255 / 20 : 255; }},
    {"both ramps", 100, 200, 20, 40, false,
     [](int32_t i) { return i < 80 ? 0 : i < 100 ? (i - 80) * 255 / 20 : i <= 200 ? 255 : i <= 240 ? (240 - i) * 255 / 40 : 0; }},
    // White below black: no kept range; the white ramp and the zeros after it overwrite the black ramp.
    {"white below black", 150, 100, 30, 40, false,
     [](int32_t i) { return i < 100 ? 0 : i <= 140 ? (140 - i) * 255 / 40 : 0; }},
    // The black ramp starts below 0: only its entries from 0 on are written.
    {"black ramp below 0", 10, 200, 50, 0, false,
     [](int32_t i) { return i <= 10 ? (i + 40) * 255 / 50 : i <= 200 ? 255 : 0; }},
    {"white ramp past 255", 0, 240, 0, 40, false, [](int32_t i) { return i < 240 ? 255 : (280 - i) * 255 / 40; }},
    {"inverted defaults", 0, 255, 0, 0, true, [](int32_t) { return 0; }},
    {"inverted ramps", 100, 200, 20, 40, true,
     [](int32_t i) {
       // Inversion works on the finished entry, after the division has dropped its rest: entry 90
       // is 255 - 127 = 128.
       return 255 - (i < 80 ? 0 : i < 100 ? (i - 80) * 255 / 20 : i <= 200 ? 255 : i <= 240 ? (240 - i) * 255 / 40 : 0);
     }},
    // Values outside the levels write nothing outside the table.
    {"points past 255", 256, 300, 0, 0, false, [](int32_t) { return 0; }},
    {"points below 0", -10, -1, 5, 5, false, [](int32_t i) { return i <= 4 ? (4 - i) * 255 / 5 : 0; }},
};

// Compares all 256 entries of each case with its formula, then checks three entries against plain
// numbers, so that a mistake shared by formula and code would still show.
TEST(ExtractTable, EveryEntryOfEachCase) {
  for (const TableCase& c : kTables) {
    SCOPED_TRACE(c.what);
    // Two runs over different garbage: an entry left unwritten would differ between them.
    for (uint8_t garbage : {uint8_t(0xAB), uint8_t(0x54)}) {
      // The table sits between two guard bytes, at 0 and 257. A ramp that runs past either end, as
      // several cases would without clipping, changes one of them.
      uint8_t buffer[258];
      std::memset(buffer, garbage, sizeof buffer);
      extract::BuildExtractTable(c.b, c.w, c.bs, c.ws, c.invert, buffer + 1);
      EXPECT_EQ(buffer[0], garbage);
      EXPECT_EQ(buffer[257], garbage);
      for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(buffer[i + 1], c.want(i)) << "entry " << i;
    }
  }
  uint8_t t[256];
  extract::BuildExtractTable(100, 255, 20, 0, false, t);
  EXPECT_EQ(t[80], 0);
  // 10 * 255 / 20 is 127.5 and is cut to 127, not rounded up.
  EXPECT_EQ(t[90], 127);
  EXPECT_EQ(t[100], 255);
}

// ---- renders ------------------------------------------------------------------------------------

// Black 100, white 200, softnesses 20 and 40: 50 -> 0, 85 -> 63, 90 -> 127, 150 -> 255, 220 -> 127,
// 230 -> 63, 250 -> 0.
void SetRamps(host::EffectSession& s) {
  SetInt(s, PBlack, 100);
  SetInt(s, PWhite, 200);
  SetInt(s, PBlackSoftness, 20);
  SetInt(s, PWhiteSoftness, 40);
}

// One pixel of a render case. Only its alpha has an expected value, because the colours must come
// through unchanged.
struct Px {
  ArgbPixel in;
  uint8_t alpha;  // a * table[v] / 255 to nearest
};

// Renders the pixels as a layer one row high and checks the output, the histogram and the flags.
// The caller has already opened the session and set the parameters. The histogram is checked in
// full: a bin not listed must be 0, so counts left from an earlier render of the same session
// would fail.
void ExpectRender(host::EffectSession& s, const std::vector<Px>& pixels, std::vector<std::pair<int, int>> bins) {
  host::Image layer(int32_t(pixels.size()), 1);
  for (size_t i = 0; i < pixels.size(); ++i) layer.at(int32_t(i), 0) = pixels[i].in;
  s.SetLayer(0, layer);
  const host::RenderResult r = s.Render({});
  // Leaves only this helper; the calling test carries on after it.
  ASSERT_EQ(r.error, 0);
  for (size_t i = 0; i < pixels.size(); ++i) {
    ArgbPixel want = pixels[i].in;
    want.alpha = pixels[i].alpha;
    EXPECT_TRUE(At(r, int32_t(i), 0) == want) << "pixel " << i << " alpha " << int(At(r, int32_t(i), 0).alpha);
  }
  uint32_t want[256] = {};
  for (auto [bin, n] : bins) want[bin] = uint32_t(n);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Record(s)->counts[i], want[i]) << "bin " << i;
  EXPECT_EQ(Record(s)->valid, 1);
  // A finished render also asks for the control to be refreshed, which is how new counts come to
  // be shown. An interrupted one does not, as the progress test below checks.
  EXPECT_TRUE(s.reply().outFlags & OutUiRefreshed);
}

TEST(ExtractRender, EachColourChannelKeysThroughTheProductTable) {
  // One value for each stretch of the table: 85 and 90 on the black ramp, 150 in the kept range,
  // 220 and 230 on the white ramp, 50 and 250 outside both. 90 comes twice with different alphas,
  // to show the product and a bin of 2.
  const uint8_t v[8] = {50, 90, 90, 150, 220, 230, 85, 250};
  const uint8_t a[8] = {255, 255, 128, 200, 0, 255, 100, 255};
  // 128 * 127 / 255 = 63.75; 100 * 63 / 255 = 24.7; the transparent pixel is counted too.
  const uint8_t out[8] = {0, 127, 64, 200, 0, 63, 25, 0};
  for (int32_t channel : {extract::ChannelRed, extract::ChannelGreen, extract::ChannelBlue}) {
    SCOPED_TRACE(channel);
    host::EffectSession s(LoadEffect("Extract"));
    s.Open();
    SetRamps(s);
    SetPopup(s, PChannel, channel);
    std::vector<Px> px;
    for (int i = 0; i < 8; ++i) {
      // The other two channels hold fixed values that are not among the expected bins, so a render
      // that read the wrong channel would fail on its counts as well as on its alpha.
      ArgbPixel p{a[i], 17, 33, 71};
      (channel == extract::ChannelRed ? p.red : channel == extract::ChannelGreen ? p.green : p.blue) = v[i];
      px.push_back({p, out[i]});
    }
    ExpectRender(s, px, {{50, 1}, {90, 2}, {150, 1}, {220, 1}, {230, 1}, {85, 1}, {250, 1}});
  }
}

// In the alpha case one number is both the key and the factor: alpha 150 has entry 255 and stays
// 150, while alpha 250 has entry 0 and is cleared. The colours are all 9, so a count in bin 9
// would mean that a colour had been read.
TEST(ExtractRender, AlphaAndLuminance) {
  host::EffectSession s(LoadEffect("Extract"));
  s.Open();
  SetRamps(s);
  SetPopup(s, PChannel, extract::ChannelAlpha);
  // alpha * table[alpha]: 90 * 127 = 11430 -> 44.8; 220 * 127 -> 109.6; 230 * 63 -> 56.8; 85 * 63 = 21 exactly.
  ExpectRender(s,
               {{{50, 9, 9, 9}, 0}, {{90, 9, 9, 9}, 45}, {{150, 9, 9, 9}, 150}, {{220, 9, 9, 9}, 110},
                {{230, 9, 9, 9}, 57}, {{85, 9, 9, 9}, 21}, {{250, 9, 9, 9}, 0}, {{0, 9, 9, 9}, 0}},
               {{50, 1}, {90, 1}, {150, 1}, {220, 1}, {230, 1}, {85, 1}, {250, 1}, {0, 1}});

  // The same session goes on with its ramps. Grey 216 falls in bin 217, not 216, and its entry is
  // (240 - 217) * 255 / 40 = 146; 82 gives 2 * 255 / 20 = 25. The pixel with alpha 0 is counted
  // too, which makes two in bin 217.
  SetPopup(s, PChannel, extract::ChannelLuminance);
  // Grey 216 has luminance 217 (table 146); pure red 77 (0); pure green 150 (255); (100, 50, 200)
  // 30 + 30 + 22 = 82 (table 25).
  ExpectRender(s,
               {{{255, 216, 216, 216}, 146}, {{0, 216, 216, 216}, 0}, {{255, 90, 90, 90}, 127},
                {{255, 255, 0, 0}, 0}, {{255, 0, 255, 0}, 255}, {{255, 100, 50, 200}, 25}},
               {{217, 2}, {90, 1}, {77, 1}, {150, 1}, {82, 1}});
}

// The default table is 255 throughout, so a * 255 / 255 gives back each alpha exactly. Inverting
// turns every entry into 0 and so clears the alpha whatever the pixel holds.
TEST(ExtractRender, DefaultsKeepAlphaAndInvertClearsIt) {
  host::EffectSession s(LoadEffect("Extract"));
  s.SetLayer(0, Ramp(7, 5));
  s.Open();
  const host::RenderResult kept = s.Render({});
  ExpectSameImage(kept.output.ToImage(), Ramp(7, 5));
  SetCheckbox(s, PInvert, 1);
  const host::RenderResult inverted = s.Render({});
  for (const ArgbPixel& p : inverted.output.ToImage().pixels) ASSERT_EQ(p.alpha, 0);
}

// A report comes at rows 0, 32 and 64 of the 70, each with the row's index and the total. Two
// columns by 70 rows of grey 90 put 140 in one bin.
TEST(ExtractRender, ProgressEvery32RowsAndAnInterruptionLeavesTheHistogramNotValid) {
  host::EffectSession s(LoadEffect("Extract"));
  s.SetLayer(0, Filled(2, 70, ArgbPixel{255, 90, 90, 90}));
  s.Open();
  std::vector<std::pair<int32_t, int32_t>> calls;
  s.onProgress = [&](int32_t done, int32_t total) { calls.emplace_back(done, total); };
  ASSERT_EQ(s.Render({}).error, 0);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 70}, {32, 70}, {64, 70}}));
  EXPECT_EQ(Record(s)->counts[90], 140u);

  // Each report polls once, so the second poll from here is the one at row 32. The row is counted
  // before its report: 33 rows of 2 pixels make the 66 below.
  s.instrumentation().interruptAt = s.instrumentation().polls + 2;  // the progress after row 32
  const host::RenderResult r = s.Render({});
  EXPECT_EQ(r.error, ErrInterrupted);
  // The counts are only partly filled at this point, so the record must not claim them as a
  // histogram; the control draws its crossed box on this flag.
  EXPECT_EQ(Record(s)->valid, 0);
  EXPECT_EQ(Record(s)->counts[90], 66u);  // rows 0 to 32 were counted
  EXPECT_EQ(s.reply().outFlags & OutUiRefreshed, 0u);
  // The product table has to be given back on the interrupted path as well, not only at the normal
  // end.
  EXPECT_EQ(s.LiveTables(), 0);
  EXPECT_TRUE(s.instrumentation().faults.empty());
}

// The host refuses the product table at the first request. The render has to hand back the host's
// own code unchanged and must not try to release a table it never received.
TEST(ExtractRender, AFailedTableEndsTheRenderWithoutARelease) {
  host::EffectSession s(LoadEffect("Extract"));
  s.SetLayer(0, Ramp(4, 3));
  s.Open();
  auto& instr = s.instrumentation();
  instr.logCalls = true;
  instr.failRoutine = "hostTable";
  instr.failAt = 1;
  instr.failCode = -4321;
  EXPECT_EQ(s.Render({}).error, -4321);
  int tableCalls = 0;
  for (const host::HostCall& c : instr.log) tableCalls += c.routine == "hostTable";
  // The failed request is the only entry. A second would mean that the render went on using the
  // routine after the failure.
  EXPECT_EQ(tableCalls, 1);
  EXPECT_TRUE(instr.faults.empty());
}

// 70 rows give reports at rows 0, 32 and 64, hence the 3 polls, so interruptions can fall at the
// start, in the middle and near the end while the table is held.
TEST(ExtractRender, FailureSweepReleasesTheTableOnEveryPath) {
  host::EffectSession s(LoadEffect("Extract"));
  s.SetLayer(0, Ramp(5, 70));
  SweepCounts counts;
  EXPECT_TRUE(FailureSweep(s, {}, &counts));
  EXPECT_EQ(counts.polls, 3);
}

// Prepare-frame and render by hand with worlds of different sizes, rows padded with guards.
void RenderWithWorlds(host::EffectSession& s, host::World& layer, host::World& out) {
  // Calls the render command directly, because the layer and the output need sizes of their own
  // here. The session's parameters are copied into slots that start with the layer, which is why
  // the copy reads one index lower and skips slot 0.
  s.Open();
  // Sized in full before any address is taken; growing it later would move the slots and leave the
  // pointers in ptrs dangling.
  std::vector<ParamSlot> slots(size_t(s.paramCount()));
  std::vector<ParamSlot*> ptrs;
  for (int32_t i = 0; i < s.paramCount(); ++i) {
    if (i > 0) slots[size_t(i)] = s.params()[size_t(i) - 1].value;
    ptrs.push_back(&slots[size_t(i)]);
  }
  slots[0].kind = ParamLayer;
  slots[0].u.world = layer.record();
  ASSERT_EQ(s.Call(CmdRender, ptrs.data(), &out.record()), 0);
}

// Tries a layer larger than the output and then one smaller. Both pairs share 3 by 2 pixels, so
// bin 40 must hold 6 either way: the count covers the shared pixels, not the whole layer.
TEST(ExtractRender, WalksOnlyThePixelsBothWorldsHave) {
  for (auto [lw, lh, ow, oh] : {std::tuple{6, 4, 3, 2}, std::tuple{3, 2, 6, 4}}) {
    SCOPED_TRACE(std::to_string(lw) + "x" + std::to_string(lh) + " into " + std::to_string(ow) + "x" + std::to_string(oh));
    host::EffectSession s(LoadEffect("Extract"));
    s.SetLayer(0, Filled(lw, lh, ArgbPixel{255, 40, 40, 40}));
    host::World layer = host::World::FromImage(Filled(lw, lh, ArgbPixel{255, 40, 40, 40}), 16);
    host::World out(ow, oh, 16);
    RenderWithWorlds(s, layer, out);
    // The guards in the row padding show whether the loop ran past the end of a row in either
    // world.
    EXPECT_TRUE(layer.GuardsIntact());
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_EQ(Record(s)->counts[40], uint32_t(std::min(lw, ow) * std::min(lh, oh)));
  }
}

// ---- the instance record ------------------------------------------------------------------------

TEST(ExtractRecord, ARecreationWhoseWorldFailsLeavesAClearedRecordWithoutMagic) {
  // Taken before the session exists and compared after the block has destroyed it, so the last
  // checks cover what disposal gives back.
  const toolbox::LiveCounts before = toolbox::Live();
  {
    host::EffectSession s(LoadEffect("Extract"));
    s.SetLayer(0, Ramp(4, 3));
    s.Open();
    // A complete render first, so the old record has counts, a magic and its valid flag set.
    // Otherwise the zeros checked below would prove little.
    ASSERT_EQ(s.Render({}).error, 0);
    ASSERT_EQ(Record(s)->magic, extract::kMagic);
    auto& instr = s.instrumentation();
    instr.failRoutine = "NewGWorld";
    // The count of calls so far includes those made when the session opened, so + 2 means the
    // second world of the re-creation. The histogram world comes first and succeeds.
    instr.failAt = instr.callsByRoutine["NewGWorld"] + 2;  // the marker world
    EXPECT_EQ(s.Call(CmdInstanceRecreate), ErrToolboxMemory);
    EXPECT_STREQ(s.reply().message, "Not enough memory to executeNAME");
    EXPECT_TRUE(s.reply().outFlags & OutShowMessage);
    const ExtractHistogram* rec = Record(s);
    // The failed command still leaves a record in the session. It owns the histogram world already
    // made, so it has to stay reachable for disposal.
    ASSERT_NE(rec, nullptr);
    // The toolbox hands blocks over filled with 0xA5: the record was cleared before use, so no
    // magic (stale or garbage) and no count survives, and the magic is never written.
    EXPECT_EQ(rec->magic, 0u);
    EXPECT_NE(rec->histogramWorld, nullptr);
    EXPECT_EQ(rec->markerWorld, nullptr);
    EXPECT_EQ(rec->valid, 0);
    for (uint32_t c : rec->counts) ASSERT_EQ(c, 0u);
    // Disarms the failure before the session closes.
    instr.failAt = 0;
    // The handle without its magic stays; disposal frees what was made.
  }
  EXPECT_EQ(toolbox::Live().handles, before.handles);
  EXPECT_EQ(toolbox::Live().gworlds, before.gworlds);
}

// Flatten, dispose and flatten again: after the first there is no record, and the later commands
// have to accept that without an error or a toolbox fault.
TEST(ExtractRecord, DisposalWithoutARecordDoesNothing) {
  host::EffectSession s(LoadEffect("Extract"));
  s.Open();
  ASSERT_EQ(s.Call(CmdInstanceFlatten), 0);
  EXPECT_EQ(s.reply().instanceData, nullptr);
  EXPECT_EQ(s.Call(CmdInstanceDispose), 0);
  EXPECT_EQ(s.Call(CmdInstanceFlatten), 0);
  EXPECT_EQ(toolbox::FaultCount(), 0u);
  // The next render makes the record again.
  s.SetLayer(0, Ramp(3, 3));
  // A render does not rely on the create command having run; it makes a missing record itself and
  // fills it in the same call.
  ASSERT_EQ(s.Render({}).error, 0);
  EXPECT_EQ(Record(s)->magic, extract::kMagic);
  EXPECT_EQ(Record(s)->valid, 1);
}

// 40 rows are enough for two progress reports, at rows 0 and 32, so a render can be interrupted at
// its start and also partway through.
std::unique_ptr<host::EffectSession> ExtractSession() {
  auto s = std::make_unique<host::EffectSession>(LoadEffectOnce("Extract"));
  s->SetLayer(0, Ramp(6, 40));
  return s;
}

// One chain through the ways a record is made or replaced: inside a render, by re-creation and by
// the create command. The first error ends the chain and is returned, so an injected failure comes
// out as the scenario's result.
TEST(ExtractSweep, RenderPathsAndInstanceCommands) {
  EXPECT_TRUE(FailureSweepScenario(
      ExtractSession,
      [](host::EffectSession& s) {
        int32_t err = s.Call(CmdInstanceFlatten);
        if (err == 0) err = s.Render({}).error;  // makes the record inside the render
        // Comes after a render, so there is already a record with counts when the new one is made.
        if (err == 0) err = s.Call(CmdInstanceRecreate);
        if (err == 0) {
          // Alpha with Invert takes the second render through another channel and through the
          // inverted table.
          s.params()[PChannel - 1].value.u.popup.value = extract::ChannelAlpha;
          SetCheckbox(s, PInvert, 1);
          err = s.Render({}).error;
        }
        // The session already holds a record when this create command arrives.
        if (err == 0) err = s.Call(CmdInstanceCreate);
        return err;
      },
      false));
}

}  // namespace
}  // namespace orv::test::extract_cases

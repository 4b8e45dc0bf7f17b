// SPDX-License-Identifier: MIT
// Chiselrim, Tilefade, Borderslope, Scatter and Glyphline on the frame with settings that work every
// pixel, Glyphline with most of its text off the frame, and ImageMagick's spread beside Scatter.
#include "bench_support.h"
#include "classlib/dialog_runtime.h"

namespace orv::bench {
namespace {

const Settings kTilefade = {{"Transition Completion", "50"}, {"Block Width", "8"}, {"Block Height", "8"}};

void BM_ChiselrimDraft(benchmark::State& s) { RenderBench(s, "Chiselrim", {}, 0); }
void BM_ChiselrimBest(benchmark::State& s) { RenderBench(s, "Chiselrim", {}, 1); }
void BM_TilefadeFeather0(benchmark::State& s) { RenderBench(s, "Tilefade", kTilefade, 1); }
void BM_TilefadeFeather4(benchmark::State& s) {
  Settings feathered = kTilefade;
  feathered.push_back({"Feather", "4"});
  RenderBench(s, "Tilefade", feathered, 1);
}
void BM_Borderslope(benchmark::State& s) { RenderBench(s, "Borderslope", {{"Edge Thickness", "0.5"}}, 1); }
void BM_Scatter20(benchmark::State& s) { RenderBench(s, "Scatter", {{"Scatter Amount", "20"}}, 1); }
// ImageMagick's spread of the same amount, in the same run.
void BM_ConvertSpread20(benchmark::State& s) { ConvertBench(s, "-spread 20"); }
// Glyphline's text at size 200, typed into its options dialog.
void BM_Glyphline200(benchmark::State& s) {
  RenderBench(s, "Glyphline", {{"Size", "200"}}, 1, 0, [](host::EffectSession& session) {
    host::assist::ScriptDialog(0, {host::assist::ParseDialogAnswer("3=Orvane"),
                                   host::assist::DialogAction{host::assist::DialogAction::Return}});
    session.OptionsDialog();
  });
}

// 255 outlined and shadowed "W" at size 512 from the middle of the frame: two reach it, the rest
// lie off it and should cost only their advance.
void BM_GlyphlineOffFrame(benchmark::State& s) {
  RenderBench(s, "Glyphline", {{"Size", "512"}}, 1, 0, [](host::EffectSession& session) {
    host::assist::ScriptDialog(0, {host::assist::ParseDialogAnswer("3=" + std::string(255, 'W')),
                                   host::assist::ParseDialogAnswer("9=1"), host::assist::ParseDialogAnswer("10=1"),
                                   host::assist::DialogAction{host::assist::DialogAction::Return}});
    session.OptionsDialog();
  });
}

BENCHMARK(BM_ChiselrimDraft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChiselrimBest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TilefadeFeather0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TilefadeFeather4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Borderslope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scatter20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSpread20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Glyphline200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphlineOffFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

// SPDX-License-Identifier: MIT
// Arithmetic on the frame through the host's iterateOrigin.
#include "bench_support.h"

namespace orv::bench {
namespace {

void BM_ArithmeticAdd(benchmark::State& s) {
  RenderBench(s, "Arithmetic", {{"Operator", "Add"}, {"Red Value", "200"}, {"Green Value", "100"}, {"Blue Value", "50"}});
}
void BM_ArithmeticXor(benchmark::State& s) {
  RenderBench(s, "Arithmetic", {{"Operator", "Xor"}, {"Red Value", "200"}, {"Green Value", "100"}, {"Blue Value", "50"}});
}

BENCHMARK(BM_ArithmeticAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArithmeticXor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

#!/usr/bin/env bash
# Builds and runs the whole test suite twice: in the release build users get, and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer that halts on the first report. A compiler
# warning fails the release build (the sanitizer build compiles the same code, and its
# instrumentation draws false "maybe uninitialized" warnings from inside the standard library).
set -euo pipefail
cd "$(dirname "$0")/.."
# Tests run a few more at once than there are cores (some wait on files or a terminal), not a fixed
# number: on two cores a fixed eight gives each test a quarter of a core, past the longest ones'
# time limits under emulation.
jobs=$(($(nproc) + 2))
for preset in release asan; do
  echo "== $preset build"
  start=$SECONDS
  cmake --preset "$preset" -DORVANE_WERROR="$([ "$preset" = release ] && echo ON || echo OFF)" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests (built in $((SECONDS - start))s)"
  start=$SECONDS
  ctest --preset "$preset" -j "$jobs"
  echo "== $preset tests took $((SECONDS - start))s"
done

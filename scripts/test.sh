#!/usr/bin/env bash
# Builds and runs the whole test suite twice: in the release build users get, and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer that halts on the first report. A compiler
# warning fails the release build (the sanitizer build compiles the same code, and its
# instrumentation draws false "maybe uninitialized" warnings from inside the standard library).
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in release asan; do
  echo "== $preset build"
  start=$SECONDS
  cmake --preset "$preset" -DORVANE_WERROR="$([ "$preset" = release ] && echo ON || echo OFF)" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests (built in $((SECONDS - start))s)"
  start=$SECONDS
  ctest --preset "$preset"
  echo "== $preset tests took $((SECONDS - start))s"
done

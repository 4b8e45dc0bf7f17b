#!/usr/bin/env bash
# Builds the fuzz preset and runs one fuzz target, or all of them (fuzz/<target>/), for SECONDS
# each (default 60): first over its seed corpus, then on new inputs. New inputs that reach new code
# are kept in build/fuzz/corpus/<target>; a crash, hang, leak or sanitizer report stops the run,
# keeps the input in build/fuzz/artifacts/ and fails the script (under emulation, a crash or
# report whose input runs clean when run alone is the emulator's: the run goes on).
# ORVANE_FUZZ_RUNS bounds the new inputs a target runs (CI sets it). An input that runs past 30
# seconds is a hang (under emulation one past 60 seconds: fuzz/common/fuzz_support.h);
# ORVANE_FUZZ_HANG=TEXT makes every input that begins with TEXT hang, to see that. Where a target
# cannot start at all, as under an emulation that lacks what it needs, the script says so and goes
# on.
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
seconds=${2:-60}
targets=()
for dir in fuzz/*/; do
  name=$(basename "$dir")
  [ -f "$dir/target.cpp" ] && targets+=("$name")
done
if [ "$target" != all ]; then
  [ -f "fuzz/$target/target.cpp" ] || { echo "fuzz.sh: no target '$target' (targets: ${targets[*]})" >&2; exit 2; }
  targets=("$target")
fi
if ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-i386.a >/dev/null 2>&1; then
  echo "fuzz.sh: clang's 32-bit libFuzzer runtime is missing (scripts/install-deps.sh installs it); nothing fuzzed"
  exit 0
fi

echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

bin=build/fuzz/fuzz
mkdir -p build/fuzz/artifacts
emulated=no
scripts/run32 --emulated && emulated=yes
# Under user-mode emulation LeakSanitizer cannot stop the threads it must inspect; the targets
# count blocks themselves there (fuzz/common/fuzz_support.h).
# There, too, a full-size quarantine exhausts the sanitizer's address space within tens of
# thousands of inputs: a smaller one keeps long runs going.
asan_default=abort_on_error=1
[ $emulated = yes ] && asan_default+=:quarantine_size_mb=16:thread_local_quarantine_size_kb=64:malloc_context_size=4
export ASAN_OPTIONS="${ASAN_OPTIONS:-$asan_default}"
# libFuzzer times an input with a timer signal; under emulation that signal, taken while the
# target's watchdog thread runs, leaves the sanitizer with the other thread's stack bounds and false
# reports after it. There the watchdog alone times the inputs (fuzz/common/fuzz_support.h).
timeout_arg=-timeout=30
if [ $emulated = yes ]; then
  timeout_arg=-timeout=0
  export ORVANE_FUZZ_TIMEOUT=30
fi
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# The function of the report's first frame that is not the sanitizer's runtime or one of its
# interceptors (memcpy, memcmp, ...): where the report comes from.
reporting_frame() {
  awk '/^ *#[0-9]+ 0x[0-9a-f]+ in / {
         if ($4 ~ /^_*(interceptor_|asan|sanitizer|ubsan|interception)/) next
         print $4; exit
       }' "$1"
}
# Whether a stop under emulation is the emulator's and not the reader's. The sanitizer's runtime
# may misjudge there (its own invariant checks fail; it loses the stack's bounds, "ignoring
# requested __asan_handle_no_return", and reports project code that is sound), so a report is the
# reader's only when the input it kept stops again when run alone under emulation. A timeout (its
# input hangs, and a loaded machine only makes it slower) and a fault the target itself found
# (fuzz/common/fuzz_support.h) are never the emulator's. Without a kept input, only a check of the
# sanitizer's own invariants or a report from inside libFuzzer's own code is.
emulation_stop() {
  local log=$1 unit
  grep -qE 'ERROR: libFuzzer: timeout|^fuzz target fault: ' "$log" && return 1
  unit=$(sed -n 's/.*Test unit written to \([^ ]*\).*/\1/p' "$log" | tail -1)
  if [ -n "$unit" ] && [ -f "$unit" ]; then
    timeout 120 scripts/run32 "$bin/fuzz_$t" "$unit" >"$log.alone" 2>&1
    return
  fi
  grep -qE 'AddressSanitizer: CHECK failed: |AsanThread::GetStackFrameAccessByAddr|#1 0x[0-9a-f]+ in __asan::PlatformUnpoisonStacks' "$log" ||
    reporting_frame "$log" | grep -qE '^(fuzzer::|std::piecewise_constant_distribution)'
}
failed=()
for t in "${targets[@]}"; do
  echo "== fuzz $t (${seconds}s${ORVANE_FUZZ_RUNS:+, at most $ORVANE_FUZZ_RUNS new inputs}, emulated: $emulated)"
  if ! timeout 120 scripts/run32 "$bin/fuzz_$t" -help=1 >/dev/null 2>"build/fuzz/artifacts/$t.start.log"; then
    echo "fuzz $t: cannot run here (the program does not start on this machine; see build/fuzz/artifacts/$t.start.log); skipped"
    continue
  fi
  work="build/fuzz/corpus/$t"
  mkdir -p "$work"
  start=$(date +%s)
  executed=0
  for _ in $(seq 200); do
    left=$((seconds - ($(date +%s) - start)))
    [ "$left" -gt 0 ] || break
    args=(-max_total_time="$left" "$timeout_arg" -rss_limit_mb=2560 -max_len=8192 -print_final_stats=1
          -artifact_prefix="build/fuzz/artifacts/$t-")
    # A bounded run (CI) is the same run each time: a fixed seed for the mutations.
    [ -n "${ORVANE_FUZZ_RUNS:-}" ] && args+=(-runs="$ORVANE_FUZZ_RUNS" -seed=1)
    [ -f "fuzz/$t/dict" ] && args+=(-dict="fuzz/$t/dict")
    # The seeds and the inputs kept before go in as a list of files: a 32-bit program under
    # emulation may fail to list a directory whose entries have 64-bit inode numbers. They are
    # linked under short names, so the list stays one small block for the sanitizer (under
    # emulation a large one may be placed where it cannot be freed).
    links="build/fuzz/seeds/$t"
    rm -rf "$links"
    mkdir -p "$links"
    n=0
    while IFS= read -r f; do
      ln "$f" "$links/$n" 2>/dev/null || cp "$f" "$links/$n"
      n=$((n + 1))
    done < <(find "fuzz/$t/corpus" "$work" -type f 2>/dev/null | sort)
    find "$links" -type f | paste -sd, | tr -d "\n" >"build/fuzz/artifacts/$t.seeds"
    [ -s "build/fuzz/artifacts/$t.seeds" ] && args+=(-seed_inputs=@"build/fuzz/artifacts/$t.seeds")
    log="build/fuzz/artifacts/$t.log"
    # The time limit is libFuzzer's; `timeout` only ends a program that stopped answering.
    status=0
    rm -f "$log.alone"
    timeout -k 30 $((left + 180)) scripts/run32 "$bin/fuzz_$t" "${args[@]}" "$work" >"$log" 2>&1 || status=$?
    executed=$((executed + $(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 | grep . || echo 0)))
    if [ $status -eq 0 ]; then
      grep -E '^stat::new_units_added|^#[0-9]+.*DONE' "$log" | tail -2
      break
    elif [ $emulated = yes ] && emulation_stop "$log"; then
      # The run goes on from the inputs kept so far, for the time left.
      echo "fuzz $t: stopped under emulation by the sanitizer's runtime, not by the reader (its input runs clean alone; $log); going on"
      [ -n "${ORVANE_FUZZ_RUNS:-}" ] && break
    else
      echo "fuzz $t: FAILED; the report's end (whole log: $log):"
      tail -40 "$log"
      [ -f "$log.alone" ] && echo "fuzz $t: its input stops again when run alone ($log.alone)"
      failed+=("$t")
      break
    fi
  done
  echo "fuzz $t: $executed inputs run in $(($(date +%s) - start))s"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: ${#targets[@]} target(s) ran clean"

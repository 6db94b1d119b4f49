#!/usr/bin/env bash
# scripts/fuzz.sh SECONDS: builds every fuzz target as a libFuzzer program
# (clang, AddressSanitizer and UndefinedBehaviorSanitizer, the parser
# libraries instrumented) and runs each for SECONDS, starting from the seed
# corpus built into the target (the one CI replays) plus what earlier runs
# found. Prints each target's coverage; exits non-zero on any finding.
#
#   QEL_FUZZ_PARALLEL  targets run at the same time (default 2)
#   QEL_FUZZ_TARGETS   run only these targets (space-separated)
#   QEL_FUZZ_BUILD     build folder (default build-fuzz)
#   QEL_FUZZ_TIMEOUT   seconds one input may take before it counts as a hang
#                      (default 25; raise it on a machine others load heavily)
# Crashing inputs are kept in <build>/fuzz-findings, logs in <build>/fuzz-logs;
# each target runs in <build>/fuzz-work/<target>. Inputs that were only slow
# (libFuzzer's slow-unit files) are counted but are no finding.
set -euo pipefail
if [ $# -ne 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh SECONDS" >&2
  exit 2
fi
seconds="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# libFuzzer comes with Debian's clang and its runtime libraries.
bash scripts/install-deps.sh clang libclang-rt-dev

build="${QEL_FUZZ_BUILD:-build-fuzz}"
jobs="${QEL_JOBS:-$(nproc)}"
parallel="${QEL_FUZZ_PARALLEL:-2}"
timeout="${QEL_FUZZ_TIMEOUT:-25}"
if ! [[ "$timeout" =~ ^[0-9]+$ ]] || [ "$timeout" -lt 1 ]; then
  echo "fuzz: QEL_FUZZ_TIMEOUT must be a number of seconds" >&2
  exit 2
fi
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQEL_FUZZ=ON -DQEL_SANITIZE=ON -DQEL_BUILD_TESTS=OFF -DBUILD_TESTING=OFF
fi
build="$(cd "$build" && pwd)"  # absolute: a target may change its working folder
cmake --build "$build" --target rebuild_cache >/dev/null  # picks up fuzz targets added since
read -r -a targets < "$build/fuzz-targets.txt"
if [ -n "${QEL_FUZZ_TARGETS:-}" ]; then read -r -a targets <<< "$QEL_FUZZ_TARGETS"; fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

mkdir -p "$build/fuzz-logs" "$build/fuzz-findings" "$build/fuzz-corpus"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QEL_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null

# Each run leaves its exit status in <build>/fuzz-logs/<target>.rc: the shell
# may already have forgotten a target that ended while the next ones were
# waiting for a free slot, so `wait PID` cannot be asked for it afterwards.
run_one() {
  local t="$1"
  local log="$build/fuzz-logs/$t.log"
  local rc=0
  rm -f "$build/fuzz-findings/$t-"*
  # Each target runs in a folder of its own, so the files a parser writes
  # beside itself (error and trace files) stay out of the source tree.
  mkdir -p "$build/fuzz-work/$t"
  # The program writes its built-in seeds into the corpus folder first.
  (cd "$build/fuzz-work/$t" &&
    "$build/bin/$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-findings/$t-" "$build/fuzz-corpus/$t") > "$log" 2>&1 || rc=$?
  echo "$rc" > "$build/fuzz-logs/$t.rc"
}

declare -A status
for t in "${targets[@]}"; do rm -f "$build/fuzz-logs/$t.rc"; done
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  echo "fuzzing $t for ${seconds}s"
  run_one "$t" &
done
wait || true
for t in "${targets[@]}"; do
  # No status file: the run itself was stopped (counted as a finding).
  rc="$(cat "$build/fuzz-logs/$t.rc" 2>/dev/null || echo 1)"
  if [ "$rc" = 0 ]; then status[$t]=0; else status[$t]=1; fi
done

failed=0
printf '\n%-22s %8s %8s %8s %8s %12s  %s\n' target seconds cov ft corpus execs result
for t in "${targets[@]}"; do
  log="$build/fuzz-logs/$t.log"
  last="$(grep -E '^#[0-9]+' "$log" | grep 'cov:' | tail -n 1 || true)"
  cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<< "$last")"
  ft="$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<< "$last")"
  corp="$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<< "$last")"
  execs="$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -n 1)"
  ran="$(sed -nE 's/^Done [0-9]+ runs in ([0-9]+) second.*/\1/p' "$log" | tail -n 1)"
  if [ -z "$ran" ]; then  # stopped by a finding: about its runs over its speed
    rate="$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+).*/\1/p' "$log" | tail -n 1)"
    if [ -n "$execs" ] && [ -n "$rate" ] && [ "$rate" -gt 0 ]; then ran="~$((execs / rate))"; fi
  fi
  slow="$(find "$build/fuzz-findings" -maxdepth 1 -name "$t-slow-unit-*" | wc -l)"
  findings="$(find "$build/fuzz-findings" -maxdepth 1 -name "$t-*" ! -name "$t-slow-unit-*" | wc -l)"
  result=ok
  if [ "${status[$t]}" -ne 0 ] || [ "$findings" -gt 0 ]; then
    result="FINDING (see $log)"
    failed=1
  fi
  if [ "$slow" -gt 0 ]; then result="$result, $slow slow inputs kept"; fi
  printf '%-22s %8s %8s %8s %8s %12s  %s\n' "$t" "${ran:--}" "${cov:--}" "${ft:--}" "${corp:--}" "${execs:--}" "$result"
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: findings above" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each with no finding"

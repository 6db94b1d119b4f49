#!/usr/bin/env bash
# Installs what the build needs, builds the plain and the sanitizer
# configurations and runs every test through CTest (headless backends).
# The plain build also runs every benchmark once at its smallest size (CTest
# label bench-smoke); the sanitizer build builds only what its tests run.
set -euo pipefail
cd "$(dirname "$0")"
root="$(pwd)"
# Each step's start is printed as it begins; the steps' times close the run.
step_names=(); step_secs=(); step_began=$(date +%s)
stamp() {
  local now; now=$(date +%s)
  if [ ${#step_names[@]} -gt 0 ]; then step_secs+=($(( now - step_began ))); fi
  step_names+=("$*"); step_began=$now
  echo "== $(date -u +%H:%M:%S) $*"
}
step_times() {
  local i total=0
  echo "Step times:"
  for i in "${!step_secs[@]}"; do
    printf '  %-16s %6.1f min\n' "${step_names[$i]}" "$(awk -v s="${step_secs[$i]}" 'BEGIN { print s / 60 }')"
    total=$(( total + step_secs[i] ))
  done
  printf '  %-16s %6.1f min\n' "total" "$(awk -v s="$total" 'BEGIN { print s / 60 }')"
}
stamp "dependencies"
bash scripts/install-deps.sh
export QEL_HEADLESS=1
jobs="${QEL_JOBS:-$(nproc)}"
source scripts/ccache-env.sh
# Both builds treat every compiler warning as an error. ccache may serve an
# object compiled without -Werror (scripts/ccache-env.sh), with its warnings
# replayed: a build that prints a warning fails as well.
werror=-DQEL_WERROR=ON
checked_build() {
  local log; log="$(mktemp)"
  if ! bash scripts/build.sh "$@" 2>&1 | tee "$log"; then rm -f "$log"; return 1; fi
  if grep -q 'warning:' "$log"; then
    echo "The build printed warnings:"; grep 'warning:' "$log"; rm -f "$log"; return 1
  fi
  rm -f "$log"
}

stamp "plain build"
checked_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_SHUFFLED_RUNS=ON "$werror"
# The plain build's GoogleTest tests (label gtest) run once, each test
# program whole in one process with its tests in shuffled order (label
# shuffled): tests that lean on each other's global state show up there, and
# 1,600 process starts are saved. They run in the same CTest run as
# everything else (scenarios, programs, benchmarks), so that both cores stay
# busy to the end. One seed for every program; GTEST_RANDOM_SEED repeats a run.
# The sanitizer build below runs the same tests again, in groups of suites.
export GTEST_RANDOM_SEED="${GTEST_RANDOM_SEED:-$(( (RANDOM % 99999) + 1 ))}"
echo "Shuffled runs, seed $GTEST_RANDOM_SEED"
stamp "plain tests"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300 -LE '^gtest$')

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The leak check at the exit of a program that drew through Mesa crashed now
# and then ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal
# error"). Mesa's LLVM rasterizer opens libraries whose thread-local blocks
# are made on the heap when first used; the sanitizer runtime guesses such a
# block's extent from the 16 bytes before it whenever the block starts 16
# bytes into a page, reads a heap chunk's header there as a range, and its
# tracer faults scanning it. Where a block lands follows the heap's layout,
# so a run passed or failed by the paths and environment it had (its worker
# threads made it happen on every run, hence LP_NUM_THREADS=0 before). The
# sanitizer run draws with Mesa's plain software rasterizer, which makes no
# such block; the leak check keeps every root. The plain run keeps the LLVM
# rasterizer and its workers.
export GALLIUM_DRIVER=softpipe
stamp "sanitizer build"
checked_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_EXTRAS=OFF "$werror"
stamp "sanitizer tests"
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600)
stamp "done"
step_times
if command -v ccache >/dev/null 2>&1; then ccache -s | sed -n '1,8p'; fi
echo "All tests passed."

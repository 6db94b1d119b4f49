#!/usr/bin/env bash
# Installs what the build needs, builds the plain and the sanitizer
# configurations and runs every test through CTest (headless backends).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
export QEL_HEADLESS=1
jobs="${QEL_JOBS:-$(nproc)}"

bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)
# Each test program once more as a whole in one process, in shuffled order:
# tests that lean on each other's global state show up here.
bash scripts/run_shuffled.sh build

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600)
echo "All tests passed."

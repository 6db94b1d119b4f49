#!/usr/bin/env bash
# Installs what the build needs, builds the plain and the sanitizer
# configurations and runs every test through CTest (headless backends).
# The plain build also runs every benchmark once at its smallest size (CTest
# label bench-smoke); the sanitizer build builds only what its tests run.
set -euo pipefail
cd "$(dirname "$0")"
root="$(pwd)"
bash scripts/install-deps.sh
export QEL_HEADLESS=1
jobs="${QEL_JOBS:-$(nproc)}"
source scripts/ccache-env.sh
stamp() { echo "== $(date -u +%H:%M:%S) $*"; }
# Both builds treat every compiler warning as an error.
werror=-DQEL_WERROR=ON

stamp "plain build"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror"
stamp "plain tests"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)
# Each test program once more as a whole in one process, in shuffled order:
# tests that lean on each other's global state show up here.
stamp "shuffled runs"
bash scripts/run_shuffled.sh build

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
stamp "sanitizer build"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_EXTRAS=OFF "$werror"
stamp "sanitizer tests"
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600)
stamp "done"
if command -v ccache >/dev/null 2>&1; then ccache -s | sed -n '1,8p'; fi
echo "All tests passed."

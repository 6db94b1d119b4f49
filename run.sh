#!/usr/bin/env bash
# Installs what the build needs, builds, makes the sample data with qeldatagen
# and starts the game: in a window when a display exists, otherwise headless
# for a fixed number of frames.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
./build/bin/qeldatagen
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QEL_HEADLESS=1
fi
if [ "${QEL_HEADLESS:-0}" = "1" ]; then
  export QEL_HEADLESS_FRAMES="${QEL_HEADLESS_FRAMES:-120}"
fi
exec ./build/bin/qel "$@"

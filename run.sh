#!/usr/bin/env bash
# Installs what the build needs, builds, makes the sample data with qeldatagen
# and starts the game: in a window when a display exists, otherwise headless
# for a fixed number of frames.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
./build/bin/qeldatagen
# Without a display the game runs headless for 120 frames by itself
# (QEL_HEADLESS_FRAMES=N for another number).
exec ./build/bin/qel "$@"

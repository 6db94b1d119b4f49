#!/bin/sh
# Manual check: the profiler dialog drawn over a frame, under Xvfb.
#   game/shell/shot/profile_shot.sh [build-dir] [out.png]
set -e
BUILD=${1:-build}
OUT=${2:-$BUILD/profile_dialog.png}
unset QEL_HEADLESS
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/bin/qel-profile-shot" "$OUT"

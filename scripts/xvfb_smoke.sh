#!/usr/bin/env bash
# Runs the game in a real SDL window under Xvfb for a few frames and checks
# that it ends cleanly. Exit 77 (skipped) when Xvfb is not installed.
set -u
qel="$1"
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '[Debug]\nnum_test_frames=30\n[Video]\nscreen_width=640\nscreen_height=480\n' > "$work/QEL.INI"
cd "$work"
mkdir -p qeldata  # the game starts only beside its data folder
unset QEL_HEADLESS
export QEL_LOCK_DIR="$work" ALSOFT_DRIVERS=null
# The system GL driver keeps threads and allocations past exit; leaks of our
# own code are covered by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$qel"
code=$?
echo "qel exit code $code"
[ "$code" -eq 0 ] && grep -q "screen_width=640" QEL.INI

#!/usr/bin/env bash
# The beam duel in a real SDL window under Xvfb: render_duel draws the tick
# at which the weak fighter explodes, saves the window's frame as a PNG in the
# output folder and checks its pixels for the beams, the shield flash and the
# explosion.
#   xvfb_duel.sh <render_duel> <out-dir>
# Exit 77 (skipped) when Xvfb is missing.
set -u
duel="$(realpath "$1")" out="$2"
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
unset QEL_HEADLESS
export ALSOFT_DRIVERS=null
# The system GL driver keeps threads and allocations past exit; leaks of our
# own code are covered by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
timeout 150 xvfb-run -a -s "-screen 0 1024x768x24" "$duel" sdl "$out/duel_xvfb.png"
code=$?
echo "render_duel exit code $code"
exit $code

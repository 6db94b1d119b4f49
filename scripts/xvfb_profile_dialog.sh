#!/usr/bin/env bash
# End to end under Xvfb: starts the game (the editor's start-up, which runs a
# scene in a window), presses the chat key, types "/profile" (or the chat
# command given), presses it again and checks on X screenshots that the chat
# line showed and that the dialog it opens (the profiler's by default) is
# drawn over the game frame. The screenshots are kept as PNGs in the output
# folder, their names after the given prefix.
#   xvfb_profile_dialog.sh <qel> <qeldatagen> <qel-shot-check> <out-dir> [<chat command> <prefix>]
# Exit 77 (skipped) when Xvfb, xdotool or xwd is missing.
set -u
qel="$1" datagen="$2" check="$3" out="$4" chatcmd="${5:-/profile}" prefix="${6:+$6_}"
for tool in xvfb-run xdotool xwd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$datagen" >/dev/null || { echo "qeldatagen failed"; exit 1; }
printf '[Video]\nscreen_width=800\nscreen_height=600\n[Debug]\nflag_fps=1\n' > QEL.INI
unset QEL_HEADLESS
export QEL_LOCK_DIR="$work" ALSOFT_DRIVERS=null
# The system GL driver keeps threads and allocations past exit; leaks of our
# own code are covered by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

cat > session.sh <<EOS
#!/usr/bin/env bash
set -u
"$qel" +game_mode 1 > qel.log 2>&1 &
pid=\$!
fail() { echo "\$1"; kill \$pid 2>/dev/null; wait \$pid 2>/dev/null; exit 1; }
# count <name> <colour/tolerance>: pixels of that colour on a fresh screenshot
count() {
  xwd -root -silent > "\$1.xwd" || return 1
  "$check" "\$1.xwd" "$out/$prefix\$1.png" --count "\$2" | awk '{print \$2}'
}
# waitfor <name> <colour> <min> [seconds]: polls for up to 60 s (or the given seconds)
waitfor() {
  for i in \$(seq 1 "\${4:-60}"); do
    n=\$(count "\$1" "\$2")
    [ "\${n:-0}" -ge "\$3" ] && return 0
    kill -0 \$pid 2>/dev/null || return 1
    sleep 1
  done
  return 1
}
key() { xdotool keydown "\$1"; sleep 0.2; xdotool keyup "\$1"; }

wid=\$(timeout 60 xdotool search --sync --onlyvisible --name "Qel" | head -1)
[ -n "\$wid" ] || fail "no game window"
eval \$(xdotool getwindowgeometry --shell \$wid)
xdotool mousemove \$((X + 4)) \$((Y + HEIGHT - 4))
timeout 20 xdotool windowfocus --sync \$wid || xdotool windowfocus \$wid
# The frame-rate overlay shows once the game draws its frames.
sleep 3
[ "\$(count before 294A7A/8)" = "0" ] || fail "a dialog is already open"
# Enter opens the chat line; a busy machine may still be loading the frame
# that reads the key, so it is pressed again until the line shows.
opened=0
for attempt in 1 2 3 4; do
  key Return
  if waitfor chat 76AEC2/8 100 15; then opened=1; break; fi
done
[ \$opened -eq 1 ] || fail "the chat line did not show"
xdotool type --delay 60 "$chatcmd"
sleep 1
key Return
waitfor after 294A7A/8 2000 || fail "the dialog of $chatcmd is not drawn"
[ "\$(count after 76AEC2/8)" -lt 20 ] || fail "the chat line stayed open"
# A signal ends the game the normal way, with the dialog still open.
kill \$pid
for i in \$(seq 1 60); do kill -0 \$pid 2>/dev/null || break; sleep 0.5; done
kill -0 \$pid 2>/dev/null && fail "the game did not end on the signal"
wait \$pid
code=\$?
[ \$code -eq 0 ] || { echo "the game ended with \$code"; exit 1; }
echo "the dialog of $chatcmd drawn over the game frame: $out/${prefix}after.png"
EOS
chmod +x session.sh
timeout 300 xvfb-run -a -s "-screen 0 1024x768x24" ./session.sh
code=$?
[ $code -eq 0 ] || { echo "--- game output"; tail -20 qel.log 2>/dev/null; }
exit $code

#!/usr/bin/env bash
# Full-screen output under Xvfb: starts the game full screen at 1024x768 with
# the frame-rate overlay, once for each way a frame reaches the screen (the
# flip of the flipping chain, the blit onto the front buffer that the "always
# show the editor dialog" setting chooses, and the menu pass), and checks on an X
# screenshot that the overlay's white text shows at the top right. The
# screenshots are kept as PNGs in the output folder.
#   xvfb_fullscreen.sh <qel> <qel-shot-check> <out-dir>
# Exit 77 (skipped) when Xvfb or xwd is missing.
set -u
qel="$(realpath "$1")" check="$(realpath "$2")" out="$3"
for tool in xvfb-run xwd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p qeldata  # the game starts only beside its data folder
unset QEL_HEADLESS
export QEL_LOCK_DIR="$work" ALSOFT_DRIVERS=null
# The system GL driver keeps threads and allocations past exit; leaks of our
# own code are covered by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

cat > session.sh <<EOS
#!/usr/bin/env bash
set -u
"$qel" > qel.log 2>&1 &
pid=\$!
# Polls for up to 60 s for the overlay's white text in the top right corner.
found=0
for i in \$(seq 1 60); do
  sleep 1
  kill -0 \$pid 2>/dev/null || break
  xwd -root -silent > shot.xwd || continue
  n=\$("$check" shot.xwd "\$1" --rect 824 0 1024 40 --count FFFFFF | awk '{print \$2}')
  if [ "\${n:-0}" -ge 40 ]; then found=1; break; fi
done
kill \$pid 2>/dev/null
wait \$pid 2>/dev/null
[ \$found = 1 ] || { echo "no overlay text on the full screen (\$1)"; tail -5 qel.log; exit 1; }
echo "overlay text on the full screen (\$1)"
EOS
chmod +x session.sh

status=0
# flip: the game's frames (flipping chain); blit: the game's frames copied onto
# the front buffer; menus: the menu pass, which presents by the same blit.
for path in flip blit menus; do
  dialog=0 menu=0
  [ "$path" = blit ] && dialog=1
  [ "$path" = menus ] && menu=1
  printf '[Video]\nscreen_width=1024\nscreen_height=768\nflag_fullscreen=1\n[Debug]\nflag_fps=1\n[Settings]\ngame_mode=0\n[Scenario]\nflag_always_scenario_edit_dialog=%s\n[FrontEnd]\nload_menu=%s\n' \
    "$dialog" "$menu" > QEL.INI
  timeout 150 xvfb-run -a -s "-screen 0 1024x768x24" ./session.sh "$out/fullscreen_$path.png" || status=1
done
exit $status

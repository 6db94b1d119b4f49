#!/usr/bin/env bash
# qel-view in a real SDL window under Xvfb ends within seconds, with exit code
# 0, however it is asked to close: the window manager's close request
# (WM_DELETE_WINDOW, what the close button sends), SIGTERM, Ctrl+C (SIGINT)
# and the Escape key.
#   xvfb_view_close.sh <qel-view> <qeldatagen> <qel-x-close>
# Exit 77 (skipped) when Xvfb or xdotool is missing.
set -u
view="$(realpath "$1")" datagen="$(realpath "$2")" xclose="$(realpath "$3")"
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$datagen" --out "$work" >/dev/null || { echo "qeldatagen failed"; exit 1; }
unset QEL_HEADLESS
export ALSOFT_DRIVERS=null
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

cat > session.sh <<EOS
#!/usr/bin/env bash
set -u
status=0
for how in wm-close sigterm sigint escape; do
  "$view" lfgt01 > view-\$how.log 2>&1 &
  pid=\$!
  wid=""
  # Start-up (data loading, a software GL context) can take many seconds on
  # a busy two-core machine (and longer in the sanitizer build); the window
  # gets up to two minutes to appear. The check runs alone (RUN_SERIAL).
  for i in \$(seq 1 600); do
    wid=\$(xdotool search --onlyvisible --pid \$pid 2>/dev/null | head -1)
    [ -n "\$wid" ] && break
    kill -0 \$pid 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "\$wid" ]; then
    echo "\$how: no qel-view window"; cat view-\$how.log; kill -9 \$pid 2>/dev/null; status=1; continue
  fi
  sleep 1  # a few frames drawn
  case \$how in
    wm-close) "$xclose" "\$wid" ;;
    sigterm) kill -TERM \$pid ;;
    sigint) kill -INT \$pid ;;
    escape) xdotool windowfocus --sync "\$wid" 2>/dev/null; xdotool key Escape ;;
  esac
  ended=0
  for i in \$(seq 1 50); do
    kill -0 \$pid 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  if [ \$ended = 0 ]; then
    echo "\$how: qel-view still runs 5 s after the request"; kill -9 \$pid; wait \$pid 2>/dev/null; status=1; continue
  fi
  wait \$pid
  code=\$?
  if [ \$code -ne 0 ]; then echo "\$how: qel-view ended with \$code"; cat view-\$how.log; status=1; continue; fi
  echo "\$how: closed"
done
exit \$status
EOS
chmod +x session.sh
timeout 800 xvfb-run -a -s "-screen 0 1024x768x24" ./session.sh

#!/usr/bin/env bash
# End-to-end: the viewer opens a 1024x768 window cleared to the background colour on $DISPLAY;
# Esc ends it with status 0, and so does closing the window (WM_DELETE_WINDOW, as a window
# manager sends it). Usage: depthviewer_window.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
viewer="$build/depthviewer"
closer="$build/tests/e2e_close_window"
lifecycle="$build/tests/e2e_window_exit"
holder=""
. "$(dirname "$0")/e2e_lib.bash"
trap 'e2e_cleanup; if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi' EXIT

# The colour of one screen pixel as "r,g,b" (0..255).
pixel() {
  xwd -root -silent | convert xwd:- -crop "1x1+$1+$2" -depth 8 txt:- |
    sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# Xvfb resets itself when its last client leaves and refuses connections meanwhile; one idle
# client held for the whole run keeps the server up between the programs.
xprop -root -spy >/dev/null 2>&1 &
holder=$!

[ -x "$closer" ] || fail "$closer is missing"

# 1. The window, its size and its background; Esc ends it with status 0.
e2e_start "$viewer"
info=$(xwininfo -id "$win")
width=$(awk '/^ *Width:/{print $2}' <<<"$info")
height=$(awk '/^ *Height:/{print $2}' <<<"$info")
[ "$width" = 1024 ] && [ "$height" = 768 ] || fail "window is ${width}x${height}, not 1024x768"

# Let a few frames be drawn, then sample the centre and the corners.
expected="200,200,200"
for point in "512 384" "2 2" "1021 2" "2 765" "1021 765"; do
  set -- $point
  got=""
  for _ in $(seq 1 30); do
    got=$(pixel $((x0 + $1)) $((y0 + $2)))
    [ "$got" = "$expected" ] && break
    sleep 0.1
  done
  [ "$got" = "$expected" ] || fail "pixel ($1,$2) is $got, expected the background $expected"
done

e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"
echo "ok: window 1024x768, background $expected, Esc exits 0"

# 2. Closing the window ends it with status 0.
e2e_start "$viewer"
sleep 0.5
"$closer" "$win" || fail "could not send WM_DELETE_WINDOW"
e2e_wait_end
[ "$rc" = 0 ] || fail "after closing the window the viewer ended with status $rc"
echo "ok: closing the window exits 0"

# 3. Both ways out run the application's exit exactly once, then destroy the application.
expected_lines=$'setup\nframe\nexit\ndestroyed'
for way in esc close; do
  e2e_start "$lifecycle"
  for _ in $(seq 1 50); do grep -q '^frame$' "$log" && break; sleep 0.1; done
  grep -q '^frame$' "$log" || fail "$way: no frame was drawn"
  if [ "$way" = esc ]; then
    e2e_escape
  else
    "$closer" "$win" || fail "could not send WM_DELETE_WINDOW"
    e2e_wait_end
  fi
  [ "$rc" = 0 ] || fail "$way: ended with status $rc"
  got=$(grep -v '^\[' "$log" || true)
  [ "$got" = "$expected_lines" ] || fail "$way: lifecycle was '$got'"
  echo "ok: $way runs exit once, then destroys the application"
done

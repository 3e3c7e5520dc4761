#!/usr/bin/env bash
# End-to-end: the viewer opens a 1024x768 window cleared to the background colour on $DISPLAY;
# Esc ends it with status 0, and so does closing the window (WM_DELETE_WINDOW, as a window
# manager sends it). Usage: depthviewer_window.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
viewer="$build/depthviewer"
closer="$build/tests/e2e_close_window"
lifecycle="$build/tests/e2e_window_exit"
work=$(mktemp -d)
pid=""
holder=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$work/viewer.log" ]; then echo "--- viewer output:" >&2; cat "$work/viewer.log" >&2; fi
  exit 1
}

# Prints the id of the first top-level 1024x768 window, or nothing.
find_window() {
  xwininfo -root -children | awk '/1024x768/{print $1; exit}'
}

start_viewer() {
  "${1:-$viewer}" >"$work/viewer.log" 2>&1 &
  pid=$!
  win=""
  for _ in $(seq 1 100); do
    win=$(find_window)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the viewer ended before its window appeared"
    sleep 0.1
  done
  [ -n "$win" ] || fail "no 1024x768 window appeared"
}

# Waits for the viewer to end and sets rc to its exit status (124 when it does not end in 10 s).
wait_viewer() {
  rc=124
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rc=0
      wait "$pid" || rc=$?
      pid=""
      return
    fi
    sleep 0.1
  done
}

# The colour of one screen pixel as "r,g,b" (0..255).
pixel() {
  xwd -root -silent | convert xwd:- -crop "1x1+$1+$2" -depth 8 txt:- |
    sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# Xvfb resets itself when its last client leaves and refuses connections meanwhile; one idle
# client held for the whole run keeps the server up between the programs.
xprop -root -spy >/dev/null 2>&1 &
holder=$!

[ -x "$viewer" ] || fail "$viewer is missing"
[ -x "$closer" ] || fail "$closer is missing"
[ -x "$lifecycle" ] || fail "$lifecycle is missing"

# 1. The window, its size and its background; Esc ends it with status 0.
start_viewer
info=$(xwininfo -id "$win")
width=$(awk '/^ *Width:/{print $2}' <<<"$info")
height=$(awk '/^ *Height:/{print $2}' <<<"$info")
[ "$width" = 1024 ] && [ "$height" = 768 ] || fail "window is ${width}x${height}, not 1024x768"
x0=$(awk '/Absolute upper-left X:/{print $4}' <<<"$info")
y0=$(awk '/Absolute upper-left Y:/{print $4}' <<<"$info")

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

xdotool windowfocus "$win"
sleep 0.2
xdotool key Escape
wait_viewer
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"
echo "ok: window 1024x768, background $expected, Esc exits 0"

# 2. Closing the window ends it with status 0.
start_viewer
sleep 0.5
"$closer" "$win" || fail "could not send WM_DELETE_WINDOW"
wait_viewer
[ "$rc" = 0 ] || fail "after closing the window the viewer ended with status $rc"
echo "ok: closing the window exits 0"

# 3. Both ways out run the application's exit exactly once, then destroy the application.
expected_lines=$'setup\nframe\nexit\ndestroyed'
for way in esc close; do
  start_viewer "$lifecycle"
  for _ in $(seq 1 50); do grep -q '^frame$' "$work/viewer.log" && break; sleep 0.1; done
  grep -q '^frame$' "$work/viewer.log" || fail "$way: no frame was drawn"
  if [ "$way" = esc ]; then
    xdotool windowfocus "$win"
    sleep 0.2
    xdotool key Escape
  else
    "$closer" "$win" || fail "could not send WM_DELETE_WINDOW"
  fi
  wait_viewer
  [ "$rc" = 0 ] || fail "$way: ended with status $rc"
  got=$(grep -v '^\[' "$work/viewer.log" || true)
  [ "$got" = "$expected_lines" ] || fail "$way: lifecycle was '$got'"
  echo "ok: $way runs exit once, then destroys the application"
done

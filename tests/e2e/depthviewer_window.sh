#!/usr/bin/env bash
# End-to-end: the viewer (no device, no recording) opens a 1024x768 window on $DISPLAY showing its
# background gradient, grey in the centre and black in the corners; Esc ends it with status 0, and so does closing the window (WM_DELETE_WINDOW, as a window
# manager sends it). A program that ends itself with another status once its window is open keeps
# that status: the window's teardown inside exit() does not end it again.
# Usage: depthviewer_window.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
closer="$build/tests/e2e_close_window"
lifecycle="$build/tests/e2e_window_exit"
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"  # $viewer, a module list without sensors, the Xvfb holder

# The colour of one window pixel as "r,g,b" (0..255).
pixel() {
  window_shot "$work/pixel.png"
  pixels "$work/pixel.png" "$1" "$2" | tr ' ' ,
}

[ -x "$closer" ] || fail "$closer is missing"

# 1. The window, its size and its background; Esc ends it with status 0.
e2e_start "$viewer"
info=$(xwininfo -id "$win")
width=$(awk '/^ *Width:/{print $2}' <<<"$info")
height=$(awk '/^ *Height:/{print $2}' <<<"$info")
[ "$width" = 1024 ] && [ "$height" = 768 ] || fail "window is ${width}x${height}, not 1024x768"

# Let a few frames be drawn, then sample the centre (the gradient's start colour, 127 grey) and
# the corners (towards its end, black: at most 8 grey).
matches() {  # "r,g,b" EXPECTED: the centre exactly, a corner dark grey
  if [ "$2" = centre ]; then [ "$1" = "127,127,127" ]; else
    local r g b; IFS=, read -r r g b <<<"$1"; [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ "$r" -le 8 ]; fi
}
pixel_is() { got=$(pixel "$1" "$2"); matches "$got" "$3"; }  # X Y EXPECTED
for point in "512 384 centre" "2 2 corner" "1021 2 corner" "2 765 corner" "1021 765 corner"; do
  set -- $point
  e2e_poll 30 pixel_is "$1" "$2" "$3" || fail "pixel ($1,$2) is $got, not the gradient's $3 colour"
done

e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"
echo "ok: window 1024x768, background gradient, Esc exits 0"

# 2. Closing the window ends it with status 0.
e2e_start "$viewer"
e2e_poll 30 pixel_is 512 384 centre || fail "no frame drawn before closing: the centre is $got"
"$closer" "$win" || fail "could not send WM_DELETE_WINDOW"
e2e_wait_end
[ "$rc" = 0 ] || fail "after closing the window the viewer ended with status $rc"
echo "ok: closing the window exits 0"

# 3. Both ways out run the application's exit exactly once, then destroy the application.
expected_lines=$'setup\nframe\nexit\ndestroyed'
for way in esc close; do
  e2e_start "$lifecycle"
  e2e_wait_log '^frame$' 50 || fail "$way: no frame was drawn"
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

# 4. A program ending itself from its draw with a status of its own ends with that status, its exit
# run once: destroying the window on the way out does not count as the user closing it.
for status in 1 2 3; do
  rc=0
  timeout 30 "$lifecycle" "$status" >"$log" 2>&1 || rc=$?
  [ "$rc" = "$status" ] || fail "exit($status) from a draw ended the program with status $rc"
  got=$(grep -v '^\[' "$log" || true)
  [ "$got" = "$expected_lines" ] || fail "exit($status): lifecycle was '$got'"
done
# A program that opened a window and returns a status from main (a test program) ends with it.
for status in 0 1 5; do
  rc=0
  timeout 30 "$lifecycle" return "$status" >"$log" 2>&1 || rc=$?
  [ "$rc" = "$status" ] || fail "returning $status from main with a window open ended with status $rc"
done
echo "ok: a program's own status survives the window's teardown"

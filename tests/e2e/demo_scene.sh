#!/usr/bin/env bash
# End-to-end: the demo program draws the viewer's background (grey centre fading to black corners),
# a white floor grid and the red/green/blue axis triad through the frame loop. A screenshot of its
# window must show all of them; Esc must end it with status 0. Usage: demo_scene.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"

e2e_start "$build/tests/e2e_demo"
# Wait on the program's own frame counter (a loaded machine may take a while for the first frame).
e2e_wait_log '^frames shown ' 300 "the program ended before showing three frames" ||
  fail "no three frames shown within 30 s"

window_shot "$work/win.png"
pixel() { pixels "$work/win.png" "$1" "$2"; }
count() { colour_count "$work/win.png" "$1" 20%; }

# Corners: nearly black.
for corner in "2 2" "1021 2" "2 765" "1021 765"; do
  read -r r g b <<<"$(pixel $corner)"
  [ "$r" -le 8 ] && [ "$g" -le 8 ] && [ "$b" -le 8 ] || fail "corner ($corner) is ($r, $g, $b), expected nearly black"
done
# Below the floor, the background is grey and darkens toward the bottom edge.
read -r r g b <<<"$(pixel 512 700)"
read -r r2 g2 b2 <<<"$(pixel 512 740)"
{ [ "$r" -ge 30 ] && [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ "$r2" -lt "$r" ]; } ||
  fail "below the floor the background is ($r, $g, $b) then ($r2, $g2, $b2), expected grey getting darker"

# The axis colours and the white grid lines.
red=$(count 'rgb(255,0,0)'); green=$(count 'rgb(0,255,0)'); blue=$(count 'rgb(0,0,255)')
white=$(count 'rgb(255,255,255)')
echo "axis pixels: red $red, green $green, blue $blue; grid pixels: $white"
[ "$red" -ge 100 ] || fail "only $red red axis pixels"
[ "$green" -ge 100 ] || fail "only $green green axis pixels"
[ "$blue" -ge 100 ] || fail "only $blue blue axis pixels"
[ "$white" -ge 2000 ] || fail "only $white grid pixels"
echo "ok: gradient, grid and axes on screen"

# Esc ends it with status 0.
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the program ended with status $rc"
echo "ok: Esc ended the demo"

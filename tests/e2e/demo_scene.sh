#!/usr/bin/env bash
# End-to-end: the demo program draws the viewer's background (grey centre fading to black corners),
# a white floor grid and the red/green/blue axis triad through the frame loop. A screenshot of its
# window must show all of them; Esc must end it with status 0. Usage: demo_scene.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"

e2e_start "$build/tests/e2e_demo"
# Wait on the program's own frame counter (a loaded machine may take a while for the first frame).
for _ in $(seq 1 300); do
  grep -q '^frames shown ' "$log" && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before showing three frames"
  sleep 0.1
done
grep -q '^frames shown ' "$log" || fail "no three frames shown within 30 s"

# A screenshot of the window (window coordinates; the window may start just off the screen, its
# border at -1, -1: clip, then shift).
cx=$(( x0 < 0 ? 0 : x0 )); cy=$(( y0 < 0 ? 0 : y0 ))
dx=$((cx - x0)); dy=$((cy - y0))
xwd -root -silent | convert xwd:- -crop "$((1024 - dx))x$((768 - dy))+$cx+$cy" +repage "$work/win.png"
# "r g b" of window pixel (x, y).
pixel() {
  convert "$work/win.png" -depth 8 -format '%[fx:int(255*p{'"$(($1 - dx)),$(($2 - dy))"'}.r)] %[fx:int(255*p{'"$(($1 - dx)),$(($2 - dy))"'}.g)] %[fx:int(255*p{'"$(($1 - dx)),$(($2 - dy))"'}.b)]' info:
}
# Number of pixels within 20% of the colour.
count() {
  convert "$work/win.png" -fuzz 20% -fill black +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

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

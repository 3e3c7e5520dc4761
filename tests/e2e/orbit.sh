#!/usr/bin/env bash
# End-to-end: a program draws a grid, axes and a cube through an orbit camera placed like the
# viewer's. A left drag across the window (xdotool) orbits it: the screen changes and the camera
# turns by the dragged angle at its distance to the target; two slow clicks leave the view alone; a
# quick double click restores the first view exactly. Usage: orbit.sh <build-dir>
#
# Everything but the double click waits on the program's own frame counter instead of on the clock,
# so a slow or loaded machine only makes the run longer. The double click has to be quick by nature:
# it is sent as one xdotool run, its presses as short as xdotool makes them.
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"

e2e_start "$build/tests/e2e_orbit"
xdotool windowfocus "$win"

# The camera's state line after pressing 'p':
# "camera x y z distance d fps f updates n moving m". The key is sent again every 2 s while no new
# line comes (a key sent before the focus took hold goes nowhere).
state() {
  local before i
  before=$(grep -c '^camera ' "$log" || true)
  for i in $(seq 0 300); do
    [ $((i % 20)) -eq 0 ] && xdotool key p
    sleep 0.1
    if [ "$(grep -c '^camera ' "$log" || true)" -gt "$before" ]; then
      grep '^camera ' "$log" | tail -n 1
      return
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
  done
  fail "no state line after pressing 'p' for 30 s"
}
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }'; }

# Waits until the program has run at least n more frame updates than when this is called. Every
# input event sent before the call has then been seen by n whole frames.
updates_reached() { now=$(state | field updates); [ "$now" -ge "$1" ]; }  # N
frames() {
  local start
  start=$(state | field updates)
  e2e_poll 300 updates_reached $((start + $1)) || fail "the frame loop stalled at update $now"
}

# Waits until no drag is held and nothing coasts, then prints "x y z distance d".
at_rest() { s=$(state); [ "$(field moving <<<"$s")" = 0 ]; }
settled() {
  e2e_poll 600 at_rest || fail "the camera never came to rest: $s"
  frames 2  # that position has been drawn
  cut -d' ' -f2-6 <<<"$s"
}

shot() { xwd -root -silent | convert xwd:- "png:$work/$1.png"; }
differing() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }

# Window pixels to screen pixels.
sx() { echo $((x0 + $1)); }
sy() { echo $((y0 + $1)); }

# Two clicks at the current pointer, each held 60 ms (long enough for frames to see it), with the
# given pause between them; one xdotool run, so process start-up does not stretch the timing.
two_clicks() {
  xdotool mousedown 1 sleep 0.06 mouseup 1 sleep "$1" mousedown 1 sleep 0.06 mouseup 1
}

# 1. The first view.
first=$(settled)
read -r x y z _ d <<<"$first"
[ "$x $y $z $d" = "0.000 0.000 2000.000 2000.000" ] || fail "first view is '$first', expected the camera at (0, 0, 2000)"
shot first

# 2. A left drag from the centre 200 pixels to the right orbits the camera around the target by
# 200 * 180 / 768 = 46.875 degrees about its y axis, whichever frames see which part of the drag.
# The press is held still until frames have seen it, and so is the end of the drag before the
# release, so nothing coasts afterwards.
xdotool mousemove "$(sx 512)" "$(sy 384)"
frames 2
xdotool mousedown 1
frames 2
for i in $(seq 1 10); do
  xdotool mousemove "$(sx $((512 + 20 * i)))" "$(sy 384)"
  sleep 0.03
done
frames 2
xdotool mouseup 1
orbited=$(settled)
read -r x y z _ d <<<"$orbited"
awk -v x="$x" -v y="$y" -v z="$z" -v d="$d" 'BEGIN {
  a = -46.875 * atan2(0, -1) / 180; ex = 2000 * sin(a); ez = 2000 * cos(a)
  ok = (x - ex) ^ 2 < 0.01 && y ^ 2 < 1e-4 && (z - ez) ^ 2 < 0.01 && (d - 2000) ^ 2 < 0.01
  exit !ok }' ||
  fail "after the drag the camera is at '$orbited': expected (-1459.73, 0, 1367.18) at distance 2000"
shot orbited
changed=$(differing first orbited)
[ "$changed" -gt 5000 ] || fail "the drag changed only $changed pixels"
echo "ok: the drag orbited the camera ($orbited), $changed pixels changed"

# 3. Two clicks 400 ms apart are not a double click: nothing moves.
two_clicks 0.4
still=$(settled)
[ "$still" = "$orbited" ] || fail "two slow clicks moved the camera from '$orbited' to '$still'"
echo "ok: slow clicks leave the view alone"

# 4. A quick double click restores the first view exactly, however short its presses: xdotool's
# clicks release each button at once, so press and release reach the program together, between
# two frames.
xdotool click --repeat 2 --delay 40 1
reset=$(settled)
[ "$reset" = "$first" ] || fail "a double click with short presses left the camera at '$reset', expected '$first'"
shot reset
back=$(differing first reset)
[ "$back" -eq 0 ] || fail "after the double click $back pixels differ from the first view"
echo "ok: a double click restores the first view"

e2e_escape
[ "$rc" = 0 ] || fail "after Esc the program ended with status $rc"

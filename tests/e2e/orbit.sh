#!/usr/bin/env bash
# End-to-end: a program draws a grid, axes and a cube through an orbit camera placed like the
# viewer's. A left drag across the window (xdotool) orbits it: the screen changes and the camera
# keeps its distance to the target; two slow clicks leave the view alone; a quick double click
# restores the first view exactly. Usage: orbit.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
prog="$build/tests/e2e_orbit"
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$work/prog.log" ]; then echo "--- program output:" >&2; cat "$work/prog.log" >&2; fi
  exit 1
}

[ -x "$prog" ] || fail "$prog is missing"

"$prog" >"$work/prog.log" 2>&1 &
pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xwininfo -root -children | awk '/1024x768/{print $1; exit}')
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
  sleep 0.1
done
[ -n "$win" ] || fail "no 1024x768 window appeared"
info=$(xwininfo -id "$win")
x0=$(awk '/Absolute upper-left X:/{print $4}' <<<"$info")
y0=$(awk '/Absolute upper-left Y:/{print $4}' <<<"$info")
xdotool windowfocus "$win"
sleep 0.5

# The camera's state line after pressing 'p': "camera x y z distance d fps f".
state() {
  local before
  before=$(grep -c '^camera ' "$work/prog.log" || true)
  xdotool key p
  for _ in $(seq 1 50); do
    [ "$(grep -c '^camera ' "$work/prog.log" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  grep '^camera ' "$work/prog.log" | tail -n 1
}

# Waits until two state lines a moment apart agree (the coasting has ended), then prints it.
settled() {
  local last now
  last=$(state | cut -d' ' -f2-6)
  for _ in $(seq 1 50); do
    sleep 0.2
    now=$(state | cut -d' ' -f2-6)
    [ "$now" = "$last" ] && { echo "$now"; return; }
    last=$now
  done
  fail "the camera never came to rest"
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

# 2. A left drag from the centre 200 pixels to the right orbits the camera around the target.
xdotool mousemove "$(sx 512)" "$(sy 384)"
sleep 0.2
xdotool mousedown 1
sleep 0.1
for i in $(seq 1 10); do
  xdotool mousemove "$(sx $((512 + 20 * i)))" "$(sy 384)"
  sleep 0.03
done
sleep 0.1
xdotool mouseup 1
orbited=$(settled)
read -r x y z _ d <<<"$orbited"
awk -v x="$x" -v d="$d" 'BEGIN { exit !(x < -500 && d > 1999 && d < 2001) }' ||
  fail "after the drag the camera is at '$orbited': expected it swung to -x at distance 2000"
shot orbited
changed=$(differing first orbited)
[ "$changed" -gt 5000 ] || fail "the drag changed only $changed pixels"
echo "ok: the drag orbited the camera ($orbited), $changed pixels changed"

# 3. Two clicks 400 ms apart are not a double click: nothing moves.
two_clicks 0.4
still=$(settled)
[ "$still" = "$orbited" ] || fail "two slow clicks moved the camera from '$orbited' to '$still'"
echo "ok: slow clicks leave the view alone"

# 4. A quick double click restores the first view exactly.
two_clicks 0.04
reset=$(settled)
[ "$reset" = "$(cut -d' ' -f1-5 <<<"$first")" ] || fail "after the double click the camera is at '$reset', expected '$first'"
shot reset
back=$(differing first reset)
[ "$back" -eq 0 ] || fail "after the double click $back pixels differ from the first view"
echo "ok: a double click restores the first view"

xdotool key Escape
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the program did not end on Esc"; fi
wait "$pid" || fail "the program ended with a non-zero status"
pid=""

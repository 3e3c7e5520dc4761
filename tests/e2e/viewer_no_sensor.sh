#!/usr/bin/env bash
# End-to-end: with no device and no recording the viewer still draws the background, the grid and
# the axes every frame, and nothing else: no points, no thumbnail boxes, no log line per frame.
# Snapshots after 20 and after 200 frames prove the frame loop draws; the log of the longer run is
# no longer than the shorter one's. The exit line counts the frames drawn (exactly N for a
# snapshot without a recording) and a rate measured over them, none for a single frame. The
# interactive viewer under Xvfb (no vsync) caps its frame
# rate and says so, and Esc ends it with status 0. Usage: viewer_no_sensor.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"

for n in 20 200; do
  rc=0
  "$viewer" --snapshot "$work/shot$n.png" --frames "$n" >"$work/log$n" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "--snapshot --frames $n ended with status $rc: $(tail -n 5 "$work/log$n")"
  grep -qx "snapshot: $work/shot$n.png" "$work/log$n" || fail "--snapshot did not print its path"
  [ "$(identify -format '%wx%h' "$work/shot$n.png")" = 1024x768 ] || fail "snapshot is not 1024x768"
  grep -Eqx "\[depthviewer:verbose\] $n frames drawn, [0-9]+\.[0-9] frames a second" "$work/log$n" ||
    fail "$n frames: the exit line is '$(grep 'drawn' "$work/log$n" || true)'"
  rate=$(sed -n 's/.* frames drawn, \([0-9.]*\) frames a second$/\1/p' "$work/log$n")
  awk -v r="$rate" 'BEGIN { exit !(r > 0) }' || fail "$n frames: a rate of $rate frames a second"
done
"$viewer" --snapshot "$work/shot1.png" --frames 1 >"$work/log1" 2>&1 || fail "--snapshot --frames 1 failed"
grep -qx '\[depthviewer:verbose\] 1 frame drawn' "$work/log1" ||
  fail "1 frame: the exit line is '$(grep 'drawn' "$work/log1" || true)'"
echo "ok: the exit line counts the frames drawn"
lines20=$(grep -vc '^snapshot: ' "$work/log20" || true)
lines200=$(grep -vc '^snapshot: ' "$work/log200" || true)
[ "$lines200" -le "$lines20" ] || fail "200 frames logged $lines200 lines, 20 frames $lines20: a line per frame?"
echo "ok: 20 and 200 frames drawn, $lines20 log lines either way"

shot="$work/shot200.png"
# Where the thumbnails would be, the gradient shows as it does at the mirror place on the right
# (the gradient is round about the centre): no boxes, white or black.
for p in "2 2" "80 60" "150 110" "80 180" "150 230" "240 60" "310 110"; do
  set -- $p
  read -r r g b <<<"$(pixels "$shot" "$1" "$2")"
  read -r mr _ <<<"$(pixels "$shot" $((1023 - $1)) "$2")"
  { [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ $((r - mr)) -le 2 ] && [ $((mr - r)) -le 2 ]; } ||
    fail "pixel ($1, $2) is ($r, $g, $b), expected the background ($mr) seen at ($((1023 - $1)), $2)"
done
# Background grey towards the centre, darker towards the edges.
read -r c _ <<<"$(pixels "$shot" 512 700)"
read -r e _ <<<"$(pixels "$shot" 512 760)"
[ "$c" -gt "$e" ] || fail "background below the floor is not darker at the edge ($c then $e)"
# The grid (white) and the axes (red, green, blue); nothing coloured otherwise.
count() { colour_count "$shot" "$1" 20%; }
white=$(count 'rgb(255,255,255)'); red=$(count 'rgb(255,0,0)'); green=$(count 'rgb(0,255,0)'); blue=$(count 'rgb(0,0,255)')
echo "grid pixels $white, axis pixels red $red green $green blue $blue"
[ "$white" -ge 2000 ] || fail "only $white grid pixels"
[ "$red" -ge 5 ] && [ "$green" -ge 5 ] && [ "$blue" -ge 5 ] || fail "axis colours missing"
# Every pixel is grey (background, grid) or an axis colour: no points.
other=$(convert "$shot" -fx '(abs(r-g)>0.05||abs(g-b)>0.05) && !(r>0.6&&g<0.3&&b<0.3) && !(g>0.6&&r<0.3&&b<0.3) && !(b>0.6&&r<0.3&&g<0.3)' \
  -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$other" -le 50 ] || fail "$other coloured pixels that are neither background, grid nor axes"
echo "ok: background, grid and axes, no points, no thumbnails"

# Interactive: capped at 60 frames a second without vsync, Esc ends it after the sensor stopped.
e2e_start "$viewer"
e2e_wait_log 'drawing at most 60 frames a second' 50 || fail "no word of the frame-rate cap"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"
grep -q ': full stopped$' "$log" || fail "the sensor was not stopped"
echo "ok: capped without vsync; Esc exits 0"

#!/usr/bin/env bash
# End-to-end: a double click with Ctrl on a point of the cloud makes it the orbit target, on the
# demo recording under Xvfb (paused on frame 1). The information line the viewer logs on 'l' names
# the point under the pointer: the target the viewer reports is that point, and afterwards the same
# point lies under the window's centre (the camera slid across its view to put it there). A double
# click with Ctrl where no point is drawn leaves the view as it is and says so.
# Usage: viewer_orbit_target.sh <build-dir>
#
# The double click has to be quick by nature (two presses less than 200 ms apart): it is sent as one
# xdotool run and, should a busy machine stretch it, sent again (two slow clicks change nothing).
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/playback_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

e2e_start "$viewer" "$demo"
wait_first_picture
press space
e2e_wait_log 'paused' 100 "the viewer ended" || fail "space did not pause"
press Home
e2e_poll 100 frame_is 1 || fail "Home did not show frame 1: the thumbnails show $got"

# point_at X Y WANT: moves the pointer there and prints what the information line reads under it:
# "x X y Y z Z" (the sensor's millimetres), or nothing. It waits (a while at most) for the reading
# WANT, for any reading when WANT is empty, or for none when WANT is "none": the line follows the
# pointer only once a frame has seen it.
reading() { sed -n 's/.*| depth [0-9]* mm at \(x -*[0-9]* y -*[0-9]* z -*[0-9]*\).*/\1/p' <<<"$1"; }
point_at() {
  xdotool mousemove "$((x0 + $1))" "$((y0 + $2))"
  local want=$3 _
  # The line follows the pointer once a frame has seen it.
  for _ in $(seq 1 50); do
    line=$(info_line)
    r=$(reading "$line")
    if [ "$want" = none ] && [ -z "$r" ]; then break; fi
    if [ -n "$want" ] && [ "$want" != none ] && [ "$r" = "$want" ]; then break; fi
    if [ -z "$want" ] && [ -n "$r" ]; then break; fi
    sleep 0.1
  done
  echo "$r"
}
ctrl_double_click() {
  xdotool keydown ctrl mousedown 1 sleep 0.05 mouseup 1 sleep 0.04 mousedown 1 sleep 0.05 mouseup 1 keyup ctrl
}

# 1. A wall sample to the upper right of the centre.
read -r px py <<<"$(project 540 60 "$scene_wall_depth")"
under=$(point_at "$px" "$py" "")
[ -n "$under" ] || fail "the information line reads no point at window ($px, $py): $line"
said=""
for _ in 1 2 3; do
  before=$(log_count 'orbiting the point at ')
  ctrl_double_click
  if e2e_wait_log "orbiting the point at $under\$" 30; then said=yes; break; fi
  [ "$(log_count 'orbiting the point at ')" = "$before" ] || fail "the target set is not the point under the pointer ($under): $(grep 'orbiting the point' "$log" | tail -n 1)"
done
[ -n "$said" ] || fail "three double clicks with Ctrl at ($px, $py) set no target"
echo "ok: Ctrl + double click at ($px, $py) makes the point $under the target"

# 2. That point is now at the centre of the window.
centre=$(point_at 512 384 "$under")
[ "$centre" = "$under" ] || fail "after the double click the centre shows the point ($centre), expected ($under)"
echo "ok: the target is now at the window's centre"

# 3. Where no point is drawn (the empty corner at the bottom right), the view stays.
window_shot "$work/a.png"
empty=$(point_at 1000 700 none)
[ -z "$empty" ] || fail "expected no point under (1000, 700), the line reads $empty"
said=""
for _ in 1 2 3; do
  ctrl_double_click
  if e2e_wait_log 'no point of the cloud under the pointer: the orbit target stays' 30; then said=yes; break; fi
done
[ -n "$said" ] || fail "three double clicks with Ctrl on nothing said nothing"
centre=$(point_at 512 384 "$under")
[ "$centre" = "$under" ] || fail "a double click with Ctrl on nothing moved the view: the centre shows ($centre)"
echo "ok: a double click with Ctrl on nothing leaves the view"

e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

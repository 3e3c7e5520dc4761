#!/usr/bin/env bash
# End-to-end: a live device (the software sensor) unplugged mid-stream, 45 frames after it
# started. The viewer says once in its log that the device stopped delivering (no line per frame),
# keeps drawing its last picture and answering keys ('f' still switches to full screen and back),
# and Esc still ends it with status 0 after the sensor's stop lines, in order.
# Usage: viewer_live_unplug.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$build/softdevice/var/lib/ni/modules.xml" ] || fail "the software sensor's module list is missing"
export OPEN_NI_INSTALL_PATH="$build/softdevice"
export DV_SOFTDEVICE_UNPLUG_AFTER=45

gone='The device stopped delivering frames: The device is not connected!'
e2e_start "$viewer"
e2e_wait_log "$gone" 300 "the viewer ended before the device stopped" ||
  fail "no line says the device stopped delivering"
echo "ok: the viewer says the device stopped delivering"

# The colour thumbnail still shows the scene's wall, frame after frame.
wall_shown() {
  window_shot "$work/s.png"
  near "$(pixels "$work/s.png" $((160 + 600 / 4)) $((80 / 4)))" "$(scene_color 600 80)" 16
}
wall_shown || fail "after the unplug the colour thumbnail is $(pixels "$work/s.png" 310 20)"
# Keys still act: 'f' twice goes full screen and comes back.
size() { xwininfo -id "$win" | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print w "x" h}'; }
wait_size() {
  for _ in $(seq 1 100); do [ "$(size)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}
screen=$(xwininfo -root | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print w "x" h}')
xdotool windowfocus "$win"; xdotool key f
wait_size "$screen" || fail "after 'f' the window is $(size), expected the screen's $screen"
xdotool windowfocus "$win"; xdotool key f
wait_size 1024x768 || fail "after a second 'f' the window is $(size), expected 1024x768"
# The window's size changes before the viewer draws at it: the picture it settles on counts.
settled_wall_shown() {
  for _ in $(seq 1 20); do wall_shown && return 0; sleep 0.1; done
  return 1
}
settled_wall_shown || fail "after 'f' twice the colour thumbnail is $(pixels "$work/s.png" 310 20)"
echo "ok: the viewer keeps drawing and answering keys"

lines=$(grep -c "$gone" "$log" || true)
[ "$lines" = 1 ] || fail "the unplug was logged $lines times"
echo "ok: the unplug is logged once"

e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"
expected=$'stop called\ntrying to lock\ntrying to stop thread\nreleasing all nodes\nreleasing context\nreleasing depth texture & pixels\nreleasing image texture & pixels\nfull stopped'
got=$(sed -n 's/^ofxOpenNIDevice\[[0-9]*\]: \(stop called\|trying to lock\|trying to stop thread\|releasing all nodes\|releasing context\|releasing depth texture & pixels\|releasing image texture & pixels\|full stopped\)$/\1/p' "$log" | head -n 8)
[ "$got" = "$expected" ] || fail "the sensor's stop lines were: $got"
[ "$(grep -c "$gone" "$log" || true)" = 1 ] || fail "the unplug was logged more than once by the end"
echo "ok: Esc exits 0 after the sensor stopped"

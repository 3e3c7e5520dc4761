#!/usr/bin/env bash
# End-to-end: a live device (the software sensor) unplugged mid-stream, 45 frames after it
# started. The viewer says once in its log that the device stopped delivering (no line per frame),
# keeps drawing its last picture and answering keys ('f' still switches to full screen and back),
# and Esc still ends it with status 0 after the sensor's stop lines, in order.
# With DV_E2E_RUNTIME=openni2, the same on the software sensor's OpenNI 2 driver (viewer_lib.bash).
# Usage: viewer_live_unplug.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor
export DV_SOFTDEVICE_UNPLUG_AFTER=45

gone=$sw_gone_line
e2e_start "$viewer"
e2e_wait_log "$gone" 300 "the viewer ended before the device stopped" ||
  fail "no line says the device stopped delivering"
echo "ok: the viewer says the device stopped delivering"

# The colour thumbnail still shows the scene's wall, frame after frame.
shot_check thumb_is_color || fail "after the unplug the colour thumbnail is $(thumb_wall)"
# Keys still act: 'f' twice goes full screen and comes back.
check_full_screen_twice
# The window's size changes before the viewer draws at it: the picture it settles on counts.
e2e_poll 20 shot_check thumb_is_color || fail "after 'f' twice the colour thumbnail is $(thumb_wall)"
echo "ok: the viewer keeps drawing and answering keys"

lines=$(grep -c "$gone" "$log" || true)
[ "$lines" = 1 ] || fail "the unplug was logged $lines times"
echo "ok: the unplug is logged once"

check_esc_stop_lines
[ "$(grep -c "$gone" "$log" || true)" = 1 ] || fail "the unplug was logged more than once by the end"
echo "ok: Esc exits 0 after the sensor stopped"

#!/usr/bin/env bash
# End-to-end: `depthviewer` with no arguments on a live device (the software sensor, the only
# module OpenNI is given) under Xvfb. It logs the set-up lines of a found device, and shows the
# scene as a cloud registered to colour: read back from the window, the box's colour lands on the
# box's depth. The software sensor's depth, unregistered, lies 32 columns off the colour picture:
# the box column checked here would then hold wall depth, and no box-coloured point would be drawn
# where the box's depth projects. 'i' swaps to infrared and back on the live nodes, and Esc ends
# it with status 0 after the stop lines, in order.
# With DV_E2E_RUNTIME=openni2, the same on the software sensor's OpenNI 2 driver (viewer_lib.bash).
# Usage: viewer_live_start.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor

"$viewer" --list-devices >"$work/devices" 2>&1 || fail "--list-devices failed: $(cat "$work/devices")"
grep -qF "$sw_list_line" "$work/devices" ||
  fail "--list-devices does not show the software sensor: $(cat "$work/devices")"
echo "ok: --list-devices shows the software sensor"

e2e_start "$viewer"
e2e_wait_log 'Starting ofxOpenNI with threading' 100 "the viewer ended during set-up" ||
  fail "the sensor never started"
for line in "${sw_setup_lines[@]}"; do
  grep -q "\] $line\$" "$log" || fail "no set-up line '$line' in the log"
done
echo "ok: the set-up lines of a found device"

e2e_poll 400 box_registered 4 640 480 || fail "the box's colour never landed on the box's depth"
echo "ok: the cloud is registered to colour (box at column $left: $hits of 9 points)"

# 'i' twice on the live nodes: the colour thumbnail turns grey (infrared) and back to colour.
press_until i shot_check thumb_is_grey || fail "after 'i' the colour thumbnail is not grey: $(thumb_wall)"
press_until i shot_check thumb_is_color || fail "after a second 'i' the colour thumbnail is not colour again: $(thumb_wall)"
echo "ok: 'i' swaps to infrared and back on the live nodes"

# The information line names the device ('l' writes the line to the log).
press l
e2e_wait_log "info line at" 50 || true
grep "info line at" "$log" | grep -qF "$sw_info_name" ||
  fail "the information line does not name the device: $(grep "info line at" "$log")"
echo "ok: the information line names the device"

check_esc_stop_lines
echo "ok: Esc exits 0 after the sensor stopped"

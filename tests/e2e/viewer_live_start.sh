#!/usr/bin/env bash
# End-to-end: `depthviewer` with no arguments on a live device (the software sensor, the only
# module OpenNI is given) under Xvfb. It logs the set-up lines of a found device, and shows the
# scene as a cloud registered to colour: read back from the window, the box's colour lands on the
# box's depth. The software sensor's depth, unregistered, lies 32 columns off the colour picture:
# the box column checked here would then hold wall depth, and no box-coloured point would be drawn
# where the box's depth projects. 'i' swaps to infrared and back on the live nodes, and Esc ends
# it with status 0 after the stop lines, in order.
# Usage: viewer_live_start.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor

"$viewer" --list-devices >"$work/devices" 2>&1 || fail "--list-devices failed: $(cat "$work/devices")"
grep -q "depthviewer SoftDevice 1.0.0.0 at softdevice/DV-SOFT-0001" "$work/devices" ||
  fail "--list-devices does not show the software sensor: $(cat "$work/devices")"
echo "ok: --list-devices shows the software sensor"

e2e_start "$viewer"
e2e_wait_log 'Starting ofxOpenNI with threading' 100 "the viewer ended during set-up" ||
  fail "the sensor never started"
for line in 'Init device\.\.\.' 'Enumerate devicesstatus:OK' 'Found1devices connected' \
  'Creating production tree for device [0-9]*status:OK' 'Starting XN_NODE_TYPE_DEPTH generatorstatus:OK' \
  'Starting XN_NODE_TYPE_IMAGE generatorstatus:OK'; do
  grep -q "\] $line\$" "$log" || fail "no set-up line '$line' in the log"
done
echo "ok: the set-up lines of a found device"

box=$(scene_color $((40 + 60)) 240 1)  # frame 1: the box spans columns 40 to 159
# box_in_thumb: the box's left column in the colour picture, from the colour thumbnail (a quarter
# of the picture at window (160, 0)); empty when the thumbnail shows no box.
box_in_thumb() {
  local row=$(((scene_box_top + scene_box_size / 2) / 4)) x r g b
  while read -r x r g b; do
    if near "$r $g $b" "$box" 12; then
      echo $((x * 4))
      return
    fi
  done < <(convert "$work/s.png" -crop "160x1+160+$row" +repage -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p')
}
# A screenshot in which the box is whole in the picture and its right part, at box depth, is
# drawn in the box's colour where the camera puts it.
box_registered() {
  window_shot "$work/s.png"
  left=$(box_in_thumb)
  # Near the picture's centre a wall point in the box's colour (unregistered) would project onto
  # nearly the same pixel as a box point: only boxes whose right part is well off the centre count.
  if [ -n "$left" ] && [ "$left" -gt 8 ] && [ $((left + scene_box_size)) -lt $((scene_width - 8)) ] &&
    { [ $((left + 108)) -lt $((scene_width / 2 - 96)) ] || [ $((left + 96)) -gt $((scene_width / 2 + 96)) ]; }; then
    hits=0 at=()
    # Columns of the box's right part (on the cloud's 4-pixel grid), the box's middle rows.
    for col in $((left / 4 * 4 + 96)) $((left / 4 * 4 + 104)) $((left / 4 * 4 + 108)); do
      for row in 220 240 260; do at+=($(project "$col" "$row" "$scene_box_depth")); done
    done
    while read -r r g b; do
      near "$r $g $b" "$box" 30 && hits=$((hits + 1))
    done < <(pixels "$work/s.png" "${at[@]}")
    [ "$hits" -ge 7 ] && return 0
    echo "note: box at column $left, $hits of 9 box points in the box's colour"
  fi
  return 1
}
e2e_poll 400 box_registered || fail "the box's colour never landed on the box's depth"
echo "ok: the cloud is registered to colour (box at column $left: $hits of 9 points)"

# 'i' twice on the live nodes: the colour thumbnail turns grey (infrared) and back to colour.
press_until i shot_check thumb_is_grey || fail "after 'i' the colour thumbnail is not grey: $(thumb_wall)"
press_until i shot_check thumb_is_color || fail "after a second 'i' the colour thumbnail is not colour again: $(thumb_wall)"
echo "ok: 'i' swaps to infrared and back on the live nodes"

# The information line names the device ('l' writes the line to the log).
press l
e2e_wait_log "info line at" 50 || true
grep "info line at" "$log" | grep -qF "depthviewer software depth sensor (simulation)" ||
  fail "the information line does not name the device: $(grep "info line at" "$log")"
echo "ok: the information line names the device"

check_esc_stop_lines
echo "ok: Esc exits 0 after the sensor stopped"

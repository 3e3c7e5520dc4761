#!/usr/bin/env bash
# End-to-end: depth alone is a whole view. A recording with depth only (no picture stream) and a
# live device without a colour camera (the software sensor with DV_SOFTDEVICE_NO_IMAGE=1) both show
# the cloud, coloured by depth: read back from the window, the wall is the palette's colour for
# 3,000 mm (entry 76 of 10,000 mm: (0, 209, 255)) over much of the window. The live device logs no
# error about a missing node, its line says "depth only", and 'i' turns its infrared on and off.
# Usage: viewer_depth_only.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/playback_lib.bash"
maker="$build/oni-maker"
[ -x "$maker" ] || fail "$maker is missing"

wall="0 209 255"
read -r wx wy <<<"$(project 320 60 "$scene_wall_depth")"
# depth_coloured PNG WHAT: the wall point is in the palette's colour and so are many pixels.
depth_coloured() {
  local got count
  got=$(pixels "$1" "$wx" "$wy")
  count=$(colour_count "$1" "rgb(0,209,255)" 8%)
  near "$got" "$wall" 16 && [ "$count" -ge 20000 ]
}

# 1. A recording of depth alone.
"$maker" --frames 5 --no-image "$work/depth.oni" >/dev/null || fail "could not make a depth-only recording"
rc=0
"$viewer" --snapshot "$work/rec.png" --frames 3 "$work/depth.oni" >"$work/rec.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--snapshot of the depth-only recording ended with status $rc: $(tail -n 5 "$work/rec.log")"
depth_coloured "$work/rec.png" ||
  fail "depth-only recording: the wall at ($wx, $wy) is ($(pixels "$work/rec.png" "$wx" "$wy")), $(colour_count "$work/rec.png" "rgb(0,209,255)" 8%) pixels in its palette colour"
echo "ok: a depth-only recording shows the cloud coloured by depth"

# 2. A live device without a colour camera.
use_software_sensor
export DV_SOFTDEVICE_NO_IMAGE=1
e2e_start "$viewer"
e2e_wait_log 'Starting ofxOpenNI with threading' 100 "the viewer ended during set-up" || fail "the sensor never started"
e2e_poll 200 shot_check depth_coloured "$work/s.png" ||
  fail "live depth only: the wall at ($wx, $wy) is ($(pixels "$work/s.png" "$wx" "$wy"))"
! grep -q 'invalid generator' "$log" || fail "the log names an invalid generator: $(grep 'invalid generator' "$log")"
line=$(info_line)
grep -q '| depth only 640x480 |' <<<"$line" || fail "live depth only: the line is '$line'"
echo "ok: a live device without colour shows the cloud coloured by depth: ${line#* }"

# 'i': infrared on, then off again.
for want in infrared "depth only"; do
  press i
  e2e_poll 100 info_line_is "| $want 640x480 |" || fail "after 'i' the line is '$line', expected $want"
done
echo "ok: 'i' turns infrared on and off"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

#!/usr/bin/env bash
# End-to-end: the device's modes on the software sensor. --list-devices prints each device's
# modes under it; a mode or a device that is not there is refused before any window with one line
# naming what there is, and status 2. At 320 x 240 depth beside 1280 x 1024 colour, the cloud is
# registered (read back from the window: the box's colour lands on the box's depth), the
# information line gives both sizes and the serial, and a recording made at those modes exports a
# frame with as many points as the frame has pixels with depth (320 x 240 less the 4 columns
# without depth), coloured where the scaled colour picture puts them.
# Usage: viewer_live_modes.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor
check="$(dirname "$0")/check_ply.py"

env -u DISPLAY "$viewer" --list-devices >"$work/devices" 2>&1 || fail "--list-devices failed: $(cat "$work/devices")"
grep -q '^depthviewer SoftDevice .* (device 1, serial DV-SOFT-0001)$' "$work/devices" ||
  fail "--list-devices does not number the device with its serial: $(cat "$work/devices")"
modes_of() { sed -n "0,/(device 2,/s/^  $1: //p" "$work/devices" | head -n 1; }
depth_modes=$(modes_of depth)
colour_modes=$(modes_of colour)
infra_modes=$(modes_of infrared)
[[ ", $depth_modes," == *", 640x480@30,"* && ", $depth_modes," == *", 320x240@30,"* ]] ||
  fail "--list-devices shows the depth modes '$depth_modes'"
[[ ", $colour_modes," == *", 640x480@30,"* ]] || fail "--list-devices shows the colour modes '$colour_modes'"
[[ ", $infra_modes," == *", 640x480@30,"* ]] || fail "--list-devices shows the infrared modes '$infra_modes'"
echo "ok: --list-devices shows the modes (depth $depth_modes; colour $colour_modes; infrared $infra_modes)"

# refused EXPECTED_LINE ARGS...: the viewer (no display needed: it ends before any window) ends with
# status 2 and the one line on its error output, and nothing else.
refused() {
  local expected=$1 rc=0
  shift
  env -u DISPLAY "$viewer" "$@" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 2 ] || fail "$* ended with status $rc: $(cat "$work/out" "$work/err")"
  [ "$(cat "$work/err")" = "$expected" ] || fail "$* said '$(cat "$work/err")', expected '$expected'"
  [ ! -s "$work/out" ] || fail "$* wrote to its output: $(cat "$work/out")"
}
refused "depthviewer: the device has no depth mode 1024x768@30; it has $depth_modes" --depth-mode 1024x768@30
refused "depthviewer: the device has no depth mode 640x480@7; it has $depth_modes" --depth-mode 640x480@7
refused "depthviewer: the device has no colour mode 1024x768; it has $colour_modes" --color-mode 1024x768
refused "depthviewer: the device has no infrared mode 320x200@30; it has $infra_modes" --ir-mode 320x200@30
refused "depthviewer: the device has no depth mode 1024x768@30; it has $depth_modes" \
  --record "$work/never.oni" --seconds 1 --depth-mode 1024x768@30
[ ! -e "$work/never.oni" ] || fail "a refused --record left a file"
refused "depthviewer: there is no device 2: the devices are 1 to 1" --device 2
refused "depthviewer: there is no device with serial 'NO-SUCH': the serials are DV-SOFT-0001" --device NO-SUCH
echo "ok: a mode or a device that is not there: one line naming what there is, status 2"

# SXGA colour beside QVGA depth.
[[ ", $colour_modes," == *", 1280x1024@15,"* ]] || fail "the device lists no 1280x1024@15 colour: '$colour_modes'"
colour=1280x1024@15 cw=1280 ch=1024
e2e_start "$viewer" --device DV-SOFT-0001 --depth-mode 320x240@30 --color-mode "$colour"
e2e_poll 400 box_registered 8 "$cw" "$ch" || fail "at 320x240 depth and $colour colour the box's colour never landed on the box's depth"
echo "ok: 320x240 depth beside $colour colour: the cloud is registered (box at column $left: $hits of 9 points)"
press l
e2e_wait_log "info line at" 50 || fail "'l' logged no information line"
line=$(grep "info line at" "$log" | tail -n 1)
[[ "$line" == *"DV-SOFT-0001 | colour ${cw}x${ch}, depth 320x240 |"* ]] ||
  fail "the information line does not give the device's serial and both sizes: $line"
echo "ok: the information line: ${line#*: }"
check_esc_stop_lines

# Recorded at those modes (colour kept whole) and exported: the frame's pixels with depth.
rc=0
"$viewer" --record "$work/modes.oni" --seconds 1 --lossless --depth-mode 320x240@30 --color-mode "$colour" \
  >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--record at 320x240 depth and $colour colour ended with status $rc"
rc=0
"$viewer" --export-ply "$work/modes.ply" --frames 2 "$work/modes.oni" >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--export-ply of the recording made at those modes ended with status $rc"
# Depth pixel (100, 200) sees the floor at scene pixel (200, 400): 2600 mm, a light square.
read -r r g b <<<"$(scene_color 200 400)"
"$check" "$work/modes.ply" $((316 * 240)) "$scene_half_hfov" "$scene_half_vfov" 320 240 "100,200,2600,$r,$g,$b" ||
  fail "the exported frame is not the 320x240 frame's cloud"
echo "ok: a recording at 320x240 depth and $colour colour exports the frame's $((316 * 240)) points"

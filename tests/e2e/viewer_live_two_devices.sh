#!/usr/bin/env bash
# End-to-end: two devices (the software sensor with DV_SOFTDEVICE_DEVICES=2; the second one's box is
# blue). --list-devices numbers both with their serials; --device by place or by serial opens that
# one, and every stream comes from it: the box in the colour picture and on the cloud's box depth is
# that device's colour, depth registers onto that colour (a depth node of the other device could
# not), and the information line (written to the log with 'l') names its serial. A device that is
# not there is refused with one line naming those there are, and status 2.
# Usage: viewer_live_two_devices.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor
export DV_SOFTDEVICE_DEVICES=2

env -u DISPLAY "$viewer" --list-devices >"$work/devices" 2>&1 || fail "--list-devices failed: $(cat "$work/devices")"
for n in 1 2; do
  grep -q "^depthviewer SoftDevice .* at softdevice/DV-SOFT-000$n (device $n, serial DV-SOFT-000$n)\$" "$work/devices" ||
    fail "--list-devices does not show device $n: $(cat "$work/devices")"
done
echo "ok: --list-devices numbers both devices with their serials"

for choice in 2 DV-SOFT-0001 1 DV-SOFT-0002; do
  case $choice in
    1 | DV-SOFT-0001) serial=DV-SOFT-0001 box_colour=$(scene_color $((40 + 60)) 240 1) ;;
    *) serial=DV-SOFT-0002 box_colour="40 40 220" ;;
  esac
  e2e_start "$viewer" --device "$choice"
  e2e_poll 400 box_registered 4 640 480 || fail "--device $choice: the box ($box_colour) never landed on the box's depth"
  grep -q "Register depth to imagestatus:OK" "$log" || fail "--device $choice: depth was not registered onto colour"
  press l
  e2e_wait_log "info line at" 50 || fail "--device $choice: 'l' logged no information line"
  grep "info line at" "$log" | grep -qF "$serial |" ||
    fail "--device $choice: the information line does not name $serial: $(grep "info line at" "$log")"
  check_esc_stop_lines
  echo "ok: --device $choice opens $serial (its box on its depth, its serial in the information line)"
done

rc=0
env -u DISPLAY "$viewer" --device 3 >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && [ "$(cat "$work/err")" = "depthviewer: there is no device 3: the devices are 1 to 2" ] ||
  fail "--device 3 ended with status $rc: $(cat "$work/err")"
rc=0
env -u DISPLAY "$viewer" --device DV-SOFT-0003 >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 2 ] &&
  [ "$(cat "$work/err")" = "depthviewer: there is no device with serial 'DV-SOFT-0003': the serials are DV-SOFT-0001, DV-SOFT-0002" ] ||
  fail "--device DV-SOFT-0003 ended with status $rc: $(cat "$work/err")"
echo "ok: a device that is not there is refused with the ones there are"

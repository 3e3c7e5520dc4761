#!/usr/bin/env bash
# End-to-end: both software devices at once, the OpenNI 1 module and the OpenNI 2 driver, as
# --software-sensor makes them reachable (the viewer starts over with the private OpenNI 2 folder).
# --list-devices numbers the two in one list, OpenNI 1's first, each with the runtime that drives
# it; --device 1, --device 2 and --device with the OpenNI 2 URI each open that one (the information
# line names the OpenNI 2 device's runtime, and its box lands on its depth), and Esc ends each with
# status 0. 'r' on the OpenNI 2 device records it (OpenNI 2's recorder, colour lossless) and 'r'
# stops: the file is there, with the frames the log says.
# Usage: viewer_live_both_runtimes.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd) # the viewer runs in another folder below
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
need_software_sensor
[ -e "$build/openni2/OpenNI2/Drivers/libdvsoftdevice2.so.0" ] || fail "the software OpenNI 2 driver is missing"

"$viewer" --software-sensor --list-devices >"$work/devices" 2>&1 || fail "--list-devices failed: $(cat "$work/devices")"
devices=$(grep -c '(device [0-9]*, serial ' "$work/devices" || true)
[ "$devices" = 2 ] || fail "--list-devices shows $devices devices: $(cat "$work/devices")"
grep -q '^depthviewer SoftDevice 1.0.0.0 at softdevice/DV-SOFT-0001 (device 1, serial DV-SOFT-0001)$' "$work/devices" &&
  grep -q '^depthviewer SoftDevice at dvsoft://DV-SOFT-0001 (device 2, serial DV-SOFT-0001)$' "$work/devices" ||
  fail "--list-devices does not number OpenNI 1's device first: $(cat "$work/devices")"
[ "$(grep '^  runtime: ' "$work/devices" | tr '\n' '|')" = '  runtime: OpenNI 1|  runtime: OpenNI 2|' ] ||
  fail "--list-devices does not name each device's runtime: $(cat "$work/devices")"
echo "ok: --list-devices shows both software devices, OpenNI 1's first, with their runtimes"

box_colour=$(scene_color $((40 + 60)) 240 1)
cd "$work" # where 'r' would write its recording
for choice in 1 2 dvsoft://DV-SOFT-0001; do
  case $choice in
    1) name='depthviewer software depth sensor (simulation) DV-SOFT-0001 |' ;;
    *) name='SoftDevice DV-SOFT-0001 (OpenNI 2) |' ;;
  esac
  e2e_start "$viewer" --software-sensor --device "$choice"
  e2e_poll 400 box_registered 4 640 480 || fail "--device $choice: the box never landed on the box's depth"
  press l
  e2e_wait_log "info line at" 50 || fail "--device $choice: 'l' logged no information line"
  grep "info line at" "$log" | grep -qF "$name" ||
    fail "--device $choice: the information line does not say '$name': $(grep "info line at" "$log")"
  if [ "$choice" != 1 ]; then
    press_until r logged 1 'recording to depthviewer-.*\.oni (colour lossless)' || fail "--device $choice: 'r' did not record"
    # Frames in the temporary file beside the recording's name, then 'r' again.
    e2e_poll 300 sh -c '[ -n "$(find "$1" -maxdepth 1 -name ".depthviewer-*.oni" -size +2M -print -quit)" ]' - "$work" ||
      fail "--device $choice: no frames were recorded"
    press_until r logged 1 'recorded depthviewer-.*\.oni: [1-9][0-9]* frames' || fail "--device $choice: 'r' did not stop"
    recorded=$(sed -n 's/.*recorded \(depthviewer-.*\.oni\): [0-9]* frames.*/\1/p' "$log")
    [ -s "$work/$recorded" ] || fail "--device $choice: no file $recorded"
    rm "$work/$recorded"
  fi
  check_esc_stop_lines
  echo "ok: --device $choice opens that device ($name)"
done

#!/usr/bin/env bash
# End-to-end: OpenNI 2's own viewer (NiViewer2, Debian's openni2-utils) on the software sensor's
# OpenNI 2 driver, loaded from the build's private OpenNI 2 folder through LD_LIBRARY_PATH, under
# Xvfb. Read back from its window: the depth half shows the box nearer than the wall (NiViewer2
# draws near depth bright yellow and the far wall black) and the colour half the scene's red box
# and grey floor. Then NiViewer2 plays a recording OpenNI 2's recorder wrote from the driver (the
# driver's test program keeps one) and shows the same.
# Usage: niviewer2_softdevice2.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
e2e_window=1280x1024
. "$(dirname "$0")/e2e_lib.bash"
niviewer=$(command -v NiViewer2 || true)
[ -n "$niviewer" ] || fail "NiViewer2 is not installed (openni2-utils)"
openni2="$build/openni2"
[ -e "$openni2/OpenNI2/Drivers/libdvsoftdevice2.so.0" ] || fail "no OpenNI 2 driver in $openni2"
export LD_LIBRARY_PATH="$openni2${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
e2e_hold_display

# The window's halves: depth on the left, colour on the right (640 columns each, rows 0..479).
half() { convert "$work/s.png" -crop "640x480+$1+0" +repage "$work/$2.png"; }
# shows_the_scene: the box's red and the floor's two greys in the colour half, and in the depth
# half the box's bright yellow (near) beside black (the far wall).
shows_the_scene() {
  half 0 depth
  half 640 colour
  [ "$(colour_count "$work/colour.png" "rgb(220,40,40)" 3%)" -ge 10000 ] || return 1
  [ "$(colour_count "$work/colour.png" "rgb(160,160,160)" 3%)" -ge 5000 ] || return 1
  [ "$(colour_count "$work/colour.png" "rgb(80,80,80)" 3%)" -ge 5000 ] || return 1
  [ "$(colour_count "$work/depth.png" "rgb(245,245,0)" 6%)" -ge 10000 ] || return 1
  [ "$(colour_count "$work/depth.png" "rgb(0,0,0)" 2%)" -ge 50000 ] || return 1
}
stop_viewer() {
  kill "$pid" 2>/dev/null || true
  local _
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "NiViewer2 did not stop"
  pid=""
}

e2e_start "$niviewer"
e2e_poll 300 shot_check shows_the_scene || {
  cp "$work/s.png" /tmp/niviewer2-live.png 2>/dev/null || true
  fail "NiViewer2 does not show the software device's depth and colour"
}
echo "ok: NiViewer2 shows the OpenNI 2 software device's depth and colour"
stop_viewer

# A recording of the driver by OpenNI 2's recorder, written by the driver's test program.
recording="$work/softdevice2.oni"
DV_SOFTDEVICE2_KEEP_RECORDING="$recording" "$build/tests/softdevice2_tests" \
  --gtest_filter='SoftDevice2.OpenNI2sRecorderWritesARecordingItsPlayerPlays' >"$work/rec.log" 2>&1 ||
  fail "the recording was not written: $(cat "$work/rec.log")"
[ -s "$recording" ] || fail "no recording at $recording"
e2e_start "$niviewer" "$recording"
e2e_poll 300 shot_check shows_the_scene || fail "NiViewer2 does not show the recording's depth and colour"
echo "ok: NiViewer2 plays OpenNI 2's recording of the software device"
stop_viewer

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
. "$(dirname "$0")/niviewer2_lib.bash"
e2e_hold_display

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

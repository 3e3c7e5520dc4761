#!/usr/bin/env bash
# End-to-end: the runs that end by themselves.
#  - `--record` and `--export-ply` draw nothing: they run with no display at all (DISPLAY unset).
#  - A live device (the software sensor) that unplugs during `--record` ends it with status 1 and
#    one line saying why; what was written plays.
#  - `--snapshot` of a live device whose first frame is late waits for it: the picture holds the
#    scene, not the grid alone.
# Usage: viewer_headless.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"
need_software_sensor
live=$softdevice

# No display.
rc=0
env -u DISPLAY "$viewer" --record "$work/nodisplay.oni" --seconds 1 "$demo" >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--record without a display: status $rc"
grep -q "recorded $work/nodisplay.oni: [0-9]* frames" "$log" || fail "--record without a display wrote no recording"
rc=0
env -u DISPLAY "$viewer" --export-ply "$work/nodisplay.ply" "$work/nodisplay.oni" >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--export-ply without a display: status $rc"
head -c 200 "$work/nodisplay.ply" | grep -q 'format binary_little_endian' || fail "--export-ply wrote no PLY"
echo "ok: --record and --export-ply without a display"

# A live device that unplugs after 30 frames, 4 s asked for.
rc=0
OPEN_NI_INSTALL_PATH="$live" DV_SOFTDEVICE_UNPLUG_AFTER=30 env -u DISPLAY \
  "$viewer" --record "$work/unplug.oni" --seconds 4 >"$log" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "a device unplugged during --record: status $rc, expected 1"
[ "$(grep -c '\[depthviewer:error\] record: the device stopped delivering frames after' "$log")" = 1 ] ||
  fail "a device unplugged during --record: expected one line saying so"
rc=0
env -u DISPLAY "$viewer" --export-ply "$work/unplug.ply" "$work/unplug.oni" >"$work/play.log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "what was recorded before the unplug does not play"
echo "ok: unplugged during --record: status 1, $(grep -o 'record: the device.*' "$log")"

# A live snapshot whose first frame comes 2 s late.
rc=0
OPEN_NI_INSTALL_PATH="$live" DV_SOFTDEVICE_FIRST_FRAME_DELAY=2 \
  "$viewer" --snapshot "$work/late.png" --frames 5 >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "a live snapshot with a late first frame: status $rc"
# The colour thumbnail shows the scene's wall (as the device draws it), not the background.
got=$(pixels "$work/late.png" $((160 + 600 / 4)) $((80 / 4)))
near "$got" "$(scene_color 600 80)" 16 || fail "the late snapshot's colour thumbnail is $got, not the scene"
echo "ok: a live snapshot waits for a late first frame"

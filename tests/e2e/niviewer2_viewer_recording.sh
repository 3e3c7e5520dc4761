#!/usr/bin/env bash
# End-to-end: what the viewer records from the software sensor's OpenNI 2 device plays in OpenNI 2's
# own viewer. `--record OUT.oni --seconds 2` on the device (depth registered onto colour) writes an
# OpenNI 2 recording with OpenNI 2's recorder; NiViewer2 opens it under Xvfb with OpenNI 2's file
# driver alone (no device it could show instead), and its window shows the scene (read back: the
# depth half's near box and far wall, the colour half's red box and grey floor). So does what the
# viewer records again from that recording while playing it.
# Usage: niviewer2_viewer_recording.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
DV_E2E_RUNTIME=openni2
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor
. "$(dirname "$0")/niviewer2_lib.bash"

recording="$work/viewer.oni"
rc=0
env -u DISPLAY "$viewer" --record "$recording" --seconds 2 >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--record on the OpenNI 2 device ended with status $rc"
grep -q "recorded $recording: [0-9]* frames" "$log" || fail "--record did not finish the recording"
echo "ok: $(grep -o "recorded .*" "$log")"

# An OpenNI 2 folder with the file driver only.
files_only="$work/openni2-files"
mkdir -p "$files_only/OpenNI2/Drivers"
ln -s "$(readlink -f "$openni2/libOpenNI2.so.0")" "$files_only/libOpenNI2.so.0"
ln -s "$(readlink -f "$openni2/OpenNI2/Drivers/libOniFile.so.0")" "$files_only/OpenNI2/Drivers/libOniFile.so.0"
e2e_window=1280x1024
LD_LIBRARY_PATH="$files_only" e2e_start "$niviewer" "$recording"
e2e_poll 300 shot_check shows_the_scene || fail "NiViewer2 does not show the viewer's recording's depth and colour"
echo "ok: NiViewer2 plays the viewer's recording of the OpenNI 2 device"
stop_viewer

again="$work/again.oni"
rc=0
env -u DISPLAY "$viewer" --record "$again" --seconds 1 "$recording" >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--record from the viewer's OpenNI 2 recording ended with status $rc"
grep -q "recorded $again: [0-9]* frames" "$log" || fail "--record did not finish the recording from the recording"
said=$(grep -o "recorded .*" "$log")
LD_LIBRARY_PATH="$files_only" e2e_start "$niviewer" "$again"
e2e_poll 300 shot_check shows_the_scene || fail "NiViewer2 does not show what the viewer recorded from its recording"
echo "ok: NiViewer2 plays what the viewer recorded while its recording played ($said)"
stop_viewer

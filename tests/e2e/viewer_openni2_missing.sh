#!/usr/bin/env bash
# End-to-end: OpenNI 2 missing or broken leaves OpenNI 1 whole. With LD_LIBRARY_PATH giving a
# libOpenNI2 that is no library, or OpenNI 2's real library with nothing but a broken driver beside
# it, --list-devices still lists OpenNI 1's software sensor, says in one line why OpenNI 2 is left
# out and ends with status 0; the viewer opens the OpenNI 1 device (OpenNI 2 is not needed then, and
# says nothing), its box lands on its depth, and Esc ends it with status 0. --device 2, a device
# OpenNI 2 would have had, is refused in one line with status 2, the log saying why once.
# Usage: viewer_openni2_missing.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor
[ -e "$build/openni2/libOpenNI2.so.0" ] || fail "the private OpenNI 2 folder is missing"

mkdir -p "$work/nolib" "$work/nodriver/OpenNI2/Drivers"
echo "not a library" >"$work/nolib/libOpenNI2.so.0"
ln -s "$(readlink -f "$build/openni2/libOpenNI2.so.0")" "$work/nodriver/libOpenNI2.so.0"
echo "not a driver" >"$work/nodriver/OpenNI2/Drivers/libbroken.so.0"

for case in "nolib|OpenNI 2 is not available: " "nodriver|OpenNI 2 could not start: "; do
  dir=${case%%|*}
  said=${case#*|}
  LD_LIBRARY_PATH="$work/$dir" "$viewer" --list-devices >"$work/$dir.out" 2>&1 ||
    fail "$dir: --list-devices ended with status $?: $(cat "$work/$dir.out")"
  grep -qxF "$sw_list_line (device 1, serial DV-SOFT-0001)" "$work/$dir.out" ||
    fail "$dir: --list-devices lost OpenNI 1's device: $(cat "$work/$dir.out")"
  lines=$(grep -c "OpenNI 2" "$work/$dir.out" || true)
  [ "$lines" = 1 ] && grep -qF "$said" "$work/$dir.out" ||
    fail "$dir: --list-devices does not say in one line '$said...': $(cat "$work/$dir.out")"
  echo "ok: $dir: --list-devices lists OpenNI 1's device and says '$said...' once"

  LD_LIBRARY_PATH="$work/$dir" e2e_start "$viewer"
  e2e_poll 400 box_registered 4 640 480 || fail "$dir: the OpenNI 1 device's box never landed on its depth"
  check_esc_stop_lines
  echo "ok: $dir: the viewer opens OpenNI 1's device and Esc ends it"

  status=0
  LD_LIBRARY_PATH="$work/$dir" "$viewer" --device 2 >"$work/$dir.choice" 2>&1 || status=$?
  [ "$status" = 2 ] || fail "$dir: --device 2 ended with status $status: $(tail -3 "$work/$dir.choice")"
  [ "$(grep -c "$said" "$work/$dir.choice" || true)" = 1 ] ||
    fail "$dir: --device 2 does not say '$said...' once: $(cat "$work/$dir.choice")"
  echo "ok: $dir: --device 2 is refused with status 2 and says why OpenNI 2 is left out once"
done

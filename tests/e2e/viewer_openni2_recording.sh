#!/usr/bin/env bash
# End-to-end: the viewer given an OpenNI 2 recording (written by OpenNI 2's own recorder from the
# software OpenNI 2 device) that passes the guard and the probe says in one line that it is an
# OpenNI 2 recording it cannot show yet, and ends with status 2 before any window; a damaged one is
# refused as a recording that is not valid, naming why; the files are left as they were.
# Usage: viewer_openni2_recording.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
maker="$build/oni2-maker"
[ -x "$maker" ] || fail "no oni2-maker in $build (built without OpenNI 2)"
LD_LIBRARY_PATH="$build/openni2" "$maker" --streams depth+color --lossy --frames 3 "$work/oni2.oni" ||
  fail "oni2-maker could not record the software OpenNI 2 device"
head -c 60000 "$work/oni2.oni" >"$work/cut.oni"
sum_before=$(md5sum "$work/oni2.oni" "$work/cut.oni")

# recording | the one stderr line
cases=(
  "$work/oni2.oni|depthviewer: recording '$work/oni2.oni' is an OpenNI 2 recording: it passes the checks, but this viewer cannot show OpenNI 2 recordings yet"
  "$work/cut.oni|depthviewer: recording '$work/cut.oni' is not a valid ONI recording: record "
)
for c in "${cases[@]}"; do
  file=${c%%|*}
  want=${c#*|}
  rc=0
  env -u DISPLAY "$viewer" "$file" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 2 ] || fail "$file ended with status $rc, expected 2 ($(cat "$work/err"))"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "$file: $(wc -l <"$work/err") lines on stderr: $(cat "$work/err")"
  [[ "$(cat "$work/err")" == "$want"* ]] || fail "$file: said '$(cat "$work/err")', expected '$want'"
  echo "ok: $(cat "$work/err")"
done
[ "$(md5sum "$work/oni2.oni" "$work/cut.oni")" = "$sum_before" ] || fail "the recordings changed"

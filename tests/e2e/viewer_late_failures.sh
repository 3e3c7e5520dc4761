#!/usr/bin/env bash
# End-to-end: failures the viewer meets after its window has opened end the program with their own
# status and say why, exactly once (the window's teardown inside exit() must not end it again with
# status 0):
#  - a snapshot that cannot be written: status 1;
#  - a recording whose frames never arrive (its only stream is colour in a format that cannot be
#    shown, so no frame is ever taken): status 1 after the frames it waited for;
#  - a recording OpenNI refuses although it passed the checks made before the window opened (here
#    OpenNI has no player module): status 2, and OpenNI's reason on the last line;
#  - with /proc hidden, a recording still plays (its trial run in a separate process starts).
# Usage: viewer_late_failures.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"
maker="$build/tests/e2e_mock_recording"
[ -x "$maker" ] || fail "$maker is missing"

# expect_end STATUS LINE COMMAND...: runs the viewer, which must end with STATUS and print LINE
# (a whole line) exactly once; the window must have opened first (the sensor's set-up began).
expect_end() {
  local want=$1 line=$2 rc=0
  shift 2
  timeout 60 "$@" >"$log" 2>&1 || rc=$?
  [ "$rc" = "$want" ] || fail "'$*' ended with status $rc, expected $want"
  [ "$(grep -cxF -- "$line" "$log")" = 1 ] || fail "'$*' did not print once: $line"
  grep -q 'Init context\.\.\.' "$log" || fail "'$*' ended before its window opened"
}

# 1. The snapshot cannot be written: a file name longer than the system allows, in a folder that
# exists and is writable (the checks before the window pass). Also /proc when running as root.
long="$work/$(printf 'x%.0s' $(seq 1 300)).png"
outs=("$long")
[ "$(id -u)" = 0 ] && outs+=(/proc/x.png)
for out in "${outs[@]}"; do
  expect_end 1 "[depthviewer:error] snapshot $out: the PNG could not be written" \
    "$viewer" --snapshot "$out" --frames 2 "$demo"
  [ ! -e "$out" ] || fail "$out was written"
  grep -q ': full stopped$' "$log" || fail "the sensor was not stopped on the way out"
  echo "ok: unwritable snapshot $(basename "$out" | cut -c1-20)... ends with status 1"
done

# 2. Frames that never arrive: greyscale colour only, which OpenNI plays and the viewer cannot show.
"$maker" "$work/grey.oni" 5 'image-gray' || fail "could not make the recording"
expect_end 1 "[depthviewer:error] snapshot: only 0 of 3 frames of the recording arrived" \
  "$viewer" --snapshot "$work/never.png" --frames 3 "$work/grey.oni"
[ ! -e "$work/never.png" ] || fail "a snapshot was written without the frames"
echo "ok: a recording whose frames never arrive ends with status 1"

# 3. OpenNI refuses the recording once the window is open: a module list without the recorder
# module, which plays recordings.
mkdir -p "$work/noplayer/var/lib/ni"
grep -v libnimRecorder "$work/ni/var/lib/ni/modules.xml" >"$work/noplayer/var/lib/ni/modules.xml"
refused="depthviewer: recording '$demo' could not be played: OpenNI refused it: Can't create any node of the requested type!"
expect_end 2 "$refused" env OPEN_NI_INSTALL_PATH="$work/noplayer" "$viewer" "$demo"
expect_end 2 "$refused" env OPEN_NI_INSTALL_PATH="$work/noplayer" "$viewer" --snapshot "$work/refused.png" --frames 2 "$demo"
echo "ok: a recording OpenNI refuses after the window opened ends with status 2"

# 4. No /proc (a bare container): the recording is still tried in a separate process first and
# plays; that trial is no reason to call the file damaged. Needs a mount namespace of our own.
# The sanitizers read their options from /proc/self/environ before the program runs, so that one
# file is put back; leak checking needs /proc/self/task and is off for this run.
if unshare -m true 2>/dev/null; then
  rc=0
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" unshare -m sh -c 'env -0 >"$0/environ" &&
    mount -t tmpfs none /proc && mkdir /proc/self && cp "$0/environ" /proc/self/environ && exec "$@"' "$work" \
    timeout 60 "$viewer" --snapshot "$work/noproc.png" --frames 2 "$demo" >"$log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "with no /proc the demo ended with status $rc"
  [ -s "$work/noproc.png" ] || fail "with no /proc no snapshot was written"
  echo "ok: with no /proc the demo plays"
else
  echo "skipped: no /proc (no mount namespace here)"
fi

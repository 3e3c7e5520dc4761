#!/usr/bin/env bash
# End-to-end: Ctrl-C (SIGINT), SIGTERM and SIGHUP during a recording finish the file, as Esc does,
# and the viewer ends with the signal's status (128 + its number). Each file then plays in OpenNI's
# player (an export of its first frame reads it through the recording guard, the probe and OpenNI).
#  - `--record OUT.oni --seconds 100 demo.oni`, signalled once frames are in the file;
#  - an interactive recording started with 'r' in the window, signalled with SIGTERM.
# Usage: viewer_record_signals.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"
# Job control: a background job of a script would otherwise start with SIGINT ignored.
set -m

# wait_frames FILE: waits (up to 30 s) until the recording holds some frames. OpenNI's recorder
# appends them as they are written, to a temporary file beside FILE (.NAME-XXXXXX.oni) that takes
# FILE's name when the recording is finished.
has_frames() {
  local f
  for f in "$(dirname "$1")/.$(basename "$1")"-*.oni; do
    [ -f "$f" ] && [ "$(stat -c %s "$f")" -gt 300000 ] && return 0
  done
  return 1
}
wait_frames() { e2e_poll 300 has_frames "$1" || fail "no frames reached $1"; }

# plays FILE WHAT: its first frame exports (the file was finished).
plays() {
  local rc=0
  "$viewer" --export-ply "$work/plays.ply" "$1" >"$work/plays.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "$2: the file does not play (status $rc): $(grep -v ofxOpenNIDevice "$work/plays.log" | tail -3)"
}

# signal, status
cases=(
  "INT 130"
  "TERM 143"
  "HUP 129"
)
for c in "${cases[@]}"; do
  read -r sig want <<<"$c"
  out="$work/headless-$sig.oni"
  "$viewer" --record "$out" --seconds 100 "$demo" >"$log" 2>&1 &
  pid=$!
  e2e_wait_log "recording to $out" 300 "the viewer ended before recording" || fail "SIG$sig: no recording started"
  wait_frames "$out"
  kill -"$sig" "$pid"
  e2e_wait_end
  [ "$rc" = "$want" ] || fail "SIG$sig during --record: status $rc, expected $want"
  grep -q "recorded $out: [0-9]* frames" "$log" || fail "SIG$sig during --record: the recording was not finished"
  plays "$out" "SIG$sig during --record"
  echo "ok: SIG$sig during --record: status $rc, $(grep -o "recorded .*" "$log")"
done

set +m

# An interactive recording ('r'), ended by SIGTERM.
mkdir "$work/keys"
cd "$work/keys"
e2e_start "$viewer" "$demo"
wait_first_picture
press_until r logged 1 'recording to depthviewer-[0-9]*-[0-9]*\.oni' || fail "'r' did not start a recording"
out="$work/keys/$(sed -n 's/.*recording to \(depthviewer-.*\.oni\).*/\1/p' "$log" | head -n 1)"
wait_frames "$out"
kill -TERM "$pid"
e2e_wait_end
[ "$rc" = 143 ] || fail "SIGTERM during 'r': status $rc, expected 143"
plays "$out" "SIGTERM during 'r'"
echo "ok: SIGTERM during 'r': status $rc, $(grep -o "recorded .*" "$log")"

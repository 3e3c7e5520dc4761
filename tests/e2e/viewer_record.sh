#!/usr/bin/env bash
# End-to-end: recording, exporting and capturing from the viewer.
#  - `--record OUT.oni --seconds N RECORDING` records N seconds of the recording's own time (its
#    frame timestamps, within a frame) and exits 0; the log says the frames and seconds written;
#    the file plays.
#  - In the window, 'r' starts a recording to depthviewer-<date>-<time>.oni in the current folder
#    (path in the log) with a red REC mark at the top right; 'i' swaps colour for infrared while it
#    records; 'p' writes the point cloud and 's' the window (PNG) beside it; 'r' stops, and Esc
#    stops a recording under way: every file it wrote plays.
#  - Bad paths: one line each; headless runs end with status 2, the window goes on.
#  - A disk that fills up while recording (a small tmpfs, where this user may mount one): one
#    line, and what was written plays.
# Usage: viewer_record.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

small=""
cleanup() {
  if [ -n "$small" ]; then umount "$small" 2>/dev/null || true; fi
  e2e_cleanup
}
trap cleanup EXIT

# plays FILE: the viewer shows 5 frames of it (the recording guard and OpenNI accept it).
plays() {
  local rc=0
  "$viewer" --snapshot "$work/plays.png" --frames 5 "$1" >"$work/plays.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "$1 does not play (status $rc): $(grep -i 'error\|refus\|not' "$work/plays.log" | head -3)"
}

# Headless recording.
out="$work/headless.oni"
rc=0
"$viewer" --record "$out" --seconds 2 "$demo" >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--record ended with status $rc"
frames=$(sed -n "s|.*recorded $out: \([0-9]*\) frames, [0-9.]* s of the source.*|\1|p" "$log")
seconds=$(sed -n "s|.*recorded $out: [0-9]* frames, \([0-9.]*\) s of the source.*|\1|p" "$log")
[ -n "$frames" ] && [ "$frames" -ge 20 ] && [ "$frames" -le 61 ] || fail "--record 2 s wrote '${frames}' frames (30 a second)"
awk -v s="$seconds" 'BEGIN { exit !(s >= 2 - 1/30 - 0.005 && s <= 2.005) }' ||
  fail "--record 2 s wrote '${seconds}' s of the recording"
plays "$out"
echo "ok: --record 2 s: $frames frames, $seconds s of the source, plays"

# Headless bad arguments and paths: one line, status 2.
bad() {
  local what=$1 pattern=$2
  shift 2
  rc=0
  "$viewer" "$@" >"$work/bad.out" 2>"$work/bad.err" || rc=$?
  [ "$rc" = 2 ] || fail "$what: status $rc, expected 2"
  [ "$(grep -c "$pattern" "$work/bad.err" "$work/bad.out" | awk -F: '{s += $2} END {print s}')" = 1 ] ||
    fail "$what: expected one line matching '$pattern': $(cat "$work/bad.err")"
  echo "ok: $what: $(grep -h "$pattern" "$work/bad.err" "$work/bad.out")"
}
bad "no --seconds" "needs --seconds" --record "$work/x.oni" "$demo"
bad "--seconds alone" "only goes with --record" --seconds 2 "$demo"
bad "0 seconds" "at least 1" --record "$work/x.oni" --seconds 0 "$demo"
bad "a name without .oni" "ending in .oni" --record "$work/x.rec" --seconds 1 "$demo"
bad "missing folder" "does not exist" --record "$work/none/x.oni" --seconds 1 "$demo"
mkdir "$work/folder.oni"
bad "a folder as the file" "is a folder" --record "$work/folder.oni" --seconds 1 "$demo"
# /dev/full has no .oni name: refused for that before anything else.
bad "a device that takes no byte" "ending in .oni" --record /dev/full --seconds 1 "$demo"
[ ! -e "$work/x.oni" ] && [ ! -e "$work/x.rec" ] || fail "a refused recording left a file"

# The keys, in a folder of their own.
mkdir "$work/keys"
cd "$work/keys"
e2e_start "$viewer" "$demo"
wait_first_picture
press r
e2e_wait_log 'recording to depthviewer-[0-9]*-[0-9]*\.oni' 50 "the viewer ended" || fail "'r' did not start a recording"
sleep 1.5  # the recording runs for a while: time passing is the point
window_shot "$work/rec.png"
convert "$work/rec.png" -crop 300x40+724+0 +repage "$work/mark.png"
red=$(colour_count "$work/mark.png" "rgb(255,0,0)" "15%")
[ "$red" -ge 30 ] || fail "no red REC mark at the top right while recording ($red red pixels)"
xdotool key i
sleep 1  # the recording goes on across the swap: time passing is the point
xdotool key p
e2e_wait_log 'point cloud: depthviewer-.*\.ply (' 50 "the viewer ended" || fail "'p' wrote no point cloud"
xdotool key s
e2e_wait_log 'window saved: depthviewer-.*\.png' 50 "the viewer ended" || fail "'s' saved no window"
xdotool key r
e2e_wait_log 'recorded depthviewer-.*\.oni: [0-9]* frames' 50 "the viewer ended" || fail "'r' did not stop the recording"
# The mark goes with the next frame drawn: the picture the window settles on, within 3 s.
mark_gone() {
  window_shot "$work/after.png"
  convert "$work/after.png" -crop 300x40+724+0 +repage "$work/mark.png"
  red=$(colour_count "$work/mark.png" "rgb(255,0,0)" "15%")
  [ "$red" -lt 30 ]
}
e2e_poll 30 mark_gone || fail "the REC mark stayed after the recording stopped"
sleep 1.1  # a new second: a new name
xdotool key r
e2e_poll 50 logged 2 'recording to depthviewer-' || fail "the second 'r' did not start a recording"
sleep 1  # the second recording runs for a while: time passing is the point
e2e_escape
[ "$rc" = 0 ] || fail "Esc while recording: status $rc"
[ "$(grep -c 'recorded depthviewer-.*\.oni: [0-9]* frames' "$log")" = 2 ] || fail "Esc did not finish the second recording"
files=(depthviewer-*.oni)
[ "${#files[@]}" = 2 ] || fail "expected two recordings in the current folder, found: ${files[*]}"
for f in "${files[@]}"; do plays "$work/keys/$f"; done
png=(depthviewer-*.png)
[ "$(identify -format '%wx%h' "${png[0]}")" = 1024x768 ] || fail "the saved window is not 1024x768"
ply=(depthviewer-*.ply)
head -c 200 "${ply[0]}" | grep -q 'format binary_little_endian' || fail "the point cloud is no binary PLY"
echo "ok: r/i/p/s/r, r then Esc: ${files[*]} play; ${png[0]}, ${ply[0]}"
cd "$work"

# Keys where nothing can be written: one line each, the viewer goes on (and quits on Esc as usual).
cd /proc
e2e_start "$viewer" "$demo"
cd "$work"
wait_first_picture  # frames have come: 'p' has a cloud to write
xdotool windowfocus "$win" 2>/dev/null || true
for k in r p s; do xdotool key "$k"; done
e2e_wait_log 'cannot save the window' 50 "the viewer ended after a refused key" || fail "'s' in /proc: no line"
[ "$(grep -c 'cannot record' "$log")" = 1 ] || fail "'r' in /proc: expected one 'cannot record' line"
[ "$(grep -c 'cannot export' "$log")" = 1 ] || fail "'p' in /proc: expected one 'cannot export' line"
kill -0 "$pid" 2>/dev/null || fail "the viewer ended"
e2e_escape
[ "$rc" = 0 ] || fail "Esc after the refused keys: status $rc"
echo "ok: r, p and s where nothing can be written: one line each, the viewer went on"

# A disk that fills up while recording.
small="$work/small"
mkdir "$small"
if mount -t tmpfs -o size=10m tmpfs "$small" 2>/dev/null; then
  rc=0
  "$viewer" --record "$small/full.oni" --seconds 20 "$demo" >"$log" 2>&1 || rc=$?
  [ "$rc" = 1 ] || fail "recording onto a full disk: status $rc, expected 1"
  [ "$(grep -c 'recording stopped: .*nearly full' "$log")" = 1 ] || fail "a full disk: expected one line"
  plays "$small/full.oni"
  echo "ok: a disk that filled up: $(grep -o 'recording stopped.*' "$log")"
else
  echo "skipped: a small disk (this user may not mount a tmpfs)"
  small=""
fi

#!/usr/bin/env bash
# End-to-end: recording while an OpenNI 2 recording plays (oni2-maker's, 40 frames: 1.3 s). The
# file is an OpenNI 2 recording by OpenNI 2's recorder on the player's streams, colour lossless:
#  - `--record OUT.oni --seconds 1 RECORDING` writes one second of it and exits 0; the file plays
#    (through OpenNI 2's player); a file already at OUT is replaced, as asked;
#  - --seconds 3, past its end: the recording ends where the played one comes round, with one line
#    that says so, status 1; the file holds the frames up to the last, and plays;
#  - the recording being read, or a hard link to it, as the output: refused, status 2;
#  - in the window, at 1/8 speed: 'r' starts a recording (REC mark) and 'r' finishes it; 'r' then
#    Home: the move back ends the recording with one line and the window goes on; at full speed 'r'
#    records until the played recording comes round, one line; every file plays;
#  - the recording read is byte for byte as it was.
# Usage: viewer_record_openni2_recording.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/playback_lib.bash"
[ -x "$build/oni2-maker" ] || fail "no oni2-maker in $build (built without OpenNI 2)"
rec_format=openni2
oni2="$work/oni2.oni"
make_recording 40 "$oni2"
sum_before=$(md5sum <"$oni2")

# plays FILE: the viewer shows 5 frames of it through OpenNI 2's player.
plays() {
  local rc=0
  "$viewer" --snapshot "$work/plays.png" --frames 5 "$1" >"$work/plays.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "$1 does not play (status $rc): $(grep -i 'error\|refus\|not' "$work/plays.log" | head -3)"
  grep -q "Playing .* through OpenNI 2's player" "$work/plays.log" || fail "$1 is not played as an OpenNI 2 recording"
}
# recorded_frames OUT: the frames the log's end line says OUT holds.
recorded_frames() { sed -n "s|.*$1: \([0-9]*\) frames, [0-9.]* s of the source.*|\1|p" "$log"; }

# 1. Headless: one second, over a file of the user's that --record names.
out="$work/one.oni"
echo "the user's old file" >"$out"
rc=0
"$viewer" --record "$out" --seconds 1 "$oni2" >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--record 1 s from the OpenNI 2 recording ended with status $rc: $(grep -i error "$log" | head -3)"
grep -q "recording to $out (colour lossless)" "$log" || fail "--record did not say it records colour lossless"
frames=$(recorded_frames "$out")
[ -n "$frames" ] && [ "$frames" -ge 30 ] && [ "$frames" -le 33 ] || fail "--record 1 s wrote '${frames}' frames (30 a second)"
plays "$out"
echo "ok: --record 1 s from it: $frames frames, plays through OpenNI 2's player"

# 2. Past the end: the recording ends where the played one comes round.
out="$work/past.oni"
rc=0
"$viewer" --record "$out" --seconds 3 "$oni2" >"$log" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "--record 3 s of a 1.3 s OpenNI 2 recording ended with status $rc, expected 1"
round="recording stopped: the played recording came round to its first frame (OpenNI 2's recorder takes no frame older than the last); kept $out: "
[ "$(grep -c -F "$round" "$log")" = 1 ] || fail "no one line that the recording came round: $(grep -i 'record' "$log" | tail -3)"
frames=$(recorded_frames "$out")
[ -n "$frames" ] && [ "$frames" -ge 30 ] && [ "$frames" -le 40 ] || fail "the recording up to the end holds '${frames}' frames"
plays "$out"
echo "ok: --record past the end: $(grep -o 'recording stopped: .*' "$log")"

# 3. The recording being read is no output, under any name.
ln "$oni2" "$work/hard.oni"
for target in "$oni2" "$work/hard.oni"; do
  rc=0
  "$viewer" --record "$target" --seconds 1 "$oni2" >"$log" 2>&1 || rc=$?
  [ "$rc" = 2 ] || fail "--record onto $target ended with status $rc, expected 2"
  grep -q "cannot record: '$target' is the recording being read" "$log" || fail "--record onto $target: $(tail -n 2 "$log")"
done
rm "$work/hard.oni"
echo "ok: the recording being read, and a hard link to it, are refused"

# 4. In the window, in a folder of its own.
mkdir "$work/keys"
cd "$work/keys"
e2e_start "$viewer" "$oni2"
wait_first_frame
for _ in 1 2 3; do press bracketleft; done
e2e_wait_log 'playback speed 1/8' 50 "the viewer ended" || fail "'[' three times did not slow the playback to 1/8"
press r
e2e_wait_log 'recording to depthviewer-[0-9]*-[0-9]*\.oni (colour lossless)' 50 "the viewer ended" ||
  fail "'r' did not start a recording"
rec_mark() {
  window_shot "$work/rec.png"
  convert "$work/rec.png" -crop 300x40+724+0 +repage "$work/mark.png"
  [ "$(colour_count "$work/mark.png" "rgb(255,0,0)" "15%")" -ge 30 ]
}
e2e_poll 50 rec_mark || fail "no red REC mark at the top right while recording"
sleep 1.5 # the recording runs for a while (a few frames at 1/8 speed): time passing is the point
press r
e2e_wait_log 'recorded depthviewer-.*\.oni: [0-9]* frames' 50 "the viewer ended" || fail "'r' did not finish the recording"
echo "ok: 'r' records (REC mark) and 'r' finishes: $(grep -o 'recorded depthviewer-.*' "$log")"
sleep 1.1 # a new second: a new name
press r
e2e_poll 50 logged 2 'recording to depthviewer-' || fail "the second 'r' did not start a recording"
sleep 1.5 # a few frames at 1/8 speed: time passing is the point
press Home
back="recording stopped: a move back to frame 1 opens the played recording again (OpenNI 2's recorder takes no stream that starts later); kept depthviewer-"
e2e_wait_log "$back" 100 "the viewer ended" || fail "Home did not end the recording: $(grep -i record "$log" | tail -2)"
wait_first_frame
echo "ok: Home ends the recording with one line, the window goes on"
for _ in 1 2 3; do press bracketright; done
e2e_wait_log 'playback speed 1x' 50 "the viewer ended" || fail "']' three times did not bring the speed back"
sleep 1.1 # a new second: a new name
press r
e2e_poll 50 logged 3 'recording to depthviewer-' || fail "the third 'r' did not start a recording"
e2e_poll 100 logged 1 'recording stopped: the played recording came round' ||
  fail "the recording did not end where the played one came round"
wait_first_frame
e2e_escape
[ "$rc" = 0 ] || fail "Esc: status $rc"
[ "$(grep -c 'recording stopped: ' "$log")" = 2 ] || fail "expected two 'recording stopped' lines: $(grep 'recording stopped' "$log")"
files=(depthviewer-*.oni)
[ "${#files[@]}" = 3 ] || fail "expected three recordings in the current folder, found: ${files[*]}"
for f in "${files[@]}"; do plays "$work/keys/$f"; done
echo "ok: at full speed 'r' records up to the end; the three files play: ${files[*]}"
cd "$work"

[ "$(md5sum <"$oni2")" = "$sum_before" ] || fail "the recording read changed"
echo "ok: the recording read is as it was"

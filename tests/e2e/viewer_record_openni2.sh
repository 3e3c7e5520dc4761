#!/usr/bin/env bash
# End-to-end: --record on the software sensor's OpenNI 2 device (no window) writes an OpenNI 2
# recording with OpenNI 2's recorder, as --record does on OpenNI 1:
#  - `--record OUT.oni --seconds 2` exits 0 after two seconds of the device's frames (colour
#    lossless), the log says the frames and seconds written, and the file is OpenNI 2's (its header)
#    and plays: OpenNI 2's player holds as many depth frames as the log says, and as much colour;
#  - onto a file of the user's it replaces it with the recording; paths that cannot take one are
#    refused with one line and status 2, the file there as it was;
#  - a disk that fills up while recording (a small tmpfs, where this user may mount one): one line,
#    status 1, and what was written plays;
#  - Ctrl-C (SIGINT), SIGTERM and SIGHUP finish the file with the signal's status, and it plays;
#  - a device unplugged while recording ends it with status 1, and what was written plays.
# In the window, as 'r' does on OpenNI 1:
#  - 'r' starts a recording to depthviewer-<date>-<time>.oni (colour lossless) with the red REC
#    mark, 'r' stops it (the mark goes);
#  - 'i' while recording swaps colour for infrared and ends the recording there with one line that
#    says why (OpenNI 2's recorder takes no stream that starts later), keeping what it wrote;
#  - 'r' then records depth and infrared, and SIGTERM finishes that one (status 143);
#  - an unplug while recording ends it (said in the log), the file finished; Esc still ends the
#    viewer with status 0.
# Every file plays.
# "Plays": the viewer's checks (the recording guard, then OpenNI 2's player in the probe) accept it
# and the viewer plays it (its first frame's point cloud exported), and the probe's trace
# counts the frames OpenNI 2's player holds of each stream, played to the last.
# Usage: viewer_record_openni2.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
DV_E2E_RUNTIME=openni2
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor
probe="$build/depthviewer-probe"
[ -x "$probe" ] || fail "$probe is missing"

mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
  e2e_cleanup
}
trap cleanup EXIT

# plays FILE WHAT: FILE is an OpenNI 2 recording that the viewer's checks accept and that it plays
# (its first frame exported); $played_depth, $played_colour and $played_infra are the
# frames OpenNI 2's player holds of each stream, played to the last of them.
plays() {
  local rc=0 header
  header=$(od -An -tx1 -j12 -N8 "$1" | tr -d ' ')
  [ "$(head -c 4 "$1")" = NI10 ] && [ "$header" = ffffffffffffffff ] || fail "$2: $1 is no OpenNI 2 recording"
  env -u DISPLAY "$viewer" --export-ply "$work/plays.ply" "$1" >"$work/plays.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] && [ -s "$work/plays.ply" ] ||
    fail "$2: the viewer does not play $1 (status $rc): $(grep -v ofxOpenNIDevice "$work/plays.log" | tail -3)"
  rm -f "$work/plays.ply"
  DV_PROBE_TRACE=1 "$probe" 30 "$1" >"$work/probe.out" 2>"$work/probe.err" || fail "$2: the probe: $(cat "$work/probe.out")"
  played_depth=$(sed -n 's/^depth: [0-9]* of \([0-9]*\) recorded frames taken, the last \1$/\1/p' "$work/probe.err")
  played_colour=$(sed -n 's/^colour: [0-9]* of \([0-9]*\) recorded frames taken, the last \1$/\1/p' "$work/probe.err")
  played_infra=$(sed -n 's/^infrared: [0-9]* of \([0-9]*\) recorded frames taken, the last \1$/\1/p' "$work/probe.err")
  [ -n "$played_depth" ] && [ -n "$played_colour" ] && [ -n "$played_infra" ] || fail "$2: OpenNI 2's player did not play to the end: $(cat "$work/probe.err")"
}

# written FILE: the frames the log says were recorded to FILE.
written() { sed -n "s|.*recorded $1: \([0-9]*\) frames, [0-9.]* s of the source, 0 dropped.*|\1|p" "$log"; }

out="$work/two.oni"
rc=0
env -u DISPLAY "$viewer" --record "$out" --seconds 2 >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--record ended with status $rc"
grep -q "recording to $out (colour lossless)" "$log" || fail "no line says the recording started, colour lossless"
frames=$(written "$out")
seconds=$(sed -n "s|.*recorded $out: [0-9]* frames, \([0-9.]*\) s of the source.*|\1|p" "$log")
[ -n "$frames" ] && [ "$frames" -ge 60 ] || fail "--record 2 s wrote '${frames}' frames (30 a second)"
awk -v s="$seconds" 'BEGIN { exit !(s >= 2 - 1/30 - 0.005) }' || fail "--record 2 s wrote '${seconds}' s"
plays "$out" "--record 2 s"
[ "$played_depth" = "$frames" ] || fail "OpenNI 2's player holds $played_depth depth frames, the log says $frames"
[ "$played_colour" -ge $((frames - 2)) ] || fail "OpenNI 2's player holds $played_colour colour frames of $frames"
echo "ok: --record 2 s: $frames frames, $seconds s, $played_colour colour frames; an OpenNI 2 recording that plays"

# Output paths: STATUS|PATH|PATTERN (one line of the run's output matches it).
printf 'a file of the user'"'"'s\n' >"$work/old.reference"
cp "$work/old.reference" "$work/old.oni"
mkfifo "$work/fifo.oni"
mkdir "$work/folder.oni"
# clang-format off
paths=(
  "0|$work/old.oni|recorded $work/old.oni: [0-9]* frames"
  "2|$work/fifo.oni|cannot record: '$work/fifo.oni' is not a regular file (a FIFO)"
  "2|$work/folder.oni|is a folder"
  "2|$work/none/x.oni|cannot record: folder '$work/none' .* does not exist"
)
# clang-format on
for p in "${paths[@]}"; do
  IFS='|' read -r want path pattern <<<"$p"
  rc=0
  timeout 60 env -u DISPLAY "$viewer" --record "$path" --seconds 1 >"$log" 2>&1 || rc=$?
  [ "$rc" = "$want" ] || fail "--record $path: status $rc, expected $want"
  [ "$(grep -c -- "$pattern" "$log" || true)" = 1 ] || fail "--record $path: no single line matching '$pattern'"
  echo "ok: --record $path: $(grep -m1 -- "$pattern" "$log")"
done
plays "$work/old.oni" "a recording over a file of the user's"
[ -p "$work/fifo.oni" ] && [ -d "$work/folder.oni" ] && [ ! -e "$work/none" ] || fail "a refused path changed"
[ -z "$(find "$work" -maxdepth 1 -name '.*.oni*' -print -quit)" ] || fail "a temporary file was left: $(ls -A "$work")"
echo "ok: the user's file replaced by a whole recording, refused paths as they were"

# A disk that fills up while recording: 24 MB hold a dozen lossless frames of depth and colour.
small="$work/small"
mkdir "$small"
if mount -t tmpfs -o size=24m tmpfs "$small" 2>/dev/null; then
  mounts+=("$small")
  rc=0
  env -u DISPLAY "$viewer" --record "$small/full.oni" --seconds 20 >"$log" 2>&1 || rc=$?
  [ "$rc" = 1 ] || fail "recording onto a full disk: status $rc, expected 1"
  [ "$(grep -c 'recording stopped: .*nearly full' "$log")" = 1 ] || fail "a full disk: expected one line"
  plays "$small/full.oni" "a disk that filled up"
  echo "ok: a disk that filled up: $(grep -o 'recording stopped.*' "$log")"
else
  echo "skipped: a small disk (this user may not mount a tmpfs)"
fi

# Signals: the file is finished with what it holds. OpenNI 2's recorder appends frames as they come,
# to a temporary file beside FILE (.NAME-XXXXXX.oni) that takes FILE's name when it is finished.
has_frames() {
  local f
  for f in "$(dirname "$1")/.$(basename "$1")"-*.oni; do
    [ -f "$f" ] && [ "$(stat -c %s "$f")" -gt 5000000 ] && return 0
  done
  return 1
}
set -m  # a background job of a script would otherwise start with SIGINT ignored
for c in "INT 130" "TERM 143" "HUP 129"; do
  read -r sig want <<<"$c"
  out="$work/signal-$sig.oni"
  env -u DISPLAY "$viewer" --record "$out" --seconds 100 >"$log" 2>&1 &
  pid=$!
  e2e_wait_log "recording to $out" 300 "the viewer ended before recording" || fail "SIG$sig: no recording started"
  e2e_poll 300 has_frames "$out" || fail "SIG$sig: no frames reached $out"
  kill -"$sig" "$pid"
  e2e_wait_end
  [ "$rc" = "$want" ] || fail "SIG$sig during --record: status $rc, expected $want"
  frames=$(written "$out")
  [ -n "$frames" ] || fail "SIG$sig during --record: the recording was not finished"
  plays "$out" "SIG$sig during --record"
  [ "$played_depth" = "$frames" ] || fail "SIG$sig: OpenNI 2's player holds $played_depth depth frames of $frames"
  echo "ok: SIG$sig during --record: status $rc, $frames frames that play"
done
set +m

# An unplug while recording: status 1, and the frames before it play.
out="$work/unplugged.oni"
rc=0
DV_SOFTDEVICE_UNPLUG_AFTER=45 env -u DISPLAY "$viewer" --record "$out" --seconds 10 >"$log" 2>&1 || rc=$?
[ "$rc" = 1 ] || fail "a device unplugged during --record: status $rc, expected 1"
grep -q '\[depthviewer:error\] record: the device stopped delivering frames after' "$log" ||
  fail "--record did not say the device stopped"
frames=$(written "$out")
[ -n "$frames" ] && [ "$frames" -le 45 ] || fail "--record across the unplug wrote '$frames' frames"
plays "$out" "an unplug during --record"
[ "$played_depth" = "$frames" ] || fail "OpenNI 2's player holds $played_depth depth frames of $frames"
echo "ok: --record ends at the unplug with status 1, and its $frames frames play"

# The keys, in a folder of their own ('r' records into the current folder).
mkdir "$work/keys"
cd "$work/keys"
red_mark() {
  convert "$work/s.png" -crop 300x40+724+0 +repage "$work/mark.png"
  [ "$(colour_count "$work/mark.png" "rgb(255,0,0)" "15%")" -ge 30 ]
}
no_mark() { ! red_mark; }
# recording N: the file of the N-th 'recording to' line, in this folder.
recording() { sed -n 's/.*recording to \(depthviewer-[0-9]*-[0-9]*\(-[0-9]*\)\?\.oni\) (colour lossless)$/\1/p' "$log" | sed -n "$1p"; }
e2e_start "$viewer"
wait_first_picture
press_until r logged 1 'recording to depthviewer-[0-9]*-[0-9]*\.oni (colour lossless)' || fail "'r' did not start a recording"
first=$(recording 1)
e2e_poll 300 has_frames "$work/keys/$first" || fail "no frames reached $first"
e2e_poll 30 shot_check red_mark || fail "no red REC mark at the top right while recording"
press_until r logged 1 "recorded $first: [0-9]* frames" || fail "'r' did not stop the recording"
e2e_poll 30 shot_check no_mark || fail "the REC mark stayed after the recording stopped"
echo "ok: 'r' started and stopped $(grep -o "recorded $first.*" "$log")"

press_until r logged 2 'recording to depthviewer-' || fail "the second 'r' did not start a recording"
second=$(recording 2)
e2e_poll 300 has_frames "$work/keys/$second" || fail "no frames reached $second"
press i
ended="recording stopped: the colour stream was turned off (OpenNI 2's recorder takes no stream that starts later); kept $second: [0-9]* frames"
e2e_wait_log "$ended" 100 "the viewer ended at the swap" || fail "no line says the swap ended the recording"
[ "$(log_count "recording stopped: ")" = 1 ] || fail "the swap was said more than once"
e2e_poll 50 shot_check thumb_is_grey || fail "'i' while recording did not swap to infrared: $(thumb_wall)"
e2e_poll 30 shot_check no_mark || fail "the REC mark stayed after the swap ended the recording"
echo "ok: 'i' while recording: $(grep -o "recording stopped: .*" "$log")"

press_until r logged 3 'recording to depthviewer-' || fail "'r' after the swap did not start a recording"
third=$(recording 3)
e2e_poll 300 has_frames "$work/keys/$third" || fail "no frames reached $third"
kill -TERM "$pid"
e2e_wait_end
[ "$rc" = 143 ] || fail "SIGTERM during 'r': status $rc, expected 143"
grep -q "recorded $third: [0-9]* frames" "$log" || fail "SIGTERM did not finish $third"
keys_log="$work/keys.log"
cp "$log" "$keys_log"
for f in "$first" "$second" "$third"; do
  frames=$(sed -n "s#.*\(recorded\|kept\) $f: \([0-9]*\) frames.*#\2#p" "$keys_log")
  plays "$work/keys/$f" "$f"
  [ "$played_depth" = "$frames" ] || fail "$f: OpenNI 2's player holds $played_depth depth frames, the log says $frames"
  echo "ok: $f plays: $played_depth depth, $played_colour colour, $played_infra infrared frames"
done
[ "$played_colour" = 0 ] && [ "$played_infra" -gt 0 ] || fail "$third holds no infrared, or colour too"
cd "$work"

# An unplug while 'r' records: the recording ends there, finished, and plays; Esc still ends the viewer.
DV_SOFTDEVICE_UNPLUG_AFTER=150 e2e_start "$viewer"
wait_first_picture
press_until r logged 1 'recording to ' || fail "'r' did not start a recording"
! grep -q "$sw_gone_line" "$log" || fail "the device went before the recording started"
e2e_wait_log "$sw_gone_line" 300 "the viewer ended before the device stopped" || fail "the device never stopped"
e2e_wait_log 'recording ended: the device stopped delivering; .* is finished' 50 "the viewer ended at the unplug" ||
  fail "no line says the recording ended"
read -r out frames <<<"$(sed -n 's/^\[depthviewer:notice\] recorded \(.*\.oni\): \([0-9]*\) frames.*/\1 \2/p' "$log")"
check_esc_stop_lines
plays "$work/$out" "an unplug during 'r'"
[ "$played_depth" = "$frames" ] || fail "$out: OpenNI 2's player holds $played_depth depth frames, the log says $frames"
echo "ok: an unplug ends the recording: $out, $frames frames that play"

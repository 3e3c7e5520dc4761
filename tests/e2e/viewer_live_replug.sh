#!/usr/bin/env bash
# End-to-end: a live device (the software sensor) unplugged while the viewer records it ('r'), and
# plugged back in a few seconds later:
#  - at the unplug the recording ends (logged and said in the window) and its file plays;
#  - the window shows a standing message naming the device and saying it is looked for again;
#  - once the device is back the viewer opens it again: the message goes, a passing one says it is
#    back, and the picture moves again within 2 s of the device's return;
#  - no thread or file descriptor is left over: the viewer has as many as before the unplug;
#  - with a device that stays away, drawing and keys go on during the search ('f' twice) and Esc
#    ends the viewer with status 0;
#  - --record (without a window) still ends at the unplug, with status 1 and a file that plays.
# With DV_E2E_RUNTIME=openni2, the same on the software sensor's OpenNI 2 driver (viewer_lib.bash),
# without the recordings (an OpenNI 2 device is not recorded from).
# Usage: viewer_live_replug.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor
away=3  # seconds the device stays unplugged
export DV_SOFTDEVICE_UNPLUG_AFTER=240 DV_SOFTDEVICE_REPLUG_AFTER=$away
glyph=8  # pixels per character of the window's text

gone=$sw_gone_line
if [ "$sw_runtime" = openni2 ]; then
  device='SoftDevice (DV-SOFT-0001)'
  records=false
else
  device='depthviewer software depth sensor (simulation) (DV-SOFT-0001)'
  records=true
fi
looking="$device stopped delivering frames: looking for it again"
back="$device is back"
ended='recording ended: the device stopped delivering; '

# message_widths: the width of the text on each of the first three message bands of the shot
# $work/s.png (top to bottom, "0" for a band without text).
message_widths() {
  local band out=""
  for band in 0 1 2; do
    out="$out $(convert "$work/s.png" -crop "1024x19+0+$((40 + band * 19))" +repage -depth 8 txt:- |
      awk -F'[,:() ]+' 'NR > 1 && $3 >= 235 && $4 >= 235 && $5 >= 130 && $5 <= 190 {
        if (lo == "" || $1 < lo) lo = $1; if ($1 > hi) hi = $1 }
        END { print lo == "" ? 0 : hi - lo + 1 }')"
  done
  echo "$out"
}
# shows TEXT: whether a message band of $work/s.png holds text as wide as TEXT (within a glyph).
shows() {
  local want=$((${#1} * glyph)) w
  for w in $(message_widths); do
    [ "$w" -gt 0 ] && [ $((want - w)) -le "$glyph" ] && [ $((w - want)) -le "$glyph" ] && return 0
  done
  return 1
}
no_message() { [ "$(message_widths)" = " 0 0 0" ]; }

# The scene below the thumbnails and the messages, above the information line: the cloud's points.
scene_part() { convert "$1" -crop 1024x600+0+130 +repage "$2"; }
# moved_from SHOT: whether the cloud in a new window shot differs from the one in SHOT.
moved_from() {
  window_shot "$work/s.png"
  scene_part "$work/s.png" "$work/now.png"
  local differing
  differing=$(compare -metric AE "$work/now.png" "$1" null: 2>&1 || true)
  [ "${differing%%.*}" -gt 200 ] 2>/dev/null
}

tasks() { ls "/proc/$pid/task" | wc -l; }
fds() { ls "/proc/$pid/fd" | wc -l; }
counts_are() { [ "$(tasks) $(fds)" = "$1" ]; }
now_ms() { echo $(( ${EPOCHREALTIME/[.,]/} / 1000 )); }

cd "$work"  # 'r' records into the current folder
e2e_start "$viewer"
wait_first_picture
before="$(tasks) $(fds)"
! grep -q "$gone" "$log" || fail "the device went before the threads were counted"
if $records; then
  press_until r logged 1 'recording to ' || fail "'r' did not start a recording"
  ! grep -q "$gone" "$log" || fail "the device went before the recording started"
  echo "ok: streaming with $before threads and descriptors, recording"
else
  echo "ok: streaming with $before threads and descriptors"
fi

e2e_wait_log "$gone" 300 "the viewer ended before the device stopped" || fail "the device never stopped"
gone_ms=$(now_ms)
if $records; then
  e2e_wait_log "$ended" 50 "the viewer ended at the unplug" || fail "no line says the recording ended"
  grep -q "^\[depthviewer:notice\] recorded .*\.oni: " "$log" || fail "the recording was not finished: $(grep record "$log")"
fi
e2e_poll 20 shot_check shows "$looking" || fail "no standing message for the unplug: widths $(message_widths)"
if $records; then
  said=$(sed -n 's/^\[depthviewer:notice\] \(recording ended: .*\)$/\1/p' "$log")
  shows "$said" || fail "the window does not say the recording ended: widths $(message_widths)"
fi
scene_part "$work/s.png" "$work/frozen.png"
shot_check thumb_is_color || fail "after the unplug the colour thumbnail is $(thumb_wall)"
! moved_from "$work/frozen.png" || fail "the picture moves while the device is away"
echo "ok: the window says the device is looked for$($records && echo ", the recording ended")"

e2e_wait_log "$back" $((away * 10 + 150)) "the viewer ended while looking" || fail "the device was not opened again"
e2e_poll 50 moved_from "$work/frozen.png" || fail "the picture never moved again after the device came back"
moved_ms=$(now_ms)
late=$((moved_ms - gone_ms - away * 1000))
[ "$late" -le 2000 ] || fail "the picture moved $late ms after the device came back"
echo "ok: the device is opened again and the picture moves ($late ms after its return)"
shot_check shows "$back" || e2e_poll 5 shot_check shows "$back" || fail "no message says the device is back: $(message_widths)"
! shows "$looking" || fail "the standing message is still there"
e2e_poll 100 shot_check no_message || fail "the messages never went: widths $(message_widths)"
echo "ok: the standing message went, the passing one came and went"
e2e_poll 100 counts_are "$before" || fail "threads and descriptors: $(tasks) $(fds), $before before the unplug"
echo "ok: as many threads and descriptors as before the unplug ($before)"
lines=$(log_count "$gone")
[ "$lines" = 1 ] || fail "the unplug was logged $lines times"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"
! grep -q "could not be opened again" "$log" || fail "a device was taken for the one that went: $(grep "opened again" "$log")"

if $records; then
  # The recording plays: its last frame's point cloud has every depth pixel of a scene frame.
  read -r recording frames <<<"$(sed -n 's/^\[depthviewer:notice\] recorded \(.*\.oni\): \([0-9]*\) frames.*/\1 \2/p' "$log")"
  [ -f "$recording" ] && [ "$frames" -gt 0 ] || fail "no recording kept: $(grep record "$log")"
  rc=0
  "$viewer" --export-ply "$work/last.ply" --frames "$frames" "$recording" >"$work/export.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "the recording across the unplug does not play: $(tail -n 3 "$work/export.log")"
  points=$(sed -n 's/^.*point cloud: .* (\([0-9]*\) points.*/\1/p' "$work/export.log")
  [ "$points" = "$("$scene" depth-pixels 1)" ] || fail "its frame $frames has $points points"
  echo "ok: the recording ($frames frames) plays to its last frame"
fi

# A device that stays away: the search goes on while the window draws and answers keys; Esc ends it.
export DV_SOFTDEVICE_UNPLUG_AFTER=20 DV_SOFTDEVICE_REPLUG_AFTER=600
e2e_start "$viewer"
e2e_wait_log "$looking" 300 "the viewer ended before the device stopped" || fail "the search never started"
check_full_screen_twice
e2e_poll 20 shot_check shows "$looking" || fail "after 'f' twice no standing message: $(message_widths)"
echo "ok: the window draws and answers keys while looking"
check_esc_stop_lines
! grep -q "could not be opened again\|is back" "$log" || fail "the device away was taken for back: $(grep "again\|back" "$log")"
echo "ok: Esc during the search exits 0, the device away never taken for back"

# --record (no window) does not wait for the device: it ends at the unplug with status 1, even with
# the device back a second later, and what it wrote plays.
if $records; then
  rc=0
  DV_SOFTDEVICE_UNPLUG_AFTER=30 DV_SOFTDEVICE_REPLUG_AFTER=1 env -u DISPLAY \
    "$viewer" --record "$work/headless.oni" --seconds 10 >"$log" 2>&1 || rc=$?
  [ "$rc" = 1 ] || fail "a device unplugged during --record: status $rc, expected 1"
  grep -q '\[depthviewer:error\] record: the device stopped delivering frames after' "$log" ||
    fail "--record did not say the device stopped"
  rc=0
  env -u DISPLAY "$viewer" --export-ply "$work/headless.ply" "$work/headless.oni" >"$work/export.log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "what --record wrote before the unplug does not play: $(tail -n 3 "$work/export.log")"
  echo "ok: --record ends at the unplug with status 1 and its file plays"
fi

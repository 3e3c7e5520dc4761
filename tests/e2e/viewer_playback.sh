#!/usr/bin/env bash
# End-to-end: pausing and stepping the demo recording (or its OpenNI 2 twin, playback_lib.bash) under
# Xvfb, checked by reading the window back.
# The frame on screen is read from the moving box of the synthetic scene in both the colour and the
# raw-depth thumbnails (they must agree: depth and colour of one frame), and from the information
# line the viewer logs on 'l':
#  - space pauses: the frame on screen stays for a second and more;
#  - '.' moves it one frame forward, twice, and ',' one back;
#  - Home returns to frame 1; space plays on.
# Usage: viewer_playback.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/playback_lib.bash"
[ -f "$played" ] || fail "the recording $played is missing"

e2e_start "$viewer" "$played"

# until_frame F: up to 10 s for the thumbnails to show frame F (modulo 28), both of them.
until_frame() {
  e2e_poll 100 frame_is "$1" || fail "expected frame $1 (modulo 28) in both thumbnails, they show (colour, depth) $got"
}

e2e_poll 100 frames_agree || fail "the thumbnails never showed one frame (colour, depth: $got)"
press space
e2e_wait_log 'paused' 100 "the viewer ended" || fail "space did not pause"
# A frame taken before the pause may still reach the window: the thumbnails and the line settle on
# the paused frame.
paused_on_line_frame() {
  frames_agree || return 1
  held=${got%% *}
  line=$(info_line)
  k=$(info_frame "$line")
  [ -n "$k" ] && [ "$(scene_of "$k")" = "$held" ]
}
e2e_poll 100 paused_on_line_frame || fail "the line ($line) names frame ${k:-none}, the thumbnails show $got (modulo 28)"
# Time passing is the point here: paused, the picture must not move on.
sleep 1.2
got=$(shown_frame)
[ "$got" = "$held $held" ] || fail "paused at frame $held, a second later it shows $got"
[ "$(info_frame "$(info_line)")" = "$k" ] || fail "paused at frame $k, a second later the line says another"
echo "ok: space pauses at frame $k and holds it"

step() {  # KEY EXPECTED_FRAME
  press "$1"
  until_frame "$2"
  local said; said=$(info_frame "$(info_line)")
  [ "$said" = "$2" ] || fail "after '$1' expected frame $2, the line says $said"
}
frames=$(sed -n 's/.*| frame [0-9]* of \([0-9]*\).*/\1/p' <<<"$line")
# Clear of the ends, so that every step moves.
if [ "$k" -ge $((frames - 3)) ]; then press Home; until_frame 1; k=1; fi
step period $((k + 1))
step period $((k + 2))
step comma $((k + 1))
echo "ok: '.' '.' ',' show frames $((k + 1)) $((k + 2)) $((k + 1)), depth and colour alike"
step Home 1
echo "ok: Home shows frame 1"
sleep 1  # time passing is the point: still paused, frame 1 stays
frame_is 1 || fail "Home should stay paused at frame 1, it shows $got"
press space
e2e_wait_log 'playing' 100 "the viewer ended" || fail "space did not resume"
moved_on() { ! frame_is 1; }
e2e_poll 100 moved_on || fail "space did not play on from frame 1"
echo "ok: space plays on"

e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

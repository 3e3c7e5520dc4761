#!/usr/bin/env bash
# End-to-end: playing a recording that holds depth and colour but no infrared (none recorded, or an
# infrared stream recorded without a frame), 'i' keeps the colour picture and logs one line saying
# the recording has no infrared; the picture never goes away, and Esc ends the viewer cleanly.
# Usage: viewer_one_picture_stream.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
maker="$build/oni-maker"
[ -x "$maker" ] || fail "$maker is missing"
"$maker" --frames 10 "$work/colour.oni" >/dev/null || fail "could not make a recording"
"$maker" --frames 10 --infra-without-frames "$work/empty-infra.oni" >/dev/null || fail "could not make a recording"

for recording in colour empty-infra; do
e2e_start "$viewer" "$work/$recording.oni"
wait_first_picture

line='the recording has no infrared stream: staying with colour'
for press in 1 2; do
  press_until i logged "$press" "$line" || true
  [ "$(log_count "$line")" = "$press" ] || fail "after press $press the log says $(log_count "$line") times: '$line'"
  # The same picture stays on: the colour thumbnail, and the points (nothing lost).
  shot_check thumb_is_color || fail "after 'i' the colour thumbnail is $(thumb_wall)"
done
echo "ok: 'i' on $recording.oni keeps colour and says so once a press"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc ($recording.oni)"
done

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
thumb() { pixels "$work/s.png" $((160 + 600 / 4)) $((80 / 4)); }
is_color() { window_shot "$work/s.png"; near "$(thumb)" "$(scene_color 600 80)" 16; }
for _ in $(seq 1 150); do is_color && break; sleep 0.2; done
is_color || fail "the colour thumbnail never showed the scene: $(thumb)"

line='the recording has no infrared stream: staying with colour'
for press in 1 2; do
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    xdotool windowfocus "$win" 2>/dev/null || true
    xdotool key i
    for _ in $(seq 1 30); do [ "$(grep -c "$line" "$log" || true)" -ge "$press" ] && break 2; sleep 0.1; done
  done
  [ "$(grep -c "$line" "$log" || true)" = "$press" ] || fail "after press $press the log says $(grep -c "$line" "$log" || true) times: '$line'"
  # The same picture stays on: the colour thumbnail, and the points (nothing lost).
  is_color || fail "after 'i' the colour thumbnail is $(thumb)"
done
echo "ok: 'i' on $recording.oni keeps colour and says so once a press"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc ($recording.oni)"
done

#!/usr/bin/env bash
# End-to-end: a recording's progress bar and the 10-frame jumps, on the demo recording (or its
# OpenNI 2 twin, playback_lib.bash) under Xvfb.
# The frame shown is read from the picture (the moving box of the synthetic scene in the colour and
# raw-depth thumbnails, frame modulo 28) and from the information line the viewer logs on 'l':
#  - the bar lies along the bottom, just above the information line, filled up to the frame shown;
#  - a click on it (paused) goes to the frame whose share of the bar is under the pointer;
#  - a drag along it follows the pointer; a press on it does not turn the camera;
#  - '>' and Right jump 10 frames forward, '<' and Left 10 back, kept within the recording.
# Usage: viewer_progress_bar.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/playback_lib.bash"
[ -f "$played" ] || fail "the recording $played is missing"

e2e_start "$viewer" "$played"
wait_first_frame
frames=$(sed -n 's/.*| frame [0-9]* of \([0-9]*\).*/\1/p' <<<"$line")
[ "$frames" -ge 60 ] || fail "the demo recording has $frames frames, too few for these checks"
press space
e2e_wait_log 'paused' 100 "the viewer ended" || fail "space did not pause"

got=""
said=""
bar_y=746  # the bar's rows: 741..750, above the information line's 17 rows
# The frame a click at window column x lands on: each frame owns 1024 / frames columns.
frame_at() { awk -v x="$1" -v n="$frames" 'BEGIN { k = int((x + 0.5) / 1024 * n) + 1; if (k > n) k = n; print k }'; }
# at_frame K: the line names frame K and both thumbnails show it (modulo 28).
at_frame() {
  line=$(info_line)
  said=$(info_frame "$line")
  [ "$said" = "$1" ] && frame_is $(( $1 % 28 ))
}
expect_frame() {  # K WHAT
  e2e_poll 100 at_frame "$1" || fail "after $2 expected frame $1; the line says ${said:-none}, the thumbnails show $got (modulo 28)"
}
# The bar's fill ends at the frame shown: lit (blue) before frame/frames of the width, dark after.
bar_lit() { near "$(pixels "$work/s.png" "$1" "$bar_y")" "51 153 255" 12; }
bar_fill_is() {  # K
  local end=$(( $1 * 1024 / frames ))
  window_shot "$work/s.png"
  bar_lit $((end > 4 ? end - 4 : 0)) && ! bar_lit $((end + 4 < 1023 ? end + 4 : 1023))
}

# 1. Clicks: at a quarter, then at nine tenths of the bar.
window_shot "$work/before.png"
for x in 256 921 40; do
  k=$(frame_at "$x")
  xdotool mousemove "$((x0 + x))" "$((y0 + bar_y))" click 1
  expect_frame "$k" "a click at column $x of the bar"
  e2e_poll 100 bar_fill_is "$k" || fail "at frame $k the bar's fill does not end at column $((k * 1024 / frames)): $(pixels "$work/s.png" $((k * 1024 / frames - 4)) "$bar_y") / $(pixels "$work/s.png" $((k * 1024 / frames + 4)) "$bar_y")"
  echo "ok: a click at column $x goes to frame $k of $frames, the bar filled up to it"
done

# 2. A drag along the bar from column 100 to column 600 ends on the frame under 600; the camera has
# not moved (the grid, away from the cloud, is where it was).
xdotool mousemove "$((x0 + 100))" "$((y0 + bar_y))" mousedown 1
for _ in $(seq 1 10); do xdotool mousemove_relative 50 0; sleep 0.05; done
xdotool mouseup 1
expect_frame "$(frame_at 600)" "a drag along the bar to column 600"
window_shot "$work/after.png"
grid_moved=$(compare -metric AE -fuzz 5% \( "$work/before.png" -crop 1024x200+0+520 \) \( "$work/after.png" -crop 1024x200+0+520 \) null: 2>&1 || true)
[ "${grid_moved%% *}" -le 200 ] || fail "pressing and dragging on the bar moved the view ($grid_moved pixels of the grid changed)"
echo "ok: a drag along the bar ends on frame $(frame_at 600); the camera stays"

# 3. Jumps: 10 frames forward and back, by '>' '<' and the arrows; kept within the recording.
k=$(frame_at 600)
press greater;  expect_frame $((k + 10)) "'>'"
press Right;    expect_frame $((k + 20)) "Right"
press less;     expect_frame $((k + 10)) "'<'"
press Left;     expect_frame "$k" "Left"
echo "ok: '>' Right '<' Left show frames $((k + 10)) $((k + 20)) $((k + 10)) $k"
xdotool mousemove "$((x0 + 3))" "$((y0 + bar_y))" click 1
expect_frame 1 "a click at the bar's left end"
press Left;     expect_frame 1 "Left at frame 1"
xdotool mousemove "$((x0 + 1020))" "$((y0 + bar_y))" click 1
expect_frame "$frames" "a click at the bar's right end"
press greater;  expect_frame "$frames" "'>' at the last frame"
echo "ok: jumps stop at frames 1 and $frames"

e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

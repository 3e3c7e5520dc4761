#!/usr/bin/env bash
# End-to-end: the viewer draws on demand. Its buffer swaps are counted from outside (the benchmark's
# LD_PRELOAD counter, bench/swap_counter.c). With no sensor and no recording nothing changes: after
# the first frames it swaps no more. A left drag draws, and the camera coasting after the release
# keeps it drawing with no input; once the camera has stopped it swaps no more. Playing the demo
# recording, with nothing else changing, it draws the recording's new frames.
# Usage: viewer_draws_on_demand.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
counter_src="$(dirname "$0")/../../bench/swap_counter.c"
cc -shared -fPIC -O2 -o "$work/libswapcount.so" "$counter_src" -ldl || fail "cannot build the swap counter"
count="$work/swaps"
# A sanitised build wants its runtime first among the loaded libraries; the counter replaces no
# function of the sanitiser's, so the order does not matter here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
swaps() { od -An -tu8 "$count" | tr -d ' '; }
sx() { echo $((x0 + $1)); }
sy() { echo $((y0 + $1)); }

# The sleeps below are the point of this test: swaps are counted while time passes with nothing
# (or only a coasting camera, or a playing recording) changing.

# 1. No sensor, no recording: nothing to show but the scene, which does not change.
: >"$count"
DV_SWAP_COUNT_FILE=$count LD_PRELOAD=$work/libswapcount.so e2e_start "$viewer"
e2e_wait_log 'drawing at most 60 frames a second' 100 "the viewer ended early" || fail "the viewer did not start its loop"
sleep 1  # the first frames
still0=$(swaps)
sleep 2
still1=$(swaps)
[ "$still0" -ge 1 ] || fail "no frame drawn at all"
[ "$still1" = "$still0" ] || fail "$((still1 - still0)) frames drawn in 2 s while nothing changed"
echo "ok: $still0 frames at the start, none in 2 s with nothing changing"

# 2. A quick drag to the right, let go while moving: the camera coasts. One xdotool run, moves
# closer together than frames (every frame sees the mouse move) and the release right after the
# last one.
moves=()
for i in $(seq 1 20); do moves+=(mousemove "$(sx $((512 + 10 * i)))" "$(sy 384)" sleep 0.008); done
xdotool mousemove "$(sx 512)" "$(sy 384)" sleep 0.1 mousedown 1 sleep 0.1 "${moves[@]}" mouseup 1
released=$(swaps)
[ "$released" -gt "$still1" ] || fail "the drag drew nothing"
sleep 1
coasting=$(swaps)
[ "$coasting" -ge $((released + 5)) ] || fail "$((coasting - released)) frames in the second after the release: no coasting"
echo "ok: $((released - still1)) frames during the drag, $((coasting - released)) in a second of coasting"
# The coast dies out within a few seconds; then nothing is drawn again.
for _ in $(seq 1 20); do
  a=$(swaps)
  sleep 1
  [ "$(swaps)" = "$a" ] && break
done
rest0=$(swaps)
sleep 2
rest1=$(swaps)
[ "$rest1" = "$rest0" ] || fail "$((rest1 - rest0)) frames drawn in 2 s after the camera stopped"
echo "ok: no frame in 2 s after the camera stopped"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

# 3. The demo recording (30 frames a second), nothing else changing: its frames are drawn.
: >"$count"
DV_SWAP_COUNT_FILE=$count LD_PRELOAD=$work/libswapcount.so e2e_start "$viewer" "$demo"
wait_first_picture
play0=$(swaps)
sleep 3
play1=$(swaps)
[ "$play1" -ge $((play0 + 5)) ] || fail "only $((play1 - play0)) frames drawn in 3 s of a playing recording"
echo "ok: $((play1 - play0)) frames drawn in 3 s of the recording"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

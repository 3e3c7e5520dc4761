#!/usr/bin/env bash
# End-to-end: playback speed and --no-loop under Xvfb.
#  - ']' doubles the speed: the recorded frames advanced per second (frame numbers of the
#    information line the viewer logs on 'l', with the viewer's own clock) double, within 15 %;
#    '[' halves it back. Each speed is measured over 3 s of samples half a second apart (the demo
#    loops every 120 frames, so the frame numbers are unwrapped).
#  - --no-loop plays a short recording once and holds its last frame (line and thumbnails).
# Usage: viewer_playback_speed.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
. "$(dirname "$0")/playback_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

e2e_start "$viewer" "$demo"
e2e_wait_log 'info line' 1 || true
# Wait for the first frame.
for _ in $(seq 1 100); do
  [ -n "$(info_frame "$(info_line)")" ] && [ "$(info_frame "$(info_line)")" != 0 ] && break
  sleep 0.2
done

# rate SECONDS: recorded frames per second over that many seconds of samples.
rate() {
  local samples=$(( $1 * 2 )) t0 k0 t k total=0 line frames
  line=$(info_line); read -r t0 _ <<<"$line"; k0=$(info_frame "$line")
  frames=$(sed -n 's/.*| frame [0-9]* of \([0-9]*\).*/\1/p' <<<"$line")
  local start=$t0
  for _ in $(seq 1 "$samples"); do
    sleep 0.5
    line=$(info_line); read -r t _ <<<"$line"; k=$(info_frame "$line")
    total=$(( total + ((k - k0 + frames) % frames) ))
    k0=$k
  done
  awk -v n="$total" -v ms="$((t - start))" 'BEGIN { printf "%.2f\n", n * 1000 / ms }'
}
one=$(rate 3)
press bracketright
e2e_wait_log 'playback speed 2x' 100 "the viewer ended" || fail "']' did not set 2x"
two=$(rate 3)
press bracketleft
e2e_wait_log 'playback speed 1x' 100 "the viewer ended" || fail "'[' did not set 1x back"
again=$(rate 3)
echo "frames a second: 1x $one, 2x $two, 1x again $again"
awk -v a="$one" -v b="$two" 'BEGIN { r = b / a; exit !(r >= 1.7 && r <= 2.3) }' ||
  fail "2x advances $two frames a second against $one at 1x"
awk -v a="$again" -v b="$two" 'BEGIN { r = b / a; exit !(r >= 1.7 && r <= 2.3) }' ||
  fail "'[' back to 1x advances $again frames a second against $two at 2x"
echo "ok: 2x doubles the frames advanced a second ($one -> $two -> $again)"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

# --no-loop: 20 frames play once; the last stays.
short="$work/short.oni"
"$build/oni-maker" --frames 20 --compressed "$short" >/dev/null || fail "oni-maker could not write $short"

e2e_start "$viewer" --no-loop "$short"
for _ in $(seq 1 100); do
  line=$(info_line)
  [[ "$line" == *"frame 20 of 20"*" end"* ]] && break
  sleep 0.2
done
[[ "$line" == *"frame 20 of 20"*" end"* ]] || fail "--no-loop never reached its end: $line"
sleep 1
line=$(info_line)
[[ "$line" == *"frame 20 of 20"* ]] || fail "--no-loop did not hold the last frame: $line"
got=$(shown_frame)
[ "$got" = "20 20" ] || fail "--no-loop shows frame $got (modulo 28), not 20"
echo "ok: --no-loop holds frame 20 of 20"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

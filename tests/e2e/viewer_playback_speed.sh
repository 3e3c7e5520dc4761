#!/usr/bin/env bash
# End-to-end: playback speed and --no-loop under Xvfb.
#  - Speed is judged from the recorded time of the frames shown against the viewer's clock (the
#    frame numbers of the information line the viewer logs on 'l', and the time it logs it at; the
#    demo holds a frame every 1/30 s and loops every 120 frames, so the numbers are unwrapped).
#    A frame is never shown before its time: at 1x, 1/2x ('['), 2x (']' twice) and 4x (']') the
#    recorded time never advances faster than the speed asked for, whatever the machine.
#    A machine too slow for a speed shows fewer frames, so the lower bounds are ones it keeps:
#    1/2x must reach 80 % of it (15 frames a second, well within any machine's pace), and 1x and
#    2x 80 % of the speed or of the pace kept at 4x, whichever is less. A speed that does not
#    change, or a 2x that plays at 1x on a machine that can do better, fails.
#  - --no-loop plays a short recording once and holds its last frame (line and thumbnails).
# The demo recording, or its OpenNI 2 twin (playback_lib.bash).
# Usage: viewer_playback_speed.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/playback_lib.bash"
[ -f "$played" ] || fail "the recording $played is missing"

e2e_start "$viewer" "$played"
wait_first_frame

# advance SECONDS: recorded seconds advanced per second of the viewer's clock, over that many
# seconds of samples half a second apart.
advance() {
  local samples=$(( $1 * 2 )) t0 k0 t k total=0 line frames
  line=$(info_line); read -r t0 _ <<<"$line"; k0=$(info_frame "$line")
  frames=$(sed -n 's/.*| frame [0-9]* of \([0-9]*\).*/\1/p' <<<"$line")
  local start=$t0
  for _ in $(seq 1 "$samples"); do
    sleep 0.5  # the samples' spacing: time passing while it plays is what is measured
    line=$(info_line); read -r t _ <<<"$line"; k=$(info_frame "$line")
    total=$(( total + ((k - k0 + frames) % frames) ))
    k0=$k
  done
  awk -v n="$total" -v ms="$((t - start))" 'BEGIN { printf "%.3f\n", n / 30 * 1000 / ms }'
}
# speed KEY TEXT: presses the key and waits for the viewer to log the speed it set.
speed() {
  press "$1"
  e2e_wait_log "playback speed $2" 100 "the viewer ended" || fail "'$1' did not set $2"
}
one=$(advance 3)
speed bracketleft 1/2x
half=$(advance 2)
speed bracketright 1x
speed bracketright 2x
two=$(advance 3)
speed bracketright 4x
four=$(advance 2)
echo "recorded seconds a second: 1x $one, 1/2x $half, 2x $two, 4x $four"
# never faster than asked (10 % for where in a frame's time the samples fall)
for pair in "1 $one" "0.5 $half" "2 $two" "4 $four"; do
  read -r asked got <<<"$pair"
  awk -v a="$asked" -v g="$got" 'BEGIN { exit !(g <= a * 1.1) }' ||
    fail "at ${asked}x the recording advanced $got s a second: faster than asked"
done
# as fast as asked, or as the machine keeps up at 4x (at 1/2x any machine keeps up)
for pair in "0.5 $half 4" "1 $one $four" "2 $two $four"; do
  read -r asked got kept <<<"$pair"
  awk -v a="$asked" -v g="$got" -v f="$kept" 'BEGIN { m = a < f ? a : f; exit !(g >= 0.8 * m) }' ||
    fail "at ${asked}x the recording advanced $got s a second, though it keeps $kept at 4x"
done
echo "ok: each speed plays at its pace ($one, $half, $two, $four)"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

# --no-loop: 20 frames play once; the last stays.
short="$work/short.oni"
make_recording 20 "$short"
learn_offset "$short"

e2e_start "$viewer" --no-loop "$short"
e2e_poll 200 info_line_is 'frame 20 of 20.* end' || fail "--no-loop never reached its end: $line"
sleep 1  # time passing is the point: played to its end, the last frame stays
line=$(info_line)
[[ "$line" == *"frame 20 of 20"* ]] || fail "--no-loop did not hold the last frame: $line"
frame_is 20 || fail "--no-loop shows frame $got (modulo 28), not 20"
echo "ok: --no-loop holds frame 20 of 20"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

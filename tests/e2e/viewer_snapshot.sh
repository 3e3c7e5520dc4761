#!/usr/bin/env bash
# End-to-end: `depthviewer --snapshot OUT.png --frames N RECORDING` shows N frames of the recording,
# writes the window to OUT.png, prints its path and exits 0. The red box of the synthetic scene
# moves 16 pixels a frame, so the PNG shows it where frame N puts it through the camera, and the
# colour thumbnail shows it at frame N's place too. Usage: viewer_snapshot.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

box_left() { echo $(( 40 + ($1 - 1) % 28 * 16 )); }
is_box() { local r g b; read -r r g b <<<"$1"; [ "$r" -ge 170 ] && [ "$g" -le 90 ] && [ "$b" -le 90 ]; }

for n in 5 20; do
  out="$work/frame$n.png"
  rc=0
  "$viewer" --snapshot "$out" --frames "$n" "$demo" >"$work/log$n" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "--snapshot --frames $n ended with status $rc: $(tail -n 5 "$work/log$n")"
  grep -qx "snapshot: $out" "$work/log$n" || fail "the snapshot's path was not printed"
  [ "$(identify -format '%wx%h' "$out")" = 1024x768 ] || fail "snapshot is not 1024x768"
  left=$(box_left "$n")
  # The box's centre sample in the point cloud and in the colour thumbnail.
  read -r sx sy <<<"$(project $((left + 60)) 240 1500)"
  got=$(pixels "$out" "$sx" "$sy")
  is_box "$got" || fail "frame $n: the box's centre at window ($sx, $sy) is ($got), not red"
  got=$(pixels "$out" $((160 + (left + 60) / 4)) 60)
  is_box "$got" || fail "frame $n: the colour thumbnail at the box is ($got), not red"
  # Where the box is not in this frame, the wall shows.
  other=$(( left < 300 ? left + 240 : left - 180 ))
  got=$(pixels "$out" $((160 + other / 4)) 60)
  near "$got" "$(scene_color "$other" 240)" 16 || fail "frame $n: the thumbnail at column $other is ($got), expected the wall"
  echo "ok: frame $n shows the box at column $left"
done
cmp -s "$work/frame5.png" "$work/frame20.png" && fail "frames 5 and 20 gave the same picture"
echo "ok: snapshots of frames 5 and 20"

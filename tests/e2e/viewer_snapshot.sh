#!/usr/bin/env bash
# End-to-end: `depthviewer --snapshot OUT.png --frames N RECORDING` shows N frames of the recording,
# writes the window to OUT.png, prints its path and exits 0. The red box of the synthetic scene
# moves 16 pixels a frame, so the PNG shows it where frame N puts it through the camera, and the
# colour and raw-depth thumbnails show it at frame N's place too: from frame 1 on, since raw depth
# (the point cloud's source) is on before the first frame, without the sensor's warning about it.
# The exit line counts the frames drawn, at least N. The name's extension says the image type (PNG,
# JPEG, BMP, TIFF); another is refused before any window opens. Usage: viewer_snapshot.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

is_box() { local r g b; read -r r g b <<<"$1"; [ "$r" -ge 170 ] && [ "$g" -le 90 ] && [ "$b" -le 90 ]; }

for n in 1 5 20; do
  out="$work/frame$n.png"
  rc=0
  "$viewer" --snapshot "$out" --frames "$n" "$demo" >"$work/log$n" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "--snapshot --frames $n ended with status $rc: $(tail -n 5 "$work/log$n")"
  grep -qx "snapshot: $out" "$work/log$n" || fail "the snapshot's path was not printed"
  [ "$(identify -format '%wx%h' "$out")" = 1024x768 ] || fail "snapshot is not 1024x768"
  left=$(box_left "$n")
  centre=$((left + scene_box_size / 2))
  # The box's centre sample in the point cloud and in the colour thumbnail.
  read -r sx sy <<<"$(project "$centre" $((scene_box_top + scene_box_size / 2)) "$scene_box_depth")"
  got=$(pixels "$out" "$sx" "$sy")
  is_box "$got" || fail "frame $n: the box's centre at window ($sx, $sy) is ($got), not red"
  got=$(pixels "$out" $((160 + centre / 4)) 60)
  is_box "$got" || fail "frame $n: the colour thumbnail at the box is ($got), not red"
  # Raw depth (millimetres over 65535 as grey): the box at 1500 mm about 6, the wall at 3 m about 12.
  read -r r g b <<<"$(pixels "$out" $((centre / 4)) 180)"
  { [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ "$r" -ge 4 ] && [ "$r" -le 8 ]; } ||
    fail "frame $n: the raw-depth thumbnail at the box is ($r $g $b), expected grey about 6"
  read -r r g b <<<"$(pixels "$out" 150 125)"
  { [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ "$r" -ge 10 ] && [ "$r" -le 14 ]; } ||
    fail "frame $n: the raw-depth thumbnail at the wall is ($r $g $b), expected grey about 12"
  ! grep -q 'g_bIsDepthRawOn was disabled' "$work/log$n" || fail "frame $n: the sensor warned that raw depth was off"
  drawn=$(sed -n 's/^\[depthviewer:verbose\] \([0-9]*\) frames\{0,1\} drawn.*/\1/p' "$work/log$n")
  [ -n "$drawn" ] && [ "$drawn" -ge "$n" ] || fail "frame $n: the exit line counts '${drawn}' frames drawn"
  # Where the box is not in this frame, the wall shows.
  other=$(( left < 300 ? left + 240 : left - 180 ))
  got=$(pixels "$out" $((160 + other / 4)) 60)
  near "$got" "$(scene_color "$other" 240 "$n")" 16 || fail "frame $n: the thumbnail at column $other is ($got), expected the wall"
  echo "ok: frame $n shows the box at column $left"
done
cmp -s "$work/frame5.png" "$work/frame20.png" && fail "frames 5 and 20 gave the same picture"
echo "ok: snapshots of frames 5 and 20"

# The image type is the one the name's extension says; a name that says none is refused up front.
for c in "jpg JPEG" "JPEG JPEG" "bmp BMP" "tif TIFF"; do
  read -r ext type <<<"$c"
  out="$work/frame2.$ext"
  "$viewer" --snapshot "$out" --frames 2 "$demo" >"$work/log.$ext" 2>&1 || fail "--snapshot $out: $(tail -n 3 "$work/log.$ext")"
  grep -qx "snapshot: $out" "$work/log.$ext" || fail "the snapshot's path was not printed"
  got=$(identify -format '%m %wx%h' "$out")
  [ "${got#"$type"}" != "$got" ] && [ "${got##* }" = 1024x768 ] || fail "$out holds '$got', expected $type 1024x768"
  echo "ok: --snapshot frame2.$ext writes $got"
done
for name in frame.gif frame.oni frame; do
  rc=0
  "$viewer" --snapshot "$work/$name" --frames 2 "$demo" >"$work/bad.out" 2>"$work/bad.err" || rc=$?
  [ "$rc" = 2 ] || fail "--snapshot $name: status $rc, expected 2"
  [ "$(wc -l <"$work/bad.err")" = 1 ] && grep -q '(.png, .jpg, .bmp or .tif)$' "$work/bad.err" ||
    fail "--snapshot $name: expected one line naming the types: $(cat "$work/bad.err")"
  [ ! -e "$work/$name" ] || fail "--snapshot $name left a file"
  echo "ok: --snapshot $name: $(cat "$work/bad.err")"
done

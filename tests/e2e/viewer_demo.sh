#!/usr/bin/env bash
# End-to-end: the viewer playing the demo recording (depth, colour and infrared of the synthetic
# scene) under Xvfb, checked by reading the window's pixels back:
#  - the gradient, the grid, and coloured points where the scene's wall projects through the camera;
#  - the three thumbnails at half size, each labelled: depth picture (a grey ramp) at (0,0), raw depth at (0,120), colour picture
#    at (160,0), each 160 x 120;
#  - 'i' turns the colour thumbnail grey (infrared) and a second 'i' brings the colour back;
#  - 'f' goes full screen and a second 'f' returns to the 1024 x 768 window where it was;
#  - Esc ends the program with status 0 after the sensor's stop lines, in order.
# Every step waits on what the window shows (polling screenshots), never on a fixed time.
# Usage: viewer_demo.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

e2e_start "$viewer" "$demo"
wait_first_picture
cp "$work/s.png" "$work/first.png"
echo "ok: colour thumbnail shows the recording"

# 1. Thumbnails: positions and sizes. Background pixels equal the gradient at the mirror place on the
# right (the gradient is round about the centre); thumbnail pixels are the pictures' own.
shot="$work/first.png"
is_background() {  # X Y: the gradient's grey, as at (1023 - X, Y)
  local r g b mr
  read -r r g b <<<"$(pixels "$shot" "$1" "$2")"
  read -r mr _ <<<"$(pixels "$shot" $((1023 - $1)) "$2")"
  [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ $((r - mr)) -le 2 ] && [ $((mr - r)) -le 2 ] && [ "$r" -ge 8 ]
}
grey_in() {  # X Y LOW HIGH: a grey pixel with a level in [LOW, HIGH]
  local r g b
  read -r r g b <<<"$(pixels "$shot" "$1" "$2")"
  [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ "$r" -ge "$3" ] && [ "$r" -le "$4" ]
}
# Depth picture (0,0)-(160,120): a grey ramp over the frame's depths, from 240 for the nearest (the
# box, 1.5 m) to 48 for the farthest (the wall, 3 m, and its stamp a few millimetres beyond): the
# wall about 50, the floor at picture row 440 (2.2 m) about 150.
for p in "150 60" "150 30"; do
  set -- $p
  grey_in "$1" "$2" 46 54 || fail "depth thumbnail at the wall ($1, $2) is ($(pixels "$shot" "$1" "$2")), expected grey about 50"
done
grey_in 60 110 140 160 || fail "depth thumbnail at the floor is ($(pixels "$shot" 60 110)), expected grey about 150"
# Each thumbnail is labelled in its bottom-right corner: light text on a dark band.
label_pixels() {  # W H X Y: light pixels there
  convert "$shot" -crop "${1}x${2}+${3}+${4}" +repage -colorspace gray -threshold 80% -format '%[fx:int(mean*w*h+0.5)]' info:
}
for l in "44 15 116 105 depth" "76 15 84 225 raw-depth" "52 15 268 105 colour"; do
  set -- $l
  n=$(label_pixels "$1" "$2" "$3" "$4")
  [ "$n" -ge 20 ] || fail "the $5 thumbnail has no label at ($3, $4): $n light pixels"
done
# Raw depth (0,120)-(160,240): millimetres over 65535 as grey: the wall (3 m) about 12, the floor at
# picture row 460 (2 m) about 8.
grey_in 150 125 10 14 || fail "raw depth thumbnail at the wall is ($(pixels "$shot" 150 125)), expected grey about 12"
grey_in 80 235 6 10 || fail "raw depth thumbnail at the floor is ($(pixels "$shot" 80 235)), expected grey about 8"
# Colour picture (160,0)-(320,120): the wall's colours.
for xy in "40 20" "300 40" "620 100" "200 160" "636 8"; do
  set -- $xy
  got=$(pixels "$shot" $((160 + $1 / 4)) $(($2 / 4)))
  near "$got" "$(scene_color "$1" "$2")" 16 || fail "colour thumbnail at picture ($1, $2) is ($got), expected about ($(scene_color "$1" "$2"))"
done
# Just outside: right of the colour picture, below it, below the raw depth.
for p in "324 5" "250 124" "80 244" "150 244"; do
  set -- $p
  is_background "$1" "$2" || fail "pixel ($1, $2) outside the thumbnails is ($(pixels "$shot" "$1" "$2")), not the background"
done
echo "ok: three thumbnails at their places and sizes"

# 2. Points: the wall's samples land where the camera puts them, in the wall's colours.
hits=0
for xy in "100 40" "320 60" "540 40" "200 140" "440 150" "320 20"; do
  set -- $xy
  read -r sx sy <<<"$(project "$1" "$2" "$scene_wall_depth")"
  got=$(pixels "$shot" "$sx" "$sy")
  if near "$got" "$(scene_color "$1" "$2")" 20; then hits=$((hits + 1)); else
    echo "note: wall sample ($1, $2) at window ($sx, $sy) is ($got), expected about ($(scene_color "$1" "$2"))"
  fi
done
[ "$hits" -ge 5 ] || fail "only $hits of 6 wall samples show their colour where the camera puts them"
echo "ok: $hits of 6 wall samples at their projected pixels in their colours"
# Grid and background around the cloud.
count() { colour_count "$shot" "$1" 10%; }
white=$(count 'rgb(255,255,255)')
[ "$white" -ge 500 ] || fail "only $white grid pixels"
for p in "1021 765" "1021 2"; do
  set -- $p
  read -r r g b <<<"$(pixels "$shot" "$1" "$2")"
  [ $((r + g + b)) -le 24 ] || fail "corner ($1, $2) is ($r, $g, $b), expected the gradient's black"
done
echo "ok: grid ($white pixels) and gradient"

# 3. 'i' twice: infrared (grey) and back to colour.
press_until i shot_check thumb_is_grey || fail "after 'i' the colour thumbnail is not grey"
echo "ok: 'i' shows infrared"
press_until i shot_check thumb_is_color || fail "after a second 'i' the colour thumbnail is not colour again"
echo "ok: a second 'i' shows colour again"

# 4. 'f' twice: full screen, then the 1024x768 window where it was.
before=$(window_geometry)
check_full_screen_twice
echo "ok: 'f' twice returns to the window ($before)"

# 5. Esc: status 0 after the sensor's stop lines, in order.
check_esc_stop_lines
echo "ok: Esc exits 0 after the sensor stopped"

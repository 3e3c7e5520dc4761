#!/usr/bin/env bash
# End-to-end: the viewer playing the demo recording (depth, colour and infrared of the synthetic
# scene) under Xvfb, checked by reading the window's pixels back:
#  - the gradient, the grid, and coloured points where the scene's wall projects through the camera;
#  - the three thumbnails at half size: depth picture at (0,0), raw depth at (0,120), colour picture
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

# until_shot SECONDS CHECK...: takes screenshots until the check (a command reading $work/s.png)
# succeeds.
until_shot() {
  local tries=$(( $1 * 5 ))
  shift
  for _ in $(seq 1 "$tries"); do
    window_shot "$work/s.png"
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the viewer ended"
    sleep 0.2
  done
  return 1
}

# Colour thumbnail: the wall at picture pixel (x, y) shows at window (160 + x/4, y/4).
thumb_is_color() {
  local got; got=$(pixels "$work/s.png" $((160 + 600 / 4)) $((80 / 4)))
  near "$got" "$(scene_color 600 80)" 16
}
thumb_is_grey() {
  local r g b; read -r r g b <<<"$(pixels "$work/s.png" $((160 + 600 / 4)) $((80 / 4)))"
  [ "$r" = "$g" ] && [ "$g" = "$b" ]
}
until_shot 30 thumb_is_color || fail "the colour thumbnail never showed the scene: $(pixels "$work/s.png" 310 20)"
cp "$work/s.png" "$work/first.png"
echo "ok: colour thumbnail shows the recording"

# 1. Thumbnails: positions and sizes (just inside and just outside each one).
shot="$work/first.png"
for p in "155 5" "5 115" "165 5" "315 115"; do
  set -- $p
  read -r r g b <<<"$(pixels "$shot" "$1" "$2")"
  [ $((r + g + b)) -gt 60 ] || fail "pixel ($1, $2) inside a thumbnail is ($r, $g, $b)"
done
for p in "325 60" "250 125" "165 125"; do
  set -- $p
  read -r r g b <<<"$(pixels "$shot" "$1" "$2")"
  [ $((r + g + b)) -lt 60 ] || fail "pixel ($1, $2) right of or below the thumbnails is ($r, $g, $b)"
done
# Colour thumbnail: the wall's colours at several places.
for xy in "40 20" "300 40" "620 100" "200 160"; do
  set -- $xy
  got=$(pixels "$shot" $((160 + $1 / 4)) $(($2 / 4)))
  near "$got" "$(scene_color "$1" "$2")" 16 || fail "colour thumbnail at picture ($1, $2) is ($got), expected about ($(scene_color "$1" "$2"))"
done
# Depth picture (grey from the palette's red channel) and raw depth (millimetres / 65535 as grey):
# the wall (3 m) and the near floor (2 m at row 460) differ; raw depth of the wall is 3000/65535.
read -r r g b <<<"$(pixels "$shot" 150 20)"
[ "$r" = "$g" ] && [ "$g" = "$b" ] || fail "depth thumbnail is not grey: ($r, $g, $b)"
read -r fr _ <<<"$(pixels "$shot" 150 115)"
[ "$r" != "$fr" ] || fail "depth thumbnail shows wall and floor alike ($r)"
read -r r g b <<<"$(pixels "$shot" 150 $((120 + 20)))"
{ [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ "$r" -ge 10 ] && [ "$r" -le 14 ]; } ||
  fail "raw depth thumbnail at the wall is ($r, $g, $b), expected grey 3000/65535 of white (about 12)"
echo "ok: three thumbnails at their places and sizes"

# 2. Points: the wall's samples land where the camera puts them, in the wall's colours.
hits=0
for xy in "100 40" "320 60" "540 40" "200 140" "440 150" "320 20"; do
  set -- $xy
  read -r sx sy <<<"$(project "$1" "$2" 3000)"
  got=$(pixels "$shot" "$sx" "$sy")
  if near "$got" "$(scene_color "$1" "$2")" 20; then hits=$((hits + 1)); else
    echo "note: wall sample ($1, $2) at window ($sx, $sy) is ($got), expected about ($(scene_color "$1" "$2"))"
  fi
done
[ "$hits" -ge 5 ] || fail "only $hits of 6 wall samples show their colour where the camera puts them"
echo "ok: $hits of 6 wall samples at their projected pixels in their colours"
# Grid and background around the cloud.
count() {
  convert "$shot" -fuzz 10% -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:int(mean*w*h+0.5)]' info:
}
white=$(count 'rgb(255,255,255)')
[ "$white" -ge 500 ] || fail "only $white grid pixels"
for p in "1021 765" "1021 2"; do
  set -- $p
  read -r r g b <<<"$(pixels "$shot" "$1" "$2")"
  [ $((r + g + b)) -le 24 ] || fail "corner ($1, $2) is ($r, $g, $b), expected the gradient's black"
done
echo "ok: grid ($white pixels) and gradient"

# 3. 'i' twice: infrared (grey) and back to colour.
xdotool windowfocus "$win"
press_until() {  # KEY CHECK: presses the key (again every 3 s) until the check holds, 30 s at most
  local key=$1
  shift
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    xdotool windowfocus "$win" 2>/dev/null || true
    xdotool key "$key"
    until_shot 3 "$@" && return 0
  done
  return 1
}
press_until i thumb_is_grey || fail "after 'i' the colour thumbnail is not grey"
echo "ok: 'i' shows infrared"
press_until i thumb_is_color || fail "after a second 'i' the colour thumbnail is not colour again"
echo "ok: a second 'i' shows colour again"

# 4. 'f' twice: full screen, then the 1024x768 window where it was.
size() { xwininfo -id "$win" | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} /Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print w "x" h "+" x "+" y}'; }
before=$(size)
screen=$(xwininfo -root | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print w "x" h}')
wait_size() {  # PATTERN: up to 10 s for the window's geometry to match
  for _ in $(seq 1 100); do [[ "$(size)" == $1 ]] && return 0; sleep 0.1; done
  return 1
}
xdotool windowfocus "$win"; xdotool key f
wait_size "$screen+*" || fail "after 'f' the window is $(size), expected the screen's $screen"
xdotool windowfocus "$win"; xdotool key f
wait_size "$before" || fail "after a second 'f' the window is $(size), expected $before"
echo "ok: 'f' twice returns to the window ($before)"

# 5. Esc: status 0 after the sensor's stop lines, in order.
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"
expected=$'stop called\ntrying to lock\ntrying to stop thread\nreleasing all nodes\nreleasing context\nreleasing depth texture & pixels\nreleasing image texture & pixels\nfull stopped'
got=$(sed -n 's/^ofxOpenNIDevice\[[0-9]*\]: \(stop called\|trying to lock\|trying to stop thread\|releasing all nodes\|releasing context\|releasing depth texture & pixels\|releasing image texture & pixels\|full stopped\)$/\1/p' "$log" | head -n 8)
[ "$got" = "$expected" ] || fail "the sensor's stop lines were: $got"
echo "ok: Esc exits 0 after the sensor stopped"

#!/usr/bin/env bash
# End-to-end: how the cloud is drawn, read back from the window under Xvfb, with GL's sprites and
# with the points stamped on the CPU (software GL's path):
#  - point size and sampling step: the lit pixels of a cloud in one colour grow fourfold with each
#    doubling of the size and each halving of the step, while the points stay apart; step 1 (every
#    depth pixel) covers the cloud's surfaces whole;
#  - colours: the picture (the box red), the depth map (the box, the nearest, red; the wall, the
#    farthest, blue), the height above the floor (one colour along a row of the wall, another at its
#    top, another on the floor's rows), one colour (box and wall alike);
#  - live: '-' makes the lit pixels fewer and '+' more again; '8' (the near
#    limit beyond the box) hides the box and keeps the wall, '7' (the near limit on the box) brings it back, '9' twice (the far
#    limit before the wall) hides the wall and keeps the box, and so does dragging the legend's far
#    end half way down (the camera staying); 'c' goes on to the height's colours;
#    't' hides the thumbnails and shows them; the pointer over the colour thumbnail reads its colour;
#  - in a 640 x 420 window the thumbnails are smaller;
#  - a message: a key's result shows near the top of the window, is logged, and is gone after its
#    time.
# Usage: viewer_cloud_style.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/playback_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

single='rgb(255,191,64)'  # the one colour
frames=5
# Window pixels of recorded samples in frame $frames: the box's centre, the wall beside it, the top
# of the wall, the floor.
left=$(box_left "$frames")
box_x=$((left + scene_box_size / 2)); box_y=$((scene_box_top + scene_box_size / 2))
wall_x=$(( left < 300 ? left + 240 : left - 180 ))
read -r bx by <<<"$(project "$box_x" "$box_y" "$scene_box_depth")"
read -r wx wy <<<"$(project "$wall_x" "$box_y" "$scene_wall_depth")"
read -r tx ty <<<"$(project 320 40 "$scene_wall_depth")"
read -r t2x t2y <<<"$(project 560 40 "$scene_wall_depth")"
floor_depth=$("$scene" depth "$frames" 320 440)
read -r fx fy <<<"$(project 320 440 "$floor_depth")"

# shot PROGRAM NAME ARGS...: a snapshot of frame $frames in $work/NAME.png.
shot() {
  local program=$1 name=$2
  shift 2
  "$program" --snapshot "$work/$name.png" --frames "$frames" "$@" "$demo" >"$work/$name.log" 2>&1 ||
    fail "the snapshot $name ($*) failed: $(tail -n 3 "$work/$name.log")"
}
lit() { colour_count "$work/$1.png" "$single" 3%; }
ratio_about_4() {  # A B: whether B / A lies within 3.5 .. 4.5
  awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > 0 && b / a >= 3.5 && b / a <= 4.5) }'
}

for program in "$viewer" "$build/depthviewer"; do
  path=$([ "$program" = "$viewer" ] && echo "sprites" || echo "stamped")
  for sz in "8 1" "8 2" "4 1" "2 1" "1 1" "4 4"; do
    set -- $sz
    shot "$program" "s$1-p$2" --step "$1" --point-size "$2" --colours single
  done
  s8p1=$(lit s8-p1); s8p2=$(lit s8-p2); s4p1=$(lit s4-p1); s2p1=$(lit s2-p1); s1p1=$(lit s1-p1); s4p4=$(lit s4-p4)
  [ "$s8p1" -ge 2000 ] || fail "$path: step 8, 1 px: only $s8p1 lit pixels"
  ratio_about_4 "$s8p1" "$s8p2" || fail "$path: 1 px to 2 px at step 8: $s8p1 to $s8p2 lit pixels, not 4 times"
  ratio_about_4 "$s8p1" "$s4p1" || fail "$path: step 8 to 4 at 1 px: $s8p1 to $s4p1 lit pixels, not 4 times"
  ratio_about_4 "$s4p1" "$s2p1" || fail "$path: step 4 to 2 at 1 px: $s4p1 to $s2p1 lit pixels, not 4 times"
  # Every depth pixel at 1 px covers what 4 px points at step 4 cover, to a few per cent (the
  # surfaces' edges), and far more than step 2 did.
  awk -v a="$s1p1" -v b="$s4p4" -v c="$s2p1" 'BEGIN { exit !(a >= 0.95 * b && a <= 1.05 * b && a >= 2 * c) }' ||
    fail "$path: step 1 at 1 px lights $s1p1 pixels, 4 px at step 4 $s4p4, step 2 at 1 px $s2p1"
  echo "ok: $path: lit pixels step 8 1 px $s8p1, 2 px $s8p2; step 4 $s4p1, step 2 $s2p1, step 1 $s1p1 (4 px at step 4: $s4p4)"

  for mode in picture depth height single; do shot "$program" "$mode" --colours "$mode"; done
  box_in() { pixels "$work/$1.png" "$bx" "$by"; }
  wall_in() { pixels "$work/$1.png" "$wx" "$wy"; }
  near "$(box_in picture)" "$(scene_color "$box_x" "$box_y" "$frames")" 16 || fail "$path: picture: the box is $(box_in picture)"
  near "$(wall_in picture)" "$(scene_color "$wall_x" "$box_y" "$frames")" 16 || fail "$path: picture: the wall is $(wall_in picture)"
  # The depth map: near red (230, 0, 0), far dark blue (0, 0, 153).
  near "$(box_in depth)" "230 0 0" 12 || fail "$path: depth map: the box is $(box_in depth), not the near end's red"
  near "$(wall_in depth)" "0 0 153" 12 || fail "$path: depth map: the wall is $(wall_in depth), not the far end's blue"
  h_top=$(pixels "$work/height.png" "$tx" "$ty"); h_top2=$(pixels "$work/height.png" "$t2x" "$t2y")
  h_wall=$(wall_in height); h_floor=$(pixels "$work/height.png" "$fx" "$fy")
  near "$h_top" "$h_top2" 4 || fail "$path: height: one row of the wall in two colours, $h_top and $h_top2"
  ! near "$h_top" "$h_wall" 30 || fail "$path: height: the wall's top ($h_top) and middle ($h_wall) alike"
  ! near "$h_wall" "$h_floor" 30 || fail "$path: height: the wall ($h_wall) and the floor's rows ($h_floor) alike"
  near "$(box_in single)" "255 191 64" 4 && near "$(wall_in single)" "255 191 64" 4 ||
    fail "$path: one colour: the box is $(box_in single), the wall $(wall_in single)"
  echo "ok: $path: colours: picture, depth map (box $(box_in depth), wall $(wall_in depth)), height (top $h_top, middle $h_wall, floor $h_floor), one colour"
done

# Live, stamped (every economy on), paused on one frame, coloured by depth: the box the near end's
# red, the wall the far end's blue.
e2e_start "$build/depthviewer" --colours depth "$demo"
press space
e2e_wait_log 'paused' 100 "the viewer ended" || fail "space did not pause"
# The box's and the wall's pixels as this frame puts them: the box's left column from the colour
# thumbnail (row 60 holds picture row 240 at a quarter scale).
frame_box_left() {
  window_shot "$work/s.png"
  local row
  row=$(convert "$work/s.png" -crop 160x1+160+60 +repage -depth 8 rgb:- | od -An -tu1 -v -w3 |
    awk '$1 > 170 && $2 < 90 { print NR - 1; exit }')
  [ -n "$row" ] && live_left=$((row * 4))
}
e2e_poll 100 frame_box_left || fail "the colour thumbnail shows no box"
box_x=$((live_left + scene_box_size / 2))
wall_x=$(( live_left < 300 ? live_left + 240 : live_left - 180 ))
read -r bx by <<<"$(project "$box_x" "$box_y" "$scene_box_depth")"
read -r wx wy <<<"$(project "$wall_x" "$box_y" "$scene_wall_depth")"
# Lit pixels of the cloud: saturated ones (the background and the grid are grey) right of the
# thumbnails and left of the legend.
live_lit() {
  window_shot "$work/s.png"
  n=$(convert "$work/s.png" -crop 540x390+330+30 +repage -colorspace HSL -channel G -separate -threshold 50% \
    -format '%[fx:int(mean*w*h+0.5)]' info:)
}
box_red() { near "$(pixels "$work/s.png" "$bx" "$by")" "230 0 0" 16; }
wall_blue() { near "$(pixels "$work/s.png" "$wx" "$wy")" "0 0 153" 16; }
grey_at() {
  local r g b
  read -r r g b <<<"$(pixels "$work/s.png" "$1" "$2")"
  [ "$r" = "$g" ] && [ "$g" = "$b" ]
}
box_and_wall() { window_shot "$work/s.png"; box_red && wall_blue; }
# Without the box, the wall it hid from the camera shows where it was.
wall_only() { window_shot "$work/s.png"; ! box_red && wall_blue; }
box_only() { window_shot "$work/s.png"; box_red && grey_at "$wx" "$wy"; }
what_shows() { echo "box at ($bx, $by) $(pixels "$work/s.png" "$bx" "$by"), wall at ($wx, $wy) $(pixels "$work/s.png" "$wx" "$wy")"; }
e2e_poll 100 box_and_wall || fail "the live cloud coloured by depth: $(what_shows)"
live_lit
before=$n
# At 4 px the surfaces are covered whole: smaller points leave gaps between them, bigger ones close them.
shrinks() { live_lit; [ "$n" -le $((before * 2 / 3)) ]; }
press_until minus shrinks || fail "'-' did not make the points smaller: $before lit pixels, then $n"
smaller=$n
e2e_wait_log 'point size 3 px' 50 || fail "'-' logged no 'point size 3 px'"
size_now=$(grep -o 'point size [0-9]* px' "$log" | tail -n 1 | awk '{print $3}')
for _ in $(seq "$size_now" 3); do press plus; done
e2e_wait_log 'point size 4 px' 100 || fail "'+' logged no 'point size 4 px'"
grows() { live_lit; [ "$n" -ge $((before * 95 / 100)) ]; }
e2e_poll 100 grows || fail "'+' did not make the points bigger again: $smaller lit pixels, then $n"
echo "ok: '-' makes the points smaller ($before lit pixels, then $smaller at $size_now px) and '+' bigger ($n)"

press 8
e2e_wait_log 'near limit 1750 mm' 100 "the viewer ended" || fail "'8' did not set the near limit to 1750 mm"
e2e_poll 100 wall_only || fail "with the near limit at 1750 mm: $(what_shows)"
press 7
e2e_wait_log 'near limit 1500 mm' 100 "the viewer ended" || fail "'7' did not move the near limit to 1500 mm"
e2e_poll 100 box_and_wall || fail "with the near limit at 1500 mm (the box's depth): $(what_shows)"
press 9
e2e_wait_log 'far limit 3000 mm' 100 "the viewer ended" || fail "'9' did not set the far limit below the farthest point"
press 9
e2e_wait_log 'far limit 2750 mm' 100 "the viewer ended" || fail "a second '9' did not set the far limit to 2750 mm"
e2e_poll 100 box_only || fail "with the far limit at 2750 mm: $(what_shows)"
# The legend says so at the top right: light text there.
legend_text() {
  window_shot "$work/s.png"
  t=$(convert "$work/s.png" -crop 140x20+880+40 +repage -colorspace gray -threshold 80% -format '%[fx:int(mean*w*h+0.5)]' info:)
  [ "$t" -ge 30 ]
}
e2e_poll 100 legend_text || fail "no legend text at the top right with a far limit ($t light pixels)"
echo "ok: '8' hides the box, '7' brings it back, '9' twice hides the wall; the legend shows the limits"
press 0
press 0
e2e_wait_log 'far limit 3250 mm' 100 "the viewer ended" || fail "'0' twice did not move the far limit to 3250 mm"
e2e_poll 100 box_and_wall || fail "with the far limit at 3250 mm: $(what_shows)"

# Dragging the legend bar's top end (the far limit) half way down hides the wall, and the camera
# stays (the box is where it was); the bar then spans the depths left, and dragging its top end up
# past the top lets everything through again.
drag_legend() {  # FROM_Y TO_Y: a left drag at the bar's column
  xdotool mousemove $((x0 + 1005)) $((y0 + $1)) mousedown 1
  for y in $(seq "$1" $(( $2 > $1 ? 20 : -20 )) "$2") "$2"; do xdotool mousemove $((x0 + 1005)) $((y0 + y)); sleep 0.05; done
  xdotool mouseup 1
}
drag_legend 66 386
e2e_wait_log 'far limit 2250 mm' 100 "the viewer ended" || fail "dragging the legend's top end did not set the far limit to 2250 mm"
e2e_poll 100 box_only || fail "with the far limit dragged to 2250 mm: $(what_shows)"
drag_legend 66 30
e2e_wait_log 'far limit off' 100 "the viewer ended" || fail "dragging the legend's top end back did not turn the far limit off"
e2e_poll 100 box_and_wall || fail "with the far limit dragged off: $(what_shows)"
xdotool mousemove $((x0 + 1000)) $((y0 + 700))
echo "ok: dragging the legend's far end hides the wall and back, the camera still"

# 'c': height above the floor: the wall leaves the depth map's blue.
not_depth_colours() { window_shot "$work/s.png"; ! wall_blue; }
press_until c not_depth_colours || fail "'c' did not change the colours: $(what_shows)"
e2e_wait_log 'colours: height above the floor' 50 || fail "'c' logged no 'colours: height above the floor'"
echo "ok: 'c' colours the cloud by height"

# 't': the thumbnails go (the colour thumbnail's place shows what lies behind) and come back.
thumb_here() { window_shot "$work/s.png"; thumb_is_color; }
no_thumb() { ! thumb_here; }
e2e_poll 100 thumb_here || fail "no colour thumbnail"
press_until t no_thumb || fail "'t' did not hide the thumbnails"
press_until t thumb_here || fail "a second 't' did not show the thumbnails"
echo "ok: 't' hides and shows the thumbnails"

# The pointer over the colour thumbnail: the information line reads the picture there. Window pixel
# (310, 20) has its centre on picture pixel (602, 82).
xdotool mousemove $((x0 + 310)) $((y0 + 20))
reads_colour() { info_line_is '| colour [0-9]* [0-9]* [0-9]* at 602, 82'; }
e2e_poll 100 reads_colour || fail "the pointer over the colour thumbnail: the line is '$line'"
read -r r g b <<<"$(sed -n 's/.*| colour \([0-9]*\) \([0-9]*\) \([0-9]*\) at 602, 82.*/\1 \2 \3/p' <<<"$line")"
near "$r $g $b" "$(scene_color 602 82 "$(info_frame "$line")")" 16 ||
  fail "the line reads the colour thumbnail as ($r $g $b), the recording holds ($(scene_color 602 82 "$(info_frame "$line")"))"
xdotool mousemove $((x0 + 1000)) $((y0 + 700))
echo "ok: the pointer over the colour thumbnail reads its colour:${line##*| colour}"

# A message: 'n' says what it did near the top of the window (yellow text on a dark band) and in
# the log, and the message goes after its time.
message_pixels() { window_shot "$work/s.png"; m=$(colour_count "$work/s.png" 'rgb(255,255,160)' 4%); }
message_shown() { message_pixels; [ "$m" -ge 40 ]; }
message_gone() { message_pixels; [ "$m" -le 5 ]; }
e2e_poll 150 message_gone || fail "earlier messages did not go ($m message pixels)"
press n
e2e_wait_log 'points: every 2nd pixel' 100 "the viewer ended" || fail "'n' logged no 'points: every 2nd pixel'"
e2e_poll 100 message_shown || fail "'n' showed no message in the window ($m message pixels)"
shown=$m
e2e_poll 150 message_gone || fail "the message did not go ($m message pixels left)"
echo "ok: 'n' shows a message ($shown text pixels) that goes after its time"

# A 640 x 420 window: the thumbnails shrink with it (87.5 x 65.6 each), leaving the cloud in view.
xdotool windowsize "$win" 640 420
small_thumbs() {
  window_shot "$work/s.png"
  local k
  k=$(info_frame "$line")
  # The colour thumbnail now spans (87.5, 0) to (175, 65.6): window pixel (170, 11) shows picture
  # pixel (607, 84); (250, 30), which showed picture pixel (360, 120) in the larger window, lies
  # outside it.
  near "$(pixels "$work/s.png" 170 11)" "$(scene_color 607 84 "$k")" 16 &&
    ! near "$(pixels "$work/s.png" 250 30)" "$(scene_color 360 120 "$k")" 16
}
e2e_poll 100 small_thumbs ||
  fail "in a 640 x 420 window the thumbnails did not shrink: (170, 11) is $(pixels "$work/s.png" 170 11), (250, 30) $(pixels "$work/s.png" 250 30)"
echo "ok: the thumbnails shrink with the window"

e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

# Shared by the viewer's playback scripts (sourced after viewer_lib.bash, not a test itself): which
# frame the window shows, read from its pixels, and the information line the viewer writes to its
# log on 'l'.
#
# The frame is read from the red box of the synthetic scene, which moves 16 picture pixels (4 window
# pixels in a thumbnail) a frame and starts again every 28 frames: its left edge in the colour
# thumbnail and in the raw-depth thumbnail tells the frame modulo 28 of each.

# box_frame_colour FILE: frame modulo 28 (0..27) the colour thumbnail shows, or "none".
box_frame_colour() {
  # Row 240 of the picture (window row 60), every fourth window column from 162: the box of frame f
  # starts at window column 170 + 4 ((f - 1) mod 28), the i-th sample's column is 158 + 4 i.
  local fx="" x
  for x in $(seq 162 4 318); do fx="$fx%[fx:int(255*p{$x,60}.r+0.5)],%[fx:int(255*p{$x,60}.g+0.5)] "; done
  convert "$1" -depth 8 -format "$fx" info: | awk '{
    for (i = 1; i <= NF; i++) { split($i, c, ","); if (c[1] > 170 && c[2] < 90) {
      print (i - 2) % 28; exit } }
    print "none" }'
}

# box_frame_depth FILE: the same from the raw-depth thumbnail (the box, 1500 mm, is darker than the wall).
box_frame_depth() {
  local fx="" x
  # Row 240 of the picture (window row 180): the box starts at column 10 + 4 ((f - 1) mod 28); the
  # i-th sample's column is 4 i - 2.
  for x in $(seq 2 4 158); do fx="$fx%[fx:int(255*p{$x,180}.r+0.5)] "; done
  convert "$1" -depth 8 -format "$fx" info: | awk '{
    for (i = 1; i <= NF; i++) { if ($i >= 3 && $i <= 8) { print (i - 2) % 28; exit } }
    print "none" }'
}

# shown_frame FILE: "colour depth" frames modulo 28 of one screenshot.
shown_frame() { echo "$(box_frame_colour "$1") $(box_frame_depth "$1")"; }

# info_line: presses 'l' and prints the information line the viewer logged for it: "MS TEXT".
info_seq=0
info_line() {
  local before _
  before=$(grep -c 'info line at ' "$log" || true)
  for _ in 1 2 3; do
    xdotool windowfocus "$win" 2>/dev/null || true
    xdotool key l
    for _ in $(seq 1 30); do
      if [ "$(grep -c 'info line at ' "$log" || true)" -gt "$before" ]; then
        grep 'info line at ' "$log" | tail -n 1 | sed 's/.*info line at \([0-9]*\) ms: /\1 /'
        return 0
      fi
      sleep 0.1
    done
  done
  fail "the viewer wrote no information line on 'l'"
}

# info_frame LINE: the recorded frame number the line names.
info_frame() { sed -n 's/.*| frame \([0-9]*\) of [0-9]*.*/\1/p' <<<"$1"; }

# press KEY: focuses the window and presses the key.
press() {
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool key "$1"
}

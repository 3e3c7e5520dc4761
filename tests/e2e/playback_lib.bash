# Shared by the viewer's playback scripts (not a test itself; it brings e2e_lib.bash and
# viewer_lib.bash with it): which frame the window shows, read from its pixels, and the information
# line the viewer writes to its log on 'l'.
#
# The frame is read from the red box of the synthetic scene, which moves 16 picture pixels (4 window
# pixels in a thumbnail) a frame and starts again every 28 frames: its left edge in the colour
# thumbnail and in the raw-depth thumbnail tells the frame modulo 28 of each.
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"
. "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.bash"

# at W H X Y: the -crop geometry of that part of the window (window pixels) in a grab of the window
# with xwd -id, which holds only the part on the screen: with no window manager the window sits at
# -1,-1, so its first row and column are missing from the grab.
at() {
  local dx=$(( x0 < 0 ? -x0 : 0 )) dy=$(( y0 < 0 ? -y0 : 0 ))
  echo "${1}x${2}+$(( $3 - dx ))+$(( $4 - dy ))"
}

# shown_frame: "colour depth", the frames modulo 28 (0..27, or "none") the window's colour and
# raw-depth thumbnails show now. One grab of the window: picture row 240 of each thumbnail.
#  - colour thumbnail, window row 60 from column 160: the box (red) of frame f starts at column
#    170 + 4 ((f - 1) mod 28);
#  - raw-depth thumbnail, window row 180 from column 0: the box (1500 mm, grey about 6) starts at
#    column 10 + 4 ((f - 1) mod 28); the wall (3000 mm) is about 12.
# (The thumbnails' filtering may move an edge by a pixel: edges are read to the nearest 4 columns.)
shown_frame() {
  xwd -silent -id "$win" |
    convert xwd:- \( -clone 0 -crop "$(at 160 1 160 60)" \) \( -clone 0 -crop "$(at 160 1 1 180)" \) -delete 0 +append \
      -depth 8 rgb:- | od -An -tu1 -v -w3 | awk '
    NR <= 160 && c == "" && $1 > 170 && $2 < 90 { c = NR - 1 }
    NR > 162 && d == "" && $1 >= 3 && $1 <= 8 { d = NR - 160 }
    END {
      cf = c == "" ? "none" : (int((c - 8) / 4) + 1) % 28
      df = d == "" ? "none" : (int((d - 8) / 4) + 1) % 28
      print cf, df }'
}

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

# info_line_is PATTERN: presses 'l' and holds when the information line matches the pattern (grep);
# the line stays in $line.
info_line_is() {
  line=$(info_line)
  grep -q -- "$1" <<<"$line"
}

# info_frame LINE: the recorded frame number the line names.
info_frame() { sed -n 's/.*| frame \([0-9]*\) of [0-9]*.*/\1/p' <<<"$1"; }

# wait_first_frame [TENTHS]: presses 'l' until the information line names a recorded frame (30 s by
# default), the first frame taken; fails otherwise. The line stays in $line.
line_names_frame() {
  line=$(info_line)
  local k
  k=$(info_frame "$line")
  [ -n "$k" ] && [ "$k" != 0 ]
}
wait_first_frame() { e2e_poll "${1:-300}" line_names_frame || fail "the information line never named a frame: $line"; }

# frames_agree: both thumbnails show one frame now (shown_frame, kept in $got).
frames_agree() {
  got=$(shown_frame)
  set -- $got
  [ "$1" != none ] && [ "$1" = "$2" ]
}
# frame_is F: both thumbnails show frame F (modulo 28) now (kept in $got).
frame_is() {
  got=$(shown_frame)
  [ "$got" = "$1 $1" ]
}

# Shared by the viewer's playback scripts (not a test itself; it brings e2e_lib.bash and
# viewer_lib.bash with it): which frame the window shows, read from its pixels, and the information
# line the viewer writes to its log on 'l'.
#
# The frame is read from the red box of the synthetic scene, which moves 16 picture pixels (4 window
# pixels in a thumbnail) a frame and starts again every 28 frames: its left edge in the colour
# thumbnail and in the raw-depth thumbnail tells the frame modulo 28 of each.
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.bash"
. "$(dirname "${BASH_SOURCE[0]}")/viewer_lib.bash"

# DV_E2E_RECORDING=openni2 plays recordings of OpenNI 2's recorder (oni2-maker on the software OpenNI
# 2 device: depth registered onto JPEG colour) instead, through OpenNI 2's player: the same checks in
# the other format. What differs is here: $played (the demo, or a recording of 120 frames like it),
# make_recording, and $rec_offset: OpenNI 2's recorder starts on a running device, so its recorded
# frame K holds the scene's frame K + $rec_offset (0 for OpenNI 1's recordings).
rec_format=${DV_E2E_RECORDING:-openni1}
rec_offset=0
# make_recording FRAMES FILE: a recording of the scene, depth and colour, in the format.
make_recording() {
  case $rec_format in
    openni1) "$build/oni-maker" --frames "$1" --compressed "$2" >/dev/null ;;
    openni2) LD_LIBRARY_PATH="$build/openni2" "$build/oni2-maker" --streams depth+color --lossy --frames "$1" "$2" ;;
  esac || fail "cannot make the recording $2"
}
# learn_offset FILE: sets $rec_offset (modulo 28) from the box in the colour thumbnail of the
# recording's first frame (a snapshot of it).
learn_offset() {
  local left
  [ "$rec_format" = openni2 ] || { rec_offset=0; return; }
  "$viewer" --snapshot "$work/s.png" --frames 1 "$1" >"$work/offset.log" 2>&1 ||
    fail "no snapshot of $1: $(tail -n 3 "$work/offset.log")"
  left=$(box_in_thumb 640 480)
  [ -n "$left" ] || fail "the first frame of $1 shows no box"
  rec_offset=$(( ((left - 40 + 8) / 16) % 28 ))
}
case $rec_format in
  openni1) played=$demo ;;
  openni2)
    [ -x "$build/oni2-maker" ] || fail "no oni2-maker in $build (built without OpenNI 2)"
    played="$work/demo2.oni"
    make_recording 120 "$played"
    learn_offset "$played"
    ;;
  *) fail "DV_E2E_RECORDING is openni1 or openni2, not '$rec_format'" ;;
esac
# scene_of K: the scene's frame (modulo 28, as shown_frame gives it) recorded frame K of $played holds.
scene_of() { echo $(( ($1 + rec_offset) % 28 )); }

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
# frame_is F: both thumbnails show recorded frame F (modulo 28) now (kept in $got).
frame_is() {
  local s
  s=$(scene_of "$1")
  got=$(shown_frame)
  [ "$got" = "$s $s" ]
}

#!/usr/bin/env bash
# End-to-end: the information line, the depth thumbnail's picture and the key help under Xvfb.
#  - the line is drawn along the bottom of the window (light text on a dark band) and 'o' hides and
#    shows it again;
#  - paused, with the pointer on the wall in the raw-depth thumbnail, the line (as the viewer logs it
#    on 'l') names the frame the thumbnails show and the wall's depth, 3,000 mm within 1 %, and the
#    band's pixels are that text as the bitmap font draws it; with the pointer on a point of the wall
#    in the cloud (also beside the thumbnails, where none is drawn), the depth is the wall's too;
#    with the pointer outside the window there is no reading;
#  - 'd' turns the depth thumbnail from the grey ramp (dark grey for the wall) to the coloured depth
#    (the wall's palette colour) and back;
#  - 'h' shows a panel of the keys in the middle of the window and hides it again.
# Usage: viewer_info_line.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/playback_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

e2e_start "$viewer" "$demo"
# Screen position of a window pixel (there is no window manager: the offset is the window's corner).
pointer_at() { xdotool mousemove $(( x0 + $1 )) $(( y0 + $2 )); }

# grab_white W H X Y: near-white pixels in that part of the window now (one grab of the window).
grab_white() {
  xwd -silent -id "$win" | convert xwd:- -crop "$(at "$@")" +repage -fuzz 10% -fill black +opaque white \
    -fill white -opaque white -format '%[fx:int(mean*w*h+0.5)]' info:
}
# grab_mean W H X Y: mean brightness (0..255) of that part of the window now.
grab_mean() {
  xwd -silent -id "$win" | convert xwd:- -crop "$(at "$@")" +repage -colorspace gray \
    -format '%[fx:int(255*mean+0.5)]' info:
}
# grab_pixel X Y: "r g b" of one window pixel now.
grab_pixel() {
  xwd -silent -id "$win" | convert xwd:- -crop "$(at 1 1 "$1" "$2")" +repage -depth 8 rgb:- | od -An -tu1 | awk '{print $1, $2, $3}'
}
# Text pixels of the line: near-white pixels in the band along the bottom (rows 751..767).
line_text_pixels() { grab_white 1024 17 0 751; }
line_shown() { text_pixels=$(line_text_pixels); [ "$text_pixels" -ge 200 ]; }
line_hidden() { text_pixels=$(line_text_pixels); [ "$text_pixels" -le 20 ]; }
e2e_poll 100 line_shown || fail "no information line along the bottom ($text_pixels text pixels)"
on=$text_pixels
press o
e2e_poll 100 line_hidden || fail "'o' did not hide the line ($text_pixels text pixels left)"
off=$text_pixels
press o
e2e_poll 100 line_shown || fail "a second 'o' did not show the line again"
echo "ok: the line is drawn ($on text pixels) and 'o' hides ($off) and shows it"

# Paused on a frame, pointer on the wall in the raw-depth thumbnail: window (100, 150) is picture
# pixel (400, 120).
press space
e2e_wait_log 'paused' 100 "the viewer ended" || fail "space did not pause"
pointer_at 100 150
depth_ok() {  # LINE: the depth it names is 3000 mm within 1 %
  local d; d=$(sed -n 's/.*| depth \([0-9]*\) mm at x.*/\1/p' <<<"$1")
  [ -n "$d" ] && [ "$d" -ge 2970 ] && [ "$d" -le 3030 ]
}
line_depth_ok() { line=$(info_line); depth_ok "$line"; }
# A frame taken before the pause may still reach the window: the line and the thumbnails settle on
# the paused frame.
paused_reading_ok() {
  line_depth_ok || return 1
  k=$(info_frame "$line")
  got=$(shown_frame)
  [ "$got" = "$((k % 28)) $((k % 28))" ]
}
if ! e2e_poll 60 paused_reading_ok; then
  depth_ok "$line" || fail "pointer on the wall in the raw-depth thumbnail: the line is '$line'"
  fail "the line says frame $k, the thumbnails show $got (modulo 28)"
fi
echo "ok: thumbnail pointer: ${line#* }"

# What the band shows is that text, pixel for pixel: the text the viewer logged, drawn by the same
# font and code in a window of its own (e2e_text_line), has its white pixels exactly where the
# band has them. The rates change every second and a grab of the window can take as long on a busy
# machine, so the rates are left out: the part before them (source, stream, size) and the part from
# "| frame" on are compared, the latter where the logged text puts it (a grab whose rates are as
# wide as the logged ones lines up; others are tried again).
band_mask() {  # OUT.png: the band's white pixels (window columns 1..1023; column 0 is blank anyway)
  xwd -silent -id "$win" | convert xwd:- -crop "$(at 1023 17 1 751)" +repage -background black -splice 1x0 \
    -colorspace gray -threshold 97% "$1"
}
same_from() {  # A.png B.png X0 X1: whether the two masks agree from column X0 to X1
  convert "$1" -crop "$(($4 - $3))x17+$3+0" +repage "$work/part_a.png"
  convert "$2" -crop "$(($4 - $3))x17+$3+0" +repage "$work/part_b.png"
  [ "$(compare -metric AE "$work/part_a.png" "$work/part_b.png" null: 2>&1 || true)" = 0 ]
}
band_matches() {
  band_mask "$work/b1.png"
  logged=$(info_line)
  text=${logged#* }
  "$build/tests/e2e_text_line" "$text" "$work/ref.ppm" || fail "e2e_text_line could not draw the text"
  convert "$work/ref.ppm" -colorspace gray -threshold 97% "$work/ref.png"
  before_rates=${text%%draw *}
  from_frame=${text%%| frame*}
  x1=$((6 + 8 * ${#before_rates}))
  x2=$((6 + 8 * ${#from_frame}))
  same_from "$work/b1.png" "$work/ref.png" 0 "$x1" && same_from "$work/b1.png" "$work/ref.png" "$x2" 1024
}
e2e_poll 100 band_matches || fail "the band never showed the logged text '$text'"
refpix=$(convert "$work/ref.png" -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$refpix" -ge 300 ] || fail "the drawn text has only $refpix pixels"
echo "ok: the band shows the logged source and '${text#*| frame}' pixel for pixel ($refpix text pixels drawn)"

# Pointer on a wall point of the cloud.
read -r sx sy <<<"$(project 320 60 "$scene_wall_depth")"
pointer_at "$sx" "$sy"
e2e_poll 60 line_depth_ok || fail "pointer on the wall in the cloud at ($sx, $sy): the line is '$line'"
echo "ok: cloud pointer: ${line#* }"

# The corner under the raw-depth thumbnail's right neighbour holds no thumbnail: a wall point the
# cloud draws there is read too.
read -r sx sy <<<"$(project 40 140 "$scene_wall_depth")"
[ "$sx" -ge 160 ] && [ "$sx" -lt 320 ] && [ "$sy" -ge 120 ] && [ "$sy" -lt 240 ] ||
  fail "sample (40, 140) is drawn at ($sx, $sy), outside the corner without a thumbnail"
pointer_at "$sx" "$sy"
e2e_poll 60 line_depth_ok || fail "pointer on the wall in the cloud beside the thumbnails at ($sx, $sy): the line is '$line'"
echo "ok: cloud pointer beside the thumbnails: ${line#* }"

# The pointer leaves the window (to the screen's free part on the right): the reading goes.
xdotool mousemove $(( x0 + 1024 + 100 )) $(( y0 + 300 ))
no_reading() { ! info_line_is '| depth'; }
e2e_poll 60 no_reading || fail "the pointer left the window and the line still reads '$line'"
echo "ok: no reading once the pointer has left the window"

# 'd': the depth thumbnail at (150, 60) (the wall) grey (the far end of the grey ramp, about 50),
# then the palette's colour for 3,000 mm (entry 76 of 10,000 mm: (0, 209, 255)), then grey again.
pixel_near() { got=$(grab_pixel "$1" "$2"); near "$got" "$3" "$4"; }  # X Y EXPECTED TOL
until_pixel() { e2e_poll 100 pixel_near "$@"; }  # up to 10 s for the pixel
until_pixel 150 60 "50 50 50" 4 || fail "the depth thumbnail is not grey at the wall at first: $got"
press d
until_pixel 150 60 "0 209 255" 12 || fail "after 'd' the depth thumbnail at the wall is $got"
press d
until_pixel 150 60 "50 50 50" 4 || fail "after a second 'd' the depth thumbnail is $got"
echo "ok: 'd' shows the coloured depth and goes back"

# 'h': a dark panel with white text in the middle of the window (over the cloud and the grid), then gone.
pointer_at 1000 700
before=$(grab_mean 320 200 352 284)
press h
help_shown() { dark=$(grab_mean 320 200 352 284); [ "$dark" -le $((before * 6 / 10)) ]; }
e2e_poll 100 help_shown || true
text=$(grab_white 320 200 352 284)
[ "$dark" -le $((before * 6 / 10)) ] && [ "$text" -ge 300 ] ||
  fail "'h' showed no help (mean brightness $dark, $before before; $text white pixels)"
press h
help_hidden() { after=$(grab_mean 320 200 352 284); [ "$after" -ge $((before * 9 / 10)) ]; }
e2e_poll 100 help_hidden || fail "a second 'h' did not hide the help (mean brightness $after, $before before)"
echo "ok: 'h' shows the key help (brightness $before -> $dark, $text text pixels) and hides it"

e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

#!/usr/bin/env bash
# End-to-end: the viewer's camera keys on the demo recording under Xvfb, checked by reading the
# window back. The cloud is measured by its saturated pixels (the wall's and the box's colours; the
# background, the grid and the checkered floor are grey), away from the thumbnails, the messages and
# the bottom bands:
#  - the mouse wheel dollies toward the target: the box in front of the wall (its red pixels) grows,
#    and a step back shrinks it again;
#  - a left drag swings the cloud out of the window, and 'z' brings all of it back inside (no part of
#    it on the window's edges, the thumbnails' corner aside);
#  - 'u' with nothing saved says so; 'k' saves the view in the config folder, and after a restart
#    'u' brings the same picture back; a damaged saved view is refused with a message.
# Each run plays a private config folder (XDG_CONFIG_HOME) and shows recorded frame 1, paused.
# Usage: viewer_camera.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/playback_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"
export XDG_CONFIG_HOME="$work/config"
saved="$XDG_CONFIG_HOME/depthviewer/view.txt"

# unmasked FILE OUT: the shot with the thumbnails, the bottom bands (progress bar and information
# line) and the messages' text (its own colour, 255 255 160) blacked out.
unmasked() {
  convert "$1" -fill black -draw "rectangle 0,0 319,239" -draw "rectangle 0,738 1023,767" \
    -fuzz 1% -opaque 'rgb(255,255,160)' "$2"
}
# masked FILE OUT: also the messages' rows (their dark bands) blacked out.
masked() {
  unmasked "$1" "$work/u.png"
  convert "$work/u.png" -fill black -draw "rectangle 0,30 1023,159" "$2"
}
# cloud_mask FILE OUT: white where the shot, but for the thumbnails, the bottom bands and the
# messages' text, is saturated (the cloud's colours), else black.
cloud_mask() {
  unmasked "$1" "$work/m.png"
  convert "$work/m.png" -colorspace HSL -channel G -separate +channel -threshold 35% "$2"
}
# cloud_pixels FILE: how many pixels of the cloud show; cloud_box FILE: their bounds "W H X Y".
cloud_pixels() {
  cloud_mask "$1" "$work/c.png"
  convert "$work/c.png" -format '%[fx:int(mean*w*h+0.5)]' info:
}
cloud_box() {
  cloud_mask "$1" "$work/c.png"
  convert "$work/c.png" -format '%@' info: | sed 's/[x+]/ /g'
}
# box_pixels FILE: how many pixels show the box's red (220, 40, 41) outside the masked parts.
box_pixels() {
  masked "$1" "$work/m.png"
  colour_count "$work/m.png" 'rgb(220,40,41)' 8%
}
shot() { window_shot "$work/$1.png"; }

# start: the viewer on the demo recording, paused on frame 1 (the same picture in every run).
start() {
  e2e_start "$viewer" "$demo"
  wait_first_picture
  press space
  e2e_wait_log 'paused' 100 "the viewer ended" || fail "space did not pause"
  press Home
  e2e_poll 100 frame_is 1 || fail "Home did not show frame 1: the thumbnails show $got"
}

# 1. The wheel: three steps toward the target (0.9 of the distance each), the box grows by about
# 40 % in area; one step back, it shrinks again.
start
shot first
n0=$(cloud_pixels "$work/first.png")
[ "$n0" -ge 5000 ] || fail "the first view shows only $n0 pixels of the cloud"
b0=$(box_pixels "$work/first.png")
[ "$b0" -ge 1000 ] || fail "the first view shows only $b0 pixels of the box"
xdotool mousemove "$((x0 + 512))" "$((y0 + 400))"
grown() { shot wheel; b1=$(box_pixels "$work/wheel.png"); [ "$b1" -ge $((b0 * 5 / 4)) ]; }
xdotool click 4 click 4 click 4
e2e_poll 100 grown || fail "after three wheel steps toward the target the box shows $b1 pixels, at first $b0"
shrunk() { shot back; b2=$(box_pixels "$work/back.png"); [ "$b2" -lt "$b1" ] && [ "$b2" -gt "$b0" ]; }
xdotool click 5
e2e_poll 100 shrunk || fail "after a wheel step back the box shows $b2 pixels (nearer $b1, at first $b0)"
echo "ok: the wheel dollies: the box shows $b0 pixels, $b1 three steps nearer, $b2 one step back"

# 2. A drag swings the cloud out of the window; 'z' frames it: all of it inside, none on the edges.
xdotool mousemove "$((x0 + 400))" "$((y0 + 400))" mousedown 1
for _ in $(seq 1 12); do xdotool mousemove_relative 40 0; sleep 0.05; done
xdotool mouseup 1
gone() { shot off; n3=$(cloud_pixels "$work/off.png"); [ "$n3" -le $((n0 / 50)) ]; }
e2e_poll 100 gone || fail "after the drag $n3 pixels of the cloud still show (first view: $n0)"
framed() {
  shot framed
  n4=$(cloud_pixels "$work/framed.png")
  read -r bw bh bx by <<<"$(cloud_box "$work/framed.png")"
  [ "$n4" -ge $((n0 / 4)) ] && [ "$bx" -ge 2 ] && [ "$by" -ge 2 ] && [ $((bx + bw)) -le 1021 ] && [ $((by + bh)) -le 735 ]
}
press z
e2e_wait_log 'cloud framed: orbiting' 100 "the viewer ended" || fail "'z' said nothing"
e2e_poll 100 framed || fail "after 'z' the cloud shows $n4 pixels within ${bw}x$bh+$bx+$by (first view: $n0)"
echo "ok: dragged off ($n3 pixels left), 'z' frames all of it: $n4 pixels within ${bw}x$bh+$bx+$by"

# 3. Saving: nothing saved yet, then 'k' saves this view.
[ ! -e "$saved" ] || fail "$saved exists before anything was saved"
press u
e2e_wait_log 'no saved view yet (k saves one)' 100 "the viewer ended" || fail "'u' with nothing saved said nothing"
# A top view, so that the saved view is none the viewer starts in or frames.
press 2
e2e_wait_log 'top view' 100 "the viewer ended" || fail "'2' said nothing"
press k
e2e_wait_log "view saved to $saved" 100 "the viewer ended" || fail "'k' did not save to $saved"
head -n 1 "$saved" | grep -qx 'depthviewer view 1' || fail "$saved is not a saved view: $(cat "$saved")"
same_as() {  # A B: the masked shots differ in at most 200 pixels
  masked "$work/$1.png" "$work/a.png"
  masked "$work/$2.png" "$work/b.png"
  diff=$(compare -metric AE -fuzz 5% "$work/a.png" "$work/b.png" null: 2>&1 || true)
  [ "${diff%% *}" -le 200 ] 2>/dev/null
}
stable() { shot kept; same_as kept kept_before; local ok=$?; cp "$work/kept.png" "$work/kept_before.png"; return $ok; }
shot kept_before
e2e_poll 100 stable || fail "the saved view's picture does not settle"
echo "ok: 'u' with nothing saved says so; 'k' saves the top view to $saved"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

# 4. After a restart: the first view, then 'u' brings back the saved picture.
start
shot again
same_as again kept && fail "the restarted viewer already shows the saved view"
press u
e2e_wait_log "view restored from $saved" 100 "the viewer ended" || fail "'u' did not restore the view from $saved"
restored() { shot restored; same_as restored kept; }
e2e_poll 100 restored || fail "after 'u' the picture differs from the saved view's in $diff pixels"
echo "ok: after a restart 'u' shows the saved view again ($diff pixels differ)"

# 5. A damaged saved view is refused with a message; the view stays and the file is left as it was.
printf 'depthviewer view 1\ntarget 1 2\n' >"$saved"
press 1
e2e_wait_log 'front view' 100 "the viewer ended" || fail "'1' said nothing"
press u
e2e_wait_log "the saved view $saved is refused: " 100 "the viewer ended" || fail "a damaged saved view was not refused"
[ "$(cat "$saved")" = $'depthviewer view 1\ntarget 1 2' ] || fail "refusing $saved changed it"
echo "ok: a damaged saved view is refused: $(grep -o 'is refused: .*' "$log" | tail -n 1)"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

#!/usr/bin/env bash
# End-to-end: 'x' (mirror) and 'g' (registration of depth onto colour) on a live device, the software
# sensor, read back from the window's thumbnails. The device says where its pictures lie: depth
# pixel (x, y) holds the scene at (x + 32, y) unregistered (no reading in the last 32 columns) and at
# (x, y) registered (no reading in the scene's first 8 columns, where it has none); mirrored, every
# picture is flipped left to right. So the coloured depth thumbnail ('d') has a reading at picture
# columns 4, 20, 620 and 636 of row 80 in a pattern of its own for each of the four states, and the
# colour thumbnail's column 600 shows the scene's column 600, or 39 mirrored. Infrared is the depth
# camera's own view: registration is off while it shows and back with colour, unless 'g' turned it
# off meanwhile. On a recording both keys say they can't. Each result is logged.
# Usage: viewer_live_mirror_registration.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
use_software_sensor

# depth_signature: for picture columns 4, 20, 620 and 636 of row 80, "y" where the coloured depth
# thumbnail (a quarter of the picture at window (0, 0)) shows the wall's reading (as column 300
# does, always), "n" where it shows none (black), "?" otherwise; from the shot $work/s.png.
depth_signature() {
  local wall sig="" r g b
  wall=$(pixels "$work/s.png" 75 20)
  while read -r r g b; do
    if near "$r $g $b" "$wall" 40; then
      sig+=y
    elif near "$r $g $b" "0 0 0" 40; then
      sig+=n
    else
      sig+="?"
    fi
  done < <(pixels "$work/s.png" 1 20 5 20 155 20 159 20)
  echo "$sig"
}
signature_is() { [ "$(depth_signature)" = "$1" ]; }
# colour_column_is SCENE_COLUMN: the colour thumbnail's pixel at picture column 600, row 80, shows
# the scene's colour at that column.
colour_column_is() { near "$(pixels "$work/s.png" $((160 + 600 / 4)) $((80 / 4)))" "$(scene_color "$1" 80)" 16; }
# state SIGNATURE SCENE_COLUMN: both thumbnails show that state.
state() { signature_is "$1" && colour_column_is "$2"; }
expect_state() {
  e2e_poll 100 shot_check state "$1" "$2" ||
    fail "$3: the depth thumbnail reads '$(depth_signature)' (expected '$1'), colour at column 600: $(pixels "$work/s.png" 310 20)"
}
# press_logged KEY PATTERN: presses the key until the log gains a line matching the pattern (a key
# the busy machine lost before the focus came is pressed again; one that arrived is not).
press_logged() {
  local key=$1 n _
  n=$(log_count "$2")
  for _ in $(seq 1 10); do
    press "$key"
    e2e_poll 30 logged $((n + 1)) "$2" && return 0
  done
  fail "'$key' never logged '$2'"
}

registered=nyyy unregistered=yynn registered_mirrored=yyyn unregistered_mirrored=nnyy
e2e_start "$viewer"
wait_first_picture
press_until d shot_check signature_is "$registered" ||
  fail "at the start (registered, not mirrored) the depth thumbnail reads '$(depth_signature)'"
expect_state "$registered" 600 "at the start"
echo "ok: registered at the start"

press_logged g "registration off: depth from its own camera"
expect_state "$unregistered" 600 "after 'g'"
press_logged x "mirror on"
expect_state "$unregistered_mirrored" 39 "after 'g' and 'x'"
press_logged g "registration on: depth seen from the colour camera"
expect_state "$registered_mirrored" 39 "after 'g', 'x' and 'g'"
press_logged x "mirror off"
expect_state "$registered" 600 "after 'g', 'x', 'g' and 'x'"
echo "ok: 'g' and 'x' change the depth and colour pictures as the device lays them out"

# Infrared: the depth camera's own view, registration off; back with colour.
press_logged i "registration off while infrared shows"
e2e_poll 100 shot_check thumb_is_grey || fail "after 'i' the picture is not infrared"
e2e_poll 100 shot_check signature_is "$unregistered" ||
  fail "while infrared shows the depth thumbnail reads '$(depth_signature)', expected unregistered"
press_logged i "registration on again with colour"
expect_state "$registered" 600 "after 'i' twice"
# 'g' while infrared shows: registration stays off when colour returns.
press_logged i "registration off while infrared shows"
press_logged g "registration: stays off when colour returns"
press_logged i "Adding generator typeXN_NODE_TYPE_IMAGE"
e2e_poll 100 shot_check thumb_is_color || fail "after 'i' the picture is not colour again"
expect_state "$unregistered" 600 "after 'g' under infrared and back to colour"
logged 2 "registration on again with colour" && fail "registration came back although 'g' turned it off"
echo "ok: registration is off while infrared shows, back with colour unless 'g' turned it off"
check_esc_stop_lines

# A recording plays as it was recorded.
e2e_start "$viewer" "$demo"
wait_first_picture
press_logged x "mirror: a recording plays as it was recorded, it can't be mirrored"
press_logged g "registration: a recording plays as it was recorded, it can't be registered again"
e2e_escape
[ "$rc" = 0 ] || fail "Esc ended the recording's viewer with status $rc"
echo "ok: on a recording 'x' and 'g' say they can't"

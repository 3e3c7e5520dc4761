# Shared by the viewer's end-to-end scripts (sourced after e2e_lib.bash, not a test itself):
# OpenNI reading a module list of our own (mock nodes, codecs, recorder: no sensor module, so no
# device is ever found), the demo recording, the synthetic scene it holds, and where the viewer's
# camera puts a point of that scene.

# $viewer runs the viewer with GL's point sprites, the path GPU users take (on software GL, as in CI,
# the viewer would stamp the points on the CPU: viewer_stamped_points.sh runs that path). It execs
# the program, so its process id, arguments and exit status are the program's own.
[ -x "$build/depthviewer" ] || fail "$build/depthviewer is missing"
mkdir -p "$work/bin"
viewer="$work/bin/depthviewer"
printf '#!/bin/sh\nexec "%s" --dev-off splat "$@"\n' "$build/depthviewer" >"$viewer"
chmod +x "$viewer"
demo="$build/data/demo.oni"

"$build/oni-modules" "$work/ni" || fail "cannot write the OpenNI module list"
export OPEN_NI_INSTALL_PATH="$work/ni"

# The synthetic scene the demo recording holds: $scene_width, $scene_height, $scene_half_hfov,
# $scene_half_vfov, $scene_wall_depth, $scene_box_depth, $scene_box_size, $scene_box_top.
scene="$build/tests/e2e_scene_geometry"
[ -x "$scene" ] || fail "$scene is missing"
eval "$("$scene")"

# The software sensor (an OpenNI module of the build): $softdevice is the OPEN_NI_INSTALL_PATH that
# makes OpenNI load it. need_software_sensor fails unless the build made it; use_software_sensor
# also exports it for the rest of the script.
softdevice="$build/softdevice"
need_software_sensor() {
  [ -f "$softdevice/var/lib/ni/modules.xml" ] || fail "the software sensor's module list is missing"
}
# DV_E2E_RUNTIME=openni2 puts the software sensor's OpenNI 2 driver in its place: OpenNI 1 keeps the
# module list without a sensor, and OpenNI 2 loads the build's private folder (its libOpenNI2 with
# the driver beside it). What differs between the two runs is here: $sw_list_line (the device's
# line in --list-devices), $sw_setup_lines (lines of a found device's set-up, as the log has them
# after the prefix), $sw_gone_line (the line an unplug writes), $sw_info_name (how the information
# line names the device).
sw_runtime=${DV_E2E_RUNTIME:-openni1}
case $sw_runtime in
  openni1)
    sw_list_line='depthviewer SoftDevice 1.0.0.0 at softdevice/DV-SOFT-0001'
    sw_setup_lines=('Init device\.\.\.' 'Enumerate devicesstatus:OK' 'Found1devices connected'
      'Creating production tree for device [0-9]*status:OK' 'Starting XN_NODE_TYPE_DEPTH generatorstatus:OK'
      'Starting XN_NODE_TYPE_IMAGE generatorstatus:OK')
    sw_gone_line='The device stopped delivering frames: The device is not connected!'
    sw_info_name='depthviewer software depth sensor (simulation)'
    ;;
  openni2)
    sw_list_line='depthviewer SoftDevice at dvsoft://DV-SOFT-0001'
    sw_setup_lines=('Init device\.\.\.' 'Found0devices connected' 'Found1OpenNI 2 devices connected'
      'Opened depthviewer SoftDevice at dvsoft://DV-SOFT-0001 through OpenNI 2'
      'Starting XN_NODE_TYPE_DEPTH stream through OpenNI 2: OK' 'Starting XN_NODE_TYPE_IMAGE stream through OpenNI 2: OK')
    # OpenNI 2 tells of an unplug twice, as an error state and as a disconnection, in either order
    # on a busy machine: the first one told is the reason given.
    sw_gone_line='The device stopped delivering frames: the device \(reports an error\|was disconnected\)'
    sw_info_name='SoftDevice DV-SOFT-0001 (OpenNI 2)'
    ;;
  *) fail "DV_E2E_RUNTIME is openni1 or openni2, not '$sw_runtime'" ;;
esac
use_software_sensor() {
  need_software_sensor
  if [ "$sw_runtime" = openni2 ]; then
    [ -e "$build/openni2/OpenNI2/Drivers/libdvsoftdevice2.so.0" ] || fail "the software OpenNI 2 driver is missing"
    export LD_LIBRARY_PATH="$build/openni2${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  else
    export OPEN_NI_INSTALL_PATH="$softdevice"
  fi
}

# Xvfb resets itself when its last client leaves and refuses connections meanwhile; one idle
# client held for the whole run keeps the server up between the programs.
e2e_hold_display

# project COLUMN ROW DEPTH_MM: window pixel "x y" where the viewer draws the recorded sample: the
# sensor's projective-to-world conversion (the recording's field of view), z mirrored, the scene
# tilted 20 degrees about x, the orbit camera 2000 mm away (60 degree vertical field of view).
project() {
  awk -v px="$1" -v py="$2" -v d="$3" -v w="$scene_width" -v h="$scene_height" \
      -v hh="$scene_half_hfov" -v hv="$scene_half_vfov" 'BEGIN {
    pi = atan2(0, -1); th = sin(hh) / cos(hh); tv = sin(hv) / cos(hv)
    X = (px / w - 0.5) * d * 2 * th; Y = (0.5 - py / h) * d * 2 * tv; Z = -d
    a = 20 * pi / 180
    y = Y * cos(a) - Z * sin(a); z = Y * sin(a) + Z * cos(a)
    ez = z - 2000; f = 384 / (sin(pi / 6) / cos(pi / 6))
    printf "%d %d\n", 512 + X / -ez * f, 384 - y / -ez * f }'
}

# scene_color COLUMN ROW [FRAME]: "r g b" the recording holds at that pixel in that frame (default 1).
scene_color() { "$scene" colour "${3:-1}" "$1" "$2"; }
# box_left FRAME: the box's left column in that frame.
box_left() { "$scene" box-left "$1"; }

# The colour thumbnail (a quarter of the picture at window (160, 0)) where it shows the scene's wall,
# picture pixel (600, 80): thumb_wall prints its "r g b" in the shot $work/s.png; thumb_is_color
# holds when that is the scene's colour, thumb_is_grey when it is grey (infrared).
thumb_wall() { pixels "$work/s.png" $((160 + 600 / 4)) $((80 / 4)); }
thumb_is_color() { near "$(thumb_wall)" "$(scene_color 600 80)" 16; }
thumb_is_grey() {
  local r g b
  read -r r g b <<<"$(thumb_wall)"
  [ "$r" = "$g" ] && [ "$g" = "$b" ]
}

# wait_first_picture [TENTHS]: waits (30 s by default) until the colour thumbnail shows the scene,
# the first frame drawn; fails otherwise. $work/s.png then holds that shot.
wait_first_picture() {
  e2e_poll "${1:-300}" shot_check thumb_is_color || fail "the colour thumbnail never showed the scene: $(thumb_wall)"
}

# check_esc_stop_lines: Esc ends the viewer with status 0, after the sensor's stop lines in order.
check_esc_stop_lines() {
  local expected got
  e2e_escape
  [ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"
  expected=$'stop called\ntrying to lock\ntrying to stop thread\nreleasing all nodes\nreleasing context\nreleasing depth texture & pixels\nreleasing image texture & pixels\nfull stopped'
  got=$(sed -n 's/^ofxOpenNIDevice\[[0-9]*\]: \(stop called\|trying to lock\|trying to stop thread\|releasing all nodes\|releasing context\|releasing depth texture & pixels\|releasing image texture & pixels\|full stopped\)$/\1/p' "$log" | head -n 8)
  [ "$got" = "$expected" ] || fail "the sensor's stop lines were: $got"
}

# box_in_thumb PICTURE_WIDTH PICTURE_HEIGHT: the box's left column (in the scene's 640 columns) in the
# colour picture, read from the colour thumbnail of the shot $work/s.png (the picture squeezed into
# 160 x 120 at window (160, 0); any picture size shows the scene's view, so a scene column is a
# quarter of it there); empty when the thumbnail shows no box. The box is in the scene's colour, or
# in $box_colour ("r g b") where that is set (the software sensor's second device has a blue box).
box_in_thumb() {
  local row=$(((scene_box_top + scene_box_size / 2) * $1 / 640 * 120 / $2)) x r g b box
  box=${box_colour:-$(scene_color $((40 + 60)) 240 1)}  # frame 1: the box spans columns 40 to 159
  while read -r x r g b; do
    if near "$r $g $b" "$box" 12; then
      echo $((x * 4))
      return
    fi
  done < <(convert "$work/s.png" -crop "160x1+160+$row" +repage -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p')
}

# box_registered GRID PICTURE_WIDTH PICTURE_HEIGHT: a screenshot in which the box is whole in the
# picture and its right part, at box depth, is drawn in the box's colour where the camera puts it.
# GRID is the cloud's sampling step in scene columns (4 for 640-column depth, 8 for 320). Sets
# $left (the box's column) and $hits (of 9 points).
box_registered() {
  local grid=$1 box col row at
  box=${box_colour:-$(scene_color $((40 + 60)) 240 1)}
  window_shot "$work/s.png"
  left=$(box_in_thumb "$2" "$3")
  # Near the picture's centre a wall point in the box's colour (unregistered) would project onto
  # nearly the same pixel as a box point: only boxes whose right part is well off the centre count.
  if [ -n "$left" ] && [ "$left" -gt 8 ] && [ $((left + scene_box_size)) -lt $((scene_width - 8)) ] &&
    { [ $((left + 108)) -lt $((scene_width / 2 - 96)) ] || [ $((left + 96)) -gt $((scene_width / 2 + 96)) ]; }; then
    hits=0 at=()
    # Columns of the box's right part on the cloud's grid, the box's middle rows.
    for col in $(((left + 96) / grid * grid)) $(((left + 104) / grid * grid)) $(((left + 108) / grid * grid)); do
      for row in $((220 / grid * grid)) 240 $((260 / grid * grid)); do
        at+=($(project "$col" "$row" "$scene_box_depth"))
      done
    done
    while read -r r g b; do
      near "$r $g $b" "$box" 30 && hits=$((hits + 1))
    done < <(pixels "$work/s.png" "${at[@]}")
    [ "$hits" -ge 7 ] && return 0
    echo "note: box at column $left, $hits of 9 box points in the box's colour"
  fi
  return 1
}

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

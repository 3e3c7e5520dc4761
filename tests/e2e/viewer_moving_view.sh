#!/usr/bin/env bash
# End-to-end: a view that moves every frame (--dev-drag swings the camera a step each frame) where
# GL rasterises in software: its background is not read back (the points are stamped over a kept
# copy of the gradient and the grid and axes are drawn after them), and the picture is the one the
# background read back every frame gives (--dev-off unread), pixel for pixel, and the one GL's
# sprites give, up to a pixel moved here and there by rounding.
# Skipped where GL is not software (the viewer then draws sprites anyway).
# Usage: viewer_moving_view.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

shoot() {  # shoot NAME OPTIONS...: a snapshot of frame 40 of the demo, the camera moving all along
  local name=$1
  shift
  "$@" --dev-drag --snapshot "$work/$name.png" --frames 40 "$demo" >"$work/$name.log" 2>&1 ||
    fail "the $name snapshot failed: $(tail -n 3 "$work/$name.log")"
  # The information line shows rates that vary from run to run: the window above it is compared.
  convert "$work/$name.png" -crop 1024x740+0+0 +repage "$work/$name-top.png"
}
shoot unread "$build/depthviewer"
if ! grep -q 'software GL: the point cloud is drawn on the CPU over a kept background' "$work/unread.log"; then
  echo "skip: GL here is not software, the viewer draws sprites"
  exit 0
fi
grep -q "a moving view's background is drawn, not read back" "$work/unread.log" ||
  fail "the viewer did not say a moving view is not read back"
shoot read "$build/depthviewer" --dev-off unread
! grep -q "not read back" "$work/read.log" || fail "--dev-off unread still left the moving view unread"
shoot sprites "$viewer"
differing() { compare -metric AE "$work/$1-top.png" "$work/$2-top.png" null: 2>&1 || true; }
[ "$(differing unread read)" = 0 ] ||
  fail "the moving view unread and read back differ in '$(differing unread read)' pixels"
echo "ok: a moving view drawn without reading back is the one read back every frame"
d=$(differing unread sprites)
[ "$d" -le 400 ] 2>/dev/null || fail "the moving view unread and GL's sprites differ in '$d' pixels"
echo "ok: a moving view drawn without reading back and GL's sprites differ in $d pixels"
# The moved view is one: the camera's swing changed the picture from the first view's.
"$build/depthviewer" --snapshot "$work/still.png" --frames 40 "$demo" >"$work/still.log" 2>&1 || fail "the still snapshot failed"
convert "$work/still.png" -crop 1024x740+0+0 +repage "$work/still-top.png"
[ "$(differing unread still)" -gt 10000 ] || fail "--dev-drag did not move the view ($(differing unread still) pixels changed)"
echo "ok: --dev-drag moved the view"

#!/usr/bin/env bash
# End-to-end: the viewer's points stamped on the CPU, the path it takes where GL rasterises in
# software (the other viewer scripts pass `--dev-off splat` and draw GL's round sprites, the path
# of GPU users):
#  - a snapshot of the demo recording with stamping shows what the snapshot drawn with GL's sprites
#    shows, up to a pixel moved here and there by rounding (a few dozen of the window's 786,432);
#  - a live window with stamping draws the cloud: the wall's samples where the camera puts them, in
#    their colours, over the grid, frame after frame over the kept background, with no fallback.
# Skipped where GL is not software (the viewer then draws sprites anyway).
# Usage: viewer_stamped_points.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"
stamping="$build/depthviewer"  # without --dev-off: every economy on

"$stamping" --snapshot "$work/stamped.png" --frames 20 "$demo" >"$work/stamped.log" 2>&1 ||
  fail "the stamped snapshot failed: $(tail -n 3 "$work/stamped.log")"
if ! grep -q 'software GL: the point cloud is drawn on the CPU over a kept background' "$work/stamped.log"; then
  echo "skip: GL here is not software, the viewer draws sprites"
  exit 0
fi
"$viewer" --snapshot "$work/sprites.png" --frames 20 "$demo" >"$work/sprites.log" 2>&1 ||
  fail "the snapshot drawn with GL's sprites failed: $(tail -n 3 "$work/sprites.log")"
! grep -q 'drawn on the CPU' "$work/sprites.log" || fail "--dev-off splat still stamped the points"
# The information line at the bottom shows the drawing and sensor rates, which vary with the
# machine's pace from run to run: the window above it is compared.
for shot in stamped sprites; do convert "$work/$shot.png" -crop 1024x740+0+0 +repage "$work/$shot-top.png"; done
differing=$(compare -metric AE "$work/stamped-top.png" "$work/sprites-top.png" null: 2>&1 || true)
[ "$differing" -le 400 ] 2>/dev/null || fail "stamped points and GL's sprites differ in '$differing' pixels"
echo "ok: stamped points and GL's sprites differ in $differing pixels"

e2e_start "$stamping" "$demo"
e2e_wait_log "drawn on the CPU" 100 "the live viewer ended" || fail "the live viewer did not say it stamps the points"
# wall_hits FILE: how many of six wall samples show their colour where the camera puts them.
wall_hits() {
  local hits=0 sx sy
  for xy in "100 40" "320 60" "540 40" "200 140" "440 150" "320 20"; do
    set -- $xy
    read -r sx sy <<<"$(project "$1" "$2" "$scene_wall_depth")"
    near "$(pixels "$work/live.png" "$sx" "$sy")" "$(scene_color "$1" "$2")" 20 && hits=$((hits + 1))
  done
  echo "$hits"
}
# Several pictures in a row: the first frames after the window opens are GL's, the later ones
# stamped over the background kept from the frame before.
shown=0
for _ in $(seq 1 150); do
  window_shot "$work/live.png"
  if [ "$(wall_hits)" -ge 5 ] && [ "$(colour_count "$work/live.png" 'rgb(255,255,255)' 10%)" -ge 500 ]; then
    shown=$((shown + 1))
    [ "$shown" -ge 3 ] && break
  fi
  kill -0 "$pid" 2>/dev/null || fail "the viewer ended"
  sleep 0.2
done
[ "$shown" -ge 3 ] || fail "the stamped cloud did not show the wall's samples over the grid ($(wall_hits) of 6)"
! grep -q 'drawing the point cloud with GL' "$log" || fail "the stamping fell back to GL: $(grep 'with GL' "$log")"
echo "ok: the live window shows the stamped cloud over the grid"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"
echo "ok: Esc ends the stamped viewer with status 0"

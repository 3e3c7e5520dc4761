#!/usr/bin/env bash
# End-to-end: the cloud made on the GPU from each depth frame (--dev-points gpu: a vertex shader
# unprojects, limits and colours the samples) looks like the cloud built on the CPU and drawn with
# GL's sprites (the path of GPU users before): snapshots of the demo recording in each colour mode,
# at other steps and sizes and with the camera moving, differ by a pixel here and there at most.
# Where GL is software, the viewer makes the cloud on the CPU by itself (it stamps the points,
# cheaper there), and --dev-points cpu keeps it there anywhere.
# Usage: viewer_gpu_cloud.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

shoot() {  # shoot NAME PROGRAM OPTIONS...: a snapshot of frame 20 of the demo, the window above the information line
  local name=$1
  shift
  "$@" --snapshot "$work/$name.png" --frames 20 "$demo" >"$work/$name.log" 2>&1 ||
    fail "the $name snapshot failed: $(tail -n 3 "$work/$name.log")"
  convert "$work/$name.png" -crop 1024x740+0+0 +repage "$work/$name-top.png"
}
differing() { compare -metric AE "$work/$1-top.png" "$work/$2-top.png" null: 2>&1 || true; }

shoot first "$build/depthviewer" --dev-points gpu
if ! grep -q 'the point cloud is made on the GPU from each depth frame' "$work/first.log"; then
  grep -q 'the point cloud is made on the CPU' "$work/first.log" || fail "the viewer did not say where the cloud is made"
  echo "skip: this GL runs no vertex shader of GL 3.0"
  exit 0
fi
cases=("the picture|" "depth map|--colours depth" "height map|--colours height" "one colour|--colours single"
  "every pixel|--step 1 --point-size 1" "every 2nd, big points|--step 2 --point-size 9" "every 8th|--step 8"
  "moving camera|--dev-drag" "moving camera, depth map|--dev-drag --colours depth")
for c in "${cases[@]}"; do
  name=${c%%|*}
  read -r -a options <<<"${c#*|}"
  shoot gpu "$build/depthviewer" --dev-points gpu "${options[@]}"
  shoot cpu "$viewer" "${options[@]}"
  d=$(differing gpu cpu)
  [ "$d" -le 100 ] 2>/dev/null || fail "$name: the GPU's cloud and the CPU's differ in '$d' pixels"
  echo "ok: $name: the GPU's cloud and the CPU's differ in $d pixels"
done

shoot auto "$build/depthviewer"
if grep -q 'drawn on the CPU over a kept background' "$work/auto.log"; then
  ! grep -q 'made on the GPU' "$work/auto.log" || fail "on software GL the viewer made the cloud on the GPU"
  echo "ok: on software GL the viewer makes the cloud on the CPU by itself"
else
  grep -q 'made on the GPU' "$work/auto.log" || fail "on a GPU the viewer did not make the cloud there"
  echo "ok: on a GPU the viewer makes the cloud there by itself"
fi
shoot cpu "$build/depthviewer" --dev-points cpu
! grep -q 'made on the GPU' "$work/cpu.log" || fail "--dev-points cpu made the cloud on the GPU"
echo "ok: --dev-points cpu keeps the cloud on the CPU"

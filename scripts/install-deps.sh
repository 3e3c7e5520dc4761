#!/usr/bin/env bash
# Installs everything the viewer and its tests need, from Debian packages only.
#
# Sensor module: libopenni-sensor-pointclouds0 drives both the Kinect (Xbox 360 model) and the
# PrimeSense devices (Xtion, Carmine); libopenni-sensor-primesense0 drives only the latter. The two
# conflict, so only one can be installed: set DV_SENSOR_MODULE=libopenni-sensor-primesense0 to
# pick that one instead (apt-get then removes the other). The tests never use either.
set -euo pipefail
sensor_module=${DV_SENSOR_MODULE:-libopenni-sensor-pointclouds0}
case "$sensor_module" in
  libopenni-sensor-pointclouds0 | libopenni-sensor-primesense0) ;;
  *) echo "DV_SENSOR_MODULE must be libopenni-sensor-pointclouds0 or libopenni-sensor-primesense0" >&2; exit 2 ;;
esac
pkgs=(
  build-essential cmake pkg-config
  freeglut3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri
  libfreeimage-dev libopenni-dev libopenni0 "$sensor_module"
  libopenni2-dev openni2-utils # the software sensor's OpenNI 2 driver, and NiViewer2 to look at it
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-apps imagemagick
  clang-format
  help2man lintian man-db # the package: its man page is made from --help; lintian checks the .deb
  python3-meshio # the tests read exported point clouds (PLY) with a reader the project did not write
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q </dev/null
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

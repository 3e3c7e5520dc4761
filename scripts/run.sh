#!/usr/bin/env bash
# Installs what is needed, builds, and runs the viewer: on the first depth sensor OpenNI finds, or,
# with none plugged in, on the demo recording the build makes. With no display it draws under a
# private Xvfb, writes a snapshot PNG of the window (the viewer's own --snapshot) and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The viewer and everything the README talks about: its recording probe, the demo recording, the
# software sensor, the recording tools and the man page (those this checkout has).
have=$(cmake --build build --target help | awk '{print $2}')
targets=()
for t in depthviewer depthviewer-probe demo_recording dvsoftdevice oni-maker oni-modules sensor-soak manpage; do
  grep -qx "$t" <<<"$have" && targets+=("$t")
done
cmake --build build -j "$(nproc)" --target "${targets[@]}"

source=()
if ./build/depthviewer --list-devices | grep -q '^no depth device found'; then
  echo "no depth sensor found: playing the demo recording (build/data/demo.oni)"
  source=("$root/build/data/demo.oni")
else
  echo "depth sensor: $(./build/depthviewer --list-devices | head -n 1)"
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec ./build/depthviewer "${source[@]}"
fi
. scripts/xvfb-env.sh
dv_ensure_display
shot="$root/build/depthviewer-snapshot.png"
./build/depthviewer --snapshot "$shot" --frames "${DV_SNAPSHOT_FRAMES:-60}" "${source[@]}" >"$root/build/depthviewer-snapshot.log" 2>&1 ||
  { tail -n 20 "$root/build/depthviewer-snapshot.log" >&2; exit 1; }
echo "snapshot: $shot"

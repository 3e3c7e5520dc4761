#!/usr/bin/env bash
# Installs what is needed, builds, and runs the viewer. With no display it runs the viewer under a
# private Xvfb for a few seconds and leaves a PNG screenshot of the window, printing its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target depthviewer
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec ./build/depthviewer
fi
. scripts/xvfb-env.sh
dv_ensure_display
./build/depthviewer &
pid=$!
sleep "${DV_SHOT_AFTER:-4}"
shot="$root/build/depthviewer-screenshot.png"
# The window has no title and there is no window manager: find it by its size, else take the screen.
win=$(xwininfo -root -children | awk '/1024x768/{print $1; exit}')
if [ -n "$win" ]; then
  # With no window manager GLUT leaves the window at (-1,-1); move it on screen so none is clipped.
  xdotool windowmove "$win" 0 0 && sleep 0.5
  xwd -id "$win" -silent | convert xwd:- "$shot"
else
  xwd -root -silent | convert xwd:- "$shot"
fi
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "screenshot: $shot"

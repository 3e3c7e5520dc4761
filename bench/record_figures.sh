#!/usr/bin/env bash
# Figures for recording and export (run by hand, not by the tests): the viewer plays the demo
# recording in a window, records it with 'r' for SECONDS (default 60) and stops with Esc; then it
# runs as long again without recording. Prints frames written and dropped while recording, the
# frames a second drawn with and without recording, the file size per minute, and the median time
# of five point-cloud exports ('p').
# Usage: bench/record_figures.sh <build-dir> [SECONDS]   (needs $DISPLAY, e.g. Xvfb)
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir> [SECONDS]}" && pwd)
seconds=${2:-60}
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
"$build/oni-modules" "$work/ni" >/dev/null
export OPEN_NI_INSTALL_PATH="$work/ni"
cd "$work"

window() {
  local w _
  for _ in $(seq 1 300); do
    w=$(xwininfo -root -children | awk '/1024x768/{print $1; exit}')
    [ -n "$w" ] && xwininfo -id "$w" | grep -q IsViewable && { echo "$w"; return; }
    sleep 0.1
  done
  echo "no window" >&2
  exit 1
}

run() {  # run LOG RECORD(0/1): the viewer for $seconds, with or without recording, then Esc
  "$build/depthviewer" "$build/data/demo.oni" >"$1" 2>&1 &
  pid=$!
  local w
  w=$(window)
  xdotool windowfocus "$w"
  sleep 1
  if [ "$2" = 1 ]; then xdotool key r; fi
  sleep "$seconds"
  if [ "$2" = 1 ]; then
    for _ in 1 2 3 4 5; do xdotool key p; sleep 0.3; done
  fi
  xdotool key Escape
  wait "$pid" || true
  pid=""
}

run "$work/rec.log" 1
run "$work/plain.log" 0
line=$(grep -o 'recorded depthviewer-.*' "$work/rec.log")
file=$(sed -n 's/^recorded \([^:]*\):.*/\1/p' <<<"$line")
written=$(sed -n 's/.*: \([0-9]*\) frames in \([0-9.]*\) s, \([0-9]*\) dropped.*/\1 \2 \3/p' <<<"$line")
read -r frames secs dropped <<<"$written"
bytes=$(stat -c %s "$file")
echo "recording: $frames frames written in $secs s, $dropped dropped"
awk -v b="$bytes" -v s="$secs" 'BEGIN { printf "file size: %.1f MB a minute (%d bytes in %.1f s)\n", b / s * 60 / 1e6, b, s }'
echo "drawn while recording: $(grep -o '[0-9.]* frames a second' "$work/rec.log" | tail -1)"
echo "drawn without recording: $(grep -o '[0-9.]* frames a second' "$work/plain.log" | tail -1)"
grep -o 'points, [0-9]* ms' "$work/rec.log" | awk '{print $2}' | sort -n |
  awk '{ a[NR] = $1 } END { printf "PLY export: median %d ms of %d (%s points each)\n", a[int((NR + 1) / 2)], NR, "all" }'
grep -o '([0-9]* points' "$work/rec.log" | head -1

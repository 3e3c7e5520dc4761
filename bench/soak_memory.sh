#!/usr/bin/env bash
# Memory soak (run by hand, not by the tests): the viewer plays a recording in a window for N
# minutes while keys sent by xdotool record ('r', a few seconds, then 'r' again), swap colour and
# infrared ('i', twice) and export the point cloud ('p'), over and over; the files it writes are
# removed as they come. Prints the private dirty memory (what the process itself wrote: Private_Dirty
# of /proc/PID/smaps_rollup) at the start and at the end of each minute:
#
#   start: private dirty K kB
#   minute 1: private dirty K kB, cycles C
#   ...
#
# With SOAK_PROGRAM=NiViewer, Debian's NiViewer plays the same recording instead, with no keys (it
# has no such actions), measured the same way.
#
#   bash bench/soak_memory.sh [BUILD_DIR]
#
# Environment: SOAK_MINUTES (3; 30 for the real figure), RECORDING (default BUILD_DIR/data/demo.oni,
# which has colour and infrared), SOAK_PROGRAM (depthviewer or NiViewer), START_SECONDS (10: the
# start figure is taken that long after the window shows), RECORD_SECONDS (5). Needs Xvfb and
# xdotool; uses $DISPLAY when it works, else starts a private Xvfb.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
root=$(cd "$here/.." && pwd)
minutes=${SOAK_MINUTES:-3}
recording=$(realpath "${RECORDING:-$build/data/demo.oni}")
program=${SOAK_PROGRAM:-depthviewer}
start_seconds=${START_SECONDS:-10}
record_seconds=${RECORD_SECONDS:-5}
[ -f "$recording" ] || { echo "no recording $recording" >&2; exit 2; }

# shellcheck source=/dev/null
. "$root/scripts/xvfb-env.sh"
dv_ensure_display >/dev/null
# shellcheck source=/dev/null
. "$root/tests/e2e/e2e_lib.bash"
e2e_hold_display

private_dirty() { awk '/^Private_Dirty:/ { print $2 }' "/proc/$pid/smaps_rollup"; }

cd "$work"
# A copy of its own: a build under way may write the demo again while it plays.
cp "$recording" "$work/soak.oni"
recording=$work/soak.oni
case "$program" in
  depthviewer) cmd=("$build/depthviewer" "$recording") ;;
  NiViewer)
    cmd=("$(command -v NiViewer)" "$recording")
    ;;
  *) echo "SOAK_PROGRAM is depthviewer or NiViewer" >&2; exit 2 ;;
esac

if [ "$program" = depthviewer ]; then
  e2e_start "${cmd[@]}"
else
  # NiViewer's window has no fixed size: wait for its process and its first swap instead.
  "${cmd[@]}" >"$log" 2>&1 </dev/null &
  pid=$!
fi
started=$SECONDS
sleep "$start_seconds"
kill -0 "$pid" 2>/dev/null || fail "$program ended"
echo "start: private dirty $(private_dirty) kB"

# One cycle: record a few seconds, swap to infrared and back, export the cloud. Each step waits for
# the line that says it was done (a busy machine may lose a key: it is sent again).
recorded() { [ "$(log_count 'recorded depthviewer-\|not kept')" -gt "$1" ]; }
exported() { [ "$(log_count 'point cloud: ')" -gt "$1" ]; }
cycle() {
  local n
  n=$(log_count 'recorded depthviewer-\|not kept')
  press r
  sleep "$record_seconds"
  press_until r recorded "$n" || fail "the recording did not end"
  press i
  sleep 2
  press i
  sleep 2
  n=$(log_count 'point cloud: ')
  press_until p exported "$n" || fail "the export did not end"
  rm -f "$work"/depthviewer-* "$work"/data/depthviewer-* 2>/dev/null || true
}

cycles=0
for minute in $(seq 1 "$minutes"); do
  end=$((started + start_seconds + minute * 60))
  while [ "$SECONDS" -lt "$end" ]; do
    if [ "$program" = depthviewer ]; then
      cycle
      cycles=$((cycles + 1))
    else
      sleep 1
    fi
  done
  kill -0 "$pid" 2>/dev/null || fail "$program ended"
  echo "minute $minute: private dirty $(private_dirty) kB, cycles $cycles"
done
if [ "$program" = depthviewer ]; then
  e2e_escape
else
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
fi

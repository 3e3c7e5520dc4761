#!/usr/bin/env bash
# Launch figures (run by hand, not by the tests): the time from starting a program to the buffer
# swap that first shows a frame of a recording, for depthviewer and NiViewer (Debian's openni-utils)
# under a private Xvfb, alternating, medians of RUNS runs. Figures:
#   first frame, 2 GB recording, cold   (the page cache emptied before each run; needs root)
#   first frame, 2 GB recording, warm
#   launch to first frame, demo recording (warm)
# Each is printed as one line "name: depthviewer X, NiViewer Y, ratio Z" (milliseconds; the ratio is
# depthviewer / NiViewer). Swaps are timed from outside with an LD_PRELOAD shim
# (bench/swap_clock.c); depthviewer logs which window frame first shows a frame of the source,
# NiViewer's first swap shows its first frame.
#
#   bash bench/launch_figures.sh [BUILD_DIR]
#
# Environment: RUNS (5), BIG_RECORDING (a 2 GB recording; default: made in a temporary folder with
# BUILD_DIR/oni-maker, 68000 compressed frames, about a minute, removed afterwards), RECORDING (the
# demo, default BUILD_DIR/data/demo.oni), BASELINE (another build folder: its depthviewer runs too,
# alternating, and gets lines of its own), COLD=0 leaves the cold figure out, SKIP_NIVIEWER=1 leaves
# NiViewer out (its columns then show "-").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
viewer=$build/depthviewer
demo=${RECORDING:-$build/data/demo.oni}
runs=${RUNS:-5}
[ -x "$viewer" ] || { echo "no $viewer: build first" >&2; exit 2; }
[ -f "$demo" ] || { echo "no recording $demo" >&2; exit 2; }
niviewer=$(command -v NiViewer || true)
[ "${SKIP_NIVIEWER:-0}" = 1 ] && niviewer=
baseline=
[ -n "${BASELINE:-}" ] && baseline=$(cd "$BASELINE" && pwd)/depthviewer
cold=${COLD:-1}
if [ "$cold" = 1 ] && ! { sync && echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; then
  echo "cannot empty the page cache (not root?): the cold figure is left out" >&2
  cold=0
fi

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../scripts/xvfb-env.sh
. "$here/../scripts/xvfb-env.sh"
dv_ensure_display >/dev/null

cc -shared -fPIC -O2 -o "$work/libswapclock.so" "$here/swap_clock.c" -ldl

big=${BIG_RECORDING:-}
if [ -z "$big" ]; then
  big=$work/big.oni
  echo "making a 2 GB recording ($big)..." >&2
  "$build/oni-maker" --frames 68000 --compressed "$big" >/dev/null
fi
echo "big recording: $(($(stat -c %s "$big") / 1000000)) MB; demo: $(basename "$demo"); $runs runs, display $DISPLAY" >&2

# swap_ns FILE N: the clock of the N-th swap (1 the first), empty while it has not happened.
swap_ns() {
  local v
  v=$(od -An -tu8 -j $((($2 - 1) * 8)) -N 8 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$v" ] && [ "$v" != 0 ] && echo "$v"
  return 0
}

# first_frame KIND PROGRAM RECORDING COLD: prints the milliseconds from launch to the swap showing
# the first frame, or "-" when none came within a minute.
first_frame() {
  local kind=$1 program=$2 recording=$3 chill=$4 clock=$work/clock.$RANDOM log=$work/log.$RANDOM
  : >"$clock"
  [ "$chill" = 1 ] && sync && echo 3 >/proc/sys/vm/drop_caches
  local t0
  t0=$(date +%s%N)
  DV_SWAP_CLOCK_FILE=$clock LD_PRELOAD=$work/libswapclock.so "$program" "$recording" >"$log" 2>&1 </dev/null &
  pid=$!
  local shown= frame=1 _
  for _ in $(seq 1 1200); do
    if [ "$kind" = depthviewer ]; then
      frame=$(sed -n 's/.*first frame of the source drawn: window frame \([0-9]*\).*/\1/p' "$log" | head -n1)
    fi
    [ -n "$frame" ] && shown=$(swap_ns "$clock" "$frame")
    [ -n "$shown" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  if [ -n "$shown" ]; then
    echo $(((shown - t0) / 1000000))
  else
    echo "-"
  fi
}

median() {  # the median of the numbers in file $1 ("-" when there are none)
  grep -v '^-$' "$1" 2>/dev/null | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'
}

# figure NAME RECORDING COLD: RUNS alternating runs of each program, then one line per viewer build.
figure() {
  local name=$1 recording=$2 chill=$3 run
  : >"$work/dv" && : >"$work/base" && : >"$work/ni"
  for run in $(seq 1 "$runs"); do
    first_frame depthviewer "$viewer" "$recording" "$chill" >>"$work/dv"
    [ -n "$niviewer" ] && first_frame niviewer "$niviewer" "$recording" "$chill" >>"$work/ni"
    [ -n "$baseline" ] && first_frame depthviewer "$baseline" "$recording" "$chill" >>"$work/base"
    echo "  $name, run $run: depthviewer $(tail -n1 "$work/dv")${niviewer:+, NiViewer $(tail -n1 "$work/ni")}${baseline:+, baseline $(tail -n1 "$work/base")}" >&2
  done
  local ni
  ni=$(median "$work/ni")
  line() {
    local dv
    dv=$(median "$1")
    echo "$2: depthviewer $dv, NiViewer $ni, ratio $(awk -v a="$dv" -v b="$ni" \
      'BEGIN { if (a != "-" && b != "-" && b > 0) printf "%.2f", a / b; else print "-" }')"
  }
  line "$work/dv" "$name"
  [ -n "$baseline" ] && line "$work/base" "$name (baseline build)"
  return 0
}

[ "$cold" = 1 ] && figure "first frame in ms, 2 GB recording, cold" "$big" 1
figure "first frame in ms, 2 GB recording, warm" "$big" 0
figure "launch to first frame in ms, demo recording" "$demo" 0

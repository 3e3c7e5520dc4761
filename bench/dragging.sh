#!/usr/bin/env bash
# Measures the viewer while its camera moves, beside NiViewer playing the same recording, under a
# private Xvfb with Mesa's software rasteriser: CPU milliseconds (user + system, all threads) per
# displayed frame, the frames counted from outside by bench/swap_counter.c. The viewer runs with
# --dev-drag, which swings the camera along a fixed path a step every frame as a left drag turns
# it; NiViewer has no 3D camera to drag, and redraws its whole window for every frame it shows
# anyway, so its figure is its window playing the recording. Each program runs RUNS times,
# alternating; the last line gives the medians and their ratio:
#
#   dragging: depthviewer X ms/frame, NiViewer Y ms/frame, ratio Z
#
#   bash bench/dragging.sh [BUILD_DIR]
#
# Environment: RECORDING (default BUILD_DIR/data/demo.oni), RUNS (5), SECONDS_MEASURED (10), WARMUP
# (3 s before measuring), VIEWER_OPTIONS (more depthviewer options, e.g. "--dev-off splat" or
# "--dev-points gpu"), BASELINE (another build folder whose viewer runs too, with --dev-drag,
# alternating: before and after a change), STILL=1 also measures the viewer with its camera still,
# INSTALL_NIVIEWER=1 installs openni-utils with apt-get when NiViewer is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
viewer=$build/depthviewer
recording=${RECORDING:-$build/data/demo.oni}
runs=${RUNS:-5}
measured=${SECONDS_MEASURED:-10}
warmup=${WARMUP:-3}
read -r -a extra <<<"${VIEWER_OPTIONS:-}"

[ -x "$viewer" ] || { echo "no $viewer: build first" >&2; exit 2; }
[ -f "$recording" ] || { echo "no recording $recording" >&2; exit 2; }
if ! command -v NiViewer >/dev/null 2>&1 && [ "${INSTALL_NIVIEWER:-0}" = 1 ]; then
  apt-get install -y openni-utils >/dev/null
fi
niviewer=$(command -v NiViewer || true)

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -shared -fPIC -O2 -o "$work/libswapcount.so" "$here/swap_counter.c" -ldl
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "could not start Xvfb" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
ticks=$(getconf CLK_TCK)

# measure NAME CMD...: one run; appends "ms_per_frame fps" to $work/NAME.
measure() {
  local name=$1 count=$work/count
  shift
  : >"$count"
  DV_SWAP_COUNT_FILE=$count LD_PRELOAD=$work/libswapcount.so "$@" >"$work/log" 2>&1 </dev/null &
  local pid=$!
  sleep "$warmup"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$name exited early: $(tail -n 3 "$work/log")" >&2
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  local s0 c0 t0 s1 c1 t1
  s0=$(od -An -tu8 "$count" | tr -d ' '); c0=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")
  t0=$(date +%s.%N)
  sleep "$measured"
  s1=$(od -An -tu8 "$count" | tr -d ' '); c1=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")
  t1=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v s="$((s1 - s0))" -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
    'BEGIN { printf "%.2f %.1f\n", (s > 0 ? c / hz * 1000 / s : 0), s / (t1 - t0) }' >>"$work/$name"
}
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print 0 }'; }

names=()
declare -A commands
add() { names+=("$1"); commands[$1]=$2; }
[ -n "$niviewer" ] && add NiViewer "$niviewer $recording"
add depthviewer "$viewer --dev-drag ${extra[*]:-} $recording"
[ -n "${BASELINE:-}" ] && add "depthviewer (baseline)" "$(cd "$BASELINE" && pwd)/depthviewer --dev-drag ${extra[*]:-} $recording"
[ "${STILL:-0}" = 1 ] && add "depthviewer, camera still" "$viewer ${extra[*]:-} $recording"

echo "recording $(basename "$recording"), $runs runs of ${measured}s (after ${warmup}s), $(nproc) cores" >&2
for run in $(seq 1 "$runs"); do
  for n in "${names[@]}"; do
    # shellcheck disable=SC2086
    measure "$n" ${commands[$n]} || true
    echo "  run $run $n: $(tail -n1 "$work/$n" 2>/dev/null) (ms/frame, displayed fps)" >&2
  done
done
for n in "${names[@]}"; do
  [ -s "$work/$n" ] && echo "$n: $(median "$work/$n") ms per displayed frame (median of $(wc -l <"$work/$n"))" >&2
done
dv=$(median "$work/depthviewer")
if [ -n "$niviewer" ] && [ -s "$work/NiViewer" ]; then
  ni=$(median "$work/NiViewer")
  echo "dragging: depthviewer $dv ms/frame, NiViewer $ni ms/frame, ratio $(awk -v a="$dv" -v b="$ni" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
else
  echo "dragging: depthviewer $dv ms/frame, NiViewer - ms/frame (not installed), ratio -"
fi

#!/usr/bin/env bash
# Every figure of depthviewer beside Debian's NiViewer, in one run (run by hand, not by the tests),
# both playing the same recording under a private Xvfb with Mesa's software rasteriser:
#
#   launch to first frame (demo)           ms from the start to the first frame on screen
#   first frame, 2 GB recording, cold      the same for a 2 GB recording, the page cache emptied
#   CPU per displayed frame, still         ms of CPU (user + system, every thread) per buffer swap
#   CPU per displayed frame, dragging      the same while a left drag turns the camera
#   PLY export                             ms of an export ('p') of one frame, as the viewer logs it
#   private dirty, start                   kB the process itself wrote (Private_Dirty of
#                                          /proc/PID/smaps_rollup) once it has played a while
#   private dirty, soak minute 1 / N       the same during bench/soak_memory.sh (play, record,
#                                          swap colour and infrared, export), at minutes 1 and N
#
# Each figure is the median of RUNS runs, the programs alternating (the soak runs once each).
# Buffer swaps are counted from outside (bench/swap_counter.c). Where another script measures a
# figure more closely, its lines are used: bench/launch_figures.sh (launch and the 2 GB recording),
# bench/dragging.sh (dragging). NiViewer has no 3D camera and no export: its dragging figure is its
# window playing, its export "-". The table ends with the ratio depthviewer / NiViewer and the goal.
#
#   bash bench/compare_niviewer.sh [BUILD_DIR]
#
# Environment: RECORDING (default BUILD_DIR/data/demo.oni), RUNS (5), SECONDS_MEASURED (10), WARMUP
# (3 s before measuring), SOAK_MINUTES (2; 30 for the real figure), BIG_RECORDING (a 2 GB recording
# for the cold figure when bench/launch_figures.sh is not there; without it that figure is "-"),
# SKIP_NIVIEWER=1 leaves NiViewer out, INSTALL_NIVIEWER=1 installs openni-utils with apt-get when
# NiViewer is missing, SKIP_SOAK=1 leaves the soak out. More depthviewer runs, measured still (CPU
# per frame and private dirty) and shown in rows of their own: BASELINE (another build folder: its
# viewer, alternating with this one, e.g. before and after a change), VARIANTS ("name=LEVERS" pairs
# separated by ';', LEVERS being what the viewer's --dev-off takes, e.g. "no on-demand=on-demand;
# smooth points=sprites"), CLOUD_VARIANTS ("name=OPTIONS" pairs, e.g. "step 1=--step 1"; "all" runs
# steps 2 and 1 and each colour mode), UNCAPPED=1 (without the 60 fps cap).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
viewer=$build/depthviewer
recording=$(realpath "${RECORDING:-$build/data/demo.oni}")
runs=${RUNS:-5}
measured=${SECONDS_MEASURED:-10}
warmup=${WARMUP:-3}
soak_minutes=${SOAK_MINUTES:-2}

[ -x "$viewer" ] || { echo "no $viewer: build first" >&2; exit 2; }
[ -f "$recording" ] || { echo "no recording $recording" >&2; exit 2; }
if ! command -v NiViewer >/dev/null 2>&1 && [ "${INSTALL_NIVIEWER:-0}" = 1 ]; then
  apt-get install -y openni-utils >/dev/null
fi
niviewer=$(command -v NiViewer || true)
[ "${SKIP_NIVIEWER:-0}" = 1 ] && niviewer=

work=$(mktemp -d)
xvfb_pid=
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -shared -fPIC -O2 -o "$work/libswapcount.so" "$here/swap_counter.c" -ldl

# A private server: nothing else draws on it. -noreset: it stays up between the programs.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "could not start Xvfb" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }  # utime + stime, all threads
swaps() { od -An -tu8 "$1" | tr -d ' '; }
private_dirty() { awk '/^Private_Dirty:/ { print $2 }' "/proc/$1/smaps_rollup"; }
now_ms() { date +%s%3N; }

# launch NAME: starts the program (depthviewer or NiViewer) on the recording with its swaps counted
# in $count and its output in $work/log, from a folder of its own (an export lands there); $pid.
launch() {
  count=$work/count.$RANDOM
  : >"$count"
  mkdir -p "$work/cwd"
  local cmd=("$viewer" "$recording")
  [ "$1" = NiViewer ] && cmd=("$niviewer" "$recording")
  if [ -n "${extra_cmd[$1]:-}" ]; then
    # shellcheck disable=SC2206
    cmd=(${extra_cmd[$1]} "$recording")
  fi
  (cd "$work/cwd" && DV_SWAP_COUNT_FILE=$count LD_PRELOAD=$work/libswapcount.so exec "${cmd[@]}") \
    >"$work/log" 2>&1 </dev/null &
  pid=$!
}
finish() {
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  rm -rf "$work/cwd"
}
# first_swap_ms NAME [RECORDING]: ms from the start to the first buffer swap (a simple stand-in for
# the first frame on screen: bench/launch_figures.sh tells that frame apart when it is there).
first_swap_ms() {
  local t0 t1
  local saved=$recording
  recording=${2:-$recording}
  t0=$(now_ms)
  launch "$1"
  recording=$saved
  for _ in $(seq 1 1200); do
    [ "$(swaps "$count")" -ge 1 ] 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.025
  done
  t1=$(now_ms)
  [ "$(swaps "$count")" -ge 1 ] 2>/dev/null && echo $((t1 - t0)) || echo -
  finish
}
# cpu_per_frame: ms of CPU per buffer swap of $pid over $measured seconds.
cpu_per_frame() {
  local s0 c0 s1 c1
  s0=$(swaps "$count")
  c0=$(cpu_ticks "$pid")
  sleep "$measured"
  s1=$(swaps "$count")
  c1=$(cpu_ticks "$pid")
  awk -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v hz="$ticks" 'BEGIN { if (s > 0) printf "%.2f", c / hz * 1000 / s; else print "-" }'
}
viewer_window() { xwininfo -root -children | awk '/ 1024x768\+/ { print $1; exit }'; }
# still NAME: CPU per displayed frame with nothing moving, and the private dirty memory after it.
still() {
  launch "$1"
  sleep "$warmup"
  kill -0 "$pid" 2>/dev/null || { echo "- -"; finish; return; }
  echo "$(cpu_per_frame) $(private_dirty "$pid")"
  finish
}
# drag NAME: CPU per displayed frame while a left drag circles over the window (depthviewer's
# camera turns; NiViewer's window just plays).
drag() {
  launch "$1"
  sleep "$warmup"
  local win=""
  if [ "$1" = depthviewer ]; then
    win=$(viewer_window)
    [ -n "$win" ] && xdotool mousemove --window "$win" 512 384 mousedown 1
    (
      local a=0
      while :; do
        a=$(((a + 5) % 360))
        xdotool mousemove --window "$win" \
          "$(awk -v a=$a 'BEGIN { printf "%d", 512 + 150 * cos(a * 3.14159 / 180) }')" \
          "$(awk -v a=$a 'BEGIN { printf "%d", 384 + 100 * sin(a * 3.14159 / 180) }')" 2>/dev/null || exit 0
        sleep 0.016
      done
    ) &
    local mover=$!
  fi
  cpu_per_frame
  if [ -n "$win" ]; then
    kill "$mover" 2>/dev/null || true
    wait "$mover" 2>/dev/null || true
    xdotool mouseup 1 2>/dev/null || true
  fi
  echo
  finish
}
# ply: the viewer's own figure for five exports ('p'), the median of the ms it logs.
ply() {
  launch depthviewer
  sleep "$warmup"
  local win
  win=$(viewer_window)
  for n in 1 2 3 4 5; do
    xdotool windowfocus "$win" 2>/dev/null || true
    xdotool key --window "$win" p
    for _ in $(seq 1 100); do
      [ "$(grep -c 'point cloud: ' "$work/log" || true)" -ge "$n" ] && break
      sleep 0.1
    done
  done
  grep -o 'points, [0-9]* ms' "$work/log" | awk '{ print $2 }' | sort -n |
    awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'
  finish
}

median() {  # the median of the numbers on standard input ("-" without any)
  grep -E '^[0-9.]+$' | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'
}

programs=(depthviewer)
[ -n "$niviewer" ] && programs+=(NiViewer)
# The extra depthviewer runs (still figures only).
declare -A extra_cmd
extras=()
add_extra() { extras+=("$1"); extra_cmd[$1]=$2; }
[ -n "${BASELINE:-}" ] && add_extra "baseline" "$(cd "$BASELINE" && pwd)/depthviewer"
[ "${UNCAPPED:-0}" = 1 ] && add_extra "uncapped" "$viewer --dev-off cap"
cloud_variants=${CLOUD_VARIANTS:-}
if [ "$cloud_variants" = all ]; then
  cloud_variants="step 2=--step 2;step 1=--step 1;depth map=--colours depth;height=--colours height;one colour=--colours single"
fi
if [ -n "$cloud_variants" ]; then
  IFS=';' read -r -a pairs <<<"$cloud_variants"
  for v in "${pairs[@]}"; do add_extra "${v%%=*}" "$viewer ${v#*=}"; done
fi
if [ -n "${VARIANTS:-}" ]; then
  IFS=';' read -r -a pairs <<<"$VARIANTS"
  for v in "${pairs[@]}"; do add_extra "${v%%=*}" "$viewer --dev-off ${v#*=}"; done
fi
echo "recording $(basename "$recording"), $runs runs, ${measured}s measured after ${warmup}s, display $DISPLAY, $(nproc) cores" >&2

declare -A fig  # fig[figure,program] = value
for run in $(seq 1 "$runs"); do
  for p in "${programs[@]}"; do
    read -r cpu dirty <<<"$(still "$p")"
    echo "$cpu" >>"$work/still.$p"
    echo "$dirty" >>"$work/dirty.$p"
    [ -x "$here/dragging.sh" ] || drag "$p" >>"$work/drag.$p"
    if [ ! -x "$here/launch_figures.sh" ]; then
      first_swap_ms "$p" >>"$work/launch.$p"
      if [ -n "${BIG_RECORDING:-}" ] && { sync && echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; then
        first_swap_ms "$p" "$(realpath "$BIG_RECORDING")" >>"$work/big.$p"
      fi
    fi
    [ "$p" = depthviewer ] && ply >>"$work/ply.$p"
    echo "  run $run $p: still $cpu ms/frame, private dirty $dirty kB" >&2
  done
  for p in "${extras[@]}"; do
    read -r cpu dirty <<<"$(still "$p")"
    echo "$cpu" >>"$work/still.x.$p"
    echo "$dirty" >>"$work/dirty.x.$p"
    echo "  run $run depthviewer, $p: still $cpu ms/frame, private dirty $dirty kB" >&2
  done
done
for p in "${programs[@]}"; do
  for f in still dirty drag launch big ply; do
    fig[$f,$p]=$([ -f "$work/$f.$p" ] && median <"$work/$f.$p" || echo -)
  done
done

# Figures measured by the other scripts, when they are there: "name: depthviewer X, NiViewer Y, ...".
from_line() {  # from_line FILE PATTERN FIELD(1 depthviewer, 2 NiViewer)
  grep -- "$2" "$1" | tail -n1 | sed -n 's/.*depthviewer \([0-9.]*\)[^,]*, NiViewer \([0-9.-]*\).*/\1 \2/p' |
    awk -v f="$3" '{ print $f }'
}
if [ -x "$here/launch_figures.sh" ]; then
  RUNS=$runs SKIP_NIVIEWER=$([ -n "$niviewer" ] && echo 0 || echo 1) bash "$here/launch_figures.sh" "$build" \
    >"$work/launch.lines" 2>/dev/null || true
  for i in 1 2; do
    p=${programs[$((i - 1))]:-}
    [ -n "$p" ] || continue
    fig[launch,$p]=$(from_line "$work/launch.lines" 'launch to first frame' $i)
    fig[big,$p]=$(from_line "$work/launch.lines" '2 GB recording, cold' $i)
  done
fi
if [ -x "$here/dragging.sh" ]; then
  RUNS=$runs RECORDING=$recording bash "$here/dragging.sh" "$build" >"$work/drag.lines" 2>/dev/null || true
  for i in 1 2; do
    p=${programs[$((i - 1))]:-}
    [ -n "$p" ] && fig[drag,$p]=$(from_line "$work/drag.lines" '^dragging:' $i)
  done
fi
if [ "${SKIP_SOAK:-0}" != 1 ]; then
  for p in "${programs[@]}"; do
    SOAK_MINUTES=$soak_minutes SOAK_PROGRAM=$p RECORDING=$recording bash "$here/soak_memory.sh" "$build" \
      >"$work/soak.$p" 2>/dev/null || true
    fig[soak1,$p]=$(sed -n 's/^minute 1: private dirty \([0-9]*\) kB.*/\1/p' "$work/soak.$p")
    fig[soakN,$p]=$(sed -n "s/^minute $soak_minutes: private dirty \\([0-9]*\\) kB.*/\\1/p" "$work/soak.$p")
  done
fi

row() {  # row LABEL KEY GOAL
  local d=${fig[$2,depthviewer]:--} n=${fig[$2,NiViewer]:--}
  [ -n "$d" ] || d=-
  [ -n "$n" ] || n=-
  local ratio
  ratio=$(awk -v a="$d" -v b="$n" 'BEGIN { if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else print "-" }')
  printf '| %s | %s | %s | %s | %s |\n' "$1" "$d" "$n" "$ratio" "$3"
}
printf '\n| figure | depthviewer | NiViewer | ratio | goal |\n|---|---|---|---|---|\n'
row "launch to first frame, demo (ms)" launch "at most 0.5x"
row "first frame, 2 GB recording, cold (ms)" big "within 1000 ms"
row "CPU per displayed frame, still (ms)" still "about 0.5x (keep)"
row "CPU per displayed frame, dragging (ms)" drag "at most 0.5x"
row "PLY export, one 640 x 480 frame (ms)" ply "at most 30 ms"
row "private dirty, start (kB)" dirty "at most 0.4x"
row "private dirty, soak minute 1 (kB)" soak1 "at most 0.4x"
row "private dirty, soak minute $soak_minutes (kB)" soakN "flat: minute 1's"
for p in "${extras[@]}"; do
  fig[xstill,depthviewer]=$(median <"$work/still.x.$p")
  fig[xdirty,depthviewer]=$(median <"$work/dirty.x.$p")
  row "CPU per displayed frame, still, $p (ms)" xstill ""
  row "private dirty, start, $p (kB)" xdirty ""
done

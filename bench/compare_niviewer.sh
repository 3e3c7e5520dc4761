#!/usr/bin/env bash
# Measures depthviewer (and, when it is installed, Debian's NiViewer beside it) playing the same
# recording under a private Xvfb with Mesa's software rasteriser: displayed frames a second (buffer
# swaps, counted from outside by bench/swap_counter.c), CPU milliseconds per displayed frame, CPU
# share of one core, peak resident memory, and the private part of it at the end (anonymous memory:
# the resident total also counts the pages of shared libraries read, Mesa's LLVM alone some 55 MB).
# Each program runs RUNS times, alternating; the table shows medians and the ratios
# depthviewer / NiViewer.
#
#   bash bench/compare_niviewer.sh [BUILD_DIR]
#
# Environment: RECORDING (default BUILD_DIR/data/demo.oni), RUNS (5), SECONDS_MEASURED (10),
# WARMUP (3 s before measuring), VARIANTS (extra depthviewer runs: "name=LEVERS" pairs separated by
# ';', LEVERS being what the viewer's --dev-off takes, e.g. "no on-demand=on-demand;smooth
# points=sprites"), INSTALL_NIVIEWER=1 installs openni-utils with apt-get when NiViewer is missing,
# SKIP_NIVIEWER=1 leaves it out, UNCAPPED=1 also runs depthviewer without its 60 fps cap, BASELINE
# (another build folder: its depthviewer runs too, alternating with this one, e.g. before and after
# a change), CLOUD_VARIANTS (extra depthviewer runs with other start options: "name=OPTIONS" pairs
# separated by ';', e.g. "step 1=--step 1;depth map=--colours depth"; CLOUD_VARIANTS=all runs
# steps 4, 2 and 1 and each colour mode).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
build=$(cd "$build" && pwd)
viewer=$build/depthviewer
recording=${RECORDING:-$build/data/demo.oni}
runs=${RUNS:-5}
measured=${SECONDS_MEASURED:-10}
warmup=${WARMUP:-3}

[ -x "$viewer" ] || { echo "no $viewer: build first" >&2; exit 2; }
[ -f "$recording" ] || { echo "no recording $recording" >&2; exit 2; }

if ! command -v NiViewer >/dev/null 2>&1 && [ "${INSTALL_NIVIEWER:-0}" = 1 ]; then
  apt-get install -y openni-utils >/dev/null
fi
niviewer=$(command -v NiViewer || true)
[ "${SKIP_NIVIEWER:-0}" = 1 ] && niviewer=

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -shared -fPIC -O2 -o "$work/libswapcount.so" "$here/swap_counter.c" -ldl

# A private server: nothing else draws on it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "could not start Xvfb" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

ticks=$(getconf CLK_TCK)

cpu_ticks() {  # utime + stime of a process and its threads
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}
swaps() { od -An -tu8 "$1" | tr -d ' '; }

# measure NAME CMD... : one run; appends "fps ms_per_frame cpu_percent peak_mb private_mb" to $work/NAME
measure() {
  local name=$1
  shift
  local count=$work/count.$RANDOM
  : >"$count"
  DV_SWAP_COUNT_FILE=$count LD_PRELOAD=$work/libswapcount.so "$@" >"$work/log" 2>&1 </dev/null &
  local pid=$!
  sleep "$warmup"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$name exited early:" >&2
    tail -5 "$work/log" >&2
    return 1
  fi
  local s0 c0 t0 s1 c1 t1 hwm anon
  s0=$(swaps "$count"); c0=$(cpu_ticks "$pid"); t0=$(date +%s.%N)
  sleep "$measured"
  s1=$(swaps "$count"); c1=$(cpu_ticks "$pid"); t1=$(date +%s.%N)
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  anon=$(awk '/^RssAnon:/ { print $2 }' "/proc/$pid/status")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v s="$((s1 - s0))" -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v hwm="$hwm" -v anon="$anon" \
    'BEGIN { t = t1 - t0; cpu = c / hz * 1000;
             printf "%.2f %.2f %.1f %.1f %.1f\n", s / t, (s > 0 ? cpu / s : 0), cpu / t / 10, hwm / 1024, anon / 1024 }' \
    >>"$work/$name"
}

median() {  # column $2 of file $1
  sort -g -k"$2","$2" "$1" | awk -v col="$2" '{ v[NR] = $col } END { print v[int((NR + 1) / 2)] }'
}

names=()
declare -A commands
add() { names+=("$1"); commands[$1]=$2; }
[ -n "$niviewer" ] && add "NiViewer" "$niviewer $recording"
add "depthviewer" "env $viewer $recording"
if [ -n "${BASELINE:-}" ]; then add "depthviewer (baseline)" "env $(cd "$BASELINE" && pwd)/depthviewer $recording"; fi
if [ "${UNCAPPED:-0}" = 1 ]; then add "depthviewer uncapped" "env $viewer --dev-off cap $recording"; fi
cloud_variants=${CLOUD_VARIANTS:-}
if [ "$cloud_variants" = all ]; then
  cloud_variants="step 2=--step 2;step 1=--step 1;depth map=--colours depth;height=--colours height;one colour=--colours single;step 1, depth map=--step 1 --colours depth"
fi
if [ -n "$cloud_variants" ]; then
  IFS=';' read -r -a pairs <<<"$cloud_variants"
  for p in "${pairs[@]}"; do add "depthviewer, ${p%%=*}" "env $viewer ${p#*=} $recording"; done
fi
if [ -n "${VARIANTS:-}" ]; then
  IFS=';' read -r -a pairs <<<"$VARIANTS"
  for p in "${pairs[@]}"; do add "depthviewer, ${p%%=*}" "env $viewer --dev-off ${p#*=} $recording"; done
fi

echo "recording $(basename "$recording"), $runs runs of ${measured}s each (after ${warmup}s), display $DISPLAY, $(nproc) cores" >&2
for run in $(seq 1 "$runs"); do
  for n in "${names[@]}"; do
    # shellcheck disable=SC2086
    measure "$n" ${commands[$n]} || true
    echo "  run $run $n: $(tail -n1 "$work/$n" 2>/dev/null)" >&2
  done
done

printf '\n| program | displayed fps | CPU ms per displayed frame | CPU share (%% of a core) | peak RSS (MB) | private RSS (MB) |\n'
printf '|---|---|---|---|---|---|\n'
for n in "${names[@]}"; do
  [ -s "$work/$n" ] || continue
  printf '| %s | %s | %s | %s | %s | %s |\n' "$n" "$(median "$work/$n" 1)" "$(median "$work/$n" 2)" \
    "$(median "$work/$n" 3)" "$(median "$work/$n" 4)" "$(median "$work/$n" 5)"
done
if [ -n "$niviewer" ] && [ -s "$work/NiViewer" ]; then
  printf '\n| ratio to NiViewer | displayed fps | CPU per displayed frame | CPU share | peak RSS | private RSS |\n'
  printf '|---|---|---|---|---|---|\n'
  for n in "${names[@]}"; do
    [ "$n" = NiViewer ] && continue
    [ -s "$work/$n" ] || continue
    row="| $n"
    for col in 1 2 3 4 5; do
      row="$row | $(awk -v a="$(median "$work/$n" $col)" -v b="$(median "$work/NiViewer" $col)" \
        'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
    done
    echo "$row |"
  done
fi

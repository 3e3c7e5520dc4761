#!/usr/bin/env bash
# End-to-end: a normal run logs no warning and no error. The demo recording, the software sensor
# and a machine with no sensor (its own sensor modules, if any, listed) are each run, the i key
# pressed twice where there is infrared to swap to, and ended with Esc; the log then holds no
# "[...:warning]" or "[...:error]" line and none of the texts that once showed on these paths
# (a device enumeration while playing, a second add of a played stream, an output mode set on a
# missing node, a locked played node asked to change).
# Usage: viewer_quiet_log.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"
need_software_sensor
"$build/oni-modules" --with-devices "$work/machine" || fail "cannot write the machine's module list"

alarming=(
  'failed:The device is not connected!'
  'REAL Device could not be initialized'
  "Can't add"
  'setGeneratorResolution() called on invalid generator!'
  'status:The node is locked for changes!'
)

# quiet NAME SWAPS MODULES [ARGS...]: runs the viewer on that module list, presses i SWAPS times
# (waiting for each swap to be done), ends it with Esc and checks its log.
quiet() {
  local name=$1 swaps=$2 modules=$3 i
  shift 3
  OPEN_NI_INSTALL_PATH="$modules" e2e_start "$viewer" "$@"
  e2e_wait_log 'Starting ofxOpenNI with threading' 100 "$name: the viewer ended early" || fail "$name: no sensor start"
  for i in $(seq 1 "$swaps"); do
    press i
    [ $((i % 2)) = 1 ] && want='Starting XN_NODE_TYPE_IR generator' || want='Starting XN_NODE_TYPE_IMAGE generator'
    e2e_poll 50 logged $(((i + 1) / 2)) "$want" || fail "$name: swap $i did not happen"
  done
  e2e_escape
  [ "$rc" = 0 ] || fail "$name: after Esc the viewer ended with status $rc"
  quiet_log "$name"
}

# quiet_log NAME: the log holds no warning, no error and none of the alarming texts.
quiet_log() {
  if grep -E '^\[(.*:)?(warning|error)\] ' "$log"; then fail "$1: warnings or errors above"; fi
  for text in "${alarming[@]}"; do
    if grep -F -- "$text" "$log"; then fail "$1: logged '$text'"; fi
  done
  echo "ok: $1: $(wc -l <"$log") log lines, no warning or error"
}

quiet demo 2 "$work/ni" "$demo"
if grep -F 'Init device...' "$log"; then fail "demo: a device was looked for while playing a recording"; fi
quiet "software sensor" 2 "$softdevice"
quiet "no sensor" 0 "$work/machine"
grep -Fq 'No depth sensor connected (' "$log" || fail "no sensor: the log does not say so"
[ "$(grep -c 'No depth sensor connected' "$log")" = 1 ] || fail "no sensor: said more than once"
echo "ok: no sensor: $(grep -F 'No depth sensor connected' "$log")"

# A run without a window sets the sensor up as the viewer does.
OPEN_NI_INSTALL_PATH="$work/ni" "$viewer" --export-ply "$work/quiet.ply" "$demo" >"$log" 2>&1 || fail "export: status $?"
quiet_log "export"

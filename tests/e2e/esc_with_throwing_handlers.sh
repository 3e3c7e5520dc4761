#!/usr/bin/env bash
# End-to-end: Esc ends the program with status 0 even when its key handlers throw, through the real
# GLUT keyboard callback: once with a throwing application keyPressed, once with a throwing listener
# of the key-pressed event. The exception is logged. Usage: esc_with_throwing_handlers.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
e2e_hold_display

for who in app listener; do
  e2e_start "$build/tests/e2e_throwing_keys" "$who"
  e2e_wait_log '^frame$' 300 "$who: the program ended before its first frame" || fail "$who: no frame drawn"
  e2e_escape
  [ "$rc" = 0 ] || fail "$who: after Esc the program ended with status $rc (124: still running)"
  grep -q 'failed on 27' "$log" || fail "$who: the handler's exception was not logged"
  echo "ok: a throwing $who key handler does not stop Esc"
done

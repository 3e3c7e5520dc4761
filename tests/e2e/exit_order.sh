#!/usr/bin/env bash
# End-to-end: the process-wide drawing state outlives the exit handler and the application's
# destruction. One program saves and restores the style in its exit(), another draws through the
# current renderer from its destructor; both must end with status 0 and print what they did (an
# ASan build reports any use of freed state and fails the run). Usage: exit_order.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
e2e_hold_display

prog="$build/tests/e2e_exit_order"
[ -x "$prog" ] || fail "$prog is missing"
check() {
  local probe=$1 expected=$2
  "$prog" "$probe" >"$log" 2>&1 &
  pid=$!
  e2e_wait_end
  [ "$rc" = 124 ] && { e2e_wait_end; }
  [ "$rc" = 0 ] || fail "$probe: the program ended with status $rc (124: still running)"
  grep -q '^frames 3$' "$log" || fail "$probe: it never drew three frames"
  grep -qx "$expected" "$log" || fail "$probe: no line \"$expected\""
  if grep -q 'AddressSanitizer' "$log"; then fail "$probe: AddressSanitizer reported an error"; fi
  echo "ok: $probe probe ended cleanly: $expected"
}
check style "exit restored colour 1 2 3"
check renderer "destroyed with renderer GL"

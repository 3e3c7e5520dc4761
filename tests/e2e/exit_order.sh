#!/usr/bin/env bash
# End-to-end: the process-wide drawing state outlives the exit handler and the application's
# destruction. One program saves and restores the style in its exit(), another draws through the
# current renderer from its destructor; both must end with status 0 and print what they did (an
# ASan build reports any use of freed state and fails the run). A third ends the frame loop with a
# status, which main returns. Usage: exit_order.sh <build-dir>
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

# The frame loop ended with a status: the update that ends it is followed by no draw, the
# application's exit runs once while the window is still there, ofRunApplication returns the first
# status given, and the application is destroyed after main returns it.
"$prog" end-loop >"$log" 2>&1 &
pid=$!
e2e_wait_end
[ "$rc" = 7 ] || fail "end-loop: the program ended with status $rc, expected 7 (124: still running)"
expected=$'frames 3\nexit after 3 draws in a 1024x768 window\nofRunApplication returned 7\ndestroyed with renderer GL'
[ "$(grep -v '^\[' "$log")" = "$expected" ] || fail "end-loop: the program printed: $(cat "$log")"
if grep -q 'AddressSanitizer' "$log"; then fail "end-loop: AddressSanitizer reported an error"; fi
echo "ok: a loop ended with status 7 returns it from ofRunApplication, after the exit ran once"

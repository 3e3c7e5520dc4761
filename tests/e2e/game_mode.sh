#!/usr/bin/env bash
# End-to-end: game mode at a format the screen cannot switch to logs its error line and start-up
# goes on (the program reports back and ends with status 0); full-screen requests are ignored.
# Usage: game_mode.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
prog="$build/tests/e2e_game_mode"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- stdout:" >&2; cat "$work/out" >&2 || true
  echo "--- stderr:" >&2; cat "$work/err" >&2 || true
  exit 1
}
[ -x "$prog" ] || fail "$prog is missing"
rc=0
timeout 20 "$prog" 1023 767 >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 0 ] || fail "ended with status $rc"
grep -qxF '[error] game mode error: selected format (1023x767:32@60) not available ' "$work/err" ||
  fail "no game-mode error line"
grep -qxF 'continued: mode 2' "$work/out" || fail "start-up did not go on in game mode"
grep -qxF 'after toggle: mode 2' "$work/out" || fail "a full-screen toggle left game mode"
echo "ok: impossible game mode logged, start-up went on"

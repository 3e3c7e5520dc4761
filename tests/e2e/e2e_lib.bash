# Shared by the end-to-end scripts (sourced, not a test itself): a scratch folder, cleanup of the
# program under test, failure reports with its output, and finding its 1024x768 window.
#
# After e2e_start: $pid is the program, $log its output, $win its window id, $x0 $y0 the window's
# upper-left corner on the screen (-1,-1 with no window manager).

work=$(mktemp -d)
log="$work/prog.log"
pid=""
win=""
x0=0
y0=0
holder=""
e2e_cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap e2e_cleanup EXIT

# e2e_hold_display: keeps the X server up between programs (Xvfb resets when its last client
# leaves) with a client held until the script ends.
e2e_hold_display() {
  if [ -n "${DISPLAY:-}" ]; then
    xprop -root -spy >/dev/null 2>&1 &
    holder=$!
  fi
}

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$log" ]; then echo "--- program output:" >&2; cat "$log" >&2; fi
  exit 1
}

# e2e_start PROGRAM [ARGS...]: starts it with its output in $log and waits (up to 30 s) until its
# 1024x768 window is on screen; keys and focus only reach a window that is viewable.
e2e_start() {
  [ -x "$1" ] || fail "$1 is missing"
  "$@" >"$log" 2>&1 &
  pid=$!
  win=""
  local info="" _
  for _ in $(seq 1 300); do
    win=$(xwininfo -root -children | awk '/1024x768/{print $1; exit}')
    if [ -n "$win" ]; then
      info=$(xwininfo -id "$win" 2>/dev/null || true)
      grep -q 'Map State: IsViewable' <<<"$info" && break
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
  done
  grep -q 'Map State: IsViewable' <<<"$info" || fail "no 1024x768 window appeared"
  x0=$(awk '/Absolute upper-left X:/{print $4}' <<<"$info")
  y0=$(awk '/Absolute upper-left Y:/{print $4}' <<<"$info")
}

# e2e_wait_end: waits (up to 10 s) for the program to end and sets rc to its exit status (124 if
# it is still running).
e2e_wait_end() {
  rc=124
  local _
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rc=0
      wait "$pid" || rc=$?
      pid=""
      return
    fi
    sleep 0.1
  done
}

# e2e_escape: focuses the window and presses Esc, again if a busy machine lost the key before the
# focus arrived; then waits for the end like e2e_wait_end.
e2e_escape() {
  local _
  for _ in 1 2 3; do
    xdotool windowfocus "$win" 2>/dev/null || true
    sleep 0.3
    xdotool key Escape
    e2e_wait_end
    [ "$rc" = 124 ] || return 0
  done
}

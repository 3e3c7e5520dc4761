# Shared by the end-to-end scripts (sourced, not a test itself): a scratch folder, cleanup of the
# program under test, failure reports with its output, finding its 1024x768 window, waiting for a
# line of its output, and reading the window's pixels (screenshots, pixel values, colour counts).
#
# After e2e_start: $pid is the program, $log its output, $win its window id, $x0 $y0 the window's
# upper-left corner on the screen (-1,-1 with no window manager). A script whose program opens a
# window of another size (another program's) sets e2e_window (WxH) before e2e_start.

work=$(mktemp -d)
log="$work/prog.log"
pid=""
win=""
x0=0
y0=0
holder=""
e2e_window=${e2e_window:-1024x768}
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
# 1024x768 window ($e2e_window) is on screen; keys and focus only reach a window that is viewable.
e2e_start() {
  [ -x "$1" ] || fail "$1 is missing"
  "$@" >"$log" 2>&1 &
  pid=$!
  win=""
  local info="" _
  for _ in $(seq 1 300); do
    win=$(xwininfo -root -children | awk -v size="$e2e_window" 'index($0, " " size "+") {print $1; exit}')
    if [ -n "$win" ]; then
      info=$(xwininfo -id "$win" 2>/dev/null || true)
      grep -q 'Map State: IsViewable' <<<"$info" && break
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
  done
  grep -q 'Map State: IsViewable' <<<"$info" || fail "no $e2e_window window appeared"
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

# e2e_focused: whether the window has the keyboard focus.
e2e_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((win))" ]; }

# e2e_escape: focuses the window and presses Esc, again if a busy machine lost the key before the
# focus arrived; then waits for the end like e2e_wait_end.
e2e_escape() {
  local _
  for _ in 1 2 3; do
    xdotool windowfocus "$win" 2>/dev/null || true
    e2e_poll 10 e2e_focused || true
    xdotool key Escape
    e2e_wait_end
    [ "$rc" = 124 ] || return 0
  done
}

# e2e_wait_log PATTERN TENTHS [WHY]: waits up to TENTHS tenths of a second for a line of $log that
# matches the pattern (grep); with WHY, fails with it if the program ends first. Status 1 if no
# line came.
e2e_wait_log() {
  local _
  for _ in $(seq 1 "$2"); do
    grep -q "$1" "$log" && return 0
    if [ -n "${3:-}" ]; then kill -0 "$pid" 2>/dev/null || fail "$3"; fi
    sleep 0.1
  done
  grep -q "$1" "$log"
}

# e2e_poll TENTHS CHECK [ARGS...]: runs the check (a command) until it succeeds, every tenth of a
# second for up to TENTHS tenths of a second (the bound keeps a broken run from hanging; a busy
# machine only takes longer to get there). Status 1 if it never held. Fails the test if the program
# under test ends meanwhile.
e2e_poll() {
  local tenths=$1 start now
  shift
  start=${EPOCHREALTIME/[.,]/}
  while :; do
    "$@" && return 0
    if [ -n "$pid" ]; then kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for: $*"; fi
    now=${EPOCHREALTIME/[.,]/}
    (( now - start < tenths * 100000 )) || return 1
    sleep 0.1
  done
}

# press KEY: focuses the window and presses the key.
press() {
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool key "$1"
}

# press_until KEY CHECK [ARGS...]: presses the key and polls the check for 3 s; again if it does not
# hold (a busy machine may lose a key before the focus arrives), 10 presses at most. Status 1 if the
# check never held.
press_until() {
  local key=$1 _
  shift
  for _ in $(seq 1 10); do
    press "$key"
    e2e_poll 30 "$@" && return 0
  done
  return 1
}

# window_geometry: the window's "WxH+X+Y" now. screen_size: the screen's "WxH".
window_geometry() {
  xwininfo -id "$win" | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} /Absolute upper-left X:/{x=$4}
    /Absolute upper-left Y:/{y=$4} END{print w "x" h "+" x "+" y}'
}
screen_size() { xwininfo -root | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print w "x" h}'; }
geometry_is() { [[ "$(window_geometry)" == $1 ]]; }  # PATTERN (a glob)

# check_full_screen_twice: 'f' takes the window to the whole screen and a second 'f' brings it back
# where it was, each within 10 s; fails otherwise.
check_full_screen_twice() {
  local before screen
  before=$(window_geometry)
  screen=$(screen_size)
  press f
  e2e_poll 100 geometry_is "$screen+*" || fail "after 'f' the window is $(window_geometry), expected the screen's $screen"
  press f
  e2e_poll 100 geometry_is "$before" || fail "after a second 'f' the window is $(window_geometry), expected $before"
}

# log_count PATTERN: how many lines of $log match the pattern (grep). logged N PATTERN: at least N.
log_count() { grep -c -- "$1" "$log" || true; }
logged() { [ "$(log_count "$2")" -ge "$1" ]; }

# window_shot FILE: the viewer's window as a 1024x768 ($e2e_window) PNG (window coordinates; parts off the screen,
# as at -1,-1 with no window manager, stay black).
window_shot() {
  local cx cy dx dy ww=${e2e_window%x*} wh=${e2e_window#*x}
  cx=$(( x0 < 0 ? 0 : x0 )); cy=$(( y0 < 0 ? 0 : y0 ))
  dx=$((cx - x0)); dy=$((cy - y0))
  xwd -root -silent | convert xwd:- -crop "$((ww - dx))x$((wh - dy))+$cx+$cy" +repage \
    -background black -extent "$e2e_window"-"$dx"-"$dy" "png:$1"
}

# shot_check CHECK [ARGS...]: a window shot in $work/s.png, then the check (a command reading it).
shot_check() {
  window_shot "$work/s.png"
  "$@"
}

# pixels FILE X Y [X Y ...]: "r g b" of each listed pixel of the image, one line each.
pixels() {
  local file=$1 fx="" sep=""
  shift
  while [ $# -ge 2 ]; do
    fx="$fx$sep%[fx:int(255*p{$1,$2}.r+0.5)] %[fx:int(255*p{$1,$2}.g+0.5)] %[fx:int(255*p{$1,$2}.b+0.5)]"
    sep=$'\n'
    shift 2
  done
  convert "$file" -depth 8 -format "$fx\n" info:
}

# near "r g b" "r g b" TOLERANCE: whether every channel differs by at most the tolerance.
near() {
  local a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  for i in 0 1 2; do
    local d=$(( a[i] - b[i] ))
    [ "${d#-}" -le "$3" ] || return 1
  done
}

# colour_count FILE COLOUR FUZZ: how many pixels of the image are within FUZZ (as "20%") of the colour.
colour_count() {
  convert "$1" -fuzz "$3" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:int(mean*w*h+0.5)]' info:
}

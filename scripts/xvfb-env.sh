# Sourced by the run and test scripts: makes sure $DISPLAY names a working X server.
# With no display (a server, CI) it starts a private Xvfb and stops it when the calling script exits.
# -noreset: the server would otherwise reset whenever its last client leaves, and a program starting
# in that moment (the next test) fails to open the display.
dv_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$fdfile" 2>/dev/null </dev/null &
  DV_XVFB_PID=$!
  trap 'kill "$DV_XVFB_PID" 2>/dev/null || true' EXIT
  local i
  for i in $(seq 1 100); do
    if [ -s "$fdfile" ]; then break; fi
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    echo "could not start Xvfb" >&2
    rm -f "$fdfile"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
  echo "started Xvfb on $DISPLAY"
}

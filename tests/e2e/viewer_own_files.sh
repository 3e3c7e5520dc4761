#!/usr/bin/env bash
# End-to-end: the viewer finds its own files from an unrelated folder, relative to where it lies
# (here the build folder; installed, its prefix): --version prints the project's version, --demo
# plays the demo recording and --software-sensor opens the software sensor, whatever
# OPEN_NI_INSTALL_PATH says. A drivers path or module list that names no module is reported as
# such, not as an unplugged sensor. The window's title names what it shows (xprop reads it): the
# recording's file name, or the device's name.
# Usage: viewer_own_files.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the build's cache"
[ "$(env -u DISPLAY "$viewer" --version)" = "depthviewer $version" ] || fail "--version said: $("$viewer" --version)"
echo "ok: --version: depthviewer $version"

env -u DISPLAY "$viewer" --software-sensor --list-devices >"$work/out" 2>&1 || fail "--software-sensor --list-devices failed"
grep -q '^depthviewer SoftDevice ' "$work/out" || fail "--software-sensor --list-devices said: $(cat "$work/out")"
echo "ok: --software-sensor --list-devices: $(cat "$work/out")"

# OPEN_NI_INSTALL_PATH -> what --list-devices says after "no depth device found: ".
mkdir -p "$work/empty/var/lib/ni"
echo '<Modules>' '</Modules>' >"$work/empty/var/lib/ni/modules.xml"
while IFS='|' read -r path said; do
  OPEN_NI_INSTALL_PATH=$path env -u DISPLAY "$viewer" --list-devices >"$work/out" 2>&1 || fail "--list-devices failed"
  [ "$(head -n 1 "$work/out")" = "no depth device found: $said" ] || fail "with $path, --list-devices said: $(cat "$work/out")"
  echo "ok: $path: $said"
done <<EOT
build/softdevice|the OpenNI module list 'build/softdevice/var/lib/ni/modules.xml' (OPEN_NI_INSTALL_PATH is 'build/softdevice', relative to the current folder) does not exist
$work/empty|the OpenNI module list '$work/empty/var/lib/ni/modules.xml' (OPEN_NI_INSTALL_PATH is '$work/empty') names no module
EOT

# title_is TEXT: waits (up to 10 s) until the window's name, as window managers read it, is TEXT.
title_is() {
  local _
  for _ in $(seq 1 100); do
    if [ "$(xprop -id "$win" _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME(UTF8_STRING) = \"$1\"" ] &&
      [ "$(xprop -id "$win" WM_NAME 2>/dev/null)" = "WM_NAME(UTF8_STRING) = \"$1\"" ]; then
      return 0
    fi
    sleep 0.1
  done
  fail "the window's title is not '$1': $(xprop -id "$win" _NET_WM_NAME WM_NAME 2>&1)"
}

for source in "--demo|demo.oni" "--software-sensor|depthviewer software depth sensor (simulation)"; do
  e2e_start "$viewer" "${source%%|*}"
  title_is "depthviewer — ${source#*|}"
  echo "ok: ${source%%|*}: the window is titled 'depthviewer — ${source#*|}'"
  e2e_escape
  [ "$rc" = 0 ] || fail "${source%%|*}: Esc ended the viewer with status $rc"
done

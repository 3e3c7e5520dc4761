#!/usr/bin/env bash
# Builds the Debian package from a built build folder, checks it with lintian (no errors), installs
# it on this machine with apt-get (CI runs as root on a throwaway machine), and runs the installed
# viewer from an unrelated folder: --version, --demo --snapshot (a cloud in the PNG),
# --software-sensor --list-devices (the device listed), and its man page (every line of --help in
# it). Then it purges the package and checks that nothing of it is left. The package is purged
# whatever happens, so it never stays installed.
# Usage: package-check.sh [BUILD_DIR] (default build; configured and built, tests included)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# The e2e helpers: a scratch folder ($work), fail, pixels, the demo scene's geometry.
. "$root/tests/e2e/e2e_lib.bash"
. "$root/tests/e2e/viewer_lib.bash"
unset OPEN_NI_INSTALL_PATH  # the installed viewer runs as a user runs it
viewer=/usr/bin/depthviewer

if dpkg-query -W -f='${Status}' depthviewer 2>/dev/null | grep -q 'install ok installed'; then
  fail "depthviewer is installed already: this check installs and purges it, remove it first"
fi

echo "== package"
cmake --build "$build" --target package >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/depthviewer_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "cpack made no $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian.txt" || fail "lintian reports errors"

echo "== install"
purge() {
  if dpkg-query -W -f='${Status}' depthviewer 2>/dev/null | grep -q 'install ok'; then
    $SUDO apt-get purge -y -q depthviewer </dev/null >"$work/purge.log" 2>&1 || cat "$work/purge.log" >&2
  fi
}
trap 'purge; e2e_cleanup' EXIT
$SUDO apt-get install -y -q --no-install-recommends "$deb" </dev/null >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "apt-get could not install $deb"; }
dpkg -L depthviewer >"$work/files"
[ "$(command -v depthviewer)" = "$viewer" ] || fail "depthviewer is not $viewer on the PATH"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
[ "$(depthviewer --version)" = "depthviewer $version" ] || fail "--version said: $(depthviewer --version)"
echo "ok: --version: depthviewer $version"

depthviewer --demo --snapshot out.png >"$log" 2>&1 || fail "--demo --snapshot failed"
# Frame 30 of the demo: the red box's centre lands where the camera puts it, and the colour
# thumbnail shows it.
left=$(box_left 30)
centre=$((left + scene_box_size / 2))
read -r sx sy <<<"$(project "$centre" $((scene_box_top + scene_box_size / 2)) "$scene_box_depth")"
for at in "$sx $sy" "$((160 + centre / 4)) 60"; do
  read -r r g b <<<"$(pixels out.png $at)"
  [ "$r" -ge 170 ] && [ "$g" -le 90 ] && [ "$b" -le 90 ] || fail "--demo snapshot: ($r $g $b) at $at, not the red box"
done
echo "ok: --demo --snapshot shows the demo's cloud"

depthviewer --software-sensor --list-devices >"$log" 2>&1 || fail "--software-sensor --list-devices failed"
grep -q '^depthviewer SoftDevice ' "$log" || fail "--software-sensor --list-devices said: $(cat "$log")"
echo "ok: --software-sensor --list-devices: $(cat "$log")"

# Every line of --help is in the man page (spaces, case and colons aside: the page reflows them).
squash() { tr -d ':' | tr '[:upper:]' '[:lower:]' | tr -s '[:space:]' ' '; }
page=$(MANWIDTH=200 MANROFFOPT=-rHY=0 man -E ascii depthviewer 2>/dev/null | squash)
[ -n "$page" ] || fail "man depthviewer shows nothing"
while IFS= read -r line; do
  # The usage lines are the page's synopsis, without their "Usage:" and "or:".
  want=$(sed -E 's/^ *(Usage|or): //' <<<"$line" | squash | sed 's/^ //; s/ $//')
  [ -z "$want" ] || [[ "$page" == *"$want"* ]] || fail "man depthviewer lacks --help's line: $line"
done < <(depthviewer --help)
echo "ok: man depthviewer has every line of --help"
cd "$root"

echo "== purge"
$SUDO apt-get purge -y -q depthviewer </dev/null >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "purge failed"; }
# Every file is gone; a folder may stay only when another package owns it.
while IFS= read -r path; do
  [ -e "$path" ] || continue
  [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
  fail "left after purge: $path"
done <"$work/files"
echo "ok: nothing of the package is left"
echo "lintian: $(grep -c '^W:' "$work/lintian.txt" || true) warnings"

#!/usr/bin/env bash
# End-to-end: `depthviewer --export-ply OUT.ply --frames K RECORDING` writes frame K's point cloud
# and exits 0; an independent PLY reader (python3-meshio) finds one point per pixel with depth and
# three chosen pixels where the field-of-view projection puts them, in their recorded colours. Bad
# arguments end it with one line and status 2. In the window, 'p' pressed eight times at once writes
# one file off the window's thread and says for each other press that one is still being written;
# Esc at once after 'p' waits for the file. Every file is whole and no temporary file is left.
# Usage: viewer_export_ply.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
check="$(dirname "$0")/check_ply.py"
/usr/bin/python3 -c 'import meshio' 2>/dev/null || fail "python3-meshio is missing (scripts/install-deps.sh)"

# Uncompressed colour: the points' colours are the scene's exactly.
rec="$work/scene.oni"
"$build/oni-maker" --frames 12 "$rec" >/dev/null || fail "cannot make $rec"

for k in 1 7; do
  out="$work/frame$k.ply"
  rc=0
  "$viewer" --export-ply "$out" --frames "$k" "$rec" >"$log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "--export-ply --frames $k ended with status $rc"
  grep -q "point cloud: $out (" "$log" || fail "the PLY's path was not logged"
  count=$("$scene" depth-pixels "$k")
  box=$(( $(box_left "$k") + 5 ))
  specs=()
  for p in "320 100" "$box 200" "600 470"; do
    read -r x y <<<"$p"
    d=$("$scene" depth "$k" "$x" "$y")
    read -r r g b <<<"$(scene_color "$x" "$y" "$k")"
    specs+=("$x,$y,$d,$r,$g,$b")
  done
  /usr/bin/python3 "$check" "$out" "$count" "$scene_half_hfov" "$scene_half_vfov" "$scene_width" "$scene_height" \
    "${specs[@]}" >"$work/check.log" 2>&1 || fail "frame $k: $(cat "$work/check.log")"
  echo "ok: frame $k: $count points, three placed by the projection"
done

# Bad arguments and paths: one line on standard error, status 2, nothing written.
bad() {
  local what=$1
  shift
  rc=0
  "$viewer" "$@" >"$work/bad.out" 2>"$work/bad.err" || rc=$?
  [ "$rc" = 2 ] || fail "$what: status $rc, expected 2"
  [ "$(wc -l <"$work/bad.err")" = 1 ] || fail "$what: expected one line, got: $(cat "$work/bad.err")"
  echo "ok: $what: $(cat "$work/bad.err")"
}
bad "no recording" --export-ply "$work/x.ply"
bad "missing folder" --export-ply "$work/none/x.ply" "$rec"
bad "a folder as the file" --export-ply "$work" "$rec"
bad "frame 0" --export-ply "$work/x.ply" --frames 0 "$rec"
bad "with --record" --export-ply "$work/x.ply" --record "$work/x.oni" --seconds 1 "$rec"
[ ! -e "$work/x.ply" ] || fail "a refused export left a file"

# whole_ply FILE: its header's vertex count and the file's size agree (15 bytes a point).
whole_ply() {
  /usr/bin/python3 - "$1" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
end = data.find(b"end_header\n")
lines = data[:end].split(b"\n") if end >= 0 else []
counts = [int(l.split()[2]) for l in lines if l.startswith(b"element vertex ")]
sys.exit(0 if counts and counts[0] > 0 and len(data) == end + 11 + 15 * counts[0] else 1)
EOF
}
# only_clouds: the current folder holds the clouds written and nothing else (no temporary file).
only_clouds() {
  local others
  others=$(ls -A | grep -v '^depthviewer-.*\.ply$' || true)
  [ -z "$others" ] || fail "beside the clouds: $others"
}

# 'p' held down: the cloud is written off the window's thread, one file at a time. Eight presses
# that arrive together give one file while it is being written and a line for each press skipped
# meanwhile (each export in the window's thread would have written all eight, one after another).
mkdir "$work/keys"
cd "$work/keys"
e2e_start "$viewer" "$rec"
written() { grep -c 'point cloud: depthviewer-.*\.ply (' "$log" || true; }
skipped() { grep -c 'point cloud: still writing depthviewer-.*\.ply, this one is skipped' "$log" || true; }
# One press once frames have come (a slow machine may not have one yet), and its file is written.
press_until p logged 1 'point cloud: depthviewer-' || true
[ "$(written)" = 1 ] || fail "'p' wrote no point cloud"
rm depthviewer-*.ply
xdotool key --delay 0 p p p p p p p p
all_answered() { [ $(( $(written) + $(skipped) )) -ge 9 ]; }
e2e_poll 100 all_answered || true
w=$(( $(written) - 1 ))
s=$(skipped)
[ $((w + s)) = 8 ] || fail "8 presses of 'p' gave $w clouds and $s skipped"
[ "$s" -ge 1 ] || fail "no press was skipped while a cloud was being written ($w written)"
files=(depthviewer-*.ply)
[ "${#files[@]}" = "$w" ] || fail "$w clouds logged, ${#files[@]} files: ${files[*]}"
for f in "${files[@]}"; do
  [ "$(head -c 3 "$f")" = ply ] && [ "$(stat -c %s "$f")" -gt 1000000 ] && whole_ply "$f" || fail "$f is no whole PLY"
done
kill -0 "$pid" 2>/dev/null || fail "the viewer ended"
e2e_escape
[ "$rc" = 0 ] || fail "Esc after the exports: status $rc"
only_clouds
echo "ok: 8 presses of 'p' at once: $w written, $s skipped while writing"

# Esc at once after 'p': the viewer waits for the cloud being written and ends with status 0,
# leaving the whole file and nothing else (had the press been lost, no file and no line).
mkdir "$work/esc"
cd "$work/esc"
e2e_start "$viewer" "$rec"
press_until p logged 1 'point cloud: depthviewer-' || fail "'p' wrote no point cloud"
rm depthviewer-*.ply
xdotool windowfocus "$win" 2>/dev/null || true
e2e_poll 10 e2e_focused || true
xdotool key --delay 0 p Escape
e2e_wait_end
[ "$rc" != 124 ] || e2e_escape  # the keys were lost before the focus came
[ "$rc" = 0 ] || fail "Esc during an export: status $rc"
! grep -q 'cannot export' "$log" || fail "the export failed: $(grep 'cannot export' "$log")"
shopt -s nullglob
files=(depthviewer-*.ply)
shopt -u nullglob
[ "${#files[@]}" = $(($(written) - 1)) ] || fail "$(($(written) - 1)) clouds logged after Esc, files: ${files[*]}"
for f in "${files[@]}"; do whole_ply "$f" || fail "$f, written while Esc ended the viewer, is no whole PLY"; done
only_clouds
echo "ok: Esc during an export: status 0, ${#files[@]} whole file(s), nothing else"

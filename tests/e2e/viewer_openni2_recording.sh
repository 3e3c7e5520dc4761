#!/usr/bin/env bash
# End-to-end: the viewer plays an OpenNI 2 recording (written by OpenNI 2's own recorder from the
# software OpenNI 2 device, depth registered onto colour) through OpenNI 2's player:
#  - in the window the box's colour lands on the box's depth, read back from the window, and the
#    information line counts the recorded frames ("frame k of 40");
#  - --export-ply --frames K writes recorded frame K's cloud: one point per pixel with depth, three
#    chosen pixels where the field-of-view projection puts them, in their recorded colours;
#  - a damaged one is refused as a recording that is not valid, naming why, with status 2 before any
#    window; the files are left as they were.
# Usage: viewer_openni2_recording.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/playback_lib.bash"
check="$(dirname "$0")/check_ply.py"
/usr/bin/python3 -c 'import meshio' 2>/dev/null || fail "python3-meshio is missing (scripts/install-deps.sh)"
maker="$build/oni2-maker"
[ -x "$maker" ] || fail "no oni2-maker in $build (built without OpenNI 2)"
rec_format=openni2
oni2="$work/oni2.oni"
make_recording 40 "$oni2"
raw="$work/oni2-raw.oni"
LD_LIBRARY_PATH="$build/openni2" "$maker" --streams depth+color --frames 8 "$raw" ||
  fail "oni2-maker could not record the software OpenNI 2 device"
head -c 60000 "$oni2" >"$work/cut.oni"
sum_before=$(md5sum "$oni2" "$raw" "$work/cut.oni")

# 1. Played in the window: the box's colour on the box's depth, the frames counted.
e2e_start "$viewer" "$oni2"
wait_first_frame
[[ "$line" == *" of 40"* ]] || fail "the information line does not count 40 frames: $line"
e2e_poll 400 box_registered 4 640 480 || fail "the box's colour never landed on the box's depth"
echo "ok: the box (column $left) is drawn in its colour at its depth ($hits of 9 points); $line"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

# 2. Headless: its cloud is exported (recording from it: viewer_record_openni2_recording.sh).
learn_offset "$raw"
for k in 1 6; do
  out="$work/frame$k.ply"
  rc=0
  "$viewer" --export-ply "$out" --frames "$k" "$raw" >"$log" 2>&1 || rc=$?
  [ "$rc" = 0 ] || fail "--export-ply --frames $k ended with status $rc"
  f=$((k + rec_offset))
  count=$("$scene" depth-pixels "$f")
  box=$(($(box_left "$f") + 5))
  specs=()
  for p in "320 100" "$box 200" "600 470"; do
    read -r x y <<<"$p"
    d=$("$scene" depth "$f" "$x" "$y")
    read -r r g b <<<"$(scene_color "$x" "$y" "$f")"
    specs+=("$x,$y,$d,$r,$g,$b")
  done
  /usr/bin/python3 "$check" "$out" "$count" "$scene_half_hfov" "$scene_half_vfov" "$scene_width" "$scene_height" \
    "${specs[@]}" >"$work/check.log" 2>&1 || fail "frame $k: $(cat "$work/check.log")"
  echo "ok: --export-ply --frames $k: $count points, three placed by the projection in their colours"
done

# 3. A damaged one: one line, status 2, before any window.
rc=0
env -u DISPLAY "$viewer" "$work/cut.oni" >"$work/out" 2>"$work/err" || rc=$?
want="depthviewer: recording '$work/cut.oni' is not a valid ONI recording: record "
[ "$rc" = 2 ] || fail "the cut recording ended with status $rc, expected 2 ($(cat "$work/err"))"
[ "$(wc -l <"$work/err")" = 1 ] || fail "$(wc -l <"$work/err") lines on stderr: $(cat "$work/err")"
[[ "$(cat "$work/err")" == "$want"* ]] || fail "said '$(cat "$work/err")', expected '$want'"
echo "ok: $(cat "$work/err")"
[ "$(md5sum "$oni2" "$raw" "$work/cut.oni")" = "$sum_before" ] || fail "the recordings changed"

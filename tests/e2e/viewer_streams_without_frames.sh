#!/usr/bin/env bash
# End-to-end: a recording whose colour stream was recorded without a single frame plays its
# infrared instead: `depthviewer --snapshot OUT.png --frames 5` ends with status 0 and a grey
# picture thumbnail, instead of waiting for colour forever. Usage: viewer_streams_without_frames.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
maker="$build/oni-maker"
[ -x "$maker" ] || fail "$maker is missing"
"$maker" --frames 10 --infra --image-without-frames "$work/empty-colour.oni" >/dev/null ||
  fail "could not make a recording"

out="$work/shot.png"
rc=0
timeout 120 "$viewer" --snapshot "$out" --frames 5 "$work/empty-colour.oni" >"$log" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "--snapshot --frames 5 ended with status $rc"
grep -q "Leaving XN_NODE_TYPE_IMAGE from ONI/XML off: the recording holds no frame of it" "$log" ||
  fail "the viewer did not say it leaves the empty colour stream off"
# The picture thumbnail (160..320, 0..120) shows the wall in infrared: grey, not the scene's colour.
read -r r g b <<<"$(pixels "$out" $((160 + 600 / 4)) $((80 / 4)))"
[ "$r" = "$g" ] && [ "$g" = "$b" ] || fail "the picture thumbnail is ($r $g $b), not grey infrared"
echo "ok: a recording whose colour holds no frame shows infrared and its snapshot ends"

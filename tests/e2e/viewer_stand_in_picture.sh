#!/usr/bin/env bash
# End-to-end: a recording whose colour stream covers only its first half and whose infrared covers
# the second (as a swap while recording writes it) plays to its end with the picture of each moment:
# played once, its last frame holds infrared, and the information line names that picture.
# Usage: viewer_stand_in_picture.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/playback_lib.bash"
maker="$build/tests/e2e_mock_recording"
[ -x "$maker" ] || fail "$maker is missing"
"$maker" "$work/halves.oni" 20 depth image:1-10 ir:11 >/dev/null || fail "could not make a recording"

e2e_start "$viewer" --no-loop "$work/halves.oni"
e2e_poll 100 info_line_is 'frame 20 of 20.*end' || fail "the recording did not play to its end: $line"
case $line in *infrared*) ;; *) fail "the last frame's picture is not named infrared: $line" ;; esac
echo "ok: $line"
e2e_escape
[ "$rc" = 0 ] || fail "after Esc the viewer ended with status $rc"

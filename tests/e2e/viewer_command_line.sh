#!/usr/bin/env bash
# End-to-end: the viewer's command line. Each bad command line (unknown option, missing value, a
# recording that is missing, unreadable, not a valid recording, named so OpenNI won't open it, a
# loop of links, or without the frame asked for; a snapshot in a missing folder)
# prints one line on stderr and ends with status 2 without opening a window: the program is run
# with no display at all, so any attempt to open one would end differently. --help prints usage;
# --list-devices with no sensor module says that no device was found and what to check. A viewer
# without its recording probe helper refuses a recording before its window, naming the helper; a
# DV_ONI_PROBE in the environment changes nothing.
# Usage: viewer_command_line.sh <build-dir>
set -euo pipefail
build=${1:?usage: $0 <build-dir>}
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"
[ -f "$demo" ] || fail "the demo recording $demo is missing"

# Files that are not recordings.
mkdir "$work/folder"
: >"$work/empty.oni"
head -c 4096 /dev/urandom >"$work/random.oni"
{ printf 'NI10'; head -c 4096 /dev/zero; } >"$work/zeros.oni"
head -c 20000 "$demo" >"$work/truncated.oni"
cp "$demo" "$work/demo.oni.bak"
ln -s loop.oni "$work/loop.oni"
demo_frames=120

# args (|-separated) | what the one stderr line must contain
cases=(
  "--bogus|unknown option '--bogus'"
  "-x|unknown option '-x'"
  "--dev-off|fast|--dev-off: unknown lever 'fast'"
  "--dev-points|fast|--dev-points needs auto, cpu or gpu, not 'fast'"
  "--snapshot|--snapshot needs a value"
  "--snapshot|$work/out.png|--frames|--frames needs a value"
  "--snapshot|$work/out.png|--frames|0|--frames needs a whole number"
  "--snapshot|$work/out.png|--frames|-3|--frames needs a whole number"
  "--snapshot|$work/out.png|--frames|ten|--frames needs a whole number"
  "--frames|5|--frames only goes with --snapshot"
  "$demo|$demo|only one recording"
  "--list-devices|$demo|--list-devices takes nothing else"
  "$work/missing.oni|does not exist"
  "$work/folder|is not a regular file"
  "$work/empty.oni|is not a valid ONI recording"
  "$work/random.oni|is not a valid ONI recording"
  "$work/zeros.oni|is not a valid ONI recording"
  "$work/truncated.oni|is not a valid ONI recording"
  "--snapshot|$work/no/such/folder/out.png|$demo|snapshot folder '$work/no/such/folder' of '$work/no/such/folder/out.png' does not exist"
  "--export-ply|$work/f.ply|--frames|$((demo_frames + 1))|$demo|recording '$demo' has $demo_frames frames: --frames $((demo_frames + 1)) is past its end"
  "--export-ply|$work/f.ply|--frames|100000|$demo|recording '$demo' has $demo_frames frames: --frames 100000 is past its end"
  "--snapshot|$work/out.png|--frames|$((demo_frames + 1))|$demo|recording '$demo' has $demo_frames frames: --frames $((demo_frames + 1)) is past its end"
  "$work/demo.oni.bak|recording '$work/demo.oni.bak': Bad file extension (OpenNI plays only names ending in .oni)"
  "$work/loop.oni|recording '$work/loop.oni' is a loop of symbolic links"
)
if [ "$(id -u)" -ne 0 ]; then  # root reads every file
  cp "$demo" "$work/locked.oni"; chmod 000 "$work/locked.oni"
  cases+=("$work/locked.oni|cannot be read")
fi

for c in "${cases[@]}"; do
  IFS='|' read -r -a parts <<<"$c"
  want=${parts[-1]}
  unset 'parts[-1]'
  rc=0
  env -u DISPLAY "$viewer" "${parts[@]}" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 2 ] || fail "'${parts[*]}' ended with status $rc, expected 2 ($(cat "$work/err"))"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "'${parts[*]}' wrote $(wc -l <"$work/err") lines on stderr: $(cat "$work/err")"
  grep -qF -- "$want" "$work/err" || fail "'${parts[*]}' said '$(cat "$work/err")', expected '$want'"
  [ ! -s "$work/out" ] || fail "'${parts[*]}' wrote on stdout: $(cat "$work/out")"
  echo "ok: ${parts[*]:-(none)} -> $(cat "$work/err")"
done
[ ! -e "$work/out.png" ] || fail "a refused command line left a snapshot"
[ ! -e "$work/f.ply" ] || fail "a refused command line left an export"

# The recording read from standard input: /dev/stdin is no name OpenNI plays.
rc=0
env -u DISPLAY "$viewer" /dev/stdin <"$demo" >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 2 ] && [ "$(cat "$work/err")" = "depthviewer: recording '/dev/stdin': Bad file extension (OpenNI plays only names ending in .oni)" ] ||
  fail "/dev/stdin ended with status $rc: $(cat "$work/err")"
echo "ok: /dev/stdin -> $(cat "$work/err")"

# --help: usage on stdout, status 0, no window.
rc=0
env -u DISPLAY "$viewer" --help >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 0 ] || fail "--help ended with status $rc"
grep -q -- '--snapshot OUT.png' "$work/out" || fail "--help printed no usage: $(cat "$work/out")"
echo "ok: --help"

# The environment takes nothing over: a DV_ONI_PROBE (the variable the recording probe was once
# asked through, read before main) is just a variable.
for value in '' '3 2 /nonexistent.oni'; do
  rc=0
  DV_ONI_PROBE=$value env -u DISPLAY "$viewer" --help >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 0 ] || fail "DV_ONI_PROBE='$value' --help ended with status $rc"
  grep -q -- '--snapshot OUT.png' "$work/out" || fail "DV_ONI_PROBE='$value' --help printed no usage"
done
echo "ok: DV_ONI_PROBE changes nothing"

# The recording is tried by the helper program beside the viewer before any window opens: a
# viewer without it refuses the recording, naming the helper (status 2, still no display).
mkdir "$work/alone"
cp "$build/depthviewer" "$work/alone/depthviewer"  # the program itself, not the wrapper
rc=0
env -u DISPLAY "$work/alone/depthviewer" "$demo" >"$work/out" 2>"$work/err" || rc=$?
# (Not beside it, so where an installed viewer keeps it: lib/<multiarch>/depthviewer under its prefix.)
want="depthviewer: recording '$demo' was not opened: it could not be tried in a separate process first: the helper program '$work/alone/../lib/*/depthviewer/depthviewer-probe' is missing (No such file or directory)"
# shellcheck disable=SC2053 # $want is a pattern
[ "$rc" = 2 ] && [[ "$(cat "$work/err")" == $want ]] && [ ! -s "$work/out" ] ||
  fail "without its helper the viewer ended with status $rc: $(cat "$work/err")"
echo "ok: no helper program -> $(cat "$work/err")"

# A recording named from the current folder is that file, also where data/ holds one of the same
# name (data/ is for the sensor's own default names), and the viewer names it as given.
mkdir -p "$work/here/data" "$work/noplayer/var/lib/ni"
cp "$demo" "$work/here/scene.oni"
head -c 4096 /dev/urandom >"$work/here/data/scene.oni"
rc=0
(cd "$work/here" && env -u DISPLAY "$viewer" --export-ply out.ply --frames 1 scene.oni) >"$work/out" 2>&1 || rc=$?
[ "$rc" = 0 ] && [ -s "$work/here/out.ply" ] || fail "scene.oni from the current folder: status $rc: $(tail -n 3 "$work/out")"
grep -qF "Loading ONI: $work/here/scene.oni" "$work/out" || fail "the sensor did not open ./scene.oni"
grep -v libnimRecorder "$work/ni/var/lib/ni/modules.xml" >"$work/noplayer/var/lib/ni/modules.xml"
rc=0
(cd "$work/here" && OPEN_NI_INSTALL_PATH="$work/noplayer" env -u DISPLAY "$viewer" --export-ply out2.ply --frames 1 \
  scene.oni) >"$work/out" 2>"$work/err" || rc=$?
want="depthviewer: recording 'scene.oni' could not be played: OpenNI refused it: Can't create any node of the requested type!"
[ "$rc" = 2 ] && [ "$(tail -n 1 "$work/err")" = "$want" ] || fail "refused scene.oni: status $rc: $(tail -n 1 "$work/err")"
echo "ok: a relative recording is the current folder's, named as given"

# --list-devices with only the mock, codec and recorder modules: no device, and what to check.
rc=0
env -u DISPLAY "$viewer" --list-devices >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 0 ] || fail "--list-devices ended with status $rc: $(cat "$work/err")"
grep -q '^no depth device found: check that the sensor is plugged in' "$work/out" ||
  fail "--list-devices said: $(cat "$work/out")"
echo "ok: --list-devices: $(head -n 1 "$work/out")"

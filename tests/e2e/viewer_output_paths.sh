#!/usr/bin/env bash
# End-to-end: where --record, --export-ply and --snapshot may write. For each output path below and
# each of the three options: the status, the one line that says why (or what was written), and
# that the recording being read and any file of the user's at the path are byte for byte as they
# were (a success replaces the existing file with a whole output). Refused up front, with status 2:
# the input itself, a hard link to it, a FIFO (no reader: an open would block), device nodes (the
# copies of /dev/null and /dev/full stay devices), a missing folder, a read-only folder. On a full
# disk the write fails (status 1, or 2 for a recording that cannot start) and the file there stays.
# Standard output into a pipe is refused by each option too (a recording for its name first).
# Cases that need root (device nodes, mounts) are skipped where not allowed.
# Usage: viewer_output_paths.sh <build-dir>
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir>}" && pwd)
. "$(dirname "$0")/e2e_lib.bash"
. "$(dirname "$0")/viewer_lib.bash"

mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  e2e_cleanup
}
trap cleanup EXIT

in="$work/in.oni"
"$build/oni-maker" --frames 12 --compressed "$in" >/dev/null || fail "cannot make $in"
cp "$in" "$work/in.reference"
ln "$in" "$work/hard.oni"
# Outputs named as each option wants them (a recording must end in .oni), so that what they are is
# what is refused.
for ext in oni ply png; do mkfifo "$work/fifo.$ext"; done
printf 'a file of the user'"'"'s, which only a whole output may replace\n' >"$work/old.reference"
for ext in oni ply png; do cp "$work/old.reference" "$work/old.$ext"; done

devices=no
if mknod "$work/null.oni" c 1 3 2>/dev/null; then
  devices=yes
  for ext in oni ply png; do
    mknod -m 666 "$work/null.$ext" c 1 3 2>/dev/null || [ -c "$work/null.$ext" ] || devices=no
    mknod -m 666 "$work/full-device.$ext" c 1 7 2>/dev/null || devices=no
  done
fi

# A disk with no room left, holding a file of the user's for each option.
full=no
mkdir "$work/full"
if mount -t tmpfs -o size=256k tmpfs "$work/full" 2>/dev/null; then
  mounts+=("$work/full")
  for ext in oni ply png; do cp "$work/old.reference" "$work/full/old.$ext"; done
  dd if=/dev/zero of="$work/full/filler" bs=4k 2>/dev/null || true
  full=yes
fi

# A folder this user may not write in: as root (whom permissions don't stop) a read-only mount.
readonly_dir=no
mkdir "$work/ro"
if [ "$(id -u)" = 0 ]; then
  if mount -t tmpfs -o ro,size=64k tmpfs "$work/ro" 2>/dev/null; then
    mounts+=("$work/ro")
    readonly_dir=yes
  fi
else
  chmod 555 "$work/ro" && readonly_dir=yes
fi

# name | needs | output (EXT: the option's extension) | user's file kept | --record | --export-ply | --snapshot
# Each expectation is STATUS:PATTERN, the pattern matching exactly one line of the run's output.
# clang-format off
cases=(
  "the input itself|-|$in|-|2:cannot record: '$in' is the recording being read|2:cannot export: '$in' is the recording being read|2:snapshot '$in' is the recording being read"
  "a hard link to the input|-|$work/hard.oni|-|2:is the recording being read|2:is the recording being read|2:is the recording being read"
  "a FIFO without a reader|-|$work/fifo.EXT|-|2:cannot record: '$work/fifo.oni' is not a regular file (a FIFO)|2:cannot export: .* is not a regular file (a FIFO)|2:snapshot .* is not a regular file (a FIFO)"
  "a copy of /dev/null|devices|$work/null.EXT|-|2:is not a regular file (a device)|2:is not a regular file (a device)|2:is not a regular file (a device)"
  "a copy of /dev/full|devices|$work/full-device.EXT|-|2:is not a regular file (a device)|2:is not a regular file (a device)|2:is not a regular file (a device)"
  "a full disk|full|$work/full/old.EXT|yes|2:cannot record: the disk holding .* is full|1:cannot export: cannot write|1:snapshot .*: the PNG could not be written"
  "an existing file|-|$work/old.EXT|replaced|0:recorded $work/old.oni: [0-9]* frames|0:point cloud: $work/old.ply (|0:^snapshot: $work/old.png$"
  "a missing folder|-|$work/none/x.EXT|-|2:cannot record: folder '$work/none' .* does not exist|2:cannot export: folder .* does not exist|2:snapshot folder .* does not exist"
  "a read-only folder|readonly_dir|$work/ro/x.EXT|-|2:cannot record: folder .* is not writable|2:cannot export: folder .* is not writable|2:snapshot folder .* is not writable"
)
# clang-format on

# run_case OPTION EXT EXPECTATION OUTPUT KEPT: one run of the viewer and its checks.
run_case() {
  local option=$1 ext=$2 want=$3 out=$4 kept=$5 rc=0 args
  case $option in
    --record) args=(--record "$out" --seconds 1) ;;
    --export-ply) args=(--export-ply "$out") ;;
    --snapshot) args=(--snapshot "$out" --frames 2) ;;
  esac
  # A run that blocks (on a FIFO) is cut short, and fails.
  timeout 60 "$viewer" "${args[@]}" "$in" >"$log" 2>&1 || rc=$?
  local status=${want%%:*} pattern=${want#*:}
  [ "$rc" = "$status" ] || fail "$option $out: status $rc, expected $status"
  [ "$(grep -c -- "$pattern" "$log" || true)" = 1 ] || fail "$option $out: no single line matching '$pattern'"
  # That line is the only one of the viewer's own that says something went wrong.
  local errors
  errors=$(grep -c '^depthviewer: \|^\[depthviewer:error\]' "$log" || true)
  [ "$errors" = $(( status == 0 ? 0 : 1 )) ] || fail "$option $out: $errors lines of failure"
  cmp -s "$in" "$work/in.reference" || fail "$option $out: the recording being read changed"
  case $kept in
    yes) cmp -s "$out" "$work/old.reference" || fail "$option $out: the file that was there changed" ;;
    replaced)
      local magic
      magic=$(head -c 4 "$out" | od -An -c | tr -d ' ')
      case $ext in
        oni) [ "$magic" = NI10 ] || fail "$option $out: no ONI recording ($magic)" ;;
        ply) [ "$magic" = 'ply\n' ] || fail "$option $out: no PLY ($magic)" ;;
        png) [ "$magic" = '211PNG' ] || fail "$option $out: no PNG ($magic)" ;;
      esac
      cp "$work/old.reference" "$out" ;;
  esac
  echo "ok: $option, $(grep -m1 -- "$pattern" "$log")"
}

for c in "${cases[@]}"; do
  IFS='|' read -r name needs out kept record export snapshot <<<"$c"
  if [ "$needs" != - ] && [ "${!needs}" != yes ]; then
    echo "skip: $name (not allowed here)"
    continue
  fi
  echo "-- $name"
  run_case --record oni "$record" "${out//EXT/oni}" "$kept"
  run_case --export-ply ply "$export" "${out//EXT/ply}" "$kept"
  run_case --snapshot png "$snapshot" "${out//EXT/png}" "$kept"
done

# Standard output into a pipe: OpenNI's recorder crashed finishing a file there; every option refuses
# it (a recording's name must end in .oni before anything else).
# clang-format off
pipes=(
  "--record /dev/stdout --seconds 1|--record needs a file name ending in .oni"
  "--export-ply /dev/stdout|is not a regular file (a FIFO)"
  "--snapshot /dev/stdout|is not a regular file (a FIFO)"
)
# clang-format on
for p in "${pipes[@]}"; do
  IFS='|' read -r args want <<<"$p"
  read -r -a a <<<"$args"
  set +e
  timeout 60 "$viewer" "${a[@]}" "$in" 2>"$work/pipe.err" | cat >/dev/null
  rc=${PIPESTATUS[0]}
  set -e
  [ "$rc" = 2 ] || fail "${a[*]} | cat: status $rc, expected 2"
  [ "$(wc -l <"$work/pipe.err")" = 1 ] && grep -qF -- "$want" "$work/pipe.err" || fail "${a[*]} | cat: $(cat "$work/pipe.err")"
  echo "ok: ${a[0]} into a pipe: $(cat "$work/pipe.err")"
done
rm "$work/pipe.err"

# What was refused is still what it was, and a failed write left no temporary file behind.
for ext in oni ply png; do [ -p "$work/fifo.$ext" ] || fail "the FIFO fifo.$ext is gone"; done
if [ "$devices" = yes ]; then
  for ext in oni ply png; do
    [ -c "$work/null.$ext" ] && [ -c "$work/full-device.$ext" ] || fail "a device node was replaced"
  done
fi
if [ "$full" = yes ]; then
  left=$(ls -A "$work/full" | tr '\n' ' ')
  [ "$left" = "filler old.oni old.ply old.png " ] || fail "the full disk holds: $left"
fi
left=$(ls -A "$work" | grep -v '^\(ni\|bin\|prog.log\|in.oni\|in.reference\|hard.oni\|fifo\..*\|null\..*\|full-device\..*\|full\|ro\|old\..*\)$' || true)
[ -z "$left" ] || fail "files left behind: $left"
echo "ok: refused paths unchanged, no temporary file left"

#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: a plain build, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and the threaded tests under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
. scripts/xvfb-env.sh
dv_ensure_display

jobs=$(nproc)
# Sanitizer settings for every pass. (The test mains write their own OpenNI module list with
# ofUseOpenNIModules, so tests don't depend on what the machine has installed.)
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="alloc_dealloc_mismatch=0:new_delete_type_mismatch=0:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

echo "== format"
# Every C++ source is in the format .clang-format describes (the tracked ones in a git checkout).
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --style=file --dry-run -Werror
else
  find app bench math3d render runtime sensor tests \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --style=file --dry-run -Werror
fi

echo "== plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j 2 --output-on-failure

echo "== Debian package"
# Built, checked with lintian, installed, run from another folder, purged.
bash scripts/package-check.sh build

echo "== address + undefined sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDV_SANITIZE=address,undefined -DDV_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j 2 --output-on-failure

echo "== thread sanitizer (threaded tests)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDV_SANITIZE=thread -DDV_BUILD_BENCH=OFF >/dev/null
targets=$(cmake --build build-tsan --target help | awk '/threaded_tests|sensor_tests|softdevice2_tests|live2_tests/{print $2}' | tr '\n' ' ')
if [ -n "$targets" ]; then
  for t in $targets; do cmake --build build-tsan -j "$jobs" --target "$t"; done
  # TSan needs a fixed address-space layout; setarch -R turns randomisation off for the run.
  setarch "$(uname -m)" -R ctest --test-dir build-tsan -j 2 -L threaded --output-on-failure
fi
echo "== all tests passed"

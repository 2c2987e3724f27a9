#!/usr/bin/env bash
# Sanitizer builds of the library and its tests, and their test runs:
#   build/asan  AddressSanitizer with UndefinedBehaviorSanitizer (and its leak check)
#   build/lsan  LeakSanitizer alone
# Each runs the unit tests, the host-level tests (through the dlopen'ed Tavrel.dll),
# the fuzz replays, the soak drive and Orvane's file logic.
#   scripts/sanitize.sh                 both builds
#   SANITIZE_BUILDS=asan                one of them
#   SANITIZE_LABELS='unit|host'         other ctest labels
# For those labels (or some of them) each build holds only the library, Orvane's
# file work and their tests (TAVREL_LIBRARY_TESTS_ONLY): the tavrel program, the
# windows, the adapter and the benchmarks are built only for other labels.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
builds=${SANITIZE_BUILDS:-"asan lsan"}
library_labels="unit|host|fuzz|soak|orvane"
labels=${SANITIZE_LABELS:-$library_labels}
library_only=ON
for label in ${labels//|/ }; do
  [[ "|$library_labels|" == *"|$label|"* ]] || library_only=OFF
done

# Leaks are reported at exit. A host test unloads the library after Dispose, so
# whatever the library still holds then is unreachable and reported; the frames
# inside the unloaded library show as "<unknown module>" (see docs/reliability.md
# for finding them). Stacks and registers are not scanned: at exit they hold only
# stale copies of pointers, which would hide a record the library lost.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=report_objects=0:use_stacks=0:use_registers=0:suppressions="$root/tests/fuzz/lsan.supp"
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0

for kind in $builds; do
  case $kind in
    asan) sanitizers=address,undefined ;;
    lsan) sanitizers=leak ;;
    *) echo "unknown sanitizer build: $kind" >&2; exit 2 ;;
  esac
  dir="$root/build/$kind"
  echo "== $kind: -fsanitize=$sanitizers in $dir"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVREL_SANITIZE="$sanitizers" -DTAVREL_LIBRARY_TESTS_ONLY="$library_only" >/dev/null
  ninja -C "$dir"
  # (No test with those labels in the build is a failure, not an empty pass.)
  ctest --test-dir "$dir" -L "$labels" --no-tests=error --output-on-failure -j "$(nproc)"
done

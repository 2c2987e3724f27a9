#!/usr/bin/env bash
# The whole test suite from a fresh machine: installs what is missing (as root),
# builds all three builds and runs every test layer (unit, host-level, Windows
# under Wine, GUI under Xvfb, the allocation count and the soak drive), then the
# same tests under the sanitizers, then each fuzz target for a bounded time with
# every input that ever found a fault replayed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
ctest --test-dir "$root/build/linux" --output-on-failure -j "$(nproc)"
"$root/scripts/sanitize.sh"
"$root/scripts/fuzz.sh"

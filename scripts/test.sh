#!/usr/bin/env bash
# The whole test suite from a fresh machine: installs what is missing (as root),
# builds all three builds and runs every test layer (unit, host-level, Windows
# under Wine, GUI under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
ctest --test-dir "$root/build/linux" --output-on-failure -j "$(nproc)"

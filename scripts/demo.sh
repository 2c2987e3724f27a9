#!/usr/bin/env bash
# The demo: builds everything and drives the built plug-in through a short
# scripted run, printing the handles it hands back to the train.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
echo "frame brake power reverser constantspeed panel-checksum sound-checksum (every 100th frame)"
"$root/build/linux/tests/wine/trace_host" "$root/build/linux/plugin/Tavrel.dll" 2>&1 | awk 'NR % 100 == 1 || /Dispose/'

#!/usr/bin/env bash
# Runs wine_host.exe under Wine with the DLL's path turned into a Windows path.
#   run_wine_host.sh wine_host.exe check|trace /path/to/Tavrel.dll
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1 mode=$2 dll=$3
winpath="Z:$(realpath "$dll" | tr '/' '\\')"
"$root/scripts/run-wine.sh" "$exe" "$mode" "$winpath" | tr -d '\r'
exit "${PIPESTATUS[0]}"

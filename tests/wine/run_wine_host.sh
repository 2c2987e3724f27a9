#!/usr/bin/env bash
# Runs wine_host.exe under Wine with the DLL's path turned into a Windows path.
#   run_wine_host.sh wine_host.exe check|trace /path/to/Tavrel.dll
# For check it also stages train folders whose Tavrel.cfg is a device or a FIFO.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1 mode=$2 dll=$3
win() { echo "Z:$(realpath "$1" | tr '/' '\\')"; }
extra=()
if [ "$mode" = check ]; then
  # Train folders whose configuration is no regular file, made here as Windows
  # programs cannot make them: a link to /dev/zero and a FIFO with no writer.
  staged=$(mktemp -d)
  trap 'rm -rf "$staged"' EXIT
  cp "$dll" "$staged/Zero.dll"
  ln -s /dev/zero "$staged/Zero.cfg"
  cp "$dll" "$staged/Fifo.dll"
  mkfifo "$staged/Fifo.cfg"
  extra=("$(win "$staged/Zero.dll")" "$(win "$staged/Fifo.dll")")
fi
set +e
"$root/scripts/run-wine.sh" "$exe" "$mode" "$(win "$dll")" "${extra[@]}" | tr -d '\r'
rc=${PIPESTATUS[0]}
exit "$rc"

#!/usr/bin/env bash
# Runs the fixed drive through the Linux library and both Windows DLLs (under Wine)
# and fails unless every frame's handles and array checksums agree.
#   compare_traces.sh TRACE_HOST LINUX_DLL WINE_HOST32 DLL32 WINE_HOST64 DLL64
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$1" "$2" >"$out/linux.txt"
"$root/tests/wine/run_wine_host.sh" "$3" trace "$4" >"$out/win32.txt"
"$root/tests/wine/run_wine_host.sh" "$5" trace "$6" >"$out/win64.txt"
status=0
for w in win32 win64; do
  if ! diff -q "$out/linux.txt" "$out/$w.txt" >/dev/null; then
    echo "the $w DLL drives differently from the Linux library:"
    diff "$out/linux.txt" "$out/$w.txt" | head -20
    status=1
  fi
done
[ $status -eq 0 ] && echo "$(wc -l <"$out/linux.txt") frames alike on Linux, win32 and win64"
exit $status

#!/usr/bin/env bash
# Drives one scenario with the Linux tavrel and library and with the Windows tavrel.exe
# and DLL under Wine, and compares the frames of both (--csv) and their HTML reports
# (--report): they must be identical. With a ROUTE, along that route (--route), and
# both must pass the scenario's expects (--check).
#   wine_drive.sh tavrel Tavrel.dll tavrel.exe Tavrel.dll(win) TRAIN SCENARIO [ROUTE]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux_exe=$1 linux_dll=$2 win_exe=$3 win_dll=$4 train=$5 scenario=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-wine-drive-XXXXXX")
trap 'rm -rf "$work"' EXIT
winpath() { echo "Z:$(realpath "$1" | tr '/' '\\')"; }
entries=awsindicator,tpwsindicator,awswarningsound
linux_route=() win_route=()
if [ $# -ge 7 ]; then
  linux_route=(--check --route "$7")
  win_route=(--check --route "$(winpath "$7")")
fi
"$linux_exe" drive --quiet --library "$linux_dll" --csv "$work/linux.csv" --report "$work/linux.html" \
  --plot-entries "$entries" "${linux_route[@]}" "$train" "$scenario" >"$work/linux.out" 2>&1 || {
  cat "$work/linux.out"
  echo "tavrel drive failed"
  exit 1
}
"$root/scripts/run-wine.sh" "$win_exe" drive --quiet --library "$(winpath "$win_dll")" \
  --csv "$(winpath "$work")\\windows.csv" --report "$(winpath "$work")\\windows.html" --plot-entries "$entries" \
  "${win_route[@]}" "$(winpath "$train")" "$(winpath "$scenario")" >"$work/wine.out" 2>&1 || {
  cat "$work/wine.out"
  echo "tavrel.exe drive failed"
  exit 1
}
frames=$(($(wc -l <"$work/linux.csv") - 1))
columns=$(head -1 "$work/linux.csv" | tr ',' '\n' | wc -l)
if ! cmp -s "$work/linux.csv" "$work/windows.csv"; then
  diff "$work/linux.csv" "$work/windows.csv" | head -20
  echo "the frames of the Windows build differ from the Linux build's"
  exit 1
fi
if ! cmp -s "$work/linux.html" "$work/windows.html"; then
  diff "$work/linux.html" "$work/windows.html" | head -20
  echo "the report of the Windows build differs from the Linux build's"
  exit 1
fi
# The message box of Dispose, read out and closed by the drive, is in the report as a host event.
grep -q "the plug-in shows a message box 'Dispose called'" "$work/windows.html" || {
  cat "$work/wine.out"; echo "no Dispose message box under Wine"; exit 1; }
if grep -q 'Dispose called' "$work/wine.out"; then cat "$work/wine.out"; echo "the Dispose message went to the console"; exit 1; fi
echo "$frames frames alike in $columns columns (handles, panel and sound entries); reports alike ($(wc -c <"$work/linux.html") bytes)"

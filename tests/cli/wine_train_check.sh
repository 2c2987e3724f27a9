#!/usr/bin/env bash
# Checks two whole train folders with the Linux tavrel and with the Windows tavrel.exe
# under Wine: the findings, with their files and lines, and the exit status must be
# the same, in text and in JSON.
#   wine_train_check.sh tavrel tavrel.exe
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux_exe=$1 win_exe=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-wine-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$root"
compare() {   # FORMAT TRAIN
  local format=$1 train=$2 linux_status=0 win_status=0
  "$linux_exe" check --format "$format" "$train" >"$work/linux.out" 2>&1 || linux_status=$?
  "$root/scripts/run-wine.sh" "$win_exe" check --format "$format" "$train" >"$work/wine.out" 2>&1 || win_status=$?
  tr -d '\r' <"$work/wine.out" >"$work/windows.out"
  if [ "$linux_status" != "$win_status" ] || ! cmp -s "$work/linux.out" "$work/windows.out"; then
    diff "$work/linux.out" "$work/windows.out" | head -30 || true
    echo "tavrel.exe check --format $format $train: status $win_status and the output above, not as the Linux build's ($linux_status)"
    exit 1
  fi
  echo "$train ($format): $(grep -c 'warning' "$work/linux.out" || true) lines with warnings alike, status $linux_status"
}
compare text examples/wiring-faults
compare json tests/cli/trains/author-cab

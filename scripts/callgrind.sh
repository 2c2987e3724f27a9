#!/usr/bin/env bash
# callgrind.sh — instructions per call of every measured case (bench/cases.h), counted
# by valgrind's callgrind: repeatable on a noisy machine, unlike the timings of
# plugin_bench. Only instructions inside the measured export count (set-up, warm-up,
# the benchmark's own loop and the unmeasured frames between calls do not).
#   scripts/callgrind.sh [build-dir] [case-pattern]
# The build dir defaults to build/linux (RelWithDebInfo, -O2); it must hold bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/linux}
pattern=${2:-.}
drive=$build/bench/tavrel_drive
if [ ! -x "$drive" ]; then
  echo "no $drive: build the tree first (ninja -C $build tavrel_drive)" >&2
  exit 1
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-28s %-14s %8s %14s\n' "case" "export" "calls" "instr/call"
"$drive" --list | grep -E -- "$pattern" | while read -r name export; do
  file=$work/$(echo "$name" | tr '/' '_').out
  line=$(valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect="$export" \
           "$drive" "$name" 2>/dev/null)
  calls=$(awk '{print $3}' <<<"$line")
  total=$(awk '$1 == "totals:" || $1 == "summary:" { print $2; exit }' "$file")
  awk -v n="$name" -v e="$export" -v c="$calls" -v t="$total" \
    'BEGIN { printf "%-28s %-14s %8d %14.1f\n", n, e, c, t / c }'
done

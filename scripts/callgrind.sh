#!/usr/bin/env bash
# callgrind.sh — instructions per call of every measured case (bench/cases.h), counted
# by valgrind's callgrind: repeatable on a noisy machine, unlike the timings of
# plugin_bench. Only instructions inside the measured export count (set-up, warm-up,
# the benchmark's own loop and the unmeasured frames between calls do not).
#   scripts/callgrind.sh [build-dir] [case-pattern]
# The build dir defaults to build/linux (RelWithDebInfo, -O2); it must hold bench/.
# With CALLGRIND_KEEP=<dir> the profiles stay there, for callgrind_annotate.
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
if [ -n "${CALLGRIND_KEEP:-}" ]; then
  work=$CALLGRIND_KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

printf '%-28s %-14s %8s %14s\n' "case" "export" "calls" "instr/call"
"$drive" --list | grep -E -- "$pattern" | while read -r name export; do
  file=$work/$(echo "$name" | tr '/' '_').out
  line=$(valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect="$export" \
           "$drive" "$name" 2>/dev/null)
  calls=$(awk '{print $3}' <<<"$line")
  # The driver dumps the counts itself (file.1) while the library is still loaded;
  # the dump at exit holds what came after it. Their sum is the case's count.
  total=$(cat "$file"* | awk '$1 == "summary:" { t += $2 } END { print t }')
  awk -v n="$name" -v e="$export" -v c="$calls" -v t="$total" \
    'BEGIN { printf "%-28s %-14s %8d %14.1f\n", n, e, c, t / c }'
done

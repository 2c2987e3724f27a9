#!/usr/bin/env bash
# The cost of tavrel drive against the number of events in a scenario: drives of
# 2000 s with 10,000 to 1,000,000 events (handle moves, signals and expects spread
# evenly over the drive), each with its wall time and peak memory. Run by hand after
# scripts/build.sh; the figures are in docs/drive.md.
#   scripts/drive_bench.sh [COUNT...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tavrel="$root/build/linux/cli/tavrel"
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-drive-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/train"
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000 1000000)
for n in "${counts[@]}"; do
  awk -v n="$n" 'BEGIN {
    print "end at 2000s"
    split("power 1,power 0,signal 3,expect speed >= 0", what, ",")
    for (i = 0; i < n; i++) printf "at %dms %s\n", int(i * 2000000 / n), what[i % 4 + 1]
  }' >"$work/events.drive"
  bytes=$(wc -c <"$work/events.drive")
  /usr/bin/time -f "%e %M" -o "$work/time" "$tavrel" drive --quiet --no-check-config "$work/train" "$work/events.drive" >/dev/null
  read -r seconds kb <"$work/time"
  printf '%8d events (%9d bytes): %6.2f s, %7d kB at most\n' "$n" "$bytes" "$seconds" "$kb"
done

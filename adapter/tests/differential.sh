#!/usr/bin/env bash
# The managed adapter against `tavrel drive --profile managed`: every sample train's
# scenarios (and a few random drives) are driven by tavrel drive, which writes its
# frames and every call the simulator would make on the adapter; the managed test host
# replays those calls through TavrelAdapter.dll under Mono with the real Linux library
# beside it. Both frames files (handles, panel changes, the host's sound commands)
# must be the same line for line; only the expects, which the replay does not judge,
# are left out of the closing lines.
#   differential.sh tavrel Tavrel.dll Tavrel.lnx AdapterTests.exe TavrelAdapter.dll random_drives
# TAVREL_ADAPTER_DRIVES  random drives besides the samples (default 22), seed TAVREL_ADAPTER_SEED (1)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tavrel=$1 dll=$2 lnx=$3 tests=$4 adapter=$5 generator=$6
drives=${TAVREL_ADAPTER_DRIVES:-22}
seed=${TAVREL_ADAPTER_SEED:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-adapter-differential-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The samples as they stand, and random drives over configurations with every system on.
groups=()
for train in "$root"/examples/*/; do
  ls "$train"*.drive >/dev/null 2>&1 || continue
  groups+=("$train:$train")
done
configs=(tests/soak/soak_diesel.cfg tests/soak/soak_steam.cfg tests/fuzz/corpus/config/all_on_ends.cfg
         examples/british-emu/Tavrel.cfg examples/german-electric/Tavrel.cfg examples/diesel-railcar/Tavrel.cfg)
if [ "$drives" -gt 0 ]; then
  mkdir -p "$work/random"
  "$generator" "$seed" 0 "$drives" "$work/random"
  for k in "${!configs[@]}"; do
    mkdir -p "$work/r$k"
    cp "$root/${configs[$k]}" "$work/r$k/Tavrel.cfg"
  done
  for f in "$work"/random/d*.drive; do
    n=$(basename "$f" .drive)
    n=$((10#${n#d}))
    mv "$f" "$work/r$((n % ${#configs[@]}))/"
  done
  for k in "${!configs[@]}"; do
    ls "$work/r$k"/*.drive >/dev/null 2>&1 && groups+=("$work/r$k:$work/r$k")
  done
fi

faults=0
frames=0
started=$SECONDS
for g in "${groups[@]}"; do
  train=${g%%:*}
  scenarios=${g#*:}
  name=$(basename "$train")
  out=$work/$name
  "$tavrel" drive --quiet --profile managed --library "$dll" --frames "$out.frames" --calls "$out.calls" \
    "$train" "$scenarios" >"$out.drive.out" 2>&1 || true
  if [ ! -s "$out.calls" ]; then
    echo "$name: tavrel drive wrote no calls:"
    tail -n 5 "$out.drive.out" | sed 's/^/  /'
    faults=$((faults + 1))
    continue
  fi
  config=$train/Tavrel.cfg
  if ! mono --debug "$tests" replay "$adapter" "$lnx" "$config" "$out.calls" "$out.adapter" >"$out.replay.out" 2>&1; then
    echo "$name: the replay through the adapter failed:"
    tail -n 5 "$out.replay.out" | sed 's/^/  /'
    faults=$((faults + 1))
    continue
  fi
  sed -E 's/: [0-9]+ of [0-9]+ expects passed, /: /' "$out.frames" >"$out.tavrel"
  if ! cmp -s "$out.tavrel" "$out.adapter"; then
    line=$( (cmp "$out.tavrel" "$out.adapter" 2>/dev/null || true) | sed -n 's/.* line \([0-9]*\).*/\1/p')
    drive=$(head -n "$line" "$out.tavrel" | grep -a '^drive ' | tail -1 | sed 's/^drive \([^:]*\):.*/\1/')
    echo "$name: $drive differs at line $line (< tavrel drive --profile managed, > the adapter under Mono):"
    diff <(sed -n "$((line > 2 ? line - 2 : 1)),$((line + 2))p" "$out.tavrel") \
         <(sed -n "$((line > 2 ? line - 2 : 1)),$((line + 2))p" "$out.adapter") | sed 's/^/  /' | cut -c1-400 || true
    faults=$((faults + 1))
  fi
  frames=$((frames + $(grep -a -c -v -E '^(drive|end) ' "$out.tavrel")))
done
echo "${#groups[@]} trains ($drives random drives of seed $seed besides the samples), $frames frames:" \
     "$( [ "$faults" -eq 0 ] && echo "the adapter and tavrel drive --profile managed alike" || echo "$faults differ")" \
     "($((SECONDS - started)) s)"
[ "$faults" -eq 0 ]

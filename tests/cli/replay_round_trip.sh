#!/usr/bin/env bash
# Every sample train's drives recorded by the plug-in itself (record=1) and replayed
# "the same" by `tavrel replay`, each record with each build:
#   replay_round_trip.sh linux   tavrel Tavrel.dll
#       every sample scenario recorded through the test host (tavrel drive --record)
#   replay_round_trip.sh adapter tavrel Tavrel.dll AdapterTests.exe TavrelAdapter.dll Tavrel.lnx
#       one drive of each sample train through the managed adapter under Mono
#   replay_round_trip.sh wine    tavrel Tavrel.dll WIN32_BUILD WIN64_BUILD
#       one drive of each sample train recorded by the 32-bit and the 64-bit DLL under
#       Wine and replayed by the Linux build, and the Linux records replayed by both
#       DLLs (each build's commands in one batch, one Wine run a build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mode=$1 tavrel=$2 dll=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-replay-round-trip-XXXXXX")
trap 'rm -rf "$work"' EXIT
faults=0 checked=0

# A replay's output must say "the same for all N frames" with N > 0.
same() {
  local what=$1 out=$2
  checked=$((checked + 1))
  if ! grep -Eq ': the same for all [1-9][0-9]* frames' "$out"; then
    echo "$what: not the same:"
    tail -n 5 "$out" | sed 's/^/  /'
    faults=$((faults + 1))
  fi
}
replay() {   # replay RECORD NAME
  "$tavrel" replay --quiet --plugin "$dll" "$1" >"$work/$2.replay.out" 2>&1 || true
  same "$2 replayed by the Linux build" "$work/$2.replay.out"
}
first_scenario() { ls "$1"/*.drive | head -n 1; }

trains=()
for t in "$root"/examples/*/; do
  ls "$t"*.drive >/dev/null 2>&1 && trains+=("${t%/}")
done

case $mode in
linux)
  for t in "${trains[@]}"; do
    for s in "$t"/*.drive; do
      n=$(basename "$t")-$(basename "$s" .drive)
      "$tavrel" drive --quiet --library "$dll" --record "$work/$n.rec" "$t" "$s" >"$work/$n.drive.out" 2>&1 || true
      [ -s "$work/$n.rec" ] || { echo "$n: no record"; cat "$work/$n.drive.out"; faults=$((faults + 1)); continue; }
      replay "$work/$n.rec" "$n"
    done
  done
  ;;
adapter)
  tests=$4 adapter=$5 lnx=$6
  for t in "${trains[@]}"; do
    n=$(basename "$t")
    s=$(first_scenario "$t")
    "$tavrel" drive --quiet --profile managed --library "$dll" --calls "$work/$n.calls" "$t" "$s" >"$work/$n.drive.out" 2>&1 || true
    { printf 'record=1\n'; cat "$t/Tavrel.cfg"; } >"$work/$n.cfg"
    mkdir -p "$work/$n.records"
    if ! mono --debug "$tests" replay "$adapter" "$lnx" "$work/$n.cfg" "$work/$n.calls" "$work/$n.frames" \
         "$work/$n.records" >"$work/$n.mono.out" 2>&1; then
      echo "$n: the drive through the adapter failed:"; tail -n 5 "$work/$n.mono.out"; faults=$((faults + 1)); continue
    fi
    rec=$(ls "$work/$n.records"/*.rec 2>/dev/null | head -n 1)
    [ -n "$rec" ] || { echo "$n: the adapter's drive left no record"; faults=$((faults + 1)); continue; }
    replay "$rec" "$n-adapter"
  done
  ;;
wine)
  win32=$4 win64=$5
  winpath() { echo "Z:$(realpath -m "$1" | tr '/' '\\')"; }
  # The Linux records first, for the DLLs to replay.
  for t in "${trains[@]}"; do
    n=$(basename "$t")
    "$tavrel" drive --quiet --library "$dll" --record "$work/linux-$n.rec" "$t" "$(first_scenario "$t")" >/dev/null 2>&1 || true
  done
  for bits in 32 64; do
    build=$([ $bits = 32 ] && echo "$win32" || echo "$win64")
    exe=$(winpath "$build/cli/tavrel.exe") wdll=$(winpath "$build/plugin/Tavrel.dll")
    batch=$work/win$bits.bat
    : >"$batch"
    for t in "${trains[@]}"; do
      n=$(basename "$t")
      printf '%s drive --quiet --library %s --record %s %s %s > %s 2>&1\r\n' "$exe" "$wdll" "$(winpath "$work/win$bits-$n.rec")" \
        "$(winpath "$t")" "$(winpath "$(first_scenario "$t")")" "$(winpath "$work/win$bits-$n.drive.out")" >>"$batch"
      printf '%s replay --quiet --plugin %s %s > %s 2>&1\r\n' "$exe" "$wdll" "$(winpath "$work/linux-$n.rec")" \
        "$(winpath "$work/win$bits-replays-linux-$n.out")" >>"$batch"
    done
    "$root/scripts/run-wine.sh" cmd /c "$(winpath "$batch")" >"$work/wine$bits.out" 2>&1 || true
    for t in "${trains[@]}"; do
      n=$(basename "$t")
      if [ -s "$work/win$bits-$n.rec" ]; then
        replay "$work/win$bits-$n.rec" "$n recorded by the $bits-bit DLL"
      else
        echo "$n: the $bits-bit DLL left no record"; cat "$work/win$bits-$n.drive.out" 2>/dev/null | tail -n 3
        faults=$((faults + 1))
      fi
      tr -d '\r' <"$work/win$bits-replays-linux-$n.out" >"$work/win$bits-replays-linux-$n.txt" 2>/dev/null || true
      same "$n recorded by the Linux build, replayed by the $bits-bit DLL" "$work/win$bits-replays-linux-$n.txt"
    done
  done
  ;;
*) echo "replay_round_trip.sh: unknown mode $mode" >&2; exit 2 ;;
esac
echo "$mode: $checked replays, $([ $faults -eq 0 ] && echo "every one the same as its record" || echo "$faults FAILED")"
[ $faults -eq 0 ]

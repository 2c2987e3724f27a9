#!/usr/bin/env bash
# The builds side by side: random drives with every system on, the same scenarios for
# each build, through the Linux tavrel and library and through the 32- and 64-bit
# tavrel.exe and DLL under Wine. Every frame (the handles, the exact location and speed,
# and every change of all 256 panel and 256 sound entries, tavrel drive --frames) must
# be the same on every build.
#   wine_differential.sh random_drives tavrel Tavrel.dll WIN32_BUILD|- WIN64_BUILD|-
# A Windows build folder holds cli/tavrel.exe and plugin/Tavrel.dll; '-' leaves it out.
# TAVREL_DIFF_DRIVES  how many drives (default 99), spread over the configurations below
# TAVREL_DIFF_SEED    the seed (default 1); drive N of a seed is always the same scenario
# TAVREL_DIFF_FIRST   the number of the first drive (default 0)
# TAVREL_DIFF_KEEP    a folder to keep the scenarios and frames in (default: removed)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
generator=$1 linux_exe=$2 linux_dll=$3 win32=$4 win64=$5
drives=${TAVREL_DIFF_DRIVES:-99}
seed=${TAVREL_DIFF_SEED:-1}
first=${TAVREL_DIFF_FIRST:-0}
if [ -n "${TAVREL_DIFF_KEEP:-}" ]; then
  work=$TAVREL_DIFF_KEEP
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-differential-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# Every system on, indices at the array ends and beyond, numbers at their limits,
# and the sample trains as authors write them.
configs=(
  tests/soak/soak_diesel.cfg tests/soak/soak_steam.cfg
  tests/fuzz/corpus/config/all_on_ends.cfg tests/fuzz/corpus/config/all_on_beyond.cfg
  tests/fuzz/corpus/config/extremes.cfg tests/fuzz/corpus/config/overlap.cfg
  tests/fuzz/corpus/config/crlf_dictionary_long.cfg
  examples/british-emu/Tavrel.cfg examples/german-electric/Tavrel.cfg
  examples/steam-locomotive/Tavrel.cfg examples/diesel-railcar/Tavrel.cfg
)

# Drive N goes with configuration N modulo their count.
mkdir -p "$work/all"
"$generator" "$seed" "$first" "$drives" "$work/all"
for k in "${!configs[@]}"; do
  mkdir -p "$work/$k"
  cp "$root/${configs[$k]}" "$work/$k/Tavrel.cfg"
done
for f in "$work"/all/d*.drive; do
  n=$(basename "$f" .drive)
  n=$((10#${n#d}))
  mv "$f" "$work/$((n % ${#configs[@]}))/"
done

winpath() { echo "Z:$(realpath -m "$1" | tr '/' '\\')"; }
summary() { tr -d '\r' <"$1" | grep -a -E '^[0-9]+ scenarios: ' | tail -1 || true; }

builds=(linux)
[ "$win32" != - ] && builds+=(win32)
[ "$win64" != - ] && builds+=(win64)
started=$SECONDS
groups=()
for k in "${!configs[@]}"; do
  ls "$work/$k"/*.drive >/dev/null 2>&1 && groups+=("$k")
done
for k in "${groups[@]}"; do
  group=$work/$k
  "$linux_exe" drive --quiet --library "$linux_dll" --frames "$group/linux.frames" "$group" "$group" \
    >"$group/linux.out" 2>&1 || true
done
# Each Windows build drives every group in one Wine session, on a desktop of Wine's
# own: closing the Dispose message box takes 2 s on a bare X display, a few
# milliseconds there. (Exit statuses do not come back through it; the summary line
# and the frames are compared instead.)
for build in "${builds[@]:1}"; do
  dir=$win32
  [ "$build" = win64 ] && dir=$win64
  {
    echo "@echo off"
    for k in "${groups[@]}"; do
      g=$(winpath "$work/$k")
      echo "\"$(winpath "$dir/cli/tavrel.exe")\" drive --quiet --library \"$(winpath "$dir/plugin/Tavrel.dll")\"" \
           "--frames \"$g\\$build.frames\" \"$g\" \"$g\" > \"$g\\$build.out\" 2>&1"
    done
  } | sed 's/$/\r/' >"$work/$build.bat"
  "$root/scripts/run-wine.sh" explorer /desktop=tavrel-differential,640x480 cmd /c "$(winpath "$work/$build.bat")" \
    >"$work/$build.wine" 2>&1 || true
done

faults=0
frames=0
for k in "${groups[@]}"; do
  group=$work/$k
  want=$(summary "$group/linux.out")
  for build in "${builds[@]:1}"; do
    got=$( [ -f "$group/$build.out" ] && summary "$group/$build.out" )
    if [ ! -f "$group/$build.frames" ] || [ -z "$got" ] || [ "$got" != "$want" ]; then
      echo "${configs[$k]}: the $build build did not drive as the Linux build did:"
      echo "  linux: ${want:-no summary}"
      echo "  $build: ${got:-no summary}"
      tail -n 5 "$group/$build.out" "$work/$build.wine" 2>/dev/null | sed 's/^/  /'
      faults=$((faults + 1))
      continue
    fi
    if ! cmp -s "$group/linux.frames" "$group/$build.frames"; then
      line=$( (cmp "$group/linux.frames" "$group/$build.frames" 2>/dev/null || true) | sed -n 's/.* line \([0-9]*\).*/\1/p')
      drive=$(head -n "$line" "$group/linux.frames" | grep -a '^drive ' | tail -1 | sed 's/^drive \([^:]*\):.*/\1/')
      echo "${configs[$k]}: $drive differs on the $build build at line $line of the frames:"
      diff <(sed -n "$((line > 2 ? line - 2 : 1)),$((line + 2))p" "$group/linux.frames") \
           <(sed -n "$((line > 2 ? line - 2 : 1)),$((line + 2))p" "$group/$build.frames") | sed 's/^/  /' | cut -c1-400 || true
      echo "  again alone: TAVREL_DIFF_SEED=$seed TAVREL_DIFF_FIRST=${drive//[^0-9]/} TAVREL_DIFF_DRIVES=1 TAVREL_DIFF_KEEP=DIR"
      faults=$((faults + 1))
    fi
  done
  frames=$((frames + $(grep -a -c -v -E '^(drive|end) ' "$group/linux.frames")))
done
echo "$drives drives of seed $seed from drive $first over ${#configs[@]} configurations, $frames frames:" \
     "${builds[*]} $( [ "$faults" -eq 0 ] && echo alike || echo "differ in $faults comparisons")" \
     "($((SECONDS - started)) s)"
[ "$faults" -eq 0 ]

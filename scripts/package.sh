#!/usr/bin/env bash
# Lays out a train-ready folder with every file each host loads: the 32-bit Windows
# Tavrel.dll (classic simulators; the open-source simulator on 32-bit Windows), the
# 64-bit Windows Tavrel.w64 and the Linux Tavrel.lnx (the managed adapter loads them),
# the managed adapter TavrelAdapter.dll, the train's Tavrel.cfg and an ats.cfg naming
# the file the chosen host loads. Our build-only OpenBveApi.dll is never shipped: the
# simulator brings its own.
#   scripts/package.sh [--build] [--classic] [--config FILE] FOLDER
#     --build        build first (scripts/build.sh); otherwise the builds under build/ are used
#     --classic      ats.cfg for a classic simulator (Tavrel.dll) instead of the
#                    open-source simulator (TavrelAdapter.dll, on every system)
#     --config FILE  the train's Tavrel.cfg (default: none, every key keeps its default)
# A Tavrel.mac built on a Mac (see the README) in build/macos/plugin is taken as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=0 classic=0 config="" folder=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=1 ;;
    --classic) classic=1 ;;
    --config) config=${2:?--config needs a file}; shift ;;
    -*) echo "package.sh: unknown option $1" >&2; exit 2 ;;
    *) [ -z "$folder" ] || { echo "package.sh: one folder only" >&2; exit 2; }; folder=$1 ;;
  esac
  shift
done
[ -n "$folder" ] || { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $build -eq 1 ] && "$root/scripts/build.sh"

# Each shipped file and where the builds write it.
files=(
  "Tavrel.dll:${TAVREL_WIN32_BUILD:-$root/build/win-i686}/plugin/Tavrel.dll"
  "Tavrel.w64:${TAVREL_WIN64_BUILD:-$root/build/win-x86_64}/plugin/Tavrel.w64"
  "Tavrel.lnx:${TAVREL_LINUX_BUILD:-$root/build/linux}/plugin/Tavrel.lnx"
  "TavrelAdapter.dll:${TAVREL_LINUX_BUILD:-$root/build/linux}/adapter/TavrelAdapter.dll"
)
missing=0
for f in "${files[@]}"; do
  [ -f "${f#*:}" ] || { echo "package.sh: ${f#*:} is missing (run scripts/build.sh, or give --build)" >&2; missing=1; }
done
[ -z "$config" ] || [ -f "$config" ] || { echo "package.sh: $config: no such configuration" >&2; missing=1; }
[ $missing -eq 0 ] || exit 1

mkdir -p "$folder"
for f in "${files[@]}"; do cp "${f#*:}" "$folder/${f%%:*}"; done
mac=$root/build/macos/plugin/Tavrel.mac
[ -f "$mac" ] && cp "$mac" "$folder/Tavrel.mac"
rm -f "$folder/OpenBveApi.dll"
[ -n "$config" ] && cp "$config" "$folder/Tavrel.cfg"
if [ $classic -eq 1 ]; then
  printf 'Tavrel.dll\r\n' >"$folder/ats.cfg"
else
  printf 'TavrelAdapter.dll\r\n' >"$folder/ats.cfg"
fi
echo "$folder: $(cd "$folder" && ls | tr '\n' ' ')(ats.cfg names $(tr -d '\r\n' <"$folder/ats.cfg"))"

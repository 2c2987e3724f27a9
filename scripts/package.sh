#!/usr/bin/env bash
# Lays out a train-ready folder with every file each host loads: the 32-bit Windows
# Tavrel.dll (classic simulators; the open-source simulator on 32-bit Windows), the
# 64-bit Windows Tavrel.w64 and the Linux Tavrel.lnx (the managed adapter loads them),
# the managed adapter TavrelAdapter.dll, the train's Tavrel.cfg and an ats.cfg naming
# the file the chosen host loads. Our build-only OpenBveApi.dll is never shipped: the
# simulator brings its own. The libraries are shipped stripped of their debugging
# information; a Tavrel.cfg is checked by tavrel check first.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: scripts/package.sh [--build] [--classic] [--config FILE] FOLDER

Lays out FOLDER (the train folder, the one with train.dat) with the plug-in for every
host, the managed adapter and an ats.cfg naming what the chosen host loads.

  --build        build first (scripts/build.sh); otherwise the builds under build/ are used
  --classic      for a classic simulator: Tavrel.dll alone, and an ats.cfg naming it
                 (default: every library and the adapter, and an ats.cfg naming
                 TavrelAdapter.dll, for the open-source simulator on every system)
  --config FILE  the train's Tavrel.cfg, checked by tavrel check and copied into FOLDER
                 (default: none, every key keeps its default)
  -h, --help     show this help

An ats.cfg already in FOLDER that names something else is kept as ats.cfg.bak.
A Tavrel.mac built on a Mac (see the README) in build/macos/plugin is taken as well.
EOF
}

root=$(cd "$(dirname "$0")/.." && pwd)
build=0 classic=0 config="" folder=""
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --build) build=1 ;;
    --classic) classic=1 ;;
    --config)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "package.sh: --config needs a file" >&2; exit 2; }
      config=$2; shift ;;
    -*) echo "package.sh: unknown option $1 (--help shows the options)" >&2; exit 2 ;;
    *) [ -z "$folder" ] || { echo "package.sh: one folder only (--help shows the options)" >&2; exit 2; }; folder=$1 ;;
  esac
  shift
done
[ -n "$folder" ] || { usage >&2; exit 2; }
[ $build -eq 1 ] && "$root/scripts/build.sh"

linux=${TAVREL_LINUX_BUILD:-$root/build/linux}
# Each shipped file, where the builds write it, and the strip that takes its debugging
# information out.
if [ $classic -eq 1 ]; then
  files=("Tavrel.dll:${TAVREL_WIN32_BUILD:-$root/build/win-i686}/plugin/Tavrel.dll:i686-w64-mingw32-strip")
else
  files=(
    "Tavrel.dll:${TAVREL_WIN32_BUILD:-$root/build/win-i686}/plugin/Tavrel.dll:i686-w64-mingw32-strip"
    "Tavrel.w64:${TAVREL_WIN64_BUILD:-$root/build/win-x86_64}/plugin/Tavrel.w64:x86_64-w64-mingw32-strip"
    "Tavrel.lnx:$linux/plugin/Tavrel.lnx:strip"
    "TavrelAdapter.dll:$linux/adapter/TavrelAdapter.dll:"
  )
fi
source_of() { local rest=${1#*:}; echo "${rest%%:*}"; }
missing=0
for f in "${files[@]}"; do
  src=$(source_of "$f")
  [ -f "$src" ] || { echo "package.sh: $src is missing (run scripts/build.sh, or give --build)" >&2; missing=1; }
done
[ $missing -eq 0 ] || exit 1

# The configuration: a text file, not the folder's own Tavrel.cfg, and checked.
if [ -n "$config" ]; then
  [ -f "$config" ] || { echo "package.sh: $config: no such configuration" >&2; exit 2; }
  if [ -e "$folder/Tavrel.cfg" ] && [ "$(realpath "$config")" = "$(realpath "$folder/Tavrel.cfg")" ]; then
    echo "package.sh: $config is $folder's own Tavrel.cfg: give --config only for a file from elsewhere" \
         "(the folder's Tavrel.cfg stays as it is without it)" >&2
    exit 2
  fi
  if [ "$(tr -d '\000' <"$config" | wc -c)" -ne "$(wc -c <"$config")" ]; then
    echo "package.sh: $config: not a text file: it holds NUL bytes, as programs and images do;" \
         "give the train's Tavrel.cfg" >&2
    exit 2
  fi
  tavrel=$linux/cli/tavrel
  if [ -x "$tavrel" ]; then
    status=0
    findings=$("$tavrel" check "$config" 2>&1) || status=$?
    if [ $status -ge 2 ]; then
      echo "$findings" >&2
      echo "package.sh: tavrel check could not read $config: nothing laid out" >&2
      exit 2
    fi
    if [ $status -eq 1 ]; then
      echo "$findings"
      echo "package.sh: tavrel check has findings on $config (above); it is shipped as it is"
    fi
  else
    echo "package.sh: $tavrel is missing: $config is shipped unchecked (run scripts/build.sh)" >&2
  fi
fi

mkdir -p "$folder"
for f in "${files[@]}"; do
  name=${f%%:*} src=$(source_of "$f") strip=${f##*:}
  cp "$src" "$folder/$name"
  if [ -n "$strip" ]; then
    if command -v "$strip" >/dev/null 2>&1; then
      "$strip" --strip-unneeded "$folder/$name"
    else
      echo "package.sh: $strip is missing: $name is shipped with its debugging information" >&2
    fi
  fi
done
mac=$root/build/macos/plugin/Tavrel.mac
[ $classic -eq 0 ] && [ -f "$mac" ] && cp "$mac" "$folder/Tavrel.mac"
rm -f "$folder/OpenBveApi.dll"
[ -n "$config" ] && cp "$config" "$folder/Tavrel.cfg"
line=TavrelAdapter.dll
[ $classic -eq 1 ] && line=Tavrel.dll
if [ -f "$folder/ats.cfg" ] && [ "$(tr -d '\r\n' <"$folder/ats.cfg")" != "$line" ]; then
  mv -f "$folder/ats.cfg" "$folder/ats.cfg.bak"
  echo "package.sh: $folder/ats.cfg named $(tr -d '\r\n' <"$folder/ats.cfg.bak" | head -c 80); it is kept as ats.cfg.bak"
fi
printf '%s\r\n' "$line" >"$folder/ats.cfg"
echo "$folder: $(cd "$folder" && ls | tr '\n' ' ')(ats.cfg names $line)"

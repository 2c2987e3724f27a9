#!/usr/bin/env bash
# scripts/package.sh lays out a folder a simulator loads the train from: every file,
# each library of the right kind for its name, no OpenBveApi.dll, and the ats.cfg line
# the open-source simulator follows to the adapter, which loads the Linux library
# beside it and reads the train's Tavrel.cfg. Also: --help, stripped libraries, the
# DLL alone with --classic, an author's ats.cfg kept as ats.cfg.bak, and a Tavrel.cfg
# checked first (findings shown; a binary file or the folder's own file refused).
#   package_test.sh AdapterTests.exe LINUX_BUILD WIN32_BUILD WIN64_BUILD
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tests=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TAVREL_LINUX_BUILD=$2 TAVREL_WIN32_BUILD=$3 TAVREL_WIN64_BUILD=$4
"$root/scripts/package.sh" --config "$root/examples/british-emu/Tavrel.cfg" "$work/train"
for f in Tavrel.dll Tavrel.w64 Tavrel.lnx TavrelAdapter.dll Tavrel.cfg ats.cfg; do
  [ -f "$work/train/$f" ] || { echo "the packaged folder lacks $f"; exit 1; }
done
[ ! -e "$work/train/OpenBveApi.dll" ] || { echo "OpenBveApi.dll must not be shipped"; exit 1; }
mono --debug "$tests" train --folder "$work/train"
"$root/scripts/package.sh" --classic "$work/classic" >/dev/null
[ "$(tr -d '\r\n' <"$work/classic/ats.cfg")" = Tavrel.dll ] || { echo "--classic: ats.cfg does not name Tavrel.dll"; exit 1; }
[ ! -e "$work/classic/Tavrel.cfg" ] || { echo "no --config: no Tavrel.cfg expected"; exit 1; }

# --help is help, on standard output, without the script's own lines.
help=$("$root/scripts/package.sh" --help)
case $help in *"Usage: scripts/package.sh"*) ;; *) echo "--help does not show the usage"; exit 1 ;; esac
case $help in *pipefail*|*"unknown option"*) echo "--help shows the script, not its usage: $help"; exit 1 ;; esac
# The libraries go out stripped; --classic lays out the DLL alone.
[ "$(readelf -S "$work/train/Tavrel.lnx" | grep -c debug_)" -eq 0 ] || { echo "Tavrel.lnx keeps its debugging sections"; exit 1; }
[ "$(x86_64-w64-mingw32-objdump -h "$work/train/Tavrel.w64" | grep -c debug_)" -eq 0 ] || { echo "Tavrel.w64 keeps its debugging sections"; exit 1; }
[ "$(cd "$work/classic" && ls | tr '\n' ' ')" = "Tavrel.dll ats.cfg " ] || { echo "--classic: $(ls "$work/classic")"; exit 1; }
# An ats.cfg of the author's that names another plug-in is kept as ats.cfg.bak, and said so.
printf 'Other.dll\r\n' >"$work/classic/ats.cfg"
said=$("$root/scripts/package.sh" --classic "$work/classic")
case $said in *"kept as ats.cfg.bak"*) ;; *) echo "no word of the ats.cfg kept: $said"; exit 1 ;; esac
[ "$(tr -d '\r\n' <"$work/classic/ats.cfg.bak")" = Other.dll ] || { echo "ats.cfg.bak does not hold the old ats.cfg"; exit 1; }
# The checker's findings on the configuration are shown; a binary file, or the
# folder's own Tavrel.cfg given as --config, is refused with a word and status 2.
printf 'system=1\nawsdelay=abc\n' >"$work/mistyped.cfg"
said=$("$root/scripts/package.sh" --classic --config "$work/mistyped.cfg" "$work/checked")
case $said in *"'awsdelay' ends at 'a'"*"it is shipped as it is"*) ;; *) echo "no findings shown: $said"; exit 1 ;; esac
printf 'MZ\0\0\0binary' >"$work/program.cfg"
for bad in "$work/program.cfg:not a text file" "$work/checked/Tavrel.cfg:own Tavrel.cfg"; do
  status=0
  said=$("$root/scripts/package.sh" --classic --config "${bad%%:*}" "$work/checked" 2>&1) || status=$?
  [ $status -eq 2 ] || { echo "--config ${bad%%:*}: status $status"; exit 1; }
  case $said in *"${bad#*:}"*) ;; *) echo "--config ${bad%%:*}: $said"; exit 1 ;; esac
done
cmp -s "$work/mistyped.cfg" "$work/checked/Tavrel.cfg" || { echo "the folder's Tavrel.cfg changed"; exit 1; }
echo "the packaged train loads through its ats.cfg"

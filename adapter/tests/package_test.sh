#!/usr/bin/env bash
# scripts/package.sh lays out a folder a simulator loads the train from: every file,
# each library of the right kind for its name, no OpenBveApi.dll, and the ats.cfg line
# the open-source simulator follows to the adapter, which loads the Linux library
# beside it and reads the train's Tavrel.cfg.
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
echo "the packaged train loads through its ats.cfg"

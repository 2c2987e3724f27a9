#!/usr/bin/env bash
# Checks a Windows DLL's tables: exactly the sixteen plain export names with
# ordinals 1 to 16 in the host interface's order, and imports of system DLLs only.
#   check_dll_tables.sh OBJDUMP Tavrel.dll
set -euo pipefail
objdump=$1 dll=$2
expected="1 Load
2 Dispose
3 GetPluginVersion
4 SetVehicleSpec
5 Initialize
6 Elapse
7 SetPower
8 SetBrake
9 SetReverser
10 KeyDown
11 KeyUp
12 HornBlow
13 DoorOpen
14 DoorClose
15 SetSignal
16 SetBeaconData"
dump=$("$objdump" -p "$dll")
base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)/\1/p' <<<"$dump" | head -1)
[ -n "$base" ] || base=$(sed -n 's/.*Ordinal Base \([0-9]*\).*/\1/p' <<<"$dump" | head -1)
# The name table lists [index] Name with index = ordinal - base.
actual=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
  sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*\(.*\)$/\1 \2/p' |
  awk -v b="$base" '{print $1 + b, $2}' | sort -n)
if [ "$actual" != "$expected" ]; then
  echo "export table of $dll differs:"; diff <(echo "$expected") <(echo "$actual") || true; exit 1
fi
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'a-z' 'A-Z' | sort -u)
for dllname in $imports; do
  case "$dllname" in
    KERNEL32.DLL|USER32.DLL|MSVCRT.DLL|ADVAPI32.DLL|GDI32.DLL|COMCTL32.DLL|SHELL32.DLL|OLE32.DLL|NTDLL.DLL|API-MS-WIN-*) ;;
    *) echo "$dll imports a non-system DLL: $dllname"; exit 1 ;;
  esac
done
echo "$dll: 16 exports in order; imports: $(echo $imports)"

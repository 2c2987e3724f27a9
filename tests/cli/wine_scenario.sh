#!/usr/bin/env bash
# Drives one scenario with --check through the Windows tavrel.exe and DLL under Wine,
# once in each host profile given: every expect must pass in each.
#   wine_scenario.sh tavrel.exe Tavrel.dll TRAIN SCENARIO PROFILE...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1 dll=$2 train=$3 scenario=$4
shift 4
winpath() { echo "Z:$(realpath "$1" | tr '/' '\\')"; }
for profile in "$@"; do
  if ! out=$("$root/scripts/run-wine.sh" "$exe" drive --check --quiet --profile "$profile" \
      --library "$(winpath "$dll")" "$(winpath "$train")" "$(winpath "$scenario")" 2>&1); then
    echo "$out"
    echo "profile $profile: tavrel.exe drive --check failed under Wine"
    exit 1
  fi
  echo "profile $profile: $(echo "$out" | tr -d '\r' | tail -1)"
done

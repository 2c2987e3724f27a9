#!/usr/bin/env bash
# Runs the host-level tests (the built Tavrel.dll through its sixteen exports) and
# the unit tests under valgrind's memcheck, which sees what the sanitizers do not:
# a read of memory that was never written (a table left as malloc gave it, a field
# a system's Init forgot). Fails on any report whose stack reaches the plug-in
# (a frame in plugin/ or in the loaded Tavrel.dll); a report elsewhere (in a test
# or a library) is shown and fails too, as nothing should be reported at all.
#   scripts/memcheck.sh                  the Linux build in build/linux
#   MEMCHECK_BUILD=build/other           another build folder (RelWithDebInfo)
#   MEMCHECK_FILTER='Vigilance*'         only these gtest cases
# The tests run in parallel processes (gtest shards), one per core up to four.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MEMCHECK_BUILD:-"$root/build/linux"}
filter=${MEMCHECK_FILTER:-*}
cores=$(nproc)
shards=$(( cores < 4 ? cores : 4 ))
out="$build/memcheck"
rm -rf "$out"
mkdir -p "$out"
command -v valgrind >/dev/null || { echo "memcheck.sh: valgrind is not installed (scripts/packages.txt)" >&2; exit 2; }

programs=()
for p in tests/host_tests tests/unit_tests; do
  [ -x "$build/$p" ] || { echo "memcheck.sh: no $build/$p (build first)" >&2; exit 2; }
  programs+=("$build/$p")
done

start=$(date +%s)
pids=()
for exe in "${programs[@]}"; do
  name=$(basename "$exe")
  for ((s = 0; s < shards; ++s)); do
    # Each shard its own temporary folder: the host tests stage train folders there.
    tmp="$out/tmp-$name-$s"
    mkdir -p "$tmp"
    (cd "$tmp" && TMPDIR="$tmp" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$s \
       valgrind --tool=memcheck --error-exitcode=99 --undef-value-errors=yes --track-origins=yes \
         --leak-check=no --show-error-list=yes --num-callers=30 --suppressions="$root/tests/memcheck.supp" \
         --log-file="$out/$name-$s.log" \
         "$exe" --gtest_filter="$filter" --gtest_brief=1 >"$out/$name-$s.out" 2>&1) &
    pids+=("$!:$name-$s")
  done
done

# A frame of the plug-in: its path, the loaded library, or one of its source files.
sources=$(cd "$root/plugin" && ls *.cpp *.h | sed 's/\./\\./g' | paste -sd'|')
plugin_frame="plugin/|Tavrel\\.dll|[( ](${sources}):"

status=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  what=${entry#*:}
  rc=0
  wait "$pid" || rc=$?
  errors=$(sed -nE 's/^==[0-9]+== ERROR SUMMARY: ([0-9]+) errors.*/\1/p' "$out/$what.log" | tail -1)
  if [ "${errors:-0}" != 0 ]; then
    # One line per error record: what valgrind saw and the first frame in the
    # plug-in (or the first frame at all); the plug-in's records are counted.
    summary=$(awk '
      /^==[0-9]+== [A-Z][a-z]/ && !/SUMMARY|Memcheck|Copyright|Using Valgrind|Command:|Parent PID|For lists|For counts|For a detailed|Use --|Uninitialised value was created/ {
        if (kind != "") print kind " | " (pl != "" ? pl : first); kind = $0; sub(/^==[0-9]+== /, "", kind); pl = ""; first = ""; next }
      kind != "" && /^==[0-9]+== +(at|by) 0x/ { f = $0; sub(/^==[0-9]+== +(at|by) 0x[0-9A-F]+: /, "", f)
        if (first == "") first = f; if (pl == "" && f ~ frame) pl = f }
      END { if (kind != "") print kind " | " (pl != "" ? pl : first) }' frame="$plugin_frame" "$out/$what.log")
    plugin=$(grep -cE "$plugin_frame" <<<"$summary" || true)
    echo "   $what: $errors reports, $plugin of them in the plug-in (see $out/$what.log):"
    sort <<<"$summary" | uniq -c | sort -rn | head -10 | sed 's/^/     /'
    status=1
  elif [ "$rc" != 0 ]; then
    echo "   $what: the tests failed under valgrind (exit $rc; see $out/$what.out)"
    tail -5 "$out/$what.out" | sed 's/^/     /'
    status=1
  fi
done
rm -rf "$out"/tmp-*
elapsed=$(( $(date +%s) - start ))
if [ $status = 0 ]; then
  echo "memcheck: no report in the host and unit tests ($shards shards each, ${elapsed}s)"
else
  echo "memcheck: reports found (${elapsed}s); the logs are in $out"
fi
exit $status

#!/usr/bin/env bash
# Line and branch coverage of the plug-in (plugin/) with clang's source-based
# coverage: builds the library and its tests in build/coverage with
# -fprofile-instr-generate -fcoverage-mapping, runs the test suite (the unit,
# host-level, command-line, allocation, soak and fuzz-replay tests), replays the
# fuzz corpora (the seeds, the regressions and whatever scripts/fuzz.sh grew in
# build/fuzz/work), and writes
#   build/coverage/report.txt      per file of plugin/: regions, functions, lines, branches
#   build/coverage/unreached.txt   per file the lines never run and the functions never called
#   build/coverage/html/index.html the sources with their counts
# Run by hand (a few minutes); not part of the test command.
#   COVERAGE_LABELS='unit|host'    other ctest labels
#   COVERAGE_CORPUS=DIR            fuzz corpora from another run's work folder (default build/fuzz/work)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/coverage"
labels=${COVERAGE_LABELS:-"unit|host|cli|alloc|soak|fuzz"}
corpora=${COVERAGE_CORPUS:-"$root/build/fuzz/work"}
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))   # a shared machine: at most six
profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
cov=$(command -v llvm-cov || command -v llvm-cov-14)

flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate \
  >/dev/null
ninja -C "$build" -j "$jobs" >/dev/null

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
# One file per process and binary (%p, %m): the library is loaded by many
# processes, each writing its counts when it ends or unloads it.
export LLVM_PROFILE_FILE="$profiles/%p-%m.profraw"

echo "== the test suite (labels $labels)"
ctest --test-dir "$build" -L "$labels" -j "$jobs" --output-on-failure >"$build/ctest.log" 2>&1 ||
  { tail -30 "$build/ctest.log"; echo "coverage.sh: tests failed (see $build/ctest.log)" >&2; exit 1; }
grep -E 'tests passed' "$build/ctest.log" | sed 's/^/   /'

echo "== the fuzz corpora"
for fam in config host_calls drive; do
  dirs=("$root/tests/fuzz/corpus/$fam" "$root/tests/fuzz/regressions/$fam")
  [ -d "$corpora/$fam/corpus" ] && dirs+=("$corpora/$fam/corpus")
  existing=()
  for d in "${dirs[@]}"; do [ -d "$d" ] && existing+=("$d"); done
  n=$(find "${existing[@]}" -type f ! -name '.*' | wc -l)
  "$build/tests/fuzz/${fam}_replay" "${existing[@]}" >"$build/replay-$fam.log" 2>&1 ||
    { tail -5 "$build/replay-$fam.log"; echo "coverage.sh: an input of $fam fails (see $build/replay-$fam.log)" >&2; exit 1; }
  echo "   $fam: $n inputs"
done

"$profdata" merge -sparse "$profiles"/*.profraw -o "$build/coverage.profdata"

# Every binary that may carry the plug-in's code: the library, and each program of
# the build (the unit tests and tavrel are linked with its modules, the in-process
# replay with its own copy).
objects=("$build/plugin/Tavrel.dll")
while IFS= read -r -d '' exe; do
  [ "$(head -c 4 "$exe" | tr -d '\000' | cut -c2-4)" = ELF ] && objects+=(-object "$exe")
done < <(find "$build/cli" "$build/tests" "$build/tool" -type f -perm -u+x -print0 2>/dev/null | sort -z)
sources=("$root"/plugin/*.cpp "$root"/plugin/*.h)

"$cov" report "${objects[@]}" -instr-profile="$build/coverage.profdata" "${sources[@]}" \
  | sed "s|$root/||" >"$build/report.txt"
"$cov" show "${objects[@]}" -instr-profile="$build/coverage.profdata" -format=html \
  -output-dir="$build/html" -show-branches=count "${sources[@]}" >/dev/null

# The lines never run (as ranges) and the functions never called, per file.
"$cov" show "${objects[@]}" -instr-profile="$build/coverage.profdata" -show-line-counts \
  -show-branches=count "${sources[@]}" >"$build/lines.txt"
"$cov" report "${objects[@]}" -instr-profile="$build/coverage.profdata" -show-functions \
  -Xdemangler=c++filt "${sources[@]}" >"$build/functions.txt"
python3 - "$root" "$build/lines.txt" "$build/functions.txt" >"$build/unreached.txt" <<'PY'
import re, sys
root, lines, functions = sys.argv[1], sys.argv[2], sys.argv[3]
def short(path): return path.replace(root + '/', '')
never = {}
for line in open(functions):
    if line.startswith('File '):
        current = short(line.split()[1].rstrip(':').strip("'"))
        continue
    cols = line.split()
    # Name (demangled, with spaces), Regions, Miss, Cover, Lines, Miss, Cover, Branches, Miss, Cover
    if len(cols) >= 10 and cols[-7] == '0.00%' and cols[0] != 'Name':
        never.setdefault(current, []).append(' '.join(cols[:-9]))
ranges, branches, current, first, last = {}, {}, None, None, None
def close():
    if current and first is not None:
        ranges.setdefault(current, []).append(f'{first}-{last}' if last > first else str(first))
for line in open(lines):
    if line.startswith('/') and line.rstrip().endswith(':'):
        close()
        current, first, last = short(line.rstrip()[:-1]), None, None
        continue
    b = re.search(r'Branch \((\d+):(\d+)\): \[True: (\S+), False: (\S+)\]', line)
    if b and current is not None:
        for side, count in (('true', b.group(3)), ('false', b.group(4))):
            if count == '0':
                branches.setdefault(current, []).append(f'{b.group(1)}:{b.group(2)} never {side}')
        continue
    m = re.match(r'\s*(\d+)\|\s*(\S*)\|', line)
    if not m or current is None:
        continue
    n, count = int(m.group(1)), m.group(2)
    if count == '0':
        # A range runs on over lines without code (blank, comments).
        if first is not None:
            last = n
        else:
            first = last = n
    elif count:
        close()
        first = None
close()
for f in sorted(set(ranges) | set(never) | set(branches)):
    print(f)
    if f in never:
        print('  never called: ' + '; '.join(never[f]))
    if f in ranges:
        print('  lines never run: ' + ', '.join(ranges[f]))
    if f in branches:
        print('  branches never taken (line:column): ' + ', '.join(sorted(set(branches[f]), key=lambda x: [int(n) for n in x.split()[0].split(':')])))
PY

echo "== coverage of plugin/ (build/coverage/report.txt)"
sed 's/^/   /' "$build/report.txt"
echo "   never run: build/coverage/unreached.txt; sources with counts: build/coverage/html/index.html"

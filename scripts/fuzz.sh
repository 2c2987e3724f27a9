#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (address and undefined-
# behaviour sanitizers) in build/fuzz, runs each for a bounded time, then replays
# every input that ever found a fault (tests/fuzz/regressions/).
#   scripts/fuzz.sh                      each target for 60 s
#   FUZZ_SECONDS=3600 scripts/fuzz.sh    an hour each
#   FUZZ_JOBS=8                          parallel fuzzing processes per target
#   FUZZ_TARGETS="config"                only these targets
#   FUZZ_KEEP_GOING=1                    report new faults but exit 0
# New inputs that reach new code collect in build/fuzz/work/<target>/corpus; an
# input that finds a fault lands in build/fuzz/work/<target>/artifacts. A fault
# that matches one of tests/fuzz/pending/ (known, not yet mended) is reported but
# does not fail the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds=${FUZZ_SECONDS:-60}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$(( cores > 2 ? cores / 2 : 1 ))}
targets=${FUZZ_TARGETS:-"config host_calls"}

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja >/dev/null
ninja -C "$build" >/dev/null

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0

# One line that names a fault: the broken promise, or the sanitizer's finding with
# the first frame inside the plug-in.
signature() {
  local exe=$1 input=$2 out
  out=$(cd "$tmp" && TMPDIR="$tmp" "$exe" -runs=1 -timeout=20 -artifact_prefix="$tmp/" "$input" 2>&1 || true)
  local line
  line=$(grep -m1 -o 'broke a host promise after call [0-9]* ([A-Za-z]*): [^[]*' <<<"$out" |
         sed -E 's/after call [0-9]+ //; s/ +$//' || true)
  if [ -z "$line" ]; then
    line=$(grep -m1 -oE '(AddressSanitizer|LeakSanitizer): [A-Za-z-]+|runtime error: [a-z -]+|ERROR: libFuzzer: [a-z-]+' <<<"$out" || true)
    local frame
    frame=$(grep -m1 -oE 'in [^ ]+ [^ ]*plugin/[a-z_0-9]+\.cpp' <<<"$out" | sed "s|$root/||" || true)
    [ -n "$frame" ] && line="$line $frame"
  fi
  echo "${line:-no fault}"
}

status=0
summary=()
for t in $targets; do
  exe="$build/${t}_fuzz"
  work="$build/work/$t"
  tmp="$work/tmp"
  mkdir -p "$work/corpus" "$work/artifacts" "$tmp" "$work/seeds"
  rm -f "$work/artifacts"/*
  seeds=("$root/tests/fuzz/corpus/$t" "$work/seeds")
  [ -d "$root/tests/fuzz/regressions/$t" ] && seeds+=("$root/tests/fuzz/regressions/$t")
  extra=()
  if [ "$t" = config ]; then
    extra+=(-dict="$build/config.dict" -max_len=16384)
    # The example trains' configurations are seeds too.
    if [ -d "$root/examples" ]; then
      find "$root/examples" -name '*.cfg' -type f -print0 |
        while IFS= read -r -d '' f; do cp "$f" "$work/seeds/example_$(echo "$f" | md5sum | cut -c1-12).cfg"; done
    fi
  else
    extra+=(-max_len=8192)
  fi

  echo "== fuzzing $t for ${seconds}s with $jobs processes"
  start=$(date +%s)
  TMPDIR="$tmp" "$exe" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=1 \
    -artifact_prefix="$work/artifacts/" "${extra[@]}" \
    "$work/corpus" "${seeds[@]}" >"$work/fuzz.log" 2>&1 || true
  elapsed=$(( $(date +%s) - start ))
  last=$(grep -E '^#[0-9]+: cov:' "$work/fuzz.log" | tail -1 || true)
  execs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$last")
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  corpus=$(find "$work/corpus" -type f | wc -l)
  echo "   ${execs:-0} executions in ${elapsed}s, coverage ${cov:-?} edges, corpus $corpus inputs"

  # Known faults: those of the pending reproducers.
  known=()
  if [ -d "$root/tests/fuzz/pending/$t" ]; then
    for p in "$root/tests/fuzz/pending/$t"/*; do
      [ -f "$p" ] && known+=("$(signature "$exe" "$p")")
    done
  fi
  found=0
  declare -A seen=()
  for a in "$work/artifacts"/*; do
    [ -f "$a" ] || continue
    sig=$(signature "$exe" "$a")
    [ "$sig" = "no fault" ] && continue
    [ -n "${seen[$sig]:-}" ] && continue
    seen[$sig]=1
    is_known=no
    for k in "${known[@]}"; do [ "$k" = "$sig" ] && is_known=yes; done
    if [ $is_known = yes ]; then
      echo "   known fault (tests/fuzz/pending): $sig"
    else
      echo "   NEW FAULT: $sig"
      echo "     input: $a"
      found=$((found + 1))
    fi
  done
  unset seen
  [ $found -gt 0 ] && status=1
  summary+=("$t: ${execs:-0} executions, ${elapsed}s, corpus $corpus, new faults $found")

  # Every input that ever found a fault must run clean now.
  regressions=("$root/tests/fuzz/regressions/$t"/*)
  if [ -e "${regressions[0]}" ]; then
    if (cd "$tmp" && TMPDIR="$tmp" "$exe" -runs=1 -artifact_prefix="$tmp/" "${regressions[@]}") >"$work/replay.log" 2>&1; then
      echo "   ${#regressions[@]} regression inputs replayed clean"
    else
      echo "   REGRESSION: an input under tests/fuzz/regressions/$t fails again (see $work/replay.log)"
      status=1
    fi
  fi
done

echo "== fuzz summary"
printf '   %s\n' "${summary[@]}"
if [ $status -ne 0 ] && [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then
  echo "   faults found; FUZZ_KEEP_GOING=1, so not failing"
  exit 0
fi
exit $status

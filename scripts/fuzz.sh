#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (address and undefined-
# behaviour sanitizers on the plug-in) in build/fuzz, runs each for a bounded time,
# then replays every input that ever found a fault (tests/fuzz/regressions/).
#   scripts/fuzz.sh                      each target for 30 s (the test command's budget)
#   scripts/fuzz.sh --minutes 30         each target for 30 min, then merges the corpus
#                                        and minimises each new fault into
#                                        tests/fuzz/regressions/<family>/
#   FUZZ_SECONDS=120                     another time per target
#   FUZZ_JOBS=2                          parallel fuzzing processes per target
#                                        (default: half the cores)
#   FUZZ_AT_ONCE=1                       targets fuzzed at the same time (default: as
#                                        many as the cores hold at FUZZ_JOBS each;
#                                        never two of one family)
#   FUZZ_TARGETS="config_inproc drive_inproc"   only these targets
#   FUZZ_KEEP_GOING=1                    report new faults but exit 0
#   FUZZ_BUILD=build/fuzz-long           another build folder (for a run beside others)
# Targets: config and host_calls end to end (through the built Tavrel.dll in a
# staged train folder); config_inproc, host_calls_inproc and drive_inproc in
# process (the modules linked in, Tavrel.cfg served from memory); route, the route
# reader of tavrel route (a route file, its includes served from memory); record_inproc,
# tavrel replay's reader of Tavrel.rec. Targets of one
# family (config, host_calls, drive, record) read the same inputs and share a corpus in
# build/fuzz/work/<family>/corpus, reused by the next run. Each target's faults
# land in build/fuzz/work/<target>/artifacts and are all kept: each is replayed
# once and named; one that does not come back on its own is reported as such,
# with the message its run wrote. A fault that matches a reproducer in
# tests/fuzz/pending/ (known, not yet mended) is reported but does not fail the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-"$root/build/fuzz"}
seconds=${FUZZ_SECONDS:-30}
long=0
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) seconds=$(( $2 * 60 )); long=1; shift 2 ;;
    --minutes=*) seconds=$(( ${1#--minutes=} * 60 )); long=1; shift ;;
    -h|--help) sed -n '2,28p' "$0"; exit 0 ;;
    *) echo "fuzz.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
cores=$(nproc)
jobs=${FUZZ_JOBS:-$(( cores > 2 ? cores / 2 : 1 ))}
targets=${FUZZ_TARGETS:-"config_inproc host_calls_inproc drive_inproc record_inproc config host_calls route"}

# (FUZZ_NO_BUILD=1: the targets in FUZZ_BUILD are used as they are; the script's
# own test puts stand-ins there.)
if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja >/dev/null
  ninja -C "$build" -j "$(( cores < 6 ? cores : 6 ))" >/dev/null
fi

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
# While fuzzing, ASan keeps no stack of where each block was handed out (the full
# stack cost a sixth of the time); the replay that names a fault shows them all.
fuzz_asan="$ASAN_OPTIONS:malloc_context_size=0"

family_of() { echo "${1%_inproc}"; }

# One line that names a fault: the broken promise, or the sanitizer's or
# libFuzzer's finding with the first frame inside the plug-in (function, file and
# line; a header, an unnamed namespace or a const method as much as any other);
# "no fault" when the input runs clean. Numbers in a sanitizer's text become N, so
# one fault has one name whatever the values, and two faults of one kind in
# different places have two. $scratch holds what the replay leaves (nothing, as
# a rule).
signature() {
  local exe=$1 input=$2 out line frame
  out=$(cd "$scratch" && TMPDIR="$scratch" "$exe" -runs=1 -timeout=20 -rss_limit_mb=2048 \
        -artifact_prefix="$scratch/" "$input" 2>&1 || true)
  fault_name "$out"
}

# The name of the fault a replay's output shows (see signature).
fault_name() {
  local out=$1 line frame
  line=$(grep -m1 -o 'broke a host promise after call [0-9]* ([A-Za-z]*): [^[]*' <<<"$out" |
         sed -E 's/after call [0-9]+ //; s/ +$//' || true)
  if [ -z "$line" ]; then
    line=$(grep -m1 -oE '(AddressSanitizer|LeakSanitizer): [A-Za-z-]+|runtime error: .*|ERROR: libFuzzer: [a-z-]+' <<<"$out" |
           sed -E "s/0x[0-9a-f]+/N/g; s/\\b[0-9]+\\b/N/g; s/ +\$//" || true)
    # UBSan puts the place before its text; a sanitizer's stack lists frames.
    frame=$(grep -m1 -oE "[^ ]*plugin/[^ :]+:[0-9]+:[0-9]+: runtime error" <<<"$out" |
            sed -E "s|^.*(plugin/[^ :]+:[0-9]+):[0-9]+: runtime error|\1|" || true)
    [ -n "$frame" ] && frame="at $frame"
    if [ -z "$frame" ]; then
      frame=$(grep -E '^ *#[0-9]+ 0x[0-9a-f]+ in .* [^ ]*plugin/[^ :]+(:[0-9]+)?' <<<"$out" | head -1 |
              sed -E 's/^ *#[0-9]+ 0x[0-9a-f]+ in (.*) [^ ]*(plugin\/[^ :]+)(:[0-9]+)?(:[0-9]+)?$/in \1 \2\3/' || true)
    fi
    [ -n "$line" ] && [ -n "$frame" ] && line="$line $frame"
  fi
  echo "${line:-no fault}"
}

# The message a job wrote when it failed on this input (the host's notes), if any.
note_for() {
  local input=$1 notes=$2 n
  for n in "$notes"/note-*.input; do
    [ -f "$n" ] || continue
    if cmp -s "$n" "$input"; then
      sed -E 's/^ERROR: //' "${n%.input}.txt"
      return
    fi
  done
}

# A file name from a fault's signature: its words, lower case, joined by '_'.
slug() { tr 'A-Z' 'a-z' <<<"$1" | sed -E 's/[^a-z0-9]+/_/g; s/^_+//; s/_+$//' | cut -c1-120; }

# One target: its fuzzing, its findings named and its regressions replayed. It
# prints its report and leaves its summary line in $work/summary; it exits 1 when
# it found a fault or a regression failed.
fuzz_target() {
  local t=$1 status=0
  exe="$build/${t}_fuzz"
  [ -x "$exe" ] || { echo "fuzz.sh: no target $t" >&2; exit 2; }
  fam=$(family_of "$t")
  work="$build/work/$t"
  corpus="$build/work/$fam/corpus"
  tmp="$work/tmp"
  scratch="$work/scratch"
  notes="$work/notes"
  # Faults of an earlier run stay, in a folder of their own.
  if compgen -G "$work/artifacts/*" >/dev/null; then
    earlier="$work/earlier/$(date +%Y%m%d-%H%M%S)"
    mkdir -p "$earlier"
    mv "$work/artifacts"/* "$earlier/"
  fi
  rm -rf "$tmp" "$scratch" "$notes"
  mkdir -p "$corpus" "$work/artifacts" "$tmp" "$scratch" "$notes" "$build/work/$fam/seeds"
  seeds=("$root/tests/fuzz/corpus/$fam" "$build/work/$fam/seeds")
  [ -d "$root/tests/fuzz/regressions/$fam" ] && seeds+=("$root/tests/fuzz/regressions/$fam")
  extra=()
  case $fam in
    config)
      extra+=(-dict="$build/config.dict" -max_len=16384)
      # The example trains' configurations are seeds too.
      if [ -d "$root/examples" ]; then
        find "$root/examples" -name '*.cfg' -type f -print0 |
          while IFS= read -r -d '' f; do cp "$f" "$build/work/$fam/seeds/example_$(echo "$f" | md5sum | cut -c1-12).cfg"; done
      fi ;;
    drive) extra+=(-max_len=4096) ;;
    *) extra+=(-max_len=8192) ;;
  esac

  echo "== fuzzing $t for ${seconds}s with $jobs processes"
  start=$(date +%s)
  (cd "$tmp" && ASAN_OPTIONS="$fuzz_asan" TMPDIR="$tmp" TAVREL_FUZZ_NOTES="$notes" "$exe" -fork="$jobs" -ignore_crashes=1 \
    -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -close_fd_mask=1 -artifact_prefix="$work/artifacts/" "${extra[@]}" \
    "$corpus" "${seeds[@]}") >"$work/fuzz.log" 2>&1 || true
  elapsed=$(( $(date +%s) - start ))
  # libFuzzer's own figures of its last status line, named as it names them. In
  # fork mode its exec/s is the last job's, one process's rate; the run's own rate
  # per process is the runs over the time and the processes.
  last=$(grep -E '^#[0-9]+: cov:' "$work/fuzz.log" | tail -1 || true)
  # (The fork mode's parent writes "exec/s" without its colon.)
  field() { sed -nE "s|.* $1:? ([0-9/]+).*|\1|p" <<<"$last"; }
  execs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$last")
  rate=$(field 'exec/s')
  counters=$(grep -m1 -oE '[0-9]+ inline 8-bit counters' "$work/fuzz.log" | cut -d' ' -f1 || true)
  figures="#${execs:-0} cov: $(field cov) ft: $(field ft) corp: $(field corp) exec/s: ${rate:-0}"
  figures="$figures oom/timeout/crash: $(field 'oom/timeout/crash')"
  figures="$figures; $(( ${execs:-0} / (elapsed > 0 ? elapsed : 1) / jobs )) runs/s per process over the run"
  [ -n "$counters" ] && figures="$figures; the plug-in has $counters inline 8-bit counters"
  echo "   $figures; ${elapsed}s"

  # A long run leaves a corpus of many small steps: keep only the inputs that
  # add coverage.
  if [ $long = 1 ]; then
    merged="$build/work/$fam/corpus.merged"
    rm -rf "$merged"
    mkdir -p "$merged"
    before=$(find "$corpus" -type f | wc -l)
    if (cd "$tmp" && ASAN_OPTIONS="$fuzz_asan" TMPDIR="$tmp" "$exe" -merge=1 -timeout=20 -rss_limit_mb=2048 "${extra[@]}" \
          -artifact_prefix="$work/artifacts/" "$merged" "$corpus") >"$work/merge.log" 2>&1; then
      rm -rf "$corpus"
      mv "$merged" "$corpus"
      echo "   corpus merged: $before inputs -> $(find "$corpus" -type f | wc -l)"
    else
      rm -rf "$merged"
      echo "   corpus merge failed (corpus kept as it was; see $work/merge.log)"
    fi
  fi
  corp=$(find "$corpus" -type f | wc -l)
  # The fork mode's parent adds up its jobs' figures in its own way: its cov: is
  # no count of edges (it runs past the plug-in's counters). One process loading
  # the whole corpus reports the coverage the corpus reaches.
  # A fault it meets is kept with the run's others, and replayed and counted below.
  inited=$(cd "$scratch" && ASAN_OPTIONS="$fuzz_asan" TMPDIR="$scratch" "$exe" -runs=0 -timeout=20 \
             -rss_limit_mb=2048 "${extra[@]}" -artifact_prefix="$work/artifacts/" "$corpus" 2>&1 |
           grep -m1 -oE 'INITED cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' || true)
  inited=${inited#INITED }
  [ -n "$inited" ] && echo "   the corpus in one process: $inited"
  # Known faults: those of the pending reproducers.
  known=()
  if [ -d "$root/tests/fuzz/pending/$fam" ]; then
    for p in "$root/tests/fuzz/pending/$fam"/*; do
      [ -f "$p" ] && known+=("$(signature "$exe" "$p")")
    done
  fi
  found=0
  unreproduced=0
  declare -A seen=()
  for a in "$work/artifacts"/*; do
    [ -f "$a" ] || continue
    name=$(basename "$a")
    [[ $name == *.note ]] && continue
    if [[ $name == slow-unit-* ]]; then
      echo "   slow input (kept, not a fault): $a"
      continue
    fi
    sig=$(signature "$exe" "$a")
    if [ "$sig" = "no fault" ]; then
      said=$(note_for "$a" "$notes")
      # The note goes with the input, wherever a later run moves it.
      [ -n "$said" ] && printf '%s\n' "$said" >"$a.note"
      [ -z "$said" ] && [ -f "$a.note" ] && said=$(cat "$a.note")
      echo "   NOT REPRODUCED on its own (kept): $a"
      echo "     its run said: ${said:-nothing the host wrote; see the ERROR lines of $work/fuzz.log}"
      unreproduced=$((unreproduced + 1))
      continue
    fi
    if [ -n "${seen[$sig]:-}" ]; then
      echo "   same fault again (kept): $a"
      continue
    fi
    seen[$sig]=$a
    is_known=no
    for k in "${known[@]}"; do [ "$k" = "$sig" ] && is_known=yes; done
    if [ $is_known = yes ]; then
      echo "   known fault (tests/fuzz/pending/$fam): $sig"
      echo "     input: $a"
    else
      echo "   NEW FAULT: $sig"
      echo "     input: $a"
      found=$((found + 1))
      if [ $long = 1 ]; then
        mkdir -p "$root/tests/fuzz/regressions/$fam"
        out="$root/tests/fuzz/regressions/$fam/$(slug "$sig")_$(sha1sum "$a" | cut -c1-8)"
        (cd "$scratch" && TMPDIR="$scratch" "$exe" -minimize_crash=1 -runs=20000 -max_total_time=300 -timeout=20 \
           -artifact_prefix="$scratch/" -exact_artifact_path="$out" "$a") >"$work/minimise.log" 2>&1 || true
        [ -f "$out" ] || cp "$a" "$out"
        echo "     minimised into ${out#$root/} (move it to tests/fuzz/pending/$fam/ if it is not mended now)"
      fi
    fi
  done
  [ $found -gt 0 ] || [ $unreproduced -gt 0 ] && status=1

  echo "$t: $figures; ${elapsed}s, corpus $corp files (in one process: ${inited:-?}), new faults $found, not reproduced $unreproduced" >"$work/summary"

  # Every input that ever found a fault must run clean now.
  regressions=()
  [ -d "$root/tests/fuzz/regressions/$fam" ] && regressions=("$root/tests/fuzz/regressions/$fam"/*)
  if [ ${#regressions[@]} -gt 0 ] && [ -e "${regressions[0]}" ]; then
    if (cd "$scratch" && TMPDIR="$scratch" "$exe" -runs=1 -artifact_prefix="$scratch/" "${regressions[@]}") \
         >"$work/replay.log" 2>&1; then
      echo "   ${#regressions[@]} regression inputs replayed clean"
    else
      echo "   REGRESSION: an input under tests/fuzz/regressions/$fam fails again (see $work/replay.log)"
      status=1
    fi
  fi

  # Jobs that died by a fault had no exit to remove their staging folders; the
  # host sweeps them as it goes, and what is left goes here.
  left=$(find "$tmp" "$scratch" -mindepth 1 -maxdepth 1 | wc -l)
  [ "$left" -gt 0 ] && echo "   removed $left files and folders left in $tmp and $scratch"
  rm -rf "$tmp" "$scratch"
  exit $status
}

# Targets of different families are fuzzed at the same time, as many as the cores
# hold at $jobs processes each; a family's targets run one after another, in the
# order given, as they share a corpus. Each target keeps its whole time and its
# processes; the reports come out whole, each once its target is done.
families=()
for t in $targets; do
  exe="$build/${t}_fuzz"
  [ -x "$exe" ] || { echo "fuzz.sh: no target $t" >&2; exit 2; }
  fam=$(family_of "$t")
  [[ " ${families[*]} " == *" $fam "* ]] || families+=("$fam")
done
at_once=${FUZZ_AT_ONCE:-$(( cores / jobs > 1 ? cores / jobs : 1 ))}
mkdir -p "$build/work"
print_lock="$build/work/.report.lock"

# A family's targets one after another; each target's status is left in its
# $work/status.
fuzz_family() {
  local fam=$1 t work rc
  for t in $targets; do
    [ "$(family_of "$t")" = "$fam" ] || continue
    work="$build/work/$t"
    mkdir -p "$work"
    rm -f "$work/summary" "$work/status"
    rc=0
    # In the background so that set -e holds in the target's own shell.
    ( fuzz_target "$t" ) >"$work/report" 2>&1 &
    wait $! || rc=$?
    [ $rc -le 1 ] || echo "   fuzz.sh: the run of $t stopped (exit $rc)" >>"$work/report"
    echo $rc >"$work/status"
    flock "$print_lock" cat "$work/report"
  done
}

running=0
for fam in "${families[@]}"; do
  if [ $running -ge "$at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_family "$fam" &
  running=$((running + 1))
done
wait

status=0
summary=()
for t in $targets; do
  work="$build/work/$t"
  rc=$(cat "$work/status" 2>/dev/null || echo 2)
  [ "$rc" = 0 ] || status=1
  summary+=("$(cat "$work/summary" 2>/dev/null || echo "$t: no summary (the run stopped, exit $rc)")")
done


echo "== fuzz summary"
printf '   %s\n' "${summary[@]}"
if [ $status -ne 0 ] && [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then
  echo "   faults found; FUZZ_KEEP_GOING=1, so not failing"
  exit 0
fi
exit $status

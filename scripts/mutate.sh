#!/usr/bin/env bash
# Plants realistic faults in a copy of the tree, one at a time, and shows for each
# whether the tests or a fuzzer catches it: the table in docs/reliability.md.
#   scripts/mutate.sh                    every fault of the set below
#   scripts/mutate.sh NAME...            only these faults
#   scripts/mutate.sh --list             the set, one line each
#   MUTATE_SECONDS=600                   fuzzing time per fault (default 600)
#   MUTATE_JOBS=2                        build jobs (the machine is shared)
#   MUTATE_TESTS=0                       fuzzers only (no ctest run)
#   MUTATE_DIR=build/mutate              where the copy, its builds and the logs go
# For each fault: the copy's source is changed (the text must be found exactly
# once, or the fault is reported as no longer fitting the code), the Linux build
# and the libFuzzer build are brought up to date, ctest runs the plug-in's tests
# (labels unit, host, cli, fuzz, alloc and soak, without the Wine ones), then the
# three in-process fuzz targets run side by side until one reports a fault or
# the time is up; the source is put back. The copy is made from the files git
# tracks in this tree, as they are now. Not part of the test command: it takes
# an hour or more.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${MUTATE_DIR:-"$root/build/mutate"}
seconds=${MUTATE_SECONDS:-600}
jobs=${MUTATE_JOBS:-2}
run_tests=${MUTATE_TESTS:-1}
labels='unit|host|cli|fuzz|alloc|soak'

# The set, a fault a line, its fields separated by tabs: name, file, text,
# replacement, what the fault is. "\n" in the texts is a line feed.
faults() {
  cat <<'EOF'
wrap_correction_lost	plugin/tools.h	    if (d < -(kClockPeriod / 2))\n        d = static_cast<int32_t>(static_cast<uint32_t>(d) + static_cast<uint32_t>(kClockPeriod));\n    else if	    if	a timer started before the clock wraps never runs out after it (a vigilance drive started at 575:59:58 never brakes)
hold_counts_uninitialised	plugin/traincontrol.cpp	std::calloc(static_cast<std::size_t>(n), sizeof(int32_t))	std::malloc(static_cast<std::size_t>(n) * sizeof(int32_t))	the hold counts left as the allocator gives them (calloc to malloc)
brake_table_off_by_one	plugin/traincontrol.cpp	    if (!brakeLock || notch < 0 || notch >= brakeSlots) return;	    if (!brakeLock || notch < 0 || notch > brakeSlots) return;	a brake hold one past the table is counted (a write past the hold table)
give_back_guard_dropped	plugin/traincontrol.cpp	void GiveBackBrakeHold(StandingHolds& holds) {\n    if (holds.count <= 0) return;	void GiveBackBrakeHold(StandingHolds& holds) {	a brake holder gives back a hold it does not have (a door closed twice takes the driver's brake)
reverser_choice_swapped	plugin/traincontrol.cpp	    if (reverserLock[1] > 0)\n        gHandles.Reverser = 0;\n    else if (reverserLock[2] > 0)\n        gHandles.Reverser = 1;	    if (reverserLock[2] > 0)\n        gHandles.Reverser = 1;\n    else if (reverserLock[1] > 0)\n        gHandles.Reverser = 0;	forward chosen before neutral (swapped conditions)
timer_advance_wrap_lost	plugin/tools.h	    t %= kClockPeriod;\n    if (t <= 0) t += kClockPeriod;\n    return static_cast<int32_t>(t);	    return static_cast<int32_t>(t);	a timer moved past the end of the clock is not brought round (it leaves the clock face)
timer_run_off_by_one	plugin/tools.h	    const int32_t d = TimeDiff(now, timer);\n    if (d < interval) return 0;	    const int32_t d = TimeDiff(now, timer);\n    if (d <= interval) return 0;	a run of timer steps misses the step due exactly now (the wiper's batched steps)
option_list_room_off_by_one	plugin/atsplugin.h	        for (int k = count; k < kRoom; ++k) values[k] = last;	        for (int k = count + 1; k < kRoom; ++k) values[k] = last;	a kept option list reads 0 just past its end instead of its last value
vigilance_phase_kept	plugin/vigilance.cpp	    vigilance = 0;\n    phase = kWatching;	    vigilance = 0;	the vigilance device's phase is not reset at a train start (a kept value not reset)
aws_clear_sound_loops	plugin/br_safety.cpp	        SetSoundOf(Option::awsclearsound, kSoundOnce);\n        // An applied brake	        SetSoundOf(Option::awsclearsound, kSoundLoop);\n        // An applied brake	the AWS clear bell rings on instead of once (a wrong command)
travel_meter_range_kept	plugin/misc.cpp	    if (!(location >= meterLow && location <= meterHigh)) workOutTravelMeter(location);	    if (!(location >= meterLow && location <= meterHigh + 10.0)) workOutTravelMeter(location);	the travel meter keeps its readouts 10 m past the range where they hold
pressure_cap_range_off_by_one	plugin/traction.cpp	    high = static_cast<int32_t>(up);	    high = static_cast<int32_t>(up + 1);	the steam boiler keeps its power cap one pressure past the range where it holds
EOF
}

if [ "${1:-}" = --list ]; then
  faults | while IFS=$'\t' read -r name file _ _ what; do printf '%-28s %-26s %s\n' "$name" "$file" "$what"; done
  exit 0
fi
wanted=("$@")

mkdir -p "$work"
src="$work/src"
log="$work/logs"
mkdir -p "$log"
echo "== copying the tree into $src"
rm -rf "$src"
mkdir -p "$src"
(cd "$root" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$src"

# Replaces the text in the file, exactly once; prints nothing and fails otherwise.
plant() {
  python3 - "$@" <<'PY'
import sys
path, old, new = sys.argv[1], sys.argv[2].replace('\\n', '\n'), sys.argv[3].replace('\\n', '\n')
text = open(path).read()
if text.count(old) != 1:
    sys.exit(1)
open(path, 'w').write(text.replace(old, new))
PY
}

build_all() {
  : >"$log/build.log"
  if [ "$run_tests" = 1 ]; then ninja -C "$work/linux" -j "$jobs" >>"$log/build.log" 2>&1 || return 1; fi
  ninja -C "$work/fuzz" -j "$jobs" >>"$log/build.log" 2>&1
}

echo "== configuring the Linux build and the fuzz build (-j$jobs)"
[ "$run_tests" = 1 ] && cmake -S "$src" -B "$work/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
CC=clang CXX=clang++ cmake -S "$src/tests/fuzz" -B "$work/fuzz" -G Ninja >/dev/null
build_all || { echo "mutate.sh: the unchanged copy does not build (see $log/build.log)" >&2; exit 1; }

# Tests that fail without any fault (a loaded machine, a missing display) do not
# count for a fault either.
baseline=""
if [ "$run_tests" = 1 ]; then
  echo "== the tests on the unchanged copy"
  ctest --test-dir "$work/linux" -L "$labels" -LE wine -j "$jobs" --timeout 600 >"$log/baseline.log" 2>&1 || true
  baseline=$(sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) .*/\1/p' "$log/baseline.log" | sort -u | tr '\n' ' ')
  [ -n "$baseline" ] && echo "   failing already (not counted): $baseline"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:malloc_context_size=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs the three in-process targets side by side for at most $seconds; prints the
# first that reports a fault, with its time and message, or "not caught".
fuzz_fault() {
  local name=$1 fdir="$work/fuzzrun/$1" pids=() t start
  rm -rf "$fdir"
  for t in drive_inproc config_inproc host_calls_inproc; do
    local fam=${t%_inproc} extra=()
    case $fam in
      config) extra=(-dict="$work/fuzz/config.dict" -max_len=16384) ;;
      drive) extra=(-max_len=4096) ;;
      *) extra=(-max_len=8192) ;;
    esac
    mkdir -p "$fdir/$t/corpus" "$fdir/$t/tmp"
    (cd "$fdir/$t/tmp" && TMPDIR="$fdir/$t/tmp" exec "$work/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=20 \
       -rss_limit_mb=2048 -artifact_prefix="$fdir/$t/" "${extra[@]}" "$fdir/$t/corpus" \
       "$src/tests/fuzz/corpus/$fam" >"$fdir/$t/log" 2>&1) &
    pids+=($!)
  done
  start=$(date +%s)
  local found=""
  while :; do
    for t in drive_inproc config_inproc host_calls_inproc; do
      if compgen -G "$fdir/$t/crash-*" >/dev/null || compgen -G "$fdir/$t/leak-*" >/dev/null ||
         compgen -G "$fdir/$t/oom-*" >/dev/null || compgen -G "$fdir/$t/timeout-*" >/dev/null; then
        found=$t
        break 2
      fi
    done
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ $alive = 0 ] && break
    sleep 1
  done
  local took=$(( $(date +%s) - start ))
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$found" ]; then
    local what
    what=$(grep -m1 -oE 'broke a host promise after call [0-9]+ \([A-Za-z]+\): [^[]*|(AddressSanitizer|LeakSanitizer): [A-Za-z-]+|runtime error: .*|ERROR: libFuzzer: [a-z-]+' \
             "$fdir/$found/log" | sed -E 's/ after call [0-9]+//; s/ +$//' || true)
    echo "${found} in ${took} s: ${what:-see $fdir/$found/log}"
  else
    echo "not caught in ${seconds} s"
  fi
}

rows=()
while IFS=$'\t' read -r name file old new what; do
  if [ ${#wanted[@]} -gt 0 ]; then
    keep=0
    for w in "${wanted[@]}"; do [ "$w" = "$name" ] && keep=1; done
    [ $keep = 1 ] || continue
  fi
  echo "== $name: $what ($file)"
  cp "$src/$file" "$work/pristine"
  if ! plant "$src/$file" "$old" "$new"; then
    echo "   the text to change is not in $file (once): the fault no longer fits the code"
    rows+=("| \`$name\` | $what | \`$file\` | — | — | no longer fits the code |")
    continue
  fi
  tests="—"
  fuzz="—"
  if ! build_all; then
    tests="the build fails"
  else
    if [ "$run_tests" = 1 ]; then
      tstart=$(date +%s)
      ctest --test-dir "$work/linux" -L "$labels" -LE wine -j "$jobs" --timeout 600 >"$log/$name.ctest.log" 2>&1 || true
      failed=$(sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) .*/\1/p' "$log/$name.ctest.log" | sort -u |
               while read -r t; do [[ " $baseline " == *" $t "* ]] || echo "$t"; done)
      n=$(printf '%s\n' "$failed" | grep -c . || true)
      if [ "$n" -gt 0 ]; then
        tests="$n failing ($(printf '%s\n' "$failed" | head -3 | tr '\n' ' ' | sed 's/ $//')$([ "$n" -gt 3 ] && echo ' ...')) in $(( $(date +%s) - tstart )) s"
      else
        tests="none failing ($(( $(date +%s) - tstart )) s)"
      fi
      echo "   tests: $tests"
    fi
    fuzz=$(fuzz_fault "$name")
    echo "   fuzz: $fuzz"
  fi
  cp "$work/pristine" "$src/$file"
  rows+=("| \`$name\` | $what | \`$file\` | $tests | $fuzz |")
done < <(faults)

build_all || true
echo "== table (fault | what | where | tests | first fuzz target to report it)"
printf '%s\n' "${rows[@]}"

#!/usr/bin/env bash
# The whole test suite from a fresh machine: installs what is missing (as root),
# builds all three builds and runs every test layer (unit, host-level, Windows
# under Wine, GUI under Xvfb, the allocation count and the soak drive), then the
# host and unit tests under valgrind's memcheck (reads of memory never written),
# the same tests under the sanitizers, then each fuzz target for a bounded time
# with every input that ever found a fault replayed.
#
# Every stage runs even when an earlier one failed; only a stage that needs one
# that failed is reported as not run (every stage needs the set-up, the tests need
# the build). The end is one line per stage (passed, FAILED
# or not run, and how long it took) and a closing line; the exit status is 1 when
# any stage failed or did not run.
#
# A stage is one line below: `stage NAME COMMAND [ARGS...]`, or
# `stage --needs OTHER NAME COMMAND...` when it cannot run without stage OTHER.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
trap 'echo; echo "test.sh: interrupted"; exit 130' INT TERM

stage_names=()
stage_results=()
stage_seconds=()
started=$SECONDS

# The result of an earlier stage, or nothing.
result_of() {
  local i
  for i in "${!stage_names[@]}"; do
    [ "${stage_names[$i]}" = "$1" ] && { echo "${stage_results[$i]}"; return; }
  done
}

stage() {
  local needs=()
  while [ "${1:-}" = --needs ]; do needs+=("$2"); shift 2; done
  local name=$1
  shift
  [ "$name" = setup ] || needs+=(setup)
  local result=passed need unmet=()
  local begun=$SECONDS
  for need in "${needs[@]}"; do
    [ "$(result_of "$need")" = passed ] || unmet+=("$need")
  done
  [ ${#unmet[@]} -eq 0 ] || result="not run"
  if [ "$result" = passed ]; then
    echo "== stage $name: $*"
    "$@" || result=FAILED
    echo "== stage $name: $result after $(duration $((SECONDS - begun)))"
  else
    echo "== stage $name: not run (${unmet[*]} did not pass)"
  fi
  stage_names+=("$name")
  stage_results+=("$result")
  stage_seconds+=($((SECONDS - begun)))
}

duration() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

summary() {
  local i failed=() skipped=() took
  echo
  echo "== test.sh: the stages"
  for i in "${!stage_names[@]}"; do
    took=$(duration "${stage_seconds[$i]}")
    case ${stage_results[$i]} in
      FAILED) failed+=("${stage_names[$i]}") ;;
      "not run") skipped+=("${stage_names[$i]}"); took=- ;;
    esac
    printf '  %-12s %-8s %7s\n' "${stage_names[$i]}" "${stage_results[$i]}" "$took"
  done
  took=$(duration $((SECONDS - started)))
  if [ ${#failed[@]} -eq 0 ] && [ ${#skipped[@]} -eq 0 ]; then
    echo "== test.sh: all ${#stage_names[@]} stages passed, in $took"
    return 0
  fi
  echo "== test.sh: NOT all passed: ${#failed[@]} FAILED${failed[*]:+ (${failed[*]})}," \
       "${#skipped[@]} not run${skipped[*]:+ (${skipped[*]})}, of ${#stage_names[@]} stages, in $took"
  return 1
}

stage setup scripts/setup.sh
stage build scripts/build.sh
stage --needs build tests ctest --test-dir build/linux --output-on-failure -j "$(nproc)"
stage --needs build memcheck scripts/memcheck.sh
stage asan env SANITIZE_BUILDS=asan scripts/sanitize.sh
stage lsan env SANITIZE_BUILDS=lsan scripts/sanitize.sh
stage fuzz scripts/fuzz.sh
summary

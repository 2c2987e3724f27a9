#!/usr/bin/env bash
# fuzz_script_test.sh — scripts/fuzz.sh never loses a finding. A stand-in for a
# libFuzzer target plants a fault on each path where one was lost before, and the
# script's report must show each:
#   - an artifact that the corpus merge writes is replayed and counted;
#   - one that the one-process corpus pass writes is kept, replayed and counted;
#   - faults in an unnamed namespace, a const method and a header are named by
#     their own frame, and two UBSan faults of one kind in different places get
#     two names (five new faults, none "the same fault again");
#   - the note of a fault that does not come back on its own is kept with it,
#     and travels with it when the next run moves the run's artifacts aside.
# Usage: fuzz_script_test.sh SCRIPT (scripts/fuzz.sh). Needs bash and coreutils only.
set -euo pipefail
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-fuzz-script-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "---- the script's report:"; cat "$work/out" 2>/dev/null; exit 1; }

# A tree of the script's own: the script, one seed, no pending faults.
mkdir -p "$work/root/scripts" "$work/root/tests/fuzz/corpus/config" "$work/build"
cp "$script" "$work/root/scripts/fuzz.sh"
echo "system=1" >"$work/root/tests/fuzz/corpus/config/seed.cfg"

# The stand-in target: what it does depends on how the script calls it.
cat >"$work/build/config_inproc_fuzz" <<'FAKE'
#!/usr/bin/env bash
prefix=""; exact=""; mode=fuzz; files=()
for a in "$@"; do
  case $a in
    -artifact_prefix=*) prefix=${a#-artifact_prefix=} ;;
    -exact_artifact_path=*) exact=${a#-exact_artifact_path=} ;;
    -fork=*) mode=fuzz ;;
    -merge=1) mode=merge ;;
    -runs=0) mode=corpus ;;
    -runs=1) mode=replay ;;
    -minimize_crash=1) mode=minimise ;;
    -*) ;;
    *) files+=("$a") ;;
  esac
done
frame() { echo "    #$1 0x55d0c0ffee$1 in $2 /src/tavrel/plugin/$3"; }
report() {
  case $1 in
    anon) echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000034"
          frame 0 "(anonymous namespace)::ChooseBrake()" traincontrol.cpp:250:5
          frame 1 "Elapse" atsplugin.cpp:97:5 ;;
    const) echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000094"
           frame 0 "traction::KeptPressureCap::At(int, int, int, int) const" traction.cpp:33:12
           frame 1 "Elapse" atsplugin.cpp:97:5 ;;
    header) echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000114"
            frame 0 "tOn(int&, int, int)" tools.h:70:9
            frame 1 "Elapse" atsplugin.cpp:97:5 ;;
    ubsan1) echo "/src/tavrel/plugin/misc.cpp:120:5: runtime error: index 300 out of bounds for type 'int [256]'" ;;
    ubsan2) echo "/src/tavrel/plugin/misc.cpp:141:9: runtime error: index 7 out of bounds for type 'int32_t [5]'" ;;
    merge) echo "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x603000000010"
           frame 0 "(anonymous namespace)::dropFalls()" windshield.cpp:330:7 ;;
    corpus) echo "==1==ERROR: AddressSanitizer: stack-buffer-overflow on address 0x7ffc00000010"
            frame 0 "DESafety()" de_safety.cpp:101:5 ;;
    *) return 1 ;;
  esac
}
case $mode in
  fuzz)
    for k in anon const header ubsan1 ubsan2 unreproduced; do echo "$k" >"${prefix}crash-$k"; done
    echo unreproduced >"$TAVREL_FUZZ_NOTES/note-1-1.input"
    echo "ERROR: Tavrel broke a host promise after call 5 (Elapse): the planted note [0, 0]" >"$TAVREL_FUZZ_NOTES/note-1-1.txt"
    echo "#100: cov: 10 ft: 10 corp: 1/1b exec/s 10 oom/timeout/crash: 0/0/6 time: 1s" ;;
  merge) echo merge >"${prefix}crash-merge" ;;
  corpus) echo corpus >"${prefix}crash-corpus"; report corpus; exit 1 ;;
  replay) for f in "${files[@]}"; do report "$(cat "$f")" && exit 1; done; exit 0 ;;
  minimise) cp "${files[0]}" "$exact" ;;
esac
exit 0
FAKE
chmod +x "$work/build/config_inproc_fuzz"

run() {
  FUZZ_NO_BUILD=1 FUZZ_BUILD="$work/build" FUZZ_TARGETS=config_inproc FUZZ_JOBS=1 FUZZ_KEEP_GOING=1 \
    "$work/root/scripts/fuzz.sh" --minutes 1 >"$work/out" 2>&1 || fail "fuzz.sh failed"
}
run
grep -q 'NEW FAULT: AddressSanitizer: heap-use-after-free in (anonymous namespace)::dropFalls() plugin/windshield.cpp:330' "$work/out" ||
  fail "the merge step's artifact was not replayed and named"
grep -q 'NEW FAULT: AddressSanitizer: stack-buffer-overflow in DESafety() plugin/de_safety.cpp:101' "$work/out" ||
  fail "the one-process corpus pass's artifact was not kept and named"
grep -q 'NEW FAULT: AddressSanitizer: heap-buffer-overflow in (anonymous namespace)::ChooseBrake() plugin/traincontrol.cpp:250' "$work/out" ||
  fail "a fault in an unnamed namespace was not named by its frame"
grep -q 'NEW FAULT: AddressSanitizer: heap-buffer-overflow in traction::KeptPressureCap::At(int, int, int, int) const plugin/traction.cpp:33' "$work/out" ||
  fail "a fault in a const method was not named by its frame"
grep -q 'NEW FAULT: AddressSanitizer: heap-buffer-overflow in tOn(int&, int, int) plugin/tools.h:70' "$work/out" ||
  fail "a fault in a header was not named by its frame"
grep -q "NEW FAULT: runtime error: index N out of bounds for type 'int \[N\]' at plugin/misc.cpp:120" "$work/out" ||
  fail "a UBSan fault was not named by its whole text and place"
grep -q "NEW FAULT: runtime error: index N out of bounds for type 'int32_t \[N\]' at plugin/misc.cpp:141" "$work/out" ||
  fail "a second UBSan fault of the same kind did not get a name of its own"
grep -q 'same fault again' "$work/out" && fail "two different faults were taken for one"
grep -q 'new faults 7, not reproduced 1' "$work/out" || fail "the summary does not count seven new faults and one not reproduced"
grep -q 'its run said: Tavrel broke a host promise after call 5 (Elapse): the planted note' "$work/out" ||
  fail "the note of the fault that did not come back was not shown"
note=$(find "$work/build/work/config_inproc/artifacts" -name 'crash-unreproduced.note')
[ -n "$note" ] && grep -q 'the planted note' "$note" || fail "the note was not kept beside its input"
regressions=$(find "$work/root/tests/fuzz/regressions/config" -type f | wc -l)
[ "$regressions" -eq 7 ] || fail "$regressions regression inputs written, not 7 (one per new fault)"

# The next run moves the artifacts aside: the note goes with its input.
rm -rf "$work/root/tests/fuzz/regressions"
run
moved=$(find "$work/build/work/config_inproc/earlier" -name 'crash-unreproduced.note')
[ -n "$moved" ] && grep -q 'the planted note' "$moved" || fail "the note did not go with its input into earlier/"
[ -f "$(dirname "$moved")/crash-unreproduced" ] || fail "the input did not go with its note"
echo "fuzz.sh kept and named every planted finding"

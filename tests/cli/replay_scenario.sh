#!/usr/bin/env bash
# The scenario `tavrel replay RECORD --scenario FILE.drive` writes of a recorded drive
# drives the same: each drive of the table is recorded through the test host
# (tavrel drive --record, with --frames), written as a scenario, and that scenario
# driven with --frames; the two frames files (time, clock, location and speed to the
# bit, the four handles, every panel and sound entry that changed) must be alike.
#   replay_scenario.sh tavrel Tavrel.dll
# Rows marked "exact" must say that every recorded input is given exactly and be
# alike in every frame. The "approximated" row is a drive of the managed host that
# the classic scenario cannot give (a key beyond 15, a jump that stops the train, the
# handles that host passes after a jump): its frames (--csv: the handles and every
# panel and sound entry by name, as the managed host's frames file lists the
# adapter's sound commands instead of the sound entries) are compared up to the first
# place the scenario's comments name, and the test says what it does not compare.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tavrel=$1 dll=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-replay-scenario-XXXXXX")
trap 'rm -rf "$work"' EXIT
faults=0

fail() { echo "FAIL $1"; faults=$((faults + 1)); }

# A drive of the managed host, with what a classic scenario cannot say.
cat >"$work/managed.drive" <<'EOF'
train brakes 8 power 4 cars 4
profile managed
model accel 0.75 brake 0.5 emergency 6 drag 0.05 maxspeed 100
start location 0m brake service
at 1s reverser forward
at 1s brake released
at 1s power 4
at 5s horn music
at 8s key down 20
at 8.5s key up 20
at 12s jump 5000m brake released
at 12s power 2
at 13s signal 2
at 20s power 0
end at 30s
EOF

# name | train folder | what is driven (a scenario, or --route ROUTE SCENARIO) | exact or approximated
rows=(
  "british-aws|british-emu|british-emu/aws-tpws.drive|exact"
  "british-line|british-emu|--route $root/examples/routes/british-line.csv $root/examples/british-emu/british-line.scenario|exact"
  "german-pzb|german-electric|german-electric/pzb90.drive|exact"
  "steam|steam-locomotive|steam-locomotive/steam.drive|exact"
  "diesel|diesel-railcar|diesel-railcar/gearbox-fuel.drive|exact"
  "managed-jump|british-emu|$work/managed.drive|approximated"
)

# The frames file's frame lines (not the line naming the drive, nor the closing
# line of expects), without the sound commands the managed host lists.
frames() { sed '1d;$d' "$1" | sed -E 's/ (loop|once|volume)[0-9]+@[0-9]+| stop[0-9]+//g'; }

for row in "${rows[@]}"; do
  IFS='|' read -r name train driven kind <<<"$row"
  folder=$root/examples/$train
  case $driven in
    --route*) read -ra what <<<"$driven" ;;
    /*) what=("$driven") ;;
    *) what=("$root/examples/$driven") ;;
  esac
  if ! "$tavrel" drive --quiet --no-check-config --library "$dll" --record "$work/$name.rec" \
       --frames "$work/$name.frames" "$folder" "${what[@]}" >"$work/$name.drive.out" 2>&1; then
    fail "$name: the recorded drive failed"; cat "$work/$name.drive.out"; continue
  fi
  if ! "$tavrel" replay --quiet --plugin "$dll" "$work/$name.rec" --scenario "$work/$name.drive" \
       >"$work/$name.replay.out" 2>&1; then
    fail "$name: tavrel replay --scenario failed"; cat "$work/$name.replay.out"; continue
  fi
  said=$(grep '^wrote ' "$work/$name.replay.out" || true)
  lines=$(wc -l <"$work/$name.drive")
  if ! [[ $said == "wrote $lines lines to $work/$name.drive; "* ]]; then
    fail "$name: the replay does not say what it wrote ($lines lines): $said"
  fi
  if ! "$tavrel" drive --quiet --check --no-check-config --library "$dll" --frames "$work/$name.2.frames" \
       "$folder" "$work/$name.drive" >"$work/$name.drive2.out" 2>&1; then
    fail "$name: the written scenario does not drive:"; cat "$work/$name.drive2.out"; continue
  fi
  frames "$work/$name.frames" >"$work/$name.a"
  frames "$work/$name.2.frames" >"$work/$name.b"
  recorded=$(wc -l <"$work/$name.a")
  if [ "$kind" = exact ]; then
    [[ $said == *"every recorded input given exactly" ]] || fail "$name: not given exactly: $said"
    if cmp -s "$work/$name.a" "$work/$name.b"; then
      echo "ok $name: $recorded frames alike"
    else
      fail "$name: the scenario's drive differs from the recorded one:"
      diff "$work/$name.a" "$work/$name.b" | head -n 6
    fi
    continue
  fi
  # Approximated: the comments name each input at its place; the first is the key at 8 s.
  [[ $said == *" approximated, see its comments" ]] || fail "$name: says nothing approximated: $said"
  for words in "key down 20: the drive's classic host passes keys 0 to 15" \
               "a jump of the drive's classic host keeps the speed" \
               "the record's host did not pass them so" "approximates the simulator's own speed curve"; do
    grep -qF "$words" "$work/$name.drive" || fail "$name: the scenario does not say '$words'"
  done
  first=$(grep -oE '^; (at|from about) [0-9.]+s' "$work/$name.drive" | grep -oE '[0-9.]+' | sort -g | head -n 1)
  [ "$first" = 8 ] || fail "$name: the first approximated place is at ${first:-none} s, not at 8 s"
  # Both drives' CSV rows before that time, column by column by the column's name.
  "$tavrel" drive --quiet --no-check-config --library "$dll" --csv "$work/$name.a.csv" "$folder" "${what[@]}" >/dev/null 2>&1 || true
  "$tavrel" drive --quiet --no-check-config --library "$dll" --csv "$work/$name.b.csv" "$folder" "$work/$name.drive" >/dev/null 2>&1 || true
  if compared=$(awk -F, -v t="${first:-0}" '
      FNR == 1 { file++; for (i = 1; i <= NF; i++) { col[file, $i] = i; name[file, i] = $i }; n[file] = NF; next }
      $1 + 0 >= t + 0 { next }
      file == 1 { row[FNR] = $0; next }
      { split(row[FNR], a, ","); rows++
        for (i = 1; i <= n[1]; i++) {
          c = name[1, i]
          if (!((2, c) in col)) { print "only in the recorded drive: " c > "/dev/stderr"; bad = 1; exit }
          if (a[i] != $(col[2, c])) { print "time " $1 " " c ": " a[i] " recorded, " $(col[2, c]) " now" > "/dev/stderr"; bad = 1; exit }
        } }
      END { if (bad || rows == 0) exit 1; print rows }' "$work/$name.a.csv" "$work/$name.b.csv"); then
    echo "ok $name: $compared frames alike before ${first} s (handles, speed, location, every panel and sound entry)"
  else
    fail "$name: the frames before ${first} s differ (or none were compared)"
  fi
  echo "   not compared: the frames from ${first} s on, where the scenario says:"
  grep -E '^; (at|from about|after this|the record.s speed)' "$work/$name.drive" | sed 's/^/     /'
done

[ "$faults" -eq 0 ] || { echo "$faults faults"; exit 1; }
echo "every scenario written from a record drives as recorded where it gives the record exactly"

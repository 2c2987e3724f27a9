#!/usr/bin/env bash
# Runs a command on an X display of its own, stopped when the command ends:
#   scripts/private-display.sh COMMAND [ARGS...]
# The same display as the window tests' (tests/gui/desktop.h): Xvfb picks a free
# display number itself (-displayfd), so displays started side by side, by this run
# or any other, never share one; it admits only clients holding its cookie
# (XAUTHORITY is set to it); it never resets (a server that resets when its last
# client leaves drops a client connecting at that moment). The display counts as up
# once a real X client gets through; one that does not within the limit is stopped
# and another started, a few times.
#   PRIVATE_DISPLAY_WAIT=120   seconds a new display has to let its first client in
set -uo pipefail
limit=${PRIVATE_DISPLAY_WAIT:-120}
attempts=3
dir=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-display-XXXXXX") || exit 1
xvfb=
stop_display() {
  [ -n "$xvfb" ] || return 0
  kill "$xvfb" 2>/dev/null
  # Asked to end; killed when it has not within 15 s.
  for _ in $(seq 150); do kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
}
trap 'stop_display; rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# One cookie for any display number (family "wild", no number): Xvfb reads it at
# its start, before it has chosen its number.
{ printf '\377\377\0\0\0\0\0\022MIT-MAGIC-COOKIE-1\0\020'; head -c 16 /dev/urandom; } >"$dir/cookie"
chmod 600 "$dir/cookie"
export XAUTHORITY=$dir/cookie

answers() { kill -0 "$xvfb" 2>/dev/null && xdotool getdisplaygeometry >/dev/null 2>&1; }

up=0
for attempt in $(seq "$attempts"); do
  rm -f "$dir/number"
  mkfifo "$dir/number"
  Xvfb -displayfd 3 -auth "$dir/cookie" -noreset -nolisten tcp -screen 0 1280x1024x24 \
    3>"$dir/number" >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  number=
  read -r -t "$limit" number <"$dir/number"
  if [ -n "$number" ]; then
    export DISPLAY=:$number
    end=$((SECONDS + limit))
    until answers; do
      [ $SECONDS -lt "$end" ] && kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    answers && { up=1; break; }
    echo "private-display.sh: display $DISPLAY (attempt $attempt) let no X client in within $limit s" >&2
  else
    echo "private-display.sh: Xvfb (attempt $attempt) named no display within $limit s" >&2
  fi
  sed 's/^/  Xvfb: /' "$dir/xvfb.log" >&2
  stop_display
done
if [ $up -eq 0 ]; then
  echo "private-display.sh: no private X display could be started (Debian: xvfb, xdotool)" >&2
  exit 1
fi
"$@"

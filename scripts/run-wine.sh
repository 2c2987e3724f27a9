#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own Wine prefix, on the
# current X display or on a private Xvfb one when there is none
# (scripts/private-display.sh).
#   scripts/run-wine.sh PROGRAM.exe [ARGS...]
# Runs are taken one at a time: Wine programs of one prefix share a wineserver and
# its desktop, which must not outlive the display it was started on: a server left
# by a run that was killed is ended before the next run starts, and a run that is
# asked to stop (SIGTERM) ends its server on the way out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$WINEPREFIX"
exec 9>"$WINEPREFIX.lock"
flock 9
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  { wineboot -i && wineserver -w; } >/dev/null 2>&1 || true
fi
run='trap "wineserver -k >/dev/null 2>&1; exit 143" TERM
wine "$@"; rc=$?; wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; exit $rc'
if [ -z "${DISPLAY:-}" ]; then
  exec "$root/scripts/private-display.sh" bash -c "$run" wine "$@"
fi
exec bash -c "$run" wine "$@"

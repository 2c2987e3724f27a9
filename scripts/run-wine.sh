#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own Wine prefix, on the
# current X display or on a private Xvfb one when there is none.
#   scripts/run-wine.sh PROGRAM.exe [ARGS...]
# Runs are taken one at a time: Wine programs of one prefix share a wineserver and
# its desktop, which must not outlive the display it was started on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$WINEPREFIX"
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  { wineboot -i && wineserver -w; } >/dev/null 2>&1 || true
fi
run='wine "$@"; rc=$?; wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; exit $rc'
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$run" wine "$@"
fi
exec bash -c "$run" wine "$@"

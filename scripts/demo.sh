#!/usr/bin/env bash
# The demo: builds everything, then drives the built plug-in through a test drive of
# the British sample train (examples/british-emu), in which the doors, the AWS, a gap
# in the conductor rail and the TPWS act. Prints the timeline of what the plug-in did
# and draws speed, brake and power over time into build/demo/drive.png and the whole
# drive into build/demo/drive.html.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# The build's progress goes to the terminal (standard error), the drive's timeline
# to standard output.
echo "Building the three builds (scripts/build.sh); a first build takes minutes on two cores." >&2
"$root/scripts/build.sh" >&2
mkdir -p "$root/build/demo"
cd "$root"
build/linux/cli/tavrel drive --plot build/demo/drive.png --report build/demo/drive.html --csv build/demo/drive.csv \
  examples/british-emu examples/british-emu/aws-tpws.drive
echo "frames: build/demo/drive.csv"

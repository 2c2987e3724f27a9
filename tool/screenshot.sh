#!/usr/bin/env bash
# Takes the picture of Orvane's X11 window for the README: the program started in
# a sample train folder on a private Xvfb display, the current values shown.
#   tool/screenshot.sh BUILD_DIR [OUT.png]     (needs xvfb, xdotool, imagemagick)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(cd "$1" && pwd)/tool/Orvane
out=$(realpath -m "${2:-$root/docs/orvane.png}")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

printf '; sample train\r\n#COCKPIT\r\n-250\r\n1600\r\n400\r\n' > train.dat
printf '[View]\r\nPitch=-0.15\r\n' > panel.cfg
# A cab panel: two gauges with their needles and a lamp on a dark board.
convert -size 489x241 gradient:'#3a3a3a-#202020' \
  -fill '#d8d8d8' -draw 'circle 124,120 124,28' -draw 'circle 364,120 364,28' \
  -fill '#181818' -draw 'circle 124,120 124,36' -draw 'circle 364,120 364,36' \
  -stroke '#e04040' -strokewidth 5 -draw 'line 124,120 176,70' -draw 'line 364,120 318,58' \
  -stroke none -fill '#909090' -draw 'circle 124,120 124,112' -draw 'circle 364,120 364,112' \
  -fill '#60c060' -draw 'roundrectangle 226,196 262,226 4,4' BMP3:Panel.bmp

xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
  "$0" & pid=$!
  for _ in $(seq 50); do w=$(xdotool search --onlyvisible --name "^Orvane$" | head -1) && [ -n "$w" ] && break; sleep 0.2; done
  xdotool mousemove --window "$w" 200 24 click 1
  sleep 1
  import -window "$w" "$1"
  kill $pid' "$program" "$out"
echo "$out"

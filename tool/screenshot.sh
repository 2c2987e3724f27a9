#!/usr/bin/env bash
# Takes the picture of Orvane's X11 window for the README: the program started in
# a sample train folder on a private Xvfb display, the current values shown, with the
# eye point and the horizon its panel2.cfg places on the panel picture.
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
# The eye point and the horizon: straight ahead of the eye, between the gauges.
printf '[This]\r\nDaytimeImage = Panel.bmp\r\nOrigin = 244, 150\r\n' > panel2.cfg
# A cab panel: two gauges with their needles and a lamp on a dark board.
convert -size 489x241 gradient:'#3a3a3a-#202020' \
  -fill '#d8d8d8' -draw 'circle 124,120 124,28' -draw 'circle 364,120 364,28' \
  -fill '#181818' -draw 'circle 124,120 124,36' -draw 'circle 364,120 364,36' \
  -stroke '#e04040' -strokewidth 5 -draw 'line 124,120 176,70' -draw 'line 364,120 318,58' \
  -stroke none -fill '#909090' -draw 'circle 124,120 124,112' -draw 'circle 364,120 364,112' \
  -fill '#60c060' -draw 'roundrectangle 226,196 262,226 4,4' BMP3:Panel.bmp

# On a display of its own (scripts/private-display.sh), as the window tests have.
# Each step waits for what it needs to see, up to a minute: the window mapped, the
# panel drawn in it, the values line after the click.
"$root/scripts/private-display.sh" bash -c '
  set -u
  program=$1 out=$2
  "$program" & pid=$!
  trap "kill $pid 2>/dev/null" EXIT
  waited() { echo "screenshot.sh: $1 within 60 s" >&2; exit 1; }
  end=$((SECONDS + 60))
  w=
  until w=$(xdotool search --onlyvisible --name "^Orvane\$" 2>/dev/null | head -1) && [ -n "$w" ]; do
    [ $SECONDS -lt $end ] || waited "no Orvane window appeared"
    sleep 0.2
  done
  # Drawn: the picture shows more than the background colour, and two looks at it
  # a moment apart are alike.
  end=$((SECONDS + 60))
  until import -window "$w" before.png 2>/dev/null && [ "$(identify -format "%k" before.png)" -gt 2 ] &&
        [ -f earlier.png ] && [ "$(compare -metric AE earlier.png before.png null: 2>&1 || true)" = 0 ]; do
    [ $SECONDS -lt $end ] || waited "the window was not drawn"
    [ -f before.png ] && mv before.png earlier.png
    sleep 0.2
  done
  xdotool mousemove --window "$w" 200 24 click 1
  # The click prints the current values: the picture changes.
  end=$((SECONDS + 60))
  until import -window "$w" "$out" 2>/dev/null &&
        [ "$(compare -metric AE before.png "$out" null: 2>&1 || true)" != 0 ]; do
    [ $SECONDS -lt $end ] || waited "the values line did not appear after the click"
    sleep 0.2
  done' bash "$program" "$out"
echo "$out"

#!/bin/sh
# Runs engine-demo in a virtual X server, dumps the screen with xwd while it
# draws, and checks that the square is magenta at the window's centre on a
# black background.
set -eu
demo=$1
shot=$2
rm -f "$shot"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
xvfb-run -a -s "-screen 0 640x480x24" sh -c '
  "$1" --seconds 8 &
  pid=$!
  sleep 5
  xwd -root -silent > "$2"
  wait "$pid"
' sh "$demo" "$shot"
centre=$("$demo" --pixel "$shot" 160 120)
corner=$("$demo" --pixel "$shot" 10 10)
echo "centre: $centre, corner: $corner"
[ "$centre" = "255 0 255" ] || { echo "the square is not drawn at the centre" >&2; exit 1; }
[ "$corner" = "0 0 0" ] || { echo "the background is not black" >&2; exit 1; }

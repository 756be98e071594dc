#!/bin/sh
# Runs engine-demo in a virtual X server and dumps the screen with xwd until
# the demo has drawn: the square magenta at the window's centre on a black
# background. The screen is polled (every 0.2 s, for at most 30 s) rather
# than waited for, and the demo is ended by its process id once it has drawn.
#   screenshot-test.sh ENGINE-DEMO SHOT.xwd
set -eu
demo=$1
shot=$2
rm -f "$shot"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
sh "$(dirname "$0")/../../tests/support/virtual-x.sh" 640x480 sh -c '
  demo=$1 shot=$2
  "$demo" --seconds 60 &
  pid=$!
  tries=0 centre="" corner=""
  while :; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && status=0 || status=$?
      echo "engine-demo ended (status $status) before drawing" >&2
      exit 1
    fi
    if xwd -root -silent > "$shot.part" 2>/dev/null; then
      centre=$("$demo" --pixel "$shot.part" 160 120 || true)
      corner=$("$demo" --pixel "$shot.part" 10 10 || true)
      if [ "$centre" = "255 0 255" ] && [ "$corner" = "0 0 0" ]; then
        mv "$shot.part" "$shot"
        break
      fi
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 150 ]; then
      echo "not drawn after 30 s: centre \"$centre\", corner \"$corner\"" >&2
      kill "$pid"
      exit 1
    fi
    sleep 0.2
  done
  echo "drawn after $tries polls"
  kill "$pid"
  wait "$pid" || true
' sh "$demo" "$shot"
centre=$("$demo" --pixel "$shot" 160 120)
corner=$("$demo" --pixel "$shot" 10 10)
echo "centre: $centre, corner: $corner"
[ "$centre" = "255 0 255" ] || { echo "the square is not drawn at the centre" >&2; exit 1; }
[ "$corner" = "0 0 0" ] || { echo "the background is not black" >&2; exit 1; }

#!/bin/sh
# The inside of score-game.sh, run in its desktop of its own (xwd, xdotool
# and capture.py find its display in $DISPLAY):
#   take-shot.sh PROJECT APP OUT.png
set -u
project=$1 app=$2 out=$3
work=$HOME/shot
mkdir -p "$work"
. "$project/tests/support/jack-dummy.sh"
jack_dummy_start "vlone-shot-$$" "$work/jackd.log" || exit 1
session=""
finish() {
    if [ -n "$session" ]; then
        kill "$session" 2>/dev/null
        wait "$session" 2>/dev/null
    fi
    jack_dummy_stop
}
trap finish EXIT
fail() {
    echo "score-game: $1"
    for log in "$work/session.out" "$work/site.log"; do
        echo "--- $log"
        tail -c 6000 "$log" 2>/dev/null
    done
    exit 1
}

# The home page launches the practice take once, as soon as it has loaded.
cat >"$work/launch.js" <<'SCRIPT'
window.addEventListener('load', function () {
  if (window.sessionStorage.getItem('shot-launched')) return;
  window.sessionStorage.setItem('shot-launched', '1');
  setTimeout(function () { document.getElementById('study-practice').click(); }, 500);
});
SCRIPT
VLONE_DEMO_SITE_LOG="$work/site.log" VLONE_DEMO_HOME_SCRIPT="$work/launch.js" \
    "$project/tools/fake-lesson-site/demo-session.sh" "$app" >"$work/session.out" 2>&1 &
session=$!

# The game has started when the site hears of it. After its countdown and
# two bars of count-in the take is under way; the picture is taken once the
# cursor is in the second measure with the notes it has passed marked.
tries=0
until grep -q 'gameSceneStarts' "$work/site.log" 2>/dev/null; do
    kill -0 "$session" 2>/dev/null || fail "the application ended before the game started"
    tries=$((tries + 1))
    [ $tries -lt 1200 ] || fail "the game did not start within two minutes"
    sleep 0.1
done
window=$(xdotool search --onlyvisible --name '^VLOne$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window named VLOne"
eval "$(xdotool getwindowgeometry --shell "$window")"
python3 "$project/tools/screenshot/capture.py" "$X" "$Y" "$WIDTH" "$HEIGHT" "$out" ||
    fail "no picture of the take"
